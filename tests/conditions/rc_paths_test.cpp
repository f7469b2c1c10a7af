#include "tarnwick/conditions/rc_paths.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <new>
#include <optional>
#include <random>
#include <string>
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

constexpr const char* NEVER_TRUE = "never true over RC domain";

// Decided with a budget of its own, as one compute_feasible_paths call has.
detail::DomainOutcome over_domain(const ConditionNode& ast, const std::vector<std::string>& predecessors,
                                  std::optional<std::span<const int>> rc_domain, std::span<const bool> abends) {
    WorkBudget budget(MAX_FEASIBILITY_WORK);
    return detail::_evaluate_over_domain(ast, predecessors, rc_domain, abends, budget);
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
// by the caller is tried as it is.
struct ReachCase {
    const char* name;
    const char* condition;
    bool reachable;
};

class AnyReturnCodeTest : public ::testing::TestWithParam<ReachCase> {};

TEST_P(AnyReturnCodeTest, ThenBranchIsReachableExactlyWhenSomeCodeSatisfiesTheCondition) {
    const ReachCase& c = GetParam();
    const Job job = job_of({step("S3"), step("S4"), block(c.condition, {step("S5")})});
    const FeasibilityReport report = compute_feasible_paths(job);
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

TEST(FeasibilityTest, ParsedJobGetsFindingsOnlyForConditionsNoCodeSatisfies) {
    const auto job = parse_jcl(testing::read_test_data("conditions/return_codes.jcl"));
    EXPECT_EQ(compute_feasible_paths(*job),
              (FeasibilityReport{.unreachable_steps = {"S6", "S7"},
                                 .contradictory_conditions = {{"(S4.RC > 4095)", NEVER_TRUE},
                                                              {"(RC = 4 AND RC = 8)", NEVER_TRUE}}}));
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
    std::vector<std::string> predecessors;
    for (int i = 1; i <= c.steps; ++i) predecessors.push_back("S" + std::to_string(i));
    const std::string condition = c.condition();
    const ConditionPtr ast = parse_condition(condition);
    ASSERT_TRUE(ast) << condition;
    const bool abends[] = {false, true};
    const detail::DomainOutcome outcome = over_domain(*ast, predecessors, std::nullopt, abends);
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
    const std::vector<std::string> steps{"S1", "S2", "S3", "S4", "S5", "S6", "S7", "S8"};
    const bool abends[] = {false, true};
    WorkBudget budget(MAX_FEASIBILITY_WORK / 10);
    EXPECT_EQ(detail::_evaluate_over_domain(*ast, steps, std::nullopt, abends, budget),
              (detail::DomainOutcome{.ever_unknown = true}));
    EXPECT_TRUE(budget.exhausted());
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

TEST(FeasibilityTest, WindowKeepsTheLastEightNames) {
    const int one_rc[] = {0};
    // Preceded by P1..P9: the window is P3..P9 and the referenced P1, so P2 has not run.
    StepList steps;
    for (int i = 1; i <= 9; ++i) steps.push_back(step("P" + std::to_string(i)));
    steps.push_back(block("(P1.RUN & P2.RUN)", {step("X")}));
    steps.push_back(block("(P1.RUN & P3.RUN)", {step("Y")}, {step("Z")}));
    EXPECT_EQ(compute_feasible_paths(job_of(steps), one_rc, false),
              (FeasibilityReport{.unreachable_steps = {"X"},
                                 .always_skipped = {"Z"},
                                 .contradictory_conditions = {{"(P1.RUN & P2.RUN)", NEVER_TRUE}}}));

    // Ten referenced names and no predecessor before the IF: the eight that sort
    // highest are in the window, S01 and S02 are not.
    const std::string ten = "S03.RUN & S04.RUN & S05.RUN & S06.RUN & S07.RUN & S08.RUN & S09.RUN & S10.RUN"
                            " & ¬(S01.RUN | S02.RUN)";
    const Job job = job_of({block(ten, {}, {step("LAST")})});
    EXPECT_EQ(compute_feasible_paths(job, one_rc, false), (FeasibilityReport{.always_skipped = {"LAST"}}));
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

StepList named_steps(int first, int last) {
    StepList steps;
    for (int i = first; i <= last; ++i) steps.push_back(step("S" + std::to_string(i)));
    return steps;
}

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
    EXPECT_EQ(report.unreachable_steps.empty(), c.reachable) << condition;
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
                        return then_append({block("(S2.RC = 0)", {step("X")})}, then_append(named_steps(2, 9), {b}));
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
    WorkBudget budget(MAX_FEASIBILITY_WORK / 20);
    const FeasibilityReport report = compute_feasible_paths(job_of(steps), std::nullopt, true, &budget);
    EXPECT_EQ(report.unreachable_steps, (std::vector<std::string>{"FIRST"}));
    EXPECT_TRUE(budget.exhausted());
    EXPECT_LT(budget.spent(), budget.limit() + budget.limit() / 100);  // the copies after it add next to nothing
}

TEST(FeasibilityBudgetTest, BlocksDecidedWithinTheBudgetKeepTheirFindings) {
    StepList steps = named_steps(1, 3);
    for (int i = 0; i < 100; ++i) steps.push_back(block("(S1.RC > 4095)", {step("T" + std::to_string(i))}));
    WorkBudget budget(MAX_FEASIBILITY_WORK);
    EXPECT_EQ(compute_feasible_paths(job_of(steps), std::nullopt, true, &budget).unreachable_steps.size(), 100u);
    WorkBudget small(budget.spent() / 2);
    const std::size_t decided = compute_feasible_paths(job_of(steps), std::nullopt, true, &small).unreachable_steps.size();
    EXPECT_GT(decided, 0u);
    EXPECT_LT(decided, 100u);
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

const std::string JOB_CARD = "//COPIES JOB (ACCT),'COPIES',CLASS=A\n";

struct CopiedShape {
    const char* name;
    std::function<std::string()> jcl;
    std::size_t never_true;  // blocks decided never true
};

class CopiedBlocksTest : public ::testing::TestWithParam<CopiedShape> {};

TEST_P(CopiedBlocksTest, EndWithinOneBudget) {
    const CopiedShape& c = GetParam();
    const auto job = parse_jcl(c.jcl());
    const auto expanded = explode_job(*job, {});
    WorkBudget budget(MAX_FEASIBILITY_WORK / 20);
    const FeasibilityReport report = compute_feasible_paths(*expanded, std::nullopt, true, &budget);
    EXPECT_EQ(report.contradictory_conditions.size(), c.never_true);
    EXPECT_LT(budget.spent(), budget.limit() + budget.limit() / 100);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, CopiedBlocksTest,
    ::testing::Values(
        CopiedShape{"SpendingBlockCalled20Times20",
                    [] { return JOB_CARD + budget_spending_procedure() + "//OUTER PROC\n" + calls("SPEND", 20) +
                                "// PEND\n" + calls("OUTER", 20); },
                    0},
        CopiedShape{"SpendingBlockCalled512Times",
                    [] { return JOB_CARD + budget_spending_procedure() + calls("SPEND", 512); }, 0},
        CopiedShape{"ManyBlocksCopiedByCalls",
                    [] {
                        std::string procedure = "//MANY PROC\n//S1 EXEC PGM=IEFBR14\n";
                        for (int i = 0; i < 50; ++i)
                            procedure += "// IF (S1.RC > 4095) THEN\n//T EXEC PGM=IEFBR14\n// ENDIF\n";
                        // 90 calls of a block and a step 50 times over and one step stay
                        // within the default step cap, which copied IF blocks count toward.
                        return JOB_CARD + procedure + "// PEND\n" + calls("MANY", 90);
                    },
                    4500}),
    [](const ::testing::TestParamInfo<CopiedShape>& info) { return std::string(info.param.name); });

// A test whose evaluation runs out of memory.
class ExhaustedTest final : public StepCondition {
public:
    ExhaustedTest() : StepCondition(ConditionKind::Run, std::nullopt) {}
    std::string to_string() const override { return "ExhaustedTest()"; }

private:
    std::optional<bool> evaluate_with(const StepResultLookup&) const override { throw std::bad_alloc(); }
    bool same_fields(const ConditionNode&) const override { return true; }
};

TEST(FeasibilityTest, MemoryExhaustedIsATypedError) {
    // No step to vary: the condition is evaluated once.
    auto exhausted = std::make_shared<ConditionalBlock>();
    exhausted->condition = "RUN";
    exhausted->condition_ast = std::make_shared<const ExhaustedTest>();
    try {
        compute_feasible_paths(job_of({exhausted}));
        FAIL() << "no error";
    } catch (const JCLStructureError& error) {
        EXPECT_STREQ(error.what(), "Not enough memory to check the job's return-code paths");
    }
}

// ---------------------------------------------------------------------------
// Evaluation over the domain

ConditionPtr rc(std::optional<std::string> step, const char* op, std::int64_t value) {
    return std::make_shared<const ReturnCodeCondition>(step, op, value);
}

TEST(EvaluateOverDomainTest, SeesEveryAnswer) {
    // A=0 gives true, A=4 none, A=8 false.
    const ConditionPtr ast = std::make_shared<const OrCondition>(
        std::make_shared<const AndCondition>(rc("A", "EQ", 4), rc("A", "XX", 0)), rc("A", "EQ", 0));
    const std::vector<std::string> preds{"A"};
    const bool no_abend[] = {false};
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
        EXPECT_EQ(over_domain(*ast, preds, c.domain, no_abend), c.expected) << c.domain.size();
}

// The enumeration as first principles state it: every return-code combination
// of the window, each with every abend combination, a new map per evaluation.
detail::DomainOutcome brute_force(const ConditionNode& ast, const std::vector<std::string>& window,
                                  std::span<const int> domain, std::span<const bool> abends) {
    detail::DomainOutcome out;
    const std::size_t n = window.size();
    std::size_t rc_total = 1, abend_total = 1;
    for (std::size_t i = 0; i < n; ++i) rc_total *= domain.size(), abend_total *= abends.size();
    for (std::size_t r = 0; r < rc_total; ++r) {
        for (std::size_t a = 0; a < abend_total; ++a) {
            StepResults results;
            std::size_t rr = r, aa = a;
            std::vector<StepResult> slots(n);
            for (std::size_t i = n; i-- > 0;) {
                slots[i] = {domain[rr % domain.size()], abends[aa % abends.size()]};
                rr /= domain.size();
                aa /= abends.size();
            }
            for (std::size_t i = 0; i < n; ++i) results.insert_or_assign(window[i], slots[i]);
            const std::optional<bool> answer = ast.evaluate(results);
            (answer == true ? out.ever_true : answer == false ? out.ever_false : out.ever_unknown) = true;
        }
    }
    return out;
}

TEST(EvaluateOverDomainTest, MatchesFullEnumeration) {
    const std::vector<std::string> window{"A", "B", "C"};
    const int domain[] = {0, 4, 8};
    const bool with_abends[] = {false, true};
    const bool no_abends[] = {false};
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
    };
    for (const char* text : conditions) {
        const ConditionPtr ast = parse_condition(text);
        ASSERT_TRUE(ast) << text;
        for (std::span<const bool> abends : {std::span<const bool>(with_abends), std::span<const bool>(no_abends)}) {
            // Q, named only by the condition, joins the window after C.
            std::vector<std::string> full = window;
            if (std::string(text).find("Q.") != std::string::npos) full.push_back("Q");
            EXPECT_EQ(over_domain(*ast, window, domain, abends), brute_force(*ast, full, domain, abends))
                << text << " abends=" << abends.size();
        }
    }
}

// Random conditions over three steps, each decided as full enumeration decides
// it: over an explicit domain, and without one against one code of each range
// of codes that the constants tell apart.
class RandomCondition {
public:
    explicit RandomCondition(unsigned seed) : random_(seed) {}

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

private:
    int pick_below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
    std::string step() { return std::array{"A", "B", "C"}[pick_below(3)]; }
    std::optional<std::string> maybe_step() { return pick_below(2) ? std::optional<std::string>(step()) : std::nullopt; }
    const char* op() { return std::array{"EQ", "NE", "LT", "GT", "LE", "GE"}[pick_below(6)]; }
    std::int64_t constant() { return std::array<std::int64_t, 6>{-1, 0, 3, 4, 5, 8}[pick_below(6)]; }

    std::mt19937 random_;
};

TEST(EvaluateOverDomainTest, RandomConditionsMatchFullEnumeration) {
    const std::vector<std::string> window{"A", "B", "C"};
    const int domain[] = {8, 0, 4, 4};
    const int one_per_range[] = {0, 1, 3, 4, 5, 6, 8, 9};
    const bool with_abends[] = {false, true};
    const bool no_abends[] = {false};
    RandomCondition random(40);
    for (int i = 0; i < 250; ++i) {
        const ConditionPtr ast = random.make(4);
        for (std::span<const bool> abends : {std::span<const bool>(with_abends), std::span<const bool>(no_abends)})
            EXPECT_EQ(over_domain(*ast, window, domain, abends), brute_force(*ast, window, domain, abends))
                << ast->to_string();
        EXPECT_EQ(over_domain(*ast, window, std::nullopt, no_abends),
                  brute_force(*ast, window, one_per_range, no_abends))
            << ast->to_string();
    }
}

}  // namespace
}  // namespace tarnwick
