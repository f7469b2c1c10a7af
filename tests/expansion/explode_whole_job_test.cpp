#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/log_capture.hpp"
#include "support/test_paths.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/expansion/symbol_providers.hpp"
#include "tarnwick/libraries/proc_source.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/parse.hpp"
#include "tarnwick/model/utilities.hpp"

namespace tarnwick {
namespace {

std::vector<std::string> names_of(const StepList& steps) {
    std::vector<std::string> names;
    for (const auto& step : iter_execution_steps(steps)) names.push_back(step->name);
    return names;
}

std::shared_ptr<Step> step_named(const StepList& steps, const std::string& name) {
    for (const auto& step : iter_execution_steps(steps))
        if (step->name == name) return step;
    return nullptr;
}

// In-stream procedures, one calling the other, with qualified, forwarded,
// misdirected and unqualified overrides, EXEC keyword overrides at both
// levels, and a second invocation in an IF block.
TEST(ExplodeWholeJob, NestedInStreamProceduresWithOverrides) {
    auto job = parse_jcl(testing::read_test_data("expansion/nested_instream.jcl"));
    const std::size_t parse_warnings = job->warnings.size();
    auto out = explode_job(*job, {.system_provider = std::make_shared<MockSystemSymbolProvider>()});

    EXPECT_EQ(names_of(out->steps),
              (std::vector<std::string>{"S1.PREP", "S1.CALL.RUN", "S2.PREP", "S2.CALL.RUN"}));
    auto prep = step_named(out->steps, "S1.PREP");
    EXPECT_EQ(prep->get_dd("WORK")->dataset_name, "OVERRIDE.WORK");
    EXPECT_EQ(prep->get_dd("EXTRA")->dataset_name, "EXTRA.DATA");
    auto run = step_named(out->steps, "S1.CALL.RUN");
    EXPECT_EQ(run->original_proc_call, "S1.CALL");
    EXPECT_EQ(run->get_dd("SYSUT1")->dataset_name, "PROD.QA.IN");
    // The forwarded override takes the symbols of the call it is coded on
    // (ENV of OUTER), which INNER does not know, and modifies INNER's DD: its
    // dataset name replaces the SYSOUT.
    EXPECT_EQ(run->get_dd("SYSUT2")->line_number, 6);
    EXPECT_EQ(run->get_dd("SYSUT2")->dataset_name, "PROD.QA.OUT");
    EXPECT_FALSE(run->get_dd("SYSUT2")->parameters.contains("SYSOUT"));
    // An override coded in OUTER's body takes OUTER's symbols.
    EXPECT_EQ(run->get_dd("SYSPRINT")->dataset_name, "PROD.QA.LIST");
    EXPECT_EQ(step_named(out->steps, "S2.PREP")->get_dd("WORK")->dataset_name, "PROD.TEST.WORK");
    auto run2 = step_named(out->steps, "S2.CALL.RUN");
    EXPECT_EQ(run2->get_dd("SYSUT1")->dataset_name, "PROD.TEST.IN");
    EXPECT_EQ(run2->get_dd("SYSPRINT")->dataset_name, "PROD.TEST.LIST");

    // REGION of S1 reaches every step of OUTER, and through CALL every step
    // of INNER; CALL's PARM.RUN reaches its own procedure's step.
    EXPECT_EQ(std::get<std::string>(prep->parameters.at("REGION")), "4M");
    EXPECT_EQ(std::get<std::string>(run->parameters.at("REGION")), "4M");
    EXPECT_EQ(std::get<std::string>(run->parameters.at("PARM")), "QA");
    EXPECT_EQ(std::get<std::string>(run2->parameters.at("PARM")), "TEST");
    EXPECT_FALSE(run2->parameters.contains("REGION"));

    ASSERT_EQ(out->warnings.size(), parse_warnings + 1);
    EXPECT_EQ(out->warnings.back(), "Line 18: DD NOSTEP.DD1: override matches no step of procedure OUTER; ignored");
    EXPECT_EQ(out->explosion_map.keys(), (std::vector<std::string>{"S1", "S1.CALL", "S2", "S2.CALL"}));
}

// The procedure COMPILE as a member of the library MY.PROCLIB below a
// temporary procedure base.
class CompileLibraryJob : public ::testing::Test {
protected:
    void SetUp() override { base.write("MY.PROCLIB/COMPILE.jcl", testing::read_test_data("expansion/COMPILE.jcl")); }

    std::shared_ptr<Job> parse(const std::string& text) const {
        return parse_jcl(text, ParseOptions{.proc_base_path = base.path()});
    }
    static std::shared_ptr<Job> explode(const Job& job) {
        return explode_job(job, {.system_provider = std::make_shared<MockSystemSymbolProvider>()});
    }

    testing::TempDir base;
};

TEST_F(CompileLibraryJob, OverrideDDTakesTheSymbolsOfTheCall) {
    auto job = parse(testing::read_test_data("expansion/manyjob.jcl"));
    auto out = explode(*job);
    EXPECT_EQ(step_named(out->steps, "STEP1.COB")->get_dd("SYSIN")->dataset_name, "TEST.OVERRIDE(PAYROLL)");
    EXPECT_EQ(step_named(out->steps, "STEP1.LKED")->get_dd("SYSLMOD")->dataset_name, "TEST.LOADLIB(PAYROLL)");
    EXPECT_EQ(out->warnings, job->warnings);
    // The parsed job keeps the override as written.
    const auto step1 = std::get<std::shared_ptr<Step>>(job->steps.at(0));
    EXPECT_EQ((*step1->dd_overrides.find("COB.SYSIN"))->dataset_name, "&ENV..OVERRIDE(PAYROLL)");
}

struct OverrideDDCase {
    const char* name;
    const char* override_lines;  // coded after the job's COB.SYSIN override, from line 6
    const char* step;
    const char* dd;
    const char* dataset_name;
    const char* warning;  // null: none
};

void PrintTo(const OverrideDDCase& c, std::ostream* out) { *out << c.name; }

class OverrideDDSymbols : public CompileLibraryJob, public ::testing::WithParamInterface<OverrideDDCase> {};

TEST_P(OverrideDDSymbols, ResolvedLikeTheProcedureOwnDDs) {
    const OverrideDDCase& c = GetParam();
    auto job = parse(testing::read_test_data("expansion/manyjob.jcl") + c.override_lines + "\n");
    auto out = explode(*job);
    auto dd = step_named(out->steps, c.step)->get_dd(c.dd);
    ASSERT_NE(dd, nullptr);
    EXPECT_EQ(dd->dataset_name, c.dataset_name);
    std::vector<std::string> expected = job->warnings;
    if (c.warning != nullptr) expected.emplace_back(c.warning);
    EXPECT_EQ(out->warnings, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OverrideDDSymbols,
    ::testing::Values(
        OverrideDDCase{"ProcedureParameters", "//LKED.SYSLMOD DD DSN=&HLQ..NEWLOAD(&MEM),DISP=SHR", "STEP1.LKED",
                       "SYSLMOD", "TEST.NEWLOAD(PAYROLL)", nullptr},
        OverrideDDCase{"ProcedureDefaults", "//STEP2 EXEC COMPILE\n//COB.SYSIN DD DSN=&HLQ..SRC(&MEM),DISP=SHR",
                       "STEP2.COB", "SYSIN", "PROD.SRC(DUMMY)", nullptr},
        OverrideDDCase{"SystemSymbol", "//COB.SYSLIN DD DSN=&SYSUID..OBJ,DISP=(NEW,PASS)", "STEP1.COB", "SYSLIN",
                       "TESTUSER.OBJ", nullptr},
        OverrideDDCase{"AddedQualifiedDD", "//LKED.SYSPRINT DD DSN=&SYSUID..&MEM..MAP,DISP=SHR", "STEP1.LKED",
                       "SYSPRINT", "TESTUSER.PAYROLL.MAP", nullptr},
        OverrideDDCase{"AddedUnqualifiedDD", "//STEPLIB DD DSN=&HLQ..COBLIB,DISP=SHR", "STEP1.COB", "STEPLIB",
                       "TEST.COBLIB", nullptr},
        OverrideDDCase{"TemporaryDatasetName", "//LKED.SYSLIN DD DSN=&&OBJ,DISP=(OLD,DELETE)", "STEP1.LKED", "SYSLIN",
                       "&&OBJ", nullptr},
        OverrideDDCase{"UndefinedSymbol", "//LKED.SYSLIB DD DSN=&NOSUCH..LIB,DISP=SHR", "STEP1.LKED", "SYSLIB",
                       "&NOSUCH..LIB",
                       "Line 6: DD LKED.SYSLIB: unresolved symbol &NOSUCH in '&NOSUCH..LIB' left as written"}),
    [](const ::testing::TestParamInfo<OverrideDDCase>& info) { return std::string(info.param.name); });

TEST_F(CompileLibraryJob, ExecKeywordOverridesOfProcedureSteps) {
    auto job = parse(testing::read_test_data("expansion/parmjob.jcl"));
    auto out = explode(*job);
    auto cob = step_named(out->steps, "STEP1.COB");
    auto lked = step_named(out->steps, "STEP1.LKED");
    EXPECT_EQ(std::get<std::string>(cob->parameters.at("PARM")), "XREF,NOLIST");
    EXPECT_FALSE(cob->parameters.contains("COND"));
    EXPECT_EQ(param_to_jcl(lked->parameters.at("COND")), "(8,LT)");
    EXPECT_FALSE(lked->parameters.contains("PARM"));
    EXPECT_EQ(out->warnings, job->warnings);
    // The audit keeps every operand of the call; the parameters in force are
    // the symbolic ones.
    EXPECT_EQ((*out->explosion_audit)[0].parameters.keys(),
              (std::vector<std::string>{"MEM", "PARM.COB", "COND.LKED"}));
    EXPECT_EQ(out->explosion_map.at("STEP1").resolved_parameters.keys(),
              (std::vector<std::string>{"MEM", "HLQ", "OPT"}));
}

// A course job that compiles and links through the built-in IGYWCL procedure,
// overriding one DD of each procedure step, then runs the program in an IF block.
TEST(ExplodeWholeJob, CompileAndLinkJobThroughBuiltinProcedure) {
    const auto path = testing::corpus_dir() /
                      "openmainframeproject__cobol-programming-course/COBOL_Programming_Course_#2_-_Learning_COBOL/"
                      "Labs/jcl/CBL0001J.jcl";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus file not available: " << path;
    auto job = parse_jcl(read_source(path));
    auto out = explode_job(*job, {.system_provider = std::make_shared<MockSystemSymbolProvider>()});

    EXPECT_EQ(names_of(out->steps), (std::vector<std::string>{"COBRUN.COBOL", "COBRUN.LKED", "RUN"}));
    const auto cobol = std::get<std::shared_ptr<Step>>(out->steps.at(0));
    EXPECT_EQ(cobol->program, "IGYCRCTL");
    EXPECT_EQ(cobol->get_dd("STEPLIB")->dataset_name, "IGY.V6R3M0.SIGYCOMP");
    // Override DDs take the symbols of the call.
    EXPECT_EQ(cobol->get_dd("SYSIN")->dataset_name, "TESTUSER.CBL(CBL0001)");
    const auto lked = std::get<std::shared_ptr<Step>>(out->steps.at(1));
    EXPECT_EQ(lked->get_dd("SYSLMOD")->dataset_name, "TESTUSER.LOAD(CBL0001)");
    EXPECT_EQ(lked->get_dd("SYSLMOD")->name, "SYSLMOD");
    EXPECT_EQ(out->explosion_map.at("COBRUN").proc_definition, "IGYWCL");
    ASSERT_EQ(out->explosion_audit->size(), 1u);
    EXPECT_EQ((*out->explosion_audit)[0].expanded_steps, (std::vector<std::string>{"COBRUN.COBOL", "COBRUN.LKED"}));
}

// The program steps of the procedure bodies an expansion instantiated, as its
// debug lines "expanding PROC <name> at depth <n>" tell: what it could make
// from them.
std::size_t instantiated_body_steps(const Job& job, const testing::LogCapture& capture) {
    std::size_t steps = 0;
    for (const std::string& message : capture.messages("tarnwick.explosion", LogLevel::DEBUG)) {
        if (!message.starts_with("expanding PROC ")) continue;
        const std::string name = message.substr(15, message.find(' ', 15) - 15);
        for (const auto& step : iter_execution_steps(job.get_procedure(name)->steps)) steps += !step->is_procedure();
    }
    return steps;
}

// Procedures A to I each call the next one `calls` times, J runs
// `leaf_programs` programs; with `if_blocks` every body stands inside one IF
// block.
std::string fan_out_job(int calls, bool if_blocks, int leaf_programs = 4) {
    std::string text = "//J JOB\n";
    const auto body = [&](const std::string& statement, int times) {
        if (if_blocks) text += "// IF RC=0 THEN\n";
        for (int i = 0; i < times; ++i) text += statement;
        if (if_blocks) text += "// ENDIF\n";
    };
    for (char name = 'A'; name <= 'I'; ++name) {
        text += std::string("//") + name + " PROC\n";
        body(std::string("// EXEC ") + static_cast<char>(name + 1) + "\n", calls);
        text += "// PEND\n";
    }
    text += "//J PROC\n";
    body("// EXEC PGM=X\n", leaf_programs);
    return text + "// PEND\n// EXEC A\n";
}

// One procedure of 500 steps inside one IF block, called 500 times.
std::string wide_if_job() {
    std::string text = "//J JOB\n//P PROC\n// IF RC=0 THEN\n";
    for (int i = 0; i < 500; ++i) text += "// EXEC PGM=X\n";
    text += "// ENDIF\n// PEND\n";
    for (int i = 0; i < 500; ++i) text += "// EXEC P\n";
    return text;
}

struct RunawayCase {
    const char* name;
    std::string text;
    std::size_t largest_body;
};

class RunawayExpansion : public ::testing::TestWithParam<RunawayCase> {};

// The cap stops a runaway expansion once it is passed, wherever the steps
// stand, before the expansion has made much more than the cap's steps.
TEST_P(RunawayExpansion, StopsAtTheStepCap) {
    auto job = parse_jcl(GetParam().text);
    testing::LogCapture capture;
    try {
        explode_job(*job, {.max_steps = 2000, .audit = false});
        FAIL() << "no error";
    } catch (const JCLStructureError& error) {
        EXPECT_STREQ(error.what(), "Procedure explosion produced more than 2000 steps (currently 2001). Use max_steps= "
                                   "to raise the limit or check for runaway PROC expansion.");
    }
    EXPECT_LE(instantiated_body_steps(*job, capture), 2000 + GetParam().largest_body);
}

INSTANTIATE_TEST_SUITE_P(ExplodeWholeJob, RunawayExpansion,
                         ::testing::Values(RunawayCase{"FanOutOfFour", fan_out_job(4, false), 4},
                                           RunawayCase{"FanOutOfEight", fan_out_job(8, false), 4},
                                           RunawayCase{"FanOutInIfBlocks", fan_out_job(4, true), 4},
                                           RunawayCase{"WideIfBlockCalledOften", wide_if_job(), 500}),
                         [](const auto& info) { return std::string(info.param.name); });

// A call tree whose procedures make no steps escapes the step cap; the
// invocations it expands are bounded by the cap and the depth all the same
// (2001 x 15 here), a bound that a tree of the same calls making steps
// cannot reach first.
TEST(ExplodeWholeJob, FanOutOfEmptyProceduresIsBounded) {
    const auto explode = [](int leaf_programs) {
        explode_job(*parse_jcl(fan_out_job(8, false, leaf_programs)), {.max_steps = 2000, .audit = false});
    };
    for (const auto& [leaf_programs, message] :
         {std::pair{0, "Procedure explosion expanded more than 30015 procedure invocations; check for runaway PROC "
                       "expansion."},
          std::pair{1, "Procedure explosion produced more than 2000 steps (currently 2001). Use max_steps= to raise "
                       "the limit or check for runaway PROC expansion."}}) {
        try {
            explode(leaf_programs);
            ADD_FAILURE() << "no error";
        } catch (const JCLStructureError& error) {
            EXPECT_STREQ(error.what(), message);
        }
    }
}

// Every job of the corpus that parses either expands or names a procedure
// that is not available here; nothing else goes wrong.
TEST(ExplodeWholeJob, EveryParsedJobExpandsOrMissesAProcedure) {
    const auto root = testing::corpus_dir();
    if (!std::filesystem::exists(root)) GTEST_SKIP() << "corpus not available: " << root;
    int expanded = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().filename() == "SOURCES.md") continue;
        std::shared_ptr<Job> job;
        try {
            job = parse_jcl(read_source(entry.path()));
        } catch (const JCLError&) {
            continue;
        }
        try {
            auto out = explode_job(*job);
            for (const auto& step : iter_execution_steps(out->steps))
                EXPECT_FALSE(step->is_procedure()) << entry.path() << ": " << step->name;
            ++expanded;
        } catch (const ProcedureNotFoundError&) {
        }
    }
    EXPECT_GT(expanded, 50);
}

// A library procedure that calls another of the same library: the call is
// found where the job's own was, with the default expansion. Every statement
// from a member counts its lines in that member and names it.
TEST(ExplodeWholeJob, NestedLibraryProcedureAndMemberLines) {
    testing::TempDir base;
    base.write("MY.PROCLIB/OUTERP.jcl",
               "//OUTERP  PROC LVL=1\n"
               "//PREP    EXEC PGM=PREP\n"
               "//CALL    EXEC INNERP,SUF=&LVL\n"
               "//RUN.OUT DD DSN=OUT.FROM.OUTER,DISP=SHR\n");
    base.write("MY.PROCLIB/INNERP.jcl",
               "//INNERP  PROC SUF=0\n"
               "//*  the step that runs\n"
               "//RUN     EXEC PGM=RUNNER\n"
               "//IN      DD DSN=IN.V&SUF,DISP=SHR\n");
    const std::string text =
        "//J        JOB\n"
        "//         JCLLIB ORDER=(MY.PROCLIB)\n"
        "//P        EXEC OUTERP,LVL=7\n";
    auto job = parse_jcl(text, ParseOptions{.proc_base_path = base.path()});
    auto out = explode_job(*job);

    EXPECT_EQ(names_of(out->steps), (std::vector<std::string>{"P.PREP", "P.CALL.RUN"}));
    auto prep = step_named(out->steps, "P.PREP");
    EXPECT_EQ(prep->line_number, 2);
    EXPECT_EQ(prep->source_name, "OUTERP");
    auto run = step_named(out->steps, "P.CALL.RUN");
    EXPECT_EQ(run->line_number, 3);
    EXPECT_EQ(run->source_name, "INNERP");
    EXPECT_EQ(run->get_dd("IN")->dataset_name, "IN.V7");
    EXPECT_EQ(run->get_dd("IN")->line_number, 4);
    EXPECT_EQ(run->get_dd("IN")->source_name, "INNERP");
    // The override forwarded from OUTERP is OUTERP's statement.
    EXPECT_EQ(run->get_dd("OUT")->line_number, 4);
    EXPECT_EQ(run->get_dd("OUT")->source_name, "OUTERP");
    EXPECT_EQ(out->explosion_map.keys(), (std::vector<std::string>{"P", "P.CALL"}));
}

// SET is positional: each statement, and each call with all it expands, sees
// the values of the SET statements before it; SET values resolve with the
// period rule; call values and JOBLIB resolve SET and system symbols; an
// undefined "&name" dataset name is a temporary dataset.
class PositionalSetJob : public ::testing::Test {
protected:
    static constexpr const char* TEXT =
        "//SETJOB   JOB\n"
        "//         SET LIB=&SYSUID..PROD\n"
        "//JOBLIB   DD DSN=&LIB..LOAD,DISP=SHR\n"
        "//P        PROC HLQ=DFLT\n"
        "//PS       EXEC PGM=RUN,PARM='&HLQ'\n"
        "//PD       DD DSN=&HLQ..&ENV..IN,DISP=SHR\n"
        "//         PEND\n"
        "//         SET HLQ=PAY.PROD\n"
        "//STEP1    EXEC PGM=PAYCALC\n"
        "//MASTER   DD DSN=&HLQ..MASTER,DISP=OLD\n"
        "//         SET HLQ=PAY.TEST\n"
        "//         SET U=&SYSUID\n"
        "//         SET PFX=&U..TEST\n"
        "//STEP3    EXEC PGM=IEFBR14\n"
        "//D1       DD DSN=&PFX..DATA,DISP=SHR\n"
        "//D2       DD DSN=&TEMP,DISP=(NEW,PASS)\n"
        "//D3       DD DSN=&WORK(M1),DISP=(NEW,PASS)\n"
        "//         SET ENV=A\n"
        "//STEP4    EXEC P,HLQ=&U\n"
        "//         SET ENV=B\n"
        "//STEP5    EXEC PGM=LAST,PARM='&HLQ/&ENV'\n"
        "//STEP6    EXEC P,HLQ=&&TMP\n";

    void SetUp() override { job = parse_jcl(TEXT); }
    std::shared_ptr<Job> explode(bool strict = false) const {
        return explode_job(*job, {.system_provider = std::make_shared<MockSystemSymbolProvider>(),
                                  .strict_symbols = strict});
    }

    std::shared_ptr<Job> job;
};

TEST_F(PositionalSetJob, ParsedJobTakesTheValuesBeforeEachStatement) {
    EXPECT_EQ(step_named(job->steps, "STEP1")->get_dd("MASTER")->dataset_name, "PAY.PROD.MASTER");
    EXPECT_EQ(param_to_jcl(step_named(job->steps, "STEP5")->parameters.at("PARM")), "PAY.TEST/B");
    // System symbols are left for expansion.
    EXPECT_EQ(step_named(job->steps, "STEP3")->get_dd("D1")->dataset_name, "&PFX..DATA");
    EXPECT_EQ(job->set_statements.at("PFX"), "&SYSUID..TEST");
    EXPECT_EQ(job->set_history.size(), 7u);
    EXPECT_TRUE(job->warnings.empty());
}

TEST_F(PositionalSetJob, ExpansionResolvesEveryValueWhereItStands) {
    for (const bool strict : {false, true}) {
        auto out = explode(strict);
        EXPECT_EQ(step_named(out->steps, "STEP1")->get_dd("MASTER")->dataset_name, "PAY.PROD.MASTER");
        auto step3 = step_named(out->steps, "STEP3");
        EXPECT_EQ(step3->get_dd("D1")->dataset_name, "TESTUSER.TEST.DATA");
        EXPECT_EQ(step3->get_dd("D2")->dataset_name, "&&TEMP");
        EXPECT_EQ(std::get<std::string>(step3->get_dd("D2")->parameters.at("DSN")), "&&TEMP");
        EXPECT_EQ(step3->get_dd("D3")->dataset_name, "&&WORK(M1)");
        auto ps = step_named(out->steps, "STEP4.PS");
        EXPECT_EQ(param_to_jcl(ps->parameters.at("PARM")), "TESTUSER");
        EXPECT_EQ(ps->get_dd("PD")->dataset_name, "TESTUSER.A.IN");
        EXPECT_EQ(param_to_jcl(step_named(out->steps, "STEP5")->parameters.at("PARM")), "PAY.TEST/B");
        // A temporary dataset name given to a call reaches the body as one.
        EXPECT_EQ(step_named(out->steps, "STEP6.PS")->get_dd("PD")->dataset_name, "&&TMP.B.IN");
        ASSERT_EQ(out->joblib_dds.size(), 1u);
        EXPECT_EQ(out->joblib_dds[0]->dataset_name, "TESTUSER.PROD.LOAD");
        EXPECT_TRUE(out->warnings.empty()) << strict;
    }
    // The cross-reference keeps the call's values as written.
    EXPECT_EQ(param_to_jcl(explode()->explosion_map.at("STEP4").resolved_parameters.at("HLQ")), "&U");
}

// A value that refers to later SET statements is kept from statement to
// statement while the values it reached stay, and resolved again where one
// of them changes: in the job and in a procedure body at a call.
TEST(ExplodeWholeJob, LaterSetValuesAreKeptWhileWhatTheyReachedStays) {
    const std::string text =
        "//J        JOB\n"
        "//         SET A=&B..X\n"
        "//         SET B=ONE\n"
        "//S1       EXEC PGM=P,PARM=&A\n"
        "//         SET Z=1\n"
        "//S2       EXEC PGM=P,PARM=&A\n"
        "//         SET B=TWO\n"
        "//S3       EXEC PGM=P,PARM=&A\n"
        "//         SET R=&Q\n"
        "//         SET Q=&R\n"
        "//S4       EXEC PGM=P,PARM=&R\n"
        "//         SET Q=FIX\n"
        "//S5       EXEC PGM=P,PARM=&R\n"
        "//         SET U=&C\n"
        "//S6       EXEC PGM=P,PARM=&U\n"
        "//         SET C=&SYSUID\n"
        "//S7       EXEC PGM=P,PARM=&U\n"
        "//P        PROC\n"
        "//         SET V=&W\n"
        "//         SET W=1\n"
        "//PS1      EXEC PGM=P,PARM=&V\n"
        "//         SET Y=0\n"
        "//PS2      EXEC PGM=P,PARM=&V\n"
        "//         SET W=2\n"
        "//PS3      EXEC PGM=P,PARM=&V\n"
        "//         SET V2=&W2\n"
        "//PS4      EXEC PGM=P,PARM=&V2\n"
        "//         SET W2=3\n"
        "//PS5      EXEC PGM=P,PARM=&V2\n"
        "//         PEND\n"
        "//C        EXEC P\n";
    const auto out = explode_job(*parse_jcl(text), {.system_provider = std::make_shared<MockSystemSymbolProvider>()});
    const std::pair<const char*, const char*> expected[] = {
        {"S1", "ONE.X"}, {"S2", "ONE.X"},    {"S3", "TWO.X"},     {"S4", "&R"}, {"S5", "FIX"}, {"S6", "&C"},
        {"S7", "TESTUSER"}, {"C.PS1", "1"}, {"C.PS2", "1"}, {"C.PS3", "2"},
        {"C.PS4", "&W2"},   {"C.PS5", "3"}};
    for (const auto& [step, parm] : expected)
        EXPECT_EQ(param_to_jcl(step_named(out->steps, step)->parameters.at("PARM")), parm) << step;
}

// INCLUDE members are spliced before the parse; the job's own statements keep
// their line numbers and those of a member count in it and name it.
TEST(ExplodeWholeJob, IncludedStatementsNameTheirMember) {
    testing::TempDir base;
    base.write("INCMEM.jcl",
               "//IN1      DD DSN=B.ONE,DISP=SHR\n"
               "//         INCLUDE MEMBER=INNER\n"
               "//IN3      DD DSN=B.THREE,DISP=SHR\n");
    base.write("INNER.jcl", "//IN2      DD DSN=B.TWO,DISP=SHR\n");
    const std::string text =
        "//J        JOB\n"
        "//S1       EXEC PGM=X\n"
        "//         INCLUDE MEMBER=INCMEM\n"
        "//S2       EXEC PGM=Y\n"
        "//D5       DD DSN=A.FIVE,\n"
        "//            DISP=SHR\n"
        "//D7       DD DSN=A.SEVEN,DISP=SHR\n";
    auto job = parse_jcl(text, ParseOptions{.proc_base_path = base.path()});
    struct Expected {
        const char* step;
        const char* dd;
        int line;
        const char* source;
    };
    const Expected expected[] = {{"S1", "IN1", 1, "INCMEM"}, {"S1", "IN2", 1, "INNER"}, {"S1", "IN3", 3, "INCMEM"},
                                 {"S2", "D5", 5, ""},        {"S2", "D7", 7, ""}};
    for (const auto& e : expected) {
        auto dd = step_named(job->steps, e.step)->get_dd(e.dd);
        ASSERT_NE(dd, nullptr) << e.dd;
        EXPECT_EQ(dd->line_number, e.line) << e.dd;
        EXPECT_EQ(dd->source_name, e.source) << e.dd;
    }
    EXPECT_EQ(step_named(job->steps, "S2")->line_number, 4);
    EXPECT_EQ(step_named(job->steps, "S2")->source_name, "");
}

}  // namespace
}  // namespace tarnwick
