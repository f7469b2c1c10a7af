#pragma once
// The name generator of table-driven suites: each case record carries a
// `name` (letters, digits and underscores only), which ctest shows after the
// suite's name, as in "Cases/SplitLines.AtEveryLineBreak/CrLfIsOneBreak".
#include <gtest/gtest.h>

#include <string>

namespace tarnwick::testing {

struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return std::string(info.param.name);
    }
};

}  // namespace tarnwick::testing
