#pragma once
// The catalog and VTOC utility IEHPROGM: the SCRATCH, RENAME, CATLG, UNCATLG,
// BLDG and CONNECT statements of the step's SYSIN, with a dataset event for
// each SCRATCH, CATLG and UNCATLG.
#include <array>
#include <span>
#include <string_view>

#include "tarnwick/program_profiles/base.hpp"

namespace tarnwick {

class IEHPROGMProfile final : public ProgramProfile {
public:
    static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"IEHPROGM"};
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace tarnwick
