/*
 * Turns the SYSIN text of a print/punch step into notes, one pass per statement kind, so notes are
 * grouped by kind rather than kept in text order.
 */
#include "tarnwick/program_profiles/iebptpch_profile.hpp"

#include <string>
#include <utility>
#include <vector>

#include "tarnwick/support/regex.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

// Statement words that start their line.
const Regex& _RE_MODE() {
    static const Regex re(R"(^\s*(PRINT|PUNCH)\b)", Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}
const Regex& _RE_MEMBER() {
    // NAME= must be the first operand, but \s+ also crosses a line end, so it may open the next
    // line.
    static const Regex re(R"(^\s*MEMBER\s+NAME=([A-Za-z0-9$#@]+))", Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}
const Regex& _RE_TITLE() {
    static const Regex re(R"(^\s*TITLE\b)", Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}
const Regex& _RE_RECORD() {
    static const Regex re(R"(^\s*RECORD\b)", Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}

}  // namespace

// The first PRINT or PUNCH, each member, TITLE and RECORD once, then the
// dataset SYSUT1 reads; the summary counts every note.
ProgramAnalysis IEBPTPCHProfile::analyze(const Step& step) const {
    std::string control = _sysin_text(step);
    std::vector<std::string> notes;
    // Upper-cased because the pattern ignores case; member names below keep the case they were
    // written in.
    _note_first(notes, _RE_MODE(), control, [](const Match& m) { return text::upper(m.group(1)); });
    _note_each(notes, _RE_MEMBER(), control, [](const Match& m) { return "MEMBER " + std::string(m.group(1)); });
    _note_if_found(notes, _RE_TITLE(), control, "TITLE");
    _note_if_found(notes, _RE_RECORD(), control, "RECORD (field selection)");
    _note_dataset(notes, step, "SYSUT1", "reads ");
    // Counted after the last note and before notes is moved from: PRINT, two different members,
    // TITLE and a SYSUT1 data set give "5 control clause(s)".
    const std::string detail = std::to_string(notes.size()) + " control clause(s)";
    return _control_analysis(step, "IEBPTPCH", std::move(notes), detail, std::move(control));
}

}  // namespace tarnwick
