#include "tarnwick/program_profiles/ikjeft01_profile.hpp"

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

// Notes by kind: DSN SYSTEM notes in text order, the bind note, the invoked
// programs, the embedded-SQL note last; every scan runs over SYSTSIN and SYSIN joined.
ProgramAnalysis IKJEFT01Profile::analyze(const Step& step) const {
    std::string control = collect_control_text(step);
    std::vector<std::string> notes;
    _note_each(notes, re_dsn(), control,
               [](const Match& m) { return "DSN SYSTEM(" + text::upper(m.group(1)) + ")"; });
    _note_if_found(notes, re_bind(), control, "BIND PACKAGE/PLAN");
    return detail::control_text_analysis(step, std::move(control), std::move(notes), "IKJEFT01", "TSO/DSN commands",
                                         "with no recognised TSO commands");
}

}  // namespace tarnwick
