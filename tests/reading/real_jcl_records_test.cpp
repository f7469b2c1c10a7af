// Whole jobs as they come off the mainframe, read through the parse road: the
// comment field after the operands, the identification field in columns 73-80
// and statements of their own shape (IF ... THEN, ELSE, ENDIF) must leave every
// value as a mainframe programmer sees it. The jobs are under tests/data/reading.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/test_paths.hpp"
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
    ASSERT_EQ(job->conditionals.size(), 1u);
    const ConditionalBlock& block = *job->conditionals[0];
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

}  // namespace
}  // namespace tarnwick
