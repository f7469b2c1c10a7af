#include "tarnwick/conditions/rc_paths.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <optional>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "support/test_paths.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/parse.hpp"

namespace tarnwick {

// Readable reports in failure messages.
void PrintTo(const FeasibilityReport& r, std::ostream* os) {
    *os << "{unreachable:";
    for (const auto& n : r.unreachable_steps) *os << " " << n;
    *os << "; skipped:";
    for (const auto& n : r.always_skipped) *os << " " << n;
    *os << "; contradictory:";
    for (const auto& c : r.contradictory_conditions) *os << " [" << c.condition << " / " << c.reason << "]";
    *os << "; duplicates:";
    for (const auto& d : r.duplicate_if_branches) *os << " [" << d.line_number << " " << d.condition << "]";
    *os << "}";
}

namespace detail {
void PrintTo(const DomainOutcome& o, std::ostream* os) {
    *os << "(" << o.ever_true << ", " << o.ever_false << ", " << o.ever_unknown << ")";
}
}  // namespace detail

namespace {

StepEntry step(const std::string& name) {
    auto s = std::make_shared<Step>();
    s->name = name;
    return s;
}

// An IF block; `parsed` false leaves condition_ast null.
StepEntry block(const std::string& condition, StepList then_steps, StepList else_steps = {}, int line = 0,
                bool parsed = true) {
    auto b = std::make_shared<ConditionalBlock>();
    b->condition = condition;
    if (parsed) b->condition_ast = parse_condition(condition);
    b->line_number = line;
    b->then_steps = std::move(then_steps);
    b->else_steps = std::move(else_steps);
    return b;
}

Job job_of(StepList steps) {
    Job job;
    job.steps = std::move(steps);
    return job;
}

StepList named_steps(int first, int last) {
    StepList steps;
    for (int i = first; i <= last; ++i) steps.push_back(step("S" + std::to_string(i)));
    return steps;
}

constexpr const char* NEVER_TRUE = "never true over RC domain";

bool listed(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}
const std::string JOB_CARD = "//COPIES JOB (ACCT),'COPIES',CLASS=A\n";

using detail::RunState;
using detail::StepHistory;

// A job's steps before a condition: those that ran (`surely`), then those that
// may have run (`maybe`); `never` names steps of the job that have not run.
struct Steps {
    std::vector<std::string> surely;
    std::vector<std::string> maybe{};
    std::vector<std::string> never{};

    StepHistory history() const {
        std::unordered_set<std::string> names(surely.begin(), surely.end());
        names.insert(maybe.begin(), maybe.end());
        names.insert(never.begin(), never.end());
        StepHistory history(std::move(names));
        for (const std::string& name : surely) history.record(name, RunState::Surely);
        for (const std::string& name : maybe) history.record(name, RunState::Maybe);
        return history;
    }
};

WorkBudget feasibility_budget(std::uint64_t cap = MAX_FEASIBILITY_WORK) {
    WorkBudget budget;
    budget.set_cap(Work::FEASIBILITY_UNITS, cap);
    return budget;
}

// Decided with a budget of its own, as one compute_feasible_paths call has.
detail::DomainOutcome over_domain(const ConditionNode& ast, const Steps& steps,
                                  std::optional<std::span<const int>> rc_domain, bool after_abend) {
    WorkBudget budget = feasibility_budget();
    return detail::_evaluate_over_domain(ast, steps.history(), rc_domain, after_abend, budget);
}

TEST(FeasibilityTest, JobWithoutBlocksGivesEmptyReport) {
    const FeasibilityReport report = compute_feasible_paths(job_of({step("STEP1"), step("STEP2")}));
    EXPECT_TRUE(report.is_empty());
    EXPECT_EQ(report, FeasibilityReport{});
    EXPECT_FALSE((FeasibilityReport{.duplicate_if_branches = {{1, "X"}}}).is_empty());
}

TEST(FeasibilityTest, NeverTrueConditionMakesThenBranchUnreachable) {
    const Job job = job_of({step("STEP1"), step("STEP2"), block("(STEP1.RC GT 4095)", {step("STEP3")})});
    EXPECT_EQ(compute_feasible_paths(job), (FeasibilityReport{
                                               .unreachable_steps = {"STEP3"},
                                               .contradictory_conditions = {{"(STEP1.RC GT 4095)", NEVER_TRUE}},
                                           }));
    const int wider[] = {0, 5000};
    EXPECT_TRUE(compute_feasible_paths(job, wider).is_empty());
    EXPECT_TRUE(compute_feasible_paths(job, std::span<const int>{}).is_empty());
}

// Without a domain a step can end with any code from 0 to 4095; a domain passed
// by the caller is tried as it is. No step abends here, so S4 surely runs.
struct ReachCase {
    const char* name;
    const char* condition;
    bool reachable;
};

class AnyReturnCodeTest : public ::testing::TestWithParam<ReachCase> {};

TEST_P(AnyReturnCodeTest, ThenBranchIsReachableExactlyWhenSomeCodeSatisfiesTheCondition) {
    const ReachCase& c = GetParam();
    const Job job = job_of({step("S3"), step("S4"), block(c.condition, {step("S5")})});
    const FeasibilityReport report = compute_feasible_paths(job, std::nullopt, false);
    EXPECT_EQ(report.unreachable_steps.empty(), c.reachable) << c.condition;
    EXPECT_EQ(report.contradictory_conditions.empty(), c.reachable) << c.condition;
}

INSTANTIATE_TEST_SUITE_P(
    Conditions, AnyReturnCodeTest,
    ::testing::Values(ReachCase{"OddCode", "(S4.RC = 2)", true}, ReachCase{"AboveSixteen", "(S4.RC GT 16)", true},
                    ReachCase{"Highest", "(S4.RC = 4095)", true}, ReachCase{"BetweenConstants", "(S4.RC > 4 & S4.RC < 6)", true},
                    ReachCase{"UnqualifiedOddCode", "(RC = 3 & S3.RC < 3)", true},
                    ReachCase{"AboveHighest", "(S4.RC > 4095)", false}, ReachCase{"TwoCodesAtOnce", "(RC = 4 AND RC = 8)", false},
                    ReachCase{"EmptyRange", "(S4.RC > 4 & S4.RC < 5)", false}, ReachCase{"Negative", "(S3.RC < 0)", false},
                    ReachCase{"HighestBelowOther", "(RC = 2 & S3.RC = 3)", false}),
    [](const ::testing::TestParamInfo<ReachCase>& info) { return std::string(info.param.name); });

// With abends S4 may be bypassed by an abend of S3; its code test is then
// false, and still never true.
TEST(FeasibilityTest, ParsedJobGetsFindingsOnlyForConditionsNoCodeSatisfies) {
    const auto job = parse_jcl(testing::read_test_data("conditions/return_codes.jcl"));
    const FeasibilityReport expected{
        .unreachable_steps = {"S6", "S7"},
        .contradictory_conditions = {{"(S4.RC > 4095)", NEVER_TRUE}, {"(RC = 4 AND RC = 8)", NEVER_TRUE}}};
    EXPECT_EQ(compute_feasible_paths(*job, std::nullopt, false), expected);
    EXPECT_EQ(compute_feasible_paths(*job), expected);
}

// Jobs judged with abends and without. A block that tests no ABEND runs
// neither branch after an abend, so its branches have the same exact answer
// with abends as without; a test of a step that did not start is false.
struct AbendCase {
    const char* name;
    const char* steps;  // the job after its JOB statement
    FeasibilityReport with_abends;
    FeasibilityReport without_abends;
};

class AbendRuleTest : public ::testing::TestWithParam<AbendCase> {};

TEST_P(AbendRuleTest, FindingsAreExact) {
    const AbendCase& c = GetParam();
    const auto job = parse_jcl(JOB_CARD + c.steps);
    EXPECT_EQ(compute_feasible_paths(*job), c.with_abends);
    EXPECT_EQ(compute_feasible_paths(*job, std::nullopt, false), c.without_abends);
}

const FeasibilityReport NO_ABEND_TESTS{.unreachable_steps = {"T1", "T2", "T3"},
                                       .always_skipped = {"T5"},
                                       .contradictory_conditions = {{"(S2.RC = 4 AND S2.RC = 8)", NEVER_TRUE},
                                                                    {"(RC < 4 AND S2.RC = 8)", NEVER_TRUE},
                                                                    {"(S4.RC > 4095)", NEVER_TRUE}}};

INSTANTIATE_TEST_SUITE_P(
    Jobs, AbendRuleTest,
    ::testing::Values(
        AbendCase{"BlocksThatTestNoAbendKeepTheirAnswers",
                  "//S1 EXEC PGM=A\n//S2 EXEC PGM=B\n"
                  "// IF (S2.RC = 4 AND S2.RC = 8) THEN\n//T1 EXEC PGM=C\n// ENDIF\n//S3 EXEC PGM=D\n"
                  "// IF (RC < 4 AND S2.RC = 8) THEN\n//T2 EXEC PGM=E\n// ENDIF\n//S4 EXEC PGM=F\n"
                  "// IF (S4.RC > 4095) THEN\n//T3 EXEC PGM=G\n// ENDIF\n"
                  "// IF (S3.RC <= 4095) THEN\n//T4 EXEC PGM=H\n// ELSE\n//T5 EXEC PGM=I\n// ENDIF\n",
                  NO_ABEND_TESTS, NO_ABEND_TESTS},
        // When S1 abends, T7 is bypassed and (NOT T7.RUN) is true, but T8 is
        // bypassed too: T8 is unreachable, and the condition not never true.
        AbendCase{"ConditionTrueOnlyAfterAnAbendIsNotNeverTrue",
                  "//S1 EXEC PGM=A\n// IF (S1.RUN) THEN\n//T7 EXEC PGM=B\n"
                  "// IF (NOT T7.RUN) THEN\n//T8 EXEC PGM=C\n// ENDIF\n// ENDIF\n",
                  {.unreachable_steps = {"T8"}},
                  {.unreachable_steps = {"T8"}, .contradictory_conditions = {{"(NOT T7.RUN)", NEVER_TRUE}}}},
        // An IF that tests ABEND chooses a branch after an abend too.
        AbendCase{"BlockThatTestsAbendRunsABranchAfterAnAbend",
                  "//S1 EXEC PGM=A\n//S2 EXEC PGM=B\n// IF (NOT S2.RUN) THEN\n//T1 EXEC PGM=C\n// ENDIF\n"
                  "// IF (ABEND OR NOT S2.RUN) THEN\n//T2 EXEC PGM=C\n// ENDIF\n"
                  "// IF (S2.ABEND = FALSE) THEN\n//T3 EXEC PGM=C\n// ELSE\n//T4 EXEC PGM=C\n// ENDIF\n",
                  {.unreachable_steps = {"T1"}},
                  {.unreachable_steps = {"T1", "T2"},
                   .always_skipped = {"T4"},
                   .contradictory_conditions = {{"(NOT S2.RUN)", NEVER_TRUE}, {"(ABEND OR NOT S2.RUN)", NEVER_TRUE}}}},
        // ABENDCC cannot be read: its block may run a branch after an abend.
        AbendCase{"BlockThatCannotBeReadMayTestAbend",
                  "//S1 EXEC PGM=A\n//S2 EXEC PGM=B\n// IF (NOT S2.RUN) THEN\n"
                  "// IF (S1.ABENDCC = S0C4) THEN\n//T1 EXEC PGM=C\n// ENDIF\n// ENDIF\n",
                  {},
                  {.unreachable_steps = {"T1"}, .contradictory_conditions = {{"(NOT S2.RUN)", NEVER_TRUE}}}}),
    [](const ::testing::TestParamInfo<AbendCase>& info) { return std::string(info.param.name); });

// After an abend (S1's, which bypasses S2), a step runs in a construct that
// tests no ABEND only with COND=EVEN or COND=ONLY; without abends S2 always
// runs and those branches are never taken. Parsed and expanded alike.
TEST(FeasibilityAbendTest, CondEvenOrOnlyRunsAfterAnAbend) {
    const auto job = parse_jcl(testing::read_test_data("conditions/recover_after_abend.jcl"));
    const auto expanded = explode_job(*job);
    for (const Job* judged : {job.get(), expanded.get()}) {
        EXPECT_EQ(compute_feasible_paths(*judged),
                  (FeasibilityReport{.unreachable_steps = {"NOCOND"}}));
        EXPECT_EQ(compute_feasible_paths(*judged, std::nullopt, false),
                  (FeasibilityReport{.unreachable_steps = {"RECOVER", "ONLY", "NOCOND"},
                                     .always_skipped = {"RESTORE"},
                                     .contradictory_conditions = std::vector<ContradictoryCondition>(
                                         3, {"(¬S2.RUN)", NEVER_TRUE})}));
    }
}

// After an abend the IFs around a block still decide: (ABEND = FALSE) takes
// no branch then, so E14 never runs (the IFs of a procedure, judged at its
// call); and the ELSE of (S2.RUN) is taken only after an abend, where
// (¬ABEND) is false, so T4 never runs. The same with abends as without.
TEST(FeasibilityAbendTest, EnclosingIfsDecideAfterAnAbend) {
    const auto job = parse_jcl(testing::read_test_data("conditions/nested_after_abend.jcl"));
    const auto expanded = explode_job(*job);
    EXPECT_EQ(compute_feasible_paths(*job), (FeasibilityReport{.unreachable_steps = {"T4"}, .always_skipped = {"T4"}}));
    EXPECT_EQ(compute_feasible_paths(*job, std::nullopt, false), (FeasibilityReport{.always_skipped = {"T4"}}));
    EXPECT_EQ(compute_feasible_paths(*expanded),
              (FeasibilityReport{.unreachable_steps = {"T4"}, .always_skipped = {"C1.E14", "T4"}}));
    EXPECT_EQ(compute_feasible_paths(*expanded, std::nullopt, false),
              (FeasibilityReport{.always_skipped = {"C1.E14", "T4"}}));
}

// A block copied by each call of a procedure names the procedure's own steps:
// never true at every call, abends or not.
TEST(FeasibilityAbendTest, NeverTrueConditionOfAProcedureIsFoundOnceExpanded) {
    const auto job = parse_jcl(JOB_CARD +
                               "//CHECK PROC\n"
                               "//P1 EXEC PGM=A\n"
                               "//P2 EXEC PGM=B\n"
                               "//   IF (P2.RC = 4 AND P2.RC = 8) THEN\n"
                               "//P3 EXEC PGM=C\n"
                               "//   ENDIF\n"
                               "//   PEND\n"
                               "//C1 EXEC CHECK\n"
                               "//C2 EXEC CHECK\n");
    const auto expanded = explode_job(*job);
    const FeasibilityReport expected{
        .unreachable_steps = {"C1.P3", "C2.P3"},
        .contradictory_conditions = std::vector<ContradictoryCondition>(2, {"(P2.RC = 4 AND P2.RC = 8)", NEVER_TRUE})};
    EXPECT_EQ(compute_feasible_paths(*expanded), expected);
    EXPECT_EQ(compute_feasible_paths(*expanded, std::nullopt, false), expected);
}

// In a block copied by a call, STEP1 is the call's own step, not the job's
// STEP1 after the call: it has run.
TEST(FeasibilityAbendTest, CopiedBlockNamesTheStepOfItsCall) {
    const auto job = parse_jcl(JOB_CARD +
                               "//MYPROC PROC\n//STEP1 EXEC PGM=A\n// IF (STEP1.RUN) THEN\n//STEP2 EXEC PGM=B\n"
                               "// ENDIF\n// PEND\n//RUNIT EXEC MYPROC\n//STEP1 EXEC PGM=X\n");
    const auto expanded = explode_job(*job);
    EXPECT_TRUE(compute_feasible_paths(*expanded).is_empty());
    EXPECT_TRUE(compute_feasible_paths(*expanded, std::nullopt, false).is_empty());
}

// With no code to try, a condition that needs no step's code is still judged,
// and one that needs a code gets no finding.
TEST(FeasibilityTest, EmptyDomainIsAnswered) {
    const std::span<const int> no_codes{};
    const auto first_block = parse_jcl(JOB_CARD + "// IF (RC LE 0) THEN\n//T0 EXEC PGM=Y\n// ENDIF\n");
    EXPECT_TRUE(compute_feasible_paths(*first_block, no_codes).is_empty());
    EXPECT_TRUE(compute_feasible_paths(*first_block, no_codes, false).is_empty());
    const auto nothing_ran =
        parse_jcl(JOB_CARD + "// IF (RUN) THEN\n//T0 EXEC PGM=Y\n// ENDIF\n//S1 EXEC PGM=X\n"
                             "// IF (S1.RC > 4) THEN\n//T1 EXEC PGM=Y\n// ENDIF\n");
    EXPECT_EQ(compute_feasible_paths(*nothing_ran, no_codes),
              (FeasibilityReport{.unreachable_steps = {"T0"}, .contradictory_conditions = {{"(RUN)", NEVER_TRUE}}}));
}

TEST(FeasibilityTest, ExplicitDomainIsTriedAsItIs) {
    const Job job = job_of({step("S4"), block("(S4.RC = 2)", {step("S5")}), block("(S4.RC GT 16)", {step("S6")})});
    EXPECT_EQ(compute_feasible_paths(job, DEFAULT_RC_DOMAIN),
              (FeasibilityReport{.unreachable_steps = {"S5", "S6"},
                                 .contradictory_conditions = {{"(S4.RC = 2)", NEVER_TRUE}, {"(S4.RC GT 16)", NEVER_TRUE}}}));
}

TEST(FeasibilityTest, ManyConstantsPerStepAreStillDecided) {
    // Eight steps, each compared with many constants, and one test no code passes.
    StepList steps;
    std::string condition = "(S1.RC = 4096";
    for (int i = 1; i <= 8; ++i) {
        steps.push_back(step("S" + std::to_string(i)));
        for (int c = 20; c < 30; c += 2) condition += " & S" + std::to_string(i) + ".RC NE " + std::to_string(c);
    }
    condition += ")";
    steps.push_back(block(condition, {step("T")}));
    EXPECT_EQ(compute_feasible_paths(job_of(steps)).unreachable_steps, (std::vector<std::string>{"T"}));
    const int zero[] = {0};
    EXPECT_EQ(compute_feasible_paths(job_of(steps), zero, false).unreachable_steps, (std::vector<std::string>{"T"}));
}

// Conditions over many steps and many constants, each decided exactly.
struct ShapeCase {
    const char* name;
    int steps;  // named steps S1..Sn before the block
    std::function<std::string()> condition;
    bool reachable;
};

// One alternative per constant: "(S<i>.RC = c1 | S<i>.RC = c2 ...)".
std::string one_of(int step, const std::vector<int>& constants) {
    std::string out;
    for (int c : constants) out += (out.empty() ? "(S" : " | S") + std::to_string(step) + ".RC = " + std::to_string(c);
    return out + ")";
}

// Every step i of 1..n held to constants, then `tail`.
std::string each_step_one_of(int n, const std::function<std::vector<int>(int)>& constants,
                             const std::string& tail) {
    std::string out = "(";
    for (int i = 1; i <= n; ++i) out += one_of(i, constants(i)) + " & ";
    return out + tail + ")";
}

// "(S1.RC = c | ... | S<steps>.RC = c)" for each code c of 1..codes, joined by "&".
std::string codes_held_by_steps(int codes, int steps) {
    std::string out;
    for (int c = 1; c <= codes; ++c) {
        out += c == 1 ? "(" : " & (";
        for (int i = 1; i <= steps; ++i) out += (i == 1 ? "S" : " | S") + std::to_string(i) + ".RC = " + std::to_string(c);
        out += ")";
    }
    return out;
}

class ConditionShapeTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ConditionShapeTest, IsDecidedExactly) {
    const ShapeCase& c = GetParam();
    Steps predecessors;
    for (int i = 1; i <= c.steps; ++i) predecessors.surely.push_back("S" + std::to_string(i));
    const std::string condition = c.condition();
    const ConditionPtr ast = parse_condition(condition);
    ASSERT_TRUE(ast) << condition;
    const detail::DomainOutcome outcome = over_domain(*ast, predecessors, std::nullopt, false);
    EXPECT_EQ(outcome, (detail::DomainOutcome{.ever_true = c.reachable, .ever_false = true})) << condition;
}

std::vector<int> four_low(int i) { return {i, i + 8, i + 16, i + 24}; }
std::vector<int> five_or_four(int i) {
    if (i <= 4) return {i, i + 10, i + 20, i + 30, i + 40};
    return {i, i + 10, i + 20, i + 30};
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ConditionShapeTest,
    ::testing::Values(
        ShapeCase{"TwoCodesOfOneStep", 30, [] { return std::string("(S1.RC = 4 AND S1.RC = 8)"); }, false},
        ShapeCase{"HighestAboveAndBelow", 30, [] { return std::string("(RC > 4 AND RC < 4)"); }, false},
        ShapeCase{"HighestOneOfTwo", 12, [] { return std::string("(RC = 0 OR RC = 4)"); }, true},
        ShapeCase{"HighestFourCodesAtOnce", 8, [] { return std::string("(RC=10 AND RC=20 AND RC=30 AND RC=40)"); },
                  false},
        ShapeCase{"HighestOneOfFourCodesAtOnce", 8,
                  [] { return std::string("((RC=10 | RC=20) & (RC=20 | RC=30) & (RC=30 | RC=40) & RC NE 30)"); },
                  false},
        ShapeCase{"EightStepsFourConstantsAboveTheirHighest", 8,
                  [] { return each_step_one_of(8, four_low, "RC > 32"); }, false},
        ShapeCase{"EightStepsFourConstantsAtTheirHighest", 8,
                  [] { return each_step_one_of(8, four_low, "RC = 32"); }, true},
        ShapeCase{"EightStepsFourConstantsOneExcluded", 8,
                  [] {
                      return each_step_one_of(8, four_low,
                                              "S8.RC NE 8 & S8.RC NE 16 & S8.RC NE 24 & S8.RC NE 32 & S1.RC < 40");
                  },
                  false},
        ShapeCase{"FiveAndFourConstantsNoneHighEnough", 8,
                  [] { return each_step_one_of(8, five_or_four, "(S1.RC > 41 | S5.RC > 35)"); }, false},
        ShapeCase{"FiveAndFourConstantsOneHighEnough", 8,
                  [] { return each_step_one_of(8, five_or_four, "(S1.RC > 40 | S5.RC > 35) & RC < 44"); }, true},
        ShapeCase{"FiveCodesHeldByFourSteps", 8, [] { return "(" + codes_held_by_steps(5, 4) + ")"; }, false}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

// A thousand alternatives that stay open while the others are chosen, so that
// the search goes one choice deeper for each, and nine codes that eight steps
// cannot all hold: never true, and too costly to decide within the budget. The
// search ends with the budget spent, and answers undecided, never true or false.
TEST(EvaluateOverDomainTest, NeverTrueConditionBeyondTheBudgetIsUndecided) {
    std::string condition = "(";
    for (int chunk = 0; chunk < 20; ++chunk) {
        condition += chunk == 0 ? "(" : " & (";
        for (int c = 1; c <= 50; ++c) {
            const std::string code = std::to_string(chunk * 50 + c + 100);
            condition += (c == 1 ? "(S1.RC NE " : " & (S1.RC NE ") + code + " | S2.RC NE " + code + ")";
        }
        condition += ")";
    }
    const ConditionPtr ast = parse_condition(condition + " & " + codes_held_by_steps(9, 8) + ")");
    ASSERT_TRUE(ast);
    const Steps steps{.surely = {"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8"}};
    WorkBudget budget = feasibility_budget(MAX_FEASIBILITY_WORK / 10);
    EXPECT_EQ(detail::_evaluate_over_domain(*ast, steps.history(), std::nullopt, false, budget),
              (detail::DomainOutcome{.ever_unknown = true}));
    EXPECT_TRUE(budget.exhausted(Work::FEASIBILITY_UNITS));
}

// A block inside a procedure is judged again at every call, over the steps of that call.
TEST(FeasibilityTest, BlockInsideACalledProcedureIsJudgedAtEveryCall) {
    const auto job = parse_jcl(testing::read_test_data("conditions/block_in_procedure.jcl"));
    const auto expanded = explode_job(*job);
    const FeasibilityReport report = compute_feasible_paths(*expanded);
    EXPECT_EQ(report.contradictory_conditions,
              std::vector<ContradictoryCondition>(8, {"(RC=10 AND RC=20 AND RC=30 AND RC=40)", NEVER_TRUE}));
    EXPECT_EQ(report.unreachable_steps.size(), 8u);
    EXPECT_TRUE(report.always_skipped.empty());
}

TEST(FeasibilityTest, AlwaysTrueConditionSkipsElseBranch) {
    const Job with_else = job_of({step("STEP1"), block("(STEP1.RC GE 0)", {step("S2")}, {step("S3")})});
    EXPECT_EQ(compute_feasible_paths(with_else), (FeasibilityReport{.always_skipped = {"S3"}}));
    const Job without_else = job_of({step("STEP1"), block("(STEP1.RC GE 0)", {step("S2")})});
    EXPECT_TRUE(compute_feasible_paths(without_else).is_empty());
}

TEST(FeasibilityTest, AbendFlagsAreTriedOnlyWhenIncluded) {
    const Job job = job_of({step("STEP1"), block("STEP1.ABEND", {step("S2")})});
    EXPECT_TRUE(compute_feasible_paths(job).is_empty());
    EXPECT_EQ(compute_feasible_paths(job, DEFAULT_RC_DOMAIN, false),
              (FeasibilityReport{.unreachable_steps = {"S2"}, .contradictory_conditions = {{"STEP1.ABEND", NEVER_TRUE}}}));
}

TEST(FeasibilityTest, UnqualifiedReturnCodeIsTheHighestOfTheWindow) {
    // With STEP1 at 8 the highest return code cannot be 0.
    const Job job = job_of({step("STEP1"), step("STEP2"), block("(RC = 0 & STEP1.RC = 8)", {step("STEP3")})});
    EXPECT_EQ(compute_feasible_paths(job).unreachable_steps, (std::vector<std::string>{"STEP3"}));
}

TEST(FeasibilityTest, NestedNeverTrueBranchesReportStepsAgainAsWritten) {
    const Job job = job_of({step("step1"), block("(STEP1.RC GT 4095)", {block("(STEP1.RC GT 5000)", {step("step3")})})});
    EXPECT_EQ(compute_feasible_paths(job), (FeasibilityReport{
                                               .unreachable_steps = {"step3", "step3"},
                                               .contradictory_conditions = {{"(STEP1.RC GT 4095)", NEVER_TRUE},
                                                                            {"(STEP1.RC GT 5000)", NEVER_TRUE}},
                                           }));
}

TEST(FeasibilityTest, DuplicateConditionInEnclosingThenBranch) {
    const std::string c = "(STEP1.RC = 0)";
    const Job job = job_of({
        step("STEP1"),
        block(c, {step("STEP2"), block(c, {block(c, {step("STEP3")}, {}, 30)}, {}, 20)},
              {block(c, {step("STEP4")}, {}, 40)}, 10),
    });
    EXPECT_EQ(compute_feasible_paths(job), (FeasibilityReport{.duplicate_if_branches = {{20, c}, {30, c}}}));
}

TEST(FeasibilityTest, BlockWithoutParsedConditionIsOnlyWalked) {
    const std::string c = "(STEP1.RC = 0)";
    const Job job = job_of({
        step("STEP1"),
        block(c, {block(c, {block(c, {step("STEP3")}, {}, 30)}, {}, 20, false)}, {}, 10),
        block("(STEP1.RC GT 16)", {step("STEP9")}, {}, 50, false),
    });
    EXPECT_EQ(compute_feasible_paths(job), (FeasibilityReport{.duplicate_if_branches = {{30, c}}}));
}

TEST(FeasibilityTest, ConditionWithoutStepsInJobWithoutNamesIsUndecided) {
    EXPECT_TRUE(compute_feasible_paths(job_of({block("RC = 0", {step("")})})).is_empty());
}

// Whether the steps a condition names have started: a step before the block
// in its own list, or before an IF that encloses it, has; one in a branch of
// an earlier block may have or not; one after the block, or in the other
// branch of an enclosing IF, has not; one the job does not show may have. A
// test of a step that did not start is false. With abends, a block is judged
// with no abend before it (as without abends) and after one: a step runs
// after an abend only where the IF that holds it tests ABEND (or it has
// COND=EVEN or ONLY), and the IFs around it take its branch as they read then;
// the condition counts as true wherever it is.
struct RunCase {
    const char* name;
    std::function<StepList()> job;
    FeasibilityReport expected;
    bool include_abends = true;
};

class RunStateTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunStateTest, FindingsAreExact) {
    const RunCase& c = GetParam();
    EXPECT_EQ(compute_feasible_paths(job_of(c.job()), std::nullopt, c.include_abends), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RunStateTest,
    ::testing::Values(
        RunCase{"NamedStepsLongBeforeTheBlockHaveRun",
                [] {
                    StepList steps = named_steps(1, 9);
                    steps.push_back(block("(S1.RUN & S2.RUN)", {step("X")}));
                    steps.push_back(block("(S1.RUN & S3.RUN)", {step("Y")}, {step("Z")}));
                    steps.push_back(block("(S1.RC = 0 & S2.RC = 0)", {step("W")}));
                    return steps;
                },
                {.always_skipped = {"Z"}},
                false},
        RunCase{"AfterAnAbendABlockThatTestsNoAbendRunsNeitherBranch",
                [] {
                    StepList steps = named_steps(1, 9);
                    steps.push_back(block("(S1.RUN & S3.RUN)", {step("Y")}, {step("Z")}));
                    steps.push_back(block("(NOT S2.RUN)", {step("T")}));
                    steps.push_back(block("(ABEND)", {step("A1")}, {step("A2")}));
                    steps.push_back(step("S10"));
                    steps.push_back(block("(NOT S10.RUN)", {step("U")}, {step("V")}));
                    return steps;
                },
                {.unreachable_steps = {"T", "U"}, .always_skipped = {"Z"}}},
        RunCase{"AfterAnAbendABranchRunsUnderAnIfThatTestsAbend",
                [] {
                    // S2 bypassed by an abend of S1: (NOT S2.RUN) is true,
                    // and the nested IF that tests ABEND runs X. The other
                    // (NOT S2.RUN) is taken only after an abend, where neither
                    // IF tests ABEND: W is unreachable by its own IF too.
                    return StepList{step("S1"), step("S2"),
                                    block("(NOT S2.RUN)", {block("(ABEND)", {step("X")})}, {step("E")}),
                                    block("(NOT S2.RUN)", {step("Y"), block("(S1.RC = 0)", {step("W")})})};
                },
                {.unreachable_steps = {"Y", "W", "W"}}},
        RunCase{"StepsOfABranchHaveStartedAfterTheIf",
                [] {
                    return StepList{step("S1"), block("(S1.RC = 8)", {step("T1")}),
                                    block("(S1.RC = 0)", {step("T2"), step("T3"), block("(T3.RUN)", {step("X")})}),
                                    step("S2"), block("(S2.RUN)", {step("Y")}, {step("Z")})};
                },
                {.always_skipped = {"Z"}}},
        // The THEN branch of (ABEND) runs only after an abend, where X's own
        // IF tests no ABEND: X is bypassed. The ELSE branch runs only with no
        // abend before it, so E1 and S1 ran: (NOT E1.RUN | NOT S1.RUN) is
        // never true.
        RunCase{"FirstStepOfABranchRuns",
                [] {
                    return StepList{step("S1"), step("S2"),
                                    block("(ABEND)", {step("A1"), block("(A1.RUN & S1.RUN)", {step("X")}, {step("Y")})},
                                          {step("E1"), block("(NOT E1.RUN | NOT S1.RUN)", {step("Z")})})};
                },
                {.unreachable_steps = {"X", "Z"},
                 .always_skipped = {"Y"},
                 .contradictory_conditions = {{"(NOT E1.RUN | NOT S1.RUN)", NEVER_TRUE}}}},
        RunCase{"StepOfAnEarlierBranchMayNotHaveRun",
                [] {
                    return StepList{step("S1"), block("(S1.RC = 4)", {step("T1")}),
                                    block("(NOT T1.RUN)", {step("T2")}, {step("T3")}),
                                    block("(S1.RC = 0 AND NOT T1.RUN)", {step("T4")}),
                                    block("(T1.RC > 4095)", {step("T5")}, {step("T6")})};
                },
                {.unreachable_steps = {"T5"}, .contradictory_conditions = {{"(T1.RC > 4095)", NEVER_TRUE}}}},
        RunCase{"StepOfTheOtherBranchHasNotRun",
                [] {
                    return StepList{step("S1"), block("(S1.RC = 4)", {step("T1")},
                                                      {block("(T1.RUN)", {step("T2")}),
                                                       block("(T1.RC = 0)", {step("T3")}),
                                                       block("(NOT T1.ABEND)", {step("T4")}, {step("T5")})})};
                },
                {.unreachable_steps = {"T2", "T3"},
                 .always_skipped = {"T5"},
                 .contradictory_conditions = {{"(T1.RUN)", NEVER_TRUE}, {"(T1.RC = 0)", NEVER_TRUE}}}},
        RunCase{"StepAfterTheBlockHasNotRun",
                [] { return StepList{step("S1"), block("(LATER.RUN)", {step("X")}), step("LATER")}; },
                {.unreachable_steps = {"X"}, .contradictory_conditions = {{"(LATER.RUN)", NEVER_TRUE}}}},
        RunCase{"StepsBeforeTheEnclosingIfHaveRun",
                [] {
                    return StepList{step("S1"),
                                    block("(S1.RC = 8)", {step("S2"), block("(S1.RUN & S2.RUN)", {step("X")}, {step("Y")})})};
                },
                {.always_skipped = {"Y"}}},
        RunCase{"StepTheJobDoesNotShowMayHaveRun",
                [] { return StepList{step("S1"), block("(NOSUCH.RUN)", {step("X")}, {step("Y")})}; }, {}},
        RunCase{"StepWithCondMayHaveBeenBypassed",
                [] {
                    auto s2 = std::make_shared<Step>();
                    s2->name = "S2";
                    s2->parameters.insert_or_assign("COND", std::string("(0,NE)"));
                    return StepList{step("S1"), s2, block("(NOT S2.RUN)", {step("X")}, {step("Y")}),
                                    block("(S1.RUN)", {step("X2")}, {step("Y2")})};
                },
                {.always_skipped = {"Y2"}}},
        RunCase{"NoStepHasRunBeforeTheFirstBlock",
                [] { return StepList{block("(RUN)", {step("X")}), block("(RC = 0)", {step("Y")}), step("S1")}; },
                {.unreachable_steps = {"X"}, .contradictory_conditions = {{"(RUN)", NEVER_TRUE}}}}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

// A procedure step copied by a call ran where the call's steps before it did,
// and may not have where it sits in a branch; in a job not expanded, the
// procedure's steps may have run or not.
TEST(FeasibilityTest, ProcedureStepsOfACallRunAsTheExpandedJobShows) {
    const std::string jcl = JOB_CARD +
                            "//P PROC\n//PS EXEC PGM=X\n// IF (PS.RC = 4) THEN\n//PT EXEC PGM=Y\n// ENDIF\n// PEND\n"
                            "//C1 EXEC P\n"
                            "// IF (NOT C1.PT.RUN) THEN\n//T2 EXEC PGM=Z\n// ENDIF\n"
                            "// IF (C1.PS.RUN) THEN\n//T3 EXEC PGM=Z\n// ELSE\n//T4 EXEC PGM=Z\n// ENDIF\n";
    const auto job = parse_jcl(jcl);
    EXPECT_TRUE(compute_feasible_paths(*job).is_empty());
    EXPECT_EQ(compute_feasible_paths(*explode_job(*job)), (FeasibilityReport{.always_skipped = {"T4"}}));
}

// An unqualified RC is the highest code of every step that has run, and an
// unqualified ABEND asks whether any of them abended: the steps that may have
// run before a block but are not in its window (cut from it, unnamed, in an
// earlier block's branch, before the enclosing IF, an earlier step of the same
// name) can still end with any code and abend.
struct OutsideCase {
    const char* name;
    std::function<StepList(StepEntry)> job;  // the steps around the block
    const char* condition;
    bool reachable;
};

StepList then_append(StepList steps, StepList more) {
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

// "(<head> AND S2.RC <= 4 AND ... AND S9.RC <= 4)"
std::string others_low(const std::string& head) {
    std::string out = "(" + head;
    for (int i = 2; i <= 9; ++i) out += " AND S" + std::to_string(i) + ".RC <= 4";
    return out + ")";
}

class OutsideWindowTest : public ::testing::TestWithParam<OutsideCase> {};

TEST_P(OutsideWindowTest, StepsOutsideTheWindowRaiseTheHighestCode) {
    const OutsideCase& c = GetParam();
    const std::string condition = c.condition[0] ? std::string(c.condition) : others_low("RC > 4");
    const FeasibilityReport report = compute_feasible_paths(job_of(c.job(block(condition, {step("T")}))));
    EXPECT_EQ(!listed(report.unreachable_steps, "T"), c.reachable) << condition;
}

INSTANTIATE_TEST_SUITE_P(
    Window, OutsideWindowTest,
    ::testing::Values(
        OutsideCase{"NinthStepCutFromTheWindow", [](StepEntry b) { return then_append(named_steps(1, 9), {b}); }, "",
                    true},
        OutsideCase{"EightStepsAllInTheWindow", [](StepEntry b) { return then_append(named_steps(2, 9), {b}); }, "",
                    false},
        OutsideCase{"UnnamedStep", [](StepEntry b) { return then_append({step("")}, then_append(named_steps(2, 9), {b})); },
                    "", true},
        OutsideCase{"EarlierStepOfTheSameName",
                    [](StepEntry b) { return then_append({step("S2")}, then_append(named_steps(2, 9), {b})); }, "", true},
        OutsideCase{"StepInAnEarlierBranch",
                    [](StepEntry b) {
                        return then_append({block("(NOT S2.RUN)", {step("X")})}, then_append(named_steps(2, 9), {b}));
                    },
                    "", true},
        OutsideCase{"StepBeforeTheEnclosingIf",
                    [](StepEntry b) { return StepList{step("S1"), block("(S1.RC = 8)", then_append(named_steps(2, 9), {b}))}; },
                    "", true},
        OutsideCase{"NinthStepCannotPassTheHighestCode",
                    [](StepEntry b) { return then_append(named_steps(1, 9), {b}); }, "(RC > 4095)", false},
        OutsideCase{"NinthStepAbends", [](StepEntry b) { return then_append(named_steps(1, 9), {b}); },
                    "(ABEND & ¬S2.ABEND & ¬S3.ABEND & ¬S4.ABEND & ¬S5.ABEND & ¬S6.ABEND & ¬S7.ABEND & ¬S8.ABEND & "
                    "¬S9.ABEND)",
                    true},
        OutsideCase{"NinthStepIsOneStep", [](StepEntry b) { return then_append(named_steps(1, 9), {b}); },
                    "(RC > 4 AND RC < 8 AND S9.RC = 0 AND NOT (RC = 5 OR RC = 6 OR RC = 7))", false}),
    [](const ::testing::TestParamInfo<OutsideCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// One work budget per call

// Nine codes that eight steps must all hold between them: never true, and more
// work than a whole budget to tell.
const char* budget_spending_condition() {
    static const std::string condition = "(" + codes_held_by_steps(9, 8) + ")";
    return condition.c_str();
}

TEST(FeasibilityBudgetTest, EveryBlockOfTheCallChargesOneBudget) {
    // A cheap never-true block, four copies of a block that spends the budget,
    // and the cheap block again: once the budget is spent nothing more is decided.
    StepList steps = named_steps(1, 8);
    steps.push_back(block("(S1.RC > 4095)", {step("FIRST")}));
    for (int i = 0; i < 4; ++i) steps.push_back(block(budget_spending_condition(), {step("COPY")}));
    steps.push_back(block("(S1.RC > 4095)", {step("LAST")}));
    WorkBudget budget = feasibility_budget(MAX_FEASIBILITY_WORK / 20);
    const FeasibilityReport report = compute_feasible_paths(job_of(steps), std::nullopt, true, budget);
    EXPECT_EQ(report, (FeasibilityReport{.unreachable_steps = {"FIRST"},
                                         .contradictory_conditions = {{"(S1.RC > 4095)", NEVER_TRUE}}}));
    EXPECT_TRUE(budget.exhausted(Work::FEASIBILITY_UNITS));
}

TEST(FeasibilityBudgetTest, BlocksDecidedWithinTheBudgetKeepTheirFindings) {
    // A hundred never-true blocks: with half the work they need, the first
    // blocks keep their exact findings and the last ones are left undecided.
    StepList steps = named_steps(1, 3);
    for (int i = 0; i < 100; ++i) steps.push_back(block("(S1.RC > 4095)", {step("T" + std::to_string(i))}));
    WorkBudget budget = feasibility_budget();
    const FeasibilityReport all = compute_feasible_paths(job_of(steps), std::nullopt, true, budget);
    ASSERT_EQ(all.unreachable_steps.size(), 100u);
    WorkBudget small = feasibility_budget(budget.spent(Work::FEASIBILITY_UNITS) / 2);
    const FeasibilityReport part = compute_feasible_paths(job_of(steps), std::nullopt, true, small);
    ASSERT_FALSE(part.unreachable_steps.empty());
    EXPECT_EQ(part.unreachable_steps.front(), "T0");
    EXPECT_EQ(std::find(part.unreachable_steps.begin(), part.unreachable_steps.end(), "T99"),
              part.unreachable_steps.end());
    const std::vector<std::string> decided_first(all.unreachable_steps.begin(),
                                                 all.unreachable_steps.begin() +
                                                     static_cast<std::ptrdiff_t>(part.unreachable_steps.size()));
    EXPECT_EQ(part.unreachable_steps, decided_first);
    EXPECT_EQ(part.contradictory_conditions.size(), part.unreachable_steps.size());
}

// Jobs whose blocks are copied by procedure calls, parsed, expanded and judged:
// the copies share the call's budget, and every answer is exact or undecided.
std::string calls(const std::string& procedure, int count) {
    std::string out;
    for (int i = 1; i <= count; ++i) out += "//C" + std::to_string(i) + " EXEC " + procedure + "\n";
    return out;
}

std::string budget_spending_procedure() {
    std::string out = "//SPEND PROC\n";
    for (int i = 1; i <= 8; ++i) out += "//S" + std::to_string(i) + " EXEC PGM=IEFBR14\n";
    out += "// IF " + std::string(budget_spending_condition()) + " THEN\n//T EXEC PGM=IEFBR14\n// ENDIF\n";
    return out + "// PEND\n";
}


struct CopiedShape {
    const char* name;
    std::function<std::string()> jcl;
    bool decided;  // every block is decided within the budget
};

std::size_t count_blocks(const StepList& steps) {
    std::size_t count = 0;
    for (const StepEntry& entry : steps)
        if (const auto* b = std::get_if<std::shared_ptr<ConditionalBlock>>(&entry))
            count += 1 + count_blocks((*b)->then_steps) + count_blocks((*b)->else_steps);
    return count;
}

class CopiedBlocksTest : public ::testing::TestWithParam<CopiedShape> {};

// Every copy is never true: a block decided within the budget is reported,
// one left undecided is not, and nothing else is.
TEST_P(CopiedBlocksTest, EndWithinOneBudgetExactOrUndecided) {
    const CopiedShape& c = GetParam();
    const auto job = parse_jcl(c.jcl());
    const auto expanded = explode_job(*job, {});
    WorkBudget budget = feasibility_budget(MAX_FEASIBILITY_WORK / 20);
    const FeasibilityReport report = compute_feasible_paths(*expanded, std::nullopt, true, budget);
    EXPECT_TRUE(report.always_skipped.empty());
    EXPECT_EQ(report.unreachable_steps.size(), report.contradictory_conditions.size());
    if (c.decided) {
        EXPECT_EQ(report.contradictory_conditions.size(), count_blocks(expanded->steps));
        EXPECT_FALSE(budget.exhausted(Work::FEASIBILITY_UNITS));
    } else {
        EXPECT_TRUE(budget.exhausted(Work::FEASIBILITY_UNITS));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, CopiedBlocksTest,
    ::testing::Values(
        CopiedShape{"SpendingBlockCalled20Times20",
                    [] { return JOB_CARD + budget_spending_procedure() + "//OUTER PROC\n" + calls("SPEND", 20) +
                                "// PEND\n" + calls("OUTER", 20); },
                    false},
        CopiedShape{"SpendingBlockCalled512Times",
                    [] { return JOB_CARD + budget_spending_procedure() + calls("SPEND", 512); }, false},
        CopiedShape{"ManyBlocksCopiedByCalls",
                    [] {
                        std::string procedure = "//MANY PROC\n//S1 EXEC PGM=IEFBR14\n";
                        for (int i = 0; i < 50; ++i)
                            procedure += "// IF (RC > 4095) THEN\n//T EXEC PGM=IEFBR14\n// ENDIF\n";
                        return JOB_CARD + procedure + "// PEND\n" + calls("MANY", 90);
                    },
                    true}),
    [](const ::testing::TestParamInfo<CopiedShape>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Evaluation over the domain

ConditionPtr rc(std::optional<std::string> step, const char* op, std::int64_t value) {
    return std::make_shared<const ReturnCodeCondition>(step, op, value);
}

TEST(EvaluateOverDomainTest, SeesEveryAnswer) {
    // A=0 gives true, A=4 none, A=8 false.
    const ConditionPtr ast = std::make_shared<const OrCondition>(
        std::make_shared<const AndCondition>(rc("A", "EQ", 4), rc("A", "XX", 0)), rc("A", "EQ", 0));
    const Steps preds{.surely = {"A"}};
    using O = detail::DomainOutcome;
    const struct {
        std::vector<int> domain;
        O expected;
    } cases[] = {
        {{0, 8, 4}, O{true, true, true}},
        {{4, 0}, O{true, false, true}},
        {{4, 8}, O{false, true, true}},
        {{8, 0, 8}, O{true, true, false}},
        {{}, O{}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(over_domain(*ast, preds, c.domain, false), c.expected) << c.domain.size();
}

// The results of the steps that ran, in order; a name looks up its last run.
class RunLog final : public StepResultLookup {
public:
    const std::optional<StepResult>* find(const std::string& key) const override {
        for (auto it = runs_.rbegin(); it != runs_.rend(); ++it)
            if (it->first == key) return &it->second;
        return nullptr;
    }
    std::size_t size() const override { return runs_.size(); }
    const std::optional<StepResult>& value_at(std::size_t i) const override { return runs_[i].second; }

    std::vector<std::pair<std::string, std::optional<StepResult>>> runs_;
};

bool known_comparison(const ConditionNode& node) {
    if (node.kind() != ConditionKind::ReturnCode) return true;
    const std::string& op = static_cast<const ReturnCodeCondition&>(node).op;
    return op == "EQ" || op == "NE" || op == "LT" || op == "GT" || op == "LE" || op == "GE";
}

// A condition as z/OS reads it over the steps that started (`log`): a test
// that names a step which did not start is false, and NOT makes it true; the
// other tests read `log` as evaluate does (an unqualified test with no step
// started, and a comparison no test knows, answer none).
std::optional<bool> as_zos_reads(const ConditionNode& node, const RunLog& log) {
    switch (node.kind()) {
        case ConditionKind::Not: {
            const std::optional<bool> operand = as_zos_reads(*static_cast<const NotCondition&>(node).operand, log);
            return operand ? std::optional<bool>(!*operand) : std::nullopt;
        }
        case ConditionKind::And:
        case ConditionKind::Or: {
            const auto& binary = static_cast<const BinaryCondition&>(node);
            const bool decisive = node.kind() == ConditionKind::Or;
            const std::optional<bool> left = as_zos_reads(*binary.left, log);
            const std::optional<bool> right = as_zos_reads(*binary.right, log);
            if (left == decisive || right == decisive) return decisive;
            if (!left || !right) return std::nullopt;
            return !decisive;
        }
        default: {
            const auto& test = static_cast<const StepCondition&>(node);
            if (test.is_qualified() && known_comparison(node) && !log.find(test.lookup_key())) return false;
            return node.evaluate(log);
        }
    }
}

// The enumeration as first principles state it. With no abend before the
// test: every step of `steps.maybe` started or not, every step that started
// ended with every code and no abend. After an abend: every step started or
// not, ended with every code and abended or not, and one of them abended.
void enumerate(const ConditionNode& ast, const std::vector<std::pair<std::string, bool>>& steps, std::size_t next,
               RunLog& log, std::span<const int> domain, bool after_abend, detail::DomainOutcome& out) {
    if (next == steps.size()) {
        const bool abended = std::any_of(log.runs_.begin(), log.runs_.end(),
                                         [](const auto& run) { return run.second->abended; });
        if (after_abend && !abended) return;
        const std::optional<bool> answer = as_zos_reads(ast, log);
        (answer == true ? out.ever_true : answer == false ? out.ever_false : out.ever_unknown) = true;
        return;
    }
    const auto& [name, surely] = steps[next];
    if (!surely || after_abend) enumerate(ast, steps, next + 1, log, domain, after_abend, out);
    for (int code : domain)
        for (bool abended : {false, true}) {
            if (abended && !after_abend) continue;
            log.runs_.emplace_back(name, StepResult{code, abended});
            enumerate(ast, steps, next + 1, log, domain, after_abend, out);
            log.runs_.pop_back();
        }
}

// `unseen`: names the job does not show, which may have run.
detail::DomainOutcome brute_force(const ConditionNode& ast, const Steps& steps, std::span<const int> domain,
                                  bool after_abend, const std::vector<std::string>& unseen = {}) {
    std::vector<std::pair<std::string, bool>> all;
    for (const std::string& name : steps.surely) all.emplace_back(name, true);
    for (const std::string& name : steps.maybe) all.emplace_back(name, false);
    for (const std::string& name : unseen) all.emplace_back(name, false);
    detail::DomainOutcome out;
    RunLog log;
    enumerate(ast, all, 0, log, domain, after_abend, out);
    return out;
}

// Steps that ran, steps that may have run, and Q: a step of the job that has
// not run, or one the job does not show.
const Steps HISTORIES[] = {
    {.surely = {"A", "B", "C"}, .never = {"Q"}},
    {.surely = {"A", "C"}, .maybe = {"B"}},
    {.maybe = {"A", "B", "C"}, .never = {"Q"}},
};

std::vector<std::string> unseen_in(const Steps& steps) {
    return steps.never.empty() ? std::vector<std::string>{"Q"} : std::vector<std::string>{};
}

TEST(EvaluateOverDomainTest, MatchesFullEnumeration) {
    const int domain[] = {0, 4, 8};
    const char* conditions[] = {
        "A.RC GT 4",
        "A.RC = 0 & C.ABEND",
        "RC GT 8 | B.ABEND",
        "RC = 8 AND NOT C.RC = 8",
        "RC = 8 & A.RC = 0",
        "ABEND & A.ABEND = FALSE",
        "ABEND & RC = 4",
        "NOT (B.RC = 8) AND C.RUN",
        "A.RC = 4 & B.RC = 4 & C.RC = 4 & ABEND",
        "A.RC = 8 & B.RC = 8 & C.ABEND = FALSE",
        "A.RC > 8 | Q.RC = 0",
        "A.RC > 8 & B.ABEND",
        "C.RC GE 0 | ABEND",
        "NOT B.RUN & A.RC = 0",
        "RUN & NOT Q.RUN",
        "NOT RUN | RC = 4",
    };
    for (const char* text : conditions) {
        const ConditionPtr ast = parse_condition(text);
        ASSERT_TRUE(ast) << text;
        for (const Steps& steps : HISTORIES)
            for (bool after_abend : {false, true}) {
                // Q counts only where the condition names it.
                const std::vector<std::string> unseen =
                    std::string(text).find("Q.") != std::string::npos ? unseen_in(steps) : std::vector<std::string>{};
                EXPECT_EQ(over_domain(*ast, steps, domain, after_abend),
                          brute_force(*ast, steps, domain, after_abend, unseen))
                    << text << " after_abend=" << after_abend << " maybe=" << steps.maybe.size();
            }
    }
}

// Random conditions over three steps, each decided as full enumeration decides
// it: over an explicit domain, and without one against one code of each range
// of codes that the constants tell apart.
class RandomCondition {
public:
    RandomCondition(unsigned seed, std::vector<std::string> names = {"A", "B", "C"})
        : random_(seed), names_(std::move(names)) {}

    ConditionPtr make(int depth) {
        const int pick = pick_below(depth > 0 ? 9 : 6);
        switch (pick) {
            case 0:
            case 1: return rc(step(), op(), constant());
            case 2: return rc(std::nullopt, op(), constant());
            case 3: return std::make_shared<const AbendCondition>(maybe_step());
            case 4: return std::make_shared<const RunCondition>(maybe_step());
            case 5: return rc(maybe_step(), pick_below(4) ? op() : "XX", constant());  // XX: an operator no test knows
            case 6: return std::make_shared<const NotCondition>(make(depth - 1));
            case 7: return std::make_shared<const AndCondition>(make(depth - 1), make(depth - 1));
            default: return std::make_shared<const OrCondition>(make(depth - 1), make(depth - 1));
        }
    }

    int pick_below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

private:
    std::string step() { return names_[static_cast<std::size_t>(pick_below(static_cast<int>(names_.size())))]; }
    std::optional<std::string> maybe_step() { return pick_below(2) ? std::optional<std::string>(step()) : std::nullopt; }
    const char* op() { return std::array{"EQ", "NE", "LT", "GT", "LE", "GE"}[pick_below(6)]; }
    std::int64_t constant() { return std::array<std::int64_t, 6>{-1, 0, 3, 4, 5, 8}[pick_below(6)]; }

    std::mt19937 random_;
    std::vector<std::string> names_;
};

TEST(EvaluateOverDomainTest, RandomConditionsMatchFullEnumeration) {
    const int domain[] = {8, 0, 4, 4};
    const int one_per_range[] = {0, 1, 3, 4, 5, 6, 8, 9};
    RandomCondition random(40);
    for (int i = 0; i < 250; ++i) {
        const ConditionPtr ast = random.make(4);
        for (const Steps& steps : HISTORIES)
            for (bool after_abend : {false, true}) {
                EXPECT_EQ(over_domain(*ast, steps, domain, after_abend), brute_force(*ast, steps, domain, after_abend))
                    << ast->to_string() << " maybe=" << steps.maybe.size() << " after_abend=" << after_abend;
                EXPECT_EQ(over_domain(*ast, steps, std::nullopt, after_abend),
                          brute_force(*ast, steps, one_per_range, after_abend))
                    << ast->to_string() << " maybe=" << steps.maybe.size() << " after_abend=" << after_abend;
            }
    }
}

// ---------------------------------------------------------------------------
// Deep nesting

TEST(FeasibilityDepthTest, DeepIfNestIsWalkedWithoutRecursion) {
    // S1, then 100,000 IFs each in the THEN branch of the one before, all
    // with the same condition text, parsed in the last one only, which holds
    // a step T that may have run after the nest.
    constexpr int DEPTH = 100'000;
    const std::string c = "(S1.RC = 0)";
    Job job = job_of({step("S1")});
    StepList* branch = &job.steps;
    for (int i = 1; i <= DEPTH; ++i) {
        auto b = std::make_shared<ConditionalBlock>();
        b->condition = c;
        if (i == DEPTH) b->condition_ast = parse_condition(c);
        b->line_number = i;
        branch->push_back(b);
        branch = &b->then_steps;
    }
    branch->push_back(step("T"));
    job.steps.push_back(block("(T.RUN)", {step("X")}, {step("Y")}));
    EXPECT_EQ(compute_feasible_paths(job), (FeasibilityReport{.duplicate_if_branches = {{DEPTH, c}}}));
}

TEST(FeasibilityDepthTest, ConditionDeeperThanTheParserBuildsIsUndecided) {
    // NOT NOT ... (S1.RC > 4095): never true at any even count of NOTs.
    const auto nested = [](int nots) {
        ConditionPtr node = rc("S1", "GT", 4095);
        for (int i = 0; i < nots; ++i) node = std::make_shared<const NotCondition>(node);
        return node;
    };
    const auto job_with = [](ConditionPtr condition) {
        auto b = std::make_shared<ConditionalBlock>();
        b->condition = "DEEP";
        b->condition_ast = std::move(condition);
        b->then_steps = {step("T")};
        return job_of({step("S1"), b});
    };
    EXPECT_EQ(compute_feasible_paths(job_with(nested(MAX_CONDITION_DEPTH - 2))).unreachable_steps,
              (std::vector<std::string>{"T"}));
    EXPECT_TRUE(compute_feasible_paths(job_with(nested(100'000))).is_empty());
}

// ---------------------------------------------------------------------------
// Whole jobs against full enumeration

// Small random jobs: top-level steps S1..S3 (a name may come twice), IF blocks
// nested up to two deep whose branches start with a step of their own (T<k>,
// E<k>) and may hold a unique step U<n> or an unnamed one, and conditions that
// test steps before, after and in branches, and X, which no step has; some
// conditions test ABEND or NOT ABEND besides, and some steps have COND= with
// or without EVEN or ONLY. Block k has the condition text "B<k>".
class RandomJob {
public:
    explicit RandomJob(unsigned seed) : random_(seed, {"S1", "S2", "S3", "T1", "E1", "T2", "U1", "X"}) {}

    Job make() {
        blocks_ = 0;
        unique_ = 0;
        return job_of(list(0, 3));
    }

private:
    StepList list(int depth, int entries) {
        StepList out;
        for (int i = 0; i < entries; ++i)
            out.push_back(blocks_ < 3 && random_.pick_below(3) == 0 ? make_block(depth) : plain(depth));
        return out;
    }

    StepEntry with_cond(StepEntry entry) {
        static const std::array<ParamValue, 4> CONDS{std::string("EVEN"), std::vector<std::string>{"ONLY"},
                                                     std::vector<std::string>{"(4,LT)", "EVEN"},
                                                     std::vector<std::string>{"4", "LT"}};
        if (random_.pick_below(4) == 0)
            std::get<std::shared_ptr<Step>>(entry)->parameters.insert_or_assign(
                "COND", CONDS[static_cast<std::size_t>(random_.pick_below(4))]);
        return entry;
    }

    StepEntry plain(int depth) {
        if (depth == 0) return with_cond(step("S" + std::to_string(1 + random_.pick_below(3))));
        return with_cond(step(random_.pick_below(4) == 0 ? std::string() : "U" + std::to_string(++unique_)));
    }

    ConditionPtr condition() {
        ConditionPtr tested = random_.make(2);
        ConditionPtr abend = std::make_shared<const AbendCondition>(std::nullopt);
        switch (random_.pick_below(6)) {
            case 0: return std::make_shared<const AndCondition>(abend, tested);
            case 1: return std::make_shared<const AndCondition>(std::make_shared<const NotCondition>(abend), tested);
            case 2: return std::make_shared<const OrCondition>(abend, tested);
            default: return tested;
        }
    }

    StepEntry make_block(int depth) {
        const std::string k = std::to_string(++blocks_);
        auto b = std::make_shared<ConditionalBlock>();
        b->condition = "B" + k;
        b->condition_ast = condition();
        b->then_steps = {with_cond(step("T" + k))};
        b->else_steps = {with_cond(step("E" + k))};
        if (depth == 0) {
            for (StepEntry& entry : list(1, random_.pick_below(2))) b->then_steps.push_back(std::move(entry));
            for (StepEntry& entry : list(1, random_.pick_below(2))) b->else_steps.push_back(std::move(entry));
        }
        return b;
    }

    RandomCondition random_;
    int blocks_ = 0;
    int unique_ = 0;
};

void each_named_step(const StepList& steps, std::set<std::string>& names) {
    for (const StepEntry& entry : steps) {
        if (const auto* s = std::get_if<std::shared_ptr<Step>>(&entry)) {
            if (!(*s)->name.empty()) names.insert((*s)->name);
            continue;
        }
        const auto& b = std::get<std::shared_ptr<ConditionalBlock>>(entry);
        each_named_step(b->then_steps, names);
        each_named_step(b->else_steps, names);
    }
}

void collect_tests(const ConditionNode& node, std::vector<const StepCondition*>& tests) {
    if (node.kind() == ConditionKind::Not) return collect_tests(*static_cast<const NotCondition&>(node).operand, tests);
    if (node.kind() == ConditionKind::And || node.kind() == ConditionKind::Or) {
        const auto& binary = static_cast<const BinaryCondition&>(node);
        collect_tests(*binary.left, tests);
        collect_tests(*binary.right, tests);
        return;
    }
    tests.push_back(static_cast<const StepCondition*>(&node));
}

bool tests_abend(const ConditionNode& condition) {
    std::vector<const StepCondition*> tests;
    collect_tests(condition, tests);
    return std::any_of(tests.begin(), tests.end(),
                       [](const StepCondition* test) { return test->kind() == ConditionKind::Abend; });
}

// COND= on a step, as the check reads it: its return-code tests are not
// evaluated (the step may be bypassed), and EVEN or ONLY lets it run after an
// abend.
struct Cond {
    bool coded = false;
    bool after_abend = false;
};

Cond cond_of(const Step& step) {
    const ParamValue* value = step.parameters.find("COND");
    if (!value) return {};
    const auto abend_word = [](const std::string& word) { return word == "EVEN" || word == "ONLY"; };
    if (const auto* text = std::get_if<std::string>(value)) return {true, abend_word(*text)};
    const auto& list = std::get<std::vector<std::string>>(*value);
    return {true, std::any_of(list.begin(), list.end(), abend_word)};
}

// Runs a job every way z/OS can run it. A step that runs ends with every code
// and, with abends, abends or not; a step with COND= may also be bypassed.
// Each IF is tested where the flow reaches it, as z/OS reads its condition,
// and takes its THEN branch when the condition is true, its ELSE branch when
// false, either when it answers none. Once a step has abended, a step is
// bypassed unless its innermost construct tests ABEND or its COND= names EVEN
// or ONLY (outside every construct, only the latter). Records the steps that
// ran in a branch, what each block's condition answered, and each branch that
// ran: taken with no abend before its IF, or holding a step that ran.
class Enumeration {
public:
    struct Answers {
        bool is_true = false;
        bool is_false = false;
        bool is_none = false;
    };

    Enumeration(const Job& job, std::span<const int> codes, bool abends) : codes_(codes), abends_(abends) {
        flatten(job.steps, {});
        run(0);
    }

    // Whether the THEN (`then_branch`) or ELSE branch of the block with this condition text ran.
    bool branch_ran(const std::string& condition, bool then_branch) const {
        return branches_ran.contains({condition, then_branch});
    }

    std::set<std::string> ran_in_branch;
    std::map<std::string, Answers> answers;  // by block condition text

private:
    struct Op {
        enum class Kind { Step, If, Jump } kind;
        std::string name{};
        const ConditionalBlock* block = nullptr;
        std::size_t target = 0;                                // If: the ELSE branch; Jump: past the block
        std::vector<std::pair<std::size_t, bool>> around{};   // Step: its constructs (If op, THEN), innermost last
        Cond cond{};
        bool tests_abend = false;                              // If: its condition tests ABEND
    };

    void flatten(const StepList& steps, const std::vector<std::pair<std::size_t, bool>>& around) {
        for (const StepEntry& entry : steps) {
            if (const auto* s = std::get_if<std::shared_ptr<Step>>(&entry)) {
                program_.push_back({.kind = Op::Kind::Step, .name = (*s)->name, .around = around, .cond = cond_of(**s)});
                continue;
            }
            const auto& b = std::get<std::shared_ptr<ConditionalBlock>>(entry);
            const std::size_t test = program_.size();
            program_.push_back({.kind = Op::Kind::If, .block = b.get(), .tests_abend = tests_abend(*b->condition_ast)});
            auto inner = around;
            inner.emplace_back(test, true);
            flatten(b->then_steps, inner);
            const std::size_t jump = program_.size();
            program_.push_back({.kind = Op::Kind::Jump});
            program_[test].target = program_.size();
            inner.back().second = false;
            flatten(b->else_steps, inner);
            program_[jump].target = program_.size();
        }
    }

    void ran_in(const std::vector<std::pair<std::size_t, bool>>& around) {
        for (const auto& [test, then_branch] : around) branches_ran.insert({program_[test].block->condition, then_branch});
    }

    void run(std::size_t pc) {
        if (pc == program_.size()) return;
        const Op& op = program_[pc];
        switch (op.kind) {
            case Op::Kind::Step: {
                if (abended_ > 0 || op.cond.coded) run(pc + 1);  // bypassed
                if (abended_ > 0 && !op.cond.after_abend &&
                    (op.around.empty() || !program_[op.around.back().first].tests_abend))
                    return;
                if (!op.around.empty()) ran_in_branch.insert(op.name);
                ran_in(op.around);
                for (int code : codes_)
                    for (bool abended : {false, true}) {
                        if (abended && !abends_) continue;
                        log_.runs_.emplace_back(op.name, StepResult{code, abended});
                        abended_ += abended;
                        run(pc + 1);
                        abended_ -= abended;
                        log_.runs_.pop_back();
                    }
                return;
            }
            case Op::Kind::Jump: run(op.target); return;
            case Op::Kind::If: {
                const std::optional<bool> answer = as_zos_reads(*op.block->condition_ast, log_);
                Answers& seen = answers[op.block->condition];
                (answer == true ? seen.is_true : answer == false ? seen.is_false : seen.is_none) = true;
                for (const bool then_branch : {true, false}) {
                    if (answer == !then_branch) continue;
                    if (abended_ == 0) branches_ran.insert({op.block->condition, then_branch});
                    run(then_branch ? pc + 1 : op.target);
                }
                return;
            }
        }
    }

    std::span<const int> codes_;
    bool abends_;
    std::vector<Op> program_;
    int abended_ = 0;  // steps that ran and abended
    RunLog log_;
    std::set<std::pair<std::string, bool>> branches_ran;
};

// The job written out for a failure message.
std::string describe(const StepList& steps) {
    std::string out;
    for (const StepEntry& entry : steps) {
        if (const auto* s = std::get_if<std::shared_ptr<Step>>(&entry)) {
            out += ((*s)->name.empty() ? std::string("-") : (*s)->name);
            if (const ParamValue* cond = (*s)->parameters.find("COND")) {
                out += "(COND=";
                if (const auto* text = std::get_if<std::string>(cond)) out += *text;
                else
                    for (const std::string& part : std::get<std::vector<std::string>>(*cond)) out += part + ",";
                out += ")";
            }
            out += " ";
            continue;
        }
        const auto& b = std::get<std::shared_ptr<ConditionalBlock>>(entry);
        out += b->condition + "[" + b->condition_ast->to_string() + " THEN " + describe(b->then_steps) + "ELSE " +
               describe(b->else_steps) + "] ";
    }
    return out;
}

// Whether block k stands at the top level after plain steps of distinct
// names only, and names only steps of the job: then nothing before it is in
// doubt, and its answer is exact.
bool plainly_preceded(const Job& job, const ConditionalBlock& block) {
    std::set<std::string> before;
    for (const StepEntry& entry : job.steps) {
        if (const auto* s = std::get_if<std::shared_ptr<Step>>(&entry)) {
            if (!before.insert((*s)->name).second) return false;
            continue;
        }
        if (std::get<std::shared_ptr<ConditionalBlock>>(entry).get() != &block) return false;
        std::set<std::string> job_names;
        each_named_step(job.steps, job_names);
        std::vector<const StepCondition*> tests;
        collect_tests(*block.condition_ast, tests);
        return std::all_of(tests.begin(), tests.end(), [&job_names](const StepCondition* test) {
            return !test->is_qualified() || job_names.contains(test->lookup_key());
        });
    }
    return false;
}

// Whether a block, or one nested in its branches, tests ABEND, or holds a
// step with COND=EVEN or ONLY.
bool may_run_after_abend(const ConditionalBlock& block) {
    if (tests_abend(*block.condition_ast)) return true;
    for (const StepList* branch : {&block.then_steps, &block.else_steps})
        for (const StepEntry& entry : *branch) {
            if (const auto* s = std::get_if<std::shared_ptr<Step>>(&entry)) {
                if (cond_of(**s).after_abend) return true;
                continue;
            }
            if (may_run_after_abend(*std::get<std::shared_ptr<ConditionalBlock>>(entry))) return true;
        }
    return false;
}

// The blocks met before any block has ended, with only steps of distinct
// names before them (in their own list and before the IFs around them), whose
// conditions, and those of the IFs around them, name only steps of the job:
// where no earlier branch leaves a step in doubt.
std::set<const ConditionalBlock*> settled_blocks(const Job& job) {
    std::set<std::string> job_names;
    each_named_step(job.steps, job_names);
    const auto names_job_steps = [&job_names](const ConditionalBlock& block) {
        std::vector<const StepCondition*> tests;
        collect_tests(*block.condition_ast, tests);
        return std::all_of(tests.begin(), tests.end(), [&job_names](const StepCondition* test) {
            return !test->is_qualified() || job_names.contains(test->lookup_key());
        });
    };
    std::set<const ConditionalBlock*> settled;
    std::set<std::string> before;
    const StepList* steps = &job.steps;
    while (true) {
        const ConditionalBlock* next = nullptr;
        for (const StepEntry& entry : *steps) {
            if (const auto* s = std::get_if<std::shared_ptr<Step>>(&entry)) {
                if (!before.insert((*s)->name).second) return settled;
                continue;
            }
            next = std::get<std::shared_ptr<ConditionalBlock>>(entry).get();
            break;
        }
        if (!next || !names_job_steps(*next)) return settled;
        settled.insert(next);
        // Only its THEN branch is met before the block ends.
        steps = &next->then_steps;
    }
}

void each_block(const StepList& steps, const std::function<void(const ConditionalBlock&)>& visit) {
    for (const StepEntry& entry : steps)
        if (const auto* b = std::get_if<std::shared_ptr<ConditionalBlock>>(&entry)) {
            visit(**b);
            each_block((*b)->then_steps, visit);
            each_block((*b)->else_steps, visit);
        }
}

// The library against every way z/OS can run small random jobs, with abends
// and without: no finding is false; a block plainly preceded gets its exact
// answer; with abends, every branch of a settled block that never runs and
// that the check finds never taken without abends is found; a block where
// nothing may run after an abend gets the same answer for its branches with
// abends as without.
TEST(FeasibilityEnumerationTest, RandomJobsGetNoFalseFindingAndEveryExactAnswer) {
    const int codes[] = {0, 4, 8};
    const int two_codes[] = {0, 8};
    const int one_per_range[] = {0, 1, 3, 4, 5, 6, 8, 9};
    RandomJob random(50);
    int exact_after_abend = 0;  // branches found with abends where a step may run after an abend
    for (int i = 0; i < 400; ++i) {
        const Job job = random.make();
        const std::string listing = describe(job.steps);
        const std::set<const ConditionalBlock*> settled = settled_blocks(job);
        struct Run {
            FeasibilityReport report;
            Enumeration truth;
            bool abends;
            FeasibilityReport without_abends;  // the same domain
        };
        std::vector<Run> runs;
        runs.push_back({compute_feasible_paths(job, codes, false), Enumeration(job, codes, false), false, {}});
        runs.push_back({compute_feasible_paths(job, two_codes, true), Enumeration(job, two_codes, true), true,
                        compute_feasible_paths(job, two_codes, false)});
        if (i % 3 == 0)
            runs.push_back(
                {compute_feasible_paths(job, std::nullopt, false), Enumeration(job, one_per_range, false), false, {}});
        for (const auto& [report, truth, abends, without_abends] : runs) {
            for (const auto& names : {report.unreachable_steps, report.always_skipped})
                for (const std::string& name : names)
                    EXPECT_FALSE(truth.ran_in_branch.contains(name)) << name << " abends=" << abends << " in " << listing;
            for (const ContradictoryCondition& finding : report.contradictory_conditions) {
                const auto seen = truth.answers.find(finding.condition);
                if (seen == truth.answers.end()) continue;  // never reached
                EXPECT_FALSE(seen->second.is_true || seen->second.is_none)
                    << finding.condition << " abends=" << abends << " in " << listing;
            }
            each_block(job.steps, [&](const ConditionalBlock& b) {
                const std::string k = b.condition.substr(1);
                for (const bool then_branch : {true, false}) {
                    const std::string first = (then_branch ? "T" : "E") + k;
                    const auto& found = then_branch ? report.unreachable_steps : report.always_skipped;
                    const bool ran = truth.branch_ran(b.condition, then_branch);
                    if (listed(found, first)) {
                        EXPECT_FALSE(ran) << first << " abends=" << abends << " " << listing;
                    }
                    exact_after_abend += abends && listed(found, first) && settled.contains(&b) && may_run_after_abend(b);
                    if (plainly_preceded(job, b)) {
                        EXPECT_EQ(listed(found, first), !ran) << first << " abends=" << abends << " " << listing;
                        continue;
                    }
                    if (!abends || ran || !settled.contains(&b)) continue;
                    const auto& found_without = then_branch ? without_abends.unreachable_steps : without_abends.always_skipped;
                    if (!listed(found_without, first)) continue;
                    EXPECT_TRUE(listed(found, first)) << first << " abends=" << abends << " " << listing;
                }
            });
        }
        // Where nothing may run after an abend, the branches have the same
        // answer either way (a top-level block's own steps are listed by it alone).
        for (const std::optional<std::span<const int>> domain : {std::optional<std::span<const int>>(codes),
                                                                 std::optional<std::span<const int>>()}) {
            const FeasibilityReport without = compute_feasible_paths(job, domain, false);
            const FeasibilityReport with = compute_feasible_paths(job, domain, true);
            for (const StepEntry& entry : job.steps) {
                const auto* b = std::get_if<std::shared_ptr<ConditionalBlock>>(&entry);
                if (!b || may_run_after_abend(**b)) continue;
                const std::string k = (*b)->condition.substr(1);
                EXPECT_EQ(listed(without.unreachable_steps, "T" + k), listed(with.unreachable_steps, "T" + k))
                    << listing;
                EXPECT_EQ(listed(without.always_skipped, "E" + k), listed(with.always_skipped, "E" + k)) << listing;
            }
        }
    }
    // The jobs hold such branches that what holds after an abend decides.
    EXPECT_GT(exact_after_abend, 20) << exact_after_abend;
}

}  // namespace
}  // namespace tarnwick
