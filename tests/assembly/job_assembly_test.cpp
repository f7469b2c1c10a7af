/*
 * Feeds a JobBuilder hand-made statements and compares the job that finish() delivers: its steps,
 * IF blocks, procedures, recorded names and warnings. The driver numbers the lines and offers each
 * one to the open in-stream data block before it passes it on as a comment or a statement. Tests
 * also read the builder's own state between statements or after an error, to see what a rejected
 * statement left behind. Later tests send whole texts through parse_jcl, and two of them carry on
 * through explode_job to see overrides take effect. The last groups lower the model size cap or
 * share one budget, so that the charging of work shows as a JCLStructureError.
 */
#include "tarnwick/assembly/job_assembly.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/log_capture.hpp"
#include "support/test_paths.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/parse.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/reading/statement_reader.hpp"

namespace tarnwick {
namespace {

using List = std::vector<std::string>;

// Keys under which a ParamMap holds operands coded without a keyword: a call of MYPROC reaches the
// builder as {{P0, "MYPROC"}}.
const std::string P0 = positional_key(0);
const std::string P1 = positional_key(1);

// Feeds a builder as the parse loop does, with hand-made statements: every
// line is offered to the in-stream data block first.
class Driver {
public:
    JobBuilder b;
    int n = 0;

    // A data record, delimiter or comment line.
    void line(std::string_view text) {
        // Data records and delimiters count as lines too, so a statement after a data block keeps
        // its true position.
        ++n;
        if (b.consume_inline_data(text)) return;
        // Whatever the data block hands back here must be a comment; statements go through stmt().
        // A failed ASSERT leaves just this helper, and the test itself runs on with the failure
        // recorded.
        ASSERT_TRUE(text.starts_with("//*")) << "line " << n << " was neither data nor a comment: " << text;
        b.handle_comment_line(text, n);
    }
    // A statement; `text` is the line it stands for (it begins "//").
    void stmt(std::string type, std::string name = "", ParamMap parameters = {}, List warnings = {}) {
        // Feeds one statement in two moves: its line is offered to the data block, then the
        // statement itself is handled. The offer matters even when it is refused, because a "//"
        // line is what closes a DD * block that has no DLM.
        ++n;
        // Built before `type` and `name` are moved from below. An unnamed DD gives "// DD", a
        // named one "//OUT DD"; operands are left out, since the data block sees no more than this
        // text.
        std::string text = "//" + name + " " + type;
        // A block still open for "//" lines (DATA, DLM, XMIT) or a job already ended takes the
        // statement here. That means the test's sequence is not what it was meant to be, so it
        // fails at once instead of losing a statement silently.
        if (b.consume_inline_data(text)) {
            ADD_FAILURE() << "statement line " << n << " was taken as data";
            return;
        }
        // The line number goes in twice, inside the statement and as an argument, and both must
        // agree for the warnings and the model to name the same line.
        b.handle_statement(Statement{.type = std::move(type), .name = std::move(name), .parameters = std::move(parameters),
                                     .line_number = n, .warnings = std::move(warnings)},
                           n);
    }
    void job(std::string name = "J") { stmt("JOB", std::move(name)); }
    // Codes a program step; a procedure call needs stmt("EXEC", ...) with the procedure name under
    // P0.
    void exec(std::string name, std::string pgm = "IEFBR14") { stmt("EXEC", std::move(name), {{"PGM", pgm}}); }
    void dd(std::string name, ParamMap parameters = {}) { stmt("DD", std::move(name), std::move(parameters)); }
};

// Null when the entry is an IF block. Most tests dereference the result straight away, so they
// must already know what kind of entry stands there.
std::shared_ptr<Step> step_of(const StepEntry& entry) {
    auto* step = std::get_if<std::shared_ptr<Step>>(&entry);
    return step ? *step : nullptr;
}
// The counterpart of step_of: null when the entry is a plain step.
std::shared_ptr<ConditionalBlock> block_of(const StepEntry& entry) {
    auto* block = std::get_if<std::shared_ptr<ConditionalBlock>>(&entry);
    return block ? *block : nullptr;
}
// Unnamed DDs stay in the list as "", so concatenations show in the expected values: {"JOBLIB",
// "", ""} is one named DD with two members.
std::vector<std::string> names(const std::vector<std::shared_ptr<DDStatement>>& dds) {
    std::vector<std::string> out;
    for (const auto& dd : dds) out.push_back(dd->name);
    return out;
}
// Lists one level only: an IF block appears as "<IF>" and its branches must be listed separately
// through block_of.
std::vector<std::string> step_names(const StepList& steps) {
    std::vector<std::string> out;
    for (const auto& entry : steps) out.push_back(step_of(entry) ? step_of(entry)->name : "<IF>");
    return out;
}

// Runs `f` and expects a JCLSyntaxError with exactly this message and line. An exception of
// another type is not caught here; it leaves the helper and fails the test through GoogleTest.
template <class F>
void expect_syntax_error(F&& f, const std::string& message, int line) {
    try {
        f();
        ADD_FAILURE() << "no JCLSyntaxError; expected " << message;
    } catch (const JCLSyntaxError& e) {
        EXPECT_EQ(e.message(), message);
        EXPECT_STREQ(e.what(), message.c_str());
        EXPECT_EQ(e.line_number(), line);
    }
}

// --- JOB and EXEC errors ---

TEST(JobBuilderErrors, SecondJobStatementLeavesTheFirstJob) {
    Driver d;
    d.job("FIRST");
    expect_syntax_error([&] { d.job("SECOND"); }, "Multiple JOB statements found", 2);
    // The error has to come before the job is replaced, so a caller that catches it still finds
    // the first job in the builder.
    EXPECT_EQ(d.b.job->name, "FIRST");
}

// The check concerns steps outside a procedure: an EXEC between PROC and PEND is accepted without
// a JOB statement, as ProcedureOnlySourceGivesAnEmptyContainerJob relies on.
TEST(JobBuilderErrors, ExecBeforeJobOutsideAProcedure) {
    Driver d;
    expect_syntax_error([&] { d.exec("S1"); }, "EXEC statement before JOB statement", 1);
}

TEST(JobBuilderErrors, ExecWithoutProgramOrProcedure) {
    Driver d;
    d.job();
    // PARM alone names nothing to run; the step must be refused before it is stored or becomes the
    // current one, which the two checks below confirm.
    expect_syntax_error([&] { d.stmt("EXEC", "S1", {{"PARM", std::string("X")}}); },
                        "EXEC statement missing program or procedure", 2);
    EXPECT_TRUE(d.b.job->steps.empty());
    EXPECT_EQ(d.b.current_step, nullptr);
}

TEST(JobBuilderErrors, NoJobAndNoProcedure) {
    Driver d;
    d.line("//* only a comment");
    expect_syntax_error([&] { d.b.finish(); }, "No JOB statement found", 0);
}

// --- DD placement ---

TEST(JobBuilderDD, WaitingDDsGoToTheFirstStepAheadOfItsOwn) {
    Driver d;
    d.job();
    d.dd("A");
    d.dd("B");
    d.exec("S1");
    d.dd("C");
    // A and B were fed while no step was there to take them. They wait and go ahead of C, which
    // keeps the DDs in the order they were coded; as a step took them, no discard warning may
    // remain.
    auto job = d.b.finish();
    EXPECT_EQ(names(step_of(job->steps[0])->dd_statements), (List{"A", "B", "C"}));
    EXPECT_TRUE(job->warnings.empty());
}

TEST(JobBuilderDD, DsnameNamesTheDatasetLikeDsn) {
    auto job = parse_jcl(
        "//J JOB\n"
        "//S1 EXEC PGM=IEFBR14\n"
        "//OLD DD DSNAME=MY.OLD.DATA,DISP=(OLD,DELETE)\n"
        "//TMP DD DSNAME=&&WORK,DISP=(NEW,PASS)\n"
        "//TWO DD DSN=WINS,DSNAME=LOSES\n");
    const auto& dds = step_of(job->steps[0])->dd_statements;
    // ASSERT instead of EXPECT, because the indexing below would read past the end if a DD were
    // lost.
    ASSERT_EQ(dds.size(), 3u);
    EXPECT_EQ(dds[0]->dataset_name, "MY.OLD.DATA");
    EXPECT_EQ(dds[1]->dataset_name, "&&WORK");
    // TWO codes both spellings; DSN wins although DSNAME comes after it.
    EXPECT_EQ(dds[2]->dataset_name, "WINS");
}

TEST(JobBuilderDD, JoblibConcatenation) {
    // One order of DDs between JOB and EXEC, and how it must be divided: `joblib` goes to the job,
    // `adopted` waits for the first step.
    struct Case {
        List labels;  // DDs before the first EXEC
        List joblib;
        List adopted;
    };
    // An unnamed DD belongs to the named DD before it. So both blanks after JOBLIB join the job's
    // list, but once LIB2 has come the blank belongs to LIB2 and waits with it. Lower-case
    // "joblib" is an ordinary DD, and a blank ahead of JOBLIB has no concatenation to join.
    const std::vector<Case> cases = {
        {{"JOBLIB", "", ""}, {"JOBLIB", "", ""}, {}},
        {{"JOBLIB", "LIB2", ""}, {"JOBLIB"}, {"LIB2", ""}},
        {{"joblib", ""}, {}, {"joblib", ""}},
        {{"", "JOBLIB"}, {"JOBLIB"}, {""}},
    };
    for (const auto& c : cases) {
        Driver d;
        d.job();
        for (const auto& label : c.labels) d.dd(label);
        d.exec("S1");
        d.dd("");  // after an EXEC an unnamed DD is the step's again
        auto job = d.b.finish();
        EXPECT_EQ(names(job->joblib_dds), c.joblib);
        // The step holds the adopted DDs followed by the unnamed one fed after EXEC. For the
        // second case that makes {"LIB2", "", ""}: the JOBLIB concatenation must not reach across
        // the EXEC.
        List expected = c.adopted;
        expected.push_back("");
        EXPECT_EQ(names(step_of(job->steps[0])->dd_statements), expected);
    }
}

TEST(JobBuilderDD, JoblibBeforeTheJobStatementWaits) {
    Driver d;
    // JOBLIB has its special meaning only after the JOB statement. Coded earlier it waits like
    // other DDs and ends up in the first step, with nothing recorded in joblib_dds.
    d.dd("JOBLIB");
    d.job();
    d.exec("S1");
    auto job = d.b.finish();
    EXPECT_TRUE(job->joblib_dds.empty());
    EXPECT_EQ(names(step_of(job->steps[0])->dd_statements), (List{"JOBLIB"}));
}

TEST(JobBuilderDD, QualifiedLabelIsAnOverrideWithItsInStreamData) {
    Driver d;
    d.job();
    d.dd("STEP1.SYSIN");  // before any EXEC: an ordinary waiting DD
    // The step has to call a procedure for a qualified label to act as an override; the positional
    // operand is what names the procedure.
    d.stmt("EXEC", "CALL", {{P0, std::string("MYPROC")}});
    d.dd("STEP1.SYSIN", {{"*", true}});
    d.line(" CONTROL CARD");
    d.line("/*");
    // A label with two periods is kept whole as the override's key, not cut into step and DD name.
    d.dd("A.B.C");
    d.dd("STEP1.SYSIN", {{"DUMMY", true}});
    auto job = d.b.finish();
    auto step = step_of(job->steps[0]);
    // The step lists every DD coded under it, the overrides as coded.
    EXPECT_EQ(names(step->dd_statements), (List{"STEP1.SYSIN", "STEP1.SYSIN", "A.B.C", "STEP1.SYSIN"}));
    // Pointer comparison: the list and the override map share one DD object, so a change made
    // through either is seen through both.
    EXPECT_EQ(step->dd_statements[3], step->dd_overrides.at("STEP1.SYSIN"));
    // A label coded again replaces the DD under its key but keeps the key's first place, so
    // STEP1.SYSIN still stands ahead of A.B.C.
    EXPECT_EQ(step->dd_overrides.keys(), (List{"STEP1.SYSIN", "A.B.C"}));
    // A later DD with the same label replaces the earlier one.
    EXPECT_TRUE(step->dd_overrides.at("STEP1.SYSIN")->parameters.contains("DUMMY"));
    // The control card stays with the DD it was read for; the DUMMY that replaced it in the map
    // must not inherit the data.
    EXPECT_FALSE(step->dd_overrides.at("STEP1.SYSIN")->has_inline_data());
}

TEST(JobBuilderDD, OverrideReceivesItsData) {
    Driver d;
    d.job();
    d.stmt("EXEC", "CALL", {{P0, std::string("MYPROC")}});
    d.dd("STEP1.SYSIN", {{"*", true}});
    d.line(" CONTROL CARD");
    d.line("/*");
    auto job = d.b.finish();
    // Complements the test above, where the override was replaced and its data could no longer be
    // seen through the map.
    EXPECT_EQ(step_of(job->steps[0])->dd_overrides.at("STEP1.SYSIN")->inline_data, " CONTROL CARD");
}

// The unnamed DDs after a qualified override are its further concatenation
// members, until the next named DD or the next step; the same label coded
// again starts its members anew.
TEST(JobBuilderDD, UnnamedDDsAfterAnOverrideAreItsMembers) {
    Driver d;
    d.job();
    d.stmt("EXEC", "CALL", {{P0, std::string("MYPROC")}});
    d.dd("S.LIB");
    d.dd("", {{"DSN", std::string("M1")}});
    d.dd("", {{"DSN", std::string("M2")}});
    d.dd("S.OTHER");
    d.dd("S.OTHER");
    d.dd("", {{"DSN", std::string("M3")}});
    d.dd("SYSIN");
    d.dd("", {{"DSN", std::string("M4")}});
    d.stmt("EXEC", "NEXT", {{P0, std::string("MYPROC")}});
    d.dd("", {{"DSN", std::string("M5")}});
    auto job = d.b.finish();
    auto call = step_of(job->steps[0]);
    // M1 and M2 follow S.LIB and M3 follows the second S.OTHER. M4 comes after the plain SYSIN, so
    // it belongs to no override and makes no key here.
    EXPECT_EQ(call->dd_override_members.keys(), (List{"S.LIB", "S.OTHER"}));
    ASSERT_EQ(call->dd_override_members.at("S.LIB").size(), 2u);
    EXPECT_EQ(call->dd_override_members.at("S.LIB")[1]->dataset_name, "M2");
    ASSERT_EQ(call->dd_override_members.at("S.OTHER").size(), 1u);
    EXPECT_EQ(call->dd_override_members.at("S.OTHER")[0]->dataset_name, "M3");
    EXPECT_EQ(call->dd_statements.size(), 8u);  // every DD coded under the call
    auto next = step_of(job->steps[1]);
    // The new EXEC ends the concatenation: M5 is an ordinary DD of NEXT, although the step before
    // it had overrides.
    EXPECT_TRUE(next->dd_override_members.empty());
    ASSERT_EQ(next->dd_statements.size(), 1u);
    EXPECT_EQ(next->dd_statements[0]->dataset_name, "M5");
}

// --- in-stream data ---

struct DataCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* title;
    ParamMap dd_parameters;
    List lines;                    // after the DD statement
    // Unset means the DD has no in-stream data at all; "" means a block that was opened and closed
    // without records. The two must not be merged.
    std::optional<std::string> data;
    // Counts the lines that the builder refused because the block had ended before them. A
    // delimiter is taken, so it does not count.
    int statements_after = 0;      // lines handed back (must begin "//")
};

class InStreamData : public ::testing::TestWithParam<DataCase> {};

TEST_P(InStreamData, BlockEndsWhereTheRulesSay) {
    const DataCase& c = GetParam();
    Driver d;
    d.job();
    d.exec("S1");
    d.dd("IN", c.dd_parameters);
    int handed_back = 0;
    for (const auto& line : c.lines) {
        // Goes round Driver::line, which would report a refused "//S2 EXEC" as a failure. Here
        // refusal is an expected result, so the lines are counted and not passed on as statements.
        ++d.n;
        if (!d.b.consume_inline_data(line)) ++handed_back;
    }
    // Also closes a block that no delimiter ended; the Unterminated cases depend on this to get
    // their records.
    auto job = d.b.finish();
    EXPECT_EQ(step_of(job->steps[0])->dd_statements[0]->inline_data, c.data);
    EXPECT_EQ(handed_back, c.statements_after);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, InStreamData,
    ::testing::Values(
        DataCase{"StarEndsAtDelimiter", {{"*", true}}, {"A", "B", "/*"}, "A\nB"},
        DataCase{"StarEndsAtNextStatement", {{"*", true}}, {"A", "//S2 EXEC PGM=X"}, "A", 1},
        DataCase{"StarEndsAtCommentLine", {{"*", true}}, {"A", "//* note"}, "A", 1},
        DataCase{"PositionalStar", {{P0, std::string("*")}}, {"A", "/*"}, "A"},
        DataCase{"StarWithDlmIgnoresSlashes", {{"*", true}, {"DLM", std::string("$$")}}, {"//A", "/*", "$$"}, "//A\n/*"},
        DataCase{"DataKeepsStatementLines", {{"DATA", true}}, {"//X DD DSN=A", "/*"}, "//X DD DSN=A"},
        DataCase{"DataWithDlm", {{"DATA", true}, {"DLM", std::string("ZZ")}}, {"A", "/*", "ZZ"}, "A\n/*"},
        DataCase{"QuotedDlm", {{"DATA", true}, {"DLM", std::string("'ZZ'")}}, {"A", "ZZ"}, "A"},
        DataCase{"OneElementListDlm", {{"DATA", true}, {"DLM", List{"ZZ"}}}, {"A", "ZZ"}, "A"},
        DataCase{"EmptyDlmClosesAtOnce", {{"DATA", true}, {"DLM", std::string()}}, {"ANY"}, ""},
        DataCase{"DelimiterRightAway", {{"*", true}}, {"/*"}, ""},
        DataCase{"BlanksKept", {{"*", true}}, {"  A  ", "/*"}, "  A  "},
        DataCase{"DelimiterPrefixCloses", {{"*", true}}, {"A", "/*JOBPARM X"}, "A"},
        // Only a delimiter in column 1 ends the data: an indented REXX comment is a record.
        DataCase{"IndentedDelimiterIsData", {{"*", true}}, {"   /* REXX */", "SAY 1", "/*"}, "   /* REXX */\nSAY 1"},
        DataCase{"IndentedDlmIsData", {{"DATA", true}, {"DLM", std::string("$$")}}, {" $$", "$$"}, " $$"},
        DataCase{"UnterminatedKeepsRecords", {{"*", true}}, {"A", "B"}, "A\nB"},
        DataCase{"UnterminatedWithoutRecords", {{"*", true}}, {}, std::nullopt},
        DataCase{"NotInStream", {{"DSN", std::string("A.B")}}, {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.title); });

TEST(InStreamDataLog, DebugLineNamesTheDD) {
    // Must exist before the builder runs, as the messages are written while the DDs are handled.
    testing::LogCapture capture;
    Driver d;
    d.job();
    d.exec("S1");
    d.dd("", {{"*", true}});
    d.line("/*");
    d.dd("SYSIN", {{"DATA", true}});
    EXPECT_EQ(capture.messages("tarnwick.job_assembly", LogLevel::DEBUG),
              (List{"inline-data block started at DD (unnamed) (line 3)", "inline-data block started at DD SYSIN (line 5)"}));
}

// A builder that has seen no statement must refuse data and stay as it was; otherwise a stray
// record would open a block that no DD owns.
TEST(InStreamDataProtocol, NoOpenBlockChangesNothing) {
    JobBuilder b;
    EXPECT_FALSE(b.consume_inline_data("DATA"));
    EXPECT_FALSE(b.in_inline_data);
    EXPECT_TRUE(b.inline_data_lines.empty());
}

// Data records with no DD after a step's statements get a supplied SYSIN DD *;
// before the first EXEC (or after a PEND) no step takes them.
TEST(InStreamDataProtocol, DataWithoutDdGetsSuppliedSysin) {
    Driver d;
    d.job();
    // There is no step yet that could own a supplied SYSIN, so the record is refused.
    EXPECT_FALSE(d.b.consume_inline_data("DATA", 2));
    d.exec("S1");
    d.dd("OUT", {{"SYSOUT", std::string("*")}});
    EXPECT_TRUE(d.b.consume_inline_data("CARD 1", 4));
    EXPECT_TRUE(d.b.consume_inline_data("CARD 2", 5));
    // A supplied block ends like a DD * one: the "//" line is refused and would be handled next as
    // a statement.
    EXPECT_FALSE(d.b.consume_inline_data("//S2 EXEC PGM=X", 6));
    auto job = d.b.finish();
    const auto step = step_of(job->steps.at(0));
    ASSERT_EQ(step->dd_statements.size(), 2u);
    EXPECT_EQ(step->dd_statements[1]->name, "SYSIN");
    EXPECT_EQ(step->dd_statements[1]->inline_data, "CARD 1\nCARD 2");
    EXPECT_EQ(job->warnings, (List{"Line 4: in-stream data without a DD statement; SYSIN DD * supplied for step S1"}));
}

// After the null statement every record up to a JOB statement is taken and
// dropped; the first one that carries something (no blank record, comment or
// null statement) is reported.
TEST(InStreamDataProtocol, NullStatementEndsTheJob) {
    Driver d;
    d.job();
    d.exec("S1");
    d.stmt("NULL");
    for (int n = 4; const char* record : {"", "//* NOTE", "//   ", "SPARE CARD", "//S2 EXEC PGM=X", "/*"})
        EXPECT_TRUE(d.b.consume_inline_data(record, n++)) << record;
    // A JOB statement is the one thing handed back after the null statement, so the caller can see
    // that another job begins.
    EXPECT_FALSE(d.b.consume_inline_data("//J2 JOB (ACCT)", 10));
    auto job = d.b.finish();
    // "//S2 EXEC PGM=X" was dropped with the rest and must not have become a step.
    EXPECT_EQ(job->steps.size(), 1u);
    EXPECT_EQ(job->warnings, (List{"Line 3: null statement ends the job; records from line 7 on ignored"}));
}

TEST(InStreamDataProtocol, CommentsAfterTheNullStatementAreNotReported) {
    Driver d;
    d.job();
    d.stmt("NULL");
    // A bare "//" is itself a null statement, so it counts as empty like the comment and the blank
    // record, and the job ends without a warning.
    for (int n = 3; const char* record : {"//* VERSION 1", "", "//"}) EXPECT_TRUE(d.b.consume_inline_data(record, n++));
    EXPECT_TRUE(d.b.finish()->warnings.empty());
}

// A labelled NULL statement, or one before the JOB statement, ends nothing.
TEST(InStreamDataProtocol, OnlyTheNullStatementOfAJobEndsIt) {
    Driver d;
    d.stmt("NULL");
    d.job();
    d.stmt("NULL", "X");
    // If either NULL had ended the job, the builder would take this line as a dropped record and
    // the driver would report a failure.
    d.exec("S1");
    EXPECT_EQ(d.b.finish()->steps.size(), 1u);
}

// --- IF / THEN / ELSE / ENDIF ---

TEST(Conditionals, ConditionTextFromOperands) {
    // Operands as the reader delivers them, and the condition text the builder must rebuild from
    // them.
    struct Case {
        std::string label;
        ParamMap parameters;
        std::string condition;
        std::optional<bool> parses;  // unset: not this test's concern
    };
    // An operand with a keyword is written back as KEY=value, the parts are joined by one blank,
    // and a closing THEN in either case is cut off. So RC="4" followed by "(STEP2.RC = 0) THEN"
    // becomes "RC=4 (STEP2.RC = 0)". THEN standing alone is kept as the text, and neither it nor
    // an empty condition gives a syntax tree.
    const std::vector<Case> cases = {
        {"", {{P0, std::string("(STEP1.RC = 4) THEN")}}, "(STEP1.RC = 4)", true},
        {"CHK1", {{P0, std::string("(STEP1.RC = 4) then")}}, "(STEP1.RC = 4)", true},
        {"", {{"RC", std::string("4 THEN")}}, "RC=4", true},
        {"", {{"RC", std::string("4")}, {P1, std::string("(STEP2.RC = 0) THEN")}}, "RC=4 (STEP2.RC = 0)", true},
        {"", {{P0, std::string("THEN")}}, "THEN", false},
        {"", {}, "", false},
        {"", {{"RC", List{"4", "8"}}}, "RC=(4,8)", std::nullopt},
    };
    for (const auto& c : cases) {
        Driver d;
        d.job();
        d.stmt("IF", c.label, c.parameters);
        ASSERT_EQ(d.b.job->conditionals.size(), 1u);
        const auto& block = d.b.job->conditionals[0];
        EXPECT_EQ(block->condition, c.condition);
        // A condition that cannot be parsed still leaves a block with its text; only the tree is
        // null, which is why both are checked separately.
        if (c.parses) {
            EXPECT_EQ(block->condition_ast != nullptr, *c.parses) << c.condition;
        }
        EXPECT_EQ(block->line_number, 2);
    }
}

TEST(Conditionals, NestingAndBranches) {
    // IF A, IF B, ENDIF, ELSE, step, ENDIF
    Driver d;
    d.job();
    d.stmt("IF", "A", {{P0, std::string("RC = 0 THEN")}});
    d.stmt("IF", "B", {{P0, std::string("RC = 4 THEN")}});
    d.exec("INNER");
    d.stmt("ENDIF");
    d.stmt("ELSE");
    d.exec("OTHER");
    d.stmt("ENDIF");
    auto job = d.b.finish();
    ASSERT_EQ(job->steps.size(), 1u);
    // The ENDIF after INNER closes B, the inner block, so the ELSE that follows belongs to A and
    // OTHER lands in A's else branch.
    auto a = block_of(job->steps[0]);
    ASSERT_TRUE(a);
    ASSERT_EQ(a->then_steps.size(), 1u);
    auto b = block_of(a->then_steps[0]);
    ASSERT_TRUE(b);
    EXPECT_EQ(step_names(b->then_steps), (List{"INNER"}));
    EXPECT_EQ(step_names(a->else_steps), (List{"OTHER"}));
    // The job's flat list holds the same block objects as the tree, in the order their IF
    // statements came, outer before inner.
    EXPECT_EQ(job->conditionals, (std::vector<std::shared_ptr<ConditionalBlock>>{a, b}));
    EXPECT_TRUE(d.b.conditional_stack.empty());
    EXPECT_TRUE(job->warnings.empty());
}

TEST(Conditionals, ThenAndElseSwitchTheBranch) {
    // A sequence of branch words and the branches the steps must land in.
    struct Case {
        List sequence;  // between IF and ENDIF; "S" is a step
        List then_steps;
        List else_steps;
    };
    // ELSE and THEN each choose the branch for what follows and do not toggle it: ELSE twice stays
    // in the else branch, and THEN after ELSE goes back to the then branch.
    const std::vector<Case> cases = {
        {{"ELSE", "ELSE", "S"}, {}, {"S"}},
        {{"ELSE", "THEN", "S"}, {"S"}, {}},
        {{"THEN", "S", "ELSE", "S"}, {"S"}, {"S"}},
    };
    for (const auto& c : cases) {
        Driver d;
        d.job();
        d.stmt("IF", "", {{P0, std::string("RC = 0")}});
        for (const auto& item : c.sequence) item == "S" ? d.exec("S") : d.stmt(item);
        d.stmt("ENDIF");
        auto job = d.b.finish();
        auto block = block_of(job->steps[0]);
        EXPECT_EQ(step_names(block->then_steps), c.then_steps);
        EXPECT_EQ(step_names(block->else_steps), c.else_steps);
    }
}

TEST(Conditionals, StrayStatementsWarnWithTheirLineNumber) {
    Driver d;
    d.stmt("ENDIF");  // before the job: pending
    d.job();
    d.stmt("THEN");
    d.stmt("ELSE");
    d.stmt("ENDIF");
    auto job = d.b.finish();
    EXPECT_EQ(job->warnings, (List{"Line 3: THEN with no matching IF; ignored", "Line 4: ELSE with no matching IF; ignored",
                                   "Line 5: ENDIF with no matching IF; ignored",
                                   "Line 1: ENDIF with no matching IF; ignored"}));
}

TEST(Conditionals, IfInsideAProcedureBody) {
    for (bool job_first : {true, false}) {
        Driver d;
        if (job_first) d.job();
        d.stmt("PROC", "P");
        d.stmt("IF", "", {{P0, std::string("RC = 0")}});
        d.exec("S1");
        d.stmt("ENDIF");
        d.stmt("PEND");
        // Succeeds in both rounds: with no JOB statement the finished procedure is enough to make
        // a container job. The block or step must be in the procedure's body and not among the
        // job's steps.
        auto job = d.b.finish();
        EXPECT_TRUE(job->steps.empty());
        const StepList& body = job->procedures[0]->steps;
        ASSERT_EQ(body.size(), 1u);
        if (job_first) {  // the block is the body's entry and in the job's flat list
            EXPECT_EQ(block_of(body[0]), job->conditionals[0]);
            EXPECT_TRUE(job->warnings.empty());
        } else {  // before the JOB statement IF is not taken: S1 is a plain step, ENDIF is stray
            EXPECT_TRUE(job->conditionals.empty());
            EXPECT_EQ(step_names(body), (List{"S1"}));
            EXPECT_EQ(job->warnings, (List{"Line 4: ENDIF with no matching IF; ignored"}));
        }
    }
}

TEST(Conditionals, UnclosedBlocksWarnOutermostFirst) {
    Driver d;
    d.job();
    d.stmt("IF", "", {{P0, std::string("RC = 0")}});
    d.stmt("IF", "", {{P0, std::string("RC = 4")}});
    // An unclosed IF is no error: the block stays in the job and is reported with the line of its
    // IF.
    auto job = d.b.finish();
    EXPECT_EQ(job->warnings, (List{"Line 2: IF block has no matching ENDIF", "Line 3: IF block has no matching ENDIF"}));
}

TEST(Conditionals, NestingBeyondTheLimitIsAStructureError) {
    Driver d;
    d.job();
    for (std::size_t i = 0; i < MAX_IF_NESTING_DEPTH; ++i) d.stmt("IF", "", {{P0, std::string("RC = 0")}});
    // Reaching the limit exactly is allowed; the next IF is the one that fails.
    EXPECT_EQ(d.b.conditional_stack.size(), MAX_IF_NESTING_DEPTH);
    try {
        d.stmt("IF", "", {{P0, std::string("RC = 0")}});
        ADD_FAILURE() << "no JCLStructureError";
    } catch (const JCLStructureError& e) {
        EXPECT_STREQ(e.what(), "Line 257: IF blocks nested more than 255 levels deep");
    }
    // The limit is checked before the block is recorded; the rejected IF leaves no trace in the
    // flat list.
    EXPECT_EQ(d.b.job->conditionals.size(), MAX_IF_NESTING_DEPTH);
}

// --- PROC and PEND ---

TEST(InStreamProcedures, ProcedureCollectsItsBodyFromItsProcStatement) {
    Driver d;
    d.job();
    d.stmt("PROC", "MYPROC", {{"A", std::string("1")}, {"B", std::string("X")}});
    ASSERT_EQ(d.b.job->procedures.size(), 1u);  // recorded before any of its steps
    d.exec("S1");
    d.dd("IN1");
    d.stmt("PEND");
    // PEND ends the step S1 as a target for DDs too. LOOSE therefore waits for the job's next step
    // and must not slip into the procedure's last one.
    d.dd("LOOSE");
    d.exec("S2");
    auto job = d.b.finish();
    const auto& proc = job->procedures[0];
    EXPECT_EQ(proc->name, "MYPROC");
    EXPECT_EQ(proc->parameters.keys(), (List{"A", "B"}));
    EXPECT_EQ(proc->line_number, 2);
    EXPECT_EQ(step_names(proc->steps), (List{"S1"}));
    EXPECT_EQ(names(step_of(proc->steps[0])->dd_statements), (List{"IN1"}));
    EXPECT_EQ(step_names(job->steps), (List{"S2"}));
    EXPECT_EQ(names(step_of(job->steps[0])->dd_statements), (List{"LOOSE"}));
    // A step of the body stands as the body writes it; one of the job does not.
    EXPECT_TRUE(step_of(proc->steps[0])->as_written_in_procedure());
    EXPECT_FALSE(step_of(job->steps[0])->as_written_in_procedure());
}

TEST(InStreamProcedures, UnnamedAndReplacedProcedures) {
    Driver d;
    d.job();
    d.stmt("PROC");
    d.exec("S1");
    // A PROC inside an open procedure closes that one first, as if a PEND stood before it, so S1
    // and S2 end up in different bodies.
    d.stmt("PROC", "B");
    d.exec("S2");
    d.stmt("PEND");
    d.stmt("PEND");  // no procedure open: nothing happens
    auto job = d.b.finish();
    ASSERT_EQ(job->procedures.size(), 2u);
    // A PROC statement without a label gets this fixed name.
    EXPECT_EQ(job->procedures[0]->name, "UNNAMED");
    EXPECT_EQ(step_names(job->procedures[0]->steps), (List{"S1"}));
    EXPECT_EQ(step_names(job->procedures[1]->steps), (List{"S2"}));
    EXPECT_TRUE(job->warnings.empty());
}

TEST(InStreamProcedures, ProcedureOnlySourceGivesAnEmptyContainerJob) {
    Driver d;
    d.stmt("PROC", "P", {{"X", std::string("1")}});
    d.exec("S1");
    d.stmt("PEND");
    auto job = d.b.finish();
    EXPECT_EQ(job->name, "");
    EXPECT_EQ(job->line_number, 0);
    EXPECT_TRUE(job->steps.empty());
    ASSERT_EQ(job->procedures.size(), 1u);
    EXPECT_EQ(step_names(job->procedures[0]->steps), (List{"S1"}));
}

TEST(InStreamProcedures, ProceduresBeforeTheJobComeFirst) {
    Driver d;
    d.stmt("PROC", "EARLY");
    d.exec("S1");
    d.stmt("PEND");
    d.job();
    d.stmt("PROC", "LATE");
    d.exec("S2");
    d.stmt("PEND");
    // EARLY still waits after the JOB statement was read, while LATE went straight to the job.
    // finish() puts the waiting ones in front, so the list follows the source order.
    EXPECT_EQ(d.b.pending_procedures.size(), 1u);
    auto job = d.b.finish();
    ASSERT_EQ(job->procedures.size(), 2u);
    EXPECT_EQ(job->procedures[0]->name, "EARLY");
    EXPECT_EQ(job->procedures[1]->name, "LATE");
}

// --- SET, EXPORT, JCLLIB, INCLUDE ---

TEST(SetStatements, ValuesResolveLeftToRight) {
    Driver d;
    d.stmt("SET", "", {{"EARLY", std::string("1")}});  // before the job: ignored
    d.job();
    d.stmt("SET", "", {{"B", std::string("&A.")}});
    d.stmt("SET", "", {{"A", std::string("1")}, {"C", std::string("&A.X")}, {"D", std::string(" pad ")}});
    d.stmt("SET", "", {{P0, std::string("a = 5")}, {P1, std::string("NOEQUALS")}, {"L", List{"X", "&A"}}});
    auto job = d.b.finish();
    // B keeps "&A." because A has no value when B is set, and it is not resolved afterwards. In
    // the next SET, A is already 1 when C is read, and the period only ends the symbol name, so
    // "&A.X" gives "1X". A positional "a = 5" is split at the equals sign and trimmed, one without
    // an equals sign is dropped, and the list becomes "(X,1)".
    const OrderedMap<std::string, std::string> expected = {
        {"B", "&A."}, {"A", "1"}, {"C", "1X"}, {"D", " pad "}, {"a", "5"}, {"L", "(X,1)"}};
    EXPECT_EQ(job->set_statements, expected);
    // Checks the order of assignment, which must follow the source.
    EXPECT_EQ(job->set_statements.keys(), expected.keys());
}

// A SET in a procedure body belongs to the procedure, its values as written
// (z/OS processes it at each call); the job's SET values do not change, and
// the body's statements count the body's assignments before them.
TEST(SetStatements, SetInAProcedureBodyIsTheProcedures) {
    Driver d;
    d.job();
    d.stmt("SET", "", {{"A", std::string("1")}});
    d.stmt("PROC", "P");
    d.exec("S1");
    // Comes from the real reader and not from a hand-made ParamMap, because the record that C's
    // value stood in apostrophes has to come from the statement's text.
    Statement set = *parse_statement("// SET B=&A,C='X&&Y',D=X&&Y", ++d.n);
    d.b.handle_statement(std::move(set), d.n);
    d.exec("S2");
    d.stmt("PEND");
    auto job = d.b.finish();
    EXPECT_EQ(job->set_statements, (OrderedMap<std::string, std::string>{{"A", "1"}}));
    EXPECT_EQ(job->set_history.size(), 1U);
    const auto& procedure = *job->procedures.front();
    EXPECT_EQ(procedure.set_history, (std::vector<SetAssignment>{{.name = "B", .value = "&A", .line_number = 5},
                                                                 {.name = "C", .value = "X&&Y", .line_number = 5,
                                                                  .in_apostrophes = true},
                                                                 {.name = "D", .value = "X&&Y", .line_number = 5}}));
    // set_position counts the body's assignments ahead of the step: none before S1 and three (B,
    // C, D) before S2. One SET statement with three operands counts three times.
    EXPECT_EQ(step_of(procedure.steps[0])->set_position, 0U);
    EXPECT_EQ(step_of(procedure.steps[1])->set_position, 3U);
}

TEST(SetStatements, ValuesThatDoubleEachOtherStopWithStructureError) {
    // A1=&A0&A0, A2=&A1&A1, ...: forty lines once asked for 2^40 bytes.
    Driver d;
    d.job();
    d.stmt("SET", "", {{"A0", std::string("XXXXXXXX")}});
    try {
        // Symbol number i is 8 * 2^i bytes long: A1 has 16, and A23 already has 67108864, the
        // limit named in the message. The error therefore comes well before i reaches 39.
        for (int i = 1; i < 40; ++i) {
            const std::string previous = "&A" + std::to_string(i - 1);
            d.stmt("SET", "", {{"A" + std::to_string(i), previous + previous}});
        }
        FAIL() << "no error";
    } catch (const JCLStructureError& error) {
        EXPECT_STREQ(error.what(), "SET symbol substitution grew the job by more than 67108864 bytes");
    }
}

// EXPORT, JCLLIB and INCLUDE: each case's first statement comes before the
// JOB statement and must leave no trace.
TEST(RecordingStatements, NamesRecordedOnTheJob) {
    // `recorded` picks the list on the job that the statement type writes to, so one loop can
    // serve three kinds of statement.
    struct Case {
        std::string type;
        std::vector<ParamMap> statements;
        std::function<List(const Job&)> recorded;
        List expected;
    };
    // Values come as a list, as text in parentheses or as a single name. EXPORT names are put in
    // upper case, library and member names stay as coded. For a list with entries " " and "" just
    // one "" is expected, and "(c,,D)" gives C and D. Statements without operands, or with an
    // empty MEMBER, add nothing.
    const std::vector<Case> cases = {
        {"EXPORT",
         {{{"SYMLIST", std::string("EARLY")}},
          {{"SYMLIST", List{"a", " ", "", "B"}}},
          {{"SYMLIST", std::string("(c,,D)")}},
          {{"SYMLIST", std::string("*")}},
          {}},
         [](const Job& job) { return job.exported_symbols; },
         {"A", "", "B", "C", "D", "*"}},
        {"JCLLIB",
         {{{"ORDER", std::string("EARLY.LIB")}},
          {{"ORDER", List{"MY.PROCLIB", "SYS1.PROCLIB"}}},
          {{"ORDER", std::string("(A, ,B)")}},
          {{"ORDER", std::string("my.lib")}},
          {}},
         [](const Job& job) { return job.jcllib_order; },
         {"MY.PROCLIB", "SYS1.PROCLIB", "A", "", "B", "my.lib"}},
        {"INCLUDE",
         {{{"MEMBER", std::string("EARLY")}},
          {{"MEMBER", std::string("MEMB1")}},
          {{P0, std::string("memb2")}},
          {{"MEMBER", std::string()}, {P1, std::string("ignored")}},
          {{"MEMBER", List{"MEMB3"}}},
          {}},
         [](const Job& job) { return job.includes; },
         {"MEMB1", "memb2", "MEMB3"}},
    };
    for (const auto& c : cases) {
        Driver d;
        d.stmt(c.type, "", c.statements[0]);
        d.job();
        for (std::size_t i = 1; i < c.statements.size(); ++i) d.stmt(c.type, "", c.statements[i]);
        EXPECT_EQ(c.recorded(*d.b.finish()), c.expected) << c.type;
    }
}

// --- JES, OUTPUT, XMIT, unrecognised, ignored kinds ---

TEST(JesStatements, TextAndTypedRecordBeforeAndAfterTheJob) {
    Driver d;
    d.stmt("JES", "JOBPARM", {{"_raw", std::string("SYSAFF=*")}});
    d.job();
    d.stmt("JES", "SIGNOFF", {{"_raw", std::string()}});
    d.stmt("JES", "FOOBAR", {{"_raw", std::string("X")}});
    // The waiting text is still held apart after the JOB statement and is added last by finish(),
    // which is why JOBPARM closes the list below although it was read first.
    EXPECT_EQ(d.b.pending_jes_statements, (List{"/*JOBPARM SYSAFF=*"}));
    auto job = d.b.finish();
    EXPECT_EQ(job->jes_statements, (List{"/*SIGNOFF", "/*FOOBAR X", "/*JOBPARM SYSAFF=*"}));
    ASSERT_EQ(job->jes_typed_statements.size(), 2u);
    EXPECT_EQ(job->jes_typed_statements[0].verb, "SIGNOFF");
    EXPECT_EQ(job->jes_typed_statements[1].verb, "JOBPARM");
}

TEST(JesStatements, RouteXeqCommentsCountOnlyAfterTheJob) {
    Driver d;
    d.line("//*ROUTE XEQ NODE1");
    d.job();
    d.line("//*ROUTE XEQ NODE2");
    d.line("//* just a comment");
    auto job = d.b.finish();
    ASSERT_EQ(job->jes_typed_statements.size(), 1u);
    EXPECT_EQ(job->jes_typed_statements[0].line_number, 3);
}

TEST(OutputStatements, KeptInOrderAfterTheJob) {
    Driver d;
    d.stmt("OUTPUT", "EARLY", {{"CLASS", std::string("A")}});
    d.job();
    d.stmt("OUTPUT", "OUT1", {{"CLASS", std::string("A")}});
    d.stmt("OUTPUT", "OUT2", {{"CLASS", std::string("B")}});
    auto job = d.b.finish();
    // EARLY is dropped, not kept waiting as JES statements are, and no warning tells of it.
    ASSERT_EQ(job->output_statements.size(), 2u);
    EXPECT_EQ(job->output_statements[0]->name, "OUT1");
    EXPECT_EQ(job->output_statements[1]->name, "OUT2");
    EXPECT_TRUE(job->warnings.empty());
}

TEST(XmitStatements, RecordJoinsTheStepAndTakesTheData) {
    Driver d;
    d.job();
    d.exec("S1");
    d.stmt("XMIT", "", {{"DEST", std::string("NODE2")}});
    d.line("//REMOTE JOB");  // a transmitted job: "//" lines are records
    d.line("//S EXEC PGM=X");
    d.line("/*");
    d.dd("AFTER");
    auto job = d.b.finish();
    auto step = step_of(job->steps[0]);
    // The statement has no label, and its record stands among the DDs of the step as XMIT.
    EXPECT_EQ(names(step->dd_statements), (List{"XMIT", "AFTER"}));
    EXPECT_EQ(step->dd_statements[0]->inline_data, "//REMOTE JOB\n//S EXEC PGM=X");
    EXPECT_TRUE(step->dd_statements[0]->parameters.contains("DEST"));
}

TEST(XmitStatements, OwnDelimiterAndNoStep) {
    Driver d;
    d.job();
    d.stmt("XMIT", "X1", {{"DLM", std::string("'@@'")}});
    d.line("/*");
    d.line("@@");
    d.exec("S1");
    auto job = d.b.finish();
    EXPECT_EQ(d.b.current_dd, nullptr);
    // Unlike a DD coded ahead of the first EXEC, the XMIT record does not wait for a step to come.
    EXPECT_TRUE(step_of(job->steps[0])->dd_statements.empty());
}

TEST(UnknownStatements, WarnAndLog) {
    testing::LogCapture capture;
    Driver d;
    d.stmt("UNKNOWN", "", {{"_raw", std::string()}, {"_statement_type", std::string("FOO")}});
    d.job();
    d.stmt("UNKNOWN", "L");
    auto job = d.b.finish();
    EXPECT_EQ(job->warnings,
              (List{"Line 3: unrecognized statement type '' ignored", "Line 1: unrecognized statement type 'FOO' ignored"}));
    EXPECT_EQ(capture.messages("tarnwick.job_assembly", LogLevel::DEBUG),
              (List{"unknown statement type 'FOO' at line 1; ignoring", "unknown statement type '' at line 3; ignoring"}));
}

TEST(IgnoredStatements, OnlyTheirWarningsAreRecorded) {
    Driver d;
    d.job();
    d.exec("S1");
    // The NULL in this list must not end the job: the driver would report the COMMAND after it as
    // taken as data.
    for (const char* type : {"NULL", "COMMAND", "CNTL", "ENDCNTL", "SCHEDULE", "OTHER"})
        d.stmt(type, "", {{"X", std::string("1")}}, {std::string(type) + " warned"});
    auto job = d.b.finish();
    EXPECT_EQ(job->warnings, (List{"NULL warned", "COMMAND warned", "CNTL warned", "ENDCNTL warned", "SCHEDULE warned",
                                   "OTHER warned"}));
    EXPECT_EQ(job->steps.size(), 1u);
    EXPECT_TRUE(step_of(job->steps[0])->dd_statements.empty());
}

// --- finishing order ---

TEST(Finishing, WarningOrder) {
    Driver d;
    d.stmt("JOB", "J", {}, {"job warning"});
    d.stmt("PROC", "P");
    d.exec("S1");
    d.stmt("DD", "D1", {}, {"dd warning"});
    d.stmt("PEND");
    d.dd("");
    d.dd("OUT");
    d.stmt("IF", "", {{P0, std::string("RC = 0")}});
    d.stmt("IF", "", {{P0, std::string("RC = 4")}});
    auto job = d.b.finish();
    EXPECT_EQ(job->warnings, (List{"dd warning", "job warning",
                                   "2 DD statement(s) found with no EXEC step anywhere in the job; discarded: (unnamed), OUT",
                                   "Line 8: IF block has no matching ENDIF", "Line 9: IF block has no matching ENDIF"}));
}

// --- whole jobs through the parse entry point ---

std::shared_ptr<Job> parse_fixture(const std::string& name) {
    // External procedures are switched off, so the result depends on the fixture alone and not on
    // libraries found on the machine.
    return parse_jcl(testing::read_test_data("assembly/" + name), ParseOptions{.strict_mode = false, .proc_base_path = std::nullopt, .enable_external_procs = false});
}

TEST(WholeJob, PayrollJobBuildsItsWholeTree) {
    auto job = parse_fixture("payroll.jcl");
    EXPECT_EQ(job->name, "PAYROLL");
    EXPECT_EQ(job->accounting_info, "ACCT01,DEPT7");
    EXPECT_EQ(job->jes_statements, (List{"/*JOBPARM SYSAFF=SYS1"}));
    EXPECT_EQ(job->jcllib_order, (List{"PROD.PROCLIB", "SYS1.PROCLIB"}));
    EXPECT_EQ(job->set_statements.at("FILE"), "PROD.PAYROLL.MASTER");
    // The JOBLIB concatenation includes its unnamed second DD and is kept out of the steps' lists.
    EXPECT_EQ(names(job->joblib_dds), (List{"JOBLIB", ""}));
    EXPECT_TRUE(job->warnings.empty());

    ASSERT_EQ(job->procedures.size(), 1u);
    const auto& report = job->procedures[0];
    EXPECT_EQ(report->name, "REPORT");
    EXPECT_EQ(step_names(report->steps), (List{"PRINT"}));
    EXPECT_EQ(names(step_of(report->steps[0])->dd_statements), (List{"SYSUT1", "SYSUT2"}));

    ASSERT_EQ(step_names(job->steps), (List{"EXTRACT", "<IF>", "LAST"}));
    auto extract = step_of(job->steps[0]);
    EXPECT_EQ(extract->program, "PAYEXT");
    EXPECT_EQ(extract->get_dd("SYSIN")->inline_data, "  SELECT ALL\n  /* employees only */\n    WHERE DEPT = 7");

    auto check = block_of(job->steps[1]);
    EXPECT_EQ(check->condition, "(EXTRACT.RC = 0)");
    EXPECT_NE(check->condition_ast, nullptr);
    ASSERT_EQ(step_names(check->then_steps), (List{"RPT"}));
    auto rpt = step_of(check->then_steps[0]);
    EXPECT_EQ(rpt->procedure, "REPORT");
    // The call lists the DD under its qualified label, and the override map holds it with its data
    // under the same label.
    EXPECT_EQ(names(rpt->dd_statements), (List{"PRINT.SYSUT1"}));
    EXPECT_EQ(rpt->dd_overrides.at("PRINT.SYSUT1")->inline_data, "HEADER LINE");
    ASSERT_EQ(step_names(check->else_steps), (List{"FAIL", "<IF>"}));
    EXPECT_EQ(step_names(block_of(check->else_steps[1])->then_steps), (List{"PAGE"}));
    // The flat list counts the IF nested in the else branch as well, though only one block stands
    // at the job's top level.
    EXPECT_EQ(job->conditionals.size(), 2u);

    auto out = step_of(job->steps[2])->get_dd("OUT");
    EXPECT_EQ(out->disposition, ParamValue(List{"NEW", "CATLG", "DELETE"}));
}

TEST(WholeJob, IndentedCommentsStayInTheDataAndXmitCarriesAJob) {
    auto job = parse_fixture("sysin_rexx.jcl");
    ASSERT_EQ(step_names(job->steps), (List{"TSO", "NEXT"}));
    // Both indented comment lines must survive; ending the data at either would cut the REXX
    // program short.
    EXPECT_EQ(step_of(job->steps[0])->get_dd("SYSTSIN")->inline_data,
              "  /* REXX */\n  SAY 'HELLO'\n   /* still data */");
    auto next = step_of(job->steps[1]);
    // Job text carried by IN and by XFER stays data: neither INNER nor REMOTE may replace the
    // outer job or add steps to it.
    EXPECT_EQ(names(next->dd_statements), (List{"IN", "XFER"}));
    EXPECT_EQ(next->dd_statements[0]->inline_data, "//INNER    JOB 2\n//S        EXEC PGM=X");
    EXPECT_EQ(next->dd_statements[1]->inline_data, "//REMOTE   JOB 3\n//R1       EXEC PGM=Y");
}

TEST(WholeJob, ProceduresBeforeTheJobStatementAreKeptFirst) {
    auto job = parse_fixture("early_proc.jcl");
    ASSERT_EQ(job->procedures.size(), 2u);
    EXPECT_EQ(job->procedures[0]->name, "EARLY");
    EXPECT_EQ(job->procedures[1]->name, "LATE");
    // Lookup by name ignores case and returns the same object the list holds.
    EXPECT_EQ(job->get_procedure("early"), job->procedures[0]);
    EXPECT_EQ(step_of(job->steps[0])->procedure, "EARLY");
}

TEST(WholeJob, WarningsInFinishingOrder) {
    auto job = parse_fixture("loose_ends.jcl");
    ASSERT_EQ(job->warnings.size(), 7u);
    EXPECT_TRUE(job->warnings[0].starts_with("Line 5: ")) << job->warnings[0];  // DD1's duplicate DISP
    EXPECT_EQ(job->warnings[1], "Line 6: unrecognized statement type 'FOO' ignored");
    EXPECT_EQ(job->warnings[2], "Line 2: ENDIF with no matching IF; ignored");
    EXPECT_TRUE(job->warnings[3].starts_with("Line 3: ")) << job->warnings[3];  // the JOB's duplicate CLASS
    EXPECT_EQ(job->warnings[4], "2 DD statement(s) found with no EXEC step anywhere in the job; discarded: (unnamed), OUT");
    EXPECT_EQ(job->warnings[5], "Line 7: IF block has no matching ENDIF");
    EXPECT_EQ(job->warnings[6], "Line 9: IF block has no matching ENDIF");
}

// Statements z/OS rejects for their operation are reported with their lines;
// the steps and DDs around them are read as usual.
TEST(WholeJob, UnknownOperationsWarnAndTheJobStaysWhole) {
    auto job = parse_fixture("unknown_operations.jcl");
    EXPECT_EQ(job->warnings, (List{"Line 4: unrecognized statement type 'LIST' ignored",
                                   "Line 6: unrecognized statement type 'EXCE' ignored"}));
    ASSERT_EQ(step_names(job->steps), (List{"S1", "S3"}));
    EXPECT_EQ(names(step_of(job->steps[0])->dd_statements), (List{"IN", "OUT"}));
    auto s3 = step_of(job->steps[1]);
    EXPECT_EQ(s3->parameters.at("PARM"), ParamValue(std::string("X")));
    EXPECT_EQ(s3->get_dd("SYSIN")->inline_data, "  DATA");
}

// A record after a finished statement is a statement of its own; between
// CNTL and ENDCNTL (or the next JCL statement) it is a program control
// statement of the group and no unrecognised statement.
TEST(WholeJob, ControlStatementsStayInTheirGroupAndNoStatementGluesOn) {
    auto job = parse_fixture("control_groups.jcl");
    EXPECT_EQ(job->warnings, (List{"Line 8: unrecognized statement type 'LISTX' ignored",
                                   "Line 15: unrecognized statement type 'AFTER' ignored"}));
    ASSERT_EQ(step_names(job->steps), (List{"S1", "S2"}));
    auto s1 = step_of(job->steps[0]);
    EXPECT_EQ(s1->program, "MYPGM");
    EXPECT_EQ(names(s1->dd_statements), (List{"SYSUT1", "OUT"}));
    EXPECT_EQ(s1->dd_statements[0]->dataset_name, "A.B");
    EXPECT_EQ(s1->dd_statements[0]->parameters.at("DISP"), ParamValue(std::string("SHR")));
}

// A qualifier naming the step the DD stands in makes the DD that step's own,
// so a call's override of it replaces it; any other qualifier in a procedure
// on a step that calls no procedure is reported.
TEST(WholeJob, QualifiedDDInAProcedureNamingItsOwnStepIsThatStepsDD) {
    auto job = parse_fixture("qualified_proc_dds.jcl");
    EXPECT_EQ(job->warnings, (List{"Line 7: DD X.SYSPRINT: qualified DD name in procedure LNK after step L, which "
                                   "calls no procedure; kept as written"}));
    auto own = step_of(job->procedures.at(0)->steps.at(0));
    // The qualifier naming the step itself is taken off, so the DD is SYSIN and carries its data.
    // X names no such step, so X.SYSPRINT keeps its full label and is the one warned about.
    EXPECT_EQ(names(own->dd_statements), (List{"SYSIN", "X.SYSPRINT"}));
    EXPECT_EQ(own->get_dd("SYSIN")->inline_data, "  INCLUDE SYSLIB(DEFAULT)");

    const auto expanded = explode_job(*job);
    ASSERT_EQ(expanded->steps.size(), 1u);
    auto step = step_of(expanded->steps[0]);
    EXPECT_EQ(names(step->dd_statements), (List{"SYSIN", "X.SYSPRINT"}));
    // DEFAULT gave way to MINE. Had the procedure's DD kept its qualifier, the call's override
    // would not have found a SYSIN to replace and the step would hold both.
    EXPECT_EQ(step->get_dd("SYSIN")->inline_data, "  INCLUDE SYSLIB(MINE)");
}

TEST(WholeJob, QualifiedDDInALibraryProcedureNamingItsOwnStepIsThatStepsDD) {
    testing::TempDir base;
    // A library is a directory under the base path and a member a .jcl file in it, so JCLLIB
    // ORDER=MY.PROCLIB leads to this procedure.
    base.write("MY.PROCLIB/LNK.jcl", "//LNK      PROC\n//L        EXEC PGM=IEWL\n//L.SYSIN  DD DSN=DEFAULT.CARDS,DISP=SHR\n");
    auto job = parse_jcl("//LNKJOB   JOB 1\n// JCLLIB ORDER=MY.PROCLIB\n//C2       EXEC LNK\n"
                         "//L.SYSIN  DD DSN=MY.CARDS,DISP=SHR\n",
                         ParseOptions{.proc_base_path = base.path()});
    // The member called by C2 is read during the parse and joins the job's procedures, where its
    // L.SYSIN has already become SYSIN.
    ASSERT_NE(job->get_procedure("LNK"), nullptr);
    EXPECT_EQ(names(step_of(job->get_procedure("LNK")->steps.at(0))->dd_statements), (List{"SYSIN"}));
    const auto expanded = explode_job(*job);
    ASSERT_EQ(expanded->steps.size(), 1u);
    auto step = step_of(expanded->steps[0]);
    EXPECT_EQ(names(step->dd_statements), (List{"SYSIN"}));
    EXPECT_EQ(step->get_dd("SYSIN")->dataset_name, "MY.CARDS");
}

// --- the model bytes of a work budget ---

// Builders given one budget share it; others each charge their own.
TEST(WorkBudgetModelBytes, BuildersGivenOneBudgetShareIt) {
    // A little over 1 MiB (2^20 + 3 bytes), so a modest number of calls reaches the cap.
    const std::string comment = "//*" + std::string(std::size_t{1} << 20, 'X');
    // The division rounds down and the 1 lifts the result above half: one feed stays within the
    // cap, two together pass it.
    const std::size_t half = MAX_PARSED_MODEL_SIZE / comment.size() / 2 + 1;
    auto feed = [&](JobBuilder& builder) {
        for (std::size_t i = 0; i < half; ++i) builder.consume_inline_data(comment, 1);
    };
    {
        // Each builder has its own account here, so both feeds must go through without an
        // exception.
        JobBuilder first;
        JobBuilder second;
        feed(first);
        feed(second);
    }
    // Declared ahead of the builders that charge it, so it outlives them.
    WorkBudget budget = detail::assembly_budget();
    JobBuilder first(budget);
    JobBuilder second(budget);
    feed(first);
    // The first feed alone fits, so the throw shows that the second builder started from what the
    // first had already spent.
    EXPECT_THROW(feed(second), JCLStructureError);
}

// Members that include the next one seven times: each level multiplies the
// lines by seven (the eight levels make almost a million 66-byte DD lines of
// fifteen operands, within the splice limits). The model such lines make is
// bounded: the tests start lower in the chain under a smaller model cap.
class IncludeFanOut : public ::testing::Test {
protected:
    // Writes members M1 to M8, each one DD line and, except for the last, seven INCLUDEs of the
    // next. Starting at Mk yields 1 + 7 + ... + 7^(8-k) DD lines: 57 from M6, 2,801 from M4 and
    // 960,800 from M1.
    void SetUp() override {
        for (int level = 1; level <= 8; ++level) {
            std::string member = "//F" + std::to_string(level) +
                                 " DD A=1,B=1,C=1,D=1,E=1,F=1,G=1,H=1,I=1,J=1,K=1,L=1,M=1,N=1,O=1\n";
            // M8 includes nothing, which ends the chain.
            if (level < 8)
                for (int copy = 0; copy < 7; ++copy) member += "// INCLUDE MEMBER=M" + std::to_string(level + 1) + "\n";
            base.write("FAN.LIB/M" + std::to_string(level) + ".jcl", member);
        }
    }
    // Parses with the fixture's directory as the library base and the given cap on the model; the
    // other options keep their defaults.
    std::shared_ptr<Job> parse(const std::string& text, std::size_t model_size) const {
        return parse_jcl(text, ParseOptions{.proc_base_path = base.path(), .max_parsed_model_size = model_size});
    }
    static constexpr std::string_view HEAD = "//FAN JOB 1\n// JCLLIB ORDER=FAN.LIB\n";
    // GoogleTest makes a new fixture object for each test, so members that one test adds are not
    // seen by another.
    testing::TempDir base;
};

TEST_F(IncludeFanOut, StopsAtTheModelSizeCapNamingTheMemberLine) {
    const std::string job = std::string(HEAD) + "//S EXEC PGM=X\n// INCLUDE MEMBER=M4\n";  // 2,801 DD lines
    // First shows that the text is valid and complete under 16 MiB, so the failure under 4 MiB
    // below can only come from the cap.
    EXPECT_EQ(step_of(parse(job, std::size_t{16} << 20)->steps.at(0))->dd_statements.size(), 2801u);
    try {
        parse(job, std::size_t{4} << 20);
        ADD_FAILURE() << "no JCLStructureError";
    } catch (const JCLStructureError& e) {
        // The place named is the member line being read when the cap was passed, not the INCLUDE
        // in the job. 4194304 is the 4 MiB given to this parse, not the default.
        EXPECT_EQ(std::string(e.what()), "Line 1 of M8: the parse built more than 4194304 bytes of statements, "
                                         "operands and in-stream data (MAX_PARSED_MODEL_SIZE); check for INCLUDE "
                                         "members that multiply");
    }
}

// Procedure members that each include a fan-out below the budget share it
// with the job: together they pass it.
TEST_F(IncludeFanOut, ProcedureMembersShareTheBudgetOfTheParse) {
    std::string job(HEAD);
    for (int k = 1; k <= 6; ++k) {
        const std::string name = "P" + std::to_string(k);
        // Each procedure takes in 57 DD lines through M6, so the six calls together ask for 342.
        base.write("FAN.LIB/" + name + ".jcl", "//" + name + " PROC\n//S EXEC PGM=X\n// INCLUDE MEMBER=M6\n");
        job += "//C" + std::to_string(k) + " EXEC " + name + "\n";
    }
    constexpr std::size_t LIMIT = std::size_t{512} << 10;  // above one member's 57 DD lines, below six
    // One procedure alone must fit under the limit; without this check the throw below could come
    // from a single member being too large.
    EXPECT_EQ(step_of(parse(std::string(HEAD) + "//C1 EXEC P1\n", LIMIT)->get_procedure("P1")->steps.at(0))
                  ->dd_statements.size(),
              57u);
    // If each member parse had an account of its own, all six would fit and nothing would be
    // thrown.
    EXPECT_THROW(parse(job, LIMIT), JCLStructureError);
}

TEST(WholeJob, DeepIfNestingStopsWithAStructureError) {
    std::string source = "//DEEP JOB 1\n";
    for (int i = 0; i < 300; ++i) source += "// IF (RC = 0) THEN\n";
    try {
        parse_jcl(source);
        ADD_FAILURE() << "no JCLStructureError";
    } catch (const JCLStructureError& e) {
        EXPECT_STREQ(e.what(), "Line 257: IF blocks nested more than 255 levels deep");
    }
}

}  // namespace
}  // namespace tarnwick
