#pragma once
// ICETOOL, the DFSORT multi-operator tool: each operator statement of its
// TOOLIN data with the DD names of its FROM(...) and TO(...) operands.
#include <array>
#include <span>
#include <string_view>

#include "tarnwick/program_profiles/base.hpp"

namespace tarnwick {

class ICETOOLProfile final : public ProgramProfile {
public:
    static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"ICETOOL"};
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace tarnwick
