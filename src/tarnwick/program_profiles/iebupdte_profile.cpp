#include "tarnwick/program_profiles/iebupdte_profile.hpp"

#include <string>
#include <utility>
#include <vector>

#include "tarnwick/support/regex.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

// A "./" in column 1, then a verb; group 2 is the member of the last NAME= that
// begins a word on the same line, unset when there is none.
const Regex& RE_CTL() {
    static const Regex re(R"(^\./\s*(ADD|CHANGE|REPL|NUMBER)\b(?:[^\n]*\bNAME=([A-Za-z0-9$#@]+))?)",
                          Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}

std::string control_note(const Match& statement) {
    std::string note = text::upper(statement.group(1));
    if (const auto member = statement.group_opt(2)) note += " NAME=" + std::string(*member);
    return note;
}

}  // namespace

// The events come from SYSUT1 and SYSUT2 alone, whatever the control statements say.
ProgramAnalysis IEBUPDTEProfile::analyze(const Step& step) const {
    std::string control = _sysin_text(step);
    std::vector<std::string> notes;
    _note_each(notes, RE_CTL(), control, control_note);
    std::vector<DatasetEvent> events;
    if (auto input = _dataset_event(step, "SYSUT1")) events.push_back(std::move(*input));
    if (auto output = _dataset_event(step, "SYSUT2")) events.push_back(std::move(*output));
    std::string summary =
        _counted_summary("IEBUPDTE", notes.size(), "member operation(s)", "with no recognised control statements");
    return {.program = "IEBUPDTE",
            .step_name = _step_name(step),
            .summary = std::move(summary),
            .dataset_events = std::move(events),
            .notes = std::move(notes),
            .raw_control = _control_or_none(std::move(control))};
}

}  // namespace tarnwick
