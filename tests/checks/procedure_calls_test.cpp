// Jobs that call procedures, analysed as parsed and as expanded: a call's
// override DDs ("PSTEP.DD") are judged where expansion merges them, and with
// the call itself only when its procedure is not available; a dataset name
// that still holds a symbol names no dataset the analyses could match.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "support/test_paths.hpp"
#include "tarnwick/tarnwick.hpp"

namespace tarnwick {
namespace {

using Texts = std::vector<std::string>;

// One text per finding of every analysis: the validation findings (steps,
// DDs, temporaries, lifecycle), the lint findings by code, the SQL statements
// by step and DD.
Texts findings(const std::shared_ptr<Job>& job) {
    Texts out;
    for (const auto& finding : validate_job_structure(*job)) out.push_back(finding.message);
    for (const auto& finding : LintRunner().run(job)) out.push_back(finding.code + " " + finding.message);
    for (const auto& result : detect_sql_in_job(*job))
        for (const auto& [keyword, category, dd_name] : result.sql_statements)
            out.push_back("SQL " + result.step_name.value_or("") + " " + keyword + " " + dd_name);
    return out;
}

struct CallCase {
    const char* name;
    const char* fixture;  // under tests/data/checks/calls
    Texts parsed;
    Texts expanded;
};

void PrintTo(const CallCase& c, std::ostream* os) { *os << c.fixture; }

class ProcedureCalls : public ::testing::TestWithParam<CallCase> {};

TEST_P(ProcedureCalls, FindingsOfTheParsedAndTheExpandedJob) {
    const CallCase& c = GetParam();
    const auto parsed = parse_jcl(testing::read_test_data(std::string("checks/calls/") + c.fixture));
    EXPECT_EQ(findings(parsed), c.parsed);
    const auto expanded = explode_job(*parsed, {.keep_unavailable_calls = true});
    EXPECT_EQ(findings(expanded), c.expanded);
}

const char* const LITERAL_HLQ = "' \u2014 consider &HLQ";

INSTANTIATE_TEST_SUITE_P(
    Analyses, ProcedureCalls,
    ::testing::Values(
        // IDCAMS reads the override's DELETE commands; the call step runs no program.
        CallCase{"OverrideOfAnIdcamsStepHoldsNoSql", "idcams_call.jcl", {}, {}},
        // Each call's override takes the HLQ of the SET before it.
        CallCase{"OverridesOfTwoCallsNameTwoDatasets",
                 "two_calls.jcl",
                 {},
                 {"JCL-LINT-002 DD 'OUT' in step 'C1.PS' uses UNIT=SYSDA",
                  "JCL-LINT-002 DD 'OUT' in step 'C2.PS' uses UNIT=SYSDA"}},
        // The temporary that the override reads is made by the procedure's first step.
        CallCase{"OverrideReadsATemporaryOfTheProcedure", "temporary.jcl", {}, {}},
        // Nothing merges the overrides of a call whose procedure is not
        // available: they are judged as the call's own DDs.
        CallCase{"OverridesOfAnUnavailableCallAreJudgedWithIt",
                 "unavailable.jcl",
                 {"Temporary dataset &&T used but never created",
                  "Dataset 'PAY.OUT' allocated with DISP=NEW,CATLG in step 'C2' (DD PS.OUT) but was already cataloged "
                  "in step 'C1' without an intervening DELETE or UNCATLG",
                  std::string("JCL-LINT-001 DD 'PS.OUT' in step 'C1' uses literal HLQ in dataset 'PAY.OUT") + LITERAL_HLQ,
                  std::string("JCL-LINT-001 DD 'PS.OUT' in step 'C2' uses literal HLQ in dataset 'PAY.OUT") + LITERAL_HLQ,
                  "JCL-LINT-002 DD 'PS.OUT' in step 'C1' uses UNIT=SYSDA"},
                 {"Temporary dataset &&T used but never created",
                  "Dataset 'PAY.OUT' allocated with DISP=NEW,CATLG in step 'C2' (DD PS.OUT) but was already cataloged "
                  "in step 'C1' without an intervening DELETE or UNCATLG",
                  std::string("JCL-LINT-001 DD 'PS.OUT' in step 'C1' uses literal HLQ in dataset 'PAY.OUT") + LITERAL_HLQ,
                  std::string("JCL-LINT-001 DD 'PS.OUT' in step 'C2' uses literal HLQ in dataset 'PAY.OUT") + LITERAL_HLQ,
                  "JCL-LINT-002 DD 'PS.OUT' in step 'C1' uses UNIT=SYSDA"}},
        // A default naming another parameter of its PROC is kept as written:
        // both calls give APP.&ENV..DATA, which names no known dataset.
        CallCase{"NamesThatStillHoldASymbolAreNoOneDataset", "symbol_default.jcl", {}, {}},
        // A member name that nothing defines leaves the name holding its
        // symbol: no dataset is opened before it is made, nor cataloged twice.
        CallCase{"UndefinedMemberSymbolNamesNoDataset", "undefined_member.jcl", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// No analysis takes a name that still holds a symbol for a dataset: the
// lifecycle has no entry for it, and the utility profiles give no event.
TEST(NamesHoldingASymbol, AreNoDatasetOfAnyAnalysis) {
    const auto parsed = parse_jcl(testing::read_test_data("checks/calls/undefined_member.jcl"));
    for (const auto& job : {parsed, explode_job(*parsed)}) {
        EXPECT_TRUE(analyze_dataset_timeline(*job).empty());
        for (const ProgramAnalysis& analysis : analyze_job(*job)) EXPECT_TRUE(analysis.dataset_events.empty());
    }
}

// OUTPUT=*.STEP.PROCSTEP.NAME names an OUTPUT statement of the procedure that
// STEP calls, whether it is in-stream (before the JOB statement or after it)
// or a library member (with or without a PROC statement). The findings keep
// the reference whole; a reference into a procedure the job does not hold
// cannot be judged.
TEST(OutputReferences, IntoProcedureStepsOfEveryKind) {
    const testing::TempDir libraries;
    libraries.write("MY.PROCLIB/LIBP.jcl",
                    "//LIBP     PROC\n//PS       EXEC PGM=IEFBR14\n//LOUT     OUTPUT CLASS=A\n"
                    "//LIST     DD SYSOUT=A,OUTPUT=*.LOUT\n//         PEND\n");
    libraries.write("MY.PROCLIB/BARE.jcl", "//BS       EXEC PGM=IEFBR14\n//BOUT     OUTPUT CLASS=A\n");
    const auto parsed = parse_jcl(
        "//P0       PROC\n"
        "//PS       EXEC PGM=IEFBR14\n"
        "//OUT0     OUTPUT CLASS=B\n"
        "//         PEND\n"
        "//OUTJOB   JOB CLASS=A,TIME=5,REGION=0M\n"
        "//         JCLLIB ORDER=MY.PROCLIB\n"
        "//P1       PROC\n"
        "//PS       EXEC PGM=IEFBR14\n"
        "//OUT1     OUTPUT CLASS=A\n"
        "//         PEND\n"
        "//S0       EXEC P0\n"
        "//S1       EXEC P1\n"
        "//S2       EXEC LIBP\n"
        "//S3       EXEC BARE\n"
        "//S4       EXEC GONE\n"
        "//RPT      EXEC PGM=REPORTER\n"
        "//A        DD SYSOUT=A,OUTPUT=(*.S0.PS.OUT0,*.S1.PS.OUT1,*.S2.PS.LOUT,*.S3.BS.BOUT)\n"
        "//B        DD SYSOUT=A,OUTPUT=*.S4.PS.ANY\n"
        "//C        DD SYSOUT=A,OUTPUT=(*.S1.PS.OUT0,*.S2.PS.NOPE)\n",
        ParseOptions{.proc_base_path = libraries.path()});
    for (const auto& job : {parsed, explode_job(*parsed, {.keep_unavailable_calls = true})})
        EXPECT_EQ(findings(job),
                  (Texts{"OUTPUT=*.S1.PS.OUT0 in step 'RPT' references an undefined OUTPUT statement",
                         "OUTPUT=*.S2.PS.NOPE in step 'RPT' references an undefined OUTPUT statement",
                         "JCL-LINT-008 OUTPUT=*.S1.PS.OUT0 in step 'RPT' does not match any OUTPUT statement",
                         "JCL-LINT-008 OUTPUT=*.S2.PS.NOPE in step 'RPT' does not match any OUTPUT statement"}));
    const auto dds = parsed->get_dd_statements();
    ASSERT_EQ(dds.size(), 3u);
    EXPECT_EQ(dds[0]->output_refs.size(), 4u);
}

}  // namespace
}  // namespace tarnwick
