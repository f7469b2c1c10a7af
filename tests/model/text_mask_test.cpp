// A mask built from a list of secret values: a value of three characters or
// more is hidden wherever it appears, a shorter one only where it stands whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarnwick/model/text_mask.hpp"

namespace tarnwick {
namespace {

std::string masked(const std::vector<std::string>& values, std::string text) {
    detail::make_text_mask(values)->mask(text);
    return text;
}

TEST(TextMask, HidesEachValueWhereverItStands) {
    EXPECT_EQ(masked({"SECRET93", "HOSTPW"}, "PASS SECRET93;XSECRET93Y HOSTPW"),
              "PASS ********;X********Y ********");
    // Overlapping and touching values are hidden as one.
    EXPECT_EQ(masked({"ABCD", "CDEF"}, "xABCDEFx"), "x********x");
    EXPECT_EQ(masked({"SECRET"}, "nothing to hide"), "nothing to hide");
    EXPECT_EQ(masked({}, "PASS SECRET93"), "PASS SECRET93");
}

TEST(TextMask, HidesAShortValueOnlyStandingWhole) {
    EXPECT_EQ(masked({"PW"}, "PW=PW,XPWX"), "********=********,XPWX");
}

}  // namespace
}  // namespace tarnwick
