#pragma once
// The z/OS FTP client in batch: host, user id, transfers and transfer mode
// from the subcommands it reads (INPUT when the step has that DD, else SYSIN);
// raw_control never shows a password.
#include <array>
#include <span>
#include <string_view>

#include "tarnwick/program_profiles/base.hpp"
#include "tarnwick/reading/program_names.hpp"

namespace tarnwick {

class FTPProfile final : public ProgramProfile {
public:
    static constexpr const auto& PROGRAM_NAMES = detail::FTP_PROGRAM_NAMES;
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace tarnwick
