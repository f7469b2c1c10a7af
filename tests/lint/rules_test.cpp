/*
 * Runs the seven built-in lint rules over jobs and compares the findings with exact messages,
 * lines and counts. Jobs come from small builder helpers when a test needs full control of lines
 * and fields, and from parsed or expanded JCL when the path from source text matters. Most checks
 * look a rule up by its code, drain its lazy finding sequence into a vector and reduce that to
 * messages or line numbers, so content, order and count are compared together. The last tests hold
 * the sequences themselves, to pin down when a job is read and that two running sequences share no
 * state.
 */
#include "tarnwick/lint/rules.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/case_name.hpp"
#include "support/test_paths.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/parse.hpp"

namespace tarnwick {
namespace {

using namespace std::string_literals;

// Returns a reference into the shared built-in list, so the caller owns nothing. A code that
// matches no rule throws with the code in its text, which makes a mistyped code fail loudly
// instead of passing as "no findings".
const LintRule& rule_by_code(std::string_view code) {
    for (const auto& rule : BUILTIN_RULES())
        if (rule->code() == code) return *rule;
    throw std::out_of_range("no built-in rule " + std::string(code));
}

// Drains the whole sequence, so an exception raised by a pull comes out of this call. Leaving out
// the configuration runs the rule with the default one, including its default critical dataset
// patterns.
std::vector<LintFinding> findings_of(const LintRule& rule, std::shared_ptr<const Job> job,
                                     const LintConfig& config = {}) {
    std::vector<LintFinding> out;
    // The range-for keeps the sequence alive until the loop ends, and each finding is moved out
    // before the next one is pulled.
    for (LintFinding& finding : rule.check(std::move(job), config)) out.push_back(std::move(finding));
    return out;
}

std::vector<std::string> messages(const std::vector<LintFinding>& findings) {
    std::vector<std::string> out;
    for (const auto& finding : findings) out.push_back(finding.message);
    return out;
}

// Line numbers stay optional here, so a finding without a line would compare unequal to an
// expected number rather than pass as zero.
std::vector<std::optional<int>> lines(const std::vector<LintFinding>& findings) {
    std::vector<std::optional<int>> out;
    for (const auto& finding : findings) out.push_back(finding.line_number);
    return out;
}

// An absent dataset_name stands for a DD without DSN, which is not the same input as an empty
// name. Parameters, disposition and source name keep their defaults; the pointer is to a mutable
// statement so that tests can fill them in afterwards.
std::shared_ptr<DDStatement> make_dd(std::string name, std::optional<std::string> dataset_name, int line_number) {
    return std::make_shared<DDStatement>(
        DDStatement{.name = std::move(name), .dataset_name = std::move(dataset_name), .line_number = line_number});
}

// The program is fixed because no expectation on these built steps depends on it. Without dds the
// step is empty, which is enough for the rule that compares step names.
std::shared_ptr<Step> make_step(std::string name, int line_number,
                                 std::vector<std::shared_ptr<DDStatement>> dds = {}) {
    return std::make_shared<Step>(
        Step{.name = std::move(name), .program = "IEFBR14", .dd_statements = std::move(dds), .line_number = line_number});
}

// Only the two branches are filled in and no condition is given, since the tests look solely at
// which steps a rule reaches and in what order.
std::shared_ptr<ConditionalBlock> make_block(StepList then_steps, StepList else_steps = {}) {
    return std::make_shared<ConditionalBlock>(
        ConditionalBlock{.then_steps = std::move(then_steps), .else_steps = std::move(else_steps)});
}

// The job starts without operands, so the TIME and REGION rules both report it until a test adds
// those keys. Their expected messages quote the name PAYJOB set here.
std::shared_ptr<Job> make_job(StepList steps) {
    return std::make_shared<Job>(Job{.name = "PAYJOB", .steps = std::move(steps), .line_number = 1});
}

// Steps named as given, at lines 10, 20, 30, ...
StepList named_steps(const std::vector<std::string>& names) {
    StepList steps;
    for (std::size_t i = 0; i < names.size(); ++i) steps.push_back(make_step(names[i], 10 * static_cast<int>(i + 1)));
    return steps;
}

// ---- the built-in list ----

struct RuleIdentity {
    std::string code;
    ErrorSeverity severity;
    std::string description;
};

// Pins the public identity of the list: a changed order, severity or wording fails here even if
// the checks themselves still work.
TEST(BuiltinRules, SevenSharedRulesInCodeOrderWithTheirSeveritiesAndDescriptions) {
    // The numbering skips 006, so the index does not follow from the code: index 5 holds
    // JCL-LINT-007 and index 6 holds JCL-LINT-008.
    const std::vector<RuleIdentity> expected = {
        {"JCL-LINT-001", ErrorSeverity::INFO, "Dataset name should use a symbolic HLQ (&HLQ) rather than a literal."},
        {"JCL-LINT-002", ErrorSeverity::INFO, "UNIT=SYSDA is a generic device group; prefer site-specific unit."},
        {"JCL-LINT-003", ErrorSeverity::WARNING,
         "Critical dataset allocated DISP=(NEW,CATLG,DELETE) \u2014 normal CATLG but abnormal DELETE may discard "
         "data on failure."},
        {"JCL-LINT-004", ErrorSeverity::INFO, "JOB card should specify TIME= to cap runaway CPU usage."},
        {"JCL-LINT-005", ErrorSeverity::INFO, "JOB card should specify REGION= to bound memory usage."},
        {"JCL-LINT-007", ErrorSeverity::ERROR, "Step names must be unique within a job."},
        {"JCL-LINT-008", ErrorSeverity::WARNING, "DD OUTPUT=*.name references an undefined //X OUTPUT statement."},
    };
    const LintRuleList& rules = BUILTIN_RULES();
    // An assertion that stops the test, because the loop below uses one index for both lists and
    // would run past the shorter one.
    ASSERT_EQ(rules.size(), expected.size());
    for (std::size_t i = 0; i < rules.size(); ++i) {
        SCOPED_TRACE(expected[i].code);
        EXPECT_EQ(rules[i]->code(), expected[i].code);
        EXPECT_EQ(rules[i]->default_severity(), expected[i].severity);
        EXPECT_EQ(rules[i]->description(), expected[i].description);
        EXPECT_EQ(rules[i], BUILTIN_RULES()[i]);  // the same instance on every call
    }
}

// ---- the three dataset rules, one DD at a time ----

struct DDCase {
    // Becomes part of the generated test name, so it must be unique within the suite and hold only
    // letters, digits or underscores.
    std::string label;
    std::string code;
    // No value means the DD has no DSN at all; an empty string means a DSN with nothing in it. The
    // cases cover both for rule 001 and expect no finding from either.
    std::optional<std::string> dataset_name;
    ParamMap parameters;
    // May hold the operand as text, such as (NEW,CATLG,DELETE), or as a list of its three parts;
    // the cases expect the same message from both forms.
    std::optional<ParamValue> disposition;
    std::optional<std::string> message;  // none: no finding
};

class DatasetRule : public ::testing::TestWithParam<DDCase> {};

TEST_P(DatasetRule, GivesAtMostOneFindingAtTheDDLine) {
    const DDCase& c = GetParam();
    auto dd = make_dd("DD1", c.dataset_name, 7);
    dd->parameters = c.parameters;
    dd->disposition = c.disposition;
    dd->source_name = "MEMB";  // read from a member: the finding says so
    const auto findings = findings_of(rule_by_code(c.code), make_job({make_step("STEP1", 6, {dd})}));
    if (!c.message) {
        // The streamed message is evaluated only when the expectation fails, that is, when a
        // finding exists; front() is therefore not called on an empty vector.
        EXPECT_TRUE(findings.empty()) << findings.front().message;
        return;
    }
    // Has to stop the test on a wrong count, since the checks that follow index the first finding.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].message, *c.message);
    EXPECT_EQ(findings[0].line_number, 7);
    EXPECT_EQ(findings[0].source_name, "MEMB");
    EXPECT_EQ(findings[0].code, c.code);
}

// Builds the full text expected from rule 001. The defaults are the DD and step names used by the
// parameterized test, so its cases pass only the dataset name, spelled exactly as written in the
// DD.
std::string literal_hlq(const std::string& dataset_name, const std::string& dd = "DD1",
                        const std::string& step = "STEP1") {
    return "DD '" + dd + "' in step '" + step + "' uses literal HLQ in dataset '" + dataset_name +
           "' \u2014 consider &HLQ";
}

// One constant serves the SYSDA cases because the message does not quote the operand: UNIT=sysda
// is reported with the same upper-case text.
const std::string SYSDA_MESSAGE = "DD 'DD1' in step 'STEP1' uses UNIT=SYSDA";

// Wraps one value as the UNIT operand, whichever form it takes: text, a list, or the bare true
// value used by the UnitTrue case.
ParamMap unit(ParamValue value) { return ParamMap{{"UNIT", std::move(value)}}; }

// Gives a braced list a definite type, so that it reaches the parameter value as a list of strings
// and not as some other reading of the braces.
std::vector<std::string> list(std::vector<std::string> items) { return items; }

INSTANTIATE_TEST_SUITE_P(
    Cases, DatasetRule,
    ::testing::Values(
        DDCase{"HlqLiteralName", "JCL-LINT-001", "PROD.PAYROLL.MASTER", {}, {}, literal_hlq("PROD.PAYROLL.MASTER")},
        DDCase{"HlqMemberForm", "JCL-LINT-001", "PROD.LOADLIB(PAY01)", {}, {}, literal_hlq("PROD.LOADLIB(PAY01)")},
        DDCase{"HlqGeneration", "JCL-LINT-001", "PROD.GDG(+1)", {}, {}, literal_hlq("PROD.GDG(+1)")},
        DDCase{"HlqLowerCaseAsWritten", "JCL-LINT-001", "test.data", {}, {}, literal_hlq("test.data")},
        DDCase{"HlqTemporary", "JCL-LINT-001", "&&TEMP.WORK", {}, {}, {}},
        DDCase{"HlqSymbolic", "JCL-LINT-001", "&HLQ..DATA", {}, {}, {}},
        DDCase{"HlqSymbolInLaterQualifier", "JCL-LINT-001", "PROD.&ENV..DATA", {}, {}, {}},
        DDCase{"HlqSingleLevel", "JCL-LINT-001", "NULLFILE", {}, {}, {}},
        DDCase{"HlqNoDsn", "JCL-LINT-001", std::nullopt, {}, {}, {}},
        DDCase{"HlqEmptyDsn", "JCL-LINT-001", "", {}, {}, {}},
        DDCase{"HlqBackwardReference", "JCL-LINT-001", "*.STEP1.OUT", {}, {}, {}},
        DDCase{"HlqBackwardReferenceIntoProcedure", "JCL-LINT-001", "*.STEP1.PSTEP.OUT", {}, {}, {}},

        DDCase{"SysdaText", "JCL-LINT-002", {}, unit("SYSDA"), {}, SYSDA_MESSAGE},
        DDCase{"SysdaLowerCase", "JCL-LINT-002", {}, unit("sysda"), {}, SYSDA_MESSAGE},
        DDCase{"SysdaOneElementList", "JCL-LINT-002", {}, unit(list({"SYSDA"})), {}, SYSDA_MESSAGE},
        DDCase{"SysdaWithCountJoinsAndIsKept", "JCL-LINT-002", {}, unit(list({"SYSDA", "2"})), {}, {}},
        DDCase{"SysallDa", "JCL-LINT-002", {}, unit("SYSALLDA"), {}, {}},
        DDCase{"DeviceNumber", "JCL-LINT-002", {}, unit("3390"), {}, {}},
        DDCase{"UnitEmptyText", "JCL-LINT-002", {}, unit(""), {}, {}},
        DDCase{"UnitEmptyList", "JCL-LINT-002", {}, unit(list({})), {}, {}},
        DDCase{"UnitTrue", "JCL-LINT-002", {}, unit(true), {}, {}},
        DDCase{"NoUnit", "JCL-LINT-002", {}, {}, {}, {}},

        DDCase{"CriticalNewCatlgDelete", "JCL-LINT-003", "PROD.PAY.DATA", {}, "(NEW,CATLG,DELETE)",
               "Critical dataset 'PROD.PAY.DATA' has DISP=(NEW,CATLG,DELETE)"},
        DDCase{"CriticalDispAsList", "JCL-LINT-003", "PROD.PAY.DATA", {}, list({"NEW", "CATLG", "DELETE"}),
               "Critical dataset 'PROD.PAY.DATA' has DISP=(NEW,CATLG,DELETE)"},
        DDCase{"CriticalNewKeepDelete", "JCL-LINT-003", "PAY.MASTER", {}, "(NEW,KEEP,DELETE)",
               "Critical dataset 'PAY.MASTER' has DISP=(NEW,KEEP,DELETE)"},
        DDCase{"CriticalOmittedNormalReadsCatlg", "JCL-LINT-003", "PROD.PAY.DATA", {}, "(NEW,,DELETE)",
               "Critical dataset 'PROD.PAY.DATA' has DISP=(NEW,CATLG,DELETE)"},
        DDCase{"CriticalNameQuotedAsWritten", "JCL-LINT-003", "prod.pay.data", {}, "(new,catlg,delete)",
               "Critical dataset 'prod.pay.data' has DISP=(NEW,CATLG,DELETE)"},
        DDCase{"CriticalTemporaryName", "JCL-LINT-003", "&&PROD.WORK", {}, "(NEW,PASS,DELETE)",
               "Critical dataset '&&PROD.WORK' has DISP=(NEW,PASS,DELETE)"},
        DDCase{"CriticalModStatus", "JCL-LINT-003", "PROD.PAY.DATA", {}, "(MOD,CATLG,DELETE)", {}},
        DDCase{"CriticalAbnormalCatlg", "JCL-LINT-003", "PROD.PAY.DATA", {}, "(NEW,CATLG,CATLG)", {}},
        DDCase{"CriticalTwoTokens", "JCL-LINT-003", "PROD.PAY.DATA", {}, "(NEW,CATLG)", {}},
        DDCase{"CriticalNoDisp", "JCL-LINT-003", "PROD.PAY.DATA", {}, {}, {}},
        DDCase{"NotCritical", "JCL-LINT-003", "TEST.PAY.DATA", {}, "(NEW,CATLG,DELETE)", {}},
        DDCase{"CriticalNoDsn", "JCL-LINT-003", std::nullopt, {}, "(NEW,CATLG,DELETE)", {}}),
    [](const ::testing::TestParamInfo<DDCase>& info) { return info.param.label; });

TEST(DatasetRules, AnUnnamedStepLeavesNothingBetweenTheQuotes) {
    auto dd = make_dd("IN", "PROD.DATA", 3);
    // Gives the one DD a reason to be reported by both rules, so their handling of the empty step
    // name is compared on the same statement.
    dd->parameters = unit("SYSDA");
    const auto job = make_job({make_step("", 2, {dd})});
    EXPECT_EQ(messages(findings_of(rule_by_code("JCL-LINT-001"), job)),
              (std::vector<std::string>{literal_hlq("PROD.DATA", "IN", "")}));
    EXPECT_EQ(messages(findings_of(rule_by_code("JCL-LINT-002"), job)),
              (std::vector<std::string>{"DD 'IN' in step '' uses UNIT=SYSDA"}));
}

TEST(DatasetRules, AConcatenationMemberIsNamedByItsConcatenationAndPlace) {
    // Members are counted in each step afresh; an unlabelled first DD has no
    // concatenation to be named by.
    auto member = make_dd("", "PROD.LIB2", 4);
    member->parameters = unit("SYSDA");
    // In S5, SYSLIB opens the concatenation as place 1 and gives no finding, its name being
    // symbolic; the two unlabelled DDs after it are places 2 and 3. S6 starts over, so its
    // unlabelled first DD does not carry on from SYSLIB and is shown with an empty name.
    const auto job = make_job({make_step("S5", 2, {make_dd("SYSLIB", "&HLQ..LIB1", 3), member, make_dd("", "P.L3", 5)}),
                               make_step("S6", 6, {make_dd("", "P.L4", 7)})});
    EXPECT_EQ(messages(findings_of(rule_by_code("JCL-LINT-001"), job)),
              (std::vector<std::string>{
                  "DD 'SYSLIB' (concatenation member 2) in step 'S5' uses literal HLQ in dataset 'PROD.LIB2' "
                  "\u2014 consider &HLQ",
                  "DD 'SYSLIB' (concatenation member 3) in step 'S5' uses literal HLQ in dataset 'P.L3' "
                  "\u2014 consider &HLQ",
                  literal_hlq("P.L4", "", "S6")}));
    // Only the second member has a UNIT operand, so the SYSDA rule names that place alone, using
    // the same concatenation wording as rule 001.
    EXPECT_EQ(messages(findings_of(rule_by_code("JCL-LINT-002"), job)),
              (std::vector<std::string>{"DD 'SYSLIB' (concatenation member 2) in step 'S5' uses UNIT=SYSDA"}));
}

TEST(DatasetRules, ReadFromParsedJcl) {
    // Backward references name no dataset; UNIT=(SYSDA,2) joins to SYSDA,2.
    const auto job = parse_jcl(
        "//PAYJOB   JOB (ACCT),'PAY',TIME=5,REGION=0M\n"
        "//STEP1    EXEC PGM=PAYMAKE\n"
        "//OUT      DD DSN=PROD.PAY.DATA,DISP=(NEW,,DELETE),UNIT=(SYSDA,2)\n"
        "//STEP2    EXEC PGM=PAYREAD\n"
        "//IN       DD DSN=*.STEP1.OUT,DISP=SHR\n"
        "//WORK     DD DSN=PROD.PAY.GDG(+1),DISP=(NEW,CATLG,DELETE),UNIT=SYSDA\n");
    EXPECT_EQ(messages(findings_of(rule_by_code("JCL-LINT-001"), job)),
              (std::vector<std::string>{literal_hlq("PROD.PAY.DATA", "OUT", "STEP1"),
                                        literal_hlq("PROD.PAY.GDG(+1)", "WORK", "STEP2")}));
    EXPECT_EQ(lines(findings_of(rule_by_code("JCL-LINT-001"), job)), (std::vector<std::optional<int>>{3, 6}));
    EXPECT_EQ(messages(findings_of(rule_by_code("JCL-LINT-002"), job)),
              (std::vector<std::string>{"DD 'WORK' in step 'STEP2' uses UNIT=SYSDA"}));
    // OUT was coded (NEW,,DELETE), so the omitted middle part must survive parsing as an empty
    // position for CATLG to be filled in here.
    EXPECT_EQ(messages(findings_of(rule_by_code("JCL-LINT-003"), job)),
              (std::vector<std::string>{"Critical dataset 'PROD.PAY.DATA' has DISP=(NEW,CATLG,DELETE)",
                                        "Critical dataset 'PROD.PAY.GDG(+1)' has DISP=(NEW,CATLG,DELETE)"}));
}

// ---- rule 003 and its configuration ----

std::shared_ptr<Job> job_with_new_catlg_delete(const std::vector<std::string>& dataset_names) {
    std::vector<std::shared_ptr<DDStatement>> dds;
    for (std::size_t i = 0; i < dataset_names.size(); ++i) {
        dds.push_back(make_dd("DD" + std::to_string(i + 1), dataset_names[i], 3 + static_cast<int>(i)));
        dds.back()->disposition = "(NEW,CATLG,DELETE)";
    }
    return make_job({make_step("STEP1", 2, std::move(dds))});
}

TEST(CriticalDatasetDelete, PatternsMatchAnywhereInTheNameWhateverTheirCase) {
    const auto job = job_with_new_catlg_delete({"ACCT.PAYROLL.HIST", "ACCT.LEDGER", "payroll.x"});
    EXPECT_EQ(lines(findings_of(rule_by_code("JCL-LINT-003"), job, {.critical_dataset_patterns = {"payroll"}})),
              (std::vector<std::optional<int>>{3, 5}));
    // Names are compared upper-cased in full: ß reads SS.
    EXPECT_EQ(lines(findings_of(rule_by_code("JCL-LINT-003"), job_with_new_catlg_delete({"PAY.MAß", "PAY.MAS"}),
                                {.critical_dataset_patterns = {"mass"}})),
              (std::vector<std::optional<int>>{3}));
    // The empty text occurs in every name: every DD with a name is critical.
    EXPECT_EQ(findings_of(rule_by_code("JCL-LINT-003"), job, {.critical_dataset_patterns = {""}}).size(), 3u);
}

TEST(CriticalDatasetDelete, AnEmptyPatternListEndsAtOnceWithoutLookingAtTheJob) {
    // An explicitly empty list replaces the default patterns and switches the rule off, unlike an
    // empty configuration, which keeps the defaults. The check for an empty list has to come
    // before the check for a missing job: with the default patterns, a null job makes this rule
    // throw.
    const LintConfig no_patterns{.critical_dataset_patterns = {}};
    EXPECT_TRUE(findings_of(rule_by_code("JCL-LINT-003"), job_with_new_catlg_delete({"PROD.A"}), no_patterns).empty());
    // Not even a missing job is noticed.
    EXPECT_TRUE(findings_of(rule_by_code("JCL-LINT-003"), nullptr, no_patterns).empty());
}

TEST(CriticalDatasetDelete, TheDefaultConfigurationMarksProductionAndMasterDatasets) {
    // Lines run from 3 to 7. TEST.PAY at 6 is not critical, and neither is PRODUCT.PAY at 7: the
    // letters PROD at the start of a longer qualifier are not enough for the default patterns.
    const auto job = job_with_new_catlg_delete({"PROD.PAY", "PRD.PAY", "PAY.MASTER", "TEST.PAY", "PRODUCT.PAY"});
    EXPECT_EQ(lines(findings_of(rule_by_code("JCL-LINT-003"), job)), (std::vector<std::optional<int>>{3, 4, 5}));
}

// ---- the job card rules ----

struct JobCardCase {
    std::string label;
    ParamMap parameters;
    // True when rule 004 is expected to report the job, that is, when the case has no TIME key;
    // region_finding is the same for rule 005 and REGION.
    bool time_finding;
    bool region_finding;
};

class JobCardRules : public ::testing::TestWithParam<JobCardCase> {};

TEST_P(JobCardRules, LookOnlyForTheKeyInTheJobOperands) {
    const JobCardCase& c = GetParam();
    auto job = make_job({});
    job->line_number = 4;
    job->parameters = c.parameters;
    const auto time = findings_of(rule_by_code("JCL-LINT-004"), job);
    const auto region = findings_of(rule_by_code("JCL-LINT-005"), job);
    // The whole list is compared, so a case without a finding expects an empty list and a case
    // with one rejects any extra finding.
    EXPECT_EQ(messages(time), c.time_finding ? std::vector<std::string>{"JOB 'PAYJOB' has no TIME= parameter"}
                                             : std::vector<std::string>{});
    EXPECT_EQ(messages(region), c.region_finding ? std::vector<std::string>{"JOB 'PAYJOB' has no REGION= parameter"}
                                                 : std::vector<std::string>{});
    for (const auto& finding : time) EXPECT_EQ(finding.line_number, 4);
    for (const auto& finding : region) EXPECT_EQ(finding.line_number, 4);
}

// What counts is whether the key is present, not what it holds: an empty TIME satisfies rule 004.
// Keys are compared exactly, so a lower-case time leaves the operand missing, in contrast to UNIT
// values and dataset patterns, where case is ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, JobCardRules,
    ::testing::Values(JobCardCase{"BothCoded", {{"TIME", "1440"s}, {"REGION", "0M"s}}, false, false},
                      JobCardCase{"TimeAsList", {{"TIME", list({"1", "30"})}, {"REGION", "4M"s}}, false, false},
                      JobCardCase{"TimeEmptyCountsAsPresent", {{"TIME", ""s}}, false, true},
                      JobCardCase{"RegionOnly", {{"REGION", "0M"s}}, true, false},
                      JobCardCase{"Neither", {{"CLASS", "A"s}}, true, true},
                      JobCardCase{"LowerCaseKeyIsNotTheOperand", {{"time", "5"s}}, true, true}),
    [](const ::testing::TestParamInfo<JobCardCase>& info) { return info.param.label; });

TEST(JobCard, ExecOperandsDoNotCountAndAnUnnamedJobIsNotSpecial) {
    const auto parsed = parse_jcl("//PAYJOB JOB (ACCT),'PAY'\n//STEP1 EXEC PGM=PAYMAKE,TIME=5,REGION=4M\n");
    EXPECT_EQ(lines(findings_of(rule_by_code("JCL-LINT-004"), parsed)), (std::vector<std::optional<int>>{1}));
    EXPECT_EQ(lines(findings_of(rule_by_code("JCL-LINT-005"), parsed)), (std::vector<std::optional<int>>{1}));

    auto unnamed = make_job({});
    unnamed->name = "";
    EXPECT_EQ(messages(findings_of(rule_by_code("JCL-LINT-004"), unnamed)),
              (std::vector<std::string>{"JOB '' has no TIME= parameter"}));
}

TEST(JobCard, AProcedureMemberHasNoJobStatement) {
    // A member that opens with PROC still parses into a job object. The unnamed job in the test
    // above is reported, so an empty name alone cannot be the sign that there is no JOB statement.
    const auto member = parse_jcl("//MYPROC PROC\n//STEP1 EXEC PGM=IEFBR14\n//       PEND\n");
    EXPECT_TRUE(findings_of(rule_by_code("JCL-LINT-004"), member).empty());
    EXPECT_TRUE(findings_of(rule_by_code("JCL-LINT-005"), member).empty());
}

// ---- the everyday job ----

std::shared_ptr<const Job> everyday_job() {
    // The directory of the sample job doubles as the procedure library for the parse. The job is
    // then expanded, so the rules see the steps of called procedures along with its own.
    const auto library = testing::test_data_dir() / "checks" / "valid";
    return explode_job(*parse_jcl(testing::read_test_data("checks/valid/validjob.jcl"),
                                  ParseOptions{.proc_base_path = library}));
}

TEST(HardcodedHLQ, JudgesTheNameAsTheUserWroteIt) {
    // &HLQ..NEW1 is written with a symbol, though the parse substitutes it.
    EXPECT_EQ(messages(findings_of(rule_by_code("JCL-LINT-001"), everyday_job())),
              (std::vector<std::string>{
                  "DD 'PIPE' in step 'TAPE' uses literal HLQ in dataset 'PIPE.ONE' \u2014 consider &HLQ",
                  "DD 'DEL1' in step 'CLEAN' uses literal HLQ in dataset 'PAY.PROD.LOG' \u2014 consider &HLQ",
                  "DD 'NEW1' in step 'MAKE' uses literal HLQ in dataset 'PAY.PROD.LOG' \u2014 consider &HLQ"}));
    // A procedure's symbolic parameter, substituted by expansion.
    const auto expanded = explode_job(*parse_jcl(
        "//J JOB\n//P PROC Q=PAY\n//S EXEC PGM=X\n//D DD DSN=&Q..DATA,DISP=SHR\n//  PEND\n//CALL EXEC P\n"));
    // With Q=PAY, &Q..DATA becomes PAY.DATA: the first period ends the symbol and the second
    // separates the qualifiers. The result looks like a literal name, yet nothing is reported
    // because the written form decides.
    EXPECT_TRUE(findings_of(rule_by_code("JCL-LINT-001"), expanded).empty());
}

// A name is judged as the statement wrote it, wherever its symbols stand: a
// name that a symbol wrote in part or whole has no literal qualifier. The DD
// is judged in the parsed and the expanded job, and inside a procedure.
struct WrittenNameCase {
    const char* name;
    const char* dd;  // the DD statement, with SW null, HLQ=PROD, ENV=T, DS=PROD.DATA and OPS a whole operand list
    bool reported;
};

class HardcodedHLQWritten : public ::testing::TestWithParam<WrittenNameCase> {};

// Puts the same DD statement through three routes, since each must keep the record of how the name
// was written: parsing alone, expansion of the parsed job, and expansion of a procedure that
// contains the DD.
TEST_P(HardcodedHLQWritten, OnlyANameWrittenWithALiteralQualifier) {
    // SW is set to nothing, so that it vanishes where it is used. The OPS value is in apostrophes
    // because it contains commas and equals signs that would otherwise split it into several
    // operands.
    const std::string sets =
        "//J JOB\n// SET SW=,HLQ=PROD,ENV=T,DS=PROD.DATA,DISP=SHR\n// SET OPS='DSN=PROD.DATA,DISP=SHR'\n";
    const std::string dd = GetParam().dd + std::string("\n");
    const std::size_t expected = GetParam().reported ? 1 : 0;
    const auto job = parse_jcl(sets + "//S EXEC PGM=IEFBR14\n" + dd);
    EXPECT_EQ(findings_of(rule_by_code("JCL-LINT-001"), job).size(), expected) << "parsed";
    EXPECT_EQ(findings_of(rule_by_code("JCL-LINT-001"), explode_job(*job)).size(), expected) << "expanded";
    // The DD now stands inside the procedure P, and the call C brings it into the job. Expansion
    // is needed for that, because the rules walk the job's steps and not the bodies of its
    // procedures.
    const auto call = explode_job(*parse_jcl(sets + "//P PROC\n//S EXEC PGM=IEFBR14\n" + dd + "// PEND\n//C EXEC P\n"));
    EXPECT_EQ(findings_of(rule_by_code("JCL-LINT-001"), call).size(), expected) << "in a procedure";
}

// The resolved name alone cannot decide these cases: PROD.DATA&SW and the plain literal both end
// up as PROD.DATA, but only the literal is reported. In &SW.DSN=PROD.AUDIT.TRAIL the empty symbol
// and its period vanish before the keyword, leaving the name itself untouched and therefore
// literal.
INSTANTIATE_TEST_SUITE_P(
    Cases, HardcodedHLQWritten,
    ::testing::Values(
        WrittenNameCase{"LiteralName", "//D DD DSN=PROD.DATA,DISP=SHR", true},
        WrittenNameCase{"LiteralNameInApostrophes", "//D DD DSN='PROD.DATA',DISP=SHR", true},
        WrittenNameCase{"LiteralNameBesideASymbol", "//D DD DSN=PROD.DATA,DISP=&DISP", true},
        WrittenNameCase{"SymbolBeforeTheKeywordLiteralName", "//D DD &SW.DSN=PROD.AUDIT.TRAIL,DISP=SHR", true},
        WrittenNameCase{"SymbolBeforeDsnameLiteralName", "//D DD &SW.DSNAME=PROD.AUDIT.TRAIL,DISP=SHR", true},
        WrittenNameCase{"SymbolBeforeTheKeywordAndInTheName", "//D DD &SW.DSN=&HLQ..AUDIT.TRAIL,DISP=SHR", false},
        WrittenNameCase{"SymbolIsTheFirstQualifier", "//D DD DSN=&HLQ..AUDIT.TRAIL,DISP=SHR", false},
        WrittenNameCase{"SymbolIsTheName", "//D DD DSN=&DS,DISP=SHR", false},
        WrittenNameCase{"SymbolWritesTheWholeOperand", "//D DD &OPS", false},
        WrittenNameCase{"SymbolInALaterQualifier", "//D DD DSN=PROD.&ENV..DATA,DISP=SHR", false},
        WrittenNameCase{"NullSymbolEndsTheName", "//D DD DSN=PROD.DATA&SW,DISP=SHR", false}),
    testing::CaseName());

// ---- duplicate step names ----

TEST(DuplicateStepName, StepsOfUnnamedCallsAreNoDuplicates) {
    EXPECT_TRUE(findings_of(rule_by_code("JCL-LINT-007"), everyday_job()).empty());
    // Two calls from one step name repeat a name the user wrote.
    const auto twice = explode_job(
        *parse_jcl("//J JOB\n//P PROC\n//S EXEC PGM=X\n//  PEND\n//CALL EXEC P\n//CALL EXEC P\n"));
    // Both expanded steps are called CALL.S, after the calling step and the procedure step. The
    // first use is accepted and the second reported, which makes one finding.
    EXPECT_EQ(messages(findings_of(rule_by_code("JCL-LINT-007"), twice)),
              std::vector<std::string>{"Duplicate step name 'CALL.S'"});
}

TEST(DuplicateStepName, EveryLaterUseIsReportedAtItsOwnLine) {
    const auto findings =
        findings_of(rule_by_code("JCL-LINT-007"), make_job(named_steps({"STEP1", "STEP2", "STEP1", "STEP1"})));
    EXPECT_EQ(messages(findings),
              (std::vector<std::string>{"Duplicate step name 'STEP1'", "Duplicate step name 'STEP1'"}));
    EXPECT_EQ(lines(findings), (std::vector<std::optional<int>>{30, 40}));
}

// Step names are compared with their case, so STEP1 and step1 are two names. The three empty names
// would give two findings if unnamed steps were counted.
TEST(DuplicateStepName, NamesCompareExactlyAndUnnamedStepsNeverCount) {
    EXPECT_TRUE(findings_of(rule_by_code("JCL-LINT-007"), make_job(named_steps({"STEP1", "step1", "", "", ""}))).empty());
}

TEST(DuplicateStepName, BothBranchesOfABlockAreWalkedThenBeforeElse) {
    // A name in THEN and again after the block; a name in THEN and in ELSE.
    const auto job = make_job({make_block({make_step("LOAD", 10), make_step("COPY", 20)}, {make_step("COPY", 30)}),
                               make_step("LOAD", 40)});
    // COPY is seen at 20 in THEN and reported at 30 in ELSE; walking ELSE first would report 20
    // instead. LOAD at 40 shows that names met inside a block are still remembered after it.
    EXPECT_EQ(lines(findings_of(rule_by_code("JCL-LINT-007"), job)), (std::vector<std::optional<int>>{30, 40}));
}

// ---- undefined OUTPUT references ----

TEST(UndefinedOutputRef, OneFindingPerRecordedEntryInListOrder) {
    auto job = make_job({});
    job->unresolved_output_refs = {{"STEP1", "OUT1", 12}, {"", "OUT2", 14}, {"STEP1", "OUT1", 13}};
    const auto findings = findings_of(rule_by_code("JCL-LINT-008"), job);
    EXPECT_EQ(messages(findings), (std::vector<std::string>{
                                      "OUTPUT=*.OUT1 in step 'STEP1' does not match any OUTPUT statement",
                                      "OUTPUT=*.OUT2 does not match any OUTPUT statement",
                                      "OUTPUT=*.OUT1 in step 'STEP1' does not match any OUTPUT statement",
                                  }));
    EXPECT_EQ(lines(findings), (std::vector<std::optional<int>>{12, 14, 13}));
}

TEST(UndefinedOutputRef, ReportsWhatTheParseRecorded) {
    const auto job = parse_jcl(
        "//PAYJOB JOB (ACCT),'PAY',TIME=5,REGION=0M\n"
        "//OUT1   OUTPUT CLASS=A\n"
        "//STEP1  EXEC PGM=PAYRPT\n"
        "//RPT    DD SYSOUT=A,OUTPUT=*.OUT1\n"
        "//ERR    DD SYSOUT=A,OUTPUT=*.OUT9\n");
    // OUT1 is defined at job level, so only the reference to OUT9 is left unresolved and reported.
    EXPECT_EQ(messages(findings_of(rule_by_code("JCL-LINT-008"), job)),
              (std::vector<std::string>{"OUTPUT=*.OUT9 in step 'STEP1' does not match any OUTPUT statement"}));
}

// ---- the step walk ----

TEST(StepWalk, ExecutedStepsAtAnyDepthOnlyNeverProceduresOrJoblib) {
    // Builds DDs whose names all have a literal qualifier, so rule 001 reports each one it reaches
    // and the list of lines becomes a record of the walk.
    auto dd = [](const std::string& name, int line) { return make_dd(name, "PROD." + name, line); };
    auto job = make_job({make_step("S1", 1, {dd("A", 2)}),
                         make_block({make_block({make_step("S2", 3, {dd("B", 4)})}, {make_step("S3", 5, {dd("C", 6)})})},
                                    {make_step("S4", 7, {dd("D", 8), dd("E", 9)})}),
                         make_step("S5", 10, {dd("F", 11)})});
    job->joblib_dds.push_back(dd("LIB", 0));
    auto procedure = std::make_shared<Procedure>(Procedure{.name = "P", .steps = {make_step("PS", 20, {dd("P", 21)})}});
    job->add_procedure(procedure);
    EXPECT_EQ(lines(findings_of(rule_by_code("JCL-LINT-001"), job)),
              (std::vector<std::optional<int>>{2, 4, 6, 8, 9, 11}));
}

TEST(StepWalk, AJobWithoutStepsLeavesOnlyTheJobRules) {
    auto job = make_job({});
    // One recorded reference gives rule 008 exactly one finding. The TIME and REGION rules get
    // theirs from the job having no operands, so one expected count fits all three.
    job->unresolved_output_refs = {{"S", "O", 3}};
    for (const auto& rule : BUILTIN_RULES()) {
        const bool looks_at_job = rule->code() == "JCL-LINT-004" || rule->code() == "JCL-LINT-005" ||
                                  rule->code() == "JCL-LINT-008";
        EXPECT_EQ(findings_of(*rule, job).size(), looks_at_job ? 1u : 0u) << rule->code();
    }
}

// ---- laziness ----

TEST(Laziness, CheckReadsNothingBeforeTheFirstPull) {
    auto job = make_job({});
    // Calling check only creates the sequence. The temporary configuration is gone when this
    // statement ends, before anything is pulled, so the sequence cannot go back to the caller's
    // object.
    Generator<LintFinding> hlq = rule_by_code("JCL-LINT-001").check(job, {});
    Generator<LintFinding> time = rule_by_code("JCL-LINT-004").check(job, {});
    // The job changes after the calls: the sequences see the changed job.
    job->add_step(make_step("LATE", 5, {make_dd("IN", "PROD.LATE", 6)}));
    // Rule 004 would have had a finding when check was called. Adding TIME now takes it away, but
    // only if the job is read at the first pull.
    job->parameters.insert_or_assign("TIME", "5"s);
    auto it = hlq.begin();
    ASSERT_FALSE(it == hlq.end());
    EXPECT_EQ(it->line_number, 6);
    EXPECT_TRUE(time.begin() == time.end());
}

class EveryBuiltinRule : public ::testing::TestWithParam<std::size_t> {};

TEST_P(EveryBuiltinRule, AMissingJobFailsAtTheFirstPullNotAtTheCall) {
    const LintRule& rule = *BUILTIN_RULES()[GetParam()];
    // The optional lets the sequence be created inside the no-throw check and still exist for the
    // pulls after it.
    std::optional<Generator<LintFinding>> sequence;
    ASSERT_NO_THROW(sequence.emplace(rule.check(nullptr, {})));
    // The default configuration matters for rule 003: its pattern list is not empty, so the rule
    // goes on to look at the job and throws like the others.
    EXPECT_THROW(sequence->begin(), std::invalid_argument);
    EXPECT_TRUE(sequence->begin() == sequence->end());  // the sequence has ended
}

// The range stops before 7, so the indexes are 0 to 6, one for each built-in rule. It is a fixed
// number: when a rule is added it must grow too, or the new rule is not covered here.
INSTANTIATE_TEST_SUITE_P(Rules, EveryBuiltinRule, ::testing::Range<std::size_t>(0, 7),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             // Test names may not contain hyphens, so only the last three
                             // characters of the code are kept: JCL-LINT-001 becomes Lint001.
                             std::string code(BUILTIN_RULES()[info.param]->code());
                             return "Lint" + code.substr(code.size() - 3);
                         });

// Pulls two sequences one finding at a time, alternately, until both end.
std::pair<std::vector<LintFinding>, std::vector<LintFinding>> alternate(Generator<LintFinding> a,
                                                                        Generator<LintFinding> b) {
    std::pair<std::vector<LintFinding>, std::vector<LintFinding>> out;
    // Both sequences are started before either goes further, so each has run to its first finding
    // while the other is still in progress.
    auto ia = a.begin();
    auto ib = b.begin();
    while (ia != a.end() || ib != b.end()) {
        // The sequences may differ in length. Each is tested before it is read, because an
        // iterator that has reached the end must not be read or advanced.
        if (ia != a.end()) {
            out.first.push_back(std::move(*ia));
            ++ia;
        }
        if (ib != b.end()) {
            out.second.push_back(std::move(*ib));
            ++ib;
        }
    }
    return out;
}

TEST(Laziness, TwoSequencesOfOneRuleAdvancedAlternatelyKeepTheirOwnState) {
    const LintRule& duplicates = rule_by_code("JCL-LINT-007");
    const auto first = make_job(named_steps({"A", "B", "A", "B", "A"}));
    const auto second = make_job(named_steps({"B", "C", "C", "B"}));
    const auto [from_first, from_second] = alternate(duplicates.check(first, {}), duplicates.check(second, {}));
    EXPECT_EQ(from_first, findings_of(duplicates, first));
    EXPECT_EQ(from_second, findings_of(duplicates, second));
    EXPECT_EQ(lines(from_first), (std::vector<std::optional<int>>{30, 40, 50}));

    // Each sequence of rule 003 keeps the pattern list of its own configuration.
    const LintRule& critical = rule_by_code("JCL-LINT-003");
    const auto job = job_with_new_catlg_delete({"A.X", "B.X", "A.Y", "B.Y"});
    const LintConfig a_names{.critical_dataset_patterns = {"a."}};
    const LintConfig b_names{.critical_dataset_patterns = {"b."}};
    const auto [as, bs] = alternate(critical.check(job, a_names), critical.check(job, b_names));
    EXPECT_EQ(lines(as), (std::vector<std::optional<int>>{3, 5}));
    EXPECT_EQ(lines(bs), (std::vector<std::optional<int>>{4, 6}));
}

}  // namespace
}  // namespace tarnwick
