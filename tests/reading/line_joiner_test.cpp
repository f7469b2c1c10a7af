/*
 * The tests check how ContinuationLineHandler joins JCL records into statements, first as a whole
 * and then in its parts. The merge tables compare the statements, the number of the record each
 * one starts at, and the debug messages. Later tables take the decisions one at a time: whether a
 * record continues the text before it, and how quotes and parentheses are counted along a line.
 * The last tests cover the helpers that cut a continuation record down to its content and look for
 * a trailing comma or an open quote or parenthesis. When a merge row fails, the smaller tables
 * help to show which decision changed.
 */
#include "tarnwick/reading/line_joiner.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/log_capture.hpp"

namespace tarnwick {
namespace {

using testing::LogCapture;

// Uses a new handler for each call, so no state can pass from one test to the next. The views must
// point at text that lives at least until the call returns.
std::vector<NumberedLine> merge(const std::vector<std::string_view>& lines) {
    return ContinuationLineHandler().merge_continuation_lines(lines);
}

// Repeats a piece of text and not a character, because the tables also repeat U+00A0, which takes
// two bytes: 14 of them make 28 bytes. A count of zero gives an empty text.
std::string repeat(std::string_view piece, int count) {
    std::string out;
    for (int k = 0; k < count; ++k) out += piece;
    return out;
}

// A record padded with blanks through column 71.
std::string through_column_71(std::string record) {
    // A shorter record is filled up and a longer one would be cut, so the result has 71 characters
    // in either case. "//S1 EXEC PGM=X,PARM='A B" has 25 characters and gets 46 blanks.
    record.resize(71, ' ');
    return record;
}

// An 80-column record: `statement` padded with blanks to column 72, then the
// sequence field in columns 73-80.
std::string numbered(std::string statement, std::string_view sequence = "00000100") {
    // Padding to 72 and not 71 leaves the continuation column blank and puts the first character
    // of the sequence field into column 73.
    statement.resize(72, ' ');
    return statement + std::string(sequence);
}

// ---------------------------------------------------------------- merging

struct MergeCase {
    // The label becomes the last part of the test name, so it must be unique in its table and hold
    // only letters, digits and underscores.
    const char* label;
    // The row owns its records; the test makes views of them just before the merge.
    std::vector<std::string> lines;
    // The statements in the order they are handed out. Each carries the number, counted from 1, of
    // its first record, so a gap in the numbers shows where a record was joined to an earlier one.
    std::vector<NumberedLine> expected;
    // The exact list of debug messages. An empty list asserts that nothing was logged, so a row
    // also fails when a message appears for a statement of one record.
    std::vector<std::string> debug_lines;
};
// GoogleTest finds this overload by argument type and prints the label instead of the bytes of the
// whole row.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.label; }

// The fixture holds nothing of its own; it only ties the rows to the test body.
class MergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, JoinsRecordsIntoStatements) {
    const MergeCase& c = GetParam();
    // The capture has to exist before the merge runs, or the messages would be lost to the
    // comparison at the end.
    LogCapture capture;
    // The views point into the strings of the row, which GoogleTest keeps alive while the test
    // runs.
    const std::vector<std::string_view> lines(c.lines.begin(), c.lines.end());
    EXPECT_EQ(merge(lines), c.expected);
    // Only messages of this logger and this level are compared, word for word and in order.
    EXPECT_EQ(capture.messages("tarnwick.line_joiner", LogLevel::DEBUG), c.debug_lines);
}

// The count is of the records taken up while the statement was pending, not of the pieces joined
// to it. A comment held back counts as one, and so does a lone "//", so this message also appears
// in rows where the text of the statement did not change.
const std::string kStatementAt1 = "merged 1 continuation line(s) into statement at line 1";

// A statement stays pending while it ends in a comma, has a quote or parenthesis open, or is an IF
// without THEN. Comments met meanwhile are held and handed out after it: records 1, 2 and 3 of the
// first comment row come back as the joined statement at 1 and the comment at 2. An open quote
// keeps the blanks through column 71, so the value over three records has 71 characters, then 55,
// then the last two. With 49 letters after PARM=' the text ends exactly at column 71 and no blank
// comes between the parts.
INSTANTIATE_TEST_SUITE_P(
    Table, MergeTest,
    ::testing::Values(
        MergeCase{"empty", {}, {}, {}},
        MergeCase{"comment_inside_pending_statement_follows_it",
                  {"//S1 EXEC PGM=X,", "//* C", "//          PARM=Y"},
                  {{"//S1 EXEC PGM=X,PARM=Y", 1}, {"//* C", 2}},
                  {"merged 2 continuation line(s) into statement at line 1"}},
        MergeCase{"comment_after_finished_statement_ends_it",
                  {"//S1 EXEC PGM=X", "//* C", "//          PARM=Y"},
                  {{"//S1 EXEC PGM=X", 1}, {"//* C", 2}, {"//          PARM=Y", 3}},
                  {}},
        MergeCase{"held_comment_follows_statement_that_then_ends",
                  {"//S1 EXEC PGM=X,", "//* C1", "//S2 EXEC PGM=Y"},
                  {{"//S1 EXEC PGM=X,", 1}, {"//* C1", 2}, {"//S2 EXEC PGM=Y", 3}},
                  {kStatementAt1}},
        MergeCase{"held_comments_at_end_of_input",
                  {"//S1 EXEC PGM=(A,", "//* C1", "  //* C2"},
                  {{"//S1 EXEC PGM=(A,", 1}, {"//* C1", 2}, {"  //* C2", 3}},
                  {"merged 2 continuation line(s) into statement at line 1"}},
        MergeCase{"comment_held_while_parenthesis_open",
                  {"//DD1 DD DCB=(RECFM=FB", "//* NOTE", "//  LRECL=80)"},
                  {{"//DD1 DD DCB=(RECFM=FBLRECL=80)", 1}, {"//* NOTE", 2}},
                  {"merged 2 continuation line(s) into statement at line 1"}},
        MergeCase{"blank_record_ends_pending_statement",
                  {"//S1 EXEC PGM=X,", "", "//          PARM=Y"},
                  {{"//S1 EXEC PGM=X,", 1}, {"", 2}, {"//          PARM=Y", 3}},
                  {}},
        MergeCase{"leading_comma_joins_without_comma",
                  {"//DD1 DD DSN=A", "//   ,DISP=SHR"},
                  {{"//DD1 DD DSN=A,DISP=SHR", 1}},
                  {kStatementAt1}},
        MergeCase{"trailing_and_leading_comma_become_one",
                  {"//DD1 DD DSN=A,", "//   ,DISP=SHR"},
                  {{"//DD1 DD DSN=A,DISP=SHR", 1}},
                  {kStatementAt1}},
        // A quoted value open at the end of a record keeps its columns through
        // 71; a short record stands for a card padded with blanks.
        MergeCase{"open_quote_keeps_columns_through_71",
                  {"//S1 EXEC PGM=X,PARM='A B", "//              C D'"},
                  {{through_column_71("//S1 EXEC PGM=X,PARM='A B") + "C D'", 1}},
                  {kStatementAt1}},
        MergeCase{"quote_open_over_three_records",
                  {"//S1 EXEC PGM=X,PARM='A", "//              B", "//              C'", "//S2 EXEC PGM=Y"},
                  {{through_column_71("//S1 EXEC PGM=X,PARM='A") + through_column_71("//              B").substr(16) +
                        "C'",
                    1},
                   {"//S2 EXEC PGM=Y", 4}},
                  {"merged 2 continuation line(s) into statement at line 1"}},
        // Column 72 (and beyond) is never part of a value.
        MergeCase{"open_quote_cut_after_column_71",
                  {through_column_71("//S1 EXEC PGM=X,PARM='A") + "X00000100", "//              B'"},
                  {{through_column_71("//S1 EXEC PGM=X,PARM='A") + "B'", 1}},
                  {kStatementAt1}},
        // A finished statement is continued by nothing but a leading comma:
        // a blank name field and a word after it make a statement of its own.
        MergeCase{"word_after_finished_statement_is_a_statement",
                  {"//DD1 DD DSN=A", "//             DISP=SHR", "//S1 EXEC PGM=MYPGM", "//         LISTX ALL OF IT"},
                  {{"//DD1 DD DSN=A", 1}, {"//             DISP=SHR", 2}, {"//S1 EXEC PGM=MYPGM", 3},
                   {"//         LISTX ALL OF IT", 4}},
                  {}},
        MergeCase{"comment_after_trailing_comma_still_joins",
                  {"//SYSUT1 DD DSN=A.B,   INPUT FILE", "//            DISP=SHR"},
                  {{"//SYSUT1 DD DSN=A.B,DISP=SHR", 1}},
                  {kStatementAt1}},
        // A statement whose operation is no keyword reads its operands after
        // that word, so a comma ending them continues it too.
        MergeCase{"unknown_operation_continued_after_comma",
                  {"//         PRINTDEV BUFNO=20,", "//         PIMSG=YES", "//         ENDCNTL"},
                  {{"//         PRINTDEV BUFNO=20,PIMSG=YES", 1}, {"//         ENDCNTL", 3}},
                  {kStatementAt1}},
        // An IF condition runs on until THEN, with no comma or parenthesis.
        MergeCase{"if_without_then_continues",
                  {"//CHK IF RC = 0 |", "//         RC = 4 THEN", "//S3 EXEC PGM=Z"},
                  {{"//CHK IF RC = 0 | RC = 4 THEN", 1}, {"//S3 EXEC PGM=Z", 3}},
                  {kStatementAt1}},
        MergeCase{"then_on_its_own_record_finishes_if",
                  {"// IF (RC = 0)", "//* WHY", "//   THEN", "//   EXEC PGM=Z"},
                  {{"// IF (RC = 0) THEN", 1}, {"//* WHY", 2}, {"//   EXEC PGM=Z", 4}},
                  {"merged 2 continuation line(s) into statement at line 1"}},
        MergeCase{"finished_if_continues_nothing",
                  {"//CHK IF RC = 0 THEN", "//         RC = 4"},
                  {{"//CHK IF RC = 0 THEN", 1}, {"//         RC = 4", 2}},
                  {}},
        MergeCase{"keyword_word_starts_new_statement",
                  {"//DD1 DD DSN=A", "//         DD DSN=B"},
                  {{"//DD1 DD DSN=A", 1}, {"//         DD DSN=B", 2}},
                  {}},
        MergeCase{"instream_data_passes_through",
                  {"//SYSIN DD *", "DATA LINE,", "/*"},
                  {{"//SYSIN DD *", 1}, {"DATA LINE,", 2}, {"/*", 3}},
                  {}},
        // A statement that opens in-stream data is continued only after a
        // comma or inside a quote or parenthesis: the record after it is data.
        MergeCase{"slash_record_after_data_statement_is_not_joined",
                  {"//SYSIN DD DATA,DLM=$$", "//  SOME DATA", "$$"},
                  {{"//SYSIN DD DATA,DLM=$$", 1}, {"//  SOME DATA", 2}, {"$$", 3}},
                  {}},
        MergeCase{"slash_record_after_star_dd_is_not_joined",
                  {"//SYSIN DD *", "//  SOME DATA"},
                  {{"//SYSIN DD *", 1}, {"//  SOME DATA", 2}},
                  {}},
        MergeCase{"data_statement_continued_after_comma",
                  {"//SYSIN DD DATA,", "//  DLM=$$"},
                  {{"//SYSIN DD DATA,DLM=$$", 1}},
                  {kStatementAt1}},
        MergeCase{"lone_slashes_consumed",
                  {"//S1 EXEC PGM=X,", "//"},
                  {{"//S1 EXEC PGM=X,", 1}},
                  {kStatementAt1}},
        MergeCase{"indented_statement_joined_after_comma",
                  {"//S1 EXEC PGM=X,", "   //S2 EXEC PGM=Y"},
                  {{"//S1 EXEC PGM=X,//S2", 1}},
                  {kStatementAt1}},
        MergeCase{"indented_first_record_passes_through",
                  {"   //S2 EXEC PGM=Y"},
                  {{"   //S2 EXEC PGM=Y", 1}},
                  {}},
        MergeCase{"named_record_after_comma_starts_new_statement",
                  {"//S1 EXEC PGM=X,", "//S2 EXEC PGM=Y"},
                  {{"//S1 EXEC PGM=X,", 1}, {"//S2 EXEC PGM=Y", 2}},
                  {}},
        MergeCase{"line_feeds_kept_on_last_part_and_passthrough",
                  {"//S1 EXEC PGM=X,\n", "//          PARM=Y\n", "//* C\n", "\n", "DATA\n", "//S2 EXEC PGM=Z\n"},
                  {{"//S1 EXEC PGM=X,PARM=Y\n", 1},
                   {"//* C\n", 3},
                   {"\n", 4},
                   {"DATA\n", 5},
                   {"//S2 EXEC PGM=Z", 6}},
                  {kStatementAt1}},
        // Columns 73-80 of a sequence-numbered record are no statement text.
        MergeCase{"sequence_numbers_cut_before_continuation_tests",
                  {numbered("//DD1 DD DSN=A.B,"), numbered("//         DISP=SHR", "00000200")},
                  {{"//DD1 DD DSN=A.B,DISP=SHR", 1}},
                  {kStatementAt1}},
        MergeCase{"quoted_parm_continued_to_column_71",
                  {numbered("//S1 EXEC PGM=X,PARM='" + repeat("A", 49)), numbered("//             BCD'", "00000200")},
                  {{"//S1 EXEC PGM=X,PARM='" + repeat("A", 49) + "BCD'", 1}},
                  {kStatementAt1}},
        MergeCase{"numbered_statement_of_one_record_comes_back_as_written",
                  {numbered("//S1 EXEC PGM=X"), numbered("//S2 EXEC PGM=Y", "00000200")},
                  {{numbered("//S1 EXEC PGM=X"), 1}, {numbered("//S2 EXEC PGM=Y", "00000200"), 2}},
                  {}},
        // Comments are cut record by record before the records are joined.
        MergeCase{"comments_cut_record_by_record",
                  {"//DD1 DD DSN=A,     FIRST FILE", "//   DISP=(MOD,DELETE),  GET RID OF IT", "//  SPACE=(TRK,0)"},
                  {{"//DD1 DD DSN=A,DISP=(MOD,DELETE),SPACE=(TRK,0)", 1}},
                  {"merged 2 continuation line(s) into statement at line 1"}},
        MergeCase{"apostrophe_in_comment_opens_nothing",
                  {"//DD1 DD DSN=A  IT'S", "//         DD DSN=B"},
                  {{"//DD1 DD DSN=A  IT'S", 1}, {"//         DD DSN=B", 2}},
                  {}},
        MergeCase{"comma_in_comment_continues_nothing",
                  {"//DD1 DD DSN=A  ONE, TWO,", "//         DD DSN=B"},
                  {{"//DD1 DD DSN=A  ONE, TWO,", 1}, {"//         DD DSN=B", 2}},
                  {}},
        MergeCase{"continued_if_runs_to_then",
                  {"//CHK IF (STEP1.RC = 0 |", "//         STEP2.RC = 4) THEN  RUN IF EITHER", "//S3 EXEC PGM=Z"},
                  {{"//CHK IF (STEP1.RC = 0 | STEP2.RC = 4) THEN", 1}, {"//S3 EXEC PGM=Z", 3}},
                  {kStatementAt1}},
        MergeCase{"leading_comma_closes_parenthesis",
                  {"//S1 EXEC PGM=X,PARM=(A", "//   ,B)", "//S2 EXEC PGM=Y"},
                  {{"//S1 EXEC PGM=X,PARM=(A,B)", 1}, {"//S2 EXEC PGM=Y", 3}},
                  {kStatementAt1}},
        MergeCase{"numbers_count_every_record",
                  {"//* HEAD", "//J JOB 1,", "//  CLASS=A", "//S EXEC PGM=X"},
                  {{"//* HEAD", 1}, {"//J JOB 1,CLASS=A", 2}, {"//S EXEC PGM=X", 4}},
                  {"merged 1 continuation line(s) into statement at line 2"}}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.label); });

// Records 3 and 6 are continuations and vanish into the statements at 1 and 4; the other eight
// numbers appear once and in rising order. The last statement ends in a comma when the input ends,
// and it still has to come out before the comment held behind it.
TEST(MergeTest, EveryRecordOccursOnceInOrderOfStatements) {
    const std::vector<std::string_view> lines = {
        "//J JOB 1,",     "//* A",   "//  CLASS=A", "//S1 EXEC PGM=X,PARM='Q", "//* B",
        "//          R'", "DATA",    "",            "//S2 EXEC PGM=Y,",        "//* C"};
    const auto merged = merge(lines);
    // Only the numbers are collected, because this test is about order and loss and not about the
    // text.
    std::vector<int> numbers;
    for (const auto& [text, number] : merged) numbers.push_back(number);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 4, 5, 7, 8, 9, 10}));
    // Index 2 is the statement at record 4, after the statement at 1 and its comment. The comment
    // in the middle of the quoted value leaves no trace in it, and the padding to column 71 is
    // kept.
    EXPECT_EQ(merged[2].first, through_column_71("//S1 EXEC PGM=X,PARM='Q") + "R'");
}

// While the reader of the lines says that "//" records are data, they are
// handed on one by one, never joined; afterwards merging goes on.
TEST(MergeTest, RecordsThatTheReaderTakesAsDataAreNotJoined) {
    // Records 2 and 3 would be joined after the comma if they were JCL; records 5 and 6 have the
    // same shape but stand after the data has ended.
    const std::vector<std::string_view> lines = {"//SYSUT1 DD DATA", "//J JOB (A),", "//   CLASS=A", "/*",
                                                 "//S EXEC PGM=X,", "//   PARM=Y"};
    std::vector<NumberedLine> merged;
    bool in_data = false;
    // The two callbacks work as a pair: the first sets the flag when it receives a line, the
    // second reports it. The handler therefore has to deliver a line before it decides about the
    // records after it. If it read ahead, "//J JOB (A)," would already be pending when the flag is
    // raised.
    ContinuationLineHandler().for_each_merged_line(
        lines,
        [&](std::string_view line, int number) {
            // The text is copied, so the result does not depend on how long the view stays valid
            // after the callback returns.
            merged.emplace_back(std::string(line), number);
            // The opening record has no trailing comma, so it is complete and arrives here before
            // the data does.
            if (line.ends_with("DATA")) in_data = true;
            // The delimiter itself is still delivered as data; only the records after it are
            // merged again.
            if (line == "/*") in_data = false;
        },
        [&] { return in_data; });
    // Records 2 to 4 keep their own numbers, and the last two come back as one statement numbered
    // 5.
    EXPECT_EQ(merged, (std::vector<NumberedLine>{{"//SYSUT1 DD DATA", 1},
                                                 {"//J JOB (A),", 2},
                                                 {"//   CLASS=A", 3},
                                                 {"/*", 4},
                                                 {"//S EXEC PGM=X,PARM=Y", 5}}));
}

// ---------------------------------------------------------------- classification

struct ClassifyCase {
    // Used as the test name, like the label of the merge rows.
    const char* label;
    std::string line;
    // The text the record may continue. The answer depends on this one line alone, and it may be
    // empty.
    std::string previous_line;
    // True when the record belongs to the text before it. Comments expect false even after a
    // comma, although the merge holds them back: they follow the statement but are never part of
    // it.
    bool expected;
};
// Prints the label when a row fails, in place of the raw bytes.
void PrintTo(const ClassifyCase& c, std::ostream* os) { *os << c.label; }

class ClassifyTest : public ::testing::TestWithParam<ClassifyCase> {};

// The record under test is the first argument and the text before it the second. Swapping them
// would still compile, since both are texts.
TEST_P(ClassifyTest, IsContinuationLine) {
    const ClassifyCase& c = GetParam();
    // The handler is const here, so classifying a record must stay possible without changing it.
    const ContinuationLineHandler handler;
    EXPECT_EQ(handler.is_continuation_line(c.line, c.previous_line), c.expected);
}


// Blank records and comments are refused first, even inside an open quote. A comma after blanks
// continues whatever came before, but "//,DSN=X" has no blank before its comma and does not.
// Otherwise the text before must be unfinished and the record must not have a name right after the
// slashes. The number of blanks does not decide: 14 after a finished statement give false, 15
// after a comma give true. White space is counted in characters and not in bytes. A comma, quote
// or parenthesis in the comment of the earlier line has no effect.
INSTANTIATE_TEST_SUITE_P(
    Table, ClassifyTest,
    ::testing::Values(
        ClassifyCase{"empty_never", "", "//S1 EXEC PGM=X,", false},
        ClassifyCase{"white_space_never", "   \t", "//S1 EXEC PGM=X,", false},
        ClassifyCase{"indented_comment_never", "  //* NOTE", "//S1 EXEC PGM=X,", false},
        ClassifyCase{"comment_never_even_in_quote", "//* NOTE", "//S1 EXEC PGM=X,PARM='A", false},
        ClassifyCase{"leading_comma_after_anything", "//   ,DSN=X", "//DD1 DD DSN=A", true},
        ClassifyCase{"leading_comma_after_empty", "//   ,DSN=X", "", true},
        ClassifyCase{"leading_comma_after_tab", "//\t,DSN=X", "", true},
        ClassifyCase{"glued_comma_is_not_leading_comma", "//,DSN=X", "//DD1 DD DSN=A", false},
        ClassifyCase{"blank_name_field_after_finished_statement", "//             DISP=SHR", "//DD1 DD DSN=A", false},
        ClassifyCase{"blank_name_field_after_comma", "//         DD DSN=B", "//DD1 DD DSN=A,", true},
        ClassifyCase{"one_blank_after_comma", "// X", "//S1 EXEC PGM=X,", true},
        ClassifyCase{"one_blank_without_comma", "// X", "//S1 EXEC PGM=X", false},
        ClassifyCase{"fourteen_blanks_after_finished_statement", "//" + repeat(" ", 14) + "DISP=SHR", "//DD1 DD DSN=A",
                     false},
        ClassifyCase{"fifteen_blanks_after_comma", "//" + repeat(" ", 15) + "DISP=SHR", "//DD1 DD DSN=A,",
                     true},
        // U+00A0 and U+3000 are white space of two and three bytes: no name field.
        ClassifyCase{"fourteen_nbsp_after_comma", "//" + repeat("\u00A0", 14) + "DISP=SHR", "//DD1 DD DSN=A,",
                     true},
        ClassifyCase{"fifteen_nbsp_counted_as_characters", "//" + repeat("\u00A0", 15) + "DISP=SHR",
                     "//DD1 DD DSN=A", false},
        ClassifyCase{"ideographic_space_run_after_comma", "//\u3000\u3000DISP=SHR", "//DD1 DD DSN=A,",
                     true},
        ClassifyCase{"if_waiting_for_then", "//         RC = 4 THEN", "//CHK IF RC = 0 |", true},
        ClassifyCase{"if_after_then", "//  RC = 4", "//CHK IF RC = 0 THEN", false},
        ClassifyCase{"then_glued_to_operand_is_no_then", "//  THEN", "//CHK IF RC=0THEN", true},
        ClassifyCase{"nel_is_white_space", "//\u0085,X", "", true},
        ClassifyCase{"named_record_after_comma", "//STEP2 EXEC PGM=X", "//S1 EXEC PGM=X,", false},
        ClassifyCase{"lone_slashes_after_comma", "//", "//S1 EXEC PGM=X,", true},
        ClassifyCase{"indented_statement_after_comma", "   //S2 EXEC PGM=X", "//S1 EXEC PGM=X,",
                     true},
        ClassifyCase{"indented_statement_without_comma", "   //S2 EXEC PGM=X", "//S1 EXEC PGM=X",
                     false},
        ClassifyCase{"data_record_after_comma", "DATA", "//S1 EXEC PGM=X,", false},
        ClassifyCase{"trailing_blanks_after_comma", "//  DD X", "//S1 EXEC PGM=X,   ", true},
        ClassifyCase{"open_paren_continued", "//  DD X", "//S1 EXEC PGM=X,PARM=(A", true},
        ClassifyCase{"previous_open_quote", "//" + repeat(" ", 14) + "C D'",
                     "//S1 EXEC PGM=X,PARM='A B", true},
        ClassifyCase{"negative_depth_is_not_open", "//  DD X", "//S1 EXEC PGM=A)", false},
        // The tests read the operands of the text before, without its comment.
        ClassifyCase{"apostrophe_in_comment_opens_nothing", "//         DD DSN=B", "//DD1 DD DSN=A  IT'S",
                     false},
        ClassifyCase{"comma_in_comment_is_no_trailing_comma", "//         DD DSN=B", "//DD1 DD DSN=A  X,",
                     false},
        ClassifyCase{"comma_before_comment_is_trailing_comma", "//         DD DSN=B", "//DD1 DD DSN=A,  NEXT",
                     true},
        ClassifyCase{"parenthesis_in_comment_opens_nothing", "//  DD X", "//S1 EXEC PGM=X  (SEE BELOW",
                     false}),
    [](const ::testing::TestParamInfo<ClassifyCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- scanning

struct ScanCase {
    // Used as the test name, so it has to be unique within this table.
    const char* label;
    std::string line;
    // The state left by an earlier line. Without a value the scan starts fresh, which the test
    // expresses as a null pointer.
    std::optional<ContinuationContext> start;
    // Members that a row does not name keep the defaults of ContinuationContext, and they are
    // compared as well.
    ContinuationContext expected;
};
// Prints the label when a row fails.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.label; }

class ScanTest : public ::testing::TestWithParam<ScanCase> {};

// The scan works on plain text: most lines of this table are fragments without slashes, name or
// operation.
TEST_P(ScanTest, AnalyzeLineContext) {
    const ScanCase& c = GetParam();
    const ContinuationLineHandler handler;
    // The pointer refers to the context inside the row, so nothing is copied for the call, and the
    // row must stay unchanged by it.
    EXPECT_EQ(handler._analyze_line_context(c.line, c.start ? &*c.start : nullptr), c.expected);
}

// In X='ABC'' the first apostrophe opens the value and the two at the end count as one character
// of it, so the quote is still open and the last character is C. For the same reason A='' ends in
// "=". Depths may fall below zero: A)B) gives -2. Parentheses inside quotes are not counted. A
// backslash shields the apostrophe after it, even when the backslash was the last character of the
// starting context. Counts go on from that context: depth 2 and one ")" give 1. The last character
// is a whole code point, so the three bytes of U+20AC stay together.
INSTANTIATE_TEST_SUITE_P(
    Table, ScanTest,
    ::testing::Values(
        ScanCase{"empty", "", std::nullopt, {.is_complete = true}},
        ScanCase{"doubled_apostrophe_inside", "PARM='IT''S'", std::nullopt, {.last_char = "'", .is_complete = true}},
        ScanCase{"doubled_apostrophe_alone", "A=''", std::nullopt, {.last_char = "=", .is_complete = true}},
        ScanCase{"doubled_apostrophe_at_end", "X='ABC''", std::nullopt, {.in_quotes = true, .last_char = "C"}},
        ScanCase{"negative_depth", "A)B)", std::nullopt, {.paren_depth = -2, .last_char = ")"}},
        ScanCase{"paren_and_bracket", "(A[1", std::nullopt, {.paren_depth = 1, .bracket_depth = 1, .last_char = "1"}},
        ScanCase{"paren_inside_quotes", "'(A'", std::nullopt, {.last_char = "'", .is_complete = true}},
        ScanCase{"backslash_shields_apostrophe", "A\\'B", std::nullopt, {.last_char = "B", .is_complete = true}},
        ScanCase{"backslash_from_start_ctx", "'X", ContinuationContext{.last_char = "\\"},
                 {.last_char = "X", .is_complete = true}},
        ScanCase{"start_ctx_counts_carried", ")", ContinuationContext{.paren_depth = 2, .bracket_depth = 1},
                 {.paren_depth = 1, .bracket_depth = 1, .last_char = ")"}},
        ScanCase{"start_ctx_quote_carried", "B'", ContinuationContext{.in_quotes = true, .is_complete = false},
                 {.last_char = "'", .is_complete = true}},
        ScanCase{"empty_keeps_start_last_char", "", ContinuationContext{.last_char = "x", .is_complete = true},
                 {.last_char = "x", .is_complete = true}},
        ScanCase{"last_char_is_one_code_point", "(\u00C9\u20AC", std::nullopt,
                 {.paren_depth = 1, .last_char = "\u20AC"}}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.label); });

// The input is chosen so that a write to the starting context would show: the apostrophe closes
// the quote and the parenthesis takes the depth from 3 to 2.
TEST(ScanTest, StartingContextIsNotChanged) {
    const ContinuationContext start{.in_quotes = true, .paren_depth = 3, .last_char = "A"};
    // The copy is taken before the call, because afterwards there would be nothing to compare
    // with.
    const ContinuationContext copy = start;
    // The result is dropped on purpose; only the effect on the argument matters here.
    ContinuationLineHandler()._analyze_line_context("')", &start);
    EXPECT_EQ(start, copy);
}

// ---------------------------------------------------------------- record helpers

TEST(RecordHelpersTest, ExtractContinuationContent) {
    const ContinuationLineHandler handler;
    EXPECT_EQ(handler._extract_continuation_content("//,"), "");
    // The slashes, the blanks, one comma and the blanks after it are removed, but blanks at the
    // end stay, since they may belong to an open value.
    EXPECT_EQ(handler._extract_continuation_content("//   , DISP=SHR  "), "DISP=SHR  ");
    // Only one comma is dropped. It is the one that may repeat the trailing comma of the
    // statement; a second one belongs to the operands.
    EXPECT_EQ(handler._extract_continuation_content("//   ,,X"), ",X");
    // Slashes that do not start in column 1 are text. This is why the merge row with an indented
    // statement ends in "PGM=X,//S2": the slashes are kept, and the words after the first blank
    // are cut as a comment.
    EXPECT_EQ(handler._extract_continuation_content("   //S2 X"), "//S2 X");
    // The leading comma is removed in the same way when the record has no slashes in front.
    EXPECT_EQ(handler._extract_continuation_content("  ,Y"), "Y");
}

// Both helpers look at the operands without the comment after them. The first asks for a comma at
// their end, the second for a quote or parenthesis still open; the cases come in pairs that differ
// only in where the character stands.
TEST(RecordHelpersTest, ImplicitContinuationAndUnclosedContext) {
    const ContinuationLineHandler handler;
    // Blanks and a line feed after the comma do not hide it, so a record may come in with its line
    // end.
    EXPECT_TRUE(handler._has_implicit_continuation("//S1 EXEC PGM=X,  \n"));
    EXPECT_FALSE(handler._has_implicit_continuation("//S1 EXEC PGM=X"));
    // The operands end at the first blank outside quotes. Here the comma stands before that blank,
    // in the next case after it, inside the comment.
    EXPECT_TRUE(handler._has_implicit_continuation("//S1 EXEC PGM=X,   NEXT"));
    EXPECT_FALSE(handler._has_implicit_continuation("//S1 EXEC PGM=X   A,"));
    // ENDIF is followed by no operands, so the text after it is a comment and its comma continues
    // nothing.
    EXPECT_FALSE(handler._has_implicit_continuation("//  ENDIF  A,"));
    EXPECT_TRUE(handler._has_implicit_continuation("PGM=X,  NEXT"));  // a continuation record's content
    EXPECT_FALSE(handler._has_unclosed_context(""));
    EXPECT_TRUE(handler._has_unclosed_context("//S1 EXEC PARM=(A"));
    EXPECT_TRUE(handler._has_unclosed_context("//S1 EXEC PARM='A"));
    // The depth is -1 here, and only a depth above zero counts as open.
    EXPECT_FALSE(handler._has_unclosed_context("//S1 EXEC PARM=A)"));
    // The scan counts brackets too, but an open bracket does not keep a statement pending.
    EXPECT_FALSE(handler._has_unclosed_context("//S1 EXEC PARM=[A"));
    EXPECT_FALSE(handler._has_unclosed_context("//S1 EXEC PARM=A  IT'S"));
    // The blank lies inside the quote and does not end the operand, in contrast to the line
    // before, where the apostrophe stands in the comment.
    EXPECT_TRUE(handler._has_unclosed_context("//S1 EXEC PARM='A B"));
}

}  // namespace
}  // namespace tarnwick
