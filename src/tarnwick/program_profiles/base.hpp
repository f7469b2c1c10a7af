#pragma once
// The program-profile base: what a profile reports for one step, the profile
// interface, dispatch by program name, and the helpers the profiles share.
//
// How a profile is written: a final class derived from ProgramProfile with a
// static constexpr table of its upper-case program names and an analyze()
// that is a few calls to the helpers below, e.g.
//
//     ProgramAnalysis XProfile::analyze(const Step& step) const {
//         std::string control = _sysin_text(step);            // or _inline_text
//         std::vector<std::string> notes;
//         _note_each(notes, re_thing(), control, [](const Match& m) { return "THING " + std::string(m.group(1)); });
//         _note_if_found(notes, re_other(), control, "OTHER");
//         const std::string program = _program_or(step, "X");
//         return {.program = program,
//                 .step_name = _step_name(step),
//                 .summary = _counted_summary(program, notes.size(), "thing(s)", "with no recognised things"),
//                 .notes = std::move(notes),
//                 .raw_control = _control_or_none(std::move(control))};
//     }
//
// Patterns are function-local `static const Regex` objects (compiled once,
// shared read-only by every thread); \s is the 29-code-point white space, and
// caseless matching is PCRE2's own Unicode caseless matching (U+017F matches
// "s"). A profile keeps no state, changes nothing and throws nothing of its
// own. Dispatch: the step's program name, upper-cased, selects the profile; a
// step that invokes a procedure, or whose program has no profile, has no
// analysis. The registry (registered_profiles in base.cpp) is an explicit list
// of every profile class, built once.
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/checks/dataset_timeline.hpp"
#include "tarnwick/model/job_model.hpp"
#include "tarnwick/reading/step_texts.hpp"
#include "tarnwick/support/regex.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

// What a profile says about one step.
struct ProgramAnalysis {
    std::string program;                       // the program reported
    std::string step_name;                     // "" when the step has none
    std::string summary;                       // one line
    std::vector<DatasetEvent> dataset_events;
    std::vector<std::string> notes;
    std::optional<std::string> raw_control;    // the control text examined
    std::vector<std::string> invoked_programs; // programs the step really runs

    friend bool operator==(const ProgramAnalysis&, const ProgramAnalysis&) = default;
};

// A profile of one utility or command processor. Stateless: one instance
// serves any number of threads.
class ProgramProfile {
public:
    virtual ~ProgramProfile() = default;
    // The upper-case EXEC program names this profile covers.
    virtual std::span<const std::string_view> program_names() const = 0;
    // A new analysis of the step; changes nothing.
    virtual ProgramAnalysis analyze(const Step& step) const = 0;
};

// The control statements of the step's SYSIN DD (see _inline_text); the empty
// text when there is none.
std::string _sysin_text(const Step& step);

// The profile whose program_names holds the upper-cased program name, or null.
const ProgramProfile* find_profile(std::string_view program);
// Every registered profile, built once (thread-safe) and shared read-only.
std::span<const std::unique_ptr<ProgramProfile>> registered_profiles();

// The analysis of a step that runs a program with a profile; none for a step
// that invokes a procedure or whose program has no profile. The profile reads
// the step as written; what it says (summary, notes, control text, invoked
// programs) hides what the FTP reader masks in the text the step copies into
// a data set or file (in-stream data it copies, IEBUPDTE member data, the
// constants of SORT, ICETOOL, IEBGENER, ICEGENER, IEBDG and IEBPTPCH control
// statements, the in-stream data of TSO other than SYSTSIN), since the job
// around the step is not known and may run the FTP client
// (detail::read_instream_texts). Running out of memory is a JCLStructureError.
std::optional<ProgramAnalysis> analyze_step(const Step& step);
// The analyses of the job's steps that have one, in execution order (THEN before
// ELSE), each as analyze_step makes it, except that the text the steps copy is
// masked only when the job may run the FTP client (detail::may_run_ftp_client),
// whatever the names of the data sets; and that what each analysis says (summary, notes, control
// text, invoked programs) passes through the job's mask of secret values
// (Job::_secret_mask; of a parse that left them unread, the mask of the job
// as it stands). Running out of memory is a JCLStructureError.
std::vector<ProgramAnalysis> analyze_job(const Job& job);
// The analyses of the steps of a list that have one, in execution order, each
// as analyze_step makes it (for a procedure's steps read as written: the job
// that calls the procedure is not known).
std::vector<ProgramAnalysis> analyze_steps(const StepList& steps);

// ---- helpers shared by the profiles -------------------------------------------

// The step's name; "" when it has none.
inline const std::string& _step_name(const Step& step) { return step.name; }
// The step's program as the step holds it, or `fallback` when it has none or it is empty.
std::string _program_or(const Step& step, std::string_view fallback);
// The control text as raw_control reports it: none when it is empty.
std::optional<std::string> _control_or_none(std::string control);

// The data set a DD names, as a profile's summary and notes show it: a
// program reads and writes its DDs whatever their names hold, so this is the
// name as the DD holds it (DDStatement::names_dataset_as_written), followed by
// DATASET_HOLDS_SYMBOL when a symbol is still in it; such a name has no
// dataset event (DDStatement::names_dataset: the lifecycle leaves it out).
// "" when the DD names no data set (no DSN, SYSOUT, DUMMY, NULLFILE, in-stream
// data, SUBSYS=).
std::string _dataset_shown(const DDStatement& dd);
// _dataset_shown of the step's DD of that name; "" when the step has none.
std::string _dataset_shown(const Step& step, std::string_view dd_name);
// What a note says after a data set name that still holds a symbol.
inline constexpr std::string_view DATASET_HOLDS_SYMBOL = " (name holds a symbol)";
// "<program>: <detail>" when `recognised`, else "<program> <otherwise>".
std::string _summary(std::string_view program, bool recognised, std::string_view detail, std::string_view otherwise);
// The analysis of a step read from its control statements `control`, with
// the _summary "<program>: <detail>" when they gave notes, else "<program>
// with no recognised control statements".
ProgramAnalysis _control_analysis(const Step& step, std::string program, std::vector<std::string> notes,
                                  std::string_view detail, std::string control);
// "<program>: <count> <what>" when count > 0, else "<program> <otherwise>"; the
// wording is the same for every count, 1 included.
std::string _counted_summary(std::string_view program, std::size_t count, std::string_view what,
                             std::string_view otherwise);
// The _counted_summary of a reading that masked lines of its input: when it
// masked any, "<program>: <count> <what>, <masked> line(s) masked", whatever
// the count.
std::string _masked_summary(std::string_view program, std::size_t count, std::string_view what,
                            std::string_view otherwise, std::size_t masked_lines);

// Appends make_note(match) for every non-overlapping match of `re` in `text`,
// left to right (make_note: const Match& -> std::string).
template <class MakeNote>
void _note_each(std::vector<std::string>& notes, const Regex& re, std::string_view text, MakeNote make_note) {
    for (const Match& match : re.finditer(text)) notes.push_back(make_note(match));
}
// The text after each match of `matches` (non-overlapping, left to right) up
// to the start of the next one; the last one's runs to the end of the text.
std::vector<std::string_view> _text_after_each(std::string_view text, const std::vector<Match>& matches);
// Appends `note` once when `re` matches anywhere in `text`.
void _note_if_found(std::vector<std::string>& notes, const Regex& re, std::string_view text, std::string_view note);
// Appends make_note(first match) when `re` matches anywhere in `text`.
template <class MakeNote>
void _note_first(std::vector<std::string>& notes, const Regex& re, std::string_view text, MakeNote make_note) {
    if (const auto match = re.search(text)) notes.push_back(make_note(*match));
}

// ---- dataset events of the utility profiles -----------------------------------

// The event that a DD's DISP implies, filed under the step and `dd_name`: the
// status as coded, or "NEW" when the DISP leaves it out (as z/OS reads it), the
// action of that status (_action_from_disp), the normal and abnormal
// dispositions as coded, and the DD's line number.
DatasetEvent _disp_event(const Step& step, const DDStatement& dd, std::string dd_name);

// The event of a DD that a utility reads or writes (SYSUT1 and SYSUT2 of the
// copy and update utilities, the INDD and OUTDD of IEBCOPY), only when that DD
// names a dataset it allocates (DDStatement::names_dataset): the _disp_event of
// its DISP, as the dataset lifecycle reads it (DISP=OLD opens exclusively, also
// a dataset only read).
std::optional<DatasetEvent> _dataset_event(const Step& step, std::string_view dd_name);

// An event of a catalog command read from SYSIN (IDCAMS, IEHPROGM): filed
// under the step, the DD "SYSIN" and the step's line number (the command's own
// place is not kept), with no abnormal disposition.
DatasetEvent _sysin_event(const Step& step, std::string action, std::string status, std::string normal);
// The analysis of a catalog utility that reads its commands from SYSIN
// (IDCAMS, IEHPROGM), reported under `program`: the summary is "<program>:
// <events> dataset mutations, <notes> commands" when either list is non-empty,
// else "<program> with no recognised commands"; raw_control is `control`, none
// when it is empty.
ProgramAnalysis _catalog_command_analysis(std::string_view program, const Step& step, std::vector<DatasetEvent> events,
                                          std::vector<std::string> notes, std::string control);

// Appends `prefix` followed by the data set of the step's DD of that name, when
// the DD names one (see _dataset_shown); true when it does.
bool _note_dataset(std::vector<std::string>& notes, const Step& step, std::string_view dd_name,
                   std::string_view prefix);

}  // namespace tarnwick
