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

void StepHistory::change(const std::string& name, RunState state, bool call, bool add) {
    count(total_, state, add);
    if (name.empty()) return;
    count(named_, name, state, add);
    if (call) count(calls_, name, state, add);
}

StepHistory::Counts StepHistory::counts_of(const std::string& name) const {
    const auto it = named_.find(name);
    return it == named_.end() ? Counts{} : it->second;
}

RunState StepHistory::state_of(const std::string& name) const {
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
using detail::BoundTree;
using detail::NodeId;
using detail::Position;
using detail::RunState;
using detail::StepHistory;
using detail::UNITS;

constexpr bool NO_ABENDS[] = {false};
constexpr bool WITH_ABENDS[] = {false, true};

// The upper-cased step names a condition's tests name (sorted by code point:
// UTF-8 byte order is code-point order), read without recursion; null when the
// condition nests deeper than MAX_CONDITION_DEPTH or the budget runs out.
std::optional<std::set<std::string>> referenced_steps(const ConditionNode& ast, WorkBudget& budget) {
    std::set<std::string> names;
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
                if (test->is_qualified()) names.insert(test->lookup_key());
            }
        }
    }
    return names;
}

// The step positions of a condition: each name it references that may have
// run (up to MAX_NAMED_POSITIONS; the names past them go to `vague`), then one
// for every other step that may have run. A name takes one of the steps that
// have it (one the job does not show when none does); its other steps count
// with the rest.
std::vector<Position> positions_of(const std::set<std::string>& referenced, const StepHistory& history,
                                   std::vector<std::string>& vague) {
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
        positions.push_back({.name = name, .state = state});
        if (counts.surely > 0) --rest.surely;
        else if (counts.maybe > 0) --rest.maybe;
    }
    if (rest.surely > 0) positions.push_back({.state = RunState::Surely});
    else if (rest.maybe > 0 || unseen) positions.push_back({.state = RunState::Maybe});
    return positions;
}

}  // namespace

detail::DomainOutcome detail::_evaluate_over_domain(const ConditionNode& ast, const StepHistory& history,
                                                    std::optional<std::span<const int>> rc_domain,
                                                    std::span<const bool> abend_values, WorkBudget& budget) {
    constexpr DomainOutcome UNDECIDED{.ever_unknown = true};
    if (budget.exhausted(UNITS)) return UNDECIDED;
    const std::optional<std::set<std::string>> referenced = referenced_steps(ast, budget);
    if (!referenced) return UNDECIDED;
    std::vector<std::string> vague;
    const std::vector<Position> positions = positions_of(*referenced, history, vague);
    if (!budget.try_charge(UNITS, 1 + positions.size())) return UNDECIDED;
    const CodeSet codes(rc_domain);
    if (!positions.empty() && (codes.empty() || abend_values.empty())) return {};

    BoundTree tree;
    BoundTreeBuilder builder(tree, positions, vague, budget);
    const NodeId when_true = builder.build(ast, false, false);
    const NodeId when_false = builder.build(ast, true, false);
    BoundSearch search(tree, codes, abend_values, positions, budget);
    const Answer can_be_true = search.satisfiable(when_true);
    const Answer can_be_false = search.satisfiable(when_false);
    // Neither true nor false: true once the tests that answer none are taken as
    // true, and so is the negation.
    const Answer can_be_none =
        tree.has_unknown ? search.satisfiable(builder.join(BoundTree::Kind::All, {builder.build(ast, false, true),
                                                                                  builder.build(ast, true, true)}))
                         : Answer::No;
    if (can_be_true == Answer::Undecided || can_be_false == Answer::Undecided || can_be_none == Answer::Undecided)
        return UNDECIDED;
    return {.ever_true = can_be_true == Answer::Yes,
            .ever_false = can_be_false == Answer::Yes,
            .ever_unknown = can_be_none == Answer::Yes};
}

namespace {

std::unordered_set<std::string> step_names(const StepList& steps) {
    std::unordered_set<std::string> names;
    for_each_execution_step(steps, [&names](const std::shared_ptr<Step>& step) {
        if (!step->name.empty()) names.insert(text::upper(step->name));
    });
    return names;
}

// Walks the step lists of a job without recursion, keeping the history of the
// steps that may have run before each entry, and analyses each block with a
// parsed condition.
class FeasibilityWalk {
public:
    FeasibilityWalk(const Job& job, std::optional<std::span<const int>> rc_domain, bool include_abends,
                    WorkBudget& budget, FeasibilityReport& report)
        : rc_domain_(rc_domain),
          abend_values_(include_abends ? std::span<const bool>(WITH_ABENDS) : std::span<const bool>(NO_ABENDS)),
          abends_bypass_(include_abends),
          budget_(budget),
          report_(report),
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
                                   .state = may_be_bypassed(frame, **step) ? RunState::Maybe : RunState::Surely,
                                   .call = (*step)->is_procedure()});
                continue;
            }
            const auto& block = std::get<std::shared_ptr<ConditionalBlock>>(entry);
            if (!block) continue;
            if (block->condition_ast) analyse(*block);
            enter(*block, true);
        }
    }

private:
    struct Ran {
        std::string name;
        RunState state;
        bool call = false;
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
    };

    // A procedure call's steps may not all run, and COND= on the step or the
    // job may bypass it. Once a step abends, the steps after it are bypassed,
    // except those of a branch that an IF tested after the abend chose: with
    // abends, a step that follows a step of its own list (or one of a branch
    // of an earlier block of that list) may not run.
    bool may_be_bypassed(const Frame& frame, const Step& step) const {
        if (abends_bypass_ && !frame.ran.empty()) return true;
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
        history_.record(ran.name, ran.state, ran.call);
        frame.ran.push_back(std::move(ran));
    }

    void enter(const ConditionalBlock& block, bool then_branch) {
        std::string signature = then_branch ? block.condition : "NOT(" + block.condition + ")";
        signatures_.insert(signature);
        frames_.push_back({.steps = then_branch ? &block.then_steps : &block.else_steps,
                           .block = &block,
                           .then_branch = then_branch,
                           .signature = std::move(signature)});
    }

    // Leaves the innermost list: a THEN branch's steps have not run in the
    // ELSE branch; after the block, the steps of both may have run.
    void leave() {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        if (!budget_.exhausted(UNITS))
            for (const Ran& ran : frame.ran) history_.forget(ran.name, ran.state, ran.call);
        if (!frame.block) return;
        signatures_.erase(signatures_.find(frame.signature));
        if (frame.then_branch) {
            enter(*frame.block, false);
            frames_.back().carried = std::move(frame.ran);
            return;
        }
        Frame& parent = frames_.back();
        for (std::vector<Ran>* branch : {&frame.carried, &frame.ran})
            for (Ran& ran : *branch)
                record(parent, {.name = std::move(ran.name), .state = RunState::Maybe, .call = ran.call});
    }

    void analyse(const ConditionalBlock& block) {
        const detail::DomainOutcome outcome =
            detail::_evaluate_over_domain(*block.condition_ast, history_, rc_domain_, abend_values_, budget_);
        // A condition that may answer none may go either way.
        const bool exact = !outcome.ever_unknown;
        if (exact && outcome.ever_false && !outcome.ever_true) {
            if (report_named_steps(block.then_steps, report_.unreachable_steps))
                report_.contradictory_conditions.push_back({block.condition, "never true over RC domain"});
        }
        if (exact && outcome.ever_true && !outcome.ever_false && !block.else_steps.empty())
            report_named_steps(block.else_steps, report_.always_skipped);
        if (signatures_.contains(block.condition))
            report_.duplicate_if_branches.push_back({block.line_number, block.condition});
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
    std::span<const bool> abend_values_;
    bool abends_bypass_;  // a step may abend, and the steps after it be bypassed
    WorkBudget& budget_;
    FeasibilityReport& report_;
    StepHistory history_;
    bool job_cond_;
    std::vector<Frame> frames_;
    std::unordered_multiset<std::string> signatures_;  // one per enclosing branch
};

}  // namespace

FeasibilityReport compute_feasible_paths(const Job& job, std::optional<std::span<const int>> rc_domain,
                                         bool include_abends, WorkBudget* budget) {
    try {
        WorkBudget own;
        own.set_cap(UNITS, MAX_FEASIBILITY_WORK);
        FeasibilityReport report;
        FeasibilityWalk(job, rc_domain, include_abends, budget ? *budget : own, report).run();
        return report;
    } catch (const std::bad_alloc&) {
        throw JCLStructureError("Not enough memory to check the job's return-code paths");
    }
}

}  // namespace tarnwick
