#include "tarnwick/program_profiles/adrdssu_profile.hpp"

#include <string>
#include <utility>
#include <vector>

#include "tarnwick/support/regex.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

// A command word that is the first word of its line.
const Regex& _RE_COMMAND() {
    static const Regex re(R"(^\s*(DUMP|RESTORE|COPY|RELEASE|COMPRESS|DEFRAG|CONVERTV|PRINT)\b)",
                          Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}

// The dataset list of a DATASET(INCLUDE(...)) filter, up to the first ")";
// DS and INCL are the keywords' short forms.
const Regex& _RE_DATASET_INCLUDE() {
    static const Regex re(R"(\b(?:DATASET|DS)\s*\(\s*INCL(?:UDE)?\s*\(\s*([^)]*)\))", Regex::IGNORECASE);
    return re;
}

// The command, with the first include list of its segment (the text up to the
// next command) when it has one, in the long form whichever form is written;
// the list's pieces are joined by one blank.
std::string command_note(const Match& command, std::string_view segment) {
    std::string note = text::upper(command.group(1));
    if (const auto filter = _RE_DATASET_INCLUDE().search(segment)) {
        std::vector<std::string> pieces;
        for (std::string_view piece : text::split_words(filter->group(1))) pieces.emplace_back(piece);
        note += " DATASET(INCLUDE(" + _join(pieces, " ") + "))";
    }
    return note;
}

// Whether the command word at `pos` stands on a record that continues the
// command before it (the last non-blank character before it is a hyphen or a
// plus sign): then it is a keyword of that command (COMPRESS of a DUMP).
bool continues_a_command(std::string_view control, std::size_t pos) {
    const std::string_view before = text::rtrim(control.substr(0, pos));
    return !before.empty() && (before.back() == '-' || before.back() == '+');
}

// The command words that begin a command.
std::vector<Match> commands_of(std::string_view control) {
    std::vector<Match> commands;
    for (Match& command : _RE_COMMAND().finditer(control))
        if (!continues_a_command(control, command.start(1))) commands.push_back(std::move(command));
    return commands;
}

}  // namespace

ProgramAnalysis ADRDSSUProfile::analyze(const Step& step) const {
    std::string control = _sysin_text(step);
    std::vector<std::string> notes;
    const std::vector<Match> commands = commands_of(control);
    const std::vector<std::string_view> segments = _text_after_each(control, commands);
    for (std::size_t i = 0; i < commands.size(); ++i) notes.push_back(command_note(commands[i], segments[i]));
    std::string summary = _counted_summary("ADRDSSU", notes.size(), "command(s)", "with no recognised commands");
    return {.program = "ADRDSSU",
            .step_name = _step_name(step),
            .summary = std::move(summary),
            .notes = std::move(notes),
            .raw_control = _control_or_none(std::move(control))};
}

}  // namespace tarnwick
