#include "tarnwick/conditions/bound_tree.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace tarnwick::detail {

// The codes a comparison "code op value" admits: a range, or every code but one.
struct BoundTreeBuilder::Admitted {
    bool all_but_one = false;  // every code except low
    std::int64_t low = NO_LOW;
    std::int64_t high = NO_HIGH;
};

namespace {

// Codes as int64: every code fits an int, so a constant outside the int range
// compares like the nearest value just outside it, and one more or less never overflows.
std::int64_t clamp_constant(std::int64_t value) {
    constexpr std::int64_t LOWEST = std::int64_t{std::numeric_limits<int>::min()} - 1;
    constexpr std::int64_t HIGHEST = std::int64_t{std::numeric_limits<int>::max()} + 1;
    return std::clamp(value, LOWEST, HIGHEST);
}

// The operator word that `op` stands for, negated when `negated`; empty for an unknown word.
std::string_view operator_word(const std::string& op, bool negated) {
    static const std::pair<std::string_view, std::string_view> OPPOSITES[] = {
        {"EQ", "NE"}, {"NE", "EQ"}, {"LT", "GE"}, {"GE", "LT"}, {"GT", "LE"}, {"LE", "GT"}};
    for (const auto& [name, opposite] : OPPOSITES)
        if (op == name) return negated ? opposite : name;
    return {};
}

}  // namespace

NodeId BoundTreeBuilder::build(const ConditionNode& node, bool negated, bool unknown_as) {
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
            if (!test.is_qualified()) return some_ran(!negated);
            return named(test, negated, unknown_as, [this, negated](std::uint8_t) { return fixed(!negated); });
        }
    }
    return fixed(unknown_as);
}

// Fixed children are dropped where they change nothing and decide the node
// where they do; a node left with one child is that child.
NodeId BoundTreeBuilder::join(BoundTree::Kind kind, std::vector<NodeId> children) {
    const bool all = kind == BoundTree::Kind::All;
    BoundTree::Node node{.kind = kind};
    for (NodeId child : children) {
        const BoundTree::Node& part = tree_.nodes[child];
        if (part.kind == BoundTree::Kind::Leaf && part.bound.kind == Bound::Kind::Fixed) {
            if (part.bound.flag == all) continue;
            return child;
        }
        if (part.kind == kind) node.children.insert(node.children.end(), part.children.begin(), part.children.end());
        else node.children.push_back(child);
        node.steps |= part.steps;
    }
    if (node.children.empty()) return fixed(all);
    if (node.children.size() == 1) return node.children.front();
    return add(std::move(node));
}

std::optional<std::uint8_t> BoundTreeBuilder::position(const StepCondition& test) const {
    if (view_) {
        for (const auto& [name, index] : view_->names)
            if (name == test.lookup_key()) return index;
        return std::nullopt;
    }
    auto it = std::find_if(positions_.begin(), positions_.end(),
                           [&test](const Position& p) { return p.name == test.lookup_key(); });
    if (it == positions_.end()) return std::nullopt;
    return static_cast<std::uint8_t>(it - positions_.begin());
}

NodeId BoundTreeBuilder::add(BoundTree::Node node) {
    budget_.charge(UNITS, 1 + node.children.size());
    tree_.nodes.push_back(std::move(node));
    return static_cast<NodeId>(tree_.nodes.size() - 1);
}

NodeId BoundTreeBuilder::leaf(Bound bound) {
    const auto steps = bound.kind == Bound::Kind::Fixed ? StepSet{0} : static_cast<StepSet>(1u << bound.step);
    return add({.kind = BoundTree::Kind::Leaf, .bound = bound, .steps = steps});
}

NodeId BoundTreeBuilder::unknown(bool unknown_as) {
    tree_.has_unknown = true;
    return fixed(unknown_as);
}

// Whether the step ran (`ran`) or not.
NodeId BoundTreeBuilder::ran(std::uint8_t step, bool ran) {
    if (positions_[step].state == RunState::Surely) return fixed(ran);
    if (positions_[step].state == RunState::Never) return fixed(!ran);
    return leaf({.kind = Bound::Kind::Ran, .step = step, .flag = ran});
}

// Some step ran (`ran`), or none did.
NodeId BoundTreeBuilder::some_ran(bool ran) {
    return over_positions(ran ? BoundTree::Kind::Any : BoundTree::Kind::All,
                          [this, ran](std::uint8_t i) { return this->ran(i, ran); });
}

NodeId BoundTreeBuilder::ran_and(std::uint8_t step, NodeId bound) {
    return join(BoundTree::Kind::All, {ran(step, true), bound});
}

// A test of the step it names: `bound` (already negated with the test) on a
// step that started; a test of a step that did not start is false, so its
// negation is true. A name no position holds is a step that has not started,
// or, named in `vague`, one that may have run with any result (none).
NodeId BoundTreeBuilder::named(const StepCondition& test, bool negated, bool unknown_as,
                               const std::function<NodeId(std::uint8_t)>& bound) {
    if (const std::optional<std::uint8_t> step = position(test)) {
        const NodeId started_and_holds = ran_and(*step, bound(*step));
        if (!negated) return started_and_holds;
        return join(BoundTree::Kind::Any, {ran(*step, false), started_and_holds});
    }
    if (std::find(vague_.begin(), vague_.end(), test.lookup_key()) != vague_.end()) return unknown(unknown_as);
    return fixed(negated);
}

// A test of every step that ran, `answer` when some did; none when none did.
NodeId BoundTreeBuilder::unqualified(NodeId answer, bool unknown_as) {
    if (step_started_) return answer;
    const NodeId none_ran = some_ran(false);
    const BoundTree::Node& node = tree_.nodes[none_ran];
    if (node.kind == BoundTree::Kind::Leaf && node.bound.kind == Bound::Kind::Fixed && !node.bound.flag) return answer;
    tree_.has_unknown = true;
    return join(BoundTree::Kind::Any, {answer, unknown_as ? none_ran : fixed(false)});
}

NodeId BoundTreeBuilder::codes(std::uint8_t step, std::int64_t low, std::int64_t high) {
    return leaf({.kind = Bound::Kind::Codes, .step = step, .low = low, .high = high});
}

NodeId BoundTreeBuilder::codes(std::uint8_t step, const Admitted& admitted) {
    if (admitted.all_but_one) return leaf({.kind = Bound::Kind::NotCode, .step = step, .low = admitted.low});
    return codes(step, admitted.low, admitted.high);
}

// One node per step position.
NodeId BoundTreeBuilder::over_positions(BoundTree::Kind kind, const std::function<NodeId(std::uint8_t)>& per_step) {
    std::vector<NodeId> children;
    if (view_) {
        for (std::uint8_t i : view_->visible) children.push_back(per_step(i));
    } else {
        for (std::size_t i = 0; i < positions_.size(); ++i) children.push_back(per_step(static_cast<std::uint8_t>(i)));
    }
    return join(kind, std::move(children));
}

NodeId BoundTreeBuilder::return_code(const ReturnCodeCondition& test, bool negated, bool unknown_as) {
    const std::string_view word = operator_word(test.op, negated);
    if (word.empty()) return unknown(unknown_as);
    const std::int64_t v = clamp_constant(test.value);
    Admitted admitted;
    if (word == "EQ") admitted = {.low = v, .high = v};
    else if (word == "NE") admitted = {.all_but_one = true, .low = v};
    else if (word == "LT") admitted = {.high = v - 1};
    else if (word == "LE") admitted = {.high = v};
    else if (word == "GT") admitted = {.low = v + 1};
    else admitted = {.low = v};  // GE
    if (!test.is_qualified()) return unqualified(highest_code(admitted), unknown_as);
    return named(test, negated, unknown_as, [this, &admitted](std::uint8_t step) { return codes(step, admitted); });
}

// The highest code of the steps that ran is admitted: below a bound when
// every step that ran is and some step ran; at or above a bound when some
// step that ran is.
NodeId BoundTreeBuilder::highest_code(const Admitted& admitted) {
    using K = BoundTree::Kind;
    const auto all_at_most = [this](std::int64_t high) {
        return over_positions(K::All, [this, high](std::uint8_t i) {
            return join(K::Any, {ran(i, false), codes(i, NO_LOW, high)});
        });
    };
    const auto some_at_least = [this](std::int64_t low) {
        return over_positions(K::Any, [this, low](std::uint8_t i) { return ran_and(i, codes(i, low, NO_HIGH)); });
    };
    const auto ran_at_most = [&](std::int64_t high) { return join(K::All, {all_at_most(high), some_ran(true)}); };
    if (admitted.all_but_one) return join(K::Any, {ran_at_most(admitted.low - 1), some_at_least(admitted.low + 1)});
    if (admitted.low == NO_LOW) return ran_at_most(admitted.high);
    if (admitted.high == NO_HIGH) return some_at_least(admitted.low);
    return join(K::All, {all_at_most(admitted.high), some_at_least(admitted.low)});
}

NodeId BoundTreeBuilder::abend_flag(std::uint8_t step, bool abended) {
    return leaf({.kind = Bound::Kind::Abend, .step = step, .flag = abended});
}

NodeId BoundTreeBuilder::some_abended() {
    return over_positions(BoundTree::Kind::Any, [this](std::uint8_t i) { return ran_and(i, abend_flag(i, true)); });
}

NodeId BoundTreeBuilder::abend(const StepCondition& test, bool negated, bool unknown_as) {
    using K = BoundTree::Kind;
    if (test.is_qualified())
        return named(test, negated, unknown_as, [this, negated](std::uint8_t step) { return abend_flag(step, !negated); });
    // Some step that ran abended; negated, steps ran and none of them did.
    if (!negated) return unqualified(some_abended(), unknown_as);
    const NodeId none_abended =
        over_positions(K::All, [&](std::uint8_t i) { return join(K::Any, {ran(i, false), abend_flag(i, false)}); });
    return unqualified(join(K::All, {some_ran(true), none_abended}), unknown_as);
}

}  // namespace tarnwick::detail
