#pragma once
// What a call lends the steps of its procedure: its override DDs (placed by
// dd_overrides) and its EXEC keyword values (exec_overrides), as expansion
// places them, with the call's symbols. The library's own: the public side
// is dd_overrides.hpp.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tarnwick/expansion/dd_overrides.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/expansion/symbol_scope.hpp"
#include "tarnwick/model/job_model.hpp"
#include "tarnwick/support/work_budget.hpp"

namespace tarnwick::detail {

// An operand coded without a value ("KEY=" or "KEY=()"): it removes the operand.
bool is_empty_value(const ParamValue& value);

// How an invocation lends what its invoking step codes (override DDs and EXEC
// keyword values) to the procedure's steps: the procedure named in warnings,
// where warnings go, and, when the step's values still stand as written, the
// call's scope that substitutes everything lent (null: lent as they are).
struct Lending {
    std::string_view proc_name;
    std::vector<std::string>* warnings = nullptr;
    const ScopeLayers* scope = nullptr;
    SubstitutionOptions substitution{};
    // Counts the DDs lent (null: not counted).
    WorkBudget* budget = nullptr;
};

// The steps of an invocation by name, wherever they stand (the first of a
// name in execution order); the names are borrowed from the steps.
using StepsByName = std::unordered_map<std::string_view, Step*>;
StepsByName steps_by_name(const std::vector<std::shared_ptr<Step>>& steps);

// The step "<prefix>.<procstep>" among `steps`, or null.
Step* find_procedure_step(const StepsByName& steps, std::string_view prefix, std::string_view procstep);

// apply_dd_overrides and apply_unqualified_dd_overrides, lending as `lending` says.
void place_dd_overrides(StepList& expanded_steps, const DDOverrides& dd_overrides, const DDOverrideMembers& members,
                        std::string_view step_name_prefix, const Lending& lending);
void place_unqualified_dd_overrides(StepList& expanded_steps,
                                    const std::vector<std::shared_ptr<DDStatement>>& override_dds,
                                    const Lending& lending);

}  // namespace tarnwick::detail
