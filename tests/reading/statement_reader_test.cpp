/*
 * Checks the statement reader from a raw line down to its operands, and two scans that run over a
 * whole text. parse_statement turns a line into a type, a name and a parameter map, unless a
 * registered plugin claims the line first. The operand text then goes through a balance check,
 * which throws on an open quote or a wrong parenthesis, and is split into keyword and positional
 * entries, with repeated keywords reported as warnings. The INCLUDE and JCLLIB scans take the raw
 * text and need no parsed statements. The plugin registry outlives a single test, so tests that
 * fill it must clear it.
 */
#include "tarnwick/reading/statement_reader.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "support/log_capture.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/plugin_registry.hpp"

namespace tarnwick {
namespace {

using Entries = std::vector<std::pair<std::string, ParamValue>>;

// T makes a text value and L a list value. They are not interchangeable, even for one item:
// X=('IT''S') is expected as L({"IT'S"}), PARM='IT''S' as T("IT'S").
ParamValue T(std::string s) { return ParamValue{std::move(s)}; }
// Items are written as they are stored: outer quotes removed, but an inner group such as (1,1)
// kept as one text with its parentheses.
ParamValue L(std::vector<std::string> items) { return ParamValue{std::move(items)}; }
// The value of a bare * or DATA, operands that are present without having a text.
const ParamValue TRUE_FLAG{true};
// Key of a positional operand. The index counts keywords too: in A,B=1,C the operand C is P(2),
// not P(1).
std::string P(std::size_t i) { return positional_key(i); }

// Copies the map into a vector in iteration order, so that EXPECT_EQ compares the order of the
// parameters as well as their content.
Entries entries(const ParamMap& params) { return Entries(params.begin(), params.end()); }

// ---- parse_statement -------------------------------------------------------

struct StatementCase {
    const char* label;
    // Columns count from 1, and some rows are measured to end exactly at column 80. In
    // Column72NotBlank, 13 characters and 58 blanks fill columns 1-71, so the X lands in 72 and
    // the eight digits in 73-80.
    std::string line;
    // Empty when the line gives no statement at all, as for a comment or a delimiter. A bare // is
    // different: it gives a statement of type NULL.
    std::optional<Statement> expected;
};

// Builds an expected statement. The default line number is the 7 that ReadsLine passes to the
// parser, and the parameters are inserted in the order written, which is the order the comparison
// expects.
Statement S(std::string type, std::string name, Entries params = {}, int line_number = 7) {
    Statement s{.type = std::move(type), .name = std::move(name), .parameters = {}, .line_number = line_number,
                .warnings = {}};
    for (auto& [key, value] : params) s.parameters.insert_or_assign(key, value);
    return s;
}

// An 80-column record: `statement` padded with blanks to column 72, then the
// sequence field in columns 73-80.
std::string numbered(std::string statement, std::string_view sequence = "00000100") {
    // resize pads a short statement and would cut one longer than 72 characters, so callers pass
    // shorter ones. For "//" it adds 70 blanks, and the default sequence of eight digits makes 80.
    // A sequence of nine makes 81, which the LineLongerThan80 row needs.
    statement.resize(72, ' ');
    return statement + std::string(sequence);
}

// The quotes make blanks at either end of the line visible in a failure message.
void PrintTo(const StatementCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class ParseStatementTable : public ::testing::TestWithParam<StatementCase> {};

// For an unknown operation, one blank after the word is taken as the separator and further ones
// stay in _raw: `//S1 FOO   A=B` leaves "  A=B", with two blanks. The text then ends at the next
// blank, so a comment after it is dropped.
TEST_P(ParseStatementTable, ReadsLine) {
    const StatementCase& c = GetParam();
    const std::optional<Statement> got = parse_statement(c.line, 7);
    // ASSERT, because both optionals are dereferenced below; if just one of them were empty, the
    // test must not go on.
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.line;
    // Both are empty at this point, so there is nothing left to compare.
    if (!got) return;
    EXPECT_EQ(got->type, c.expected->type);
    EXPECT_EQ(got->name, c.expected->name);
    EXPECT_EQ(entries(got->parameters), entries(c.expected->parameters));
    EXPECT_EQ(got->line_number, 7);
    // No row repeats a keyword, the case that leads to warnings, so each statement must come back
    // without any.
    EXPECT_TRUE(got->warnings.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseStatementTable,
    ::testing::Values(
        // Nothing to read.
        StatementCase{"Empty", "", std::nullopt}, StatementCase{"WhiteSpace", " \t ", std::nullopt},
        StatementCase{"Comment", "//* NOTE", std::nullopt},
        StatementCase{"IndentedComment", "   //* NOTE", std::nullopt},
        StatementCase{"Delimiter", "/*", std::nullopt},
        StatementCase{"DelimiterWithText", "/* END OF DATA", std::nullopt},
        // A non-ASCII white space as the third character.
        StatementCase{"DelimiterWithIdeographicSpace", "/*\u3000X", std::nullopt},
        // A record with a blank name field and no operation continues nothing
        // here: its first word is an unknown operation.
        StatementCase{"NamelessUnknownOperation", "// LIST CONTENTS OF DUMP FILE",
                      S("UNKNOWN", "", {{"_raw", T("CONTENTS")}, {"_statement_type", T("LIST")}})},
        StatementCase{"LeftOverContinuation", "//  PGM=X,REGION=0M",
                      S("UNKNOWN", "", {{"_raw", T("")}, {"_statement_type", T("PGM=X,REGION=0M")}})},
        StatementCase{"UnknownOperationOperandsKeepBlanks", "// COND=(4,LT)  S1 EXEC",
                      S("UNKNOWN", "", {{"_raw", T(" S1")}, {"_statement_type", T("COND=(4,LT)")}})},
        StatementCase{"MisspeltOperation", "//S1 EXCE PGM=X",
                      S("UNKNOWN", "S1", {{"_raw", T("PGM=X")}, {"_statement_type", T("EXCE")}})},
        // JES control statements.
        StatementCase{"JesStatement", "/*JOBPARM LINES=100", S("JES", "JOBPARM", {{"_raw", T("LINES=100")}})},
        StatementCase{"JesVerbAlone", "/*jobparm", S("JES", "jobparm", {{"_raw", T("")}})},
        StatementCase{"JesOperandsKeepInnerBlanks", "/*ROUTE  PRINT  RMT1",
                      S("JES", "ROUTE", {{"_raw", T("PRINT  RMT1")}})},
        // Null statement.
        StatementCase{"NullStatement", "//", S("NULL", "")},
        StatementCase{"NullStatementWithBlanks", "//   ", S("NULL", "")},
        // Labels and operations.
        StatementCase{"NamelessExec", "// EXEC PGM=X", S("EXEC", "", {{"PGM", T("X")}})},
        StatementCase{"LabelledExec", "//STEP1 EXEC PGM=IEFBR14", S("EXEC", "STEP1", {{"PGM", T("IEFBR14")}})},
        StatementCase{"OnlyOperationUpperCased", "//step1 exec pgm=x", S("EXEC", "step1", {{"PGM", T("x")}})},
        StatementCase{"NamelessSet", "//SET X=1", S("SET", "", {{"X", T("1")}})},
        StatementCase{"LabelledSet", "//S1   SET   X=1", S("SET", "S1", {{"X", T("1")}})},
        StatementCase{"SetQuotedBlank", "//s1 set x='a b'", S("SET", "s1", {{"X", T("a b")}})},
        // A word in column 3 followed by an operation is a label, even one that
        // spells an operation; without a label the first word is the operation.
        StatementCase{"OperationWordAsLabel", "//DD DD DSN=A", S("DD", "DD", {{"DSN", T("A")}})},
        StatementCase{"OutputAsDdLabel", "//OUTPUT   DD SYSOUT=A", S("DD", "OUTPUT", {{"SYSOUT", T("A")}})},
        StatementCase{"XmitAsExecLabel", "//XMIT     EXEC PGM=IKJEFT01", S("EXEC", "XMIT", {{"PGM", T("IKJEFT01")}})},
        StatementCase{"JcllibAsJcllibLabel", "//JCLLIB JCLLIB ORDER=A", S("JCLLIB", "JCLLIB", {{"ORDER", T("A")}})},
        StatementCase{"NamelessOperationBeforeOperationWord", "// DD DD=X", S("DD", "", {{"DD", T("X")}})},
        StatementCase{"NamelessIfBeforeOperationWord", "// IF (DD.RC = 0) THEN",
                      S("IF", "", {{P(0), T("(DD.RC = 0) THEN")}})},
        StatementCase{"PendAlone", "//PEND", S("PEND", "")},
        StatementCase{"ExecWithoutOperands", "//S1 EXEC", S("EXEC", "S1")},
        StatementCase{"LabelledNull", "//X NULL", S("NULL", "X")},
        StatementCase{"ExecTrailingBlanks", "//S1 EXEC   ", S("EXEC", "S1")},
        // The long s upper-cases to S: "ſET" is the SET operation.
        StatementCase{"LongSSet", "//S1 \u017FET X=1", S("SET", "S1", {{"X", T("1")}})},
        // Unrecognised operations.
        StatementCase{"LabelAlone", "//LABEL", S("UNKNOWN", "LABEL", {{"_raw", T("")}, {"_statement_type", T("")}})},
        StatementCase{"UnknownOperation", "//S1 FOO   A=B",
                      S("UNKNOWN", "S1", {{"_raw", T("  A=B")}, {"_statement_type", T("FOO")}})},
        StatementCase{"TabThenWord", "//\tFOO", S("UNKNOWN", "FOO", {{"_raw", T("")}, {"_statement_type", T("")}})},
        // Only a blank separates the fields: a tab keeps "S1\tEXEC" together as the label.
        StatementCase{"TabIsNoFieldSeparator", "//S1\tEXEC PGM=X",
                      S("UNKNOWN", "S1\tEXEC", {{"_raw", T("")}, {"_statement_type", T("PGM=X")}})},

        // The comment field: after the first blank outside quotes.
        StatementCase{"JobComment", "//CMTJOB   JOB (ACCT),'CMT TEST',CLASS=A     THIS IS THE JOB CARD",
                      S("JOB", "CMTJOB", {{P(0), T("(ACCT)")}, {P(1), T("CMT TEST")}, {"CLASS", T("A")}})},
        StatementCase{"ExecComment", "//STEP1    EXEC PGM=IEFBR14   DELETE OLD FILES",
                      S("EXEC", "STEP1", {{"PGM", T("IEFBR14")}})},
        StatementCase{"SysoutComment", "//DD2      DD SYSOUT=*  PRINT", S("DD", "DD2", {{"SYSOUT", T("*")}})},
        StatementCase{"InStreamDdComment", "//SYSIN    DD *   CONTROL CARDS FOLLOW",
                      S("DD", "SYSIN", {{"*", TRUE_FLAG}})},
        StatementCase{"BlankInsideQuotesIsOperand", "//S1 EXEC PGM=X,PARM='A B C'  RUN IT",
                      S("EXEC", "S1", {{"PGM", T("X")}, {"PARM", T("A B C")}})},
        // An apostrophe in a comment opens nothing.
        StatementCase{"ApostropheInComment", "//DD1 DD DSN=A  IT'S MINE", S("DD", "DD1", {{"DSN", T("A")}})},
        StatementCase{"SetComment", "//S1 SET X=1  THE FIRST", S("SET", "S1", {{"X", T("1")}})},
        StatementCase{"UnknownOperationComment", "//S1 FOO   A=B  SOMETHING",
                      S("UNKNOWN", "S1", {{"_raw", T("  A=B")}, {"_statement_type", T("FOO")}})},
        // IF runs to THEN, blanks included; after THEN comes the comment.
        StatementCase{"IfCommentAfterThen", "//CHK IF (STEP1.RC = 0) THEN  RUN WHEN CLEAN",
                      S("IF", "CHK", {{P(0), T("(STEP1.RC = 0) THEN")}})},
        StatementCase{"IfThenAfterParenthesis", "// IF (RC=0)then CHECK", S("IF", "", {{P(0), T("(RC=0)then")}})},
        StatementCase{"IfThenInsideStepNameIsNoThen", "// IF (THEN.RC=0) THEN X",
                      S("IF", "", {{P(0), T("(THEN.RC=0) THEN")}})},
        // No operands at all: everything after the operation is a comment.
        StatementCase{"ElseComment", "//         ELSE   OTHERWISE, THIS", S("ELSE", "")},
        StatementCase{"EndifComment", "//CHKEND   ENDIF  END OF CHECK", S("ENDIF", "CHKEND")},
        StatementCase{"PendComment", "//         PEND   END OF PROC (X", S("PEND", "")},

        // Sequence numbers in columns 73-80 are no part of the statement.
        StatementCase{"NumberedNullStatement", numbered("//"), S("NULL", "")},
        StatementCase{"NumberedLabelAlone", numbered("//LABEL"),
                      S("UNKNOWN", "LABEL", {{"_raw", T("")}, {"_statement_type", T("")}})},
        StatementCase{"NumberedExec", numbered("//STEP1    EXEC PGM=IEFBR14"),
                      S("EXEC", "STEP1", {{"PGM", T("IEFBR14")}})},
        StatementCase{"NumberedJes", numbered("/*JOBPARM LINES=100", "JP000300"),
                      S("JES", "JOBPARM", {{"_raw", T("LINES=100")}})},
        // Not a sequence field: a blank inside columns 73-80, a line longer than
        // 80 columns, or column 72 not blank.
        StatementCase{"BlankInColumns73To80", numbered("/*JOBPARM L=1", "0000 100"),
                      S("JES", "JOBPARM", {{"_raw", T(numbered("/*JOBPARM L=1", "0000 100").substr(10))}})},
        StatementCase{"LineLongerThan80", numbered("/*JOBPARM L=1", "000001000"),
                      S("JES", "JOBPARM", {{"_raw", T(numbered("/*JOBPARM L=1", "000001000").substr(10))}})},
        // A quoted operand that runs over column 72 keeps its columns.
        StatementCase{"QuotedOperandOverColumn72", "//S1 EXEC PGM=X,PARM='" + std::string(49, 'A') + " BCDEFGH'",
                      S("EXEC", "S1", {{"PGM", T("X")}, {"PARM", T(std::string(49, 'A') + " BCDEFGH")}})},
        StatementCase{"Column72NotBlank", "/*JOBPARM L=1" + std::string(58, ' ') + "X00000100",
                      S("JES", "JOBPARM", {{"_raw", T("L=1" + std::string(58, ' ') + "X00000100")}})}),
    [](const ::testing::TestParamInfo<StatementCase>& info) { return std::string(info.param.label); });

// The message quotes the line without its outer blanks, so "  X  " is reported as X. The error
// carries the line number but no column, since the line as a whole is refused.
TEST(ParseStatement, RefusesLinesWithoutSlashes) {
    for (const auto& [line, message] : std::vector<std::pair<std::string, std::string>>{
             {"DATA LINE", "Invalid JCL statement (must start with //): DATA LINE"},
             {"  X  ", "Invalid JCL statement (must start with //): X"}}) {
        try {
            parse_statement(line, 3);
            // ADD_FAILURE rather than FAIL, so that the remaining lines are still tried when one
            // does not throw.
            ADD_FAILURE() << line;
        } catch (const JCLSyntaxError& e) {
            EXPECT_EQ(std::string(e.what()), message);
            EXPECT_EQ(e.line_number(), 3);
            EXPECT_FALSE(e.column_number().has_value());
        }
    }
}

// Two degrees of bad operands: a repeated keyword still gives a statement, with the warning stored
// on it, while a parenthesis left open throws and gives no statement.
TEST(ParseStatement, KeepsOperandWarningsAndRaisesOnImbalance) {
    const auto statement = parse_statement("//DD1 DD DISP=SHR,DISP=OLD", 5);
    ASSERT_TRUE(statement);
    EXPECT_EQ(statement->warnings,
              std::vector<std::string>{"Line 5: duplicate parameter 'DISP' (previous value 'SHR' overwritten by 'OLD')"});
    EXPECT_THROW(parse_statement("//DD1 DD DISP=(NEW,CATLG", 5), JCLSyntaxError);
}

// Stands in for a real plugin. It claims a line that contains PLUG, answers with the one result
// fixed at construction, and notes what it was handed, so that a test can see whether the line
// arrived unaltered.
class LinePlugin : public StatementPlugin {
public:
    explicit LinePlugin(std::optional<Statement> answer) : answer_(std::move(answer)) {}
    bool handles(std::string_view line) const override { return line.find("PLUG") != std::string_view::npos; }
    std::optional<Statement> parse_statement(std::string_view line, int line_number) const override {
        seen_line = std::string(line);
        seen_number = line_number;
        return answer_;
    }
    // Mutable because parse_statement is const in the interface, yet has to note its arguments
    // here.
    mutable std::string seen_line;
    mutable int seen_number = 0;

private:
    // An empty optional is a full answer too: the line is claimed and yields no statement.
    std::optional<Statement> answer_;
};

class PluginHook : public ::testing::Test {
protected:
    // Runs after a failed ASSERT as well. Without it, a plugin left in the registry would claim
    // lines with PLUG in tests that run later in the same process.
    void TearDown() override { get_plugin_registry().clear(); }
};

TEST_F(PluginHook, ClaimedLineIsAnsweredByThePlugin) {
    // The test keeps its own shared pointer to the plugin, so it can read the noted line and
    // number after the call.
    auto plugin = std::make_shared<LinePlugin>(S("CUSTOM", "P", {}, 9));
    get_plugin_registry().register_plugin(plugin);
    // Has no slashes, so the built-in reader would refuse it. The plugin must therefore be asked
    // before that check, and it must get the line with the blanks at both ends.
    const auto got = parse_statement("  NOT JCL PLUG  ", 9);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->type, "CUSTOM");
    EXPECT_EQ(plugin->seen_line, "  NOT JCL PLUG  ");
    EXPECT_EQ(plugin->seen_number, 9);
    // Unclaimed lines go the built-in way.
    EXPECT_EQ(parse_statement("//S1 EXEC PGM=X", 9)->type, "EXEC");
}

TEST_F(PluginHook, PluginAnsweringNoneWins) {
    get_plugin_registry().register_plugin(std::make_shared<LinePlugin>(std::nullopt));
    // The line is a valid EXEC statement to the built-in reader, so an empty result can come from
    // the plugin alone. Its empty answer is final and does not mean "try the next way".
    EXPECT_FALSE(parse_statement("//S1 EXEC PGM=PLUG", 1).has_value());
}

// ---- operand dictionary ------------------------------------------------------

struct OperandCase {
    const char* label;
    std::string text;
    // In order of first appearance. A repeated keyword takes the new value but keeps its old
    // place: B=1,A=2,B=3 gives B with 3, then A with 2.
    Entries expected;
};

void PrintTo(const OperandCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class OperandTable : public ::testing::TestWithParam<OperandCase> {};

TEST_P(OperandTable, BuildsDictionary) {
    // Called without a warning list, so a row with a repeated keyword shows nothing but the
    // resulting dictionary.
    EXPECT_EQ(entries(detail::_parse_parameters(GetParam().text, 1)), GetParam().expected) << GetParam().text;
}

// A comma at the end adds no operand, but one at the start leaves an empty positional: in
// ,'PROGRAMMER',CLASS=A the name is P(1). DATA is a flag when alone or directly before a comma;
// with a blank before the comma it becomes a positional text, as does * in *,DLM=$$. Quotes
// protect commas but not the search for the equals sign: 'A=B' splits into the key 'A and the
// value B', each with one apostrophe left.
INSTANTIATE_TEST_SUITE_P(
    Operands, OperandTable,
    ::testing::Values(
        OperandCase{"Empty", "", {}}, OperandCase{"Blanks", "   ", {}}, OperandCase{"LoneComma", ",", {}},
        OperandCase{"LoneAsterisk", " * ", {{"*", TRUE_FLAG}}},
        OperandCase{"AsteriskWithDelimiter", "*,DLM=$$", {{P(0), T("*")}, {"DLM", T("$$")}}},
        OperandCase{"DataAnyCase", "data", {{"DATA", TRUE_FLAG}}},
        OperandCase{"DataWithDelimiter", "DATA,DLM=$$", {{"DATA", TRUE_FLAG}, {"DLM", T("$$")}}},
        OperandCase{"DataWithLoneComma", "DATA,", {{"DATA", TRUE_FLAG}}},
        OperandCase{"DataBlankComma", "DATA ,DLM=$$", {{P(0), T("DATA")}, {"DLM", T("$$")}}},
        OperandCase{"PositionalIndexCountsKeywords", "A,B=1,C", {{P(0), T("A")}, {"B", T("1")}, {P(2), T("C")}}},
        OperandCase{"OmittedFirstPositional", ",'PROGRAMMER',CLASS=A",
                    {{P(0), T("")}, {P(1), T("PROGRAMMER")}, {"CLASS", T("A")}}},
        OperandCase{"TrailingComma", "A,B,", {{P(0), T("A")}, {P(1), T("B")}}},
        OperandCase{"KeyStrippedAndUpperCased", "dsn = x", {{"DSN", T("x")}}},
        OperandCase{"ListWithEmptyItem", "DISP=(,CATLG,DELETE)", {{"DISP", L({"", "CATLG", "DELETE"})}}},
        OperandCase{"EmptyList", "DISP=()", {{"DISP", L({})}}},
        OperandCase{"InnerGroupStaysOneItem", "SPACE=(TRK,(1,1))", {{"SPACE", L({"TRK", "(1,1)"})}}},
        OperandCase{"ListOfGroups", "COND=((4,LT),(8,GE))", {{"COND", L({"(4,LT)", "(8,GE)"})}}},
        OperandCase{"ListTrailingComma", "X=(A,B,)", {{"X", L({"A", "B"})}}},
        OperandCase{"ListQuotedComma", "X=('A,B',C)", {{"X", L({"A,B", "C"})}}},
        OperandCase{"ListDoubledApostrophe", "X=('IT''S')", {{"X", L({"IT'S"})}}},
        OperandCase{"QuotedValueWithComma", "PARM='A=B,C'", {{"PARM", T("A=B,C")}}},
        OperandCase{"QuotedValueDoubledApostrophe", "PARM='IT''S'", {{"PARM", T("IT'S")}}},
        OperandCase{"EmptyQuotedValue", "PARM=''", {{"PARM", T("")}}},
        OperandCase{"ParenthesisedPositional", "(A=B)", {{P(0), T("(A=B)")}}},
        OperandCase{"RelationalOperatorsArePositional", "RC<=4,X\u00AC=Y",
                    {{P(0), T("RC<=4")}, {P(1), T("X\u00AC=Y")}}},
        OperandCase{"EmptyKey", "=X", {{"", T("X")}}},
        OperandCase{"QuotedPositionalWithEquals", "'A=B'", {{"'A", T("B'")}}},
        OperandCase{"DoubleEquals", "A==B", {{"A", T("=B")}}},
        OperandCase{"KeyWithRelationalOperator", "A<=B=C", {{"A<=B", T("C")}}},
        OperandCase{"RepeatedKeywordKeepsPlace", "B=1,A=2,B=3", {{"B", T("3")}, {"A", T("2")}}},
        OperandCase{"FullUpperCasingOfKeys", "\u00DFx=1", {{"SSX", T("1")}}},
        OperandCase{"NonAsciiKeyBeforeEquals", "\u00C4\u00D6=X", {{"\u00C4\u00D6", T("X")}}}),
    [](const ::testing::TestParamInfo<OperandCase>& info) { return std::string(info.param.label); });

TEST(OperandDictionary, DuplicateWarnings) {
    struct Case {
        std::string text;
        // One entry for each overwrite, so three DISP operands give two warnings.
        std::vector<std::string> warnings;
    };
    // The old value is shown as stored, the new one as written. With DISP given three times, the
    // first warning shows the new text '(NEW,CATLG)' and the second shows the same value as the
    // list ['NEW', 'CATLG']. In the same way a flag appears as True, and an old text that contains
    // an apostrophe is put in double quotes. Password keywords are masked on both sides, whether
    // the value is a text or a list.
    const std::vector<Case> cases = {
        {"DISP=SHR,DISP=(NEW,CATLG)",
         {"Line 12: duplicate parameter 'DISP' (previous value 'SHR' overwritten by '(NEW,CATLG)')"}},
        {"DISP=SHR,DISP=(NEW,CATLG),DISP=OLD",
         {"Line 12: duplicate parameter 'DISP' (previous value 'SHR' overwritten by '(NEW,CATLG)')",
          "Line 12: duplicate parameter 'DISP' (previous value ['NEW', 'CATLG'] overwritten by 'OLD')"}},
        {"A='IT''S',A=B", {"Line 12: duplicate parameter 'A' (previous value \"IT'S\" overwritten by 'B')"}},
        {"DATA,DATA=X", {"Line 12: duplicate parameter 'DATA' (previous value True overwritten by 'X')"}},
        {"a=1,A= 'x' ", {"Line 12: duplicate parameter 'A' (previous value '1' overwritten by ''x'')"}},
        // Secrets never reach a warning.
        {"PASSWORD=OLDPW,PASSWORD=NEWPW",
         {"Line 12: duplicate parameter 'PASSWORD' (previous value '********' overwritten by '********')"}},
        {"newpass=(A,B),NEWPASS=C",
         {"Line 12: duplicate parameter 'NEWPASS' (previous value '********' overwritten by '********')"}},
    };
    for (const Case& c : cases) {
        // A new list for each case, so that the warnings of one text cannot count towards the
        // next.
        std::vector<std::string> warnings;
        detail::_parse_parameters(c.text, 12, &warnings);
        EXPECT_EQ(warnings, c.warnings) << c.text;
    }
    // Without a list the dictionary is the same and nothing is kept.
    EXPECT_EQ(entries(detail::_parse_parameters("DISP=SHR,DISP=(NEW,CATLG)", 12)),
              (Entries{{"DISP", L({"NEW", "CATLG"})}}));
}

TEST(OperandDictionary, LogsCountOnlyWhenItSplits) {
    testing::LogCapture capture;
    for (const char* text : {"", "*", "DATA", "DATA,DLM=$$", "DATA,", ",", "A,B"})
        detail::_parse_parameters(text, 4);
    // Seven texts but four log lines: "", "*" and "DATA" are answered before any splitting. The
    // others count the entries made, the DATA flag included, so "DATA,DLM=$$" gives 2, "DATA,"
    // gives 1, "," gives 0 and "A,B" gives 2.
    EXPECT_EQ(capture.messages("tarnwick.statement_reader", LogLevel::DEBUG),
              (std::vector<std::string>{"parsed 2 parameter(s) at line 4", "parsed 1 parameter(s) at line 4",
                                        "parsed 0 parameter(s) at line 4", "parsed 2 parameter(s) at line 4"}));
}

// An equals sign that ends a relational operator, such as <=, >=, != or ^=, does not separate a
// key from its value. In A<=B=C the first one is passed over and the answer is 4. A==B answers 1:
// the first sign splits, and the second goes to the value.
TEST(OperandDictionary, FindKeywordEq) {
    // The answer is a code-point index: "\u00C4\u00D6=X" has its "=" at index 2 (byte 4).
    const std::vector<std::pair<std::string, std::optional<std::size_t>>> cases = {
        {"COND=(4,LT)", 4}, {"RC<=4", std::nullopt}, {"A\u00AC=B", std::nullopt}, {"A==B", 1},
        {"A<=B=C", 4},      {"=X", 0},              {"ABC", std::nullopt},        {"", std::nullopt},
        {"A~=B!=C>=D^=E", std::nullopt},            {"\u00C4\u00D6=X", 2},          {"\u00C4\u00AC=B=C", 4},
        {"\u20AC\u20AC\u20AC\u20AC=1", 4}};
    // Four euro signs take twelve bytes in UTF-8, so a byte index would give 12 where the last
    // case expects 4.
    for (const auto& [part, expected] : cases) EXPECT_EQ(detail::_find_keyword_eq(part), expected) << part;
}

// The content comes without its outer parentheses. An empty item at the front stays, because
// position has meaning in DISP=(,CATLG,DELETE), but empty ones at the end are dropped: "A,," gives
// A alone. Commas inside quotes or an inner group do not split, so TRK,(1,1) has two items.
TEST(OperandDictionary, ListParameter) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {",CATLG,DELETE", {"", "CATLG", "DELETE"}},
        {"A,B,", {"A", "B"}},
        {"", {}},
        {"A,,", {"A"}},
        {"(4,LT),(8,GE)", {"(4,LT)", "(8,GE)"}},
        {"TRK,(1,1)", {"TRK", "(1,1)"}},
        {"'A,B', 'C''D' ", {"A,B", "C'D"}},
        {"A),B,(C", {"A),B,(C"}},  // below depth 0 no comma splits until "(" brings it back
    };
    for (const auto& [content, expected] : cases)
        EXPECT_EQ(detail::_parse_list_parameter(content), expected) << content;
}

TEST(OperandDictionary, Unquote) {
    EXPECT_EQ(detail::unquote("'IT''S'"), "IT'S");
    // A single apostrophe is the first and the last character at once, and still gives an empty
    // text, the same as a pair.
    EXPECT_EQ(detail::unquote("'"), "");
    EXPECT_EQ(detail::unquote("''"), "");
    // Six apostrophes: the outer two go, and the four left are two doubled pairs, which become
    // two.
    EXPECT_EQ(detail::unquote("''''''"), "''");
    EXPECT_EQ(detail::unquote("'\u00E9t\u00E9'"), "\u00E9t\u00E9");
}

// ---- balance check ---------------------------------------------------------

struct BalanceCase {
    const char* label;
    std::string text;
    std::string message;  // empty: the text passes
    // Counted from 1, and compared just for rows that expect an error.
    int column = 0;
};

void PrintTo(const BalanceCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class BalanceTable : public ::testing::TestWithParam<BalanceCase> {};

// Belongs to a parenthesis left open, which a cut-off line can cause. A stray closing parenthesis
// and an unclosed quote are reported without it.
const std::string HINT =
    " (statement may have been truncated at column 71 \u2014 use JCL continuation lines to break long statements "
    "across multiple records)";
const std::string PARENS = "Unmatched parentheses in parameter: ";
const std::string QUOTE = "Unclosed quote in parameter: ";

TEST_P(BalanceTable, ReportsFirstImbalance) {
    const BalanceCase& c = GetParam();
    // An empty message marks a text that must pass; such a row ends here because there is no error
    // to inspect.
    if (c.message.empty()) {
        EXPECT_NO_THROW(detail::_check_param_balance(c.text, 0)) << c.text;
        return;
    }
    try {
        detail::_check_param_balance(c.text, 0);
        ADD_FAILURE() << "no error for " << c.text;
    } catch (const JCLSyntaxError& e) {
        EXPECT_EQ(std::string(e.what()), c.message);
        EXPECT_EQ(e.line_number(), 0);
        // column_number() is an optional, so an error without a column fails this comparison too.
        EXPECT_EQ(e.column_number(), c.column) << c.text;
    }
}

// A stray closing parenthesis is reported where it stands: column 6 in A=(B)),C. For an open one
// the column is that of the earliest left unclosed: in A=((B) the closing one pairs with column 4,
// so column 3 remains. In A=('B) the quote in column 4 swallows the closing parenthesis, and the
// quote is reported instead. In 'A'' the last two apostrophes are a doubled pair inside the text,
// so the quote from column 1 is still open.
INSTANTIATE_TEST_SUITE_P(
    Texts, BalanceTable,
    ::testing::Values(BalanceCase{"Empty", "", ""}, BalanceCase{"NoQuotesOrParentheses", "A=B,C", ""},
                      BalanceCase{"ParenthesisInsideQuotes", "A='B('", ""},
                      BalanceCase{"OnlyParenthesisInsideQuotes", "A='('", ""},
                      BalanceCase{"DoubledApostrophe", "A='IT''S'", ""}, BalanceCase{"EmptyQuotes", "''", ""},
                      BalanceCase{"UnclosedParenthesis", "A=(B", PARENS + "A=(B" + HINT, 3},
                      BalanceCase{"StrayClosingParenthesis", "A=B)", PARENS + "A=B)", 4},
                      BalanceCase{"StrayParenthesisReportedAtOnce", "A=(B)),C", PARENS + "A=(B)),C", 6},
                      BalanceCase{"EarliestOpenParenthesis", "A=((B)", PARENS + "A=((B)" + HINT, 3},
                      BalanceCase{"LaterGroupOpen", "A=(B),(C", PARENS + "A=(B),(C" + HINT, 7},
                      BalanceCase{"UnclosedQuote", "A='B", QUOTE + "A='B", 3},
                      BalanceCase{"QuoteBeforeParenthesis", "A=('B)", QUOTE + "A=('B)", 4},
                      BalanceCase{"ThreeApostrophes", "'''", QUOTE + "'''", 1},
                      BalanceCase{"DoubledApostropheAtEnd", "'A''", QUOTE + "'A''", 1},
                      BalanceCase{"LeadingBlankCounts", " A=(B", PARENS + " A=(B" + HINT, 4},
                      // Columns count code points, not bytes.
                      BalanceCase{"ColumnsCountCodePoints", "\u00AC\u00C4=(B", PARENS + "\u00AC\u00C4=(B" + HINT, 4},
                      BalanceCase{"QuoteColumnAfterNonAscii", "X='\u00E9\u00E9',Y='Z",
                                  QUOTE + "X='\u00E9\u00E9',Y='Z", 10}),
    [](const ::testing::TestParamInfo<BalanceCase>& info) { return std::string(info.param.label); });

TEST(BalanceCheck, RunsOnWhatIsSplitAndKeepsLineNumber) {
    try {
        detail::_parse_parameters("DATA,A=(B", 8);
        ADD_FAILURE();
    } catch (const JCLSyntaxError& e) {
        // The text in the message starts after DATA and its comma, because the flag is taken off
        // before the rest is checked.
        EXPECT_EQ(std::string(e.what()), PARENS + "A=(B" + HINT);
        EXPECT_EQ(e.column_number(), 3);  // counted after the comma that follows DATA
        EXPECT_EQ(e.line_number(), 8);
    }
    // A lone asterisk and bare DATA are never checked.
    EXPECT_NO_THROW(detail::_parse_parameters(" DATA ", 1));
    // Starts with an entry to show two things: what the caller already had survives the error, and
    // the overwritten A adds no warning when the text as a whole is refused.
    std::vector<std::string> warnings{"kept"};
    EXPECT_THROW(detail::_parse_parameters("A=1,A=2,B='", 1, &warnings), JCLSyntaxError);
    EXPECT_EQ(warnings, std::vector<std::string>{"kept"});
}

// ---- pre-scans ---------------------------------------------------------------

TEST(HasIncludeStatement, FindsIncludeLines) {
    // The gap between a label and INCLUDE may be a line end, so "//LBL\nINCLUDE M" counts. The
    // exception for INCLUDE as a label looks at its own line alone: "//INCLUDE DD DSN=A.B" is
    // false, but "//INCLUDE\nDD X" is true. A blank after the slashes means that there is no
    // label, so in "// X INCLUDE MEMBER=Y" the operation is X and the answer is false.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"//INCLUDE MEMBER=X", true},
        {"// INCLUDE MEMBER=X", true},
        {"//LBL INCLUDE MEMBER=X", true},
        {"   //lbl   include member=x", true},
        {"//J JOB\n//INCLUDE", true},
        {"//LBL\nINCLUDE M", true},
        {"\n\r\t//Include M", true},
        {"//J JOB\n  \n//S INCLUDE MEMBER=A\n", true},
        {"//* INCLUDE MEMBER=X", false},
        {"//*INCLUDE", false},
        {"///INCLUDE", false},
        {"//LBL DD DSN=INCLUDE", false},
        {"// X INCLUDE MEMBER=Y", false},
        {"//INCLUDEX MEMBER=Y", false},
        {"//INCLUDE_1 MEMBER=Y", false},
        // INCLUDE in column 3 before an operation is that statement's label.
        {"//INCLUDE DD DSN=A.B", false},
        {"//INCLUDE  EXEC PGM=X\n//S DD DSN=INCLUDE", false},
        {"//INCLUDE INCLUDE MEMBER=X", true},
        {"//INCLUDE\nDD X", true},
        {"//INCLUDE\u00E9", false},
        {"", false},
        {"//X\r//INCLUDE M", false},
        {"X //INCLUDE M", false},
    };
    for (const auto& [content, expected] : cases) EXPECT_EQ(_has_include_statement(content), expected) << content;
}

TEST(HasIncludeStatement, LinearOnLongBlankRuns) {
    // Every line start is examined once; a long run of blank lines must not cost
    // a scan per line.
    std::string content(2'000'000, '\n');
    // The single match stands after two million line ends, so the scan has to pass them all. No
    // time is asserted; a scan that ran over the remaining blanks from every line start would need
    // about two trillion steps and show up as a test that seems to hang.
    content += "//INCLUDE MEMBER=X";
    EXPECT_TRUE(_has_include_statement(content));
}

TEST(ExtractJcllibOrder, ReadsOrderLists) {
    using Names = std::vector<std::string>;
    const std::vector<std::pair<std::string, Names>> cases = {
        {"//LIBS JCLLIB ORDER=(MY.PROCLIB,SYS1.PROCLIB)", {"MY.PROCLIB", "SYS1.PROCLIB"}},
        {"// JCLLIB ORDER=MY.LIB", {"MY.LIB"}},
        {"//jcllib order=( a.b , c.d )", {"a.b", "c.d"}},
        {"//J JCLLIB ORDER=('A.B','C.D')", {"'A.B'", "'C.D'"}},
        {"//J JCLLIB ORDER=A.B,C.D", {"A.B", "C.D"}},
        // The comment field is no part of the list.
        {"//J JCLLIB ORDER=A.B   PROCS", {"A.B"}},
        {"//J JCLLIB ORDER=(A.B,  FIRST LIBRARY\n//   C.D,  SECOND ONE\n//   E.F)", {"A.B", "C.D", "E.F"}},
        {"//J JCLLIB ORDER=(A.B," + std::string(49, ' ') + "00000100\n//   C.D)" + std::string(62, ' ') +
             "00000200",
         {"A.B", "C.D"}},
        {"//J JCLLIB ORDER=(A,,B)", {"A", "B"}},
        {"//J JCLLIB ORDER=()", {}},
        {"//J JCLLIB ORDER=", {}},
        {"//J JCLLIB ORDER=(A.B) X,Y", {"A.B"}},
        {"//JCLLIB JCLLIB ORDER=(A)", {"A"}},
        {"//J JCLLIB XORDER=(A)", {"A"}},
        // JCLLIB in column 3 before another operation is that statement's label.
        {"//JCLLIB DD DSN=A,ORDER=B", {}},
        {"//JCLLIB   EXEC PGM=X,PARM='ORDER=B'", {}},
        {"//* JCLLIB ORDER=(A)", {}},
        {"//J EXEC PGM=X", {}},
        {"//J JCLLIB", {}},
        {"//A JCLLIB ORDER=A\r\n//B JCLLIB ORDER=A", {"A", "A"}},
        // A letter that grows when upper-cased before ORDER= leaves the names intact.
        {"//J JCLLIB \u00DF ORDER=(A)", {"A"}},
        {"//J JCLLIB \u00DF\u00DF\u00DF ORDER=(LIB.ONE,LIB.TWO)", {"LIB.ONE", "LIB.TWO"}},
        // A list left open goes on in the continuation records.
        {"//J JCLLIB ORDER=(A.B,\n//   C.D)", {"A.B", "C.D"}},
        {"//J JCLLIB ORDER=(A.B,\n//   C.D,\n//* note\n//  E.F) comment\n//   G.H", {"A.B", "C.D", "E.F"}},
        {"//J JCLLIB ORDER=(A.B,\n  //   C.D)", {"A.B", "C.D"}},
        // ... and stops at the next statement or a record that is no continuation.
        {"//J JCLLIB ORDER=(A.B,\n//S1 EXEC PGM=X", {"A.B"}},
        {"//J JCLLIB ORDER=(A.B,\n// EXEC PGM=X", {"A.B"}},
        {"//J JCLLIB ORDER=(A.B,\nDATA\n//  C.D)", {"A.B"}},
        {"//J JCLLIB ORDER=(A.B,\n//\n//  C.D)", {"A.B"}},
        // A continuation record is not read again as a statement of its own.
        {"//J JCLLIB ORDER=(A.B,\n//  C.D) JCLLIB ORDER=(X)", {"A.B", "C.D"}},
    };
    for (const auto& [content, expected] : cases) EXPECT_EQ(_extract_jcllib_order(content), expected) << content;
}

// Only a keyword's whole text value counts: not a list with a quoted item,
// not a positional operand, not a value that merely holds apostrophes.
TEST(KeysInApostrophes, KeywordsWhoseValueIsOneQuotedText) {
    using Keys = std::unordered_set<std::string>;
    // Keys come back upper-cased, so a='X,Y' is reported as A. E='' counts although its value is
    // empty, while D=O''K does not, because its apostrophes do not enclose the value.
    EXPECT_EQ(detail::keys_in_apostrophes("a='X,Y',B=X&&Y,C=(A,'B'),'POS',D=O''K,E=''"), (Keys{"A", "E"}));
    EXPECT_EQ(detail::keys_in_apostrophes("A=X"), Keys{});
}

TEST(StatementTypes, TwentyInOrder) {
    EXPECT_EQ(STATEMENT_TYPES.front(), "JOB");
    EXPECT_EQ(STATEMENT_TYPES.back(), "ENDCNTL");
    EXPECT_TRUE(detail::is_statement_type("SCHEDULE"));
    EXPECT_FALSE(detail::is_statement_type("JES"));
    // The lookup is case-sensitive, so a word taken from a line must be upper-cased before it is
    // asked for.
    EXPECT_FALSE(detail::is_statement_type("exec"));
}

}  // namespace
}  // namespace tarnwick
