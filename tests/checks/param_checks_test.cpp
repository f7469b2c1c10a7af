/*
 * Holds the DISP and dataset-name validators to their exact answers: the validity flag plus the
 * full lists of errors and warnings, wording and order included. A few direct tests cover how
 * results are built and which values are listed as valid. Two tables then feed one parameterised
 * test each, where a row's input goes through a single validate call and the three result fields
 * are compared.
 */
#include "tarnwick/checks/param_checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

using Texts = std::vector<std::string>;

// Expected results are aggregates in the order is_valid, errors, warnings. The kinds valid and
// invalid fix the flag by themselves, so invalid({}) is false with no error to show for it.
// from_errors derives the flag: an empty error list gives true even with a warning, {"e"} gives
// false.
TEST(ValidationResult, ConstructorsDecideValidityFromTheirKindOrErrors) {
    EXPECT_EQ(ValidationResult::valid(), (ValidationResult{true, {}, {}}));
    EXPECT_EQ(ValidationResult::valid({"w"}), (ValidationResult{true, {}, {"w"}}));
    EXPECT_FALSE(ValidationResult::invalid({}).is_valid);
    EXPECT_EQ(ValidationResult::from_errors({}, {"w"}), (ValidationResult{true, {}, {"w"}}));
    EXPECT_EQ(ValidationResult::from_errors({"e"}), (ValidationResult{false, {"e"}, {}}));
}

// The same sorted lists end the error messages expected below, so their order is part of the
// wording. PASS is the one value that the normal list has and the abnormal list lacks.
TEST(DISPValidator, ValidValueListsAreSortedMembers) {
    EXPECT_EQ(DISPValidator::VALID_STATUS_STR(), "MOD, NEW, OLD, SHR");
    EXPECT_EQ(DISPValidator::VALID_NORMAL_TERM_STR(), "CATLG, DELETE, KEEP, PASS, UNCATLG");
    EXPECT_EQ(DISPValidator::VALID_ABNORMAL_TERM_STR(), "CATLG, DELETE, KEEP, UNCATLG");
    EXPECT_FALSE(DISPValidator::VALID_ABNORMAL_TERM().count("PASS"));
}

struct DispCase {
    const char* name;
    std::string value;
    bool valid;
    Texts errors;
    Texts warnings;
};

// Each list constant starts with the period and blank that follow a rejected token, so a row just
// appends it: "XYZ" + STATUS_LIST.
const std::string STATUS_LIST = ". Valid values: MOD, NEW, OLD, SHR";
const std::string NORMAL_LIST = ". Valid values: CATLG, DELETE, KEEP, PASS, UNCATLG";
const std::string ABNORMAL_LIST = ". Valid values: CATLG, DELETE, KEEP, UNCATLG";
const std::string NEW_PASS = "DISP=(NEW,PASS) - consider using CATLG or KEEP for permanent datasets";

class DispTable : public ::testing::TestWithParam<DispCase> {};

TEST_P(DispTable, ErrorsAndWarnings) {
    const DispCase& c = GetParam();
    const ValidationResult result = DISPValidator::validate(c.value);
    EXPECT_EQ(result.is_valid, c.valid);
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(result.warnings, c.warnings);
}

// Blanks, case and one enclosing pair of parentheses do not count, and an empty position is
// accepted: " ( new , catlg ) " passes as NEW,CATLG. Only one pair comes off, so "((NEW))" leaves
// the bad status "(NEW)", and an unclosed parenthesis stays on its token. Three commas make four
// parts, which earns a warning and no error; a fourth part is not judged.
INSTANTIATE_TEST_SUITE_P(
    DISPValidator, DispTable,
    ::testing::Values(
        DispCase{"Omitted", "", true, {}, {}},
        DispCase{"EmptyParentheses", "()", true, {}, {}},
        DispCase{"BlanksOnly", "   ", true, {}, {}},
        DispCase{"LowerCaseWithBlanks", " ( new , catlg ) ", true, {}, {}},
        DispCase{"EmptyStatus", "(,CATLG)", true, {}, {}},
        DispCase{"EmptyStatusNoParentheses", ",DELETE", true, {}, {}},
        DispCase{"EmptyNormal", "NEW,,DELETE", true, {}, {}},
        DispCase{"NewPass", "NEW,PASS", true, {}, {NEW_PASS}},
        DispCase{"NewPassDelete", "(NEW,PASS,DELETE)", true, {}, {NEW_PASS}},
        DispCase{"ModPass", "MOD,PASS", true, {}, {}},
        DispCase{"PassIsNoAbnormal", "NEW,CATLG,PASS", false, {"Invalid DISP abnormal termination: PASS" + ABNORMAL_LIST}, {}},
        DispCase{"ThreeBadTokens", "XYZ,FOO,BAR", false,
                 {"Invalid DISP status: XYZ" + STATUS_LIST, "Invalid DISP normal termination: FOO" + NORMAL_LIST,
                  "Invalid DISP abnormal termination: BAR" + ABNORMAL_LIST},
                 {}},
        DispCase{"FourParts", "OLD,KEEP,KEEP,ANYTHING", true, {},
                 {"DISP has 4 parameters, expected 1-3. Extra parameters will be ignored."}},
        DispCase{"ThreeCommas", ",,,", true, {}, {"DISP has 4 parameters, expected 1-3. Extra parameters will be ignored."}},
        DispCase{"DoubledParentheses", "((NEW))", false, {"Invalid DISP status: (NEW)" + STATUS_LIST}, {}},
        DispCase{"UnclosedParenthesis", "(NEW,CATLG", false, {"Invalid DISP status: (NEW" + STATUS_LIST}, {}},
        DispCase{"FullUpperCasing", "(stra\xc3\x9f" ")", false, {"Invalid DISP status: STRASS" + STATUS_LIST}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows are positional and may stop after errors, as the later members have defaults. A row that
// sets allow_gdg must therefore spell out warnings and allow_temporary before it, as
// GenerationRefused does.
struct DsnCase {
    const char* name;
    std::string dsn;
    bool valid;
    Texts errors;
    Texts warnings = {};
    bool allow_temporary = true;
    bool allow_gdg = true;
};

class DsnTable : public ::testing::TestWithParam<DsnCase> {};

TEST_P(DsnTable, ErrorsAndWarnings) {
    const DsnCase& c = GetParam();
    // Both flags are bool, so swapping them would still compile; TemporaryRefused and
    // GenerationRefused each clear just one of them and would then fail.
    const ValidationResult result = DatasetNameValidator::validate(c.dsn, c.allow_temporary, c.allow_gdg);
    EXPECT_EQ(result.is_valid, c.valid);
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(result.warnings, c.warnings);
}

// Gives n one-letter qualifiers, 2n - 1 characters long: qualifiers(23) has 45, so that row gets
// the length error along with the warning about the count.
std::string qualifiers(int n) {
    std::string out = "A";
    for (int i = 1; i < n; ++i) out += ".A";
    return out;
}

const std::string NAME_44 = "ABCDEFGH.ABCDEFGH.ABCDEFGH.ABCDEFGH.ABCDEFGH";  // 8*5 + 4 = 44

// The && marker and the suffix from the last parenthesis come off before length and qualifiers are
// judged, so a 44-character name still fits with either. "A(1).B" thus has the suffix "(1).B",
// which is refused, while "A.B(+1)(0)" loses "(0)" and keeps a bad qualifier "B(+1)". Its invalid
// characters are listed in character order, not in the order they appear.
INSTANTIATE_TEST_SUITE_P(
    DatasetNameValidator, DsnTable,
    ::testing::Values(
        DsnCase{"Empty", "", false, {"Dataset name is empty"}},
        DsnCase{"BlanksOnly", "   ", false, {"Dataset name has no qualifiers"}},
        DsnCase{"MarkerAlone", "&&", false, {"Dataset name has no qualifiers"}},
        DsnCase{"TemporaryRefused", "&&", false, {"Temporary datasets (&&) not allowed: &&"}, {}, false},
        DsnCase{"Temporary", "&&TEMP", true, {}},
        DsnCase{"SingleLevel", "PAYROLL", true, {}, {"Single-level dataset name: PAYROLL. Consider using multi-level names."}},
        DsnCase{"SingleLevelQuotedAsWritten", " payroll ", true, {},
                {"Single-level dataset name:  payroll . Consider using multi-level names."}},
        DsnCase{"LowerCase", "sys1.proclib", true, {}},
        DsnCase{"GenerationPlus", "A.B(+1)", true, {}},
        DsnCase{"GenerationZero", "A.B(0)", true, {}},
        DsnCase{"GenerationMinus", "A.B(-12)", true, {}},
        DsnCase{"GenerationRefused", "A.B(+1)", false, {"GDG datasets not allowed: A.B(+1)"}, {}, true, false},
        // A member name belongs to a partitioned dataset: valid, whatever allow_gdg says.
        DsnCase{"MemberName", "LIB.PDS(MEMBER)", true, {}},
        DsnCase{"MemberNameLowerCase", "lib.pds(mem#1)", true, {}},
        DsnCase{"MemberWithGenerationsRefused", "LIB.PDS(MEMBER)", true, {}, {}, true, false},
        DsnCase{"MemberTooLong", "LIB.PDS(MEMBER123)", false, {"Invalid GDG generation: (MEMBER123)"}},
        DsnCase{"MemberStartsWithDigit", "LIB.PDS(1MEMBER)", false, {"Invalid GDG generation: (1MEMBER)"}},
        DsnCase{"UnclosedGeneration", "A.B(+1", false, {"Invalid GDG generation: (+1"}},
        DsnCase{"SplitAtLastParenthesis", "A(1).B", false, {"Invalid GDG generation: (1).B"}},
        DsnCase{"TwoSuffixes", "A.B(+1)(0)", false, {"Qualifier 'B(+1)' contains invalid characters: (, ), +"}},
        DsnCase{"Exactly44", NAME_44, true, {}},
        DsnCase{"TemporaryAnd44", "&&" + NAME_44, true, {}},
        DsnCase{"GenerationAnd44", NAME_44 + "(+1)", true, {}},
        DsnCase{"TooLong", NAME_44 + "A", false,
                {"Dataset name too long: 45 characters (max 44)", "Qualifier 'ABCDEFGHA' too long: 9 characters (max 8)"}},
        DsnCase{"EmptyMiddleQualifier", "A..B", false, {"Empty qualifier at position 2"}},
        DsnCase{"EmptyFirstQualifier", ".A", false, {"Empty qualifier at position 1"}},
        DsnCase{"EmptyLastQualifier", "A.", false, {"Empty qualifier at position 2"}},
        DsnCase{"QualifierTooLong", "ABCDEFGHI.X", false, {"Qualifier 'ABCDEFGHI' too long: 9 characters (max 8)"}},
        DsnCase{"DigitFirst", "1ABC.X", false, {"Qualifier '1ABC' must start with A-Z, $, #, or @"}},
        DsnCase{"HyphenFirst", "-ABC.X", false, {"Qualifier '-ABC' must start with A-Z, $, #, or @"}},
        DsnCase{"NationalCharacters", "$A.@B", true, {}},
        DsnCase{"SymbolIsNotATemporary", "&HLQ.DATA", false, {"Qualifier '&HLQ' must start with A-Z, $, #, or @"}},
        DsnCase{"Ampersand", "A&B.C", false, {"Qualifier 'A&B' contains invalid characters: &"}},
        // The whole qualifier must match: a line break is no part of a name.
        DsnCase{"LineBreakInQualifier", "A\n.B", false, {"Qualifier 'A\n' contains invalid characters: \n"}},
        DsnCase{"NonAsciiLetterFirst", "\xc3\x89T\xc3\x89.X", false,
                {"Qualifier '\xc3\x89T\xc3\x89' contains invalid characters: \xc3\x89"}},
        DsnCase{"TwentyThreeQualifiers", qualifiers(23), false, {"Dataset name too long: 45 characters (max 44)"},
                {"Dataset has 23 qualifiers. This is unusual (typical: 2-5)."}},
        DsnCase{"DigitFirstSingleLevel", "1ABC", false, {"Qualifier '1ABC' must start with A-Z, $, #, or @"},
                {"Single-level dataset name: 1ABC. Consider using multi-level names."}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DatasetNameValidator, TwentyTwoPeriodsGiveTwentyThreeEmptyQualifiers) {
    // Parentheses matter here: std::string{22, '.'} would be a string of two characters. At 22
    // characters the name is under the length limit, so the only errors are the 23 empty
    // qualifiers, numbered from 1.
    const ValidationResult result = DatasetNameValidator::validate(std::string(22, '.'));
    // Stops the test before back() could be called on an empty list.
    ASSERT_EQ(result.errors.size(), 23u);
    EXPECT_EQ(result.errors.back(), "Empty qualifier at position 23");
    EXPECT_EQ(result.warnings, Texts{"Dataset has 23 qualifiers. This is unusual (typical: 2-5)."});
}

}  // namespace
}  // namespace tarnwick
