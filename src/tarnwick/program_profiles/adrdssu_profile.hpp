#pragma once
// ADRDSSU (DFSMSdss): each command of its SYSIN data with the first
// DATASET(INCLUDE(...)) list that belongs to it (also written DS(INCL(...))),
// always noted in the long form.
#include <array>
#include <span>
#include <string_view>

#include "tarnwick/program_profiles/base.hpp"

namespace tarnwick {

class ADRDSSUProfile final : public ProgramProfile {
public:
    static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"ADRDSSU"};
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace tarnwick
