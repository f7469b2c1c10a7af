#pragma once
// The z/OS FTP client in batch: host, user id, transfers and transfer mode
// from the subcommands it reads (INPUT when the step has that DD, else SYSIN);
// raw_control never shows a password.
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "tarnwick/program_profiles/base.hpp"

namespace tarnwick {

class FTPProfile final : public ProgramProfile {
public:
    static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"FTP"};
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

namespace detail {

// The FTP client's input as the client reads it, line by line (lines end at
// every line break of text::split_records). The login is read by position,
// whatever its words spell: the host line (unless the client was given the
// host), then the user line ("userid [password]"), then, when the user line
// holds no password, the password line; a blank user or password line leaves
// the value to NETRC. OPEN host, USER id, PASS and QUOTE USER / QUOTE PASS
// start or carry a login as well. A ";" that begins a word starts a comment.
struct FtpInput {
    std::string masked;    // the input read, every password replaced by "********"
    std::string commands;  // the lines read as subcommands and their operands; every other line empty
    std::string host;      // the first host the input opens (host line or OPEN); "" when none
    std::string user;      // the first user id given (user line, USER or QUOTE USER); "" when none
    std::size_t end = 0;   // where the reading stopped: the input's size, or past the QUIT (or BYE) line
};
// Reads `input` (valid UTF-8). `host_named` tells that the client was given
// the host (in PARM, or on the TSO FTP command), so that the first line is the
// user line. With `stops_at_quit` the reading ends after a QUIT or BYE
// subcommand (the client ends there and TSO reads its own commands again).
FtpInput read_ftp_input(std::string_view input, bool host_named, bool stops_at_quit);
// The whole input with every password replaced by "********".
std::string mask_ftp_passwords(std::string_view control, bool host_named);
// Whether the FTP client's parameters (PARM, or the operands of the TSO FTP
// command) name the host: after the Language Environment options ending at
// the first "/" outside quotes and parentheses, a word that is no option
// ("-d") and comes before the "(" options.
bool ftp_names_host(std::string_view parameters);

}  // namespace detail

}  // namespace tarnwick
