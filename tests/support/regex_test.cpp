/*
 * Exercises the Regex wrapper from pattern text to result. The first tests look at how a pattern
 * is rewritten before PCRE2 gets it, so that white space, \Z and \v mean what the callers expect.
 * The later ones run searches and read the outcome through Match, by group number, group name or
 * byte offset. Failure takes two forms throughout: an absent match is an empty result, while a bad
 * pattern, an exceeded limit or a malformed subject throws. Patterns are often static, and the
 * last test shares one between threads.
 */
#include "tarnwick/support/regex.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

// Must list the same code points as the white-space table in text_test.cpp. Most entries of
// NON_SPACES sit directly beside a range given here, such as 0x08 and 0x0E around 0x09 to 0x0D, so
// a range that is one too wide or too narrow fails.
const char32_t SPACES[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,   0x1E,   0x1F,   0x20,
                           0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006,
                           0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
const char32_t NON_SPACES[] = {U'A', U'_', 0x08, 0x0E, 0x1B, 0x21, 0x84, 0x86, 0x9F, 0xA1, 0x180E, 0x200B, 0x2027,
                               0x202A, 0x2030, 0x205E, 0x2060, 0x2FFF, 0x3001, 0xFEFF, 0x1F600};

TEST(RegexTranslation, WhiteSpaceClassesFollowTheTable) {
    static const Regex space("\\s");
    static const Regex non_space("\\S");
    static const Regex in_class("^[\\s,]$");
    static const Regex not_in_class("^[^\\s*/]$");
    static const Regex non_space_in_class("^[\\S]$");
    // Each code point goes through five patterns, since \s and \S are spelled differently outside
    // a class, inside one and inside a negated one. The subject is one character long, so the
    // anchored classes have to take it whole.
    auto check = [&](char32_t cp, bool is_space) {
        const std::string s = text::to_utf8(cp);
        SCOPED_TRACE(static_cast<unsigned>(cp));
        EXPECT_EQ(space.contains(s), is_space);
        EXPECT_EQ(non_space.contains(s), !is_space);
        EXPECT_EQ(in_class.contains(s), is_space);
        EXPECT_EQ(not_in_class.contains(s), !is_space);
        EXPECT_EQ(non_space_in_class.contains(s), !is_space);
    };
    for (char32_t cp : SPACES) check(cp, true);
    for (char32_t cp : NON_SPACES) check(cp, false);
    // Members written beside \s have to survive its expansion: the comma still belongs to the
    // class, and the star is still shut out by the negated one.
    EXPECT_TRUE(in_class.contains(","));
    EXPECT_FALSE(not_in_class.contains("*"));
}

TEST(RegexTranslation, EscapesOtherThanTheTranslatedOnesStand) {
    // Backslashes are read in pairs from the left. In a\\s the first two form a literal backslash
    // and the s is a plain letter, so nothing is expanded.
    EXPECT_EQ(detail::translate_pattern("a\\\\s\\d"), "a\\\\s\\d");
    // Three backslashes and Z: the first two pair up, the third belongs to Z, and that escape
    // becomes \z.
    EXPECT_EQ(detail::translate_pattern("\\\\\\Z"), "\\\\\\z");
    EXPECT_EQ(detail::translate_pattern("[]\\s]").front(), '[');
    EXPECT_TRUE(Regex("^a\\\\s$").contains("a\\s"));  // an escaped backslash, then s
    EXPECT_FALSE(Regex("^a\\\\s$").contains("a\\ "));
    EXPECT_TRUE(Regex("^[]\\s]+$").contains("] ]"));  // "]" first in a class is a literal
    // PCRE2 itself reads \v as a class of vertical white space that includes the line feed. Here
    // it has to mean the vertical tab alone.
    EXPECT_TRUE(Regex("^\\v$").contains("\v"));
    EXPECT_FALSE(Regex("^\\v$").contains("\n"));
}

TEST(RegexAnchors, EndOfTextAndLineStarts) {
    // PCRE2's own \Z would accept the position before a final line feed; translated to \z it holds
    // at the very end and nowhere else.
    EXPECT_FALSE(Regex("A\\Z").contains("A\n"));
    EXPECT_TRUE(Regex("A\\Z").contains("A"));
    EXPECT_TRUE(Regex("A$").contains("A\n"));  // $ also matches before a final line feed
    EXPECT_FALSE(Regex("A$").contains("A\n\n"));
    // Multi-line ^ matches after every line feed, a final one included, and only there.
    EXPECT_EQ(Regex("^", Regex::MULTILINE).finditer("a\nb\rc\n").size(), 3u);
    EXPECT_FALSE(Regex("^INCLUDE", Regex::MULTILINE).contains("//X\rINCLUDE M"));
}

TEST(RegexFlags, CaseDotAndUnicodeClasses) {
    static const Regex include("^\\s*//(?:[^\\s*/][^\\s]*\\s+|\\s+)?INCLUDE\\b", Regex::IGNORECASE | Regex::MULTILINE);
    EXPECT_TRUE(include.contains("//LBL\ninclude M"));
    EXPECT_TRUE(include.contains("X\n  //  Include MEMBER=A"));
    EXPECT_FALSE(include.contains("//* INCLUDE"));
    EXPECT_FALSE(include.contains("//INCLUDES"));
    EXPECT_FALSE(Regex("a.b").contains("a\nb"));
    EXPECT_TRUE(Regex("a.b").contains("a\rb"));
    EXPECT_TRUE(Regex("a.b", Regex::DOTALL).contains("a\nb"));
    EXPECT_TRUE(Regex("^\\d+$").contains("٣٤"));         // any decimal digit
    EXPECT_TRUE(Regex("\\bÉTAPE\\b", Regex::IGNORECASE).contains("(étape)"));
    EXPECT_FALSE(Regex("\\bRUN\\b").contains("RUNé"));  // a letter of any script is a word character
}

TEST(RegexMatch, UnsetGroupIsNotAnEmptyGroup) {
    static const Regex re("(a)?(b*)(?P<tail>c)");
    // The match begins at byte 1. Group 1 is skipped and has no position, while b* takes part with
    // zero characters and so reports position 1.
    const auto m = re.search("xc");
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->matched(1));
    EXPECT_EQ(m->group_opt(1), std::nullopt);
    EXPECT_EQ(m->group(1), "");
    EXPECT_EQ(m->start(1), std::string_view::npos);
    EXPECT_TRUE(m->matched(2));
    EXPECT_EQ(m->group_opt(2), std::optional<std::string_view>(""));
    EXPECT_EQ(m->start(2), 1u);
    EXPECT_EQ(m->group("tail"), "c");
    EXPECT_EQ(re.group_index("tail"), 3);
    // An unknown name gives -1 when asked of the pattern, but throws when asked of a match.
    EXPECT_EQ(re.group_index("none"), -1);
    EXPECT_EQ(m->group_count(), 3);
    EXPECT_THROW(m->group(4), std::out_of_range);
    EXPECT_THROW(m->group("none"), std::out_of_range);
    // A trailing group that took no part is unset too.
    const auto trailing = Regex("(a)|(b)").search("a");
    ASSERT_TRUE(trailing);
    // PCRE2 reports groups up to the highest one that was set, here group 1, so group 2 lies
    // beyond that count and must still read as unset.
    EXPECT_FALSE(trailing->matched(2));
}

TEST(RegexMatch, SearchMatchFullmatch) {
    // Alternatives are tried in order, so match and search settle for "a" even where "ab" would
    // fit.
    static const Regex re("a|ab");
    EXPECT_FALSE(re.match("xab"));
    EXPECT_EQ(re.match("xab", 1)->group(), "a");
    EXPECT_EQ(re.search("xab")->start(), 1u);
    EXPECT_EQ(re.fullmatch("ab")->group(), "ab");  // backtracks to reach the end
    EXPECT_FALSE(re.fullmatch("abc"));
    // A start beyond the two bytes of the subject is no match, not an error.
    EXPECT_FALSE(re.search("ab", 3));
    EXPECT_FALSE(Regex("^b").match("ab", 1));  // ^ is the start of the text, not of the search
    // Byte offsets, convertible to code-point columns.
    const auto m = Regex("X").search("ÄéX");
    EXPECT_EQ(m->start(), 4u);
    EXPECT_EQ(text::cp_index(m->subject(), m->start()), 2u);
}

TEST(RegexMatch, ErrorsThrow) {
    EXPECT_THROW(Regex("(unclosed"), std::invalid_argument);
    // NO_START_OPT: otherwise PCRE2 sees that no "b" exists and never starts.
    static const Regex runaway("(*NO_START_OPT)(*LIMIT_MATCH=10)(a+)+b");
    // Thirty letters can be shared out between the nested repeats in a huge number of ways, so the
    // limit of 10 is soon hit. Each entry point must report that as an error, because "no match"
    // would be a wrong answer.
    EXPECT_THROW(runaway.search(std::string(30, 'a')), std::runtime_error);
    EXPECT_THROW(runaway.finditer(std::string(30, 'a')), std::runtime_error);
    EXPECT_THROW(runaway.fullmatch(std::string(30, 'a')), std::runtime_error);
    // A subject that is not UTF-8 is an error, never a match or no match.
    const std::string broken = "ABC\xC3(";
    // "C" stands before the bad byte and "Z" does not occur, so neither an early hit nor a certain
    // miss may hide the error.
    EXPECT_THROW(Regex("C").search(broken), std::runtime_error);
    EXPECT_THROW(Regex("C").finditer(broken), std::runtime_error);
    EXPECT_THROW(Regex("Z").match(broken), std::runtime_error);
}

TEST(RegexIterate, EmptyMatchesAdvanceByOneCodePoint) {
    // The empty match at 3 counts although it touches the end of the match 2 to 3, hence the two
    // dashes between b and d.
    EXPECT_EQ(Regex("x*").sub_literal("abxd", "-"), "-a-b--d-");
    // Matches fall at bytes 0, 2 and 6; stepping by bytes would cut a character in two.
    EXPECT_EQ(Regex("").sub_literal("é😀", "-"), "-é-😀-");
    EXPECT_EQ(Regex("\\b").sub_literal("ab cd", "|"), "|ab| |cd|");
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    for (const Match& m : Regex("x*").finditer("abxd")) spans.emplace_back(m.start(), m.end());
    EXPECT_EQ(spans, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 0}, {1, 1}, {2, 3}, {3, 3}, {4, 4}}));
}

TEST(RegexIterate, SubAndFindall) {
    static const Regex amp("&(\\w+)");
    EXPECT_EQ(amp.sub("&A.&B", [](const Match& m) { return "&" + std::string(m.group(1)) + "X"; }), "&AX.&BX");
    EXPECT_EQ(amp.sub_literal("&A &B &C", "&Z", 2), "&Z &Z &C");  // not rescanned, and at most 2
    EXPECT_EQ(amp.sub_literal("none", "x"), "none");
    // With one group findall returns that group, with none the whole match. An unset group gives
    // an empty string, and two groups are refused.
    EXPECT_EQ(amp.findall("&A,&BC"), (std::vector<std::string>{"A", "BC"}));
    EXPECT_EQ(Regex("\\d").findall("a1b22"), (std::vector<std::string>{"1", "2", "2"}));
    EXPECT_EQ(Regex("(a)|b").findall("ab"), (std::vector<std::string>{"a", ""}));
    EXPECT_THROW(Regex("(a)(b)").findall("ab"), std::logic_error);
}

TEST(RegexIterate, SharedPatternAcrossThreads) {
    static const Regex re("(\\w+)=(\\w*)");
    // Reports through its return value, so the expectations run on the main thread after the
    // joins.
    auto work = [] {
        for (int i = 0; i < 200; ++i) {
            const auto all = re.finditer("A=1,BB=,C=333");
            if (all.size() != 3 || all[2].group(2) != "333" || all[1].group(2) != "") return false;
        }
        return true;
    };
    // One slot per thread, so no two threads write to the same object; the joins come before the
    // slots are read.
    bool ok[4] = {};
    std::vector<std::thread> threads;
    for (bool& slot : ok) threads.emplace_back([&slot, &work] { slot = work(); });
    for (auto& t : threads) t.join();
    for (bool b : ok) EXPECT_TRUE(b);
}

}  // namespace
}  // namespace tarnwick
