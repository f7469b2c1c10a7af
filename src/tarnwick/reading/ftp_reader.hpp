#pragma once
// The reader of FTP client input: what the z/OS FTP client reads, line by
// line, shown only where the reader knows what a line is; and the TSO
// commands around the FTP sessions that a TSO step starts.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/model/job_model.hpp"
#include "tarnwick/model/text_mask.hpp"

namespace tarnwick::detail {

// A byte range [begin, end) of a text that the reader masks.
using MaskedPart = ValueMatcher::Span;

// The FTP client's input as the client reads it, line by line (lines end at
// every line break of text::split_records), shown only where the reader knows
// what a line is. The login is read by position, whatever its words spell:
// the host line (unless the client was given the host), then the user line
// ("userid [password]"), then, when the user line holds no password, the
// password line; since a NETRC data set may give the user id alone, the line
// after a connection may be the password line as well. A blank user or
// password line leaves the value to NETRC. A ";" that begins a word starts a
// comment; a line read while a user or password prompt is pending is read
// both as the value, whatever it starts with, and without its comment (a
// comment line then leaves the prompt pending). After the login a line is shown
// only when it is a subcommand that never starts a login; OPEN, USER, PASS,
// ACCOUNT, PROXY and QUOTE (and every abbreviation of them) show at most the
// host, its port and the user id. A word that names no subcommand is masked;
// the client rejects it and reads the next line as a subcommand. Where a line
// can be read several ways (a login or host line that spells a subcommand, a
// host that the client may or may not have been given), it is shown only as
// far as every reading shows it; a port only on a line that every reading
// takes for the host line.
struct FtpInput {
    std::string masked;    // the input read, every line part not shown replaced by MASK
    std::string commands;  // the lines shown whole and read as subcommands and their operands; every other line empty
    std::string host;      // the first host the input opens (host line or OPEN); "" when none or masked
    std::string user;      // the first user id given (user line, USER or QUOTE USER); "" when none or masked
    std::size_t masked_lines = 0;  // the lines of which a part is masked
    std::vector<MaskedPart> masked_parts;  // the parts of the input replaced by the mask, in order, apart
    // The lines that some reading takes for a line of a login (the host, user
    // or password line, OPEN, USER, PASS, ACCOUNT, PROXY, QUOTE), in order: a
    // value that a symbol brings there may hold the login's secret part
    // (a blank in it makes more words of the line).
    std::vector<MaskedPart> login_lines;
};
// Reads `input` (valid UTF-8). `host_named` tells that the client was given
// the host (in PARM, or on the TSO FTP command), so that the first line is the
// user line; none when the parameters cannot be read, so that both hold.
FtpInput read_ftp_input(std::string_view input, std::optional<bool> host_named);
// The whole input as read_ftp_input masks it.
std::string mask_ftp_passwords(std::string_view control, std::optional<bool> host_named);
// Text that a step writes into a data set or file, which the FTP client may
// read at any point of its input (the data set may be concatenated to
// another, extended, or replace lines of a member), or TSO may read as its
// commands: read as FTP input whose first line may be the host line, a login
// line, a subcommand or a TSO command.
FtpInput read_written_ftp_input(std::string_view data);
// The masked_parts of read_written_ftp_input, kept on each thread for the
// texts it read last (a road reads the same text several times).
std::vector<MaskedPart> written_parts(std::string_view data);

// The parameters a step passes to its program (_step_parm) as far as the
// step alone tells them: none where they cannot be read, and for a step of a
// procedure's body read as written, whose call may replace them (PARM.STEP=).
std::optional<std::string> step_parameters(const Step& step, std::string_view list_separator);

// The commands of a TSO step (IKJEFT01 and its aliases) with the FTP
// sessions they may start masked. TSO runs the PARM command first (`parm`:
// the PARM, or the data PARMDD names; none when it is unknown), then the
// commands of SYSTSIN, each without its comments ("/* ... */"). A command
// starts the client when it is FTP or CALL of the client (with its
// parameters), and may start it, its host given or not, when it is not shown
// harmless: only the commands known to run no other command (the data set and
// session commands, the z/OS UNIX file copies, the DFSMShsm commands, DSN,
// CALL of a named program that is not the client) are; WHEN, ISPSTART,
// TSOEXEC, EXEC, OSHELL, BPXBATCH, a CLIST or REXX exec and a name holding a
// symbol are not. DSN reads every line after it up to its END: a line it does
// not know it rejects, and only its RUN of a program that is not named, or is
// the client, may start the client. The client reads its input from the line
// after the command that starts it up to its QUIT (or BYE), or from the INPUT
// DD when the step has one and no command before it may have freed that DD;
// TSO then reads its commands again. In every command, whatever it is, the
// value of a keyword that sets a password or a password phrase (RACF's
// PASSWORD(...) and PHRASE(...), by any abbreviation of two letters or more)
// is masked.
struct TsoInput {
    std::string parm_command;      // the PARM command (valid UTF-8), its passwords masked; "" when none or unknown
    std::string systsin;           // the SYSTSIN commands, the FTP sessions and passwords masked
    std::size_t masked_lines = 0;  // the SYSTSIN lines of which a part is masked
    std::vector<MaskedPart> masked_parts;  // the parts of the SYSTSIN text (_inline_text) masked, in order
    std::vector<MaskedPart> login_lines;   // the SYSTSIN lines of a login (FtpInput::login_lines)
    bool may_run_ftp = false;      // some command may start the client (SYSTSIN not in-stream: unknown commands)
};
TsoInput read_tso_input(const Step& step, const std::optional<std::string>& parm);
// The parts of one TSO command (one record) that read_tso_input masks
// whatever the command: the values of the keywords that set a password or a
// password phrase.
std::vector<MaskedPart> password_parts(std::string_view command);

// The parameters of the FTP client when the TSO command starts it (FTP
// [parameters], or CALL of the load module FTP with its parameter string);
// none for any other command.
std::optional<std::string> ftp_parameters(std::string_view command);
// The upper-case load-module name that one TSO CALL operand names, or none:
// the member of *(MEMBER), DATASET(MEMBER) or LIBRARY(MEMBER) (TSO adds the
// prefix and .LOAD to a name without apostrophes), a bare name; a data set
// without a member, or with a member name that cannot be one, names none.
std::optional<std::string> _resolve_call_target(std::string_view raw);

// Whether the FTP client's parameters (PARM, or the operands of the TSO FTP
// command) name the host: after the Language Environment options ending at
// the first "/" outside quotes and parentheses, a word that is no option
// ("-d") nor an option's argument ("-p TCPIP") and comes before the "("
// options. None when that cannot be told: an option whose argument is not
// known here is followed by a word, the parameters hold a symbol, or they end
// with a TSO continuation mark ("-" or "+": the rest is on the next line).
std::optional<bool> ftp_names_host(std::string_view parameters);

}  // namespace tarnwick::detail
