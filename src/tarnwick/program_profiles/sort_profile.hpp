#pragma once
// The sort/merge program (SORT, DFSORT, ICEMAN, SORTD): the kinds of control
// clause in the step's SYSIN, and the datasets of SORTIN and SORTOUT.
#include <array>
#include <span>
#include <string_view>

#include "tarnwick/program_profiles/base.hpp"
#include "tarnwick/reading/program_names.hpp"

namespace tarnwick {

class SortProfile final : public ProgramProfile {
public:
    static constexpr const auto& PROGRAM_NAMES = detail::SORT_PROGRAM_NAMES;
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace tarnwick
