#pragma once
// Batch REXX (IRXJCL): the exec named first in PARM, its argument string and
// the SYSEXEC library.
#include <array>
#include <span>
#include <string_view>

#include "tarnwick/program_profiles/base.hpp"

namespace tarnwick {

class IRXJCLProfile final : public ProgramProfile {
public:
    static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"IRXJCL"};
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace tarnwick
