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
          include_abends_(include_abends),
          budget_(budget),
          report_(report),
          history_(step_names(job.steps)),
          job_cond_(job.parameters.contains("COND")) {
        if (include_abends) find_lists_testing_abend(job.steps);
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

    // Judges the block with no abend before it and, with abends, after one:
    // after an abend the steps of a branch run only under an IF that tests
    // ABEND (the block's own, or one nested in the branch).
    void analyse(const ConditionalBlock& block) {
        if (const ConditionTests* tests = tests_of(*block.condition_ast)) judge(block, *tests);
        if (signatures_.contains(block.condition))
            report_.duplicate_if_branches.push_back({block.line_number, block.condition});
    }

    void judge(const ConditionalBlock& block, const ConditionTests& tests) {
        // A condition that may answer none may go either way; an undecided
        // search may too.
        const auto may_be = [](Answer answer) { return answer != Answer::No; };
        CaseSearch clean(*block.condition_ast, tests, history_, rc_domain_, false, budget_);
        const bool clean_true = may_be(clean.can_be(true, true));
        const bool clean_false = may_be(clean.can_be(false, true));
        if (!clean_true && !clean_false) return;  // nothing seen: no code to try
        const bool then_after_abend = tests.tests_abend || lists_testing_abend_.contains(&block.then_steps);
        const bool else_after_abend = tests.tests_abend || lists_testing_abend_.contains(&block.else_steps);
        bool true_after_abend = false;
        bool false_after_abend = false;
        if (include_abends_ && (!clean_true || (else_after_abend && !clean_false))) {
            CaseSearch after_abend(*block.condition_ast, tests, history_, rc_domain_, true, budget_);
            true_after_abend = may_be(after_abend.can_be(true, true));
            false_after_abend = else_after_abend && !clean_false && may_be(after_abend.can_be(false, true));
        }
        const bool then_runs = clean_true || (then_after_abend && true_after_abend);
        const bool else_runs = clean_false || (else_after_abend && false_after_abend);
        if (!then_runs && report_named_steps(block.then_steps, report_.unreachable_steps) && !true_after_abend)
            report_.contradictory_conditions.push_back({block.condition, "never true over RC domain"});
        if (!else_runs && !block.else_steps.empty()) report_named_steps(block.else_steps, report_.always_skipped);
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

    // Whether the steps of a block may run after an abend: its condition tests
    // ABEND, or cannot be read (it may test ABENDCC).
    bool may_test_abend(const ConditionalBlock& block) {
        if (!block.condition_ast) return true;
        const ConditionTests* tests = tests_of(*block.condition_ast);
        return !tests || tests->tests_abend;
    }

    // Finds the step lists (`steps` included) that hold, at any depth, a
    // block that may test ABEND, without recursion.
    void find_lists_testing_abend(const StepList& steps) {
        struct Frame {
            const StepList* steps;
            std::size_t next = 0;
            bool holds = false;
        };
        std::vector<Frame> frames{{&steps}};
        while (!frames.empty()) {
            Frame& frame = frames.back();
            if (frame.next == frame.steps->size()) {
                const Frame done = frame;
                frames.pop_back();
                if (!done.holds) continue;
                lists_testing_abend_.insert(done.steps);
                if (!frames.empty()) frames.back().holds = true;
                continue;
            }
            const auto* block = std::get_if<std::shared_ptr<ConditionalBlock>>(&(*frame.steps)[frame.next++]);
            if (!block || !*block) continue;
            frame.holds = frame.holds || may_test_abend(**block);
            const ConditionalBlock& entered = **block;
            frames.push_back({&entered.else_steps});
            frames.push_back({&entered.then_steps});
        }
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
    FeasibilityReport& report_;
    StepHistory history_;
    bool job_cond_;
    std::unordered_map<const ConditionNode*, std::optional<ConditionTests>> tests_;
    std::unordered_set<const StepList*> lists_testing_abend_;
    std::vector<Frame> frames_;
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
        FeasibilityReport report;
        FeasibilityWalk(job, rc_domain, include_abends, budget, report).run();
        return report;
    } catch (const std::bad_alloc&) {
        throw JCLStructureError("Not enough memory to check the job's return-code paths");
    }
}

}  // namespace tarnwick
