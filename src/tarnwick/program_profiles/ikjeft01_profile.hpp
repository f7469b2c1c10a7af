#pragma once
// The TSO terminal monitor program in batch (IKJEFT01, IKJEFT1A, IKJEFT1B): DSN
// connections, binds, the programs the control text runs and its embedded SQL.
#include <array>
#include <span>
#include <string_view>

#include "tarnwick/program_profiles/base.hpp"
#include "tarnwick/reading/program_names.hpp"

namespace tarnwick {

class IKJEFT01Profile final : public ProgramProfile {
public:
    static constexpr const auto& PROGRAM_NAMES = detail::TSO_PROGRAM_NAMES;
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

}  // namespace tarnwick
