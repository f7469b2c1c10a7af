// A statement with symbols reads as its equivalent JCL written without them:
// symbols are substituted in the statement's text and the operands are read
// afterwards, in job steps, procedure steps, override DDs and on the parsed job.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/parse.hpp"
#include "tarnwick/support/repr.hpp"

namespace tarnwick {
namespace {

void dump_operands(std::ostringstream& out, const ParamMap& parameters) {
    for (const auto& [key, value] : parameters) out << " " << key << "=" << param_to_jcl(value);
}

// Steps, programs, procedures, operands and DDs (name, dataset, disposition,
// operands), one line each, in order.
std::string dump(const StepList& steps) {
    std::ostringstream out;
    for (const auto& step : iter_execution_steps(steps)) {
        out << "STEP " << step->name << " pgm=" << step->program.value_or("-")
            << " proc=" << step->procedure.value_or("-");
        dump_operands(out, step->parameters);
        out << "\n";
        for (const auto& dd : step->dd_statements) {
            out << "  DD " << dd->name << " dsn=" << dd->dataset_name.value_or("-")
                << " disp=" << (dd->disposition ? param_to_jcl(*dd->disposition) : "-");
            dump_operands(out, dd->parameters);
            out << "\n";
        }
    }
    return out.str();
}

std::string parsed(const std::string& jcl) { return dump(parse_jcl(jcl)->steps); }
std::string expanded(const std::string& jcl) { return dump(explode_job(*parse_jcl(jcl))->steps); }

struct EquivalentCase {
    std::string name;
    std::string with_symbols;
    std::string equivalent;
};

std::ostream& operator<<(std::ostream& out, const EquivalentCase& c) { return out << c.name; }

class EquivalentJcl : public ::testing::TestWithParam<EquivalentCase> {};

TEST_P(EquivalentJcl, ExpandsAsTheJclWrittenWithoutSymbols) {
    EXPECT_EQ(expanded(GetParam().with_symbols), expanded(GetParam().equivalent));
}

TEST_P(EquivalentJcl, ParsesAsTheJclWrittenWithoutSymbolsWhereOnlySetValuesAreUsed) {
    const std::string& jcl = GetParam().with_symbols;
    if (jcl.find(" PROC") != std::string::npos) GTEST_SKIP() << "procedure symbols are put in by expansion";
    if (jcl.find("&&") != std::string::npos) GTEST_SKIP() << "the parsed job keeps every \"&&\"";
    EXPECT_EQ(parsed(jcl), parsed(GetParam().equivalent));
}

const std::string JOB = "//J JOB 1\n";

std::string report_proc(const std::string& value) {
    return JOB + "//P PROC OUT=" + value +
           "\n//S EXEC PGM=RPT\n//REPORT DD &OUT\n// PEND\n//C EXEC P\n";
}

std::string report_proc_equivalent(const std::string& operands) {
    return JOB + "//P PROC\n//S EXEC PGM=RPT\n//REPORT DD " + operands + "\n// PEND\n//C EXEC P\n";
}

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
        EquivalentCase{"IbmApostropheAndAmpersandRules",
                       JOB + "//EXAMPLE PROC SYM1='WHAT''''S UP',SYM3=&&&&TEMP1\n//S EXEC PGM=X,PARM='&SYM1'\n"
                             "//T DD DSN=&SYM3,DISP=(NEW,PASS)\n// PEND\n//C EXEC EXAMPLE\n",
                       JOB + "//EXAMPLE PROC\n//S EXEC PGM=X,PARM='WHAT''S UP'\n"
                             "//T DD DSN=&&TEMP1,DISP=(NEW,PASS)\n// PEND\n//C EXEC EXAMPLE\n"},
        EquivalentCase{"CallValueHoldsOperands",
                       JOB + "//P PROC\n//S EXEC PGM=X\n//O DD &OUT\n// PEND\n//C EXEC P,OUT='DSN=A.B,DISP=OLD'\n",
                       JOB + "//P PROC\n//S EXEC PGM=X\n//O DD DSN=A.B,DISP=OLD\n// PEND\n//C EXEC P\n"},
        EquivalentCase{"SymbolsOfOneStatementTogether",
                       JOB + "// SET A=&&B,B=X\n//S EXEC PGM=P,PARM='&A.&B'\n",
                       JOB + "// SET A=&&B,B=X\n//S EXEC PGM=P,PARM='&BX'\n"},
        EquivalentCase{"SetValueInApostrophesKeepsItsDoubleAmpersand",
                       JOB + "// SET A='X&&Y'\n//S EXEC PGM=P,PARM='&A'\n",
                       JOB + "// SET A=X&&&&Y\n//S EXEC PGM=P,PARM='&A'\n"},
        EquivalentCase{"CallValueInApostrophesKeepsItsDoubleAmpersand",
                       JOB + "//P PROC A=\n//S EXEC PGM=P,PARM='&A'\n// PEND\n//C EXEC P,A='X&&Y'\n",
                       JOB + "//P PROC A=\n//S EXEC PGM=P,PARM='&A'\n// PEND\n//C EXEC P,A=X&&&&Y\n"},
        EquivalentCase{"OverrideDdWithSymbolValue",
                       JOB + "//P PROC\n//S EXEC PGM=X\n//O DD DSN=A.B,DISP=SHR\n// PEND\n"
                             "//C EXEC P,KEEP='SYSOUT=A'\n//S.O DD &KEEP\n",
                       JOB + "//P PROC\n//S EXEC PGM=X\n//O DD DSN=A.B,DISP=SHR\n// PEND\n"
                             "//C EXEC P\n//S.O DD SYSOUT=A\n"}),
    [](const ::testing::TestParamInfo<EquivalentCase>& info) { return info.param.name; });

// A value enclosed in apostrophes keeps its "&&"; one written without them
// has each "&&" made "&", whether a SET, a PROC default, a call or a SET in
// the procedure body gives it.
struct QuotingCase {
    std::string name;
    std::string jcl;
    std::string parm;
};

std::ostream& operator<<(std::ostream& out, const QuotingCase& c) { return out << c.name; }

class DoubleAmpersandInValue : public ::testing::TestWithParam<QuotingCase> {};

TEST_P(DoubleAmpersandInValue, StaysOnlyInApostrophes) {
    const auto job = explode_job(*parse_jcl(JOB + GetParam().jcl));
    const auto step = iter_execution_steps(job->steps).front();
    EXPECT_EQ(param_to_jcl(*step->parameters.find("PARM")), GetParam().parm);
}

std::string parm_proc(const std::string& defaults, const std::string& call) {
    return "//P PROC " + defaults + "\n//S EXEC PGM=P,PARM='&A'\n// PEND\n//C EXEC P" + call + "\n";
}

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
    [](const ::testing::TestParamInfo<QuotingCase>& info) { return info.param.name; });

TEST(EquivalentJcl, TemporaryNamedThroughAValueIsCreatedForALaterStep) {
    const std::string jcl = JOB +
                            "//EXAMPLE PROC SYM3=&&&&TEMP1\n//S1 EXEC PGM=X\n//T DD DSN=&SYM3,DISP=(NEW,PASS),"
                            "UNIT=SYSDA,SPACE=(TRK,1)\n//S2 EXEC PGM=Y\n//I DD DSN=&&TEMP1,DISP=(OLD,DELETE)\n"
                            "// PEND\n//C EXEC EXAMPLE\n";
    const auto job = explode_job(*parse_jcl(jcl));
    for (const auto& warning : job->warnings) EXPECT_EQ(warning.find("never created"), std::string::npos) << warning;
    const auto step = std::get<std::shared_ptr<Step>>(job->steps.front());
    EXPECT_EQ(step->dd_statements.front()->dataset_name, "&&TEMP1");
}

TEST(EquivalentJcl, UndefinedSymbolStaysAsWrittenWithItsWarning) {
    const auto job = explode_job(*parse_jcl(JOB + "//S EXEC PGM=X\n//O DD DSN=A.&NOPE..B,DISP=SHR\n"));
    const auto step = std::get<std::shared_ptr<Step>>(job->steps.front());
    EXPECT_EQ(step->dd_statements.front()->dataset_name, "A.&NOPE..B");
    ASSERT_EQ(job->warnings.size(), 1U);
    EXPECT_EQ(job->warnings.front(), "Line 3: DD O: unresolved symbol &NOPE in 'A.&NOPE..B' left as written");
}

TEST(EquivalentJcl, ValueThatCannotBeReadLeavesTheStatementAsCodedWithAWarning) {
    const auto job = explode_job(*parse_jcl(JOB + "// SET V='(A'\n//S EXEC PGM=X\n//O DD DSN=A.B,DCB=&V\n"));
    const auto step = std::get<std::shared_ptr<Step>>(job->steps.front());
    EXPECT_EQ(param_to_jcl(*step->dd_statements.front()->parameters.find("DCB")), "&V");
    ASSERT_FALSE(job->warnings.empty());
    EXPECT_NE(job->warnings.back().find("operands cannot be read once symbols are substituted"), std::string::npos);
}

TEST(EquivalentJcl, UnavailableCallOverrideTakesTheSetValuesOnTheParsedJob) {
    const auto job = parse_jcl(JOB + "// SET HLQ=PAYA\n//U1 EXEC NOSUCHP\n//PS.OUT DD DSN=&HLQ..OUT,DISP=SHR\n");
    const auto step = std::get<std::shared_ptr<Step>>(job->steps.front());
    ASSERT_FALSE(step->dd_statements.empty());
    EXPECT_EQ(step->dd_statements.front()->dataset_name, "PAYA.OUT");
}

}  // namespace
}  // namespace tarnwick
