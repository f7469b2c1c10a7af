/*
 * Turns the EXEC operands of an invoking step into changes on its procedure's expanded steps, and
 * separates those operands from the ones that set symbols. exec_keyword classifies a key, and the
 * other functions build on its answer. apply_exec_keyword_overrides makes two passes over the
 * operands, general forms and then step forms, sending each value through lent_value and
 * set_exec_keyword. Charges and warnings go to the budget and list that the Lending carries, where
 * it has them.
 */
#include "tarnwick/expansion/exec_overrides.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/expansion/statement_substitution.hpp"
#include "tarnwick/model/utilities.hpp"

namespace tarnwick::detail {
namespace {

constexpr std::array<std::string_view, 13> EXEC_KEYWORDS = {
    "PARM", "COND", "REGION", "TIME", "ACCT", "ADDRSPC", "DPRTY", "DYNAMNBR", "PERFORM", "RD", "CCSID", "MEMLIMIT", "PARMDD"};

// A keyword value as the `call` hands it to a step: substituted like the
// step's own operands when it stands as written.
ParamValue lent_value(const Step& call, const std::string& key, const ParamValue& value, const Lending& lending) {
    // Without a scope the value was already substituted with the body that codes the call, and
    // must not be substituted again.
    if (lending.scope == nullptr) return value;
    ParamMap lent{{key, value}};
    PlacedWarnings placed(lending.substitution);
    substitute_parameters_in_place(lent, *lending.scope, placed.options());
    placed.flush(call);
    return std::move(lent.begin()->second);
}

// Each value set is counted, on every step it reaches. The step's operand
// text no longer says what it holds: a later substitution reads its operands.
void set_exec_keyword(Step& step, std::string_view keyword, const ParamValue& value, const Lending& lending) {
    step.operand_text.clear();
    // The test sees the value after substitution, so one that became empty removes the keyword
    // too, at no charge.
    if (is_empty_value(value)) {
        step.parameters.erase(std::string(keyword));
        return;
    }
    if (lending.budget != nullptr) charge_expanded(*lending.budget, keyword, value);
    step.parameters.insert_or_assign(std::string(keyword), value);
}

void warn_unplaced_keyword(const Lending& lending, const Step& step, std::string_view key) {
    if (lending.warnings == nullptr) return;
    lending.warnings->push_back(line_place(step.line_number, step.source_name) + ": " + statement_label(step) + ": " +
                                std::string(key) +
                                " override matches no step of procedure " + std::string(lending.proc_name) +
                                "; ignored");
}

}  // namespace

std::string_view exec_keyword(std::string_view key) {
    // Without a dot, find gives npos and the whole key is compared. The result is a view into the
    // key, so it must not outlive it.
    const std::string_view keyword = key.substr(0, key.find('.'));
    return std::find(EXEC_KEYWORDS.begin(), EXEC_KEYWORDS.end(), keyword) != EXEC_KEYWORDS.end() ? keyword
                                                                                                : std::string_view{};
}

bool has_exec_keywords(const ParamMap& operands) {
    return std::any_of(operands.begin(), operands.end(),
                       [](const auto& entry) { return !exec_keyword(entry.first).empty(); });
}

ParamMap symbolic_overrides(const ParamMap& operands) {
    ParamMap symbolic;
    for (const auto& [key, value] : operands)
        if (exec_keyword(key).empty()) symbolic.insert_or_assign(key, value);
    return symbolic;
}

void apply_exec_keyword_overrides(const StepList& expanded_steps, const Step& step, std::string_view step_name_prefix,
                                  const Lending& lending) {
    // The list shares its Step objects with expanded_steps, so changes made through it show there
    // although the parameter is const.
    const std::vector<std::shared_ptr<Step>> steps = iter_execution_steps(expanded_steps);
    for (const auto& [key, value] : step.parameters) {
        const std::string_view keyword = exec_keyword(key);
        // Equal sizes mean that no dot follows: PARM (4 and 4) is handled here, PARM.COB (4 and 8)
        // in the second loop.
        if (keyword.empty() || keyword.size() != key.size()) continue;
        if (steps.empty()) {
            warn_unplaced_keyword(lending, step, key);
            continue;
        }
        // Substituted once for each operand, so its warnings appear once however many steps
        // receive the value.
        const ParamValue lent = lent_value(step, key, value, lending);
        const bool first_step_only = keyword == "PARM" || keyword == "PARMDD";
        set_exec_keyword(*steps.front(), keyword, lent, lending);
        for (std::size_t i = 1; i < steps.size(); ++i) {
            if (!first_step_only)
                set_exec_keyword(*steps[i], keyword, lent, lending);
            else if (steps[i]->parameters.erase(key))
                steps[i]->operand_text.clear();
        }
    }
    // Indexed at the first KEYWORD.procstep.
    StepsByName by_name;
    // With PARM=A and PARM.S2=B on steps S1 and S2, the first loop leaves A on S1 and none on S2;
    // this one then puts B on S2.
    for (const auto& [key, value] : step.parameters) {
        const std::string_view keyword = exec_keyword(key);
        if (keyword.empty() || keyword.size() == key.size()) continue;
        // The extra 1 skips the dot: PARM.COB gives COB, from position 5.
        const std::string_view procstep = std::string_view(key).substr(keyword.size() + 1);
        if (by_name.empty()) by_name = steps_by_name(steps);
        // KEYWORD.outer.inner would reach into a nested procedure: not a z/OS form.
        Step* target = procstep.find('.') == std::string_view::npos
                           ? find_procedure_step(by_name, step_name_prefix, procstep)
                           : nullptr;
        if (target == nullptr) {
            warn_unplaced_keyword(lending, step, key);
            continue;
        }
        set_exec_keyword(*target, keyword, lent_value(step, key, value, lending), lending);
    }
}

}  // namespace tarnwick::detail
