#include "tarnwick/program_profiles/iehlist_profile.hpp"

#include <string>
#include <utility>
#include <vector>

#include "tarnwick/support/regex.hpp"

namespace tarnwick {

namespace {

// Statements whose keyword starts the line; the last VOL= or DSNAME= on the
// line gives the value.
const Regex& _RE_LISTVTOC() {
    static const Regex re(R"(^\s*LISTVTOC\b[^\n]*VOL=([A-Za-z0-9,=]+))", Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}
const Regex& _RE_LISTPDS() {
    static const Regex re(R"(^\s*LISTPDS\b[^\n]*DSNAME=([A-Za-z0-9.$#@]+))", Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}
const Regex& _RE_LISTDG() {
    static const Regex re(R"(^\s*LIST(?:I)?DG\b)", Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}

}  // namespace

// LISTVTOC notes, then LISTPDS notes, then LISTDG notes, each kind in text order.
ProgramAnalysis IEHLISTProfile::analyze(const Step& step) const {
    std::string control = _sysin_text(step);
    std::vector<std::string> notes;
    _note_each(notes, _RE_LISTVTOC(), control,
               [](const Match& m) { return "LISTVTOC VOL=" + std::string(m.group(1)); });
    _note_each(notes, _RE_LISTPDS(), control,
               [](const Match& m) { return "LISTPDS DSNAME=" + std::string(m.group(1)); });
    _note_each(notes, _RE_LISTDG(), control, [](const Match&) { return std::string("LISTDG"); });
    std::string summary =
        _counted_summary("IEHLIST", notes.size(), "listing command(s)", "with no recognised commands");
    return {.program = "IEHLIST",
            .step_name = _step_name(step),
            .summary = std::move(summary),
            .notes = std::move(notes),
            .raw_control = _control_or_none(std::move(control))};
}

}  // namespace tarnwick
