#pragma once
// The IMS region controller (DFSRRC00, DFSRRC02): region type, application
// program and PSB from the comma-separated positions of PARM.
#include <array>
#include <span>
#include <string_view>

#include "tarnwick/program_profiles/base.hpp"

namespace tarnwick {

class DFSRRC00Profile final : public ProgramProfile {
public:
    static constexpr std::array<std::string_view, 2> PROGRAM_NAMES{"DFSRRC00", "DFSRRC02"};
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace tarnwick
