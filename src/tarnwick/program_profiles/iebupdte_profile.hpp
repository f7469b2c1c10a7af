#pragma once
// The source-library update utility IEBUPDTE: the ADD, CHANGE, REPL and NUMBER
// "./" control statements of the step's SYSIN, and the libraries read from
// SYSUT1 and written to SYSUT2.
#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "tarnwick/program_profiles/base.hpp"

namespace tarnwick {

class IEBUPDTEProfile final : public ProgramProfile {
public:
    static constexpr std::array<std::string_view, 1> PROGRAM_NAMES{"IEBUPDTE"};
    std::span<const std::string_view> program_names() const override { return PROGRAM_NAMES; }
    ProgramAnalysis analyze(const Step& step) const override;
};

namespace detail {

// The step's input with the data records of each member (the records between
// its control statements, which begin "./" in column 1) replaced by
// replace(those records joined by "\n"); the control statements are kept.
// Records end where text::split_records ends them and are joined by "\n".
std::string with_member_data_replaced(std::string_view input,
                                      const std::function<std::string(std::string_view)>& replace);

}  // namespace detail

}  // namespace tarnwick
