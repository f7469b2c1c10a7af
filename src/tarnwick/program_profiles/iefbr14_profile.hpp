#pragma once
// IEFBR14, the program that does nothing: the step exists for the dispositions
// of its DD statements, each counted and reported as a dataset event (a data
// set whose name holds a symbol only in the notes).
#include <array>
#include <span>
#include <string_view>

#include "tarnwick/program_profiles/base.hpp"

namespace tarnwick {

class IEFBR14Profile final : public ProgramProfile {
public:
    static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"IEFBR14"};
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace tarnwick
