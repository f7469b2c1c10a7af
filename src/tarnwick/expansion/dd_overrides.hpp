#pragma once
// DD overrides: the DD statements that a procedure-invoking step lends to the
// steps of its procedure, merged into the freshly instantiated steps.
//
// An override modifies the procedure DD of its name: the operands it codes
// replace the same operands, those it does not code stay, one coded without a
// value (SPACE=) is removed, DCB subparameters merge one by one (DCB=(BLKSIZE=)
// removes one), and a data source it codes (a dataset name, in-stream data,
// DUMMY, SYSOUT, DDNAME, PATH or SUBSYS) replaces the procedure DD's data
// source of another kind. One that makes the DD sysout or in-stream also
// removes what such a DD excludes: the procedure's DISP, UNIT, SPACE, VOL and
// LABEL.
// The unnamed DDs coded after an override are the further members of the
// concatenation it overrides: each modifies the procedure's member in the same
// position (an override without operands leaves its member as it is), and
// members beyond the procedure's are added at the end of that concatenation.
// The modified DD keeps the procedure DD's name, line and member, and notes
// where the override stands (override_line_number, override_source_name), so
// that findings about it point there. An override of a DD that the step lacks
// is added to the step, with its members. Every DD placed is a deep copy:
// nothing is shared with the invoking step, whose DDs are never changed.
// How expansion lends what a call codes is the library's own (lending.hpp).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/model/job_model.hpp"
#include "tarnwick/support/ordered_map.hpp"

namespace tarnwick {

using DDOverrides = OrderedMap<std::string, std::shared_ptr<DDStatement>>;
// The further concatenation members of qualified overrides, by label.
using DDOverrideMembers = OrderedMap<std::string, std::vector<std::shared_ptr<DDStatement>>>;

// Applies qualified overrides to the steps of one invocation, wherever they
// stand (also inside IF blocks): "PSTEP.DD" modifies the first DD of that name
// of the step "<prefix>.PSTEP" or is appended to it; "OUTER.INNER.DD" is
// forwarded, with its members, to the step "<prefix>.OUTER" under "INNER.DD"
// (replacing an override of that label), for that step's own procedure. An
// override that reaches no step is dropped with "Line <n>: DD <label>:
// override matches no step of procedure <proc_name>; ignored" in `warnings`.
// `members` holds the unnamed DDs that follow each override (the invoking
// step's dd_override_members). DDs are placed as they stand (explode_job
// substitutes the copies it places).
void apply_dd_overrides(StepList& expanded_steps, const DDOverrides& dd_overrides, std::string_view step_name_prefix,
                        std::string_view proc_name = {}, std::vector<std::string>* warnings = nullptr,
                        const DDOverrideMembers* members = nullptr);

// Applies unqualified overrides (in coded order, an unnamed DD being a member
// of the named one before it) to the procedure's first step, the first in
// execution order: a named DD modifies the last DD of that name or is
// appended; an unnamed DD with no named one before it is appended. Without a
// step each override is dropped with the warning of apply_dd_overrides.
void apply_unqualified_dd_overrides(StepList& expanded_steps, const std::vector<std::shared_ptr<DDStatement>>& override_dds,
                                    std::string_view proc_name = {}, std::vector<std::string>* warnings = nullptr);

}  // namespace tarnwick
