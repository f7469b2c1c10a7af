#pragma once
// IEBDG, the test-data generator: the DD names of its DSD statements, the
// fields of its FD statements and each CREATE statement.
#include <array>
#include <span>
#include <string_view>

#include "tarnwick/program_profiles/base.hpp"

namespace tarnwick {

class IEBDGProfile final : public ProgramProfile {
public:
    static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"IEBDG"};
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace tarnwick
