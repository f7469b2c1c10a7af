#pragma once
// EXEC keyword overrides: the keywords an invoking step codes for its
// procedure's steps. KEYWORD.procstep=value sets the keyword on that step of
// the procedure; KEYWORD=value on every step, except PARM and PARMDD, which go
// to the first step and are removed from the others. An empty value removes
// the keyword. These operands are no symbolic parameters.
#include <string_view>

#include "tarnwick/expansion/lending.hpp"
#include "tarnwick/model/job_model.hpp"

namespace tarnwick::detail {

// The EXEC keyword that an operand key sets ("PARM" for PARM and PARM.COB),
// or the empty text for a symbolic parameter.
std::string_view exec_keyword(std::string_view key);

bool has_exec_keywords(const ParamMap& operands);

// The operands that set symbols: all but the EXEC keywords.
ParamMap symbolic_overrides(const ParamMap& operands);

// Applies the EXEC keyword operands of the invoking `step` to the steps of
// its procedure (at any depth of their IF blocks, before nested calls are
// expanded: a keyword set on a nested invoking step reaches that call's own
// procedure in turn). The general forms go first, so that a step's own form
// wins whatever the coded order.
void apply_exec_keyword_overrides(const StepList& expanded_steps, const Step& step, std::string_view step_name_prefix,
                                  const Lending& lending);

}  // namespace tarnwick::detail
