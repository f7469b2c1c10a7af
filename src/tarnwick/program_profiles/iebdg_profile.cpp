#include "tarnwick/program_profiles/iebdg_profile.hpp"

#include <string>
#include <utility>
#include <vector>

#include "tarnwick/support/regex.hpp"

namespace tarnwick {

namespace {

// Statements whose keyword starts the line; the operand must stand on that line.
const Regex& _RE_DSD() {
    static const Regex re(R"(^\s*DSD\b[^\n]*DDNAME=([A-Za-z0-9$#@]+))", Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}
const Regex& _RE_FD() {
    static const Regex re(R"(^\s*FD\b[^\n]*NAME=([A-Za-z0-9$#@]+))", Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}
// Group 1, the repeat count, is unset when the line has no REPEAT= with digits.
const Regex& _RE_CREATE() {
    static const Regex re(R"(^\s*CREATE\b(?:[^\n]*\bREPEAT=(\d+))?)", Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}

std::string create_note(const Match& match) {
    if (const auto repeat = match.group_opt(1)) return "CREATE REPEAT=" + std::string(*repeat);
    return "CREATE";
}

}  // namespace

// DSD notes, then one note of all FD field names, then CREATE notes; the
// summary counts the field names.
ProgramAnalysis IEBDGProfile::analyze(const Step& step) const {
    std::string control = _sysin_text(step);
    std::vector<std::string> notes;
    _note_each(notes, _RE_DSD(), control, [](const Match& m) { return "DSD DDNAME=" + std::string(m.group(1)); });
    const std::vector<std::string> fields = _RE_FD().findall(control);
    if (!fields.empty()) notes.push_back("FD fields: " + _join(fields, ", "));
    _note_each(notes, _RE_CREATE(), control, create_note);
    return _control_analysis(step, "IEBDG", std::move(notes),
                             "generates test data (" + std::to_string(fields.size()) + " field(s))", std::move(control));
}

}  // namespace tarnwick
