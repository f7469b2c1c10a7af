#include "tarnwick/program_profiles/sql_scan.hpp"

#include <gtest/gtest.h>

#include "profile_steps.hpp"
#include "support/case_name.hpp"
#include "support/test_paths.hpp"
#include "tarnwick/parse.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

using testing::dataset_dd;
using testing::instream_dd;
using testing::program_step;
using testing::sysin_step;

struct TextCase {
    const char* name;
    std::string text;
    std::vector<SQLHit> hits;
};

class DetectSqlInText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DetectSqlInText, FindsKeywordsAtLineStarts) { EXPECT_EQ(detect_sql_in_text(GetParam().text), GetParam().hits); }

INSTANTIATE_TEST_SUITE_P(
    Lines, DetectSqlInText,
    ::testing::Values(
        TextCase{"IndentedLowerCase", "  select a, b from t", {{"SELECT", "DML"}}},
        TextCase{"ExecSqlLowerCase", "exec sql include sqlca end-exec", {{"EXEC SQL", "EMBEDDED"}}},
        TextCase{"ExecSqlTwoBlanks", "EXEC  SQL SELECT", {}},
        TextCase{"ExecSqlTab", "EXEC\tSQL SELECT", {}},
        TextCase{"LongerWords", "EXECUTE X\nSELECTED\nBIND2 P\nSELECT_X", {}},
        TextCase{"Punctuation", "DROP;\nINSERT\nDELETE.\nCOMMENT-ON\nCREATE(", {{"DROP", "DDL"}, {"INSERT", "DML"}, {"DELETE", "DML"}, {"COMMENT", "DDL"}, {"CREATE", "DDL"}}},
        TextCase{"WordBoundaryAnyScript", "SELECTé\nSELECT١", {}},
        TextCase{"SqlComment", "  -- SELECT * FROM T\n--DROP", {}},
        TextCase{"BlockComment", "/* x */ SELECT 1", {}},
        TextCase{"RebindIsNotBind", "REBIND PACKAGE(X)", {{"REBIND", "UTILITY"}}},
        TextCase{"OneHitPerLine", "GRANT SELECT ON T TO U", {{"GRANT", "DCL"}}},
        TextCase{"RepeatsCount", "SELECT 1\nSELECT 2", {{"SELECT", "DML"}, {"SELECT", "DML"}}},
        TextCase{"EmptyAndBlank", "\n   \n\t", {}},
        TextCase{"OtherLineBreaks", "X\rSELECT 1\fALTER T\r\nGRANT\x1dREVOKE\u2028MERGE", {{"SELECT", "DML"}, {"ALTER", "DDL"}, {"GRANT", "DCL"}, {"REVOKE", "DCL"}, {"MERGE", "DML"}}},
        TextCase{"NoBreakSpaceIsWhiteSpace", "\u00a0\u3000update t", {{"UPDATE", "DML"}}},
        TextCase{"LongSCaselessMatch", "ſelect 1", {{"SELECT", "DML"}}},
        TextCase{"SortMergeIsNoSql", "  MERGE FIELDS=(1,8,CH,A)\n merge format=ch,fields=(1,8,a)\nMERGE FIELDS=COPY", {}},
        TextCase{"SqlMerge", "MERGE INTO T USING S ON (T.K = S.K)\nMERGE\nMERGE = X", {{"MERGE", "DML"}, {"MERGE", "DML"}, {"MERGE", "DML"}}},
        TextCase{"InvalidUtf8ReadAsLatin1", "\xa0select 1\n\xe9" "DROP T\nDELETE \xff", {{"SELECT", "DML"}, {"DELETE", "DML"}}}),
    testing::CaseName());

// Every row of the keyword table: the keyword in lower case, its category.
TEST(DetectSqlInText, EveryKeywordAndCategory) {
    for (const auto& [keyword, category] : detail::SQL_STATEMENT_PATTERNS) {
        std::string line = "   ";
        for (char c : keyword) line += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        line += " x";
        EXPECT_EQ(detect_sql_in_text(line), (std::vector<SQLHit>{{std::string(keyword), std::string(category)}})) << line;
    }
}

TEST(IsDb2Program, NamesAndCase) {
    EXPECT_TRUE(is_db2_program("dsntep2"));
    EXPECT_TRUE(is_db2_program("ikjeft1b"));
    EXPECT_TRUE(is_db2_program("DSNTEP"));
    EXPECT_FALSE(is_db2_program(std::optional<std::string>{}));
    EXPECT_FALSE(is_db2_program(""));
    EXPECT_FALSE(is_db2_program(" DSNTEP2"));
    EXPECT_FALSE(is_db2_program("DSNTEP3"));
}

TEST(DetectSqlInStep, TriplesInDdOrderWithTheirNames) {
    Step step = program_step("MYPROG", {instream_dd("IN1", "SELECT 1"), dataset_dd("X", "A.B"),
                                        instream_dd("", "CREATE TABLE T\nINSERT INTO T")});
    const auto result = detect_sql_in_step(step);
    EXPECT_EQ(result.step_name, "STEP1");
    EXPECT_EQ(result.program, "MYPROG");
    EXPECT_FALSE(result.is_db2_program);
    EXPECT_EQ(result.sql_statements, (std::vector<SQLStatement>{{"SELECT", "DML", "IN1"},
                                                                {"CREATE", "DDL", ""},
                                                                {"INSERT", "DML", ""}}));
    EXPECT_TRUE(result.has_sql());
    EXPECT_EQ(result.sql_categories(), (std::set<std::string>{"DDL", "DML"}));
}

TEST(DetectSqlInStep, Db2ProgramWithoutDataHasSqlAndNoCategories) {
    const auto result = detect_sql_in_step(program_step("DSNUTILB"));
    EXPECT_TRUE(result.is_db2_program);
    EXPECT_TRUE(result.has_sql());
    EXPECT_TRUE(result.sql_categories().empty());
}

// A TSO step runs a DB2 program only when its TSO input starts a DSN session;
// is_db2_program still answers by the name.
struct TsoCase {
    const char* name;
    std::vector<std::shared_ptr<DDStatement>> dds;
    bool db2;
};

class TsoStepRunsDb2 : public ::testing::TestWithParam<TsoCase> {};

TEST_P(TsoStepRunsDb2, OnlyWhenItsInputMayStartADsnSession) {
    for (const char* program : {"IKJEFT01", "ikjeft1a", "IKJEFT1B"}) {
        const auto result = detect_sql_in_step(program_step(program, GetParam().dds));
        EXPECT_EQ(result.is_db2_program, GetParam().db2) << program;
        EXPECT_EQ(result.has_sql(), GetParam().db2) << program;
        EXPECT_TRUE(is_db2_program(program));
    }
}

std::shared_ptr<DDStatement> systsin_naming(const char* ddname) {
    auto systsin = std::make_shared<DDStatement>(DDStatement{.name = "SYSTSIN"});
    systsin->parameters.insert_or_assign("DDNAME", ParamValue{ddname});
    return systsin;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, TsoStepRunsDb2,
    ::testing::Values(
        TsoCase{"DsnSession", {instream_dd("SYSTSIN", " DSN SYSTEM(DB2P)\n RUN PROGRAM(PAYPGM) PLAN(PAY)\n END")}, true},
        TsoCase{"DsnAloneLowerCase", {instream_dd("systsin", "  PROFILE NOPREFIX\n\tdsn\n END")}, true},
        TsoCase{"DsnAbbreviated", {instream_dd("SYSTSIN", "DSN S(DB2P)")}, true},
        TsoCase{"InputNamedByDdname", {systsin_naming("CMDS"), instream_dd("CMDS", "DSN SYSTEM(DB2P)")}, true},
        TsoCase{"TsoCommandsOnly", {instream_dd("SYSTSIN", "  ALLOC FI(X) DA('A.B') SHR\n  %MYEXEC")}, false},
        TsoCase{"OtherWordsOnly", {instream_dd("SYSTSIN", "DSNX SYSTEM(DB2P)\nEXEC 'A.B(DSN)'\nDSN2")}, false},
        TsoCase{"DsnOutsideTsoInput", {instream_dd("SYSTSIN", "%MYEXEC"), instream_dd("SYSIN", "DSN SYSTEM(DB2P)")}, false},
        // Commands kept in a dataset are not read: the step may start a DSN session.
        TsoCase{"InputInADataset", {dataset_dd("SYSTSIN", "A.CMDS(DSN)")}, true},
        TsoCase{"NoInput", {}, false}),
    testing::CaseName());

// A utility's control statements (IDCAMS DELETE, sort MERGE FIELDS=, ICETOOL
// SELECT, IEBDG CREATE, DFHCSDUP DELETE GROUP, DBRC DELETE.LOG) are not SQL:
// steps of the utilities report none, whatever the case of the program name.
class UtilityStepHasNoSql : public ::testing::TestWithParam<std::string_view> {};

TEST_P(UtilityStepHasNoSql, ControlStatementsAreNotSql) {
    const std::string text = "  DELETE PROD.DATA PURGE\n  MERGE FIELDS=(1,8,CH,A)\n  SELECT FROM(IN) TO(OUT)\n CREATE QUANTITY=10"
                             "\n  DELETE GROUP(OLDGRP)\n  DELETE.LOG INACTIVE\n  ALTER CSD(X)";
    for (std::string program : {std::string(GetParam()), text::lower(GetParam())}) {
        const auto result = detect_sql_in_step(sysin_step(program, text));
        EXPECT_TRUE(result.sql_statements.empty()) << program;
        EXPECT_FALSE(result.has_sql()) << program;
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, UtilityStepHasNoSql, ::testing::ValuesIn(detail::UTILITY_PROGRAMS),
                         [](const auto& info) { return std::string(info.param); });
INSTANTIATE_TEST_SUITE_P(OtherPrograms, UtilityStepHasNoSql, ::testing::ValuesIn(detail::OTHER_NON_SQL_PROGRAMS),
                         [](const auto& info) { return std::string(info.param); });

// Where a program reads commands or source, only what can be SQL there counts.
struct ReadingCase {
    const char* name;
    std::string program;
    std::string dd_name;
    std::string text;
    std::vector<SQLHit> hits;
};

class SqlAsTheProgramReadsIt : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(SqlAsTheProgramReadsIt, OnlyWhatCanBeSqlThereCounts) {
    const auto& c = GetParam();
    const Step step = program_step(c.program, {instream_dd(c.dd_name, c.text)});
    std::vector<SQLStatement> statements;
    for (const auto& [keyword, category] : c.hits) statements.emplace_back(keyword, category, c.dd_name);
    EXPECT_EQ(detect_sql_in_step(step).sql_statements, statements);
}

const std::string TSO_COMMANDS =
    "DELETE 'PAY.OLD'\nRENAME 'A.B' 'A.C'\nALTER 'A.B' NEWNAME('A.D')\nALTUSER X\nDSN SYSTEM(DB2P)\n"
    "BIND PACKAGE(C) MEMBER(M)\nREBIND PLAN(P)\nEND";
const std::string COBOL_SOURCE =
    "       PROCEDURE DIVISION.\n           DELETE PAY-FILE RECORD\n           EXEC SQL SELECT 1 INTO :X FROM T\n"
    "           END-EXEC\n           MERGE WORK-FILE ON ASCENDING KEY K";

INSTANTIATE_TEST_SUITE_P(
    Programs, SqlAsTheProgramReadsIt,
    ::testing::Values(
        ReadingCase{"TsoCommandsAreNoSql", "IKJEFT01", "SYSTSIN", TSO_COMMANDS, {{"BIND", "UTILITY"}, {"REBIND", "UTILITY"}}},
        ReadingCase{"TsoVariantLowerCase", "ikjeft1b", "SYSTSIN", TSO_COMMANDS, {{"BIND", "UTILITY"}, {"REBIND", "UTILITY"}}},
        ReadingCase{"SqlInSysinOfTsoStep", "IKJEFT01", "SYSIN", "DELETE FROM T\nSELECT 1", {{"DELETE", "DML"}, {"SELECT", "DML"}}},
        ReadingCase{"SystsinOfOtherProgram", "MYPGM", "SYSTSIN", "DELETE FROM T", {{"DELETE", "DML"}}},
        ReadingCase{"FtpSubcommands", "FTP", "INPUT", "delete old.file\nrename a b", {}},
        ReadingCase{"CobolSource", "IGYCRCTL", "SYSIN", COBOL_SOURCE, {{"EXEC SQL", "EMBEDDED"}}},
        ReadingCase{"AssemblerSource", "ASMA90", "SYSIN", "         DROP  R12\n         EXEC SQL DECLARE C CURSOR", {{"EXEC SQL", "EMBEDDED"}}},
        ReadingCase{"SortWithoutProfile", "SYNCSORT", "SYSIN", "  MERGE FIELDS=(1,8,CH,A)\n  INCLUDE COND=(1,1,CH,EQ,C'A')", {}}),
    testing::CaseName());

// SYSTSIN DD DDNAME=ACF2: TSO reads the ACF2 DD's data as its commands.
TEST(DetectSqlInStep, TsoInputNamedByDdname) {
    auto systsin = std::make_shared<DDStatement>(DDStatement{.name = "SYSTSIN"});
    systsin->parameters.insert_or_assign("DDNAME", ParamValue{"acf2"});
    const Step step = program_step("IKJEFT01", {systsin, instream_dd("ACF2", "ACF\nINSERT ROLE(X)\nDELETE USER(Y)"),
                                                 instream_dd("OTHER", "INSERT INTO T")});
    EXPECT_EQ(detect_sql_in_step(step).sql_statements, (std::vector<SQLStatement>{{"INSERT", "DML", "OTHER"}}));
}

TEST(DetectSqlInStep, OtherProgramsAreScanned) {
    EXPECT_EQ(detect_sql_in_step(sysin_step("IDCAMSX", "DELETE A.B")).sql_statements,
              (std::vector<SQLStatement>{{"DELETE", "DML", "SYSIN"}}));
    EXPECT_EQ(detect_sql_in_step(sysin_step("DSNTEP2", "DELETE FROM T")).sql_statements,
              (std::vector<SQLStatement>{{"DELETE", "DML", "SYSIN"}}));
    EXPECT_EQ(detect_sql_in_step(program_step("", {instream_dd("SYSIN", "SELECT 1")})).sql_statements.size(), 1u);
}

// The CICS CSD and DBRC utilities' DELETE commands and a TSO step without a DSN
// session are no SQL; a TSO step that starts DSN and an application's query are.
TEST(DetectSqlInJob, SqlOnlyWhereSqlRuns) {
    const auto job = parse_jcl(testing::read_test_data("program_profiles/sql_steps.jcl"));
    const auto results = detect_sql_in_job(*job);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], (SQLDetectionResult{.step_name = "DB2", .program = "IKJEFT01", .is_db2_program = true}));
    EXPECT_EQ(results[1], (SQLDetectionResult{.step_name = "APP",
                                              .program = "MYPGM",
                                              .is_db2_program = false,
                                              .sql_statements = {{"DELETE", "DML", "QUERY"}}}));
}

TEST(DetectSqlInJob, ExecutionOrderThenBeforeElseAndOnlySteps) {
    Job job;
    auto step = [](std::string name, std::string program, std::string sysin) {
        return std::make_shared<Step>(sysin_step(std::move(program), std::move(sysin), std::move(name)));
    };
    job.add_step(step("A", "IEFBR14", ""));
    auto block = std::make_shared<ConditionalBlock>();
    block->add_then_step(step("T", "MYPGM", "SELECT 1"));
    block->add_else_step(step("E", "DSNTEP2", ""));
    job.add_step(block);
    job.add_step(step("Z", "COBPGM", "NOTHING HERE"));
    const auto results = detect_sql_in_job(job);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].step_name, "T");
    EXPECT_EQ(results[1].step_name, "E");
    EXPECT_TRUE(detect_sql_in_job(Job{}).empty());
}

}  // namespace
}  // namespace tarnwick
