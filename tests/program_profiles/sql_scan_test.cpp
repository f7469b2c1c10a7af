/*
 * Checks which lines of control text count as SQL and which steps and jobs are reported as running
 * it. The tests climb in layers: plain text first, then the program name, then a step, where
 * program and DD decide how the text is read, and last a whole job. A step has SQL either because
 * statements were found in its data or because it runs a DB2 program, so many cases check the two
 * separately. Most steps are built in memory, and one job is parsed from a test data file.
 */
#include "tarnwick/program_profiles/sql_scan.hpp"

#include <gtest/gtest.h>

#include <map>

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
    // In text order and with repeats kept: two SELECT lines give two hits.
    std::vector<SQLHit> hits;
};

class DetectSqlInText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DetectSqlInText, FindsKeywordsAtLineStarts) { EXPECT_EQ(detect_sql_in_text(GetParam().text), GetParam().hits); }

// A keyword counts as a whole word at the start of a line, after white space at most, and a line
// gives one hit, so "GRANT SELECT ON T TO U" is GRANT alone. OtherLineBreaks holds one \n yet
// gives five hits, because \r, \f, \x1d and U+2028 end a line too. In StatementEnds a FROM after
// ";" or a blank record does not complete the SELECT before it, nor does a quoted 'FROM', which
// leaves the DELETE. The split "\xe9" "DROP" keeps the D out of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Lines, DetectSqlInText,
    ::testing::Values(
        TextCase{"IndentedLowerCase", "  select a, b from t", {{"SELECT", "DML"}}},
        TextCase{"ExecSqlLowerCase", "exec sql include sqlca end-exec", {{"EXEC SQL", "EMBEDDED"}}},
        TextCase{"ExecSqlTwoBlanks", "EXEC  SQL SELECT", {}},
        TextCase{"ExecSqlTab", "EXEC\tSQL SELECT", {}},
        TextCase{"LongerWords", "EXECUTE X\nSELECTED A FROM T\nBIND2 PLAN\nSELECT_X FROM T", {}},
        TextCase{"Punctuation", "DROP TABLE T;\nINSERT INTO(\nDELETE FROM T.\nCOMMENT ON COLUMN T.C IS 'X'\nCREATE VIEW(", {{"DROP", "DDL"}, {"INSERT", "DML"}, {"DELETE", "DML"}, {"COMMENT", "DDL"}, {"CREATE", "DDL"}}},
        TextCase{"WordBoundaryAnyScript", "SELECTé A FROM T\nSELECT١ A FROM T", {}},
        TextCase{"SqlComment", "  -- SELECT * FROM T\n--DROP TABLE T", {}},
        TextCase{"BlockComment", "/* x */ SELECT 1 FROM T", {}},
        TextCase{"RebindIsNotBind", "REBIND PACKAGE(X)", {{"REBIND", "UTILITY"}}},
        TextCase{"OneHitPerLine", "GRANT SELECT ON T TO U", {{"GRANT", "DCL"}}},
        TextCase{"RepeatsCount", "SELECT A FROM T\nSELECT B FROM U", {{"SELECT", "DML"}, {"SELECT", "DML"}}},
        TextCase{"EmptyAndBlank", "\n   \n\t", {}},
        TextCase{"OtherLineBreaks", "X\rSELECT 1 FROM T\fALTER TABLE T\r\nGRANT A TO B\x1dREVOKE A FROM B\u2028MERGE INTO T", {{"SELECT", "DML"}, {"ALTER", "DDL"}, {"GRANT", "DCL"}, {"REVOKE", "DCL"}, {"MERGE", "DML"}}},
        TextCase{"NoBreakSpaceIsWhiteSpace", "\u00a0\u3000update t\u00a0set a = 1", {{"UPDATE", "DML"}}},
        TextCase{"LongSCaselessMatch", "ſelect a ſrom t\nſelect a from t", {{"SELECT", "DML"}}},
        TextCase{"SortMergeIsNoSql", "  MERGE FIELDS=(1,8,CH,A)\n merge format=ch,fields=(1,8,a)\nMERGE FIELDS=COPY", {}},
        TextCase{"SqlMerge", "MERGE INTO T USING S ON (T.K = S.K)\nMERGE\nMERGE = X", {{"MERGE", "DML"}}},
        TextCase{"InvalidUtf8ReadAsLatin1", "\xa0select 1 from t\n\xe9" "DROP TABLE T\nDELETE FROM \xff", {{"SELECT", "DML"}, {"DELETE", "DML"}}},
        // A record is SQL only when it has the shape of an SQL statement;
        // a keyword followed by "=" never is.
        TextCase{"KeywordOperands", "UPDATE=YES\nDELETE=NO\n  UPDATE = YES\nGRANT=ALL\nSELECT=ALL FROM X\nBIND=N", {}},
        TextCase{"ControlWordsOfAnApplication", "SELECT ACTIVE ACCOUNTS ONLY\nCREATE REPORT\nINSERT RECORD\nDROP OLD FILES\n"
                                                "TRUNCATE=Y\nCOMMENT THIS RUN\nEXPLAIN YES\nRENAME 'A.B' 'A.C'", {}},
        TextCase{"MqUtilityCommands", "DELETE QLOCAL('PAY.REQUEST.OLD') PURGE\nALTER QLOCAL('PAY.REPLY') GET(ENABLED)", {}},
        TextCase{"Dml", "UPDATE PAY.EMP SET SALARY = 0\nUPDATE PAY.EMP E SET E.X = 1\nDELETE FROM PAY.EMP WHERE X = 1\n"
                        "INSERT INTO PAY.EMP VALUES (1)\nSELECT NAME, SALARY FROM PAY.EMP",
                 {{"UPDATE", "DML"}, {"UPDATE", "DML"}, {"DELETE", "DML"}, {"INSERT", "DML"}, {"SELECT", "DML"}}},
        TextCase{"ObjectKinds", "CREATE UNIQUE INDEX PAY.X ON PAY.EMP (ID)\nCREATE UNIQUE WHERE NOT NULL INDEX X ON T (A)\n"
                                "CREATE GLOBAL TEMPORARY TABLE T (A INT)\ncreate lob tablespace ts in db\nCREATE DATABASE DB\n"
                                "ALTER TABLESPACE DB.TS LOCKSIZE ROW\nDROP SYNONYM S\nCREATE ALIAS A FOR T\nDROP STOGROUP SG\n"
                                "CREATE PROCEDURE P\nDROP FUNCTION F\nCREATE TRIGGER TR\nALTER SEQUENCE SQ\nDROP VIEW V",
                 {{"CREATE", "DDL"}, {"CREATE", "DDL"}, {"CREATE", "DDL"}, {"CREATE", "DDL"}, {"CREATE", "DDL"},
                  {"ALTER", "DDL"}, {"DROP", "DDL"}, {"CREATE", "DDL"}, {"DROP", "DDL"}, {"CREATE", "DDL"},
                  {"DROP", "DDL"}, {"CREATE", "DDL"}, {"ALTER", "DDL"}, {"DROP", "DDL"}}},
        TextCase{"OtherStatements", "GRANT DBADM ON DATABASE DB TO PAYADM\nREVOKE SELECT ON T FROM U\nTRUNCATE TABLE T\n"
                                    "RENAME TABLE T TO U\nCOMMENT ON TABLE T IS 'X'\nBIND PACKAGE(C)\nEXPLAIN PLAN FOR X",
                 {{"GRANT", "DCL"}, {"REVOKE", "DCL"}, {"TRUNCATE", "DDL"}, {"RENAME", "DDL"}, {"COMMENT", "DDL"},
                  {"BIND", "UTILITY"}, {"EXPLAIN", "UTILITY"}}},
        // A statement runs over the records that follow it, up to a ";", a
        // blank record or the next statement.
        TextCase{"StatementOverRecords", "SELECT NAME,\n       SALARY\n  FROM PAY.EMP;\nUPDATE PAY.EMP\n   SET X = 1;\n"
                                         "DELETE -- old rows\n  FROM PAY.EMP",
                 {{"SELECT", "DML"}, {"UPDATE", "DML"}, {"DELETE", "DML"}}},
        TextCase{"StatementEnds", "SELECT ACTIVE;\nFROM X\nSELECT ACTIVE\n\nFROM T\nSELECT A\nDELETE FROM T\nSELECT 'FROM' X",
                 {{"DELETE", "DML"}}}),
    testing::CaseName());

// Every row of the keyword table: a statement of SQL shape that begins with
// the keyword in lower case, and its category.
TEST(DetectSqlInText, EveryKeywordAndCategory) {
    // Holds the rest of a statement for each keyword. The lookup below uses at(), which throws for
    // a missing key, so a keyword added to SQL_STATEMENT_PATTERNS needs an entry here as well.
    const std::map<std::string_view, std::string_view> statements{
        {"SELECT", "* FROM T"},       {"INSERT", "INTO T VALUES (1)"}, {"UPDATE", "T SET A = 1"},
        {"DELETE", "FROM T"},         {"MERGE", "INTO T USING S"},     {"CREATE", "TABLE T (A INT)"},
        {"ALTER", "TABLE T ADD B INT"}, {"DROP", "INDEX X"},           {"TRUNCATE", "TABLE T"},
        {"RENAME", "TABLE T TO U"},   {"COMMENT", "ON TABLE T IS 'X'"}, {"GRANT", "SELECT ON T TO U"},
        {"REVOKE", "SELECT ON T FROM U"}, {"BIND", "PACKAGE(C)"},      {"REBIND", "PLAN(P)"},
        {"EXPLAIN", "PLAN FOR SELECT 1 FROM T"}, {"EXEC SQL", "INCLUDE SQLCA"}};
    for (const auto& [keyword, category] : detail::SQL_STATEMENT_PATTERNS) {
        std::string line = "   ";
        // The cast matters because std::tolower is undefined for a negative char value.
        for (char c : keyword) line += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        line += " " + std::string(statements.at(keyword));
        // The SELECT row is scanned as "   select * FROM T", and the hit must carry the keyword as
        // the table spells it, in upper case.
        EXPECT_EQ(detect_sql_in_text(line), (std::vector<SQLHit>{{std::string(keyword), std::string(category)}})) << line;
    }
}

TEST(IsDb2Program, NamesAndCase) {
    EXPECT_TRUE(is_db2_program("dsntep2"));
    EXPECT_TRUE(is_db2_program("ikjeft1b"));
    // DSNTEP is accepted as a name of its own and not as a prefix, since DSNTEP3 is refused below.
    EXPECT_TRUE(is_db2_program("DSNTEP"));
    // A step may have no program, and that answers false just as an empty name does.
    EXPECT_FALSE(is_db2_program(std::optional<std::string>{}));
    EXPECT_FALSE(is_db2_program(""));
    // The name is not trimmed, so a leading blank makes it a different name.
    EXPECT_FALSE(is_db2_program(" DSNTEP2"));
    EXPECT_FALSE(is_db2_program("DSNTEP3"));
}

TEST(DetectSqlInStep, TriplesInDdOrderWithTheirNames) {
    // The dataset DD in the middle has no data to scan and leaves no trace in the result. The last
    // DD has no name, and its statements carry "" in its place.
    Step step = program_step("MYPROG", {instream_dd("IN1", "SELECT 1 FROM T"), dataset_dd("X", "A.B"),
                                        instream_dd("", "CREATE TABLE T\nINSERT INTO T")});
    const auto result = detect_sql_in_step(step);
    EXPECT_EQ(result.step_name, "STEP1");
    EXPECT_EQ(result.program, "MYPROG");
    EXPECT_FALSE(result.is_db2_program);
    EXPECT_EQ(result.sql_statements, (std::vector<SQLStatement>{{"SELECT", "DML", "IN1"},
                                                                {"CREATE", "DDL", ""},
                                                                {"INSERT", "DML", ""}}));
    // MYPROG is not a DB2 program, so this rests on the statements found alone.
    EXPECT_TRUE(result.has_sql());
    // The categories form a set: the two DML statements count once.
    EXPECT_EQ(result.sql_categories(), (std::set<std::string>{"DDL", "DML"}));
}

TEST(DetectSqlInStep, Db2ProgramWithoutDataHasSqlAndNoCategories) {
    // The program name alone makes has_sql() true, so a caller must not take it to mean that there
    // are statements or categories to read.
    const auto result = detect_sql_in_step(program_step("DSNUTILB"));
    EXPECT_TRUE(result.is_db2_program);
    EXPECT_TRUE(result.has_sql());
    EXPECT_TRUE(result.sql_categories().empty());
}

// A TSO step runs a DB2 program only when its TSO input starts a DSN session;
// is_db2_program still answers by the name.
struct TsoCase {
    const char* name;
    // The order matters: a DD without a name continues the concatenation of the DD before it.
    std::vector<std::shared_ptr<DDStatement>> dds;
    // Expected for both is_db2_program and has_sql(). They agree here because none of the rows
    // holds an SQL statement, which leaves the program as the only source.
    bool db2;
    // The default lets most rows leave the operands out.
    std::vector<std::pair<std::string, std::string>> operands = {};  // PARM, PARMDD
};

class TsoStepRunsDb2 : public ::testing::TestWithParam<TsoCase> {};

TEST_P(TsoStepRunsDb2, OnlyWhenItsInputMayStartADsnSession) {
    for (const char* program : {"IKJEFT01", "ikjeft1a", "IKJEFT1B"}) {
        // The step is new for each program name, but the DD objects are shared between the three
        // through their pointers.
        Step step = program_step(program, GetParam().dds);
        for (const auto& [keyword, value] : GetParam().operands) step.parameters.insert_or_assign(keyword, ParamValue{value});
        const auto result = detect_sql_in_step(step);
        EXPECT_EQ(result.is_db2_program, GetParam().db2) << program;
        EXPECT_EQ(result.has_sql(), GetParam().db2) << program;
        EXPECT_TRUE(is_db2_program(program));
    }
}

// Builds a SYSTSIN that has neither data nor a dataset of its own, only DDNAME=, so its input has
// to be looked up under another DD of the step.
std::shared_ptr<DDStatement> systsin_naming(const char* ddname) {
    auto systsin = std::make_shared<DDStatement>(DDStatement{.name = "SYSTSIN"});
    systsin->parameters.insert_or_assign("DDNAME", ParamValue{ddname});
    return systsin;
}

// DSN must be the first word of a command: "\tdsn" starts a session, while DSNX, DSN2 and
// 'A.B(DSN)' do not, and RUN PROGRAM without DSN is not enough. DD names match in either case, so
// PARMDD tsoparm finds TSOPARM. A dataset counts only as part of the TSO input: unnamed after
// SYSTSIN it gives true, but under STEPLIB false. When DDNAME= names a DD the step lacks, the DSN
// in the ACF2 DD is not used instead.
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
        TsoCase{"NoInput", {}, false},
        // TSO runs its PARM (or the data PARMDD names) as its first command.
        TsoCase{"DsnInParm", {instream_dd("SYSTSIN", " RUN PROGRAM(MYPGM)")}, true, {{"PARM", "DSN SYSTEM(DB2P)"}}},
        TsoCase{"OtherCommandInParm", {instream_dd("SYSTSIN", " RUN PROGRAM(MYPGM)")}, false, {{"PARM", "%MYEXEC"}}},
        TsoCase{"DsnInParmdd", {instream_dd("TSOPARM", "DSN SYSTEM(DB2P)"), instream_dd("SYSTSIN", " RUN PROGRAM(MYPGM)")},
                true, {{"PARMDD", "tsoparm"}}},
        TsoCase{"ParmddInADataset", {dataset_dd("TSOPARM", "A.PARMS"), instream_dd("SYSTSIN", " END")}, true,
                {{"PARMDD", "TSOPARM"}}},
        // A concatenation is read member by member; a dataset member may start a session.
        TsoCase{"InstreamAndDatasetConcatenated", {instream_dd("SYSTSIN", " PROFILE NOPREFIX"), dataset_dd("", "A.CMDS")}, true},
        TsoCase{"DsnInConcatenatedMember", {instream_dd("SYSTSIN", " PROFILE"), instream_dd("", " DSN SYSTEM(DB2P)")}, true},
        TsoCase{"DatasetOfTheNextDd", {instream_dd("SYSTSIN", " PROFILE"), dataset_dd("STEPLIB", "A.LOAD")}, false},
        // A DDNAME= target that the step does not have: a dummy SYSTSIN.
        TsoCase{"DdnameTargetMissing", {systsin_naming("RACF"), instream_dd("ACF2", "ACF\n SET LID\n DSN")}, false}),
    testing::CaseName());

// A utility's control statements (IDCAMS DELETE, sort MERGE FIELDS=, ICETOOL
// SELECT, IEBDG CREATE, DFHCSDUP DELETE GROUP, DBRC DELETE.LOG) are not SQL:
// steps of the utilities report none, whatever the case of the program name.
class UtilityStepHasNoSql : public ::testing::TestWithParam<std::string_view> {};

TEST_P(UtilityStepHasNoSql, ControlStatementsAreNotSql) {
    const std::string text = "  DELETE PROD.DATA PURGE\n  MERGE FIELDS=(1,8,CH,A)\n  SELECT FROM(IN) TO(OUT)\n CREATE QUANTITY=10"
                             "\n  DELETE GROUP(OLDGRP)\n  DELETE.LOG INACTIVE\n  ALTER CSD(X)";
    // Runs each program twice, as the list spells it and in lower case, because the name must be
    // matched in either case.
    for (std::string program : {std::string(GetParam()), text::lower(GetParam())}) {
        const auto result = detect_sql_in_step(sysin_step(program, text));
        EXPECT_TRUE(result.sql_statements.empty()) << program;
        // This also requires that none of these programs counts as a DB2 program, which would make
        // has_sql() true without any statement.
        EXPECT_FALSE(result.has_sql()) << program;
    }
}

// The names come straight from the list the scan is built with, so a program added there is tested
// with no change here. Each name also becomes part of a test name, which GoogleTest limits to
// letters, digits and underscores and requires to be unique within the list.
INSTANTIATE_TEST_SUITE_P(Programs, UtilityStepHasNoSql, ::testing::ValuesIn(detail::UTILITY_PROGRAMS),
                         [](const auto& info) { return std::string(info.param); });
// The second list needs its own prefix, since two instantiations of one suite may not share a
// name.
INSTANTIATE_TEST_SUITE_P(OtherPrograms, UtilityStepHasNoSql, ::testing::ValuesIn(detail::OTHER_NON_SQL_PROGRAMS),
                         [](const auto& info) { return std::string(info.param); });

// Where a program reads commands or source, only what can be SQL there counts.
struct ReadingCase {
    const char* name;
    std::string program;
    // Program and DD together decide how the text is read: SYSTSIN holds commands for a TSO
    // program but ordinary data for MYPGM.
    std::string dd_name;
    std::string text;
    std::vector<SQLHit> hits;
};

class SqlAsTheProgramReadsIt : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(SqlAsTheProgramReadsIt, OnlyWhatCanBeSqlThereCounts) {
    const auto& c = GetParam();
    // The step has this one DD, so the statements found can come from nowhere else.
    const Step step = program_step(c.program, {instream_dd(c.dd_name, c.text)});
    std::vector<SQLStatement> statements;
    // A hit is keyword and category; the step result adds the DD name, so it is filled in here to
    // make the two comparable.
    for (const auto& [keyword, category] : c.hits) statements.emplace_back(keyword, category, c.dd_name);
    EXPECT_EQ(detect_sql_in_step(step).sql_statements, statements);
}

// DELETE, RENAME and ALTER are dataset commands here, though they begin like SQL. Only BIND and
// REBIND are expected from this text, both as UTILITY.
const std::string TSO_COMMANDS =
    "DELETE 'PAY.OLD'\nRENAME 'A.B' 'A.C'\nALTER 'A.B' NEWNAME('A.D')\nALTUSER X\nDSN SYSTEM(DB2P)\n"
    "BIND PACKAGE(C) MEMBER(M)\nREBIND PLAN(P)\nEND";
// DELETE and MERGE are COBOL verbs here and must not count. The EXEC SQL line gives one EMBEDDED
// hit and no separate one for the SELECT on the same line.
const std::string COBOL_SOURCE =
    "       PROCEDURE DIVISION.\n           DELETE PAY-FILE RECORD\n           EXEC SQL SELECT 1 INTO :X FROM T\n"
    "           END-EXEC\n           MERGE WORK-FILE ON ASCENDING KEY K";

// The same words count differently by reader. "SELECT 1" is a hit for DSNTEP2, whose input is
// taken as SQL, while "SELECT 2" in the SYSIN of a TSO step is not, having no FROM. "UPDATE=YES"
// is refused even for DSNTEP2. For the compiler and the assembler EXEC SQL is the only hit, so
// DROP R12 is left out.
INSTANTIATE_TEST_SUITE_P(
    Programs, SqlAsTheProgramReadsIt,
    ::testing::Values(
        ReadingCase{"TsoCommandsAreNoSql", "IKJEFT01", "SYSTSIN", TSO_COMMANDS, {{"BIND", "UTILITY"}, {"REBIND", "UTILITY"}}},
        ReadingCase{"TsoVariantLowerCase", "ikjeft1b", "SYSTSIN", TSO_COMMANDS, {{"BIND", "UTILITY"}, {"REBIND", "UTILITY"}}},
        ReadingCase{"SqlInSysinOfTsoStep", "IKJEFT01", "SYSIN", "DELETE FROM T\nSELECT 1 FROM T\nSELECT 2",
                    {{"DELETE", "DML"}, {"SELECT", "DML"}}},
        // The SQL input of a DB2 program: every line that begins with a keyword.
        ReadingCase{"Db2ProgramInput", "DSNTEP2", "SYSIN", "SELECT 1\nDELETE PAY.OLD\nUPDATE=YES",
                    {{"SELECT", "DML"}, {"DELETE", "DML"}}},
        ReadingCase{"ApplicationControlWords", "PAYAPP", "SYSIN", "UPDATE=YES\nSELECT ACTIVE ACCOUNTS ONLY\nCREATE REPORT", {}},
        ReadingCase{"MqUtility", "CSQUTIL", "SYSIN", "DELETE QLOCAL('PAY.REQUEST.OLD') PURGE", {}},
        ReadingCase{"SystsinOfOtherProgram", "MYPGM", "SYSTSIN", "DELETE FROM T", {{"DELETE", "DML"}}},
        ReadingCase{"FtpSubcommands", "FTP", "INPUT", "delete old.file\nrename a b", {}},
        ReadingCase{"CobolSource", "IGYCRCTL", "SYSIN", COBOL_SOURCE, {{"EXEC SQL", "EMBEDDED"}}},
        ReadingCase{"AssemblerSource", "ASMA90", "SYSIN", "         DROP  R12\n         EXEC SQL DECLARE C CURSOR", {{"EXEC SQL", "EMBEDDED"}}},
        ReadingCase{"SortWithoutProfile", "SYNCSORT", "SYSIN", "  MERGE FIELDS=(1,8,CH,A)\n  INCLUDE COND=(1,1,CH,EQ,C'A')", {}}),
    testing::CaseName());

// SYSTSIN DD DDNAME=ACF2: TSO reads the ACF2 DD's data as its commands.
TEST(DetectSqlInStep, TsoInputNamedByDdname) {
    auto systsin = std::make_shared<DDStatement>(DDStatement{.name = "SYSTSIN"});
    // In lower case on purpose: it still has to find the DD named ACF2.
    systsin->parameters.insert_or_assign("DDNAME", ParamValue{"acf2"});
    const Step step = program_step("IKJEFT01", {systsin, instream_dd("ACF2", "ACF\nINSERT ROLE(X)\nDELETE USER(Y)"),
                                                 instream_dd("OTHER", "INSERT INTO T")});
    // The OTHER DD is not TSO input, so it is scanned as ordinary data and its INSERT is the one
    // that counts.
    EXPECT_EQ(detect_sql_in_step(step).sql_statements, (std::vector<SQLStatement>{{"INSERT", "DML", "OTHER"}}));
}

TEST(DetectSqlInStep, OtherProgramsAreScanned) {
    // The programs without SQL are matched by their full name: IDCAMSX is not IDCAMS, so its input
    // is scanned.
    EXPECT_EQ(detect_sql_in_step(sysin_step("IDCAMSX", "DELETE FROM A.B")).sql_statements,
              (std::vector<SQLStatement>{{"DELETE", "DML", "SYSIN"}}));
    EXPECT_EQ(detect_sql_in_step(sysin_step("DSNTEP2", "DELETE FROM T")).sql_statements,
              (std::vector<SQLStatement>{{"DELETE", "DML", "SYSIN"}}));
    // An empty name leaves the step without a program, and its data is scanned all the same.
    EXPECT_EQ(detect_sql_in_step(program_step("", {instream_dd("SYSIN", "SELECT 1 FROM T")})).sql_statements.size(), 1u);
}

// The CICS CSD and DBRC utilities' DELETE commands, an application's control
// words, the MQ utility's commands and a TSO step without a DSN session are no
// SQL; a TSO step that starts DSN (in SYSTSIN, PARM or the data PARMDD names)
// and an application's query are. The commands of a security product that a
// SYSTSIN DDNAME= does not select are neither TSO input nor SQL.
TEST(DetectSqlInJob, SqlOnlyWhereSqlRuns) {
    const auto job = parse_jcl(testing::read_test_data("program_profiles/sql_steps.jcl"));
    const auto results = detect_sql_in_job(*job);
    // An ASSERT, because the lines below index into results and must not run when the count is
    // different.
    ASSERT_EQ(results.size(), 4u);
    // The whole result is compared, so the statements left out here must be empty: this step is
    // reported for its DB2 program alone.
    EXPECT_EQ(results[0], (SQLDetectionResult{.step_name = "DB2", .program = "IKJEFT01", .is_db2_program = true}));
    // The opposite case: not a DB2 program, but reported for the one statement found in its QUERY
    // DD.
    EXPECT_EQ(results[1], (SQLDetectionResult{.step_name = "APP",
                                              .program = "MYPGM",
                                              .is_db2_program = false,
                                              .sql_statements = {{"DELETE", "DML", "QUERY"}}}));
    EXPECT_EQ(results[2], (SQLDetectionResult{.step_name = "DB2PARM", .program = "IKJEFT01", .is_db2_program = true}));
    EXPECT_EQ(results[3], (SQLDetectionResult{.step_name = "DB2PDD", .program = "IKJEFT1B", .is_db2_program = true}));
}

TEST(DetectSqlInJob, ExecutionOrderThenBeforeElseAndOnlySteps) {
    Job job;
    // Takes its arguments in the order name, program, input, while sysin_step has the name last.
    auto step = [](std::string name, std::string program, std::string sysin) {
        return std::make_shared<Step>(sysin_step(std::move(program), std::move(sysin), std::move(name)));
    };
    job.add_step(step("A", "IEFBR14", ""));
    // The block is added between A and Z, so its steps must be reached in the job's own order, the
    // THEN branch before the ELSE branch.
    auto block = std::make_shared<ConditionalBlock>();
    block->add_then_step(step("T", "MYPGM", "SELECT 1 FROM T"));
    block->add_else_step(step("E", "DSNTEP2", ""));
    job.add_step(block);
    job.add_step(step("Z", "COBPGM", "NOTHING HERE"));
    const auto results = detect_sql_in_job(job);
    // A and Z have neither SQL nor a DB2 program and are left out. T is kept for its SELECT, and E
    // for its program name although its input is empty.
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].step_name, "T");
    EXPECT_EQ(results[1].step_name, "E");
    // A job without steps gives an empty list.
    EXPECT_TRUE(detect_sql_in_job(Job{}).empty());
}

}  // namespace
}  // namespace tarnwick
