#pragma once
// Return-code feasibility of a job's IF/THEN/ELSE branches: which branches can
// never run for any combination of return codes (and abend flags) that the
// steps before an IF could have produced.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarnwick/conditions/bound_tree.hpp"
#include "tarnwick/conditions/cond_logic.hpp"
#include "tarnwick/model/job_model.hpp"
#include "tarnwick/support/work_budget.hpp"

namespace tarnwick {

// Return codes tried for every step: success, warning, error, severe error, fatal error.
inline constexpr std::array<int, 5> DEFAULT_RC_DOMAIN{0, 4, 8, 12, 16};

// The return codes a step can end with.
inline constexpr int MAX_RETURN_CODE = 4095;

// A block whose condition was never true.
struct ContradictoryCondition {
    std::string condition;
    std::string reason;  // always "never true over RC domain"

    friend bool operator==(const ContradictoryCondition&, const ContradictoryCondition&) = default;
};

// An IF nested in a branch of an IF with the same condition text: the nested IF's own line and text.
struct DuplicateIfBranch {
    int line_number = 0;
    std::string condition;

    friend bool operator==(const DuplicateIfBranch&, const DuplicateIfBranch&) = default;
};

// Summary of the RC feasibility pass. Step names are as written in the model;
// every list is in walk order and may repeat a name.
struct FeasibilityReport {
    std::vector<std::string> unreachable_steps{};  // named steps of THEN branches never taken
    std::vector<std::string> always_skipped{};     // named steps of ELSE branches never taken
    std::vector<ContradictoryCondition> contradictory_conditions{};
    std::vector<DuplicateIfBranch> duplicate_if_branches{};

    bool is_empty() const;

    friend bool operator==(const FeasibilityReport&, const FeasibilityReport&) = default;
};

// The cap of the feasibility units (Work::FEASIBILITY_UNITS: tests read,
// bounds built and weighed, search states copied, steps recorded) of one
// compute_feasible_paths call that brings no budget of its own. Every block
// judged is charged, each copy of a block again; once the units are spent the
// blocks not yet decided are left undecided (no finding).
inline constexpr std::uint64_t MAX_FEASIBILITY_WORK = 10'000'000;

// Tests every IF block of the job that has a parsed condition: whether its
// THEN steps can run, whether its ELSE steps can, and whether its condition
// can be true, for the steps that can have run before it. Reads the job only.
//
// A step has one of three outcomes: it ran and ended with a return code, it
// abended, or it did not start. A step before the block in its own step list,
// or before an IF that encloses it, has started; a step in a branch of an
// earlier block, one with COND= (on it or on the job), a procedure call's
// steps in a job not expanded, and a name the job does not show may have
// started or not; a step in the other branch of an enclosing IF, or after the
// block, has not. A step that started ended with any code (of `rc_domain`, or
// without it 0..MAX_RETURN_CODE); a test of its code reads that code, whether
// it abended or not. A test that names a step which did not start (STEP.RC,
// STEP.ABEND, STEP.RUN) is false, and NOT makes it true.
//
// With `include_abends`, the steps may also abend, as z/OS runs them: once a
// step has abended, a later step runs only where the IF construct that
// directly holds it tests an ABEND keyword (ABEND, NOT ABEND, ABEND = FALSE,
// a condition that cannot be read such as ABENDCC), or its COND= names EVEN
// or ONLY (outside any construct, only then), or it calls a procedure. So a
// block is judged twice. With no abend before it, a branch its condition
// takes runs, as without abends, unless an IF around it can take the branch
// that holds it only after an abend. After an abend, each step before the
// block may be the first to abend: the steps before it ran with no abend,
// the steps after it only as above; the IFs around the block and the block
// itself are read as they were at their own IF (ABEND true and NOT ABEND
// false once the abend is behind them). A branch runs then when they take it
// and it holds a step that may run: one of its own, or one that a block in it
// runs. Its condition counts as true wherever it is true in either case. A
// block with no ABEND test and no step that may run after an abend has the
// same answer for its branches with abends considered as without.
//
// A block gets a finding only when the answer is exact: its THEN steps are
// unreachable when its THEN branch can never run, and its condition is
// "never true over RC domain" when it is never true (nor none); its ELSE steps
// are always skipped when its ELSE branch can never run. A condition that may
// answer none (an unqualified test when no step has run) may go either way.
// What an earlier condition tells about the steps (which branch ran for which
// codes) is not carried over, nor, with no abend before the block, what the
// IFs around it tell, so such a block may be left undecided. The
// condition's tests are turned into bounds on each step it names and on the
// other steps taken together, and a search over its alternatives drops every
// choice whose bounds contradict. Where the steps that the conditions after
// an abend name, and the runs of steps between them, are more than a bound
// tree holds, the block is judged after an abend as if every step that may
// have started may have been bypassed or have abended, and the IFs around it
// are left out.
//
// All the work is charged to a budget of the call's own, capped at
// MAX_FEASIBILITY_WORK, or to the FEASIBILITY_UNITS account of the caller's
// `budget`; the blocks met once it is spent are left undecided, and so is a
// condition nested deeper than MAX_CONDITION_DEPTH. Running out of memory is a
// JCLStructureError.
FeasibilityReport compute_feasible_paths(const Job& job, std::optional<std::span<const int>> rc_domain = std::nullopt,
                                         bool include_abends = true);
FeasibilityReport compute_feasible_paths(const Job& job, std::optional<std::span<const int>> rc_domain,
                                         bool include_abends, WorkBudget& budget);

namespace detail {

// Whether some combination makes a condition true, some false, some none.
struct DomainOutcome {
    bool ever_true = false;
    bool ever_false = false;
    bool ever_unknown = false;

    friend bool operator==(const DomainOutcome&, const DomainOutcome&) = default;
};

// The steps that may have run before a condition is tested, counted by name
// and kept in the order they were met.
class StepHistory {
public:
    // How many recorded steps surely ran and how many may have.
    struct Counts {
        std::uint64_t surely = 0;
        std::uint64_t maybe = 0;
    };

    // One recorded step, in the order of the walk: its upper-cased name (empty
    // when unnamed), whether it ran, whether it stands for a procedure call's
    // steps, and whether it may run after an earlier step has abended.
    struct Entry {
        std::string name;
        RunState state = RunState::Surely;
        bool call = false;
        bool after_abend = false;
    };

    // Which recorded step a name reads: the last one of that name (`index`),
    // or a step the history cannot place (Free: it may have run, with any
    // result), or none (Never: the step has not started).
    struct Reading {
        enum class Kind : std::uint8_t { Entry, Free, Never };
        Kind kind = Kind::Never;
        std::size_t index = 0;
        bool earlier = false;  // Entry: an earlier step has the same name
    };

    // How many of the entries first..last-1 are recorded, surely ran, may run
    // after an abend, and both.
    struct Span {
        std::size_t steps = 0;
        std::size_t surely = 0;
        std::size_t after_abend = 0;
        std::size_t surely_after_abend = 0;
    };

    // `job_names`: the upper-cased names of every step of the job. A name
    // outside them that no recorded step has may still stand for a step that
    // ran (one of a procedure that is not expanded). A name that a step of an
    // expanded call has as its own (PROCSTEP of CALL.PROCSTEP) may stand for
    // that step, which a block copied by the call names so: it may have run,
    // whatever the steps of that name outside the call did.
    explicit StepHistory(std::unordered_set<std::string> job_names = {});

    // Records a step (upper-cased name, empty when unnamed) that ran (Surely)
    // or may have run (Maybe); a procedure call (`call`) stands for the steps
    // "NAME.PROCSTEP" too; `after_abend`: it may run after an abend. forget()
    // takes off the step recorded last, which must be the one it names.
    void record(const std::string& name, RunState state, bool call = false, bool after_abend = false);
    void forget(const std::string& name, RunState state, bool call = false);

    // Whether a step of that name has run, and how many recorded steps have it.
    RunState state_of(const std::string& name) const;
    Counts counts_of(const std::string& name) const;
    Counts total() const { return total_; }

    // The recorded steps in order, and what a name reads among the first
    // `prefix` of them.
    const std::vector<Entry>& entries() const { return entries_; }
    Reading read(const std::string& name, std::size_t prefix) const;
    Span span(std::size_t first, std::size_t last) const;

private:
    // Adds the step to the counts (`add`) or takes it off.
    void change(const std::string& name, RunState state, bool call, bool add);

    std::unordered_set<std::string> job_names_;
    std::unordered_set<std::string> procedure_step_names_;
    std::unordered_map<std::string, Counts> named_;
    std::unordered_map<std::string, Counts> calls_;
    Counts total_;
    std::vector<Entry> entries_;
    std::vector<Span> running_{Span{}};  // the span of the first i entries
    std::unordered_map<std::string, std::vector<std::size_t>> by_name_;  // entry indices, ascending
    std::unordered_map<std::string, std::vector<std::size_t>> calls_by_name_;
};

// Decides `ast` over every run state, return code (`rc_domain`, or without it
// 0..MAX_RETURN_CODE) and abend flag that the steps in `history` may have:
// with no abend before the test, or, `after_abend`, once some step has
// abended (every step that may have started may have been bypassed, and may
// have abended). The work is charged to `budget`; a block that it leaves
// undecided answers only ever_unknown, and so does a condition nested deeper
// than MAX_CONDITION_DEPTH. With a step that may have run and no code to try,
// nothing is seen.
DomainOutcome _evaluate_over_domain(const ConditionNode& ast, const StepHistory& history,
                                    std::optional<std::span<const int>> rc_domain, bool after_abend,
                                    WorkBudget& budget);

}  // namespace detail

}  // namespace tarnwick
