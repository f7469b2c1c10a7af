#pragma once
// Return-code feasibility of a job's IF/THEN/ELSE branches: which branches can
// never run for any combination of return codes (and abend flags) that the
// steps before an IF could have produced.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// The work budget of one compute_feasible_paths call that brings none of its
// own, counted in tests read, bounds built and weighed and search states
// copied. Every block judged is charged, each copy of a block again; once the
// budget is spent the blocks not yet decided are left undecided (no finding).
inline constexpr std::uint64_t MAX_FEASIBILITY_WORK = 10'000'000;

// Tests every IF block of the job that has a parsed condition: whether some
// combination of return codes (and abend flags false/true when
// `include_abends`) makes its condition true, and whether some makes it false,
// over a window of at most 8 step names: the most recent named steps before it
// in its own step list (else the job's last named steps) together with the
// steps the condition names. The other steps that may have run before it
// count as one step more with any code and flag: they can raise the highest
// return code that an unqualified RC tests, and abend for an unqualified
// ABEND. Reads the job only.
//
// Without `rc_domain` a step may end with any code from 0 to MAX_RETURN_CODE;
// with it, with exactly the codes listed. The answer is exact: the condition's
// tests are turned into bounds on each window step's code and abend flag, and a
// search over its alternatives drops every choice whose bounds contradict.
//
// All the work is charged to `budget`, or without one to a budget of
// MAX_FEASIBILITY_WORK of the call's own; the blocks met once it is spent are
// left undecided. Running out of memory is a JCLStructureError.
FeasibilityReport compute_feasible_paths(const Job& job, std::optional<std::span<const int>> rc_domain = std::nullopt,
                                         bool include_abends = true, WorkBudget* budget = nullptr);

namespace detail {

// Whether some combination makes a condition true, some false, some none.
struct DomainOutcome {
    bool ever_true = false;
    bool ever_false = false;
    bool ever_unknown = false;

    friend bool operator==(const DomainOutcome&, const DomainOutcome&) = default;
};

// Decides `ast` over every combination of return codes and `abend_values` for
// the window built from `predecessors` (upper-case step names, oldest first) and
// the names the condition references. The codes are `rc_domain`, or without it
// 0..MAX_RETURN_CODE. With `others_ran`, or when some predecessor is left out of
// the window, one more step stands for the steps that may have run and are not
// in it. The work is charged to `budget`; a block that it leaves undecided
// answers only ever_unknown. With no predecessor and no referenced name the
// condition is evaluated once against no results; with no code or no abend
// value to try, nothing is seen.
DomainOutcome _evaluate_over_domain(const ConditionNode& ast, const std::vector<std::string>& predecessors,
                                    std::optional<std::span<const int>> rc_domain, std::span<const bool> abend_values,
                                    WorkBudget& budget, bool others_ran = false);

}  // namespace detail

}  // namespace tarnwick
