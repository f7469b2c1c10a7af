#include "tarnwick/program_profiles/binder_profile.hpp"

#include <string>
#include <utility>
#include <vector>

#include "tarnwick/support/regex.hpp"

namespace tarnwick {

namespace {

// Statement words that start their line; group 1 is the first operand.
const Regex& _RE_INCLUDE() {
    static const Regex re(R"(^\s*INCLUDE\s+([A-Za-z0-9$#@]+))", Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}
const Regex& _RE_ENTRY() {
    static const Regex re(R"(^\s*ENTRY\s+([A-Za-z0-9$#@]+))", Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}
const Regex& _RE_NAME() {
    static const Regex re(R"(^\s*NAME\s+([A-Za-z0-9$#@]+))", Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}
const Regex& _RE_LIBRARY() {
    static const Regex re(R"(^\s*LIBRARY\s+([A-Za-z0-9$#@,()]+))", Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}
const Regex& _RE_ALIAS() {
    static const Regex re(R"(^\s*ALIAS\s+([A-Za-z0-9$#@]+))", Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}

// SYSIN's in-stream data, else SYSLIN's; never both.
std::string _control_text(const Step& step) {
    std::string control = _inline_text(step, "SYSIN");
    return control.empty() ? _inline_text(step, "SYSLIN") : control;
}

// A note maker that puts `keyword` before group 1.
auto operand_note(std::string_view keyword) {
    return [keyword](const Match& match) { return std::string(keyword) + std::string(match.group(1)); };
}

}  // namespace

// One pass per statement kind: the INCLUDE note, then ENTRY, NAME, LIBRARY and
// ALIAS notes, then the output module. The summary counts INCLUDE statements.
ProgramAnalysis BinderProfile::analyze(const Step& step) const {
    std::string control = _control_text(step);
    std::vector<std::string> notes;
    const std::vector<std::string> includes = _RE_INCLUDE().findall(control);
    if (!includes.empty()) notes.push_back("INCLUDE " + _join(includes, ", "));
    _note_each(notes, _RE_ENTRY(), control, operand_note("ENTRY "));
    _note_each(notes, _RE_NAME(), control, operand_note("NAME "));
    _note_each(notes, _RE_LIBRARY(), control, operand_note("LIBRARY "));
    _note_each(notes, _RE_ALIAS(), control, operand_note("ALIAS "));
    _note_dataset(notes, step, "SYSLMOD", "output module: ");
    return _control_analysis(step, _program_or(step, "IEWL"), std::move(notes),
                             "link-edits " + std::to_string(includes.size()) + " object module(s)",
                             std::move(control));
}

}  // namespace tarnwick
