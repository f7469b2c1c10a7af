/*
 * Fixes which strings count as positional parameter keys and how parameter values are written back
 * as JCL text.
 */
#include "tarnwick/model/statement.hpp"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

TEST(PositionalKeys, BuiltKeysAreRecognisedAndNothingElse) {
    EXPECT_TRUE(is_positional_key(positional_key(0)));
    EXPECT_TRUE(is_positional_key(positional_key(12)));
    // A leading zero, as in _pos01, is refused, as are a sign, a blank and upper case.
    for (std::string_view key : {"_pos", "_pos01", "_posA", "_POS0", "POS0", "DSN", "_pos-1", "_pos 1"})
        EXPECT_FALSE(is_positional_key(key)) << key;
}

TEST(ParamToJcl, WritesJclForm) {
    EXPECT_EQ(param_to_jcl(std::string("SHR")), "SHR");
    EXPECT_EQ(param_to_jcl(std::vector<std::string>{"TRK", "(1,1)"}), "(TRK,(1,1))");
    EXPECT_EQ(param_to_jcl(std::vector<std::string>{}), "()");
    EXPECT_EQ(param_to_jcl(true), "");
}

}  // namespace
}  // namespace tarnwick
