#include "tarnwick/conditions/rc_paths.hpp"

#include <algorithm>
#include <iterator>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "tarnwick/conditions/bound_search.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

bool FeasibilityReport::is_empty() const {
    return unreachable_steps.empty() && always_skipped.empty() && contradictory_conditions.empty() &&
           duplicate_if_branches.empty();
}

namespace detail {

namespace {

// Adds one to the count of `state`, or takes one off.
void count(StepHistory::Counts& counts, RunState state, bool add) {
    std::uint64_t& tally = state == RunState::Surely ? counts.surely : counts.maybe;
    tally = add ? tally + 1 : tally - 1;
}

void count(std::unordered_map<std::string, StepHistory::Counts>& map, const std::string& name, RunState state,
           bool add) {
    StepHistory::Counts& counts = map[name];
    count(counts, state, add);
    if (counts.surely == 0 && counts.maybe == 0) map.erase(name);
}

}  // namespace

StepHistory::StepHistory(std::unordered_set<std::string> job_names) : job_names_(std::move(job_names)) {
    for (const std::string& name : job_names_)
        if (const std::size_t dot = name.rfind('.'); dot != std::string::npos)
            procedure_step_names_.insert(name.substr(dot + 1));
}

void StepHistory::record(const std::string& name, RunState state, bool call, bool after_abend) {
    change(name, state, call, true);
    const std::size_t index = entries_.size();
    entries_.push_back({.name = name, .state = state, .call = call, .after_abend = after_abend});
    Span next = running_.back();
    ++next.steps;
    const bool surely = state == RunState::Surely;
    next.surely += surely;
    next.after_abend += after_abend;
    next.surely_after_abend += surely && after_abend;
    running_.push_back(next);
    if (name.empty()) return;
    by_name_[name].push_back(index);
    if (call) calls_by_name_[name].push_back(index);
}

void StepHistory::forget(const std::string& name, RunState state, bool call) {
    change(name, state, call, false);
    if (entries_.empty()) return;
    entries_.pop_back();
    running_.pop_back();
    const auto drop = [&name](std::unordered_map<std::string, std::vector<std::size_t>>& map) {
        const auto it = map.find(name);
        if (it == map.end()) return;
        it->second.pop_back();
        if (it->second.empty()) map.erase(it);
    };
    if (name.empty()) return;
    drop(by_name_);
    if (call) drop(calls_by_name_);
}

void StepHistory::change(const std::string& name, RunState state, bool call, bool add) {
    count(total_, state, add);
    if (name.empty()) return;
    count(named_, name, state, add);
    if (call) count(calls_, name, state, add);
}

StepHistory::Span StepHistory::span(std::size_t first, std::size_t last) const {
    const Span& to = running_[last];
    const Span& from = running_[first];
    return {.steps = to.steps - from.steps,
            .surely = to.surely - from.surely,
            .after_abend = to.after_abend - from.after_abend,
            .surely_after_abend = to.surely_after_abend - from.surely_after_abend};
}

StepHistory::Reading StepHistory::read(const std::string& name, std::size_t prefix) const {
    using Kind = Reading::Kind;
    if (procedure_step_names_.contains(name)) return {.kind = Kind::Free};
    // The last index below `prefix` in an ascending list, with whether one comes before it.
    const auto last_below = [prefix](const std::vector<std::size_t>& indices) -> std::optional<Reading> {
        const auto it = std::lower_bound(indices.begin(), indices.end(), prefix);
        if (it == indices.begin()) return std::nullopt;
        return Reading{.kind = Kind::Entry, .index = *(it - 1), .earlier = it - 1 != indices.begin()};
    };
    if (const auto it = by_name_.find(name); it != by_name_.end())
        if (std::optional<Reading> reading = last_below(it->second)) return *reading;
    // STEP.PROCSTEP of a procedure call that may have run, or a step the job does not show.
    if (const std::size_t dot = name.find('.'); dot != std::string::npos)
        if (const auto it = calls_by_name_.find(name.substr(0, dot)); it != calls_by_name_.end() && last_below(it->second))
            return {.kind = Kind::Free};
    return {.kind = job_names_.contains(name) ? Kind::Never : Kind::Free};
}

StepHistory::Counts StepHistory::counts_of(const std::string& name) const {
    const auto it = named_.find(name);
    return it == named_.end() ? Counts{} : it->second;
}

RunState StepHistory::state_of(const std::string& name) const {
    if (procedure_step_names_.contains(name)) return RunState::Maybe;
    const Counts counts = counts_of(name);
    if (counts.surely > 0) return RunState::Surely;
    if (counts.maybe > 0) return RunState::Maybe;
    // STEP.PROCSTEP of a procedure call that may have run, or a step the job does not show.
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos && calls_.contains(name.substr(0, dot))) return RunState::Maybe;
    return job_names_.contains(name) ? RunState::Never : RunState::Maybe;
}

}  // namespace detail

namespace {

using detail::Answer;
using detail::BoundSearch;
using detail::BoundTree;
using detail::BoundTreeBuilder;
using detail::CodeSet;
using detail::NodeId;
using detail::Position;
using detail::RunState;
using detail::StepHistory;
using detail::UNITS;

// What a condition's tests read: the upper-cased step names they name (sorted
// by code point: UTF-8 byte order is code-point order), and whether one tests
// ABEND (NOT ABEND is one: it is read as NOT of an ABEND test).
struct ConditionTests {
    std::set<std::string> names;
    bool tests_abend = false;
};

// The tests of a condition, read without recursion; null when the condition
// nests deeper than MAX_CONDITION_DEPTH or the budget runs out.
std::optional<ConditionTests> read_tests(const ConditionNode& ast, WorkBudget& budget) {
    ConditionTests tests;
    std::vector<std::pair<const ConditionNode*, int>> pending{{&ast, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        if (depth > MAX_CONDITION_DEPTH || !budget.try_charge(UNITS, 1)) return std::nullopt;
        switch (node->kind()) {
            case ConditionKind::Not:
                pending.emplace_back(static_cast<const NotCondition*>(node)->operand.get(), depth + 1);
                break;
            case ConditionKind::And:
            case ConditionKind::Or: {
                const auto* binary = static_cast<const BinaryCondition*>(node);
                pending.emplace_back(binary->right.get(), depth + 1);
                pending.emplace_back(binary->left.get(), depth + 1);
                break;
            }
            default: {
                const auto* test = static_cast<const StepCondition*>(node);
                if (test->is_qualified()) tests.names.insert(test->lookup_key());
                tests.tests_abend = tests.tests_abend || node->kind() == ConditionKind::Abend;
            }
        }
    }
    return tests;
}

// The step positions of a condition: each name it references that may have
// run (up to MAX_NAMED_POSITIONS; the names past them go to `vague`), then one
// for every other step that may have run. A name takes one of the steps that
// have it (one the job does not show when none does); its other steps count
// with the rest. After an abend, every step may have been bypassed.
std::vector<Position> positions_of(const std::set<std::string>& referenced, const StepHistory& history,
                                   bool after_abend, std::vector<std::string>& vague) {
    const auto as_run = [after_abend](RunState state) { return after_abend ? RunState::Maybe : state; };
    std::vector<Position> positions;
    StepHistory::Counts rest = history.total();
    bool unseen = false;  // a vague name that may stand for a step the history does not hold
    for (const std::string& name : referenced) {
        const RunState state = history.state_of(name);
        if (state == RunState::Never) continue;
        const StepHistory::Counts counts = history.counts_of(name);
        if (positions.size() == detail::MAX_NAMED_POSITIONS) {
            vague.push_back(name);
            unseen = unseen || (counts.surely == 0 && counts.maybe == 0);
            continue;
        }
        positions.push_back({.name = name, .state = as_run(state)});
        if (counts.surely > 0) --rest.surely;
        else if (counts.maybe > 0) --rest.maybe;
    }
    if (rest.surely > 0) positions.push_back({.state = as_run(RunState::Surely)});
    else if (rest.maybe > 0 || unseen) positions.push_back({.state = RunState::Maybe});
    return positions;
}

// The bound trees of one condition in one case (with no abend before it, or
// after one), searched on demand.
class CaseSearch {
public:
    CaseSearch(const ConditionNode& ast, const ConditionTests& tests, const StepHistory& history,
               std::optional<std::span<const int>> rc_domain, bool after_abend, WorkBudget& budget)
        : ast_(ast), codes_(rc_domain) {
        if (budget.exhausted(UNITS)) return;
        positions_ = positions_of(tests.names, history, after_abend, vague_);
        if (!budget.try_charge(UNITS, 1 + positions_.size())) return;
        // A step that may have run and no code to try: nothing to see.
        nothing_ = !positions_.empty() && codes_.empty();
        if (nothing_) return;
        builder_.emplace(tree_, positions_, vague_, budget, after_abend);
        // After an abend, some step that started abended.
        if (after_abend) world_.push_back(builder_->some_abended());
        search_.emplace(tree_, codes_, after_abend, positions_, budget);
    }

    // Whether some run state, code and flag makes the condition `answer`, or,
    // `or_none`, that or none.
    Answer can_be(bool answer, bool or_none) {
        if (const std::optional<Answer> answered = settled()) return *answered;
        return satisfiable({build(!answer, or_none)});
    }

    // Whether some makes it none: true once the tests that answer none are
    // taken as true, and so is its negation.
    Answer can_be_none() {
        if (const std::optional<Answer> answered = settled()) return *answered;
        if (!tree_.has_unknown) return Answer::No;
        return satisfiable({build(false, true), build(true, true)});
    }

private:
    // The answer to every question when there is nothing to search: no code
    // to try, or the budget spent.
    std::optional<Answer> settled() const {
        if (nothing_) return Answer::No;
        if (!search_) return Answer::Undecided;
        return std::nullopt;
    }

    NodeId build(bool negated, bool unknown_as) { return builder_->build(ast_, negated, unknown_as); }

    Answer satisfiable(std::vector<NodeId> nodes) {
        nodes.insert(nodes.end(), world_.begin(), world_.end());
        return search_->satisfiable(builder_->join(BoundTree::Kind::All, std::move(nodes)));
    }

    const ConditionNode& ast_;
    const CodeSet codes_;
    std::vector<std::string> vague_;
    std::vector<Position> positions_;
    bool nothing_ = false;
    BoundTree tree_;
    std::optional<BoundTreeBuilder> builder_;
    std::vector<NodeId> world_;
    std::optional<BoundSearch> search_;
};

}  // namespace

detail::DomainOutcome detail::_evaluate_over_domain(const ConditionNode& ast, const StepHistory& history,
                                                    std::optional<std::span<const int>> rc_domain, bool after_abend,
                                                    WorkBudget& budget) {
    constexpr DomainOutcome UNDECIDED{.ever_unknown = true};
    if (budget.exhausted(UNITS)) return UNDECIDED;
    const std::optional<ConditionTests> tests = read_tests(ast, budget);
    if (!tests) return UNDECIDED;
    CaseSearch search(ast, *tests, history, rc_domain, after_abend, budget);
    const Answer can_be_true = search.can_be(true, false);
    const Answer can_be_false = search.can_be(false, false);
    const Answer can_be_none = search.can_be_none();
    if (can_be_true == Answer::Undecided || can_be_false == Answer::Undecided || can_be_none == Answer::Undecided)
        return UNDECIDED;
    return {.ever_true = can_be_true == Answer::Yes,
            .ever_false = can_be_false == Answer::Yes,
            .ever_unknown = can_be_none == Answer::Yes};
}

namespace {

using detail::PositionView;

// A condition tested at one point of the walk: its tests, the branch it took
// (`negated`: its ELSE branch, or for the block judged, the question asked)
// and how many steps the history held at its IF.
struct Point {
    const ConditionNode* ast = nullptr;
    const ConditionTests* tests = nullptr;
    bool negated = false;
    std::size_t prefix = 0;
};

// Whether some run of the job reaches the last point with an abend before
// it, each point taking its branch: the IFs that enclose the block and the
// block itself. Each condition is read as it was at its own IF, over the
// steps that had started by then. The step that abended first may be any
// step recorded before the block: the steps before it ran as with no abend
// (none of them abended), and the steps after it ran only where they may run
// after an abend (their construct tests ABEND, COND=EVEN or COND=ONLY, a
// procedure call), abending or not. So the conditions read ABEND true and
// NOT ABEND false from the first IF after that step on.
//
// The steps are laid out as positions in the order they were met: each step
// that a condition names, and one for every run of the other steps between
// them and the IFs; a name the history cannot place has a position of its
// own for each condition, which may have run with any result. Each step that
// may have abended first is tried in turn. More positions than a tree holds
// give no answer (nullopt): the caller decides otherwise.
class AbendPaths {
public:
    AbendPaths(const StepHistory& history, std::vector<Point> points, std::optional<std::span<const int>> rc_domain,
               WorkBudget& budget)
        : history_(history), points_(std::move(points)), codes_(rc_domain), budget_(budget) {}

    // Whether the last point's condition can be `answer` (or none) there.
    std::optional<Answer> can_be(bool answer) {
        if (!laid_out_) {
            laid_out_ = true;
            fits_ = lay_out();
        }
        if (!fits_) return std::nullopt;
        if (budget_.exhausted(UNITS)) return Answer::Undecided;
        if (codes_.empty()) return Answer::No;  // no step can end, so none abended
        points_.back().negated = !answer;
        for (std::size_t first = 0; first < slots_.size(); ++first) {
            const Answer seen = abended_first(first);
            if (seen != Answer::No) return seen;
        }
        return Answer::No;
    }

private:
    // A step a condition names (`named`), or a run of other steps.
    struct Slot {
        bool named = false;
        std::size_t first = 0;
        std::size_t last = 0;  // past the slot's steps
        bool earlier = false;  // named: an earlier step has its name
    };

    bool lay_out() {
        const std::size_t end = points_.back().prefix;
        std::vector<std::size_t> cuts{0, end};
        // The entry or free position each point's names read.
        std::vector<std::vector<std::pair<std::string, std::optional<std::size_t>>>> reads(points_.size());
        std::vector<std::pair<std::size_t, bool>> named;  // entry, earlier step of its name
        for (std::size_t p = 0; p < points_.size(); ++p) {
            cuts.push_back(points_[p].prefix);
            for (const std::string& name : points_[p].tests->names) {
                if (!budget_.try_charge(UNITS, 1)) return false;
                const StepHistory::Reading reading = history_.read(name, points_[p].prefix);
                if (reading.kind == StepHistory::Reading::Kind::Never) continue;
                if (reading.kind == StepHistory::Reading::Kind::Free) {
                    reads[p].emplace_back(name, std::nullopt);
                    ++free_;
                    continue;
                }
                reads[p].emplace_back(name, reading.index);
                named.emplace_back(reading.index, reading.earlier);
                cuts.push_back(reading.index);
                cuts.push_back(reading.index + 1);
            }
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
            Slot slot{.first = cuts[i], .last = cuts[i + 1]};
            const auto it = std::find_if(named.begin(), named.end(), [&slot](const auto& n) { return n.first == slot.first; });
            slot.named = it != named.end() && slot.last == slot.first + 1;
            slot.earlier = slot.named && it->second;
            slots_.push_back(slot);
        }
        if (slots_.size() + free_ > detail::MAX_NAMED_POSITIONS + 1) return false;
        if (!budget_.try_charge(UNITS, slots_.size() * points_.size())) return false;
        std::size_t next_free = slots_.size();
        for (std::size_t p = 0; p < points_.size(); ++p) {
            PositionView view;
            for (std::size_t i = 0; i < slots_.size() && slots_[i].last <= points_[p].prefix; ++i)
                view.visible.push_back(static_cast<std::uint8_t>(i));
            for (const auto& [name, entry] : reads[p]) {
                std::size_t index = next_free;
                if (entry) {
                    index = static_cast<std::size_t>(std::find_if(slots_.begin(), slots_.end(), [&](const Slot& slot) {
                                                         return slot.first == *entry;
                                                     }) - slots_.begin());
                } else {
                    view.visible.push_back(static_cast<std::uint8_t>(next_free++));
                }
                view.names.emplace_back(name, static_cast<std::uint8_t>(index));
            }
            views_.push_back(std::move(view));
        }
        return true;
    }

    // What each position may have done when the first abend was in slot `first`.
    std::vector<Position> positions(std::size_t first) const {
        std::vector<Position> out;
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            const Slot& slot = slots_[i];
            const StepHistory::Span span = history_.span(slot.first, slot.last);
            Position position;
            if (i == first) {
                position = {.state = RunState::Surely, .may_pass = false, .may_abend = true};
            } else if (slot.named && slot.earlier) {
                // The name may read an earlier step of its own.
                position = {.state = RunState::Maybe, .may_pass = true, .may_abend = true};
            } else if (i < first) {
                position = {.state = span.surely > 0 ? RunState::Surely : RunState::Maybe, .may_abend = false};
            } else if (span.after_abend == 0) {
                position = {.state = RunState::Never, .may_abend = false};
            } else {
                position = {.state = span.surely_after_abend > 0 ? RunState::Surely : RunState::Maybe, .may_abend = true};
            }
            out.push_back(position);
        }
        for (std::size_t i = 0; i < free_; ++i) out.push_back({.state = RunState::Maybe, .may_abend = true});
        return out;
    }

    Answer abended_first(std::size_t first) {
        const std::vector<Position> laid = positions(first);
        BoundTree tree;
        const std::vector<std::string> vague;
        BoundTreeBuilder builder(tree, laid, vague, budget_);
        std::vector<NodeId> all;
        for (std::size_t p = 0; p < points_.size(); ++p) {
            builder.set_view(&views_[p]);
            all.push_back(builder.build(*points_[p].ast, points_[p].negated, true));
        }
        const NodeId root = builder.join(BoundTree::Kind::All, std::move(all));
        if (budget_.exhausted(UNITS)) return Answer::Undecided;
        return BoundSearch(tree, codes_, false, laid, budget_).satisfiable(root);
    }

    const StepHistory& history_;
    std::vector<Point> points_;
    const CodeSet codes_;
    WorkBudget& budget_;
    bool laid_out_ = false;
    bool fits_ = false;
    std::vector<Slot> slots_;
    std::size_t free_ = 0;
    std::vector<PositionView> views_;
};

std::unordered_set<std::string> step_names(const StepList& steps) {
    std::unordered_set<std::string> names;
    for_each_execution_step(steps, [&names](const std::shared_ptr<Step>& step) {
        if (!step->name.empty()) names.insert(text::upper(step->name));
    });
    return names;
}

// Whether COND= on a step (or on a procedure step through its call) names an
// abend condition, EVEN or ONLY: the step may run after an earlier step abended.
bool cond_allows_abend(const Step& step) {
    const auto names_abend = [](const std::string& value) {
        const std::string word = text::upper(value);
        return word == "EVEN" || word == "ONLY";
    };
    for (const auto& [key, value] : step.parameters) {
        if (key != "COND" && !key.starts_with("COND.")) continue;
        if (const auto* text = std::get_if<std::string>(&value); text && names_abend(*text)) return true;
        if (const auto* list = std::get_if<std::vector<std::string>>(&value))
            if (std::any_of(list->begin(), list->end(), names_abend)) return true;
    }
    return false;
}

// A step that may run after an earlier step abended, wherever it stands: a
// procedure call (its steps may), or COND=EVEN or COND=ONLY.
bool runs_after_abend(const Step& step) { return step.is_procedure() || cond_allows_abend(step); }

// What one step list's findings are, kept in the order the blocks are met.
struct BlockFindings {
    std::vector<std::string> unreachable_steps{};
    std::vector<std::string> always_skipped{};
    std::vector<ContradictoryCondition> contradictory_conditions{};
    std::vector<DuplicateIfBranch> duplicate_if_branches{};
};

// Walks the step lists of a job without recursion, keeping the history of the
// steps that may have run before each entry, and analyses each block with a
// parsed condition.
class FeasibilityWalk {
public:
    FeasibilityWalk(const Job& job, std::optional<std::span<const int>> rc_domain, bool include_abends,
                    WorkBudget& budget)
        : rc_domain_(rc_domain),
          include_abends_(include_abends),
          budget_(budget),
          history_(step_names(job.steps)),
          job_cond_(job.parameters.contains("COND")) {
        frames_.push_back({.steps = &job.steps});
    }

    void run() {
        while (!frames_.empty()) {
            Frame& frame = frames_.back();
            if (frame.next == frame.steps->size()) {
                leave();
                continue;
            }
            const StepEntry& entry = (*frame.steps)[frame.next++];
            if (const auto* step = std::get_if<std::shared_ptr<Step>>(&entry)) {
                if (*step)
                    record(frame, {.name = text::upper((*step)->name),
                                   .state = may_be_bypassed(**step) ? RunState::Maybe : RunState::Surely,
                                   .call = (*step)->is_procedure(),
                                   .after_abend = frame.all_after_abend || runs_after_abend(**step)});
                continue;
            }
            const auto& block = std::get<std::shared_ptr<ConditionalBlock>>(entry);
            if (!block) continue;
            enter(*block, true, analyse(*block, frame));
        }
    }

    // The findings, block by block in the order the blocks were met.
    FeasibilityReport report() const {
        FeasibilityReport report;
        for (const BlockFindings& found : findings_) {
            report.unreachable_steps.insert(report.unreachable_steps.end(), found.unreachable_steps.begin(),
                                            found.unreachable_steps.end());
            report.always_skipped.insert(report.always_skipped.end(), found.always_skipped.begin(),
                                         found.always_skipped.end());
            report.contradictory_conditions.insert(report.contradictory_conditions.end(),
                                                   found.contradictory_conditions.begin(),
                                                   found.contradictory_conditions.end());
            report.duplicate_if_branches.insert(report.duplicate_if_branches.end(), found.duplicate_if_branches.begin(),
                                                found.duplicate_if_branches.end());
        }
        return report;
    }

private:
    struct Ran {
        std::string name;
        RunState state;
        bool call = false;
        bool after_abend = false;
    };

    // Whether a branch of a judged block runs: known, or told by the blocks in
    // it once they are judged.
    enum class Runs : std::uint8_t { Yes, No, Pending };

    // A block judged with abends: whether its condition can be true or false
    // after an abend before it, and whether a step of each branch may run
    // then on its own (the block tests ABEND, or COND=EVEN or ONLY).
    struct Judged {
        std::size_t findings = 0;
        bool after_true = true;
        bool after_false = true;
        std::array<bool, 2> direct{true, true};      // THEN, ELSE
        std::array<Runs, 2> runs{Runs::Yes, Runs::Yes};
        std::array<bool, 2> nested{false, false};   // a block in the branch has a step that may run after an abend
    };

    // What a block passes to its branches: where it stands in the history, its
    // judgement, and whether each branch can be taken with no abend before it.
    struct Entered {
        std::size_t prefix = 0;
        std::optional<std::size_t> judged{};
        std::array<bool, 2> clean_reach{true, true};
        bool all_after_abend = false;  // its condition may test ABEND
        const ConditionTests* tests = nullptr;
    };

    // A step list being walked: the job's, or a branch of `block`.
    struct Frame {
        const StepList* steps = nullptr;
        std::size_t next = 0;
        const ConditionalBlock* block = nullptr;
        bool then_branch = false;
        std::string signature{};
        std::vector<Ran> ran{};      // steps recorded while the list is walked
        std::vector<Ran> carried{};  // an ELSE branch's: the steps of the THEN branch
        Entered entered{};
        bool clean_reach = true;      // the list can be entered with no abend before it
        bool all_after_abend = false; // its steps may run after an abend
        bool waited_on = false;       // a block around it waits for what its blocks say
        bool nested_after_abend = false;  // a block in it has a step that may run after an abend
    };

    // A procedure call's steps may not all run, and COND= on the step or the
    // job may bypass it. (An abend before a block is judged apart: see judge.)
    bool may_be_bypassed(const Step& step) const {
        const auto cond = [](const ParamMap& parameters) {
            return std::any_of(parameters.begin(), parameters.end(), [](const auto& entry) {
                return entry.first == "COND" || entry.first.starts_with("COND.");
            });
        };
        return step.is_procedure() || job_cond_ || cond(step.parameters);
    }

    // Once the budget is spent no block is decided, and the history is left as it is.
    void record(Frame& frame, Ran ran) {
        if (!budget_.try_charge(UNITS, 1)) return;
        history_.record(ran.name, ran.state, ran.call, ran.after_abend);
        frame.ran.push_back(std::move(ran));
    }

    void enter(const ConditionalBlock& block, bool then_branch, const Entered& entered) {
        const Frame& parent = frames_.back();
        std::string signature = then_branch ? block.condition : "NOT(" + block.condition + ")";
        signatures_.insert(signature);
        const std::size_t branch = then_branch ? 0 : 1;
        const bool waits = entered.judged && judged_[*entered.judged].runs[branch] == Runs::Pending;
        frames_.push_back({.steps = then_branch ? &block.then_steps : &block.else_steps,
                           .block = &block,
                           .then_branch = then_branch,
                           .signature = std::move(signature),
                           .entered = entered,
                           .clean_reach = entered.clean_reach[branch],
                           .all_after_abend = entered.all_after_abend,
                           .waited_on = waits || parent.waited_on});
    }

    // Leaves the innermost list: a THEN branch's steps have not run in the
    // ELSE branch; after the block, the steps of both may have run. A block
    // waiting for its branches' blocks is decided, and tells the list around
    // it whether a step in it may run after an abend.
    void leave() {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        if (!budget_.exhausted(UNITS))
            for (auto ran = frame.ran.rbegin(); ran != frame.ran.rend(); ++ran)
                history_.forget(ran->name, ran->state, ran->call);
        if (!frame.block) return;
        signatures_.erase(signatures_.find(frame.signature));
        const std::size_t branch = frame.then_branch ? 0 : 1;
        if (frame.entered.judged) {
            Judged& judged = judged_[*frame.entered.judged];
            judged.nested[branch] = frame.nested_after_abend;
            if (judged.runs[branch] == Runs::Pending) {
                judged.runs[branch] = frame.nested_after_abend ? Runs::Yes : Runs::No;
                if (judged.runs[branch] == Runs::No) report_branch(*frame.block, judged.findings, branch == 0);
            }
        }
        if (frame.then_branch) {
            enter(*frame.block, false, frame.entered);
            frames_.back().carried = std::move(frame.ran);
            return;
        }
        Frame& parent = frames_.back();
        parent.nested_after_abend = parent.nested_after_abend || may_run_after_abend(frame.entered);
        for (std::vector<Ran>* branch_ran : {&frame.carried, &frame.ran})
            for (Ran& ran : *branch_ran)
                record(parent, {.name = std::move(ran.name), .state = RunState::Maybe, .call = ran.call,
                                .after_abend = ran.after_abend});
    }

    // Whether a step of a block may run after an abend before it: a branch
    // its condition may take then holds such a step of its own, or a block
    // that has one. A block not judged may.
    bool may_run_after_abend(const Entered& entered) const {
        if (!entered.judged) return true;
        const Judged& judged = judged_[*entered.judged];
        return (judged.after_true && (judged.direct[0] || judged.nested[0])) ||
               (judged.after_false && (judged.direct[1] || judged.nested[1]));
    }

    // Judges a block with a parsed condition and notes duplicates; what its
    // branches are given.
    Entered analyse(const ConditionalBlock& block, const Frame& frame) {
        Entered entered{.prefix = history_.entries().size(),
                        .clean_reach = {frame.clean_reach, frame.clean_reach},
                        .all_after_abend = true};
        if (!block.condition_ast) return entered;
        const std::size_t findings = findings_.size();
        findings_.emplace_back();
        if (const ConditionTests* tests = tests_of(*block.condition_ast)) {
            entered.tests = tests;
            entered.all_after_abend = tests->tests_abend;
            judge(block, *tests, frame, findings, entered);
        }
        if (signatures_.contains(block.condition))
            findings_[findings].duplicate_if_branches.push_back({block.line_number, block.condition});
        return entered;
    }

    // Judges the block with no abend before it and, with abends, after one.
    // With no abend before it (and none before the IFs around it, as far as
    // their own conditions tell), a branch the condition takes runs. After an
    // abend, a branch runs when the condition takes it, with the conditions
    // of the IFs around it, and a step of it may run: one of its own where
    // the block tests ABEND or the step has COND=EVEN or ONLY, or one of a
    // block in it, which that block tells once it is judged.
    void judge(const ConditionalBlock& block, const ConditionTests& tests, const Frame& frame, std::size_t findings,
               Entered& entered) {
        // A condition that may answer none may go either way; an undecided
        // search may too.
        const auto may_be = [](Answer answer) { return answer != Answer::No; };
        CaseSearch clean(*block.condition_ast, tests, history_, rc_domain_, false, budget_);
        const bool clean_true = may_be(clean.can_be(true, true));
        const bool clean_false = may_be(clean.can_be(false, true));
        if (!clean_true && !clean_false) return;  // nothing seen: no code to try
        if (!include_abends_) {
            if (!clean_true) report_branch(block, findings, true, true);
            if (!clean_false) report_branch(block, findings, false);
            return;
        }
        entered.clean_reach = {frame.clean_reach && clean_true, frame.clean_reach && clean_false};
        Judged judged{.findings = findings,
                      .direct = {holds_step_after_abend(block.then_steps, tests.tests_abend),
                                 holds_step_after_abend(block.else_steps, tests.tests_abend)}};
        const bool else_matters = !block.else_steps.empty() || frame.waited_on;
        if (!entered.clean_reach[0] || (!entered.clean_reach[1] && else_matters) || frame.waited_on) {
            const std::optional<std::array<bool, 2>> after = after_abend(block, tests, entered.prefix);
            if (!after) return;  // the budget is spent
            judged.after_true = (*after)[0];
            judged.after_false = (*after)[1];
        }
        for (const std::size_t branch : {0, 1}) {
            const bool can_take = branch == 0 ? judged.after_true : judged.after_false;
            const StepList& steps = branch == 0 ? block.then_steps : block.else_steps;
            if (entered.clean_reach[branch] || (can_take && judged.direct[branch])) continue;
            const bool holds_block = std::any_of(steps.begin(), steps.end(), [](const StepEntry& entry) {
                return std::holds_alternative<std::shared_ptr<ConditionalBlock>>(entry);
            });
            judged.runs[branch] = can_take && holds_block ? Runs::Pending : Runs::No;
        }
        if (judged.runs[0] == Runs::No)
            report_branch(block, findings, true, !clean_true && !judged.after_true);
        if (judged.runs[1] == Runs::No) report_branch(block, findings, false);
        entered.judged = judged_.size();
        judged_.push_back(judged);
    }

    // Whether the condition can be true, and false, after an abend before the
    // block, with the IFs around it; null once the budget is spent. Where the
    // steps are too many to lay out, the IFs around it are left out and every
    // step that may have started may also have been bypassed, and may have
    // abended.
    std::optional<std::array<bool, 2>> after_abend(const ConditionalBlock& block, const ConditionTests& tests,
                                                   std::size_t prefix) {
        std::vector<Point> points;
        for (const Frame& around : frames_) {
            if (!budget_.try_charge(UNITS, 1)) return std::nullopt;
            if (around.block && around.entered.tests)
                points.push_back({.ast = around.block->condition_ast.get(),
                                  .tests = around.entered.tests,
                                  .negated = !around.then_branch,
                                  .prefix = around.entered.prefix});
        }
        points.push_back({.ast = block.condition_ast.get(), .tests = &tests, .prefix = prefix});
        AbendPaths paths(history_, std::move(points), rc_domain_, budget_);
        std::optional<Answer> can_be_true = paths.can_be(true);
        std::optional<Answer> can_be_false = paths.can_be(false);
        if (!can_be_true || !can_be_false) {
            CaseSearch loose(*block.condition_ast, tests, history_, rc_domain_, true, budget_);
            can_be_true = loose.can_be(true, true);
            can_be_false = loose.can_be(false, true);
        }
        if (budget_.exhausted(UNITS)) return std::nullopt;
        return std::array<bool, 2>{*can_be_true != Answer::No, *can_be_false != Answer::No};
    }

    // Whether a branch holds a step of its own that may run after an abend:
    // any step where its block tests ABEND, else one that may run after an
    // abend wherever it stands; a block in it with no parsed condition counts
    // as one that tests ABEND.
    bool holds_step_after_abend(const StepList& steps, bool tests_abend) const {
        return std::any_of(steps.begin(), steps.end(), [tests_abend](const StepEntry& entry) {
            if (const auto* step = std::get_if<std::shared_ptr<Step>>(&entry))
                return *step && (tests_abend || runs_after_abend(**step));
            const auto& block = std::get<std::shared_ptr<ConditionalBlock>>(entry);
            return block && !block->condition_ast;
        });
    }

    // Reports that a branch never runs: its named steps, and for a THEN
    // branch whose condition is never true (`never_true`), the condition.
    void report_branch(const ConditionalBlock& block, std::size_t findings, bool then_branch, bool never_true = false) {
        BlockFindings& found = findings_[findings];
        if (!then_branch) {
            if (!block.else_steps.empty()) report_named_steps(block.else_steps, found.always_skipped);
            return;
        }
        if (report_named_steps(block.then_steps, found.unreachable_steps) && never_true)
            found.contradictory_conditions.push_back({block.condition, "never true over RC domain"});
    }

    // The tests of a condition, read once for every block that shares it (the
    // copies a procedure's calls make); null when they cannot be read. Each
    // look-up is charged.
    const ConditionTests* tests_of(const ConditionNode& ast) {
        if (!budget_.try_charge(UNITS, 1)) return nullptr;
        auto it = tests_.find(&ast);
        if (it == tests_.end()) it = tests_.emplace(&ast, read_tests(ast, budget_)).first;
        return it->second ? &*it->second : nullptr;
    }

    // Adds the names of the named steps of a branch to `out`, each charged:
    // false, adding none, when the budget runs out (the block is left undecided).
    bool report_named_steps(const StepList& steps, std::vector<std::string>& out) {
        std::vector<std::string> names;
        bool within = true;
        for_each_execution_step(steps, [&](const std::shared_ptr<Step>& step) {
            within = within && budget_.try_charge(UNITS, 1);
            if (within && !step->name.empty()) names.push_back(step->name);
        });
        if (!within) return false;
        out.insert(out.end(), std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
        return true;
    }

    std::optional<std::span<const int>> rc_domain_;
    bool include_abends_;
    WorkBudget& budget_;
    StepHistory history_;
    bool job_cond_;
    std::unordered_map<const ConditionNode*, std::optional<ConditionTests>> tests_;
    std::vector<Frame> frames_;
    std::vector<Judged> judged_;
    std::vector<BlockFindings> findings_;
    std::unordered_multiset<std::string> signatures_;  // one per enclosing branch
};

}  // namespace

FeasibilityReport compute_feasible_paths(const Job& job, std::optional<std::span<const int>> rc_domain,
                                         bool include_abends) {
    WorkBudget budget;
    budget.set_cap(UNITS, MAX_FEASIBILITY_WORK);
    return compute_feasible_paths(job, rc_domain, include_abends, budget);
}

FeasibilityReport compute_feasible_paths(const Job& job, std::optional<std::span<const int>> rc_domain,
                                         bool include_abends, WorkBudget& budget) {
    try {
        FeasibilityWalk walk(job, rc_domain, include_abends, budget);
        walk.run();
        return walk.report();
    } catch (const std::bad_alloc&) {
        throw JCLStructureError("Not enough memory to check the job's return-code paths");
    }
}

}  // namespace tarnwick
