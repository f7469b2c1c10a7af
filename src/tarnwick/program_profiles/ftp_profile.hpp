#pragma once
// The z/OS FTP client in batch: host, user id, transfers and transfer mode
// from the subcommands it reads (INPUT when the step has that DD, else SYSIN);
// raw_control never shows a password.
#include <array>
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
// The FTP client's input with every password replaced by "********": on the
// login lines (from the host line up to the first subcommand, and after OPEN,
// USER, PASS, QUOTE USER and QUOTE PASS) nothing but the host and the user id
// is shown; subcommands, whole or abbreviated (BIN, STAT), are never masked.
// `host_named` tells that the client was given the host (in PARM, or on the
// TSO FTP command), so that the first line holds the user id.
std::string mask_ftp_passwords(std::string_view control, bool host_named);
// Whether the FTP client's parameters (PARM, or the operands of the TSO FTP
// command) name the host: after the Language Environment options ending at
// the first "/" outside quotes and parentheses, a word that is no option
// ("-d") and comes before the "(" options.
bool ftp_names_host(std::string_view parameters);
}  // namespace detail

}  // namespace tarnwick
