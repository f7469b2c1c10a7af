#pragma once
// Structural validation of a job, its steps and DD statements: names, dataset
// names, DISP values, data sources, duplicate names, temporary dataset
// dependencies, the dataset lifecycle and unresolved OUTPUT references. Every
// problem is a returned finding; nothing here throws for a bad job or changes it.
#include <optional>
#include <string_view>
#include <vector>

#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/job_model.hpp"
#include "tarnwick/model/statement.hpp"

namespace tarnwick {

// The name rule in words, appended to the job, step and DD name findings.
inline constexpr std::string_view JCL_NAME_FORMAT = "must be 1-8 characters, alphanumeric + @#$";

// A JCL name: 1 to 8 characters, the first a letter (either case), @, # or $,
// the rest those or digits; the whole text must match.
bool validate_jcl_identifier(std::string_view name);

// Whether DatasetNameValidator accepts the name (temporaries and relative
// generations allowed). A name that still holds a symbol (&HLQ..DATA) or is a
// backward reference (*.STEP.DD) cannot be judged as a dataset name and passes.
bool validate_dataset_name(std::string_view dsn);

// Every finding of a whole job, in this order: job name, presence of steps,
// repeated step names, each step with its DDs, temporary datasets, the dataset
// lifecycle, unresolved OUTPUT references. A procedure-only source (no JOB
// statement) gets no job-name or no-step finding; its procedures' steps are
// judged by the step checks instead. Each step is judged with the DDs that
// detail::judged_dds gives it.
std::vector<ValidationError> validate_job_structure(const Job& job);

// One warning per entry of job.unresolved_output_refs, in order, quoting the
// reference whole (OUTPUT=*.STEP.PROCSTEP.NAME).
std::vector<ValidationError> validate_output_references(const Job& job);

// The step's name, its program or procedure, repeated DD names, then the
// findings of each DD it lists. A qualified name (STEP.PROCSTEP) is valid
// when each of its parts is. Each finding carries the step's name and the
// line (and member) of the statement it is about: the EXEC, or the DD (the
// override that changed a procedure DD, where one did).
std::vector<ValidationError> validate_step_structure(const Step& step);

// The DD's name, dataset name, DISP and data sources, in that order, each
// finding with the DD's line and member (DDStatement::finding_line_number).
std::vector<ValidationError> validate_dd_statement(const DDStatement& dd);

// A DISP value as the model holds it (text or list of texts). An omitted
// status is NEW; a value that still holds a symbol is not judged.
bool validate_disposition(const std::optional<ParamValue>& disp);

// Temporary datasets ("&&" names, a member name belonging to its temporary)
// created anew while an earlier creation may still live (it lives until a
// step deletes it; MOD extends one that is there), used before their creation
// or never created. A backward reference (*.STEP.DD) to a DD that names a
// temporary names that temporary; a DUMMY DD creates and uses nothing. Each
// finding carries the step and line of the DD it is about.
std::vector<ValidationError> validate_data_dependencies(const Job& job);

namespace detail {

// Whether the step's name tells it from other steps: it has one, and it is not
// a name that expansion made for the steps of an unnamed call ("PROC.C", at
// any depth of nesting), which every unnamed call of the procedure repeats.
bool has_distinct_step_name(const Step& step);

// A source without a JOB statement that holds procedures only: the parse
// gives it a container job without name, line or steps.
bool is_procedure_only_source(const Job& job);

}  // namespace detail

}  // namespace tarnwick
