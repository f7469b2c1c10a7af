#pragma once
// The DB2 batch programs that run SQL read from their input (DSNTEP2,
// DSNTEP4, DSNTIAD): the programs their control text runs and its embedded SQL.
#include <array>
#include <span>
#include <string_view>

#include "tarnwick/program_profiles/base.hpp"

namespace tarnwick {

class DB2BatchProfile final : public ProgramProfile {
public:
    static constexpr std::array<std::string_view, 3> PROGRAM_NAMES{"DSNTEP2", "DSNTEP4", "DSNTIAD"};
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace tarnwick
