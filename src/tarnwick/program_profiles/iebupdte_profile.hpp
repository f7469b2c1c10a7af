#pragma once
// The source-library update utility IEBUPDTE: the ADD, CHANGE, REPL and NUMBER
// "./" control statements of the step's SYSIN, and the libraries read from
// SYSUT1 and written to SYSUT2.
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "tarnwick/program_profiles/base.hpp"
#include "tarnwick/reading/program_names.hpp"

namespace tarnwick {

class IEBUPDTEProfile final : public ProgramProfile {
public:
    static constexpr const auto& PROGRAM_NAMES = detail::IEBUPDTE_PROGRAM_NAMES;
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace tarnwick
