#pragma once
// The copy utilities IEBGENER, IEBCOPY and ICEGENER: the dataset read from
// SYSUT1 (or its in-stream data) and the one written to SYSUT2 (or SYSOUT);
// IEBCOPY reads instead the DDs that its COPY statements name (INDD, OUTDD).
#include <array>
#include <span>
#include <string_view>

#include "tarnwick/program_profiles/base.hpp"
#include "tarnwick/reading/program_names.hpp"

namespace tarnwick {

class IEBGENERProfile final : public ProgramProfile {
public:
    static constexpr const auto& PROGRAM_NAMES = detail::IEBGENER_PROGRAM_NAMES;
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

class IEBCOPYProfile final : public ProgramProfile {
public:
    static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"IEBCOPY"};
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

class ICEGENERProfile final : public ProgramProfile {
public:
    static constexpr const auto& PROGRAM_NAMES = detail::ICEGENER_PROGRAM_NAMES;
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

namespace detail {
// The analysis of a SYSUT1 -> SYSUT2 copy, reported under `program`: a
// "reads "/"writes " note for each of the two DDs that names a data set (a
// name holding a symbol included, and marked), with an event when the
// lifecycle tracks that dataset; a note for in-stream SYSUT1 data and for a
// SYSOUT SYSUT2.
ProgramAnalysis _copy_utility_analysis(const Step& step, std::string_view program);
}  // namespace detail

}  // namespace tarnwick
