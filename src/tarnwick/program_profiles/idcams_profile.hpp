#pragma once
// Access Method Services (IDCAMS): the DELETE, DEFINE, REPRO, ALTER and LISTCAT
// commands of the step's SYSIN, in their full and abbreviated forms, read as
// IDCAMS reads them (comments, continued records, IF ... THEN), with a dataset
// event for each entry deleted and each object defined.
#include <array>
#include <span>
#include <string_view>

#include "tarnwick/program_profiles/base.hpp"

namespace tarnwick {

class IDCAMSProfile final : public ProgramProfile {
public:
    static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"IDCAMS"};
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace tarnwick
