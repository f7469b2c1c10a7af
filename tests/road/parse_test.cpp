#include "tarnwick/parse.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_paths.hpp"
#include "tarnwick/checks/validators.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/lint/framework.hpp"
#include "tarnwick/model/errors.hpp"

namespace tarnwick {
namespace {

using testing::TempDir;

ParseOptions with_base(const std::filesystem::path& base, bool strict = false) {
    ParseOptions options;
    options.strict_mode = strict;
    options.proc_base_path = base;
    return options;
}

std::vector<std::string> dd_names(const Step& step) {
    std::vector<std::string> names;
    for (const auto& dd : step.dd_statements) names.push_back(dd->name);
    return names;
}

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (saved_) ::setenv(name_, saved_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> saved_;
};

// INCLUDE members and a procedure from the libraries under the base, then
// OUTPUT references and SET symbols resolved.
TEST(ParseJclTest, RunsTheWholeRoad) {
    const auto base = testing::test_data_dir() / "post_passes" / "road";
    auto job = parse_jcl(testing::read_test_data("post_passes/road/road.jcl"), with_base(base));

    EXPECT_EQ(job->name, "ROADJOB");
    EXPECT_EQ(job->jcllib_order, (std::vector<std::string>{"MY.LIB", "MY.PROCS"}));
    auto steps = iter_execution_steps(job->steps);
    ASSERT_EQ(steps.size(), 2u);

    const Step& step1 = *steps[0];
    EXPECT_EQ(dd_names(step1), (std::vector<std::string>{"INDD", "REPORT"}));
    EXPECT_EQ(step1.dd_statements[0]->dataset_name, "PROD.INPUT");
    ASSERT_EQ(step1.dd_statements[1]->output_refs.size(), 1u);
    EXPECT_EQ(step1.dd_statements[1]->output_refs[0], job->output_statements.at(0));
    // The member that no library holds stays an INCLUDE statement.
    EXPECT_EQ(job->includes, (std::vector<std::string>{"NOPE"}));

    const Step& step2 = *steps[1];
    EXPECT_EQ(step2.procedure, "MYPROC");
    EXPECT_EQ(param_to_jcl(step2.parameters.at("ENV")), "PROD");
    auto procedure = job->get_procedure("MYPROC");
    ASSERT_NE(procedure, nullptr);
    EXPECT_TRUE(procedure->is_external);
    EXPECT_NE(job->_proc_source, nullptr);
    // A procedure body keeps its symbols for expansion.
    const auto& body = std::get<std::shared_ptr<Step>>(procedure->steps.at(0));
    EXPECT_EQ(body->dd_statements.at(0)->dataset_name, "&ENV..OUT");

    EXPECT_TRUE(job->unresolved_output_refs.empty());
    EXPECT_EQ(job->warnings, std::vector<std::string>{"Line 8: INCLUDE member 'NOPE' not found"});
}

TEST(ParseJclTest, LibrariesDefaultToJclProclibPath) {
    TempDir libs;
    libs.write("LIB/MEM.jcl", "//IN DD DUMMY\n");
    libs.write("LIB/PRC.jcl", "//PRC PROC\n//X EXEC PGM=X\n");
    ScopedEnv env("JCL_PROCLIB_PATH", libs.path().string());
    auto job = parse_jcl("//J JOB\n// JCLLIB ORDER=LIB\n//S EXEC PGM=A\n// INCLUDE MEMBER=MEM\n//T EXEC PRC\n");
    auto steps = iter_execution_steps(job->steps);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(dd_names(*steps[0]), (std::vector<std::string>{"IN"}));
    EXPECT_NE(job->get_procedure("PRC"), nullptr);
}

TEST(ParseJclTest, IncludesSearchOnlyTheLibrariesThatExist) {
    // Every INCLUDE once searched every library listed, present or not:
    // INCLUDE statements times libraries.
    TempDir libs;
    libs.write("MY/LIB/MEM.jcl", "//IN DD DUMMY\n");
    std::string text = "//J JOB\n// JCLLIB ORDER=(";
    for (int i = 0; i < 2000; ++i) text += "NO.LIB" + std::to_string(i) + ",";
    text += "MY.LIB)\n//S EXEC PGM=A\n";
    for (int i = 0; i < 300; ++i) text += "// INCLUDE MEMBER=NONE" + std::to_string(i) + "\n";
    text += "// INCLUDE MEMBER=MEM\n";
    auto job = parse_jcl(text, with_base(libs.path()));
    auto steps = iter_execution_steps(job->steps);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(dd_names(*steps[0]), (std::vector<std::string>{"IN"}));
    EXPECT_EQ(job->includes.size(), 300u);
    EXPECT_EQ(job->warnings.size(), 300u);
}

TEST(ParseJclTest, DisabledExternalProceduresLoadNothing) {
    const auto base = testing::test_data_dir() / "post_passes" / "road";
    ParseOptions options = with_base(base);
    options.enable_external_procs = false;
    auto job = parse_jcl(testing::read_test_data("post_passes/road/road.jcl"), options);
    EXPECT_TRUE(job->procedures.empty());
    EXPECT_EQ(job->_proc_source, nullptr);
}

TEST(ParseJclTest, MergesContinuationsAndKeepsInStreamData) {
    auto job = parse_jcl(
        "//J JOB\n"
        "//S EXEC PGM=SORT,\n"
        "//          PARM='X'\n"
        "//SYSIN DD *\n"
        "  SORT FIELDS=COPY\n"
        "//* a comment ends the block\n"
        "//OUT DD DSN=A.B,\n"
        "//          DISP=SHR\n");
    auto steps = iter_execution_steps(job->steps);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(param_to_jcl(steps[0]->parameters.at("PARM")), "X");
    ASSERT_EQ(steps[0]->dd_statements.size(), 2u);
    EXPECT_EQ(steps[0]->dd_statements[0]->inline_data, "  SORT FIELDS=COPY");
    EXPECT_EQ(steps[0]->dd_statements[1]->line_number, 7);
    EXPECT_EQ(steps[0]->dd_statements[1]->disposition, ParamValue(std::string("SHR")));
}

TEST(ParseJclTest, CommentLinesReachTheBuilder) {
    auto job = parse_jcl("//J JOB\n//*ROUTE XEQ NODE1\n//S EXEC PGM=X\n");
    EXPECT_EQ(job->jes_typed_statements.size(), 1u);
}

TEST(ParseJclTest, InvalidUtf8IsReadAsLatin1) {
    auto job = parse_jcl("//J JOB\n//S EXEC PGM=X,PARM='caf\xe9'\n");
    auto steps = iter_execution_steps(job->steps);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(param_to_jcl(steps[0]->parameters.at("PARM")), "caf\u00e9");
}

// A member moved through a PC may end with a DOS end-of-file mark, alone on a
// last line or right after the last record; it is no record.
TEST(ParseJclTest, TrailingEndOfFileMarkIsIgnored) {
    for (const std::string tail : {"\x1a", "\r\n\x1a", "\n\x1a\x1a\n", "  \x1a"}) {
        auto job = parse_jcl("//J JOB\n//S EXEC PGM=X\n//SYSIN DD *\nDATA\n/*" + tail);
        auto steps = iter_execution_steps(job->steps);
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(steps[0]->dd_statements.at(0)->inline_data, "DATA");
        EXPECT_TRUE(job->warnings.empty());
    }
    // Anywhere else it is text like any other.
    EXPECT_THROW(parse_jcl("//J JOB\n\x1a\n//S EXEC PGM=X\n"), JCLSyntaxError);
}

// So may a library member, INCLUDE member or procedure.
TEST(ParseJclTest, EndOfFileMarkOfALibraryMemberIsIgnored) {
    TempDir libs;
    libs.write("LIB/MEM1.jcl", "//IN1 DD DUMMY\n\x1a\n");
    libs.write("LIB/MEM2.jcl", "//IN2 DD DUMMY\x1a");
    libs.write("LIB/PRC.jcl", "//PRC PROC\n//X EXEC PGM=X\n//OUT DD DUMMY\n\x1a");
    auto job = parse_jcl(
        "//J JOB\n// JCLLIB ORDER=LIB\n//S EXEC PGM=A\n// INCLUDE MEMBER=MEM1\n// INCLUDE MEMBER=MEM2\n//T EXEC PRC\n",
        with_base(libs.path()));
    auto steps = iter_execution_steps(job->steps);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(dd_names(*steps[0]), (std::vector<std::string>{"IN1", "IN2"}));
    auto procedure = job->get_procedure("PRC");
    ASSERT_NE(procedure, nullptr);
    ASSERT_EQ(procedure->steps.size(), 1u);
    EXPECT_EQ(dd_names(*std::get<std::shared_ptr<Step>>(procedure->steps[0])), (std::vector<std::string>{"OUT"}));
    EXPECT_TRUE(job->warnings.empty()) << job->warnings.front();
}

TEST(ParseJclTest, StrictModeChecksProceduresAndDDStructure) {
    // A job without steps whose text holds a DD statement.
    try {
        parse_jcl("//J JOB\n//JOBLIB DD DSN=A.B,DISP=SHR\n", true);
        FAIL() << "no error";
    } catch (const JCLStructureError& error) {
        EXPECT_STREQ(error.what(), "DD statement found before any EXEC step. Each DD must belong to a step.");
    }
    // A procedure-only source has its DDs inside its procedure's steps.
    auto member = parse_jcl("//MYPROC PROC\n//S EXEC PGM=X\n//D DD DSN=A.B,DISP=SHR\n// PEND\n", true);
    EXPECT_EQ(member->procedures.size(), 1u);
    // A job with steps passes.
    EXPECT_NO_THROW(parse_jcl("//J JOB\n//S EXEC PGM=X\n//D DD DSN=A.B,DISP=SHR\n", true));
    // A procedure that nothing provides.
    EXPECT_THROW(parse_jcl("//J JOB\n//S EXEC NOWHERE\n", true), JCLSyntaxError);
    EXPECT_NO_THROW(parse_jcl("//J JOB\n//S EXEC NOWHERE\n", false));
}

// An INCLUDE inside a procedure read from a library is spliced from the
// JCLLIB libraries of the job that calls it, as one in the job's own text is.
TEST(ParseJclTest, IncludeInLibraryProcedureComesFromTheJobsLibraries) {
    const auto base = testing::test_data_dir() / "libraries" / "include_in_proc";
    auto job = parse_jcl(testing::read_test_data("libraries/include_in_proc/job.jcl"), with_base(base));
    EXPECT_TRUE(job->warnings.empty()) << job->warnings.front();
    auto expanded = explode_job(*job);
    const auto steps = iter_execution_steps(expanded->steps);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0]->name, "P.S");
    EXPECT_EQ(dd_names(*steps[0]), (std::vector<std::string>{"STEPLIB", "IN"}));
    const DDStatement& steplib = *steps[0]->dd_statements[0];
    EXPECT_EQ(steplib.dataset_name, "A.LOADLIB");
    EXPECT_EQ(std::make_pair(steplib.source_name, steplib.line_number), std::make_pair(std::string("LIBS"), 1));
    const DDStatement& in = *steps[0]->dd_statements[1];
    EXPECT_EQ(std::make_pair(in.source_name, in.line_number), std::make_pair(std::string("INCP"), 4));
    // A library procedure that another one calls: its member's missing
    // INCLUDE is reported once, by the expansion that reads it.
    EXPECT_EQ(steps[1]->program, "INNERPGM");
    EXPECT_EQ(dd_names(*steps[1]), (std::vector<std::string>{"STEPLIB"}));
    EXPECT_EQ(expanded->warnings, std::vector<std::string>{"Line 4 of INNER: INCLUDE member 'GONE' not found"});
}

// A member that no library holds is reported with its line, in the job's text
// or in a member, and the job stays analysable; strict mode raises the error
// of a missing procedure.
TEST(ParseJclTest, MissingIncludeMemberIsReported) {
    TempDir libs;
    libs.write("LIB/HAS.jcl", "//A DD DUMMY\n// INCLUDE MEMBER=NOPE2\n");
    libs.write("LIB/PRC.jcl", "//PRC PROC\n//X EXEC PGM=X\n// INCLUDE MEMBER=NOPE3\n");
    const std::string text =
        "//J JOB\n// JCLLIB ORDER=LIB\n//S EXEC PGM=A\n// INCLUDE MEMBER=NOPE\n// INCLUDE MEMBER=HAS\n//T EXEC PRC\n";
    auto job = parse_jcl(text, with_base(libs.path()));
    const std::vector<std::string> warnings{"Line 4: INCLUDE member 'NOPE' not found",
                                            "Line 2 of HAS: INCLUDE member 'NOPE2' not found",
                                            "Line 3 of PRC: INCLUDE member 'NOPE3' not found"};
    EXPECT_EQ(job->warnings, warnings);
    EXPECT_EQ(job->includes, (std::vector<std::string>{"NOPE", "NOPE2"}));
    const auto steps = iter_execution_steps(job->steps);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(dd_names(*steps[0]), (std::vector<std::string>{"A"}));
    // The expanded job tells it once.
    EXPECT_EQ(explode_job(*job)->warnings, warnings);

    try {
        parse_jcl(text, with_base(libs.path(), true));
        FAIL() << "no error";
    } catch (const JCLSyntaxError& error) {
        EXPECT_STREQ(error.what(), "INCLUDE member 'NOPE' not found. Searched in: libraries=['LIB']");
        EXPECT_EQ(error.line_number(), 4);
    }
}

// An INCLUDE member name that is not 1-8 letters, digits and national
// characters once its symbols are substituted (in the job, in a library
// member, or at a call) is reported with its line and never looked up: a file
// of that name in the library is not read. A long value shows as a prefix.
TEST(ParseJclTest, InvalidIncludeMemberNameIsReportedWithoutLookup) {
    TempDir libs;
    for (const char* name : {"A-B", "1BAD", "NINECHARS"}) libs.write("LIB/" + std::string(name) + ".jcl", "//X DD DUMMY\n");
    libs.write("LIB/HAS.jcl", "//A DD DUMMY\n// INCLUDE MEMBER=1BAD\n");
    const std::string text = "//J JOB\n// JCLLIB ORDER=LIB\n// SET L=" + std::string(4000, 'A') +
                             "\n//P PROC M=\n//S EXEC PGM=A\n// INCLUDE MEMBER=&M\n// PEND\n"
                             "//S EXEC PGM=A\n// INCLUDE MEMBER=A-B\n// INCLUDE MEMBER=&L\n// INCLUDE MEMBER=HAS\n"
                             "//C EXEC P,M=NINECHARS\n";
    auto job = parse_jcl(text, with_base(libs.path()));
    EXPECT_EQ(job->warnings, (std::vector<std::string>{
                                 "Line 9: INCLUDE member 'A-B' is not a valid member name",
                                 "Line 10: INCLUDE member 'AAAAAAAAAAAAAAAA...' is not a valid member name",
                                 "Line 2 of HAS: INCLUDE member '1BAD' is not a valid member name"}));
    const auto expanded = explode_job(*job);
    EXPECT_EQ(expanded->warnings.back(), "Line 6: INCLUDE member 'NINECHARS' is not a valid member name");
    for (const auto& step : iter_execution_steps(expanded->steps)) EXPECT_EQ(step->get_dd("X"), nullptr);

    try {
        parse_jcl(text, with_base(libs.path(), true));
        FAIL() << "no error";
    } catch (const JCLSyntaxError& error) {
        EXPECT_STREQ(error.what(), "INCLUDE member 'A-B' is not a valid member name");
        EXPECT_EQ(error.line_number(), 9);
    }
}

// A JCLLIB library longer than a data set name once substituted is reported
// and kept cut short: nothing searches or copies the long value.
TEST(ParseJclTest, JcllibLibraryLongerThanADatasetNameIsReported) {
    const std::string text =
        "//J JOB\n// SET L=" + std::string(100, 'L') + "\n// JCLLIB ORDER=(&L,SHOP.PROCLIB)\n//S EXEC PGM=A\n";
    auto job = parse_jcl(text);
    EXPECT_EQ(job->jcllib_order, (std::vector<std::string>{"LLLLLLLLLLLLLLLL...", "SHOP.PROCLIB"}));
    EXPECT_EQ(job->warnings,
              std::vector<std::string>{"Line 3: JCLLIB library 'LLLLLLLLLLLLLLLL...' is not a valid library name"});
}

// A JCLLIB library holding a NUL, written or brought by a symbol, is no
// valid name: it is reported, and the directory named by the text before
// the NUL is never searched.
TEST(ParseJclTest, JcllibLibraryHoldingANulIsReported) {
    TempDir libs;
    libs.write("MY.LIB/M.jcl", "//FOUND DD DUMMY\n");
    const std::string nul_name("MY.LIB\0X", 8);
    for (const std::string& jcllib : {"// JCLLIB ORDER=" + nul_name, "// SET L='" + nul_name + "'\n// JCLLIB ORDER=&L"}) {
        const std::string text = "//J JOB\n" + jcllib + "\n//S EXEC PGM=A\n// INCLUDE MEMBER=M\n";
        auto job = parse_jcl(text, with_base(libs.path()));
        const int line = jcllib.starts_with("// SET") ? 3 : 2;
        EXPECT_EQ(job->jcllib_order, std::vector<std::string>{nul_name});
        EXPECT_EQ(job->warnings,
                  (std::vector<std::string>{"Line " + std::to_string(line + 2) + ": INCLUDE member 'M' not found",
                                            "Line " + std::to_string(line) +
                                                ": JCLLIB library 'MY.LIB\\x00X' is not a valid library name"}));
        EXPECT_EQ(std::get<std::shared_ptr<Step>>(job->steps.at(0))->get_dd("FOUND"), nullptr);
    }
}

// Every pass after the SET pass reads the job as substituted: a procedure
// named by a SET symbol is loaded (strict mode finds it), and an OUTPUT
// reference named by one links to its OUTPUT statement, so that neither
// validation nor lint reports it. Each reads as the same JCL written
// without the symbol.
TEST(ParseJclTest, PassesReadTheJobAfterTheSetPass) {
    TempDir libs;
    libs.write("MY.PROCS/MYPROC.jcl", "//MYPROC PROC\n//X EXEC PGM=IEFBR14\n");
    const std::string head = "//J JOB\n// JCLLIB ORDER=MY.PROCS\n// SET P=MYPROC,O=OUT1\n//OUT1 OUTPUT CLASS=A\n";
    const std::string tail = "//R EXEC PGM=REPORT\n//SYSPRINT DD SYSOUT=*,OUTPUT=*.";
    const auto with_symbols = parse_jcl(head + "//C1 EXEC &P\n" + tail + "&O\n", with_base(libs.path(), true));
    const auto written = parse_jcl(head + "//C1 EXEC MYPROC\n" + tail + "OUT1\n", with_base(libs.path(), true));
    for (const auto& job : {with_symbols, written}) {
        const auto steps = iter_execution_steps(job->steps);
        ASSERT_EQ(steps.size(), 2u);
        EXPECT_EQ(steps[0]->procedure, "MYPROC");
        ASSERT_NE(job->get_procedure("MYPROC"), nullptr);
        EXPECT_TRUE(job->get_procedure("MYPROC")->is_external);
        ASSERT_EQ(steps[1]->get_dd("SYSPRINT")->output_refs.size(), 1u);
        EXPECT_EQ(steps[1]->get_dd("SYSPRINT")->output_refs[0], job->output_statements.at(0));
        EXPECT_TRUE(job->unresolved_output_refs.empty());
        EXPECT_TRUE(validate_output_references(*job).empty());
        for (const auto& finding : LintRunner().run(job)) EXPECT_NE(finding.code, "JCL-LINT-008") << finding.message;
        EXPECT_EQ(iter_execution_steps(explode_job(*job)->steps).at(0)->name, "C1.X");
        EXPECT_TRUE(job->warnings.empty()) << job->warnings.front();
    }
    // In-stream, with no JCLLIB to load from: strict mode finds it too.
    EXPECT_NO_THROW(parse_jcl("//J JOB\n// SET P=MYPROC\n//MYPROC PROC\n//X EXEC PGM=X\n// PEND\n//C1 EXEC &P\n", true));
}

// The same missing member included thousands of times is searched for once
// and reported at every INCLUDE.
TEST(ParseJclTest, MissingMemberIncludedThousandsOfTimesEndsBounded) {
    TempDir libs;
    std::string text = "//J JOB\n// JCLLIB ORDER=(";
    for (int i = 0; i < 15; ++i) {
        libs.write("LIB" + std::to_string(i) + "/OTHER.jcl", "//O DD DUMMY\n");
        text += (i ? "," : "") + std::string("LIB") + std::to_string(i);
    }
    text += ")\n//S EXEC PGM=A\n";
    for (int i = 0; i < 4000; ++i) text += "// INCLUDE MEMBER=NOPE\n";
    auto job = parse_jcl(text, with_base(libs.path()));
    EXPECT_EQ(job->warnings.size(), 4000u);
    EXPECT_EQ(job->warnings.back(), "Line 4003: INCLUDE member 'NOPE' not found");
    EXPECT_EQ(job->includes.size(), 4000u);
}

// Eight members, each including the next six or seven times: the spliced
// text reaches its bound and the parse ends with a typed error.
TEST(ParseJclTest, FanOutOfIncludesEndsWithTypedError) {
    for (int fan : {6, 7}) {
        TempDir libs;
        for (int i = 1; i < 8; ++i) {
            std::string body;
            for (int k = 0; k < fan; ++k) body += "// INCLUDE MEMBER=M" + std::to_string(i + 1) + "\n";
            libs.write("LIB/M" + std::to_string(i) + ".jcl", body);
        }
        std::string leaf;
        for (int k = 0; k < 16; ++k) leaf += "//D" + std::to_string(k) + " DD DUMMY\n";
        libs.write("LIB/M8.jcl", leaf);
        EXPECT_THROW(parse_jcl("//J JOB\n// JCLLIB ORDER=LIB\n//S EXEC PGM=A\n// INCLUDE MEMBER=M1\n",
                               with_base(libs.path())),
                     JCLStructureError)
            << fan;
    }
}

// z/OS nests INCLUDE groups up to 15 levels: a chain of 20 members gives the
// first fifteen, and the INCLUDE past the limit is reported (strict: raised).
TEST(ParseJclTest, IncludesNestedDeeperThanFifteenLevelsAreReported) {
    TempDir libs;
    for (int i = 1; i <= 20; ++i)
        libs.write("LIB/C" + std::to_string(i) + ".jcl",
                   "//D" + std::to_string(i) + " DD DUMMY\n// INCLUDE MEMBER=C" + std::to_string(i + 1) + "\n");
    const std::string text = "//J JOB\n// JCLLIB ORDER=LIB\n//S EXEC PGM=A\n// INCLUDE MEMBER=C1\n";
    auto job = parse_jcl(text, with_base(libs.path()));
    const auto steps = iter_execution_steps(job->steps);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0]->dd_statements.size(), 15u);
    EXPECT_EQ(steps[0]->dd_statements.back()->name, "D15");
    EXPECT_EQ(job->warnings, std::vector<std::string>{
                                 "Line 2 of C15: INCLUDE member 'C16' nested more than 15 levels deep; not included"});
    EXPECT_EQ(job->includes, std::vector<std::string>{"C16"});
    EXPECT_THROW(parse_jcl(text, with_base(libs.path(), true)), JCLStructureError);
}

}  // namespace
}  // namespace tarnwick
