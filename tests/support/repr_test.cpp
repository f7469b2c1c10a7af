#include "tarnwick/support/repr.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarnwick {
namespace {

TEST(Repr, TextForms) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "''"},
        {"SHR", "'SHR'"},
        {"O'HARE", "\"O'HARE\""},               // an apostrophe and no double quote
        {"A'B\"C", "'A\\'B\"C'"},               // both: apostrophes, the apostrophe escaped
        {"SAY \"HI\"", "'SAY \"HI\"'"},
        {"C:\\DIR", "'C:\\\\DIR'"},
        {"a\tb\nc\rd", "'a\\tb\\nc\\rd'"},
        {std::string_view("\0\x1f\x7f", 3), "'\\x00\\x1f\\x7f'"},
        {"\u0085\u00a0\u00ad", "'\\x85\\xa0\\xad'"},            // Cc, Zs other than the blank, Cf
        {"\u200b\u2028\u3000\ue000\u0378", "'\\u200b\\u2028\\u3000\\ue000\\u0378'"},
        {"\U000f0000\U000e0001", "'\\U000f0000\\U000e0001'"},
        {"¬é€ 😀", "'¬é€ 😀'"},                                  // printable characters stand as they are
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(repr(input), expected);
}

TEST(Repr, ListsFlagsAndNone) {
    EXPECT_EQ(repr(std::vector<std::string>{"NEW", "CATLG"}), "['NEW', 'CATLG']");
    EXPECT_EQ(repr(std::vector<std::string>{}), "[]");
    EXPECT_EQ(repr(std::vector<std::string>{"O'X", ""}), "[\"O'X\", '']");
    EXPECT_EQ(repr(true), "True");
    EXPECT_EQ(repr(false), "False");
    EXPECT_EQ(repr(std::optional<std::string>{}), "None");
    EXPECT_EQ(repr(std::optional<std::string>{"X"}), "'X'");
}

TEST(Repr, LiteralsAndStringsPickTheTextForm) {
    // A literal must not convert to bool, a std::string must not be ambiguous.
    EXPECT_EQ(repr("SHR"), "'SHR'");
    EXPECT_EQ(repr(std::string("SHR")), "'SHR'");
}

}  // namespace
}  // namespace tarnwick
