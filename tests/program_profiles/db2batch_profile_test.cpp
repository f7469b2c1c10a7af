/*
 * Checks how DB2BatchProfile turns a step's in-stream text into notes, a summary count and a list
 * of invoked programs. A table of SYSIN texts drives one parameterised test under DSNTEP2. A plain
 * test then varies the program name and spreads the text over two DDs.
 */
#include "tarnwick/program_profiles/db2batch_profile.hpp"

#include <gtest/gtest.h>

#include "profile_steps.hpp"
#include "support/case_name.hpp"

namespace tarnwick {
namespace {

using testing::instream_dd;
using testing::program_step;
using Notes = std::vector<std::string>;

struct Db2Case {
    const char* name;
    std::string sysin;
    Notes notes;
    std::string summary;
    Notes invoked;
};

class DB2BatchAnalysis : public ::testing::TestWithParam<Db2Case> {};

TEST_P(DB2BatchAnalysis, NotesSummaryAndPrograms) {
    const auto& c = GetParam();
    const auto result = DB2BatchProfile().analyze(program_step("DSNTEP2", {instream_dd("SYSIN", c.sysin)}));
    EXPECT_EQ(result.program, "DSNTEP2");
    EXPECT_EQ(result.notes, c.notes);
    EXPECT_EQ(result.summary, c.summary);
    EXPECT_EQ(result.invoked_programs, c.invoked);
    // An empty SYSIN counts as no control text at all; other text, even just blank and comment
    // lines, comes back whole.
    EXPECT_EQ(result.raw_control, c.sysin.empty() ? std::nullopt : std::optional(c.sysin));
    EXPECT_TRUE(result.dataset_events.empty());
}

// The summary counts notes, not lines: all SQL shares one note that lists each kind once, so ten
// SELECTs give 1, while a RUN plus SELECT, CREATE and GRANT give 2. CALL P1 after RUN PROGRAM(P1)
// adds neither a note nor a second program.
INSTANTIATE_TEST_SUITE_P(
    ControlTexts, DB2BatchAnalysis,
    ::testing::Values(
        Db2Case{"Empty", "", {}, "DSNTEP2 with no recognised SYSIN content", {}},
        Db2Case{"BlankAndCommentLines", "\n  -- SELECT 1\n", {}, "DSNTEP2 with no recognised SYSIN content", {}},
        Db2Case{"ProgramAndSqlOfSeveralKinds", "RUN PROGRAM(P1)\nSELECT 1;\nCREATE TABLE T;\nGRANT X;",
                {"RUN PROGRAM(P1)", "embedded SQL: DCL, DDL, DML"}, "DSNTEP2: 2 DB2 batch operations", {"P1"}},
        Db2Case{"TenSqlLinesOneNote", "SELECT 1\nSELECT 1\nSELECT 1\nSELECT 1\nSELECT 1\nSELECT 1\nSELECT 1\nSELECT 1\nSELECT 1\nSELECT 1",
                {"embedded SQL: DML"}, "DSNTEP2: 1 DB2 batch operations", {}},
        Db2Case{"SameProgramTwice", "RUN PROGRAM(P1)\nCALL P1", {"RUN PROGRAM(P1)"}, "DSNTEP2: 1 DB2 batch operations", {"P1"}}),
    testing::CaseName());

TEST(DB2BatchProfile, ProgramAndStepName) {
    // A given name keeps its case in both program and summary; an empty one, as below, becomes
    // DSNTEP2.
    const auto lower = DB2BatchProfile().analyze(program_step("dsntiad", {}, ""));
    EXPECT_EQ(lower.program, "dsntiad");
    EXPECT_EQ(lower.summary, "dsntiad with no recognised SYSIN content");
    EXPECT_EQ(lower.step_name, "");
    EXPECT_EQ(DB2BatchProfile().analyze(program_step("")).summary, "DSNTEP2 with no recognised SYSIN content");
    const auto both = DB2BatchProfile().analyze(
        program_step("DSNTEP4", {instream_dd("SYSTSIN", "RUN PROGRAM(A)"), instream_dd("SYSIN", "SELECT 1")}));
    // The texts of both DDs are joined by a newline, so each adds its own note to the count.
    EXPECT_EQ(both.raw_control, "RUN PROGRAM(A)\nSELECT 1");
    EXPECT_EQ(both.summary, "DSNTEP4: 2 DB2 batch operations");
}

}  // namespace
}  // namespace tarnwick
