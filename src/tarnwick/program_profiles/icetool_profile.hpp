#pragma once
// ICETOOL, the DFSORT multi-operator tool: each operator statement of its
// TOOLIN data with the DD names of its FROM(...) and TO(...) operands.
#include <array>
#include <span>
#include <string_view>

#include "tarnwick/program_profiles/base.hpp"
#include "tarnwick/reading/program_names.hpp"

namespace tarnwick {

class ICETOOLProfile final : public ProgramProfile {
public:
    static constexpr const auto& PROGRAM_NAMES = detail::ICETOOL_PROGRAM_NAMES;
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace tarnwick
