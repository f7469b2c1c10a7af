#include "tarnwick/program_profiles/irxjcl_profile.hpp"

#include "tarnwick/reading/statement_reader.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

struct ExecCall {
    std::string exec;       // upper-cased
    std::string_view args;  // as written, trailing white space included
};

// The first word of PARM is the exec; the rest, after the white space that
// follows it, is the argument string.
ExecCall split_parm(std::string_view parm) {
    const std::string_view rest = text::ltrim(parm);
    const std::size_t end = detail::end_of_word(rest, 0);
    return {.exec = text::upper(rest.substr(0, end)), .args = text::ltrim(rest.substr(end))};
}

}  // namespace

// IRXJCL reads no SYSIN: the exec and its arguments come from PARM (a list
// form joined with blanks), the exec source from the SYSEXEC library. Text
// that is not valid UTF-8 is read as Latin-1.
ProgramAnalysis IRXJCLProfile::analyze(const Step& step) const {
    std::string parm = text::repair_utf8(_parm_text(step, " "));
    const ExecCall call = split_parm(parm);
    std::vector<std::string> notes;
    if (!call.exec.empty()) notes.push_back("exec: " + call.exec);
    if (!call.args.empty()) notes.push_back("args: " + std::string(call.args));
    if (const std::string library = _dataset_shown(step, "SYSEXEC"); !library.empty())
        notes.push_back("SYSEXEC library: " + text::repair_utf8(library));
    std::vector<std::string> invoked;
    if (!call.exec.empty()) invoked.push_back(call.exec);
    return {.program = "IRXJCL",
            .step_name = _step_name(step),
            .summary = call.exec.empty() ? "IRXJCL with no exec name in PARM" : "IRXJCL: runs REXX exec " + call.exec,
            .notes = std::move(notes),
            .raw_control = _control_or_none(std::move(parm)),
            .invoked_programs = std::move(invoked)};
}

}  // namespace tarnwick
