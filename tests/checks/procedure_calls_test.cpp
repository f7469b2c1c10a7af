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
        CallCase{"NamesThatStillHoldASymbolAreNoOneDataset", "symbol_default.jcl", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwick
