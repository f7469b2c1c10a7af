#include "tarnwick/conditions/rc_paths.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <utility>

#include "tarnwick/support/text.hpp"

namespace tarnwick {

bool FeasibilityReport::is_empty() const {
    return unreachable_steps.empty() && always_skipped.empty() && contradictory_conditions.empty() &&
           duplicate_if_branches.empty();
}

namespace {

constexpr std::size_t WINDOW_SIZE = 8;
constexpr bool NO_ABENDS[] = {false};
constexpr bool WITH_ABENDS[] = {false, true};

// Every step test of a tree, in tree order.
void collect_step_tests(const ConditionNode& node, std::vector<const StepCondition*>& tests) {
    switch (node.kind()) {
        case ConditionKind::Not:
            collect_step_tests(*static_cast<const NotCondition&>(node).operand, tests);
            return;
        case ConditionKind::And:
        case ConditionKind::Or: {
            const auto& binary = static_cast<const BinaryCondition&>(node);
            collect_step_tests(*binary.left, tests);
            collect_step_tests(*binary.right, tests);
            return;
        }
        case ConditionKind::ReturnCode:
        case ConditionKind::Abend:
        case ConditionKind::Run:
            tests.push_back(static_cast<const StepCondition*>(&node));
            return;
    }
}

// The upper-cased names that the tests name, sorted by code point (UTF-8 byte
// order is code-point order).
std::set<std::string> referenced_steps(const std::vector<const StepCondition*>& tests) {
    std::set<std::string> names;
    for (const StepCondition* test : tests)
        if (test->is_qualified()) names.insert(test->lookup_key());
    return names;
}

// The last 8 predecessors followed by the referenced names, repeats dropped
// (first occurrence kept), cut to the last 8.
std::vector<std::string> build_window(const std::vector<std::string>& predecessors, const std::set<std::string>& referenced) {
    std::vector<std::string> names;
    auto add = [&names](const std::string& name) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    const std::size_t first = predecessors.size() > WINDOW_SIZE ? predecessors.size() - WINDOW_SIZE : 0;
    std::for_each(predecessors.begin() + static_cast<std::ptrdiff_t>(first), predecessors.end(), add);
    std::for_each(referenced.begin(), referenced.end(), add);
    if (names.size() > WINDOW_SIZE) names.erase(names.begin(), names.end() - static_cast<std::ptrdiff_t>(WINDOW_SIZE));
    return names;
}

// ---------------------------------------------------------------------------
// Conditions as bounds on the window steps

// One bound on one window step, or a fixed answer.
struct Bound {
    enum class Kind : std::uint8_t { Codes, NotCode, Abend, Fixed };
    Kind kind = Kind::Fixed;
    std::uint8_t step = 0;
    bool flag = false;       // Abend: the abend flag; Fixed: the answer
    std::int64_t low = 0;    // Codes: the code is in low..high; NotCode: the code is not low
    std::int64_t high = 0;
};

using NodeId = std::uint32_t;

// A condition with its negations moved onto the tests, every test a bound:
// an All node holds when all its children hold, an Any node when one does.
struct BoundTree {
    enum class Kind : std::uint8_t { Leaf, All, Any };
    struct Node {
        Kind kind = Kind::Leaf;
        Bound bound{};
        std::vector<NodeId> children{};
        std::uint8_t steps = 0;  // one bit per window step the node bounds
    };
    std::vector<Node> nodes;
    bool has_unknown = false;  // some test answers none whatever the codes
};

// Codes as int64: every code fits an int, so a constant outside the int range
// compares like the nearest value just outside it, and one more or less never overflows.
std::int64_t clamp_constant(std::int64_t value) {
    constexpr std::int64_t LOWEST = std::int64_t{std::numeric_limits<int>::min()} - 1;
    constexpr std::int64_t HIGHEST = std::int64_t{std::numeric_limits<int>::max()} + 1;
    return std::clamp(value, LOWEST, HIGHEST);
}

constexpr std::int64_t NO_LOW = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t NO_HIGH = std::numeric_limits<std::int64_t>::max();

// The codes a comparison "code op value" admits: a range, or every code but one.
struct Admitted {
    bool all_but_one = false;  // every code except low
    std::int64_t low = NO_LOW;
    std::int64_t high = NO_HIGH;
};

// The codes that `op` (an operator word) admits against `value`, negated when
// `negated`; none for an unknown word.
std::optional<Admitted> admitted_codes(const std::string& op, std::int64_t value, bool negated) {
    static const std::pair<std::string_view, std::string_view> OPPOSITES[] = {
        {"EQ", "NE"}, {"NE", "EQ"}, {"LT", "GE"}, {"GE", "LT"}, {"GT", "LE"}, {"LE", "GT"}};
    std::string_view word;
    for (const auto& [name, opposite] : OPPOSITES)
        if (op == name) word = negated ? opposite : name;
    const std::int64_t v = clamp_constant(value);
    if (word == "EQ") return Admitted{.low = v, .high = v};
    if (word == "NE") return Admitted{.all_but_one = true, .low = v};
    if (word == "LT") return Admitted{.high = v - 1};
    if (word == "LE") return Admitted{.high = v};
    if (word == "GT") return Admitted{.low = v + 1};
    if (word == "GE") return Admitted{.low = v};
    return std::nullopt;
}

// Builds the bound trees of a condition over a window of step names.
class BoundTreeBuilder {
public:
    BoundTreeBuilder(BoundTree& tree, const std::vector<std::string>& window) : tree_(tree), window_(window) {}

    // The tree of `node` (of its negation when `negated`); a test that answers
    // none becomes the fixed answer `unknown_as`.
    NodeId build(const ConditionNode& node, bool negated, bool unknown_as) {
        switch (node.kind()) {
            case ConditionKind::Not:
                return build(*static_cast<const NotCondition&>(node).operand, !negated, unknown_as);
            case ConditionKind::And:
            case ConditionKind::Or: {
                const auto& binary = static_cast<const BinaryCondition&>(node);
                const bool all = (node.kind() == ConditionKind::And) != negated;
                return join(all ? BoundTree::Kind::All : BoundTree::Kind::Any,
                            {build(*binary.left, negated, unknown_as), build(*binary.right, negated, unknown_as)});
            }
            case ConditionKind::ReturnCode:
                return return_code(static_cast<const ReturnCodeCondition&>(node), negated, unknown_as);
            case ConditionKind::Abend:
                return abend(static_cast<const StepCondition&>(node), negated, unknown_as);
            case ConditionKind::Run: {
                const auto& test = static_cast<const StepCondition&>(node);
                return fixed((!test.is_qualified() || position(test)) != negated);
            }
        }
        return fixed(unknown_as);
    }

    // A node that holds when every child (All) or one child (Any) holds; a
    // child of the same kind gives its own children.
    NodeId join(BoundTree::Kind kind, std::vector<NodeId> children) {
        BoundTree::Node node{.kind = kind};
        for (NodeId child : children) {
            const BoundTree::Node& part = tree_.nodes[child];
            if (part.kind == kind) node.children.insert(node.children.end(), part.children.begin(), part.children.end());
            else node.children.push_back(child);
            node.steps |= part.steps;
        }
        return add(std::move(node));
    }

private:
    std::optional<std::uint8_t> position(const StepCondition& test) const {
        auto it = std::find(window_.begin(), window_.end(), test.lookup_key());
        if (it == window_.end()) return std::nullopt;
        return static_cast<std::uint8_t>(it - window_.begin());
    }

    NodeId add(BoundTree::Node node) {
        tree_.nodes.push_back(std::move(node));
        return static_cast<NodeId>(tree_.nodes.size() - 1);
    }
    NodeId leaf(Bound bound) {
        const auto steps = bound.kind == Bound::Kind::Fixed ? std::uint8_t{0} : static_cast<std::uint8_t>(1u << bound.step);
        return add({.kind = BoundTree::Kind::Leaf, .bound = bound, .steps = steps});
    }
    NodeId fixed(bool answer) { return leaf({.kind = Bound::Kind::Fixed, .flag = answer}); }
    NodeId unknown(bool unknown_as) {
        tree_.has_unknown = true;
        return fixed(unknown_as);
    }

    NodeId codes(std::uint8_t step, std::int64_t low, std::int64_t high) {
        return leaf({.kind = Bound::Kind::Codes, .step = step, .low = low, .high = high});
    }
    NodeId codes(std::uint8_t step, const Admitted& admitted) {
        if (admitted.all_but_one) return leaf({.kind = Bound::Kind::NotCode, .step = step, .low = admitted.low});
        return codes(step, admitted.low, admitted.high);
    }
    // One node per window step.
    NodeId over_window(BoundTree::Kind kind, const std::function<NodeId(std::uint8_t)>& per_step) {
        std::vector<NodeId> children;
        for (std::size_t i = 0; i < window_.size(); ++i) children.push_back(per_step(static_cast<std::uint8_t>(i)));
        return join(kind, std::move(children));
    }

    NodeId return_code(const ReturnCodeCondition& test, bool negated, bool unknown_as) {
        const std::optional<Admitted> admitted = admitted_codes(test.op, test.value, negated);
        if (!admitted) return unknown(unknown_as);
        if (test.is_qualified()) {
            if (auto step = position(test)) return codes(*step, *admitted);
            return unknown(unknown_as);
        }
        return highest_code(*admitted);
    }

    // The highest code of the window steps is admitted: below a bound when every
    // step is; at or above a bound when some step is.
    NodeId highest_code(const Admitted& admitted) {
        using K = BoundTree::Kind;
        const auto all_at_most = [this](std::int64_t high) {
            return over_window(K::All, [this, high](std::uint8_t i) { return codes(i, NO_LOW, high); });
        };
        const auto some_at_least = [this](std::int64_t low) {
            return over_window(K::Any, [this, low](std::uint8_t i) { return codes(i, low, NO_HIGH); });
        };
        if (admitted.all_but_one)
            return join(K::Any, {all_at_most(admitted.low - 1), some_at_least(admitted.low + 1)});
        if (admitted.low == NO_LOW) return all_at_most(admitted.high);
        if (admitted.high == NO_HIGH) return some_at_least(admitted.low);
        return join(K::All, {all_at_most(admitted.high), some_at_least(admitted.low)});
    }

    NodeId abend(const StepCondition& test, bool negated, bool unknown_as) {
        if (test.is_qualified()) {
            if (auto step = position(test)) return leaf({.kind = Bound::Kind::Abend, .step = *step, .flag = !negated});
            return unknown(unknown_as);
        }
        // Some step abended; negated, none did.
        return over_window(negated ? BoundTree::Kind::All : BoundTree::Kind::Any, [this, negated](std::uint8_t i) {
            return leaf({.kind = Bound::Kind::Abend, .step = i, .flag = !negated});
        });
    }

    BoundTree& tree_;
    const std::vector<std::string>& window_;
};

// ---------------------------------------------------------------------------
// The search

// The codes a step may end with: every code 0..MAX_RETURN_CODE, or those listed.
class CodeSet {
public:
    explicit CodeSet(std::optional<std::span<const int>> listed) : every_(!listed) {
        if (listed) listed_.assign(listed->begin(), listed->end());
        std::sort(listed_.begin(), listed_.end());
        listed_.erase(std::unique(listed_.begin(), listed_.end()), listed_.end());
    }

    bool empty() const { return !every_ && listed_.empty(); }
    std::int64_t lowest() const { return every_ ? 0 : listed_.front(); }
    std::int64_t highest() const { return every_ ? MAX_RETURN_CODE : listed_.back(); }

    // Whether a code of low..high is neither in `excluded` (ascending) nor
    // `also_excluded`; `looked` counts the codes looked at.
    bool has_code(std::int64_t low, std::int64_t high, const std::vector<std::int64_t>& excluded,
                  std::optional<std::int64_t> also_excluded, std::uint64_t& looked) const {
        ++looked;
        low = std::max(low, lowest());
        high = std::min(high, highest());
        if (low > high) return false;
        const auto listed_excluded = [&excluded](std::int64_t code) {
            return std::binary_search(excluded.begin(), excluded.end(), code);
        };
        if (every_) {
            const auto count = static_cast<std::uint64_t>(high - low) + 1;
            auto excluded_in_range = static_cast<std::uint64_t>(std::upper_bound(excluded.begin(), excluded.end(), high) -
                                                                std::lower_bound(excluded.begin(), excluded.end(), low));
            if (also_excluded && *also_excluded >= low && *also_excluded <= high && !listed_excluded(*also_excluded))
                ++excluded_in_range;
            return count > excluded_in_range;
        }
        // Every code passed over is excluded: at most excluded.size() + 1 of them.
        for (auto it = std::lower_bound(listed_.begin(), listed_.end(), low); it != listed_.end() && *it <= high; ++it) {
            ++looked;
            if (*it != also_excluded && !listed_excluded(*it)) return true;
        }
        return false;
    }

private:
    bool every_;
    std::vector<std::int64_t> listed_;
};

// What one window step may still end with.
struct StepSpace {
    std::int64_t low = 0;
    std::int64_t high = 0;
    std::vector<std::int64_t> excluded{};  // ascending codes ruled out
    bool may_pass = false;                  // may end without an abend
    bool may_abend = false;
};

enum class Status : std::uint8_t { Never, Maybe, Always };
enum class Answer : std::uint8_t { Yes, No, Undecided };

// Decides whether some codes and abend flags of the window steps satisfy a
// bound tree: a depth-first search over the alternatives of its Any nodes that
// applies every bound it must hold at once, forces an Any node left with one
// possible child, drops one that already holds, answers No as soon as one can
// no longer hold, decides parts over separate steps apart, and branches first
// on the Any node with the fewest possible children. Every node weighed and
// bound applied counts as work; past the budget the answer is Undecided.
class BoundSearch {
public:
    BoundSearch(const BoundTree& tree, const CodeSet& codes, std::span<const bool> abends, std::size_t steps,
                std::uint64_t& work)
        : tree_(tree), codes_(codes), work_(work) {
        StepSpace start{.low = codes.lowest(), .high = codes.highest()};
        for (bool abended : abends) (abended ? start.may_abend : start.may_pass) = true;
        start_.assign(steps, start);
    }

    Answer satisfiable(NodeId root) { return solve(start_, {root}); }

private:
    using Space = std::vector<StepSpace>;

    // An Any node still open, with its children that may hold.
    struct Choice {
        NodeId node;
        std::vector<NodeId> possible;
    };

    bool spend(std::uint64_t units) {
        work_ += units;
        return work_ <= MAX_FEASIBILITY_WORK;
    }

    Answer solve(Space space, std::vector<NodeId> goals) {
        for (const StepSpace& step : space)
            if (!spend(1 + step.excluded.size())) return Answer::Undecided;  // the copy
        std::vector<NodeId> open;
        std::vector<Choice> choices;
        bool narrowed = false;
        while (!goals.empty() || narrowed) {
            const Answer applied = apply_goals(space, goals, open);
            if (applied != Answer::Yes) return applied;
            choices.clear();
            narrowed = false;
            for (NodeId node : open) {
                std::optional<std::vector<NodeId>> possible = possible_children(node, space);
                if (work_ > MAX_FEASIBILITY_WORK) return Answer::Undecided;
                if (!possible) continue;  // holds already
                if (possible->empty()) return Answer::No;
                if (possible->size() == 1) {
                    goals.push_back(possible->front());
                    continue;
                }
                const Narrowing narrowing = narrow_to_span(space, *possible);
                if (narrowing == Narrowing::Emptied) return Answer::No;
                narrowed = narrowed || narrowing == Narrowing::Narrowed;
                choices.push_back({node, std::move(*possible)});
            }
            open.clear();
            for (const Choice& choice : choices) open.push_back(choice.node);
        }
        if (!spend(choices.size())) return Answer::Undecided;
        for (const std::vector<const Choice*>& part : separate_parts(choices)) {
            const Answer answer = branch(space, part);
            if (answer != Answer::Yes) return answer;
        }
        return Answer::Yes;
    }

    // Applies the bounds of the goals and of the All nodes among them, leaving
    // the Any nodes in `open`; No when a bound contradicts the space.
    Answer apply_goals(Space& space, std::vector<NodeId>& goals, std::vector<NodeId>& open) {
        while (!goals.empty()) {
            if (!spend(1)) return Answer::Undecided;
            const BoundTree::Node& node = tree_.nodes[goals.back()];
            const NodeId id = goals.back();
            goals.pop_back();
            switch (node.kind) {
                case BoundTree::Kind::Leaf:
                    if (!narrow(space, node.bound)) return Answer::No;
                    break;
                case BoundTree::Kind::All: goals.insert(goals.end(), node.children.begin(), node.children.end()); break;
                case BoundTree::Kind::Any: open.push_back(id); break;
            }
        }
        return Answer::Yes;
    }

    // Tries each possible child of the part's most constrained choice.
    Answer branch(const Space& space, const std::vector<const Choice*>& part) {
        const Choice* pick = *std::min_element(part.begin(), part.end(), [](const Choice* a, const Choice* b) {
            return a->possible.size() < b->possible.size();
        });
        std::vector<NodeId> rest;
        for (const Choice* choice : part)
            if (choice != pick) rest.push_back(choice->node);
        for (NodeId child : pick->possible) {
            std::vector<NodeId> goals = rest;
            goals.push_back(child);
            const Answer answer = solve(space, std::move(goals));
            if (answer != Answer::No) return answer;
        }
        return Answer::No;
    }

    enum class Narrowing : std::uint8_t { Unchanged, Narrowed, Emptied };

    // When every possible child of an Any node bounds one and the same step,
    // that step's code stays within the span of the codes they let it end with.
    Narrowing narrow_to_span(Space& space, const std::vector<NodeId>& possible) {
        unsigned steps = 0;
        for (NodeId child : possible) steps |= tree_.nodes[child].steps;
        if (!std::has_single_bit(steps)) return Narrowing::Unchanged;
        const auto index = static_cast<std::uint8_t>(std::countr_zero(steps));
        std::int64_t low = NO_HIGH;
        std::int64_t high = NO_LOW;
        for (NodeId child : possible) {
            const auto [child_low, child_high] = code_span(child, index);
            if (child_low > child_high) continue;
            low = std::min(low, child_low);
            high = std::max(high, child_high);
        }
        StepSpace& step = space[index];
        if (low <= step.low && step.high <= high) return Narrowing::Unchanged;
        step.low = std::max(step.low, low);
        step.high = std::min(step.high, high);
        return codes_.has_code(step.low, step.high, step.excluded, std::nullopt, work_) ? Narrowing::Narrowed
                                                                                        : Narrowing::Emptied;
    }

    // A range of codes of window step `index` outside which the node never holds
    // (low above high when it never does).
    std::pair<std::int64_t, std::int64_t> code_span(NodeId id, std::uint8_t index) {
        ++work_;
        const BoundTree::Node& node = tree_.nodes[id];
        if ((node.steps >> index & 1u) == 0) return {NO_LOW, NO_HIGH};
        switch (node.kind) {
            case BoundTree::Kind::Leaf:
                if (node.bound.kind == Bound::Kind::Codes) return {node.bound.low, node.bound.high};
                return {NO_LOW, NO_HIGH};
            case BoundTree::Kind::All: {
                std::pair<std::int64_t, std::int64_t> span{NO_LOW, NO_HIGH};
                for (NodeId child : node.children) {
                    const auto [low, high] = code_span(child, index);
                    span = {std::max(span.first, low), std::min(span.second, high)};
                }
                return span;
            }
            case BoundTree::Kind::Any: {
                std::pair<std::int64_t, std::int64_t> span{NO_HIGH, NO_LOW};
                for (NodeId child : node.children) {
                    const auto [low, high] = code_span(child, index);
                    if (low > high) continue;
                    span = {std::min(span.first, low), std::max(span.second, high)};
                }
                return span;
            }
        }
        return {NO_LOW, NO_HIGH};
    }

    // The choices grouped so that no two groups bound the same step.
    std::vector<std::vector<const Choice*>> separate_parts(const std::vector<Choice>& choices) const {
        std::array<bool, 256> seen{};  // the step sets that choices bound
        for (const Choice& choice : choices) seen[tree_.nodes[choice.node].steps] = true;
        std::vector<unsigned> groups;  // disjoint step sets
        for (unsigned steps = 0; steps < seen.size(); ++steps) {
            if (!seen[steps]) continue;
            unsigned merged = steps;
            // The groups are disjoint: one that meets `merged` met `steps`.
            std::erase_if(groups, [&merged](unsigned group) {
                if ((group & merged) == 0) return false;
                merged |= group;
                return true;
            });
            groups.push_back(merged);
        }
        std::vector<std::vector<const Choice*>> parts(groups.size());
        for (const Choice& choice : choices) {
            const unsigned steps = tree_.nodes[choice.node].steps;
            const auto group = std::find_if(groups.begin(), groups.end(), [steps](unsigned g) {
                return (g & steps) != 0 || g == steps;
            });
            parts[static_cast<std::size_t>(group - groups.begin())].push_back(&choice);
        }
        return parts;
    }

    // The children of an Any node that may still hold; none when one always holds.
    std::optional<std::vector<NodeId>> possible_children(NodeId id, const Space& space) {
        std::vector<NodeId> possible;
        for (NodeId child : tree_.nodes[id].children) {
            const Status status = weigh(child, space);
            if (status == Status::Always) return std::nullopt;
            if (status == Status::Maybe) possible.push_back(child);
        }
        return possible;
    }

    // Whether a node holds for every, some or no codes and flags the space allows,
    // as far as its bounds taken one at a time tell.
    Status weigh(NodeId id, const Space& space) {
        ++work_;
        const BoundTree::Node& node = tree_.nodes[id];
        if (node.kind == BoundTree::Kind::Leaf) return weigh(node.bound, space);
        const bool all = node.kind == BoundTree::Kind::All;
        const Status decisive = all ? Status::Never : Status::Always;
        bool every_same = true;  // every child Always (All) or Never (Any)
        for (NodeId child : node.children) {
            const Status status = weigh(child, space);
            if (status == decisive) return decisive;
            if (status == Status::Maybe) every_same = false;
        }
        if (!every_same) return Status::Maybe;
        return all ? Status::Always : Status::Never;
    }

    Status weigh(const Bound& bound, const Space& space) {
        if (bound.kind == Bound::Kind::Fixed) return bound.flag ? Status::Always : Status::Never;
        const StepSpace& step = space[bound.step];
        switch (bound.kind) {
            case Bound::Kind::Codes:
                if (bound.low <= step.low && step.high <= bound.high) return Status::Always;
                return codes_.has_code(std::max(step.low, bound.low), std::min(step.high, bound.high), step.excluded,
                                       std::nullopt, work_)
                           ? Status::Maybe
                           : Status::Never;
            case Bound::Kind::NotCode:
                if (bound.low < step.low || bound.low > step.high ||
                    std::binary_search(step.excluded.begin(), step.excluded.end(), bound.low))
                    return Status::Always;
                return codes_.has_code(step.low, step.high, step.excluded, bound.low, work_) ? Status::Maybe
                                                                                              : Status::Never;
            case Bound::Kind::Abend: {
                const bool may = bound.flag ? step.may_abend : step.may_pass;
                const bool may_not = bound.flag ? step.may_pass : step.may_abend;
                return !may ? Status::Never : may_not ? Status::Maybe : Status::Always;
            }
            case Bound::Kind::Fixed: break;
        }
        return Status::Maybe;
    }

    // Narrows the space by a bound; false when the step is left with no code or no flag.
    bool narrow(Space& space, const Bound& bound) {
        if (bound.kind == Bound::Kind::Fixed) return bound.flag;
        StepSpace& step = space[bound.step];
        switch (bound.kind) {
            case Bound::Kind::Codes:
                step.low = std::max(step.low, bound.low);
                step.high = std::min(step.high, bound.high);
                break;
            case Bound::Kind::NotCode: {
                auto at = std::lower_bound(step.excluded.begin(), step.excluded.end(), bound.low);
                if (bound.low >= step.low && bound.low <= step.high && (at == step.excluded.end() || *at != bound.low))
                    step.excluded.insert(at, bound.low);
                break;
            }
            case Bound::Kind::Abend:
                (bound.flag ? step.may_pass : step.may_abend) = false;
                return step.may_pass || step.may_abend;
            case Bound::Kind::Fixed: break;
        }
        return codes_.has_code(step.low, step.high, step.excluded, std::nullopt, work_);
    }

    const BoundTree& tree_;
    const CodeSet& codes_;
    std::uint64_t& work_;
    Space start_;
};

}  // namespace

detail::DomainOutcome detail::_evaluate_over_domain(const ConditionNode& ast, const std::vector<std::string>& predecessors,
                                                    std::optional<std::span<const int>> rc_domain,
                                                    std::span<const bool> abend_values) {
    std::vector<const StepCondition*> tests;
    collect_step_tests(ast, tests);
    const std::vector<std::string> window = build_window(predecessors, referenced_steps(tests));
    if (window.empty()) {  // no step to vary: judged once against no results
        const std::optional<bool> answer = ast.evaluate(StepResults{});
        return {.ever_true = answer == true, .ever_false = answer == false, .ever_unknown = !answer};
    }
    const CodeSet codes(rc_domain);
    if (codes.empty() || abend_values.empty()) return {};

    BoundTree tree;
    BoundTreeBuilder builder(tree, window);
    const NodeId when_true = builder.build(ast, false, false);
    const NodeId when_false = builder.build(ast, true, false);
    std::uint64_t work = 0;
    BoundSearch search(tree, codes, abend_values, window.size(), work);
    const Answer can_be_true = search.satisfiable(when_true);
    const Answer can_be_false = search.satisfiable(when_false);
    // Neither true nor false: true once the tests that answer none are taken as
    // true, and so is the negation.
    const Answer can_be_none =
        tree.has_unknown ? search.satisfiable(builder.join(BoundTree::Kind::All, {builder.build(ast, false, true),
                                                                                  builder.build(ast, true, true)}))
                         : Answer::No;
    if (can_be_true == Answer::Undecided || can_be_false == Answer::Undecided || can_be_none == Answer::Undecided)
        return DomainOutcome{.ever_unknown = true};
    return {.ever_true = can_be_true == Answer::Yes,
            .ever_false = can_be_false == Answer::Yes,
            .ever_unknown = can_be_none == Answer::Yes};
}

namespace {

// Walks the step lists of a job, analysing each block with a parsed condition.
class FeasibilityWalk {
public:
    FeasibilityWalk(const Job& job, std::optional<std::span<const int>> rc_domain, bool include_abends,
                    FeasibilityReport& report)
        : rc_domain_(rc_domain),
          abend_values_(include_abends ? std::span<const bool>(WITH_ABENDS) : std::span<const bool>(NO_ABENDS)),
          report_(report) {
        for_each_execution_step(job.steps, [this](const std::shared_ptr<Step>& step) {
            if (step && !step->name.empty()) job_predecessors_.push_back(text::upper(step->name));
        });
    }

    void walk(const StepList& steps) {
        std::vector<std::string> running;  // named steps met so far in this list
        for (const StepEntry& entry : steps) {
            if (const auto* step = std::get_if<std::shared_ptr<Step>>(&entry)) {
                if (*step && !(*step)->name.empty()) running.push_back(text::upper((*step)->name));
                continue;
            }
            const auto& block = std::get<std::shared_ptr<ConditionalBlock>>(entry);
            if (!block) continue;
            if (block->condition_ast) analyse(*block, running.empty() ? job_predecessors_ : running);
            walk_branch(block->then_steps, block->condition);
            walk_branch(block->else_steps, "NOT(" + block->condition + ")");
        }
    }

private:
    void walk_branch(const StepList& steps, std::string signature) {
        signatures_.push_back(std::move(signature));
        walk(steps);
        signatures_.pop_back();
    }

    void analyse(const ConditionalBlock& block, const std::vector<std::string>& predecessors) {
        const detail::DomainOutcome outcome =
            detail::_evaluate_over_domain(*block.condition_ast, predecessors, rc_domain_, abend_values_);
        const bool has_concrete = outcome.ever_true || outcome.ever_false;
        if (has_concrete && !outcome.ever_true) {
            append_named_steps(block.then_steps, report_.unreachable_steps);
            report_.contradictory_conditions.push_back({block.condition, "never true over RC domain"});
        }
        if (has_concrete && !outcome.ever_false && !block.else_steps.empty())
            append_named_steps(block.else_steps, report_.always_skipped);
        if (std::find(signatures_.begin(), signatures_.end(), block.condition) != signatures_.end())
            report_.duplicate_if_branches.push_back({block.line_number, block.condition});
    }

    static void append_named_steps(const StepList& steps, std::vector<std::string>& out) {
        for_each_execution_step(steps, [&out](const std::shared_ptr<Step>& step) {
            if (step && !step->name.empty()) out.push_back(step->name);
        });
    }

    std::optional<std::span<const int>> rc_domain_;
    std::span<const bool> abend_values_;
    FeasibilityReport& report_;
    std::vector<std::string> job_predecessors_;
    std::vector<std::string> signatures_;  // one per enclosing branch, outermost first
};

}  // namespace

FeasibilityReport compute_feasible_paths(const Job& job, std::optional<std::span<const int>> rc_domain,
                                         bool include_abends) {
    FeasibilityReport report;
    FeasibilityWalk(job, rc_domain, include_abends, report).walk(job.steps);
    return report;
}

}  // namespace tarnwick
