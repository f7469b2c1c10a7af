#pragma once
// IEBDG, the test-data generator: the DD names of its DSD statements, the
// fields of its FD statements and each CREATE statement.
#include <array>
#include <span>
#include <string_view>

#include "tarnwick/program_profiles/base.hpp"
#include "tarnwick/reading/program_names.hpp"

namespace tarnwick {

class IEBDGProfile final : public ProgramProfile {
public:
    static constexpr const auto& PROGRAM_NAMES = detail::IEBDG_PROGRAM_NAMES;
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace tarnwick
