/*
 * Checks how JCL source is classed as a job, a procedure or unknown. One table feeds single lines
 * to the statement-type lookup and a second feeds whole texts to the content detector, whose
 * answers follow from what the lookup says about each line. The remaining tests reach the same
 * answers through paths, strings and streams, where the type of the argument decides whether a
 * file is opened. They also pin how a missing file is reported: detect_file_type throws, the two
 * predicates log and answer false.
 */
#include "tarnwick/reading/source_kind.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <system_error>

#include "support/log_capture.hpp"
#include "support/test_paths.hpp"

namespace tarnwick {
namespace {

using testing::LogCapture;
using testing::TempDir;

// ---------------------------------------------------------------- one line

struct LineCase {
    // Becomes part of the gtest test name through the lambda that closes the table, so it must be
    // unique there and hold nothing but letters, digits and underscores.
    const char* label;
    std::string line;
    // Empty when the line yields no type. The views point at string literals, so they stay valid
    // when gtest copies the row.
    std::optional<std::string_view> expected;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.label; }

class StatementTypeTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(StatementTypeTest, ExtractStatementType) {
    EXPECT_EQ(detail::_extract_statement_type(GetParam().line), GetParam().expected);
}

// After a label the operation is matched by its start: `//S1 EXECUTE` is EXEC and `//A JOBX` is
// JOB, yet a lone `//JOBX` gives nothing. A name-less EXEC with operands gives nothing either,
// while `// JOB` alone gives JOB. Keywords such as SET and IF need no label but must end at a
// boundary: `//IF(RC=0)THEN` is IF, whereas `//SETUP JOB` reads SETUP as a label. An underscore is
// such a boundary, so `//SET_1 JOB` is SET.
INSTANTIATE_TEST_SUITE_P(
    Table, StatementTypeTest,
    ::testing::Values(
        LineCase{"job", "//MYJOB JOB CLASS=A", "JOB"},
        LineCase{"lower_case", "//myjob job class=a", "JOB"},
        LineCase{"leading_white_space", "  \t//S1 EXEC PGM=X", "EXEC"},
        LineCase{"not_a_statement", "DATA LINE", std::nullopt},
        LineCase{"only_slashes", "//", std::nullopt},
        LineCase{"slashes_and_blanks", "//    ", std::nullopt},
        LineCase{"nameless_exec_with_operands", "// EXEC PGM=X", std::nullopt},
        LineCase{"lone_nameless_job", "// JOB", "JOB"},
        LineCase{"lone_word_exact", "//PROC", "PROC"},
        LineCase{"lone_word_no_prefix_match", "//JOBX", std::nullopt},
        LineCase{"glued_dd_star", "//SYSIN DD*", "DD"},
        LineCase{"glued_execute", "//S1 EXECUTE", "EXEC"},
        LineCase{"glued_jobx", "//A JOBX", "JOB"},
        LineCase{"labelled_output", "//OUT1 OUTPUT CLASS=A", std::nullopt},
        LineCase{"pend", "//PEND", "PEND"},
        LineCase{"labelled_pend", "//P PEND", "PEND"},
        LineCase{"set_with_blank", "//SET A=1", "SET"},
        LineCase{"set_after_blanks", "//  set a=1", "SET"},
        LineCase{"if_glued_paren", "//IF(RC=0)THEN", "IF"},
        LineCase{"if_with_blank", "// IF (RC=0) THEN", "IF"},
        LineCase{"endif_end_of_text", "//ENDIF", "ENDIF"},
        LineCase{"include_equals", "//INCLUDE MEMBER=X", "INCLUDE"},
        LineCase{"keyword_then_underscore", "//SET_1 JOB", "SET"},
        // A label that merely begins with a name-less keyword is a label.
        LineCase{"setup_job", "//SETUP JOB", "JOB"},
        LineCase{"ifstep_exec", "//IFSTEP1 EXEC", "EXEC"},
        LineCase{"pending_job", "//PENDING JOB", "JOB"},
        LineCase{"then_digit_label", "//THEN1 DD DSN=X", "DD"},
        LineCase{"else_national_label", "//ELSE@ EXEC PGM=X", "EXEC"},
        LineCase{"jcllib_hash_label", "//JCLLIB# JOB", "JOB"},
        LineCase{"endif_dollar_label", "//ENDIF$ PROC", "PROC"},
        LineCase{"include_letter_label", "//INCLUDEX DD *", "DD"},
        LineCase{"non_ascii_letter_continues_name", "//SET\u00C9 JOB", "JOB"},
        LineCase{"set_before_tab", "//SET\tA=1", "SET"},
        // A keyword in column 3 followed by an operation is a label.
        LineCase{"set_labels_exec", "//SET EXEC PGM=X", "EXEC"},
        LineCase{"include_labels_dd", "//INCLUDE DD DSN=X", "DD"},
        LineCase{"pend_labels_job", "//PEND JOB (ACCT)", "JOB"},
        LineCase{"nameless_set_of_operation_word", "// SET DD=X", "SET"},
        // Full upper-casing: the dotless i upper-cases to I.
        LineCase{"dotless_i_upper_cases", "//\u0131F (RC=0) THEN", "IF"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------- whole texts

struct ContentCase {
    const char* label;
    std::string content;
    FileType expected;
};
void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.label; }

class ContentKindTest : public ::testing::TestWithParam<ContentCase> {};

TEST_P(ContentKindTest, DetectFileTypeFromContent) {
    EXPECT_EQ(detect_file_type_from_content(GetParam().content), GetParam().expected);
}

// A JOB gives JCL; without one, a PROC, EXEC, DD or PEND gives PROC; preamble and noise alone give
// UNKNOWN. In lone_cr_is_not_a_line_end, `DATA\r//MYJOB JOB` is one line that does not start with
// slashes, so its JOB is not seen and the EXEC below it yields PROC. In nameless_exec_passed_over
// the first line has no type in the line table, so the JOB after it settles the answer.
INSTANTIATE_TEST_SUITE_P(
    Table, ContentKindTest,
    ::testing::Values(
        ContentCase{"empty", "", FileType::UNKNOWN},
        ContentCase{"only_noise", "\n   \n//* C\n/*\nDATA\n//*X DD *\n", FileType::UNKNOWN},
        ContentCase{"only_preamble", "//SET A=1\n//LIBS JCLLIB ORDER=X\n//INCLUDE MEMBER=M\n//IF (RC=0) THEN\n"
                                     "//ELSE\n//ENDIF\n",
                    FileType::UNKNOWN},
        ContentCase{"job", "//MYJOB JOB CLASS=A\n", FileType::JCL},
        ContentCase{"job_after_preamble", "//SET A=1\n//L JCLLIB ORDER=X\n//INCLUDE MEMBER=M\n//IF RC=0 THEN\n"
                                          "//O1 OUTPUT CLASS=A\n//MYJOB JOB CLASS=A\n",
                    FileType::JCL},
        ContentCase{"lower_case_job", "//myjob job class=a", FileType::JCL},
        ContentCase{"proc_with_pend", "//MYPROC PROC\n//S1 EXEC PGM=X\n// PEND\n", FileType::PROC},
        ContentCase{"proc_without_pend", "//MYPROC PROC A=1\n", FileType::PROC},
        ContentCase{"exec_first", "//* member\n//S1 EXEC PGM=X\n", FileType::PROC},
        ContentCase{"dd_first", "//SYSIN DD *\n", FileType::PROC},
        ContentCase{"only_pend", "//PEND\n", FileType::PROC},
        ContentCase{"crlf_and_indent", "\r\n   //MYJOB JOB\r\r\n", FileType::JCL},
        ContentCase{"lone_cr_is_not_a_line_end", "DATA\r//MYJOB JOB\n//S1 EXEC PGM=X\n", FileType::PROC},
        ContentCase{"comment_never_read_as_statement", "//*X DD\n//MYJOB JOB\n", FileType::JCL},
        ContentCase{"nameless_exec_passed_over", "// EXEC PGM=X\n//J JOB\n", FileType::JCL},
        // A job whose name begins with a name-less keyword is still a job.
        ContentCase{"setup_job", "//SETUP JOB\n//S1 EXEC PGM=X\n", FileType::JCL},
        ContentCase{"setup_job_alone", "//SETUP JOB", FileType::JCL},
        ContentCase{"pending_job_alone", "//PENDING JOB", FileType::JCL},
        ContentCase{"ifstep_exec", "//IFSTEP1 EXEC PGM=X\n", FileType::PROC},
        ContentCase{"if_glued_passed_over", "//IF(RC=0)THEN\n//J JOB\n", FileType::JCL},
        ContentCase{"set_passed_over", "//SET A=1\n//P PROC\n", FileType::PROC}),
    [](const ::testing::TestParamInfo<ContentCase>& info) { return std::string(info.param.label); });

TEST(SourceKindTest, FileTypeNames) {
    EXPECT_EQ(to_string(FileType::JCL), "JCL");
    EXPECT_EQ(to_string(FileType::PROC), "PROC");
    EXPECT_EQ(to_string(FileType::UNKNOWN), "UNKNOWN");
}

// ---------------------------------------------------------------- files and streams

TEST(SourceKindTest, FilesAndPredicatesAgree) {
    const TempDir dir;
    const auto job = dir.write("kind_job.jcl", "//J JOB 1\n//S EXEC PGM=X\n");
    const auto proc = dir.write("kind_proc.jcl", "//P PROC\n//S EXEC PGM=X\n// PEND\n");
    // Fits neither kind, so both predicates must say false; one is not simply the negation of the
    // other.
    const auto neither = dir.write("kind_data.txt", "just text\n");

    EXPECT_EQ(detect_file_type(job), FileType::JCL);
    EXPECT_EQ(detect_file_type(proc), FileType::PROC);
    EXPECT_EQ(detect_file_type(neither), FileType::UNKNOWN);
    EXPECT_TRUE(is_jcl_file(job));
    EXPECT_FALSE(is_proc_file(job));
    EXPECT_FALSE(is_jcl_file(proc));
    EXPECT_TRUE(is_proc_file(proc));
    EXPECT_FALSE(is_jcl_file(neither));
    EXPECT_FALSE(is_proc_file(neither));
}

// A text is always content: even when it spells the name of a file, no file is
// read. Only a path object names a file.
TEST(SourceKindTest, TextIsContentNeverAFileName) {
    const TempDir dir;
    // A real file that holds a job: if its name were opened by mistake, the text checks below
    // would see JCL and fail.
    const auto job = dir.write("kind_job.jcl", "//J JOB 1\n//S EXEC PGM=X\n");
    EXPECT_EQ(detect_file_type(std::string("//MYJOB JOB CLASS=A\n")), FileType::JCL);
    EXPECT_EQ(detect_file_type(std::string_view("//P PROC")), FileType::PROC);
    // A literal can turn into a path as well as into a text; PROC shows that it was taken as text.
    EXPECT_EQ(detect_file_type("//S EXEC PGM=X\n"), FileType::PROC);
    EXPECT_TRUE(is_jcl_file(std::string("//J JOB 1\n")));
    EXPECT_TRUE(is_proc_file("//S EXEC PGM=X"));

    LogCapture capture;
    EXPECT_EQ(detect_file_type(job.string()), FileType::UNKNOWN);
    EXPECT_FALSE(is_jcl_file(job.string()));
    EXPECT_FALSE(is_proc_file((dir.path() / "absent.jcl").string()));  // no OS error either
    // Passing a missing file as a path makes each predicate log a debug line, so an empty list
    // shows that nothing was opened.
    EXPECT_TRUE(capture.messages("tarnwick.source_kind", LogLevel::DEBUG).empty());
    // Same file, now as a path object: the different answer comes from the argument's type alone.
    EXPECT_TRUE(is_jcl_file(job));
}

TEST(SourceKindTest, Latin1FileIsRead) {
    const TempDir dir;
    // A lone byte E9 before a newline is not valid UTF-8, so a strict UTF-8 reader would stop
    // before it reached the JOB. The hex escape ends at the backslash; a hex digit there would be
    // drawn into it.
    const auto path = dir.write("kind_latin1.jcl", "//* caf\xE9\n//J JOB 1\n");
    EXPECT_EQ(detect_file_type(path), FileType::JCL);
}

TEST(SourceKindTest, Streams) {
    std::istringstream job("//J JOB 1\n");
    EXPECT_EQ(detect_file_type(job), FileType::JCL);
    std::istringstream proc("//S EXEC PGM=X\n");
    EXPECT_TRUE(is_proc_file(proc));
}

TEST(SourceKindTest, MissingFileRaisesFromDetect) {
    const TempDir dir;
    // EXPECT_THROW would not show the error code. Comparing with std::errc tests the portable
    // condition, so it does not depend on the platform's own error numbers.
    try {
        detect_file_type(dir.path() / "absent.jcl");
        FAIL() << "expected an OS error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    }
}

TEST(SourceKindTest, MissingFileAnswersFalseWithOneDebugLine) {
    const TempDir dir;
    const auto missing = dir.path() / "absent.jcl";
    LogCapture capture;
    EXPECT_FALSE(is_jcl_file(missing));
    EXPECT_FALSE(is_proc_file(missing));
    const auto lines = capture.messages("tarnwick.source_kind", LogLevel::DEBUG);
    // One line for each predicate call, in call order. ASSERT ends the test here on a wrong count,
    // before lines[0] and lines[1] are read.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("is_jcl_file: could not detect file type: ")) << lines[0];
    EXPECT_TRUE(lines[1].starts_with("is_proc_file: could not detect file type: ")) << lines[1];
    EXPECT_NE(lines[0].find("absent.jcl"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace tarnwick
