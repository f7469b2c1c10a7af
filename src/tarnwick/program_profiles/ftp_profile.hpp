#pragma once
// The z/OS FTP client in batch: host, user id, transfers and transfer mode
// from the subcommands it reads (INPUT when the step has that DD, else SYSIN);
// raw_control never shows a password.
#include <array>
#include <optional>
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
// every line break of text::split_records), shown only where the reader knows
// what a line is. The login is read by position, whatever its words spell:
// the host line (unless the client was given the host), then the user line
// ("userid [password]"), then, when the user line holds no password, the
// password line; since a NETRC data set may give the user id alone, the line
// after a connection may be the password line as well. A blank user or
// password line leaves the value to NETRC. A ";" that begins a word starts a
// comment. After the login a line is shown only when it is a subcommand that
// never starts a login; OPEN, USER, PASS, ACCOUNT, PROXY and QUOTE (and every
// abbreviation of them) show at most the host, its port and the user id, and
// a word that names no subcommand may start a login, so that the lines after
// it are read as a login too. Where a line can be read several
// ways (a login or host line that spells a subcommand, a host that the client
// may or may not have been given), it is shown only as far as every reading
// shows it.
struct FtpInput {
    std::string masked;    // the input read, every line part not shown replaced by "********"
    std::string commands;  // the lines shown whole and read as subcommands and their operands; every other line empty
    std::string host;      // the first host the input opens (host line or OPEN); "" when none or masked
    std::string user;      // the first user id given (user line, USER or QUOTE USER); "" when none or masked
};
// Reads `input` (valid UTF-8). `host_named` tells that the client was given
// the host (in PARM, or on the TSO FTP command), so that the first line is the
// user line; none when the parameters cannot be read, so that both hold.
FtpInput read_ftp_input(std::string_view input, std::optional<bool> host_named);
// The whole input as read_ftp_input masks it.
std::string mask_ftp_passwords(std::string_view control, std::optional<bool> host_named);
// TSO commands (valid UTF-8) with the FTP sessions they start masked: the
// client, started by the PARM command `parm_command` or by a command in the
// text (FTP, CALL of the client, a command whose name holds a symbol, any of
// them continued over several records), reads its input from the line after
// that command up to its QUIT (or BYE); TSO then reads its commands again.
// With `input_dd` (the step has an INPUT DD) the client reads INPUT instead,
// unless a command before it may have freed that DD. A PARM command that is
// unknown (none), or whose name holds a symbol, may be any command, FTP too.
std::string mask_tso_ftp_sessions(std::string_view systsin, std::optional<std::string_view> parm_command,
                                  bool input_dd);
// The parameters of the FTP client when the TSO command starts it (FTP
// [parameters], or CALL of the load module FTP with its parameter string);
// none for any other command.
std::optional<std::string> ftp_parameters(std::string_view command);
// Whether the FTP client's parameters (PARM, or the operands of the TSO FTP
// command) name the host: after the Language Environment options ending at
// the first "/" outside quotes and parentheses, a word that is no option
// ("-d") nor an option's argument ("-p TCPIP") and comes before the "("
// options. None when that cannot be told: an option whose argument is not
// known here is followed by a word, the parameters hold a symbol, or they end
// with a TSO continuation mark ("-" or "+": the rest is on the next line).
std::optional<bool> ftp_names_host(std::string_view parameters);

}  // namespace detail

}  // namespace tarnwick
