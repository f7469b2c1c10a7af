// Whole jobs as they come off the mainframe, read through the parse road: the
// comment field after the operands, the identification field in columns 73-80
// and statements of their own shape (IF ... THEN, ELSE, ENDIF) must leave every
// value as a mainframe programmer sees it. The jobs are under tests/data/reading.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "support/test_paths.hpp"
#include "tarnwick/conditions/cond_logic.hpp"
#include "tarnwick/conditions/rc_paths.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/parse.hpp"

namespace tarnwick {
namespace {

std::shared_ptr<Job> parse_fixture(const std::string& name) {
    return parse_jcl(testing::read_test_data("reading/" + name), ParseOptions{.enable_external_procs = false});
}

std::vector<std::shared_ptr<Step>> steps_of(const Job& job) { return iter_execution_steps(job.steps); }

std::string text_of(const ParamMap& parameters, const std::string& key) {
    const ParamValue* value = parameters.find(key);
    return value ? param_to_jcl(*value) : "<absent>";
}

// The DD statements of a job that has one step (none when it has another number).
std::vector<std::shared_ptr<DDStatement>> dds_of_only_step(const std::string& fixture) {
    const auto steps = steps_of(*parse_fixture(fixture));
    EXPECT_EQ(steps.size(), 1u) << fixture;
    return steps.size() == 1 ? steps[0]->dd_statements : std::vector<std::shared_ptr<DDStatement>>{};
}

std::string disposition_of(const DDStatement& dd) {
    return dd.disposition ? param_to_jcl(*dd.disposition) : "<absent>";
}

// The job's one IF block (an empty one when it has another number).
ConditionalBlock only_conditional(const Job& job) {
    EXPECT_EQ(job.conditionals.size(), 1u);
    return job.conditionals.size() == 1 ? *job.conditionals[0] : ConditionalBlock{};
}

std::vector<std::string> names_of(const std::vector<std::shared_ptr<DDStatement>>& dds) {
    std::vector<std::string> names;
    for (const auto& dd : dds) names.push_back(dd->name);
    return names;
}

std::size_t record_count(const DDStatement& dd) {
    if (!dd.inline_data) return 0;
    return static_cast<std::size_t>(std::count(dd.inline_data->begin(), dd.inline_data->end(), '\n')) + 1;
}

// The job of the report: comments after the operands of every kind of statement.
TEST(RealJclRecords, CommentFieldsAreNoPartOfValues) {
    const auto job = parse_fixture("comment_fields.jcl");
    EXPECT_EQ(job->name, "CMTJOB");
    EXPECT_EQ(text_of(job->parameters, "CLASS"), "A");
    EXPECT_EQ(job->accounting_info, "ACCT");
    const auto steps = steps_of(*job);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0]->program, "IEFBR14");
    ASSERT_EQ(steps[0]->dd_statements.size(), 2u);
    const DDStatement& dd1 = *steps[0]->dd_statements[0];
    EXPECT_EQ(dd1.dataset_name, "MY.OLD.DATA");
    EXPECT_EQ(disposition_of(dd1), "(MOD,DELETE)");
    EXPECT_EQ(text_of(dd1.parameters, "SPACE"), "(TRK,0)");
    EXPECT_EQ(text_of(steps[0]->dd_statements[1]->parameters, "SYSOUT"), "*");
    EXPECT_TRUE(job->warnings.empty());
}

// The same kind of job as 80-column records numbered in columns 73-80; its
// DD * opens the in-stream block, and the data record keeps every column.
TEST(RealJclRecords, SequenceNumbersAreNoPartOfStatements) {
    const auto job = parse_fixture("sequence_numbers.jcl");
    EXPECT_EQ(text_of(job->parameters, "CLASS"), "A");
    const auto steps = steps_of(*job);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0]->program, "IEFBR14");
    EXPECT_EQ(steps[1]->program, "SORT");
    ASSERT_EQ(steps[0]->dd_statements.size(), 3u);
    const DDStatement& dd1 = *steps[0]->dd_statements[0];
    EXPECT_EQ(dd1.dataset_name, "MY.OLD.DATA");
    EXPECT_EQ(disposition_of(dd1), "SHR");
    EXPECT_EQ(text_of(steps[0]->dd_statements[1]->parameters, "SYSOUT"), "*");
    const DDStatement& sysin = *steps[0]->dd_statements[2];
    EXPECT_EQ(sysin.name, "SYSIN");
    EXPECT_EQ(sysin.inline_data,
              "  SORT FIELDS=(1,10,CH,A)                                               00000700");
    EXPECT_TRUE(job->warnings.empty());
}

// A quoted PARM written up to column 71 goes on in column 16 of the next
// numbered record, with nothing between the two parts.
TEST(RealJclRecords, QuotedParmContinuedToColumn71) {
    const auto job = parse_fixture("quoted_parm_numbered.jcl");
    const auto steps = steps_of(*job);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0]->program, "REPORT");
    EXPECT_EQ(text_of(steps[0]->parameters, "PARM"),
              "FIRST PART OF A LONG PARMLIST THAT RUNS ON TO COLUMN 71 AND GOES ON");
    EXPECT_EQ(text_of(steps[0]->parameters, "REGION"), "0M");
    ASSERT_EQ(steps[0]->dd_statements.size(), 1u);
    EXPECT_EQ(text_of(steps[0]->dd_statements[0]->parameters, "SYSOUT"), "*");
}

// The condition runs to THEN; ELSE and ENDIF take no operands.
TEST(RealJclRecords, IfConditionRunsToThen) {
    const auto job = parse_fixture("if_then_comment.jcl");
    const ConditionalBlock block = only_conditional(*job);
    EXPECT_EQ(block.condition, "(STEP1.RC = 0)");
    EXPECT_NE(block.condition_ast, nullptr);
    ASSERT_EQ(block.then_steps.size(), 1u);
    ASSERT_EQ(block.else_steps.size(), 1u);
    EXPECT_EQ(steps_of(*job).size(), 3u);
    EXPECT_TRUE(job->warnings.empty());
}

TEST(RealJclRecords, InStreamDdWithComment) {
    const auto dds = dds_of_only_step("dd_star_comment.jcl");
    ASSERT_EQ(dds.size(), 2u);
    EXPECT_EQ(dds[1]->inline_data, "  LISTCAT ENTRIES(MY.DATA) ALL");
}

// An apostrophe in a comment opens no quoted string: the next statement is
// read on its own.
TEST(RealJclRecords, ApostropheInCommentOpensNothing) {
    const auto dds = dds_of_only_step("apostrophe_in_comment.jcl");
    ASSERT_EQ(dds.size(), 2u);
    EXPECT_EQ(dds[0]->dataset_name, "MY.DATA");
    EXPECT_EQ(disposition_of(*dds[0]), "SHR");
    EXPECT_EQ(dds[1]->dataset_name, "MY.OTHER");
    EXPECT_EQ(disposition_of(*dds[1]), "OLD");
}

// DSNAME is DSN written out; when both are written, DSN wins.
TEST(RealJclRecords, DsnameNamesTheDataset) {
    const auto dds = dds_of_only_step("dsname.jcl");
    ASSERT_EQ(dds.size(), 2u);
    EXPECT_EQ(text_of(dds[0]->parameters, "DSNAME"), "MY.INPUT.DATA");
    EXPECT_EQ(dds[0]->dataset_name, "MY.INPUT.DATA");
    EXPECT_EQ(dds[1]->dataset_name, "MY.OVERRIDE.DATA");
}

// A word in the name field followed by an operation is a label, even one that
// spells an operation: OUTPUT, CNTL, NULL and DD are DD statements, XMIT a step.
TEST(RealJclRecords, LabelsThatSpellOperations) {
    const auto job = parse_fixture("operation_word_labels.jcl");
    const auto steps = steps_of(*job);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0]->program, "MYPROG");
    const auto& dds = steps[0]->dd_statements;
    ASSERT_EQ(names_of(dds), (std::vector<std::string>{"OUTPUT", "CNTL", "NULL", "DD"}));
    EXPECT_EQ(dds[0]->dataset_name, "MY.OUTPUT.FILE");
    EXPECT_EQ(disposition_of(*dds[0]), "(NEW,CATLG,DELETE)");
    EXPECT_EQ(text_of(dds[0]->parameters, "SPACE"), "(TRK,1)");
    EXPECT_EQ(dds[1]->dataset_name, "MY.CNTL(PARMS)");
    EXPECT_EQ(text_of(dds[2]->parameters, positional_key(0)), "DUMMY");
    EXPECT_EQ(dds[3]->dataset_name, "MY.DD.FILE");
    EXPECT_EQ(disposition_of(*dds[3]), "SHR");
    EXPECT_EQ(steps[1]->name, "XMIT");
    EXPECT_EQ(steps[1]->program, "IKJEFT01");
    ASSERT_EQ(names_of(steps[1]->dd_statements), (std::vector<std::string>{"SYSTSPRT", "SYSTSIN"}));
    EXPECT_EQ(steps[1]->dd_statements[1]->inline_data, "  LISTCAT");
    EXPECT_TRUE(job->output_statements.empty());
    EXPECT_TRUE(job->warnings.empty());
}

// An IF condition broken at a blank keeps all its tests, so the step under it
// can run (when S1 ends with 8).
TEST(RealJclRecords, ContinuedIfConditionKeepsEveryTest) {
    const auto job = parse_fixture("continued_if.jcl");
    const ConditionalBlock block = only_conditional(*job);
    EXPECT_EQ(block.condition, "(S1.RC = 0 AND S1.RC = 4 OR S1.RC = 8)");
    ASSERT_NE(block.condition_ast, nullptr);
    StepResults results;
    for (const int rc : {0, 4, 8}) {
        results.insert_or_assign("S1", StepResult{.rc = rc, .abended = false});
        EXPECT_EQ(block.condition_ast->evaluate(results), rc == 8) << rc;
    }
    EXPECT_TRUE(compute_feasible_paths(*job).unreachable_steps.empty());
    ASSERT_EQ(block.then_steps.size(), 1u);
    EXPECT_TRUE(job->warnings.empty());
}

// A quoted value continued from column 71 keeps every column through 71,
// blanks included; a short record reads as a card padded with blanks, and
// column 72 of a longer one is no part of the value.
TEST(RealJclRecords, QuotedValueKeepsItsBlanksThroughColumn71) {
    const std::string first = "//STEP1    EXEC PGM=X,PARM='HELLO";
    const std::string blanks(71 - first.size(), ' ');
    for (const std::string& record : {first, first + blanks, first + blanks + "X"}) {
        const auto job = parse_jcl("//J        JOB\n" + record + "\n//             WORLD'\n");
        const auto steps = steps_of(*job);
        ASSERT_EQ(steps.size(), 1u);
        EXPECT_EQ(text_of(steps[0]->parameters, "PARM"), "HELLO" + blanks + "WORLD") << record;
    }
}

// The null statement ends the job: what follows it, data records and retired
// steps alike, is not read, and one warning says from where.
TEST(RealJclRecords, NullStatementEndsTheJob) {
    const auto job = parse_fixture("null_statement.jcl");
    const auto steps = steps_of(*job);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0]->program, "IEFBR14");
    EXPECT_EQ(names_of(steps[0]->dd_statements), (std::vector<std::string>{"DD1"}));
    EXPECT_EQ(job->warnings,
              (std::vector<std::string>{"Line 4: null statement ends the job; records from line 5 on ignored"}));
    // A JOB statement after it starts a second job, which is refused.
    try {
        parse_jcl(testing::read_test_data("reading/null_statement.jcl") + "//NEXTJOB  JOB (ACCT)\n");
        FAIL() << "no error";
    } catch (const JCLSyntaxError& error) {
        EXPECT_STREQ(error.what(), "Multiple JOB statements found");
        EXPECT_EQ(error.line_number(), 11);
    }
    // Before the JOB statement it ends nothing.
    EXPECT_EQ(steps_of(*parse_jcl("//\n//J JOB\n//S EXEC PGM=X\n")).size(), 1u);
}

// Data records after a step's statements with no DD of their own get the
// SYSIN DD * that z/OS supplies; before the first EXEC they are an error.
TEST(RealJclRecords, DataWithoutDdGetsSysin) {
    const auto job = parse_fixture("data_without_dd.jcl");
    const auto steps = steps_of(*job);
    ASSERT_EQ(steps.size(), 2u);
    ASSERT_EQ(names_of(steps[0]->dd_statements), (std::vector<std::string>{"SYSIN"}));
    const DDStatement& sysin = *steps[0]->dd_statements[0];
    EXPECT_EQ(sysin.inline_data, "WAIT=300");
    EXPECT_EQ(sysin.line_number, 3);
    ASSERT_NE(sysin.parameters.find("*"), nullptr);
    EXPECT_EQ(*sysin.parameters.find("*"), ParamValue(true));
    EXPECT_TRUE(steps[1]->dd_statements.empty());
    EXPECT_EQ(job->warnings, (std::vector<std::string>{
                                 "Line 3: in-stream data without a DD statement; SYSIN DD * supplied for step WAIT"}));
    // After a DD that opens no in-stream data as well.
    const auto after_dd =
        steps_of(*parse_jcl("//J JOB\n//S EXEC PGM=IDCAMS\n//F1 DD DSN=A,DISP=SHR\n  REPRO X\n  REPRO Y\n"));
    ASSERT_EQ(after_dd.size(), 1u);
    ASSERT_EQ(names_of(after_dd[0]->dd_statements), (std::vector<std::string>{"F1", "SYSIN"}));
    EXPECT_EQ(after_dd[0]->dd_statements[1]->inline_data, "  REPRO X\n  REPRO Y");
    EXPECT_THROW(parse_jcl("//J JOB\nWAIT=300\n//S EXEC PGM=X\n"), JCLSyntaxError);
}

// The records of a DD DATA block are data up to its delimiter: "//" records
// among them are neither statements nor joined as continuations.
TEST(RealJclRecords, DdDataRecordsAreNeverJoined) {
    const auto job = parse_fixture("dd_data_records.jcl");
    const auto steps = steps_of(*job);
    ASSERT_EQ(steps.size(), 1u);
    ASSERT_EQ(names_of(steps[0]->dd_statements), (std::vector<std::string>{"SYSPRINT", "SYSUT1", "SYSUT2", "SYSIN"}));
    const DDStatement& sysut1 = *steps[0]->dd_statements[1];
    EXPECT_EQ(record_count(sysut1), 3u);
    EXPECT_EQ(sysut1.inline_data,
              "//COPY     JOB (ACCT),'INNER',CLASS=A,\n//             MSGCLASS=X\n//STEP1    EXEC PGM=IEFBR14");
    EXPECT_TRUE(job->warnings.empty());
}

}  // namespace
}  // namespace tarnwick
