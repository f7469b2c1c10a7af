// Symbols on JCLLIB ORDER= and INCLUDE MEMBER=: each statement takes the
// values in force where it stands; an INCLUDE in a procedure takes its call's.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/test_paths.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/parse.hpp"

namespace tarnwick {
namespace {

const std::filesystem::path& base() {
    static const std::filesystem::path path = testing::test_data_dir() / "libraries" / "include_symbols";
    return path;
}

std::shared_ptr<Job> parse_fixture(const std::string& name, bool strict = false) {
    ParseOptions options;
    options.strict_mode = strict;
    options.proc_base_path = base();
    return parse_jcl(testing::read_test_data("libraries/include_symbols/" + name), options);
}

// Each step's name with the dataset of its STEPLIB ("" without one) and
// where that DD was read.
struct Steplib {
    std::string step;
    std::string dataset;
    std::string source;
    int line = 0;

    friend bool operator==(const Steplib&, const Steplib&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Steplib& s) {
        return out << s.step << ":" << s.dataset << "@" << s.source << ":" << s.line;
    }
};

std::vector<Steplib> steplibs(const Job& job) {
    std::vector<Steplib> found;
    for (const auto& step : iter_execution_steps(job.steps)) {
        const auto dd = step->get_dd("STEPLIB");
        found.push_back(dd ? Steplib{step->name, dd->dataset_name.value_or(""), dd->source_name, dd->line_number}
                           : Steplib{step->name, "", "", 0});
    }
    return found;
}

// SET ENV=PROD above the JCLLIB and the INCLUDE: library SHOP.PROD.PROCLIB,
// member PRODLIBS; system symbols too. A SET in a spliced member counts for
// the INCLUDE after it; a symbol nothing defines is reported, and the name
// left, longer than eight characters, is no member name.
TEST(IncludeSymbols, JobLevelStatementsTakeTheValuesAboveThem) {
    auto job = parse_fixture("env.jcl");
    EXPECT_EQ(job->jcllib_order, (std::vector<std::string>{"SHOP.PROD.PROCLIB", "PLEX01.PROCLIB"}));
    EXPECT_EQ(steplibs(*job), (std::vector<Steplib>{{"S1", "PROD.LOADLIB", "PRODLIBS", 1},
                                                    {"S2", "TEST.LOADLIB", "TESTLIBS", 1},
                                                    {"S3", "", "", 0},
                                                    {"S4", "CLONE.LOADLIB", "ALIBS", 1},
                                                    {"S5", "", "", 0}}));
    ASSERT_NE(job->get_procedure("RUNP"), nullptr);
    EXPECT_EQ(job->warnings, (std::vector<std::string>{
                                 "Line 13: unresolved symbol &NOSUCH in '&NOSUCH.LIBS' left as written",
                                 "Line 13: INCLUDE member '&NOSUCH.LIBS' is not a valid member name"}));
    auto expanded = explode_job(*job);
    EXPECT_EQ(iter_execution_steps(expanded->steps).at(2)->program, "RUNPGM");
    EXPECT_EQ(expanded->warnings, job->warnings);
}

// INSTR (in-stream) and INCP (library) read MEMBER=&LIB.LIBS with LIB=PROD
// by default: each call splices the member its values name. The parse leaves
// those INCLUDE statements to the calls and reports nothing for them. INSTR's
// MEMBER=&OPT names no member: in a strict parse, INSTR is read as strictly
// at its calls, and that is an error.
TEST(IncludeSymbols, ProcedureIncludesTakeTheCallsValues) {
    for (bool strict : {false, true}) {
        auto job = parse_fixture("calls.jcl", strict);
        EXPECT_TRUE(job->warnings.empty()) << job->warnings.front();
        if (strict) {
            EXPECT_THROW(explode_job(*job), JCLSyntaxError);
            continue;
        }
        auto expanded = explode_job(*job);
        EXPECT_EQ(steplibs(*expanded), (std::vector<Steplib>{{"A.X", "TEST.LOADLIB", "TESTLIBS", 1},
                                                             {"B.X", "PROD.LOADLIB", "PRODLIBS", 1},
                                                             {"C.X", "TEST.LOADLIB", "TESTLIBS", 1},
                                                             {"D.X", "PROD.LOADLIB", "PRODLIBS", 1},
                                                             {"E.X", "", "", 0}}));
        // The steps keep their lines: the job's for the in-stream procedure,
        // the member's for the library one.
        const auto steps = iter_execution_steps(expanded->steps);
        EXPECT_EQ(std::make_pair(steps[0]->source_name, steps[0]->line_number), std::make_pair(std::string(), 4));
        EXPECT_EQ(std::make_pair(steps[2]->source_name, steps[2]->line_number), std::make_pair(std::string("INCP"), 2));
        // Told once however many calls read them.
        EXPECT_EQ(expanded->warnings, (std::vector<std::string>{
                                          "Line 6: unresolved symbol &OPT in '&OPT' left as written",
                                          "Line 6: INCLUDE member '&OPT' not found",
                                          "Line 3 of INCP: INCLUDE member 'NONELIBS' not found"}));
    }
}

// A SET in a library procedure's body names the body's INCLUDE members and
// datasets after it, over the job's SET of the same name; the procedure's
// parameter still wins over it.
TEST(IncludeSymbols, SetInALibraryProcedureReachesItsOwnIncludesAndDatasets) {
    ParseOptions options;
    options.proc_base_path = base();
    auto job = parse_jcl("//J JOB\n// SET ENV=PROD\n// JCLLIB ORDER=SHOP.PROD.PROCLIB\n//A EXEC SETP\n"
                         "//B EXEC SETP,HLQ=CALL\n",
                         options);
    auto expanded = explode_job(*job);
    EXPECT_EQ(steplibs(*expanded),
              (std::vector<Steplib>{{"A.X", "TEST.LOADLIB", "TESTLIBS", 1}, {"B.X", "TEST.LOADLIB", "TESTLIBS", 1}}));
    const auto steps = iter_execution_steps(expanded->steps);
    EXPECT_EQ(steps[0]->get_dd("IN")->dataset_name, "APP.TEST.IN");
    EXPECT_EQ(steps[1]->get_dd("IN")->dataset_name, "CALL.TEST.IN");
    EXPECT_TRUE(expanded->warnings.empty()) << expanded->warnings.front();
}

// An in-stream procedure that no PEND ends runs to the end of the text: all
// of it is read again for the call.
TEST(IncludeSymbols, InStreamProcedureWithoutPendIsReadWhole) {
    ParseOptions options;
    options.proc_base_path = base();
    auto job = parse_jcl(
        "//J JOB\n// JCLLIB ORDER=SHOP.PROD.PROCLIB\n//A EXEC P,LIB=TEST\n//P PROC LIB=PROD\n//X EXEC PGM=X\n"
        "// INCLUDE MEMBER=&LIB.LIBS\n//Y EXEC PGM=Y\n",
        options);
    auto expanded = explode_job(*job);
    EXPECT_EQ(steplibs(*expanded),
              (std::vector<Steplib>{{"A.X", "TEST.LOADLIB", "TESTLIBS", 1}, {"A.Y", "", "", 0}}));
    EXPECT_TRUE(expanded->warnings.empty()) << expanded->warnings.front();
}

// A procedure read again for a call fails as its first read would: a member
// that the call's value names and that does not parse keeps the call with a
// warning (keep_unavailable_calls), as a procedure including that member by
// its plain name does; otherwise the call's error names the call and the
// member's line.
TEST(IncludeSymbols, ProcedureReadAgainFailsAsItsFirstRead) {
    testing::TempDir dir;
    dir.write("MY.LIB/BYVALUE.jcl", "//BYVALUE PROC M=GOOD\n//X EXEC PGM=X\n// INCLUDE MEMBER=&M\n");
    dir.write("MY.LIB/PLAIN.jcl", "//PLAIN PROC\n//X EXEC PGM=X\n// INCLUDE MEMBER=BAD\n");
    dir.write("MY.LIB/GOOD.jcl", "//IN DD DUMMY\n");
    dir.write("MY.LIB/BAD.jcl", "//IN DD DUMMY\n//NOPGM EXEC\n");
    ParseOptions options;
    options.proc_base_path = dir.path();
    const auto job = parse_jcl(
        "//J JOB\n// JCLLIB ORDER=MY.LIB\n//A EXEC BYVALUE,M=BAD\n//B EXEC PLAIN\n//C EXEC BYVALUE\n", options);
    const auto expanded = explode_job(*job, {.keep_unavailable_calls = true});
    std::vector<std::string> steps;
    for (const auto& step : iter_execution_steps(expanded->steps)) steps.push_back(step->name);
    EXPECT_EQ(steps, (std::vector<std::string>{"A", "B", "C.X"}));
    ASSERT_EQ(expanded->warnings.size(), 2u);
    EXPECT_EQ(expanded->warnings[0],
              "Line 3: Step A: procedure BYVALUE is not available; the call is not expanded (procedure text "
              "'BYVALUE' does not parse: Line 2 of BAD: EXEC statement missing program or procedure)");
    EXPECT_TRUE(expanded->warnings[1].starts_with("Line 4: Step B: procedure PLAIN is not available")) << expanded->warnings[1];
    EXPECT_TRUE(expanded->warnings[1].ends_with("Line 2 of BAD: EXEC statement missing program or procedure)"));

    try {
        explode_job(*job);
        FAIL() << "no error";
    } catch (const JCLSyntaxError& error) {
        EXPECT_STREQ(error.what(), "Procedure 'BYVALUE' called at line 3 cannot be used: procedure text 'BYVALUE' "
                                   "does not parse: Line 2 of BAD: EXEC statement missing program or procedure");
        EXPECT_EQ(error.line_number(), 2);
    }
}

}  // namespace
}  // namespace tarnwick
