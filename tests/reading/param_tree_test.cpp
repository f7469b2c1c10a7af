/*
 * Checks how parameter text is cut at its commas, how DCB and SPACE operands become ordered
 * subparameters, and how validation and the typed accessors read them. One const parser serves all
 * the tests. Two tables of cases run text through parse and then validate, comparing the complete
 * entry list and message list. The separate tests that follow the tables cover what these leave
 * out: conversion to integers, equality and the debug log. Values stay as text in the map, so a
 * number too large for an accessor can still be validated.
 */
#include "tarnwick/reading/param_tree.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/log_capture.hpp"

namespace tarnwick {
namespace {

using Subs = std::vector<std::pair<std::string, SubparamValue>>;
using Texts = std::vector<std::string>;

// Taking std::string turns a literal into text before it reaches SubparamValue. Since
// SubparamValue also takes a bool, and a bare const char* converts to bool, the detour keeps the
// two kinds apart.
SubparamValue T(std::string s) { return SubparamValue{std::move(s)}; }
// Value expected for a word that stands alone, such as RLSE: the key is the word and the value
// only says that it is present.
const SubparamValue FLAG{true};

// Copies in iteration order, so comparing two Subs checks the order of the entries as well as
// their content.
Subs entries(const SubparamMap& map) { return Subs(map.begin(), map.end()); }

// Shared by all tests, which works only while the parse methods can be called on a const object.
const ParameterParser parser;

// ---- tokenizer ---------------------------------------------------------------

TEST(SplitParameters, CutsAtTopLevelCommas) {
    // Empty parts count at the front and in the middle but are dropped at the end: "A,,B" gives
    // three parts, "A,," only one. Commas inside quotes or parentheses do not cut, and a
    // parenthesis inside quotes does not nest. Whatever is left open takes in the rest of the
    // text, as the apostrophe in O'BRIEN does. A surplus ")" also stops the cutting: in
    // "A=1),B=2,(C=3" both commas stand outside balanced nesting, so the text stays whole.
    const std::vector<std::pair<std::string, Texts>> cases = {
        {"", {}},
        {"   ", {}},
        {",", {}},
        {"A,,B", {"A", "", "B"}},
        {",A", {"", "A"}},
        {"A,,", {"A"}},
        {"A, ,B", {"A", "", "B"}},
        {",'PROGRAMMER',CLASS=A", {"", "'PROGRAMMER'", "CLASS=A"}},
        {"A=1, B=2 ", {"A=1", "B=2"}},
        {"DSN=X.Y,DISP=(NEW,CATLG,DELETE)", {"DSN=X.Y", "DISP=(NEW,CATLG,DELETE)"}},
        {"A=(1,(2,3)),B", {"A=(1,(2,3))", "B"}},
        {"A='X,Y',B=2", {"A='X,Y'", "B=2"}},
        {"A='IT''S',B=1", {"A='IT''S'", "B=1"}},
        {"A='',B=1", {"A=''", "B=1"}},
        {"A=')',B=(','),C", {"A=')'", "B=(',')", "C"}},
        {"A=1 COMMENT,B=2", {"A=1 COMMENT", "B=2"}},
        {"  'x y'  ,z", {"'x y'", "z"}},
        {"A=O'BRIEN,B=1", {"A=O'BRIEN,B=1"}},
        {"A='unclosed,B=2", {"A='unclosed,B=2"}},
        {"(A,B", {"(A,B"}},
        {"A=1),B=2,(C=3", {"A=1),B=2,(C=3"}},
        {"\u3000A\u00A0,\u2003B", {"A", "B"}},  // white space beyond ASCII is stripped
    };
    // The input is streamed so that a failure names its row, since all rows share one test.
    for (const auto& [input, parts] : cases) EXPECT_EQ(parser._split_parameters(input), parts) << input;
}

// ---- DCB -----------------------------------------------------------------------

struct DCBCase {
    // Becomes the last part of the test name, so it has to be unique within the table and made of
    // letters, digits or underscores, as gtest demands.
    const char* label;
    std::string text;
    // The text without its outer pair of parentheses; inner blanks and letter case stay. An
    // opening parenthesis that is never closed is not a pair and remains.
    std::string raw;
    // Entries in the order written. Keys are trimmed and put in upper case, values only trimmed: "
    // lrecl = 80" is found under LRECL, while "fb" stays in lower case and so fails validation.
    Subs subparameters;
    // Expected result of validate, in order; empty means that nothing was objected to.
    Texts messages;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of DCBCase.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const DCBCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// The leading :: selects gtest's namespace whatever the name testing means inside tarnwick.
class DCBTable : public ::testing::TestWithParam<DCBCase> {};

TEST_P(DCBTable, ParsesAndValidates) {
    const DCBCase& c = GetParam();
    // The 3 has no bearing on parsing; it is passed in to see it come back as line_number.
    const DCBParameter dcb = parser.parse_dcb(c.text, 3);
    EXPECT_EQ(dcb.key, "DCB");
    EXPECT_EQ(dcb.line_number, 3);
    EXPECT_EQ(dcb.raw_value, c.raw);
    EXPECT_EQ(entries(dcb.subparameters), c.subparameters);
    EXPECT_EQ(dcb.validate(), c.messages);
}

// The multiple check runs for F, FB and even the unknown FX, but not for VB, and needs both
// lengths to be digits: 810 leaves 10 when divided by 80, while "+80" is no number and turns the
// check off. LRECL=0 is reported as out of range and never used as a divisor. In the long values
// 37037036703703703670 is exactly three times 12345678901234567890, so one more breaks the rule.
// With "(RECFM=FB,LRECL=80" the comma does not cut and the key becomes "(RECFM", so no check finds
// a RECFM.
INSTANTIATE_TEST_SUITE_P(
    Values, DCBTable,
    ::testing::Values(
        DCBCase{"FullDcbValid", "(RECFM=FB,LRECL=80,BLKSIZE=800)",
                "RECFM=FB,LRECL=80,BLKSIZE=800",
                {{"RECFM", T("FB")}, {"LRECL", T("80")}, {"BLKSIZE", T("800")}},
                {}},
        DCBCase{"LowerCaseRecfmInvalid", "RECFM=fb, lrecl = 80", "RECFM=fb, lrecl = 80", {{"RECFM", T("fb")}, {"LRECL", T("80")}},
                {"Invalid RECFM value: fb"}},
        DCBCase{"BlockNotMultipleOfRecord", "RECFM=FB,LRECL=80,BLKSIZE=810",
                "RECFM=FB,LRECL=80,BLKSIZE=810",
                {{"RECFM", T("FB")}, {"LRECL", T("80")}, {"BLKSIZE", T("810")}},
                {"BLKSIZE (810) should be multiple of LRECL (80) for fixed-length records"}},
        DCBCase{"VariableNeedsNoMultiple", "RECFM=VB,LRECL=84,BLKSIZE=810",
                "RECFM=VB,LRECL=84,BLKSIZE=810",
                {{"RECFM", T("VB")}, {"LRECL", T("84")}, {"BLKSIZE", T("810")}},
                {}},
        DCBCase{"RangesWithoutMultipleCheck", "LRECL=0,BLKSIZE=40000,RECFM=F",
                "LRECL=0,BLKSIZE=40000,RECFM=F",
                {{"LRECL", T("0")}, {"BLKSIZE", T("40000")}, {"RECFM", T("F")}},
                {"LRECL out of range (1-32760): 0", "BLKSIZE out of range (1-32760): 40000"}},
        DCBCase{"ZeroBlockIsMultiple", "RECFM=FB,LRECL=80,BLKSIZE=0",
                "RECFM=FB,LRECL=80,BLKSIZE=0",
                {{"RECFM", T("FB")}, {"LRECL", T("80")}, {"BLKSIZE", T("0")}},
                {"BLKSIZE out of range (1-32760): 0"}},
        DCBCase{"UnknownFixedFormatStillChecked", "RECFM=FX,LRECL=80,BLKSIZE=100",
                "RECFM=FX,LRECL=80,BLKSIZE=100",
                {{"RECFM", T("FX")}, {"LRECL", T("80")}, {"BLKSIZE", T("100")}},
                {"Invalid RECFM value: FX", "BLKSIZE (100) should be multiple of LRECL (80) for fixed-length records"}},
        DCBCase{"LeadingZeros", "LRECL=0080", "LRECL=0080", {{"LRECL", T("0080")}}, {}},
        DCBCase{"LetterIsNoNumber", "LRECL=X", "LRECL=X", {{"LRECL", T("X")}}, {}},
        DCBCase{"SignIsNoNumber", "RECFM=FB,LRECL=+80,BLKSIZE=90",
                "RECFM=FB,LRECL=+80,BLKSIZE=90",
                {{"RECFM", T("FB")}, {"LRECL", T("+80")}, {"BLKSIZE", T("90")}},
                {}},
        DCBCase{"LaterValueReplaces", "DSORG=PS,DSORG=po", "DSORG=PS,DSORG=po", {{"DSORG", T("po")}}, {"Invalid DSORG value: po"}},
        DCBCase{"PositionalPassedOver", "MODEL.DSN,RECFM=FB", "MODEL.DSN,RECFM=FB", {{"RECFM", T("FB")}}, {}},
        DCBCase{"UnclosedParenthesis", "(RECFM=FB,LRECL=80", "(RECFM=FB,LRECL=80", {{"(RECFM", T("FB,LRECL=80")}}, {}},
        DCBCase{"Empty", "", "", {}, {}},
        DCBCase{"EmptyValues", "RECFM=,DSORG=", "RECFM=,DSORG=", {{"RECFM", T("")}, {"DSORG", T("")}}, {}},
        // Values beyond 64 bits are judged and shown digit for digit.
        DCBCase{"RecordBeyond64Bits", "LRECL=099999999999999999999",
                "LRECL=099999999999999999999",
                {{"LRECL", T("099999999999999999999")}},
                {"LRECL out of range (1-32760): 99999999999999999999"}},
        DCBCase{"BlockBeyond64BitsMultiple", "RECFM=F,LRECL=80,BLKSIZE=100000000000000000000",
                "RECFM=F,LRECL=80,BLKSIZE=100000000000000000000",
                {{"RECFM", T("F")}, {"LRECL", T("80")}, {"BLKSIZE", T("100000000000000000000")}},
                {"BLKSIZE out of range (1-32760): 100000000000000000000"}},
        DCBCase{"BlockBeyond64BitsNotMultiple", "RECFM=F,LRECL=80,BLKSIZE=100000000000000000001",
                "RECFM=F,LRECL=80,BLKSIZE=100000000000000000001",
                {{"RECFM", T("F")}, {"LRECL", T("80")}, {"BLKSIZE", T("100000000000000000001")}},
                {"BLKSIZE out of range (1-32760): 100000000000000000001",
                 "BLKSIZE (100000000000000000001) should be multiple of LRECL (80) for fixed-length records"}},
        DCBCase{"BothBeyond64BitsMultiple", "RECFM=F,LRECL=12345678901234567890,BLKSIZE=37037036703703703670",
                "RECFM=F,LRECL=12345678901234567890,BLKSIZE=37037036703703703670",
                {{"RECFM", T("F")}, {"LRECL", T("12345678901234567890")}, {"BLKSIZE", T("37037036703703703670")}},
                {"LRECL out of range (1-32760): 12345678901234567890",
                 "BLKSIZE out of range (1-32760): 37037036703703703670"}},
        DCBCase{"BothBeyond64BitsNotMultiple", "RECFM=F,LRECL=12345678901234567890,BLKSIZE=37037036703703703671",
                "RECFM=F,LRECL=12345678901234567890,BLKSIZE=37037036703703703671",
                {{"RECFM", T("F")}, {"LRECL", T("12345678901234567890")}, {"BLKSIZE", T("37037036703703703671")}},
                {"LRECL out of range (1-32760): 12345678901234567890",
                 "BLKSIZE out of range (1-32760): 37037036703703703671",
                 "BLKSIZE (37037036703703703671) should be multiple of LRECL (12345678901234567890) for fixed-length "
                 "records"}},
        DCBCase{"RecordBeyond64BitsSmallBlock", "RECFM=F,LRECL=12345678901234567890,BLKSIZE=800",
                "RECFM=F,LRECL=12345678901234567890,BLKSIZE=800",
                {{"RECFM", T("F")}, {"LRECL", T("12345678901234567890")}, {"BLKSIZE", T("800")}},
                {"LRECL out of range (1-32760): 12345678901234567890",
                 "BLKSIZE (800) should be multiple of LRECL (12345678901234567890) for fixed-length records"}},
        // Decimal digits of any script are digits: LRECL=٨٠ is 80.
        DCBCase{"DigitsOfAnyScript", "RECFM=FB,LRECL=\u0668\u0660,BLKSIZE=\u0668\u0661\u0660",
                "RECFM=FB,LRECL=\u0668\u0660,BLKSIZE=\u0668\u0661\u0660",
                {{"RECFM", T("FB")}, {"LRECL", T("\u0668\u0660")}, {"BLKSIZE", T("\u0668\u0661\u0660")}},
                {"BLKSIZE (810) should be multiple of LRECL (80) for fixed-length records"}}),
    [](const ::testing::TestParamInfo<DCBCase>& info) { return std::string(info.param.label); });

// The accessors convert the stored text on demand and give nullopt, not an error, when it is no
// plain number.
TEST(DCBParameter, PropertiesReadDigitsOnly) {
    const DCBParameter dcb = parser.parse_dcb("RECFM=FB,LRECL=0080,BLKSIZE=80K,BUFNO=\u0665,DSORG=PS");
    EXPECT_EQ(dcb.recfm(), "FB");
    EXPECT_EQ(dcb.lrecl(), 80);
    // No partial reading: the K makes the whole value unusable instead of yielding 80.
    EXPECT_EQ(dcb.blksize(), std::nullopt);
    EXPECT_EQ(dcb.bufno(), 5);  // decimal digits of any script
    EXPECT_EQ(parser.parse_dcb("LRECL=\u0668\u0660").lrecl(), 80);
    // Blanks are trimmed around a value but not removed inside it, so two digits with a blank
    // between them are no number.
    EXPECT_EQ(parser.parse_dcb("LRECL=\u0668 \u0660").lrecl(), std::nullopt);
    EXPECT_EQ(parser.parse_dcb("LRECL=\u00BD").lrecl(), std::nullopt);  // numeric, but no decimal digit
    EXPECT_EQ(dcb.dsorg(), "PS");
    // Too large for 64 bits, so the accessor gives nothing, although validate still judges and
    // prints such a value.
    EXPECT_EQ(parser.parse_dcb("LRECL=99999999999999999999").lrecl(), std::nullopt);
    // A sign is refused here, unlike in SPACE quantities, where +5 and -1 are numbers.
    EXPECT_EQ(parser.parse_dcb("LRECL=-1").lrecl(), std::nullopt);

    DCBParameter changed = dcb;
    changed.subparameters.insert_or_assign("LRECL", T("90"));
    EXPECT_EQ(changed.lrecl(), 90);  // read anew at every call
    // The copy differs only in one subparameter, so equality must look into the map, and changing
    // the copy must leave the source alone.
    EXPECT_NE(changed, dcb);
    // Outer blanks and parentheses leave no trace in the result; both calls pass the same line
    // number so that it cannot make the difference.
    EXPECT_EQ(parser.parse_dcb("RECFM=FB", 1), parser.parse_dcb(" (RECFM=FB) ", 1));
}

// ---- SPACE ---------------------------------------------------------------------

struct SpaceCase {
    const char* label;
    std::string text;
    // Positional items get the made-up keys _unit, _primary, _secondary and _directory; the words
    // after the quantities are stored as flags under their upper-case names. An omitted word
    // between commas still yields a flag, with an empty key.
    Subs subparameters;
    // Expected messages in order: primary, secondary, directory. A quantity that is no integer,
    // such as X or an omitted primary, draws none.
    Texts messages;
};

// Same role as the DCB printer: failures show the operand text.
void PrintTo(const SpaceCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class SpaceTable : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(SpaceTable, ParsesAndValidates) {
    const SpaceCase& c = GetParam();
    const SPACEParameter space = parser.parse_space(c.text, 4);
    EXPECT_EQ(space.key, "SPACE");
    EXPECT_EQ(space.line_number, 4);
    // There is no raw text in these cases; the Properties test below checks raw_value instead.
    EXPECT_EQ(entries(space.subparameters), c.subparameters);
    EXPECT_EQ(space.validate(), c.messages);
}

// "(trk,1)" shows that a single quantity needs no parentheses and that the unit is put in upper
// case. A unit of digits passes as a block length, whereas BLK is refused. Primary must be above
// zero, but secondary and directory only must not be negative, so 0 fails as primary. A trailing
// comma adds no _primary entry, while "(,5)" adds an empty one, because the 5 after it has to stay
// secondary. A fourth quantity is dropped without a message.
INSTANTIATE_TEST_SUITE_P(
    Values, SpaceTable,
    ::testing::Values(
        SpaceCase{"CylindersWithRelease", "(CYL,(10,5,2),RLSE)",
                  {{"_unit", T("CYL")},
                   {"_primary", T("10")},
                   {"_secondary", T("5")},
                   {"_directory", T("2")},
                   {"RLSE", FLAG}},
                  {}},
        SpaceCase{"BlockLengthUnit", "(800,(100,50))", {{"_unit", T("800")}, {"_primary", T("100")}, {"_secondary", T("50")}}, {}},
        SpaceCase{"LowerCaseUnitOnePrimary", "(trk,1)", {{"_unit", T("TRK")}, {"_primary", T("1")}}, {}},
        SpaceCase{"EmptyFlagAndContig", "(TRK,(1,1),,CONTIG)",
                  {{"_unit", T("TRK")}, {"_primary", T("1")}, {"_secondary", T("1")}, {"", FLAG}, {"CONTIG", FLAG}},
                  {}},
        SpaceCase{"ZeroAndNegatives", "(TRK,(0,-1,-2))",
                  {{"_unit", T("TRK")}, {"_primary", T("0")}, {"_secondary", T("-1")}, {"_directory", T("-2")}},
                  {"Primary space must be > 0: 0", "Secondary space cannot be negative: -1",
                   "Directory blocks cannot be negative: -2"}},
        SpaceCase{"UnknownUnit", "(BLK,(1,1))",
                  {{"_unit", T("BLK")}, {"_primary", T("1")}, {"_secondary", T("1")}},
                  {"Invalid SPACE unit: BLK"}},
        SpaceCase{"PrimaryNotANumber", "(TRK,(X,5))", {{"_unit", T("TRK")}, {"_primary", T("X")}, {"_secondary", T("5")}}, {}},
        SpaceCase{"UnitAlone", "(TRK)", {{"_unit", T("TRK")}}, {}},
        SpaceCase{"UnitTrailingComma", "(TRK,)", {{"_unit", T("TRK")}}, {}},
        SpaceCase{"OmittedPrimary", "(TRK,(,5))", {{"_unit", T("TRK")}, {"_primary", T("")}, {"_secondary", T("5")}}, {}},
        SpaceCase{"FourthQuantityIgnored", "(TRK,(1,2,3,4))",
                  {{"_unit", T("TRK")}, {"_primary", T("1")}, {"_secondary", T("2")}, {"_directory", T("3")}},
                  {}},
        SpaceCase{"BlanksAndSigns", "( TRK , ( +5 , 10 ) , round )",
                  {{"_unit", T("TRK")}, {"_primary", T("+5")}, {"_secondary", T("10")}, {"ROUND", FLAG}},
                  {}},
        // Beyond 64 bits: a huge positive primary passes, huge negatives are shown whole.
        SpaceCase{"Beyond64Bits", "(CYL,(99999999999999999999,-99999999999999999999,-000099999999999999999999))",
                  {{"_unit", T("CYL")},
                   {"_primary", T("99999999999999999999")},
                   {"_secondary", T("-99999999999999999999")},
                   {"_directory", T("-000099999999999999999999")}},
                  {"Secondary space cannot be negative: -99999999999999999999",
                   "Directory blocks cannot be negative: -99999999999999999999"}},
        // Decimal digits of any script convert, and are shown in ASCII.
        SpaceCase{"DigitsOfAnyScript", "(\u0661\u0662,(-\u0665))",
                  {{"_unit", T("\u0661\u0662")}, {"_primary", T("-\u0665")}},
                  {"Primary space must be > 0: -5"}}),
    [](const ::testing::TestParamInfo<SpaceCase>& info) { return std::string(info.param.label); });

TEST(SPACEParameter, Properties) {
    const SPACEParameter space = parser.parse_space("( TRK , ( +5 , 10 ) , round )");
    // Only the outer parentheses go; the blanks next to them stay, although the subparameters are
    // trimmed.
    EXPECT_EQ(space.raw_value, " TRK , ( +5 , 10 ) , round ");
    EXPECT_EQ(space.unit(), "TRK");
    EXPECT_EQ(space.primary(), 5);
    EXPECT_EQ(space.secondary(), 10);
    // Only two quantities were written, so the third is absent and not zero.
    EXPECT_EQ(space.directory(), std::nullopt);
    EXPECT_TRUE(space.round());
    EXPECT_FALSE(space.rlse());
    EXPECT_FALSE(space.contig());
    // A fraction is no integer and is not cut down to 1. The secondary beside it is still read, as
    // each quantity converts on its own.
    EXPECT_EQ(parser.parse_space("(TRK,(1.5, 007 ))").primary(), std::nullopt);
    EXPECT_EQ(parser.parse_space("(TRK,(1.5, 007 ))").secondary(), 7);
    // The lowest 64-bit value must still convert; the next line goes one below it and gets
    // nullopt.
    EXPECT_EQ(parser.parse_space("(TRK,(-9223372036854775808))").primary(), INT64_MIN);
    EXPECT_EQ(parser.parse_space("(TRK,(-9223372036854775809))").primary(), std::nullopt);
}

TEST(ParameterParser, LogsSubparameterCounts) {
    // Has to exist before the parse calls, or their messages would be missed.
    testing::LogCapture capture;
    parser.parse_dcb("RECFM=FB,LRECL=80", 6);
    parser.parse_space("(TRK,(1,1),,CONTIG)", 7);
    // The second count is 5 because the empty item counts too: TRK, 1, 1, the empty flag and
    // CONTIG. The exact list also shows that each parse logs one message at this level.
    EXPECT_EQ(capture.messages("tarnwick.param_tree", LogLevel::DEBUG),
              (Texts{"parsed DCB at line 6 into 2 subparameter(s)", "parsed SPACE at line 7 into 5 subparameter(s)"}));
}

}  // namespace
}  // namespace tarnwick
