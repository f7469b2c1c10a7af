#pragma once
// The sort/merge program (SORT, DFSORT, ICEMAN, SORTD): the kinds of control
// clause in the step's SYSIN, and the datasets of SORTIN and SORTOUT.
#include <array>
#include <span>
#include <string_view>

#include "tarnwick/program_profiles/base.hpp"

namespace tarnwick {

class SortProfile final : public ProgramProfile {
public:
    static constexpr std::array<std::string_view, 4> PROGRAM_NAMES{"SORT", "DFSORT", "ICEMAN", "SORTD"};
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace tarnwick
