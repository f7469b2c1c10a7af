#pragma once
// IEHLIST: its LISTVTOC, LISTPDS and LISTDG (LISTIDG) statements.
#include <array>
#include <span>
#include <string_view>

#include "tarnwick/program_profiles/base.hpp"

namespace tarnwick {

class IEHLISTProfile final : public ProgramProfile {
public:
    static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"IEHLIST"};
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace tarnwick
