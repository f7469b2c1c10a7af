#pragma once
// The binder (IEWL, HEWL): its INCLUDE, ENTRY, NAME, LIBRARY and ALIAS
// control statements and the output module named by SYSLMOD.
#include <array>
#include <span>
#include <string_view>

#include "tarnwick/program_profiles/base.hpp"

namespace tarnwick {

class BinderProfile final : public ProgramProfile {
public:
    static constexpr std::array<std::string_view, 2> PROGRAM_NAMES{"IEWL", "HEWL"};
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace tarnwick
