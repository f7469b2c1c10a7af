#pragma once
// Whole-job passes that the parse entry point runs on a freshly built Job after
// its line loop, in this order: SET symbol substitution (the procedures that
// the substituted steps call are loaded before its DD half), external
// procedure loading, OUTPUT reference resolution and, in strict mode for a
// source without steps or procedures, the DD structure check on the raw text.
// Logger: "tarnwick.post_passes".
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/libraries/member_source.hpp"
#include "tarnwick/model/job_model.hpp"
#include "tarnwick/model/statement.hpp"

namespace tarnwick {

// Attaches a procedure source to the job and appends every procedure that one
// of its steps (at any depth of IF/THEN/ELSE blocks) invokes, that the job does
// not define in-stream and that the JCLLIB libraries or the built-in texts
// provide, with the warnings that reading each one gave (Procedure::warnings)
// appended to the job's. Loading is on when `enable_external_procs` is true
// and the job has a JCLLIB ORDER; the source (create_default_loader over the job's procedures,
// `proc_base_path`, the libraries and the built-in texts) is stored in
// Job::_proc_source before any lookup. An unset `proc_base_path` lets the
// source choose its base (JCL_PROCLIB_PATH when not empty, else the working
// directory); its library directories are listed in `listings` when given.
// In strict mode the first invoked procedure found nowhere throws
// JCLSyntaxError with the step's line number, and one whose library member
// does not parse JCLSyntaxError naming the member, with the member's line; in
// non-strict mode a miss leaves no trace.
void load_external_procedures(Job& job, bool strict_mode,
                              const std::optional<std::filesystem::path>& proc_base_path,
                              bool enable_external_procs,
                              std::shared_ptr<detail::LibraryListings> listings = nullptr,
                              WorkBudget* budget = nullptr);

// Links every OUTPUT=*.name reference of the DD statements of the job's steps
// (any depth) to the OUTPUT statement of that name (DDStatement::output_refs)
// and records every reference that names none in Job::unresolved_output_refs,
// whole (STEP.PROCSTEP.NAME). *.NAME and *.STEP.NAME name the job's OUTPUT
// statements; *.STEP.PROCSTEP.NAME, where STEP calls a procedure, names one of
// that procedure's (Procedure::output_statements), and is neither linked nor
// recorded when the job does not hold the procedure. Only appends: a second
// run appends everything again. A null job does nothing.
void _resolve_output_refs(Job* job);

// The upper-cased names referenced by one OUTPUT= operand value: each item
// (the text, or every element of a list) stripped of white space and of
// surrounding parentheses, kept when it begins "*.", the rest after its last
// "." when qualified. True gives the empty list.
std::vector<std::string> _extract_output_ref_names(const ParamValue& value);

// Substitutes the SET symbols into every DD statement that
// Job::get_dd_statements answers (but the override DDs that a call lends to its
// procedure, which expansion substitutes with the call's symbols) and into the
// parameters of every step that
// iter_execution_steps yields, each with the values in effect where it stands
// (the SET assignments before it; a job without a history uses
// set_statements throughout). A value that names SET symbols set later is
// resolved through them; a reference to a symbol that no SET value fully
// resolves (a system symbol, an undefined one, a cycle) stays as written
// (expansion resolves or reports it); "&&" stays. Job::set_statements and the
// steps of procedure definitions are not changed. The substitution has a
// budget of its own, with the caps of assembly_budget().
void resolve_set_symbols(Job& job);

namespace detail {

// The two halves of resolve_set_symbols, which runs the first then the
// second: the SET values substituted into the steps, then into the DD
// statements. The parse road loads the procedures that the substituted steps
// call between them, so that the override DDs of every call whose procedure
// is available, in-stream or loaded, stay as written.
void resolve_set_symbols_in_steps(Job& job, WorkBudget& budget);
void resolve_set_symbols_in_dds(Job& job, WorkBudget& budget);

}  // namespace detail

// Throws JCLStructureError("DD statement found before any EXEC step. Each DD
// must belong to a step.") when a line of `content`, trimmed, begins "//" but
// not "//*" and its second word, upper-cased, is "DD". Keeps no other state.
void enforce_strict_dd_structure(std::string_view content);

}  // namespace tarnwick
