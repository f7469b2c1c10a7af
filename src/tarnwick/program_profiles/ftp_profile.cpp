#include "tarnwick/program_profiles/ftp_profile.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tarnwick/reading/ftp_reader.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

// Subcommands: the first word of a line; caseless and multi-line, so the white
// space before a keyword and between a keyword and its operand may cross line ends.
const Regex& re_transfer() {
    static const Regex re("^\\s*(PUT|GET|MPUT|MGET)\\s+(\\S+)", Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}
const Regex& re_mode() {
    static const Regex re("^\\s*(ASCII|BINARY)\\b", Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}

// The FTP client's commands: the in-stream data of INPUT when the step has an
// INPUT DD, else of SYSIN.
std::string ftp_input(const Step& step) {
    return step.get_dd("INPUT") ? _inline_text(step, "INPUT") : _sysin_text(step);
}

}  // namespace

// Notes by kind: the first host the input opens, the first user id, every
// transfer, the first mode; the transfers and the mode only from the lines
// read as subcommands, so no login line gives a note. raw_control shows no
// password; the summary says how many lines are masked. Whether the client
// is given the host is not known where the parameters are not: PARMDD that
// cannot be read, or a step of a procedure's body read as written, whose
// PARM a call may replace.
ProgramAnalysis FTPProfile::analyze(const Step& step) const {
    const std::string control = ftp_input(step);
    const auto parm = detail::step_parameters(step, " ");
    const auto host_named = parm ? detail::ftp_names_host(text::repair_utf8(*parm)) : std::nullopt;
    detail::FtpInput input = detail::read_ftp_input(control, host_named);
    std::vector<std::string> notes;
    if (!input.host.empty()) notes.push_back("OPEN " + input.host);
    if (!input.user.empty()) notes.push_back("USER " + input.user);
    _note_each(notes, re_transfer(), input.commands,
               [](const Match& m) { return text::upper(m.group(1)) + " " + std::string(m.group(2)); });
    _note_first(notes, re_mode(), input.commands, [](const Match& m) { return text::upper(m.group(1)); });
    return {.program = "FTP",
            .step_name = _step_name(step),
            .summary = _masked_summary("FTP", notes.size(), "subcommand(s)", "with no recognised SYSIN subcommands",
                                       input.masked_lines),
            .notes = std::move(notes),
            .raw_control = _control_or_none(std::move(input.masked))};
}

}  // namespace tarnwick
