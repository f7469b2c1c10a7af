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
// every line break of text::split_records). The login is read by position,
// whatever its words spell: the host line (unless the client was given the
// host), then the user line ("userid [password]"), then, when the user line
// holds no password, the password line; a blank user or password line leaves
// the value to NETRC (or the client asks for the password on the next line).
// OPEN host, USER id, PASS and QUOTE USER / QUOTE PASS start or carry a login
// as well. A ";" that begins a word starts a comment. Where a line can be
// read two ways (a login or host line that spells a subcommand, the line
// after a blank login line, a host that the client may or may not have been
// given, a NETRC that may give the user id alone so that the line after the
// host is the password), what either reading calls a password is masked.
struct FtpInput {
    std::string masked;    // the input read, every password replaced by "********"
    std::string commands;  // the lines read as subcommands and their operands, none masked; every other line empty
    std::string host;      // the first host the input opens (host line or OPEN); "" when none or masked
    std::string user;      // the first user id given (user line, USER or QUOTE USER); "" when none or masked
};
// Reads `input` (valid UTF-8). `host_named` tells that the client was given
// the host (in PARM, or on the TSO FTP command), so that the first line is the
// user line; none when the parameters cannot be read, so that both hold.
// `netrc`: the step has a NETRC DD, so the line after the host may be the
// password.
FtpInput read_ftp_input(std::string_view input, std::optional<bool> host_named, bool netrc = false);
// The whole input with every password replaced by "********".
std::string mask_ftp_passwords(std::string_view control, std::optional<bool> host_named, bool netrc = false);
// TSO commands (valid UTF-8) with the passwords of the FTP sessions they start
// masked: the client, started by the PARM command `parm_command` or by a
// command in the text, reads its input from the line after that command up to
// its QUIT (or BYE); TSO then reads its commands again. A further FTP command
// before that QUIT may start a new login as well. A PARM command that is
// unknown (none), or whose name holds a symbol, may be any command, FTP too.
std::string mask_tso_ftp_sessions(std::string_view systsin, std::optional<std::string_view> parm_command,
                                  bool netrc = false);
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
