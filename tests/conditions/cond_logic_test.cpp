/*
 * Checks the condition logic that decides whether a job step applies: evaluation of condition
 * trees, splitting of condition text into tokens, and parsing of that text into trees. Small
 * builder functions make the expected trees by hand, so evaluation cases run without the parser,
 * and parser cases compare a parsed tree with a built one. Evaluation yields true, false or no
 * answer, looked up against step results that tell a missing step from one present without a
 * result. Later tests hold the parser to its depth limit and node count, and destroy very deep
 * trees.
 */
#include "tarnwick/conditions/cond_logic.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick {
namespace {

// Compact tree builders; a null step name is written as "".
ConditionPtr RC(const char* step, const char* op, std::int64_t value) {
    // Testing the first character turns "" into nullopt, so the node is built as unqualified, not
    // as a step with an empty name. The pointer itself must not be null, since it is dereferenced.
    return std::make_shared<const ReturnCodeCondition>(*step ? std::optional<std::string>(step) : std::nullopt, op, value);
}
ConditionPtr ABEND(const char* step = "") {
    return std::make_shared<const AbendCondition>(*step ? std::optional<std::string>(step) : std::nullopt);
}
ConditionPtr RUN(const char* step = "") {
    return std::make_shared<const RunCondition>(*step ? std::optional<std::string>(step) : std::nullopt);
}
// The child moves into the new node, so a chain built through these helpers leaves each inner node
// with one owner unless the caller kept a copy. The deep-tree test at the end relies on this.
ConditionPtr NOT(ConditionPtr x) { return std::make_shared<const NotCondition>(std::move(x)); }
ConditionPtr AND(ConditionPtr x, ConditionPtr y) { return std::make_shared<const AndCondition>(std::move(x), std::move(y)); }
ConditionPtr OR(ConditionPtr x, ConditionPtr y) { return std::make_shared<const OrCondition>(std::move(x), std::move(y)); }

// A failed parse is a null pointer, printed as "None" so that failure messages can show it without
// dereferencing.
std::string form(const ConditionPtr& node) { return node ? node->to_string() : "None"; }

constexpr std::optional<bool> T = true, F = false, N = std::nullopt;

// ---------------------------------------------------------------------------
// Evaluation

// Leaves that answer true, false and none against {DONE: (0, false)}.
const StepResults LEAF_RESULTS{{"DONE", StepResult{0, false}}};
// An empty optional equals neither true nor false, so none falls through to the last return.
// MISSING is absent from LEAF_RESULTS: a run test on an absent step is false, while a return code
// test on it has no answer.
ConditionPtr leaf(std::optional<bool> answer) {
    if (answer == true) return RUN("DONE");
    if (answer == false) return RUN("MISSING");
    return RC("MISSING", "EQ", 0);
}

TEST(ConditionLogicTest, ThreeValuedTables) {
    struct Row {
        std::optional<bool> left, right, and_, or_;
    };
    // The nine rows are all pairs of three answers, columns being left, right, AND, OR. A decisive
    // side beats none: {F, N, F, N} means false AND none is false, but false OR none stays none.
    const Row rows[] = {
        {T, T, T, T}, {T, F, F, T}, {T, N, N, T}, {F, T, F, T}, {F, F, F, F},
        {F, N, F, N}, {N, T, N, T}, {N, F, F, N}, {N, N, N, N},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "left=" << form(leaf(row.left)) << " right=" << form(leaf(row.right)));
        EXPECT_EQ(AND(leaf(row.left), leaf(row.right))->evaluate(LEAF_RESULTS), row.and_);
        EXPECT_EQ(OR(leaf(row.left), leaf(row.right))->evaluate(LEAF_RESULTS), row.or_);
    }
    EXPECT_EQ(NOT(leaf(T))->evaluate(LEAF_RESULTS), F);
    EXPECT_EQ(NOT(leaf(F))->evaluate(LEAF_RESULTS), T);
    EXPECT_EQ(NOT(leaf(N))->evaluate(LEAF_RESULTS), N);
}

// Records every key that evaluation looks up.
class RecordingLookup final : public StepResultLookup {
public:
    // Mutable because find() is const yet has to record the key.
    mutable std::vector<std::string> keys;
    const std::optional<StepResult>* find(const std::string& key) const override {
        keys.push_back(key);
        // Null means the step is absent, so a run test comes out false. That makes the left
        // operands in the next test decisive.
        return nullptr;
    }
    std::size_t size() const override { return 0; }
    const std::optional<StepResult>& value_at(std::size_t) const override { throw std::out_of_range("empty"); }
};

TEST(ConditionLogicTest, ConnectivesEvaluateBothSidesLeftFirst) {
    RecordingLookup lookup;
    EXPECT_EQ(AND(RUN("A"), RUN("B"))->evaluate(lookup), F);  // left alone decides
    // NOT(RUN("C")) is true and already settles the OR, yet D must still be looked up.
    // Short-circuiting either connective would drop B or D from the recorded keys.
    EXPECT_EQ(OR(NOT(RUN("C")), RUN("D"))->evaluate(lookup), T);
    EXPECT_EQ(lookup.keys, (std::vector<std::string>{"A", "B", "C", "D"}));
}

// One evaluation with its own step results; the label is printed on failure to identify the case.
struct EvalCase {
    const char* label;
    ConditionPtr node;
    StepResults results;
    std::optional<bool> expected;
};

TEST(ConditionLogicTest, EvaluatesStepTests) {
    // The pairs are return code and abended flag. abend0 combines code 0 with an abend, which
    // shows the two are judged separately: RC EQ 0 and ABEND both hold for it.
    const StepResult ok{0, false}, warn{4, false}, bad{8, false}, abend0{0, true};
    // A step mapped to nullopt exists but has no result, so RUN is true while RC and ABEND give
    // none; with the key absent, RUN turns false. The "empty step name" case calls make_shared
    // directly because the RC builder would turn "" into nullopt and hide the path being tested.
    const EvalCase cases[] = {
        {"and of rc and not abend", AND(RC("STEP1", "EQ", 0), NOT(ABEND("STEP2"))),
         {{"STEP1", ok}, {"STEP2", warn}}, T},
        {"lower-case step name", RC("step1", "EQ", 0), {{"STEP1", ok}}, T},
        {"missing step rc", RC("STEP9", "EQ", 0), {{"STEP1", ok}}, N},
        {"step without result: rc", RC("S", "EQ", 0), {{"S", std::nullopt}}, N},
        {"step without result: abend", ABEND("S"), {{"S", std::nullopt}}, N},
        {"step without result: run", RUN("S"), {{"S", std::nullopt}}, T},
        {"run of missing step", RUN("S"), {{"OTHER", ok}}, F},
        {"unqualified run, empty", RUN(), {}, F},
        {"unqualified run", RUN(), {{"S", std::nullopt}}, T},
        {"abended step judged by its rc", RC("S", "EQ", 0), {{"S", abend0}}, T},
        {"abend test of abended step", ABEND("S"), {{"S", abend0}}, T},
        {"unknown operator with result", RC("S", "XX", 0), {{"S", ok}}, N},
        {"unknown operator without result", RC("S", "XX", 0), {}, N},
        {"empty step name is unqualified", std::make_shared<const ReturnCodeCondition>("", "EQ", 8),
         {{"A", ok}, {"B", bad}}, T},
        {"qualified proc step not found under step", RC("STEP1.PSTEP", "EQ", 0), {{"STEP1", ok}}, N},
        {"qualified proc step", RC("step1.pstep", "EQ", 0), {{"STEP1.PSTEP", ok}}, T},
        // An unqualified RC is the highest return code of the steps with a result.
        {"unqualified rc, empty", RC("", "EQ", 0), {}, N},
        {"unqualified rc, no result", RC("", "EQ", 0), {{"A", std::nullopt}}, N},
        {"unqualified rc is highest, not last", RC("", "EQ", 8), {{"A", bad}, {"B", ok}}, T},
        {"unqualified rc skips no-result", RC("", "EQ", 4), {{"A", warn}, {"B", std::nullopt}}, T},
        {"unqualified rc last is highest", RC("", "EQ", 0), {{"A", ok}, {"B", bad}}, F},
        // An unqualified ABEND is true when any step with a result abended.
        {"unqualified abend, empty", ABEND(), {}, N},
        {"unqualified abend, no result", ABEND(), {{"A", std::nullopt}}, N},
        {"unqualified abend, earlier step", ABEND(), {{"A", abend0}, {"B", ok}}, T},
        {"unqualified abend, none abended", ABEND(), {{"A", ok}, {"B", std::nullopt}}, F},
    };
    for (const EvalCase& c : cases) EXPECT_EQ(c.node->evaluate(c.results), c.expected) << c.label;
}

TEST(ConditionLogicTest, ComparesWithEachOperator) {
    const StepResults results{{"S", StepResult{4, false}}};
    const struct {
        const char* op;
        std::optional<bool> below, equal, above;  // value 8, 4, 0
    } rows[] = {
        {"EQ", F, T, F}, {"NE", T, F, T}, {"LT", T, F, F}, {"GT", F, F, T}, {"LE", T, T, F}, {"GE", F, T, T},
    };
    // The step's return code 4 is the left operand and the condition's value the right one. For LT
    // that gives 4 < 8 true, 4 < 4 false and 4 < 0 false.
    for (const auto& row : rows) {
        EXPECT_EQ(RC("S", row.op, 8)->evaluate(results), row.below) << row.op;
        EXPECT_EQ(RC("S", row.op, 4)->evaluate(results), row.equal) << row.op;
        EXPECT_EQ(RC("S", row.op, 0)->evaluate(results), row.above) << row.op;
    }
}

TEST(ConditionLogicTest, NodesCompareByClassAndFieldsAndHaveTextForm) {
    // The two trees share no nodes, so equality has to descend into the children instead of
    // comparing pointers.
    EXPECT_EQ(*AND(RC("S1", "EQ", 0), NOT(ABEND("S2"))), *AND(RC("S1", "EQ", 0), NOT(ABEND("S2"))));
    EXPECT_FALSE(*AND(RUN("A"), RUN("B")) == *OR(RUN("A"), RUN("B")));
    EXPECT_FALSE(*RC("S", "EQ", 0) == *RC("S", "EQ", 4));
    // Both hold the same step name, so only the class tells them apart.
    EXPECT_FALSE(*ABEND("S") == *RUN("S"));
    EXPECT_FALSE(*RUN("s") == *RUN("S"));  // the field as given, not the lookup key
    EXPECT_EQ(form(OR(RC("STEP1", "EQ", 0), NOT(ABEND()))),
              "OrCondition(left=ReturnCodeCondition(step_name='STEP1', operator='EQ', value=0), "
              "right=NotCondition(operand=AbendCondition(step_name=None)))");
}

TEST(ConditionLogicTest, NullChildIsRejected) {
    EXPECT_THROW(NotCondition(nullptr), std::invalid_argument);
    // The null sits on the right here and on the left for OR, so both operand positions are
    // covered across the two connectives.
    EXPECT_THROW(AndCondition(RUN(), nullptr), std::invalid_argument);
    EXPECT_THROW(OrCondition(nullptr, RUN()), std::invalid_argument);
}

// ---------------------------------------------------------------------------
// Scanner

TEST(ConditionScannerTest, Tokens) {
    using V = std::vector<std::string_view>;
    // Two-character operators win over single ones, but only if the pair is known: "<>" is one
    // token while "=<" splits into "=" and "<". Characters that fit no token vanish, so "-5" scans
    // as "5", though a hyphen inside a name stays. A doubled quote does not end a quoted token,
    // and an unclosed one runs to the end of the text.
    const struct {
        const char* text;
        V tokens;
    } cases[] = {
        {"STEP1.RC¬=4", {"STEP1.RC", "¬=", "4"}},
        {"RC=0", {"RC", "=", "0"}},
        {"RC<>4", {"RC", "<>", "4"}},
        {"RC=<4", {"RC", "=", "<", "4"}},
        {"RC==4", {"RC", "=", "=", "4"}},
        {"RC>=4 RC^<4 RC~>4 RC!=4", {"RC", ">=", "4", "RC", "^<", "4", "RC", "~>", "4", "RC", "!=", "4"}},
        {"rc eq 0", {"rc", "eq", "0"}},
        {"RC NG 4", {"RC", "NG", "4"}},
        // A lone not sign is NOT; "&" and "|" are AND and OR.
        {"¬ABEND", {"¬", "ABEND"}},
        {"^(RC=0)", {"^", "(", "RC", "=", "0", ")"}},
        {"A.RC=0 & B.RC=4 | C.RUN", {"A.RC", "=", "0", "&", "B.RC", "=", "4", "|", "C.RUN"}},
        {"&&", {"&", "&"}},
        {"RC!", {"RC", "!"}},
        {"RC<", {"RC", "<"}},
        {"STEP-1.PS_2.RC", {"STEP-1.PS_2.RC"}},
        {"-5", {"5"}},
        {".RC", {"RC"}},
        {"@#$_X #1", {"@#$_X", "#1"}},
        {"'IT''S' X", {"'IT''S'", "X"}},
        {"'OPEN", {"'OPEN"}},
        {"(A)(B)", {"(", "A", ")", "(", "B", ")"}},
        {"A*B,C;D", {"A", "B", "C", "D"}},
        // Letters and digits of any script; Unicode white space separates.
        {"ÉTAPE١.RC\u00A0=\u3000٤", {"ÉTAPE١.RC", "=", "٤"}},
        {"½X", {"½X"}},
        {"", {}},
        {" \t ", {}},
    };
    // The tokens are string views, so the text they refer to has to outlive this comparison.
    for (const auto& c : cases) EXPECT_EQ(detail::_tokenize(c.text), c.tokens) << c.text;
}

TEST(ConditionScannerTest, OperatorTable) {
    // Entries are read by position, so the test fixes the order of the sampled entries as well as
    // their meaning. NG, not greater, maps to LE, and NL, not less, to GE.
    const auto& map = detail::OP_MAP();
    ASSERT_EQ(map.size(), 26u);
    EXPECT_EQ(map.entry(0), (std::pair<std::string, std::string>{"EQ", "EQ"}));
    EXPECT_EQ(map.entry(7), (std::pair<std::string, std::string>{"¬=", "NE"}));
    EXPECT_EQ(map.entry(23), (std::pair<std::string, std::string>{"!>", "LE"}));
    EXPECT_EQ(map.entry(24), (std::pair<std::string, std::string>{"NG", "LE"}));
    EXPECT_EQ(map.entry(25), (std::pair<std::string, std::string>{"NL", "GE"}));
}

// ---------------------------------------------------------------------------
// Parser

TEST(ConditionParserTest, Trees) {
    // AND binds tighter than OR, equal connectives group to the left, and NOT takes in a whole
    // comparison. The last dot splits step from keyword, so "A..RC" names step "A.". A value that
    // is no number becomes 0 and stays unread, which ends the parse: "RC EQ X AND ABEND" yields
    // just RC EQ 0, whereas "RC AND RUN" keeps both sides. Comparing ABEND or RUN with a truth
    // value wraps it in NOT when the sense is negative; "NE FALSE" negates twice and leaves the
    // plain node.
    const struct {
        const char* text;
        ConditionPtr expected;
    } cases[] = {
        {"(RC > 4 & RC < 8)", AND(RC("", "GT", 4), RC("", "LT", 8))},
        {"(ABEND | STEP1.RC > 8)", OR(ABEND(), RC("STEP1", "GT", 8))},
        {"(STEP4.LINK.ABEND=FALSE)", NOT(ABEND("STEP4.LINK"))},
        {"¬STEP2.RUN", NOT(RUN("STEP2"))},
        {"~ABEND", NOT(ABEND())},
        {"RC NG 4", RC("", "LE", 4)},
        {"STEP1.RC nl 4", RC("STEP1", "GE", 4)},
        {"RC ¬> 4", RC("", "LE", 4)},
        {"STEP1.RC EQ 0 AND NOT STEP2.ABEND", AND(RC("STEP1", "EQ", 0), NOT(ABEND("STEP2")))},
        {"S1.RC EQ 0 OR S2.RC EQ 0 AND S3.RUN", OR(RC("S1", "EQ", 0), AND(RC("S2", "EQ", 0), RUN("S3")))},
        {"RC = 0 OR RC = 4 OR RC = 8", OR(OR(RC("", "EQ", 0), RC("", "EQ", 4)), RC("", "EQ", 8))},
        {"RC = 0 | RC = 4 & ABEND", OR(RC("", "EQ", 0), AND(RC("", "EQ", 4), ABEND()))},
        {"NOT S1.RC = 0 AND S2.RUN", AND(NOT(RC("S1", "EQ", 0)), RUN("S2"))},
        {"NOT (RC = 0 OR ABEND)", NOT(OR(RC("", "EQ", 0), ABEND()))},
        {"step1.rc lt 8", RC("STEP1", "LT", 8)},
        {"STEP1.RC¬=4", RC("STEP1", "NE", 4)},
        {"PS1.STEP2.RC GE 4", RC("PS1.STEP2", "GE", 4)},
        {"A..RC EQ 0", RC("A.", "EQ", 0)},
        // Lenient forms.
        {"RC", RC("", "EQ", 0)},
        {"RC GT", RC("", "GT", 0)},
        {"RC GT X", RC("", "GT", 0)},
        {"RC AND RUN", AND(RC("", "EQ", 0), RUN())},
        {"RC EQ X AND ABEND", RC("", "EQ", 0)},
        {"RC==4", RC("", "EQ", 0)},
        {"RC=<4", RC("", "EQ", 0)},
        {"RC EQ 0004", RC("", "EQ", 4)},
        {"RC EQ -5", RC("", "EQ", 5)},
        {"RC EQ 4.5", RC("", "EQ", 0)},
        {"RC = ٤", RC("", "EQ", 4)},
        {"RC EQ 9223372036854775807", RC("", "EQ", INT64_MAX)},
        {"4 LT RC", RC("", "LT", 4)},
        {"4", RC("", "EQ", 4)},
        {"4 LT X", RC("", "EQ", 4)},
        {"4 LT STEP1.RC", RC("", "EQ", 4)},
        {"STEP1.4 LT RC", RC("STEP1", "LT", 4)},
        {"(RC = 0", RC("", "EQ", 0)},
        {"RC = 0)", RC("", "EQ", 0)},
        {"RC = 0 THEN", RC("", "EQ", 0)},
        // ABEND and RUN compared with TRUE or FALSE.
        {"RC = 0 & STEP1.RC = 4", AND(RC("", "EQ", 0), RC("STEP1", "EQ", 4))},
        {"STEP1.ABEND = FALSE", NOT(ABEND("STEP1"))},
        {"STEP1.ABEND = TRUE", ABEND("STEP1")},
        {"ABEND ¬= TRUE", NOT(ABEND())},
        {"ABEND NE FALSE", ABEND()},
        {"STEP1.RUN = false", NOT(RUN("STEP1"))},
        {"RUN EQ TRUE AND ABEND", AND(RUN(), ABEND())},
        {"ABEND = X", ABEND()},
        {"ABEND > TRUE", ABEND()},
    };
    for (const auto& c : cases) {
        const ConditionPtr tree = parse_condition(c.text);
        // Guards the dereference on the next line. An ASSERT leaves the test function, so the
        // first text that fails to parse also skips the remaining cases.
        ASSERT_TRUE(tree) << c.text;
        EXPECT_EQ(*tree, *c.expected) << c.text << "\n  got:  " << form(tree) << "\n  want: " << form(c.expected);
    }
}

TEST(ConditionParserTest, UnreadableTextGivesNone) {
    // A connective without its right operand makes the whole text unreadable, unlike a comparison
    // without its value, which the lenient cases read as 0. The number in the 64-bit case is one
    // above the INT64_MAX that the tree test accepts.
    const char* cases[] = {
        "", "   ", "&&", "RC = 0 AND", "RC = 0 &", "ABEND OR", "NOT", "(", "()", "STEP1", "'IT''S'",
        "NOT NOT ABEND", "¬¬ABEND", "A.B.C.RC EQ 0", ")",
        "RC EQ 9223372036854775808",  // beyond 64 bits
        "99999999999999999999 LT RC",
    };
    for (const char* text : cases) EXPECT_EQ(form(parse_condition(text)), "None") << text;
}

TEST(ConditionParserTest, NestingDepthIsBounded) {
    // nested(2) gives "((RC = 0))". Parentheses add no nodes to the tree, yet they count towards
    // the depth limit.
    auto nested = [](int depth) { return std::string(depth, '(') + "RC = 0" + std::string(depth, ')'); };
    // chain(3) gives three comparisons joined by two ANDs. Since these group to the left, each
    // further term makes the tree one level deeper, which is why a flat-looking text meets the
    // same limit.
    auto chain = [](int terms) {
        std::string text = "RC = 0";
        for (int i = 1; i < terms; ++i) text += " AND RC = 0";
        return text;
    };
    EXPECT_TRUE(parse_condition(nested(MAX_CONDITION_DEPTH)));
    EXPECT_FALSE(parse_condition(nested(MAX_CONDITION_DEPTH + 1)));
    // Far past the limit, the parser still has to return null instead of running out of stack.
    EXPECT_FALSE(parse_condition(nested(20000)));
    EXPECT_TRUE(parse_condition(chain(MAX_CONDITION_DEPTH)));
    EXPECT_FALSE(parse_condition(chain(MAX_CONDITION_DEPTH + 1)));
    EXPECT_FALSE(parse_condition(chain(10000)));
}

// What a parse built, for a caller that charges it: every node of the tree,
// and the nodes built before a text turns out unreadable.
TEST(ConditionParserTest, CountsTheNodesItBuilds) {
    // In the first text the two leaves, the NOT and the AND make 4; three comparisons under two
    // ORs make 5. "RC = 0 AND" fails only after its left leaf was built, so it counts 1.
    const struct {
        const char* text;
        std::size_t nodes;
        bool parsed;
    } cases[] = {
        {"STEP1.RC EQ 0 AND NOT STEP2.ABEND", 4, true},
        {"(RC = 0 OR RC = 4 OR RC = 8)", 5, true},
        {"STEP1.ABEND = FALSE", 2, true},
        {"RC = 0 AND", 1, false},
        {"NOT NOT ABEND", 0, false},
        {"", 0, false},
    };
    for (const auto& c : cases) {
        // Starts at zero for each text because the parser adds to the counter and does not reset
        // it.
        std::size_t built = 0;
        EXPECT_EQ(parse_condition(c.text, built) != nullptr, c.parsed) << c.text;
        EXPECT_EQ(built, c.nodes) << c.text;
    }
    std::size_t built = 5;  // counts on from what the caller holds
    parse_condition("RUN", built);
    EXPECT_EQ(built, 6u);
}

TEST(ConditionLogicTest, DeepTreeIsDestroyedWithoutRecursion) {
    // 100,000 levels of NOT and of AND, held by one pointer each: destroying
    // them would overflow the stack one level per frame.
    ConditionPtr shared = RUN("S1");
    // This copy gives the bottom leaf a second owner, so releasing the NOT chain must stop short
    // of destroying it.
    ConditionPtr nots = shared;
    ConditionPtr ands = RC("S1", "EQ", 0);
    for (int i = 0; i < 100'000; ++i) {
        // Moving keeps each level singly owned; a copy left behind would keep part of the chain
        // alive past the reset.
        nots = NOT(std::move(nots));
        ands = AND(std::move(ands), RUN("S2"));
    }
    // Drops the sole pointer to the top level, which sets off destruction of the 100,000 levels
    // below.
    nots.reset();
    ands.reset();
    // A subtree another holder keeps lives on.
    EXPECT_EQ(shared->evaluate(StepResults{{"S1", StepResult{}}}), true);
}

}  // namespace
}  // namespace tarnwick
