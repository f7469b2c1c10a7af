#include "tarnwick/program_profiles/ikjeft01_profile.hpp"

#include <optional>
#include <string>
#include <string_view>

#include "tarnwick/reading/ftp_reader.hpp"
#include "tarnwick/program_profiles/invoked.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

// DSN SYSTEM(ssid); group 1 is the subsystem name.
const Regex& re_dsn() {
    static const Regex re("\\bDSN\\s+SYSTEM\\s*\\(\\s*([A-Z0-9]+)\\s*\\)", Regex::IGNORECASE);
    return re;
}

// BIND PACKAGE or BIND PLAN (not REBIND, not BIND PACKAGES).
const Regex& re_bind() {
    static const Regex re("\\bBIND\\s+(?:PACKAGE|PLAN)\\b", Regex::IGNORECASE);
    return re;
}

}  // namespace

// Notes by kind: DSN SYSTEM notes in text order (the PARM command, which TSO
// runs first, then the control text), the bind note, the invoked programs,
// the embedded-SQL note last; every other scan runs over SYSTSIN and SYSIN
// joined, the FTP sessions masked first. The summary says how many lines are
// masked.
ProgramAnalysis IKJEFT01Profile::analyze(const Step& step) const {
    detail::TsoInput tso = detail::read_tso_input(step, detail::step_parameters(step, ","));
    std::string control = detail::join_control_text(tso.systsin, _inline_text(step, "SYSIN"));
    std::vector<std::string> notes;
    const auto dsn_note = [](const Match& m) { return "DSN SYSTEM(" + text::upper(m.group(1)) + ")"; };
    _note_each(notes, re_dsn(), tso.parm_command, dsn_note);
    _note_each(notes, re_dsn(), control, dsn_note);
    _note_if_found(notes, re_bind(), control, "BIND PACKAGE/PLAN");
    constexpr std::string_view WHAT = "TSO/DSN commands", OTHERWISE = "with no recognised TSO commands";
    ProgramAnalysis analysis =
        detail::control_text_analysis(step, std::move(control), std::move(notes), "IKJEFT01", WHAT, OTHERWISE);
    if (tso.masked_lines)
        analysis.summary = _masked_summary(analysis.program, analysis.notes.size(), WHAT, OTHERWISE, tso.masked_lines);
    return analysis;
}

}  // namespace tarnwick
