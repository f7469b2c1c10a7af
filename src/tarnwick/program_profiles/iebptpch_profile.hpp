#pragma once
// IEBPTPCH, the print/punch utility: its mode, the members it selects, TITLE
// and RECORD statements, and the dataset SYSUT1 reads.
#include <array>
#include <span>
#include <string_view>

#include "tarnwick/program_profiles/base.hpp"
#include "tarnwick/reading/program_names.hpp"

namespace tarnwick {

class IEBPTPCHProfile final : public ProgramProfile {
public:
    static constexpr const auto& PROGRAM_NAMES = detail::IEBPTPCH_PROGRAM_NAMES;
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace tarnwick
