// A statement with symbols reads as its equivalent JCL written without them:
// symbols are substituted in the statement's text and the operands are read
// afterwards, in job steps, procedure steps, override DDs, IF statements and
// on the parsed job; values reach nested procedures as z/OS passes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/case_name.hpp"
#include "tarnwick/checks/validators.hpp"
#include "tarnwick/conditions/rc_paths.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/parse.hpp"
#include "tarnwick/support/repr.hpp"

namespace tarnwick {
namespace {

// Writes each operand as its keyword and its value turned back into JCL text, in the order in
// which the map yields them. Operands that were read into different values therefore show as
// different text in the dumps being compared.
void dump_operands(std::ostringstream& out, const ParamMap& parameters) {
    for (const auto& [key, value] : parameters) out << " " << key << "=" << param_to_jcl(value);
}

// Where a statement was read: its line, and the member when not the job's own text.
void dump_place(std::ostringstream& out, int line_number, const std::string& source_name) {
    // The line number is part of the compared text, so a statement that shows in a dump must stand
    // on the same line in both JCL texts of a case. The member is added just when source_name is
    // not empty.
    out << " line=" << line_number << (source_name.empty() ? "" : " member=" + source_name);
}

// Puts one step on a line, followed by one indented line for each of its DDs. A program,
// procedure, dataset name, disposition or in-stream data that is absent prints as "-", so an
// operand lost in one of the two texts shows as a difference.
void dump_step(std::ostringstream& out, const Step& step) {
    out << "STEP " << step.name << " pgm=" << step.program.value_or("-") << " proc=" << step.procedure.value_or("-");
    dump_place(out, step.line_number, step.source_name);
    dump_operands(out, step.parameters);
    out << "\n";
    for (const auto& dd : step.dd_statements) {
        out << "  DD " << dd->name << " dsn=" << dd->dataset_name.value_or("-")
            << " disp=" << (dd->disposition ? param_to_jcl(*dd->disposition) : "-");
        dump_place(out, dd->line_number, dd->source_name);
        dump_operands(out, dd->parameters);
        out << " data=" << (dd->inline_data ? repr(*dd->inline_data) : "-") << "\n";
    }
}

// IF statements (condition and whether it was read), steps, programs,
// procedures, operands and DDs (name, dataset, disposition, operands,
// in-stream data), each with its line and member, one line each, in order.
void dump(std::ostringstream& out, const StepList& steps) {
    // Walks the list in its own order and calls itself for both branches of an IF, so steps in
    // nested blocks appear where they would stand in the job.
    for (const auto& entry : steps) {
        if (const auto* step = std::get_if<std::shared_ptr<Step>>(&entry)) {
            dump_step(out, **step);
            continue;
        }
        // An entry that is not a step must be a conditional block: std::get throws
        // std::bad_variant_access for another kind, so such an entry fails the test and is not
        // dropped from the dump in silence.
        const auto& block = *std::get<std::shared_ptr<ConditionalBlock>>(entry);
        // condition_ast is null when the condition could not be read. Printing that beside the
        // text tells apart two IFs whose text agrees but of which one was not understood.
        out << "IF " << block.condition << (block.condition_ast ? " read" : " unread");
        dump_place(out, block.line_number, block.source_name);
        out << "\n";
        dump(out, block.then_steps);
        // ELSE is written even when else_steps is empty. Nested blocks are not indented, so the
        // ELSE and ENDIF lines are what marks where each branch ends.
        out << "ELSE\n";
        dump(out, block.else_steps);
        out << "ENDIF\n";
    }
}

// The job's steps (see above), then its warnings.
std::string dump(const Job& job) {
    // Warnings join the dump, so two texts count as equivalent only when they also give the same
    // warnings, with the same line numbers, in the same order.
    std::ostringstream out;
    dump(out, job.steps);
    for (const auto& warning : job.warnings) out << "WARNING " << warning << "\n";
    return out.str();
}

// Dumps the job straight after the parse, before procedure calls are expanded; what it shows of
// symbols is what the parse alone put in.
std::string parsed(const std::string& jcl) { return dump(*parse_jcl(jcl)); }
// Dumps the job after parse and expansion with the default options. An exception from either step
// is not caught here and fails the test that called it.
std::string expanded(const std::string& jcl) { return dump(*explode_job(*parse_jcl(jcl))); }

// Both texts are whole jobs, with the JOB statement included. The second one spells out what the
// first should become once its symbols have their values.
struct EquivalentCase {
    std::string name;
    std::string with_symbols;
    std::string equivalent;
};

// GoogleTest finds this operator by argument-dependent lookup and prints the case's name with it,
// where it would otherwise dump the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const EquivalentCase& c) { return out << c.name; }

// Procedure symbols are put in by expansion.
class EquivalentJcl : public ::testing::TestWithParam<EquivalentCase> {};

// Compares two dumps with each other and not with a fixed text, so what a case proves rests on its
// equivalent JCL being written out correctly.
TEST_P(EquivalentJcl, ExpandsAsTheJclWrittenWithoutSymbols) {
    EXPECT_EQ(expanded(GetParam().with_symbols), expanded(GetParam().equivalent));
}

// Job-level SET values are put in by the parse already.
class SetValuesEquivalentJcl : public ::testing::TestWithParam<EquivalentCase> {};

TEST_P(SetValuesEquivalentJcl, ParsesAsTheJclWrittenWithoutSymbols) {
    EXPECT_EQ(parsed(GetParam().with_symbols), parsed(GetParam().equivalent));
}

// Runs the same cases on through expansion. Values that the parse has already put in must come out
// of it unchanged: PARM='A&&B', for example, must not have its "&&" reduced by a second pass.
TEST_P(SetValuesEquivalentJcl, ExpandsAsTheJclWrittenWithoutSymbols) {
    EXPECT_EQ(expanded(GetParam().with_symbols), expanded(GetParam().equivalent));
}

const std::string JOB = "//J JOB 1\n";

// A job (with the SET statements `job_sets`) whose call of OUTER (with
// `call_values`) reaches, through OUTER's call of INNER, PARM=&PVAL in INNER;
// OUTER has the defaults `defaults` and the body SET statements `body_sets`.
std::string nested_parm(const std::string& defaults, const std::string& body_sets, const std::string& call_values,
                        const std::string& job_sets = "") {
    // The arguments are joined as they stand: job_sets and body_sets must be empty or end with a
    // newline, and call_values must be empty or begin with a comma. ",PVAL=EXEC0" makes the last
    // record "//RUNIT EXEC OUTER,PVAL=EXEC0".
    return JOB + job_sets + "//OUTER PROC " + defaults + "\n" + body_sets + "//S1 EXEC INNER\n// PEND\n//INNER PROC\n" +
           "//RUN EXEC PGM=X,PARM=&PVAL\n// PEND\n//RUNIT EXEC OUTER" + call_values + "\n";
}

// A comment record in place of each record of `statements`: the equivalent
// JCL keeps the lines of the JCL with symbols.
std::string as_comments(const std::string& statements) {
    std::string comments;
    for (const char c : statements)
        if (c == '\n') comments += "//*\n";
    return comments;
}

std::string nested_parm_equivalent(const std::string& parm, const std::string& body_sets = "",
                                   const std::string& job_sets = "") {
    return JOB + as_comments(job_sets) + "//OUTER PROC\n" + as_comments(body_sets) +
           "//S1 EXEC INNER\n// PEND\n//INNER PROC\n//RUN EXEC PGM=X,PARM=" + parm + "\n// PEND\n//RUNIT EXEC OUTER\n";
}

// The value goes in just as given, so the caller writes the apostrophes that a value with commas
// or equal signs needs. &OUT is the whole operand field of REPORT: OUT='DSN=APP.RPT.KEEP,DISP=SHR'
// has to turn into two separate operands, not one long value.
std::string report_proc(const std::string& value) {
    return JOB + "//P PROC OUT=" + value +
           "\n//S EXEC PGM=RPT\n//REPORT DD &OUT\n// PEND\n//C EXEC P\n";
}

std::string report_proc_equivalent(const std::string& operands) {
    return JOB + "//P PROC\n//S EXEC PGM=RPT\n//REPORT DD " + operands + "\n// PEND\n//C EXEC P\n";
}

// In IbmNestedProcedures the call in PROC1 gives A=ABC and B=DEF, and the outer call's C=789 beats
// the default GHI. In &A..&B the first period ends the symbol's name and the second stays, which
// gives ABC.DEF. In InnerDefaultOverOuterValue the default PVAL=IN of INNER beats the OUT that was
// given to OUTER. In IbmApostropheAndAmpersandRules each doubled apostrophe or ampersand in a
// value becomes one, so WHAT''''S gives WHAT''S and &&&&TEMP1 gives &&TEMP1.
INSTANTIATE_TEST_SUITE_P(
    Statements, EquivalentJcl,
    ::testing::Values(
        EquivalentCase{"SysoutFromDefault", report_proc("'SYSOUT=*'"), report_proc_equivalent("SYSOUT=*")},
        EquivalentCase{"DatasetFromDefault", report_proc("'DSN=APP.RPT.KEEP,DISP=SHR'"),
                       report_proc_equivalent("DSN=APP.RPT.KEEP,DISP=SHR")},
        EquivalentCase{"DummyFromDefault", report_proc("DUMMY"), report_proc_equivalent("DUMMY")},
        EquivalentCase{"DummyBeforeDsn",
                       JOB + "//P PROC DUMMY='DUMMY,',HLQ=PAY\n//S EXEC PGM=X\n//IN DD &DUMMY.DSN=&HLQ..IN,\n"
                             "//  DISP=SHR\n// PEND\n//C EXEC P\n",
                       JOB + "//P PROC\n//S EXEC PGM=X\n//IN DD DUMMY,DSN=PAY.IN,DISP=SHR\n// PEND\n//C EXEC P\n"},
        EquivalentCase{"NullDummyBeforeDsn",
                       JOB + "//P PROC DUMMY=,HLQ=PAY\n//S EXEC PGM=X\n//IN DD &DUMMY.DSN=&HLQ..IN,\n"
                             "//  DISP=SHR\n// PEND\n//C EXEC P\n",
                       JOB + "//P PROC\n//S EXEC PGM=X\n//IN DD DSN=PAY.IN,DISP=SHR\n// PEND\n//C EXEC P\n"},
        EquivalentCase{"IbmApostropheAndAmpersandRules",
                       JOB + "//EXAMPLE PROC SYM1='WHAT''''S UP',SYM3=&&&&TEMP1\n//S EXEC PGM=X,PARM='&SYM1'\n"
                             "//T DD DSN=&SYM3,DISP=(NEW,PASS)\n// PEND\n//C EXEC EXAMPLE\n",
                       JOB + "//EXAMPLE PROC\n//S EXEC PGM=X,PARM='WHAT''S UP'\n"
                             "//T DD DSN=&&TEMP1,DISP=(NEW,PASS)\n// PEND\n//C EXEC EXAMPLE\n"},
        EquivalentCase{"CallValueHoldsOperands",
                       JOB + "//P PROC\n//S EXEC PGM=X\n//O DD &OUT\n// PEND\n//C EXEC P,OUT='DSN=A.B,DISP=OLD'\n",
                       JOB + "//P PROC\n//S EXEC PGM=X\n//O DD DSN=A.B,DISP=OLD\n// PEND\n//C EXEC P\n"},
        EquivalentCase{"CallValueInApostrophesKeepsItsDoubleAmpersand",
                       JOB + "//P PROC A=\n//S EXEC PGM=P,PARM='&A'\n// PEND\n//C EXEC P,A='X&&Y'\n",
                       JOB + "//P PROC A=\n//S EXEC PGM=P,PARM='&A'\n// PEND\n//C EXEC P,A=X&&&&Y\n"},
        EquivalentCase{"OverrideDdWithSymbolValue",
                       JOB + "//P PROC\n//S EXEC PGM=X\n//O DD DSN=A.B,DISP=SHR\n// PEND\n"
                             "//C EXEC P,KEEP='SYSOUT=A'\n//S.O DD &KEEP\n",
                       JOB + "//P PROC\n//S EXEC PGM=X\n//O DD DSN=A.B,DISP=SHR\n// PEND\n"
                             "//C EXEC P\n//S.O DD SYSOUT=A\n"},
        EquivalentCase{"IbmNestedProcedures",
                       JOB + "//SET1 SET A=123,B=456\n//PROC1 PROC A=234,C=GHI\n//PSTEP1 EXEC PROC=PROC2,A=ABC,B=DEF\n"
                             "// PEND\n//PROC2 PROC\n//P2STEP1 EXEC PGM=IEBGENER\n//SYSUT1 DD DSN=&A..&B,DISP=SHR\n"
                             "//SYSUT2 DD SYSOUT=A,DCB=LRECL=&C\n// PEND\n//STEP1 EXEC PROC=PROC1,A=,C=789\n",
                       JOB + "//*\n//PROC1 PROC\n//PSTEP1 EXEC PROC=PROC2\n// PEND\n//PROC2 PROC\n"
                             "//P2STEP1 EXEC PGM=IEBGENER\n//SYSUT1 DD DSN=ABC.DEF,DISP=SHR\n"
                             "//SYSUT2 DD SYSOUT=A,DCB=LRECL=789\n// PEND\n//STEP1 EXEC PROC=PROC1\n"},
        EquivalentCase{"OuterCallValueReachesNestedProcedure", nested_parm("", "", ",PVAL=EXEC0"),
                       nested_parm_equivalent("EXEC0")},
        EquivalentCase{"OuterDefaultReachesNestedProcedure", nested_parm("PVAL=DFLT", "", ""),
                       nested_parm_equivalent("DFLT")},
        EquivalentCase{"OuterBodySetReachesNestedProcedure", nested_parm("", "// SET PVAL=BODY\n", ""),
                       nested_parm_equivalent("BODY", "// SET PVAL=BODY\n")},
        EquivalentCase{"OuterCallValueOverOuterBodySet", nested_parm("", "// SET PVAL=BODY\n", ",PVAL=EXEC0"),
                       nested_parm_equivalent("EXEC0", "// SET PVAL=BODY\n")},
        EquivalentCase{"JobSetReachesNestedProcedure", nested_parm("", "", "", "// SET PVAL=JOBSET\n"),
                       nested_parm_equivalent("JOBSET", "", "// SET PVAL=JOBSET\n")},
        EquivalentCase{"InnerDefaultOverOuterValue",
                       JOB + "//OUTER PROC\n//S1 EXEC INNER\n// PEND\n//INNER PROC PVAL=IN\n"
                             "//RUN EXEC PGM=X,PARM=&PVAL\n// PEND\n//RUNIT EXEC OUTER,PVAL=OUT\n",
                       nested_parm_equivalent("IN")},
        EquivalentCase{"InStreamDataKeepsItsAmpersands",
                       JOB + "//P PROC CLS=A\n//S EXEC PGM=X\n//IN DD *\nCLASS &CLS\n/*\n//O DD SYSOUT=&CLS\n"
                             "// PEND\n//C EXEC P\n",
                       JOB + "//P PROC\n//S EXEC PGM=X\n//IN DD *\nCLASS &CLS\n/*\n//O DD SYSOUT=A\n"
                             "// PEND\n//C EXEC P\n"},
        EquivalentCase{"IfStatementInProcedure",
                       JOB + "//P PROC STP=LOAD\n//LOAD EXEC PGM=X\n// IF (&STP..RC = 0 & &STP..RC > 4) THEN\n"
                             "//T EXEC PGM=Y\n// ENDIF\n// PEND\n//C EXEC P\n",
                       JOB + "//P PROC\n//LOAD EXEC PGM=X\n// IF (LOAD.RC = 0 & LOAD.RC > 4) THEN\n"
                             "//T EXEC PGM=Y\n// ENDIF\n// PEND\n//C EXEC P\n"}),
    testing::CaseName());

// An equivalent keeps its SET, or puts a comment record in its place, so that the lines agree. In
// SymbolsOfOneStatementTogether A holds "&B" and B holds "X", so '&A.&B' gives '&BX'; substituting
// the result once more would wrongly replace the &B that came from A. In BlankInValueEndsTheField
// the operand field becomes "IEFBR14 NOTE,TIME=5" after PGM=, so everything from the blank on,
// TIME included, is a remark.
INSTANTIATE_TEST_SUITE_P(
    Statements, SetValuesEquivalentJcl,
    ::testing::Values(
        EquivalentCase{"DcbSubparameterFromSet",
                       JOB + "// SET GDG='GDG,'\n//S EXEC PGM=X\n//O DD DSN=A.B,DCB=(&GDG.RECFM=FB,LRECL=750)\n",
                       JOB + "// SET GDG='GDG,'\n//S EXEC PGM=X\n//O DD DSN=A.B,DCB=(GDG,RECFM=FB,LRECL=750)\n"},
        EquivalentCase{"OperandAddedAfterSpace",
                       JOB + "// SET VOLS=',VOL=SER=ARC001'\n//S EXEC PGM=X\n//O DD DSN=A.B,SPACE=(TRK,1)&VOLS\n",
                       JOB + "// SET VOLS=',VOL=SER=ARC001'\n//S EXEC PGM=X\n//O DD DSN=A.B,SPACE=(TRK,1),"
                             "VOL=SER=ARC001\n"},
        EquivalentCase{"BlankInValueEndsTheField",
                       JOB + "// SET PG='IEFBR14 NOTE'\n//S9 EXEC PGM=&PG,TIME=5\n",
                       JOB + "// SET PG='IEFBR14 NOTE'\n//S9 EXEC PGM=IEFBR14\n"},
        EquivalentCase{"SymbolsOfOneStatementTogether",
                       JOB + "// SET A=&&B,B=X\n//S EXEC PGM=P,PARM='&A.&B'\n",
                       JOB + "// SET A=&&B,B=X\n//S EXEC PGM=P,PARM='&BX'\n"},
        EquivalentCase{"SetValueInApostrophesKeepsItsDoubleAmpersand",
                       JOB + "// SET A='X&&Y'\n//S EXEC PGM=P,PARM='&A'\n",
                       JOB + "// SET A=X&&&&Y\n//S EXEC PGM=P,PARM='&A'\n"},
        EquivalentCase{"TemporaryNameThroughSetValue",
                       JOB + "// SET T=&&&&TMP1\n//S EXEC PGM=X\n//O DD DSN=&T,DISP=(NEW,PASS)\n",
                       JOB + "//*\n//S EXEC PGM=X\n//O DD DSN=&&TMP1,DISP=(NEW,PASS)\n"},
        EquivalentCase{"ParmDoubleAmpersandThroughValue",
                       JOB + "// SET P='A&&B'\n//S EXEC PGM=X,PARM='&P'\n",
                       JOB + "//*\n//S EXEC PGM=X,PARM='A&&B'\n"},
        EquivalentCase{"IfStatementFromSet",
                       JOB + "// SET STP=LOAD\n//LOAD EXEC PGM=X\n// IF (&STP..RC = 0 & &STP..RC > 4) THEN\n"
                             "//T EXEC PGM=Y\n// ENDIF\n",
                       JOB + "//*\n//LOAD EXEC PGM=X\n// IF (LOAD.RC = 0 & LOAD.RC > 4) THEN\n//T EXEC PGM=Y\n"
                             "// ENDIF\n"}),
    testing::CaseName());

// A value enclosed in apostrophes keeps its "&&"; one written without them
// has each "&&" made "&", whether a SET, a PROC default, a call or a SET in
// the procedure body gives it.
struct QuotingCase {
    // The jcl field leaves out the JOB statement, which the test puts in front. The parm field is
    // the expected value without enclosing apostrophes.
    std::string name;
    std::string jcl;
    std::string parm;
};

std::ostream& operator<<(std::ostream& out, const QuotingCase& c) { return out << c.name; }

class DoubleAmpersandInValue : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(DoubleAmpersandInValue, StaysOnlyInApostrophes) {
    // Expansion runs for the SET cases too, although they call no procedure, so one check serves
    // each place a value can come from. The first executed step is the one that carries PARM.
    const auto job = explode_job(*parse_jcl(JOB + GetParam().jcl));
    const auto step = iter_execution_steps(job->steps).front();
    EXPECT_EQ(param_to_jcl(*step->parameters.find("PARM")), GetParam().parm);
}

// The defaults follow PROC directly, while the call text is empty or begins with a comma, since it
// is joined to "EXEC P".
std::string parm_proc(const std::string& defaults, const std::string& call) {
    return "//P PROC " + defaults + "\n//S EXEC PGM=P,PARM='&A'\n// PEND\n//C EXEC P" + call + "\n";
}

// CallValueWithoutOverQuotedDefault shows that the apostrophes count for the value that wins, not
// for the symbol: the default 'Q&&Q' is quoted, but the call's unquoted X&&Y replaces it and gives
// X&Y.
INSTANTIATE_TEST_SUITE_P(
    Values, DoubleAmpersandInValue,
    ::testing::Values(QuotingCase{"SetInApostrophes", "// SET A='X&&Y'\n//S EXEC PGM=P,PARM='&A'\n", "X&&Y"},
                      QuotingCase{"SetWithout", "// SET A=X&&Y\n//S EXEC PGM=P,PARM='&A'\n", "X&Y"},
                      QuotingCase{"DefaultInApostrophes", parm_proc("A='X&&Y'", ""), "X&&Y"},
                      QuotingCase{"DefaultWithout", parm_proc("A=X&&Y", ""), "X&Y"},
                      QuotingCase{"CallValueInApostrophes", parm_proc("A=", ",A='X&&Y'"), "X&&Y"},
                      QuotingCase{"CallValueWithout", parm_proc("A=", ",A=X&&Y"), "X&Y"},
                      QuotingCase{"CallValueWithoutOverQuotedDefault", parm_proc("A='Q&&Q'", ",A=X&&Y"), "X&Y"},
                      QuotingCase{"BodySetInApostrophes",
                                  "//P PROC\n// SET A='X&&Y'\n//S EXEC PGM=P,PARM='&A'\n// PEND\n//C EXEC P\n",
                                  "X&&Y"},
                      QuotingCase{"BodySetWithout",
                                  "//P PROC\n// SET A=X&&Y\n//S EXEC PGM=P,PARM='&A'\n// PEND\n//C EXEC P\n",
                                  "X&Y"}),
    testing::CaseName());

// z/OS joins a statement's records and finds in-stream data before it
// substitutes symbols, and so does the parse: a value "*" makes no in-stream
// DD (the records after it are data without a DD of their own), and a value
// ending in a comma does not continue the statement onto the next record.
TEST(EquivalentJcl, RecordsAreJoinedAndDataFoundBeforeSubstitution) {
    const auto star = parse_jcl(JOB + "// SET V='*'\n//S EXEC PGM=X\n//DD1 DD &V\nDATA1\n/*\n");
    const auto& dds = std::get<std::shared_ptr<Step>>(star->steps.front())->dd_statements;
    // Stops the test here if the supplied DD is missing, because the checks below index both
    // elements.
    ASSERT_EQ(dds.size(), 2U);
    EXPECT_EQ(dds[0]->name, "DD1");
    EXPECT_FALSE(dds[0]->has_inline_data());
    EXPECT_EQ(dds[1]->name, "SYSIN");
    EXPECT_EQ(dds[1]->inline_data, "DATA1");
    EXPECT_EQ(star->warnings, std::vector<std::string>{
                                  "Line 5: in-stream data without a DD statement; SYSIN DD * supplied for step S"});

    // As written, the DD1 record ends in "&V" and not in a comma, so the UNIT record is no
    // continuation. The comma that the value brings in comes too late to change that.
    const std::string steps = "//S EXEC PGM=X\n//DD1 DD DSN=A.B,&V\n//   UNIT=SYSDA\n";
    const std::string procedure = JOB + "//P PROC V='DISP=SHR,'\n" + steps + "// PEND\n//C EXEC P\n";
    for (const auto& job : {parse_jcl(JOB + "// SET V='DISP=SHR,'\n" + steps), explode_job(*parse_jcl(procedure))}) {
        const auto step = iter_execution_steps(job->steps).front();
        ASSERT_EQ(step->dd_statements.size(), 1U);
        EXPECT_EQ(step->dd_statements.front()->parameters.find("UNIT"), nullptr);
        EXPECT_EQ(job->warnings, std::vector<std::string>{"Line 5: unrecognized statement type 'UNIT=SYSDA' ignored"});
    }
}

TEST(EquivalentJcl, TemporaryNamedThroughAValueIsCreatedForALaterStep) {
    // The default &&&&TEMP1 is unquoted and gives &&TEMP1, the name that S2 writes out itself.
    const std::string jcl = JOB +
                            "//EXAMPLE PROC SYM3=&&&&TEMP1\n//S1 EXEC PGM=X\n//T DD DSN=&SYM3,DISP=(NEW,PASS),"
                            "UNIT=SYSDA,SPACE=(TRK,1)\n//S2 EXEC PGM=Y\n//I DD DSN=&&TEMP1,DISP=(OLD,DELETE)\n"
                            "// PEND\n//C EXEC EXAMPLE\n";
    const auto job = explode_job(*parse_jcl(jcl));
    const auto step = std::get<std::shared_ptr<Step>>(job->steps.front());
    EXPECT_EQ(step->dd_statements.front()->dataset_name, "&&TEMP1");
    // S2 asks for the dataset with DISP=OLD, so it depends on S1 having created it. An empty
    // result shows that the check matched both DDs under the same name.
    EXPECT_EQ(validate_data_dependencies(*job), std::vector<ValidationError>{});
}

TEST(EquivalentJcl, TemporaryNamedThroughASetValueIsCreatedOnTheParsedJob) {
    // No expansion is run: the dependency check works on the parsed job, so the name &&TMP1 has to
    // be in the DD of S1 by the end of the parse.
    const auto job = parse_jcl(JOB + "// SET T=&&&&TMP1\n//S1 EXEC PGM=X\n//O DD DSN=&T,DISP=(NEW,PASS)\n"
                                     "//S2 EXEC PGM=Y\n//I DD DSN=&&TMP1,DISP=(OLD,DELETE)\n");
    EXPECT_EQ(validate_data_dependencies(*job), std::vector<ValidationError>{});
}

// The return-code check reads an IF statement with symbols as the one
// written without them: here its condition is never true.
TEST(EquivalentJcl, IfStatementWithSymbolsIsCheckedAsWrittenWithout) {
    // &STP..RC becomes LOAD.RC with STP=LOAD, as the first period ends the name. No return code is
    // both 0 and above 4, so T cannot run.
    const std::string steps = "//LOAD EXEC PGM=X\n// IF (&STP..RC = 0 & &STP..RC > 4) THEN\n//T EXEC PGM=Y\n"
                              "// ENDIF\n";
    const std::string equivalent = "//LOAD EXEC PGM=X\n// IF (LOAD.RC = 0 & LOAD.RC > 4) THEN\n//T EXEC PGM=Y\n"
                                   "// ENDIF\n";
    const auto written = compute_feasible_paths(*parse_jcl(JOB + equivalent));
    // Pins the answer for the plain JCL first; without it the comparison below would also pass if
    // the check found nothing in either text.
    EXPECT_EQ(written.unreachable_steps, std::vector<std::string>{"T"});
    EXPECT_EQ(compute_feasible_paths(*parse_jcl(JOB + "// SET STP=LOAD\n" + steps)), written);
    const std::string in_procedure = JOB + "//P PROC STP=LOAD\n" + steps + "// PEND\n//C EXEC P\n";
    const std::string in_procedure_written = JOB + "//P PROC\n" + equivalent + "// PEND\n//C EXEC P\n";
    // Here the symbol gets its value from a PROC default at the call, so both jobs are expanded
    // before their paths are compared.
    EXPECT_EQ(compute_feasible_paths(*explode_job(*parse_jcl(in_procedure))),
              compute_feasible_paths(*explode_job(*parse_jcl(in_procedure_written))));
}

// A condition that cannot be read, symbols substituted or not, is reported
// with its line.
TEST(EquivalentJcl, IfConditionThatCannotBeReadIsReported) {
    // NOPE has no value, so the warning quotes the condition as coded, with the symbol and both
    // periods.
    const std::string unread = "IF condition '(&NOPE..RC = 0)' cannot be read";
    const auto job = parse_jcl(JOB + "//S EXEC PGM=X\n// IF (&NOPE..RC = 0) THEN\n//T EXEC PGM=Y\n// ENDIF\n");
    ASSERT_EQ(job->warnings.size(), 1U);
    // rfind with position 0 tests for a prefix: the line number and the quoted condition are
    // fixed, and the rest of the message may change without breaking the test.
    EXPECT_EQ(job->warnings.front().rfind("Line 3: " + unread, 0), 0U) << job->warnings.front();
    // S.FOO holds no symbol, so this condition is unreadable for its own sake and not because a
    // value is lacking.
    const auto plain = parse_jcl(JOB + "//S EXEC PGM=X\n// IF (S.FOO) THEN\n//T EXEC PGM=Y\n// ENDIF\n");
    ASSERT_EQ(plain->warnings.size(), 1U);
    EXPECT_EQ(plain->warnings.front().rfind("Line 3: IF condition '(S.FOO)' cannot be read", 0), 0U);
    const auto called = explode_job(*parse_jcl(JOB + "//P PROC\n//S EXEC PGM=X\n// IF (&NOPE..RC = 0) THEN\n"
                                                     "//T EXEC PGM=Y\n// ENDIF\n// PEND\n//C EXEC P\n"));
    const auto& warnings = called->warnings;
    EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const std::string& warning) {
        return warning.rfind("Line 4: " + unread, 0) == 0;
    })) << repr(warnings);
}

// A member name that holds a symbol nothing defines names no temporary dataset.
TEST(EquivalentJcl, UndefinedMemberSymbolStaysAsWrittenWithItsWarning) {
    // &MEM has no value, so the parentheses hold a symbol and not a real member name. The whole
    // text stays in dataset_name, and the single warning accounts for it.
    const auto job = explode_job(*parse_jcl(JOB + "//S EXEC PGM=X\n//O DD DSN=APP.LIB(&MEM),DISP=SHR\n"));
    const auto step = std::get<std::shared_ptr<Step>>(job->steps.front());
    EXPECT_EQ(step->dd_statements.front()->dataset_name, "APP.LIB(&MEM)");
    EXPECT_EQ(job->warnings,
              std::vector<std::string>{"Line 3: DD O: unresolved symbol &MEM in 'APP.LIB(&MEM)' left as written"});
}

TEST(EquivalentJcl, WarningQuotesTheWholeOperand) {
    // The operand goes on after the symbol with a qualifier and a member in parentheses. The
    // quoted text must run to the closing parenthesis and not stop at the end of the symbol or
    // qualifier.
    const auto job = explode_job(*parse_jcl(JOB + "//S EXEC PGM=X\n//O DD DSN=&HLQ..LOAD(GVBXR1),DISP=SHR\n"));
    EXPECT_EQ(job->warnings, std::vector<std::string>{
                                 "Line 3: DD O: unresolved symbol &HLQ in '&HLQ..LOAD(GVBXR1)' left as written"});
}

TEST(EquivalentJcl, UndefinedSymbolStaysAsWrittenWithItsWarning) {
    // A period that ends a symbol's name is dropped only when a value is put in. With none for
    // NOPE both periods must stay, since "A.&NOPE.B" would no longer be what was coded.
    const auto job = explode_job(*parse_jcl(JOB + "//S EXEC PGM=X\n//O DD DSN=A.&NOPE..B,DISP=SHR\n"));
    const auto step = std::get<std::shared_ptr<Step>>(job->steps.front());
    EXPECT_EQ(step->dd_statements.front()->dataset_name, "A.&NOPE..B");
    ASSERT_EQ(job->warnings.size(), 1U);
    EXPECT_EQ(job->warnings.front(), "Line 3: DD O: unresolved symbol &NOPE in 'A.&NOPE..B' left as written");
}

TEST(EquivalentJcl, ValueThatCannotBeReadLeavesTheStatementAsCodedWithAWarning) {
    // The value "(A" would make the operand DCB=(A, whose parenthesis is never closed.
    const auto job = explode_job(*parse_jcl(JOB + "// SET V='(A'\n//S EXEC PGM=X\n//O DD DSN=A.B,DCB=&V\n"));
    const auto step = std::get<std::shared_ptr<Step>>(job->steps.front());
    // The DD falls back to its coded text, so DCB holds the symbol itself and not half of a
    // substituted value.
    EXPECT_EQ(param_to_jcl(*step->dd_statements.front()->parameters.find("DCB")), "&V");
    ASSERT_FALSE(job->warnings.empty());
    // Looks at the last warning and for part of its wording; the assertion before it is needed
    // because back() on an empty vector is undefined.
    EXPECT_NE(job->warnings.back().find("operands cannot be read once symbols are substituted"), std::string::npos);
}

TEST(EquivalentJcl, UnavailableCallOverrideTakesTheSetValuesOnTheParsedJob) {
    // The job defines no procedure NOSUCHP, and the test does not expand the call. The override DD
    // therefore stays on the calling step, and the parse itself must turn &HLQ..OUT into PAYA.OUT.
    const auto job = parse_jcl(JOB + "// SET HLQ=PAYA\n//U1 EXEC NOSUCHP\n//PS.OUT DD DSN=&HLQ..OUT,DISP=SHR\n");
    const auto step = std::get<std::shared_ptr<Step>>(job->steps.front());
    ASSERT_FALSE(step->dd_statements.empty());
    EXPECT_EQ(step->dd_statements.front()->dataset_name, "PAYA.OUT");
}

}  // namespace
}  // namespace tarnwick
