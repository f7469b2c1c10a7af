#pragma once
// The z/OS FTP client in batch: host, user id, transfers and transfer mode
// from the SYSIN subcommands; raw_control never shows a password.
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
// The control text with every password replaced by "********". `host_in_parm`
// tells that PARM names the host, so that the first line holds the user id.
std::string mask_ftp_passwords(std::string_view control, bool host_in_parm);
}  // namespace detail

}  // namespace tarnwick
