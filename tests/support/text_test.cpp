/*
 * Fixes the contract of the UTF-8 text helpers that work on byte strings but think in code points.
 * White space comes first, because trimming and word splitting depend on the same set; line
 * breaking has a set of its own. Then come case mapping, code-point columns and character classes.
 * The last group covers malformed input: repair turns it into valid UTF-8, and decoding steps over
 * it without reading past the end. Expected values are mostly given as tables of input and result.
 */
#include "tarnwick/support/text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.hpp"

namespace tarnwick::text {
namespace {

using Pieces = std::vector<std::string_view>;

TEST(TextSpace, ExactlyTheTwentyNineCodePoints) {
    const std::vector<char32_t> spaces = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,   0x1E,
                                          0x1F,   0x20,   0x85,   0xA0,   0x1680, 0x2000, 0x2001, 0x2002,
                                          0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A,
                                          0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    // The sweep below compares with 29, so a duplicate or a lost entry in the list has to show
    // here first.
    ASSERT_EQ(spaces.size(), 29u);
    for (char32_t cp : spaces) EXPECT_TRUE(is_space(cp)) << std::hex << static_cast<unsigned>(cp);
    int count = 0;
    // Walks the whole code space, surrogates included. Together with the loop above, a count of 29
    // proves that no further code point is accepted.
    for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) count += is_space(cp);
    EXPECT_EQ(count, 29);
    // Look-alikes that are not white space: Mongolian vowel separator, zero-width
    // space, BOM, the ASCII control just below the separators.
    for (char32_t cp : {0x180E, 0x200B, 0xFEFF, 0x1B, 0x08}) EXPECT_FALSE(is_space(cp)) << std::hex << static_cast<unsigned>(cp);
}

TEST(TextTrim, TrimsEveryWhiteSpaceButNothingElse) {
    EXPECT_EQ(trim("\x1c\t A B \u00a0\u3000"), "A B");
    EXPECT_EQ(ltrim("\u2029 x "), "x ");
    EXPECT_EQ(rtrim(" x \u205f\n"), " x");
    // U+180E is no longer white space in Unicode, so it stays at both ends.
    EXPECT_EQ(trim("\u180eX\u180e"), "\u180eX\u180e");
    EXPECT_EQ(trim(" \u00a0\u2003 "), "");
    EXPECT_EQ(rtrim("é\u00a0"), "é");  // a multi-byte letter before a multi-byte space
    // The second argument is a set of characters, not a prefix or suffix: quote and parenthesis go
    // in whatever order they come, and trimming stops at the first character outside the set.
    EXPECT_EQ(trim_chars("'(A,B)'", "'()"), "A,B");
    EXPECT_EQ(trim_chars("''", "'"), "");
}

// Blank padding of every length (records padded to their length), alone and
// behind other white space or a multi-byte space.
TEST(TextTrim, PaddingOfAnyLengthGoesToTheLastNonSpace) {
    for (std::size_t blanks = 0; blanks <= 20; ++blanks) {
        const std::string padding(blanks, ' ');
        EXPECT_EQ(rtrim(padding), "") << blanks;
        EXPECT_EQ(rtrim("//X DD" + padding), "//X DD") << blanks;
        // The blanks lie between two tabs, so a run of blanks must not end the trimming before the
        // tab in front of it is reached.
        EXPECT_EQ(rtrim("A\t" + padding + "\t"), "A") << blanks;
        EXPECT_EQ(rtrim("é\u00a0" + padding), "é") << blanks;
        // Blanks in front of the x have to stay, however many there are.
        EXPECT_EQ(rtrim(padding + "x" + padding), padding + "x") << blanks;
    }
}

// `maxsplit` is the greatest number of cuts, with -1 for no limit. The expected pieces are views
// into string literals, which outlive the test.
struct SplitCase {
    const char* name;
    std::string_view input;
    int maxsplit;
    Pieces expected;
};

class SplitWords : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitWords, LikeSplitOnWhiteSpace) {
    EXPECT_EQ(split_words(GetParam().input, GetParam().maxsplit), GetParam().expected);
}

// With one cut, "  a b  c  " loses its leading blanks, gives "a", skips the blank after it and
// returns "b  c  " untouched. When nothing but white space is left after a cut, as in "a  ", no
// empty piece is added.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitWords,
    ::testing::Values(SplitCase{"Empty", "", -1, {}}, SplitCase{"OnlyWhiteSpace", " \t ", -1, {}},
                      SplitCase{"UnicodeWhiteSpaceSeparates", "  a b\u00a0\u00a0c\x1f", -1, {"a", "b", "c"}},
                      SplitCase{"MongolianVowelSeparatorIsNoSpace", "a\u180eb c", -1, {"a\u180eb", "c"}},
                      // the rest keeps its trailing white space
                      SplitCase{"MaxSplitOneKeepsTheRest", "  a b  c  ", 1, {"a", "b  c  "}},
                      SplitCase{"MaxSplitZeroStripsTheFrontOnly", "  a b  ", 0, {"a b  "}},
                      SplitCase{"MaxSplitOneWithNothingLeft", "a  ", 1, {"a"}},
                      SplitCase{"MaxSplitTwoSplitsEveryWord", "a b c", 2, {"a", "b", "c"}},
                      SplitCase{"MaxSplitBeyondTheWords", "a b c", 5, {"a", "b", "c"}}),
    testing::CaseName());

// One input with three readings: lines without their breaks, lines with them, and records. They
// part ways at the end of the text: "a\n" is one line but two records, the second empty, and empty
// input has no line but one empty record.
struct LinesCase {
    const char* name;
    std::string_view input;
    Pieces lines;
    Pieces with_ends;
    Pieces records;
};

class SplitLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(SplitLines, AtEveryLineBreak) {
    EXPECT_EQ(splitlines(GetParam().input), GetParam().lines);
    EXPECT_EQ(splitlines(GetParam().input, true), GetParam().with_ends);
    EXPECT_EQ(split_records(GetParam().input), GetParam().records);
}

// The control-character literals are written in pieces because a hex escape runs on through every
// hex digit: "\x1c4" would be one escape, not a separator and a 4. U+001F and the no-break space
// count as white space but do not break a line.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitLines,
    ::testing::Values(LinesCase{"Empty", "", {}, {}, {""}}, LinesCase{"NoBreak", "a", {"a"}, {"a"}, {"a"}},
                      LinesCase{"TrailingLineFeedMakesNoEmptyLine", "a\n", {"a"}, {"a\n"}, {"a", ""}},
                      LinesCase{"CrLfIsOneBreak", "a\r\nb\rc\n\nd", {"a", "b", "c", "", "d"},
                                {"a\r\n", "b\r", "c\n", "\n", "d"}, {"a", "b", "c", "", "d"}},
                      LinesCase{"LfThenCrAreTwoBreaks", "a\n\r", {"a", ""}, {"a\n", "\r"}, {"a", "", ""}},
                      LinesCase{"ControlBreaksButNotUnitSeparator", "1\v2\f3\x1c" "4\x1d" "5\x1e" "6\x1f" "7",
                                {"1", "2", "3", "4", "5", "6\x1f" "7"},
                                {"1\v", "2\f", "3\x1c", "4\x1d", "5\x1e", "6\x1f" "7"},
                                {"1", "2", "3", "4", "5", "6\x1f" "7"}},
                      LinesCase{"UnicodeBreaksButNotNoBreakSpace", "a\u0085b\u2028c\u2029d\u00a0e",
                                {"a", "b", "c", "d\u00a0e"},
                                {"a\u0085", "b\u2028", "c\u2029", "d\u00a0e"}, {"a", "b", "c", "d\u00a0e"}}),
    testing::CaseName());

TEST(TextUpper, FullUnicodeUpperCasing) {
    // Upper-casing can change both the number of characters and the number of bytes. ß becomes two
    // letters, and U+0149 grows from two bytes to three, so a result cannot be written over its
    // input in place.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"dd sysin", "DD SYSIN"},
        {"straße", "STRASSE"},
        {"\ufb03x", "FFIX"},     // ligature ffi
        {"i\u0131", "II"},       // root locale: dotless i upper-cases to I, no Turkish rule for i
        {"\u01c5", "\u01c4"},    // title-case Dž
        {"\u0149", "\u02bcN"},   // ŉ
        {"é€😀", "É€😀"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(upper(input), expected) << input;
    EXPECT_TRUE(starts_with_ci_ascii("exec pgm", "EXEC"));
    // A text shorter than the prefix is simply no match.
    EXPECT_FALSE(starts_with_ci_ascii("EXE", "EXEC"));
}

TEST(TextCodePoints, ColumnsCountCodePoints) {
    // The characters start at bytes 0, 2, 5 and 9, and the text ends at 10. The byte offsets below
    // follow from this.
    const std::string_view s = "Ä€😀b";  // 2 + 3 + 4 + 1 bytes
    EXPECT_EQ(cp_length(s), 4u);
    EXPECT_EQ(cp_length(""), 0u);
    EXPECT_EQ(cp_slice(s, 1, 3), "€😀");
    EXPECT_EQ(cp_slice(s, 2), "😀b");
    // Slice ends beyond the text are cut back to its length; a start beyond it, or an end before
    // the start, gives an empty slice.
    EXPECT_EQ(cp_slice(s, 3, 99), "b");
    EXPECT_EQ(cp_slice(s, 9), "");
    EXPECT_EQ(cp_slice(s, 3, 1), "");
    EXPECT_EQ(cp_at(s, 2), U'😀');
    // Index 4 is the length, one past the last character, so there is nothing to return.
    EXPECT_EQ(cp_at(s, 4), std::nullopt);
    EXPECT_EQ(byte_offset(s, 3), 9u);
    // Positions past the end map to the end in both directions: character 7 to byte 10, and byte
    // 100 to character 4.
    EXPECT_EQ(byte_offset(s, 7), s.size());
    EXPECT_EQ(cp_index(s, 5), 2u);
    EXPECT_EQ(cp_index(s, 100), 4u);
    EXPECT_EQ(to_code_points(s), (std::vector<char32_t>{U'Ä', U'€', U'😀', U'b'}));
    std::string built;
    for (char32_t cp : to_code_points(s)) append_utf8(built, cp);
    EXPECT_EQ(built, s);
}

TEST(TextClasses, AlphanumericInAnyScript) {
    // Numbers count in each of their forms, so the fraction, the Roman numeral and the superscript
    // are accepted along with decimal digits.
    for (char32_t cp : {U'A', U'z', U'0', U'é', U'Ж', U'中', U'½', U'Ⅰ', U'٣', U'²'}) EXPECT_TRUE(is_alnum(cp)) << static_cast<unsigned>(cp);
    // Letters are category L: combining marks and circled letters are not, though Unicode calls them alphabetic.
    for (char32_t cp : {U'_', U'@', U'#', U'$', U' ', U'-', U'.', U'¬', U'\u05b0', U'\u093e', U'Ⓐ'})
        EXPECT_FALSE(is_alnum(cp)) << static_cast<unsigned>(cp);
    EXPECT_TRUE(is_decimal(U'٣'));
    EXPECT_EQ(decimal_value(U'٣'), 3);
    EXPECT_EQ(decimal_value(U'７'), 7);  // full-width seven
    EXPECT_FALSE(is_decimal(U'½'));
    // -1 marks a character without a decimal value, so a caller must test for it before doing
    // arithmetic.
    EXPECT_EQ(decimal_value(U'½'), -1);
    EXPECT_EQ(decimal_value(U'²'), -1);  // a digit, but not a decimal digit
}

TEST(TextClasses, Printable) {
    for (char32_t cp : {U' ', U'A', U'~', U'¬', U'é', U'€', U'😀'}) EXPECT_TRUE(is_printable(cp)) << static_cast<unsigned>(cp);
    // Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs other than the blank.
    for (char32_t cp : {0x00, 0x1F, 0x7F, 0x85, 0xAD, 0x200B, 0xD800, 0xE000, 0x0378, 0x2028, 0x2029, 0xA0, 0x3000})
        EXPECT_FALSE(is_printable(cp)) << std::hex << static_cast<unsigned>(cp);
}

TEST(TextRepair, ValidTextUnchangedElseLatin1) {
    // Latin-1 maps each byte to the code point of the same value. In the last case the valid é is
    // therefore read again as two characters, because a single bad byte decides for the whole
    // text.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain", "plain"},
        {"Ä€😀", "Ä€😀"},
        {"caf\xe9", "café"},
        {"\xc3(", "Ã("},                        // truncated sequence
        {"\xc0\xaf", "À¯"},                     // overlong "/"
        {"\xed\xa0\x80", "í\u00a0\u0080"},      // a surrogate
        {"\xf4\x90\x80\x80", "ô\u0090\u0080\u0080"},  // above U+10FFFF
        {"\xe2\x82", "â\u0082"},
        {"ok \xc3\xa9 then \xff", "ok Ã© then ÿ"},  // one bad byte makes the whole text Latin-1
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(repair_utf8(input), expected);
        // Validity and repair have to agree: text is valid exactly when repair leaves it as it
        // was.
        EXPECT_EQ(is_valid_utf8(input), input == expected);
        // Since a repaired text is valid, repairing it a second time changes nothing.
        EXPECT_TRUE(is_valid_utf8(repair_utf8(input)));
    }
}

TEST(TextDecode, BrokenBytesDoNotOverrun) {
    const std::string_view broken = "\xf0\x9f";  // a four-byte lead cut short
    std::size_t pos = 0;
    // The lead byte announces four bytes and two are there. The decoder answers the replacement
    // character and moves on by one byte, so a loop over broken text still makes progress and
    // ends.
    EXPECT_EQ(decode_at(broken, pos), U'\ufffd');
    EXPECT_EQ(pos, 1u);
    EXPECT_EQ(cp_length("abc"), 3u);
}

}  // namespace
}  // namespace tarnwick::text

namespace tarnwick::text {
namespace {

TEST(Lower, FullUnicodeLowerCasing) {
    EXPECT_EQ(lower("MyProc.JCL"), "myproc.jcl");
    EXPECT_EQ(lower("ÄÖÜ"), "äöü");
    // Σ has two lower-case forms, and the one at the end of a word differs. The mapping therefore
    // has to see the neighbouring letters and cannot go character by character.
    EXPECT_EQ(lower("ΣΑΣ"), "σας");  // final sigma
}

// Every ASCII byte, at every position of a text longer than eight bytes,
// maps as it does alone; a character outside ASCII after the first eight
// bytes is still mapped in full.
TEST(CaseMapping, AsciiBytesMapAloneAtAnyPosition) {
    std::string all;
    for (int c = 1; c < 0x80; ++c) all += static_cast<char>(c);
    // Shifts 0 to 7 put each byte at every offset within a group of eight, so code that handles
    // eight bytes at once is tried in each of its positions.
    for (std::size_t shift = 0; shift < 8; ++shift) {
        const std::string text = std::string(shift, '.') + all;
        // The expected texts are built with plain ASCII arithmetic, independent of the functions
        // under test.
        std::string up = text, down = text;
        for (char& c : up)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        for (char& c : down)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        EXPECT_EQ(upper(text), up) << shift;
        EXPECT_EQ(lower(text), down) << shift;
    }
    // Here ß begins at byte 17, after two full groups of eight ASCII bytes. A fast path for ASCII
    // must still hand over to the full mapping at that point.
    EXPECT_EQ(upper("abcdefghijkl straße"), "ABCDEFGHIJKL STRASSE");
    // The final sigma needs its context even when ASCII text comes before the word.
    EXPECT_EQ(lower("ABCDEFGHIJKL ΣΑΣ"), "abcdefghijkl σας");
}

}  // namespace
}  // namespace tarnwick::text
