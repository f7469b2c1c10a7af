// INCLUDE members spliced where the job builder meets their statements:
// records of in-stream data are data, nested symbol-named members at a call
// take the call's values, and warnings name the text and line they stand in.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "support/test_paths.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/parse.hpp"

namespace tarnwick {
namespace {

// A job that submits a job: the inner job's INCLUDE, SET, JCLLIB and PROC
// records stay in the DD DATA block as written, and the outer job's symbols
// after it keep their values.
TEST(IncludeSplice, InStreamDataKeepsStatementsAsRecords) {
    testing::TempDir dir;
    dir.write("MY.LIB/INNER.jcl", "//SPLICED DD DUMMY\n");
    dir.write("MY.LIB/OUTER.jcl", "//LATER DD DSN=&HLQ..OUT,DISP=SHR\n");
    const std::string inner = "//INNER JOB\n// JCLLIB ORDER=OTHER.LIB\n// SET HLQ=INNER\n// INCLUDE MEMBER=INNER\n"
                              "//P PROC\n//X EXEC PGM=X\n// PEND";
    const std::string text = "//J JOB\n// JCLLIB ORDER=MY.LIB\n// SET HLQ=OUTER\n//S1 EXEC PGM=IEBGENER\n"
                             "//SYSUT1 DD DATA,DLM=$$\n" +
                             inner + "\n$$\n//S2 EXEC PGM=X\n// INCLUDE MEMBER=OUTER\n";
    const auto job = parse_jcl(text, ParseOptions{.proc_base_path = dir.path()});
    EXPECT_EQ(job->steps.size(), 2u);
    const auto s1 = std::get<std::shared_ptr<Step>>(job->steps[0]);
    ASSERT_NE(s1->get_dd("SYSUT1"), nullptr);
    EXPECT_EQ(s1->get_dd("SYSUT1")->inline_data, inner);
    EXPECT_EQ(s1->get_dd("SPLICED"), nullptr);
    EXPECT_EQ(job->set_statements.at("HLQ"), "OUTER");
    EXPECT_EQ(job->jcllib_order, std::vector<std::string>{"MY.LIB"});
    EXPECT_TRUE(job->procedures.empty());
    const auto s2 = std::get<std::shared_ptr<Step>>(job->steps[1]);
    ASSERT_NE(s2->get_dd("LATER"), nullptr);
    EXPECT_EQ(s2->get_dd("LATER")->dataset_name, "OUTER.OUT");
    EXPECT_EQ(s2->get_dd("LATER")->source_name, "OUTER");
    EXPECT_TRUE(job->warnings.empty()) << job->warnings.front();
}

// A DD * block without DLM ends at the next "//" record: an INCLUDE there is
// a statement again and is spliced.
TEST(IncludeSplice, IncludeAfterStarDataIsSpliced) {
    testing::TempDir dir;
    dir.write("M.jcl", "//FROMM DD DUMMY\n");
    const auto job = parse_jcl("//J JOB\n//S1 EXEC PGM=X\n//IN DD *\nDATA\n// INCLUDE MEMBER=M\n",
                               ParseOptions{.proc_base_path = dir.path()});
    const auto s1 = std::get<std::shared_ptr<Step>>(job->steps.at(0));
    EXPECT_EQ(s1->get_dd("IN")->inline_data, "DATA");
    EXPECT_NE(s1->get_dd("FROMM"), nullptr);
}

// INCLUDE MEMBER=&LIB.A in procedure NESTP, called with LIB=TEST: member
// TESTA holds INCLUDE MEMBER=&LIB.B, which the call names TESTB too.
TEST(IncludeSplice, NestedSymbolIncludeAtCallTakesTheCallsValues) {
    testing::TempDir dir;
    dir.write("MY.LIB/NESTP.jcl", "//NESTP PROC LIB=PROD\n//X EXEC PGM=X\n// INCLUDE MEMBER=&LIB.A\n");
    dir.write("MY.LIB/TESTA.jcl", "//DDA DD DUMMY\n// INCLUDE MEMBER=&LIB.B\n");
    dir.write("MY.LIB/TESTB.jcl", "//DDB DD DSN=TEST.B,DISP=SHR\n");
    dir.write("MY.LIB/PRODA.jcl", "//DDA DD DUMMY\n// INCLUDE MEMBER=&LIB.B\n");
    dir.write("MY.LIB/PRODB.jcl", "//DDB DD DSN=PROD.B,DISP=SHR\n");
    const auto job = parse_jcl("//J JOB\n// JCLLIB ORDER=MY.LIB\n//A EXEC NESTP,LIB=TEST\n//B EXEC NESTP\n",
                               ParseOptions{.proc_base_path = dir.path()});
    const auto expanded = explode_job(*job);
    const auto steps = iter_execution_steps(expanded->steps);
    ASSERT_EQ(steps.size(), 2u);
    ASSERT_NE(steps[0]->get_dd("DDB"), nullptr);
    EXPECT_EQ(steps[0]->get_dd("DDB")->dataset_name, "TEST.B");
    EXPECT_EQ(steps[0]->get_dd("DDB")->source_name, "TESTB");
    ASSERT_NE(steps[1]->get_dd("DDB"), nullptr);
    EXPECT_EQ(steps[1]->get_dd("DDB")->dataset_name, "PROD.B");
    EXPECT_TRUE(expanded->warnings.empty()) << expanded->warnings.front();
}

// An empty library base is the working directory, as ".".
TEST(IncludeSplice, EmptyBaseIsTheWorkingDirectory) {
    testing::TempDir dir;
    dir.write("CWDM.jcl", "//CWD DD DUMMY\n");
    // Back to the working directory before the test's, however the test ends.
    struct WorkingDirectory {
        const std::filesystem::path previous = std::filesystem::current_path();
        ~WorkingDirectory() {
            std::error_code ignored;  // a destructor throws nothing
            std::filesystem::current_path(previous, ignored);
        }
    } const restore;
    std::filesystem::current_path(dir.path());
    const auto job = parse_jcl("//J JOB\n//S1 EXEC PGM=X\n// INCLUDE MEMBER=CWDM\n",
                               ParseOptions{.proc_base_path = std::filesystem::path()});
    EXPECT_NE(std::get<std::shared_ptr<Step>>(job->steps.at(0))->get_dd("CWD"), nullptr);
    EXPECT_TRUE(job->warnings.empty()) << job->warnings.front();
}

// Warnings about a library procedure's statements name the member and the
// line there: a nested call to a missing procedure, a qualified DD in the body.
TEST(IncludeSplice, LibraryProcedureWarningsNameMemberAndLine) {
    testing::TempDir dir;
    dir.write("MY.LIB/OUTER.jcl", "//OUTER PROC\n//A EXEC INNER\n");
    dir.write("MY.LIB/INNER.jcl", "//INNER PROC\n//* NOTE\n//C EXEC GONE\n");
    dir.write("MY.LIB/QUAL.jcl", "//QUAL PROC\n//S EXEC PGM=X\n//T.IN DD DUMMY\n");
    const auto job = parse_jcl("//J JOB\n//* COMMENT\n//* COMMENT\n// JCLLIB ORDER=MY.LIB\n//S1 EXEC OUTER\n"
                               "//S2 EXEC QUAL\n",
                               ParseOptions{.proc_base_path = dir.path()});
    const auto expanded = explode_job(*job, {.keep_unavailable_calls = true});
    EXPECT_EQ(expanded->warnings,
              (std::vector<std::string>{
                  "Line 3 of QUAL: DD T.IN: qualified DD name in procedure QUAL after step S, which calls no "
                  "procedure; kept as written",
                  "Line 3 of INNER: Step S1.A.C: procedure GONE is not available; the call is not expanded"}));
}

// z/OS rejects a PROC or PEND statement in an INCLUDE member: it opens or
// closes no procedure here. A PROC in a member the job includes leaves the
// job's later steps and symbol-named INCLUDE where they are; a PEND in a
// member that an in-stream procedure includes does not end the procedure.
// Strict mode raises the error with the member's line.
TEST(IncludeSplice, ProcOrPendInAnIncludeMemberIsRejected) {
    testing::TempDir dir;
    dir.write("LIB/OPENS.jcl", "//X EXEC PGM=X\n//P PROC\n");
    dir.write("LIB/CLOSES.jcl", "//IN DD DUMMY\n// PEND\n");
    dir.write("LIB/LATER.jcl", "//Z EXEC PGM=Z\n");
    const std::string text = "//J JOB\n// JCLLIB ORDER=LIB\n// SET M=LATER\n// INCLUDE MEMBER=OPENS\n//Y EXEC PGM=Y\n"
                             "// INCLUDE MEMBER=&M\n//Q PROC\n//QS EXEC PGM=Q\n// INCLUDE MEMBER=CLOSES\n"
                             "//OUT DD SYSOUT=*\n// PEND\n//C EXEC Q\n";
    const auto job = parse_jcl(text, ParseOptions{.proc_base_path = dir.path()});
    EXPECT_EQ(job->warnings, (std::vector<std::string>{
                                 "Line 2 of OPENS: PROC statement is not allowed in an INCLUDE member; ignored",
                                 "Line 2 of CLOSES: PEND statement is not allowed in an INCLUDE member; ignored"}));
    ASSERT_EQ(job->procedures.size(), 1u);
    const auto expanded = explode_job(*job);
    std::vector<std::string> steps;
    for (const auto& step : iter_execution_steps(expanded->steps)) steps.push_back(step->name);
    EXPECT_EQ(steps, (std::vector<std::string>{"X", "Y", "Z", "C.QS"}));
    const auto qs = iter_execution_steps(expanded->steps).back();
    EXPECT_NE(qs->get_dd("IN"), nullptr);
    EXPECT_NE(qs->get_dd("OUT"), nullptr);

    try {
        parse_jcl(text, ParseOptions{.strict_mode = true, .proc_base_path = dir.path()});
        FAIL() << "no error";
    } catch (const JCLSyntaxError& error) {
        EXPECT_STREQ(error.what(), "Line 2 of OPENS: PROC statement is not allowed in an INCLUDE member");
        EXPECT_EQ(error.line_number(), 2);
    }
}

}  // namespace
}  // namespace tarnwick
