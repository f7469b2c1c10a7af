/*
 * Turns the control statements of an ICETOOL step into one note per operator line, such as COPY or
 * SELECT, with the DD names found on it. The control text is matched line by line; each match goes
 * through operator_note, which searches the rest of the line for FROM and then TO. The summary is
 * built from the number of notes, and the control text itself is handed on last.
 */
#include "tarnwick/program_profiles/icetool_profile.hpp"

#include <string>
#include <utility>
#include <vector>

#include "tarnwick/support/regex.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

// An operator word that starts its line, then the rest of that line.
const Regex& _RE_OPERATOR_LINE() {
    // Group 2 ends with the line, so operands on a following line are not part of the note.
    static const Regex re(
        R"(^\s*(COPY|SORT|MERGE|COUNT|STATS|SELECT|SPLICE|UNIQUE|OCCUR|DISPLAY|DEFAULTS|MODE|RESIZE|VERIFY|)"
        R"(WHENSAME|WHENDIFF|DEDUP|RANGE|CORR)\b(.*)$)",
        Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}

const Regex& _RE_FROM() {
    static const Regex re(R"(\bFROM\s*\(\s*([A-Za-z0-9$#@]+)\s*\))", Regex::IGNORECASE);
    return re;
}

const Regex& _RE_TO() {
    static const Regex re(R"(\bTO\s*\(\s*([A-Za-z0-9$#@]+)\s*\))", Regex::IGNORECASE);
    return re;
}

// TOOLIN's in-stream data, else SYSIN's.
std::string _toolin_text(const Step& step) {
    std::string toolin = _inline_text(step, "TOOLIN");
    return toolin.empty() ? _sysin_text(step) : toolin;
}

// "KEYWORD(a,b)" for the DD names `re` finds in `tail`, appended to `parts`.
void add_dd_part(std::vector<std::string>& parts, const Regex& re, std::string_view tail, std::string_view keyword) {
    std::vector<std::string> names;
    for (const Match& match : re.finditer(tail)) names.emplace_back(match.group(1));
    if (!names.empty()) parts.push_back(std::string(keyword) + "(" + _join(names, ",") + ")");
}

// The operator and keywords come out in upper case, names as written: "copy from(in) to(out)
// using(ctl1)" gives "COPY FROM(in) TO(out)".
std::string operator_note(const Match& match) {
    std::vector<std::string> parts;
    add_dd_part(parts, _RE_FROM(), match.group(2), "FROM");
    add_dd_part(parts, _RE_TO(), match.group(2), "TO");
    std::string note = text::upper(match.group(1));
    // An operator without either operand stands alone, with no trailing blank.
    if (parts.empty()) return note;
    note += ' ';
    note += _join(parts, " ");
    return note;
}

}  // namespace

ProgramAnalysis ICETOOLProfile::analyze(const Step& step) const {
    std::string control = _toolin_text(step);
    std::vector<std::string> notes;
    _note_each(notes, _RE_OPERATOR_LINE(), control, operator_note);
    // Counted here because notes is moved into the result below.
    std::string summary =
        _counted_summary("ICETOOL", notes.size(), "operator(s)", "with no recognised TOOLIN operators");
    return {.program = "ICETOOL",
            .step_name = _step_name(step),
            .summary = std::move(summary),
            .notes = std::move(notes),
            .raw_control = _control_or_none(std::move(control))};
}

}  // namespace tarnwick
