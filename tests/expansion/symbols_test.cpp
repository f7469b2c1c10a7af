// Symbols as z/OS resolves them, read whole through parse_jcl and explode_job:
// procedure defaults resolved at the call, SET values that keep what nothing
// defines, undefined symbols left as written (plain text inside apostrophes)
// and reported in every operand with the statement that holds them, symbols
// defined as empty nullified, "&" before a character that begins no name read
// as text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/test_paths.hpp"
#include "tarnwick/checks/dataset_timeline.hpp"
#include "tarnwick/checks/validators.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/expansion/symbol_providers.hpp"
#include "tarnwick/lint/framework.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/parse.hpp"

namespace tarnwick {
namespace {

std::shared_ptr<Job> expand(const Job& job, bool strict = false) {
    return explode_job(job,
                       {.system_provider = std::make_shared<MockSystemSymbolProvider>(), .strict_symbols = strict});
}

std::shared_ptr<Step> step_named(const Job& job, const std::string& name) {
    for (const auto& step : iter_execution_steps(job.steps))
        if (step->name == name) return step;
    return nullptr;
}

std::string dataset_of(const Job& job, const std::string& step, const std::string& dd) {
    const auto found = step_named(job, step);
    if (!found || !found->get_dd(dd)) return "<no " + step + "." + dd + ">";
    return found->get_dd(dd)->dataset_name.value_or("<none>");
}

std::string parm_of(const Job& job, const std::string& step) {
    const auto found = step_named(job, step);
    if (!found) return "<no " + step + ">";
    const ParamValue* parm = found->parameters.find("PARM");
    return parm ? param_to_jcl(*parm) : "<none>";
}

// The warnings that expansion added to those of the parse.
std::vector<std::string> expansion_warnings(const Job& parsed, const Job& expanded) {
    return {expanded.warnings.begin() + static_cast<std::ptrdiff_t>(parsed.warnings.size()), expanded.warnings.end()};
}

std::vector<std::string> messages(const std::vector<ValidationError>& findings) {
    std::vector<std::string> out;
    for (const auto& finding : findings) out.push_back(finding.message);
    return out;
}

TEST(ProcedureDefaults, TakeTheSymbolsInForceAtEachCall) {
    auto job = parse_jcl(testing::read_test_data("expansion/symbols/defaults.jcl"));
    auto out = expand(*job);
    EXPECT_EQ(dataset_of(*out, "C1.MAKE", "OUT"), "TESTUSER.PROD.DATA");
    EXPECT_EQ(dataset_of(*out, "C2.MAKE", "OUT"), "FIN.PROD.DATA");
    EXPECT_EQ(dataset_of(*out, "C3.MAKE", "OUT"), "TESTUSER.TEST.DATA");
    // One PROC statement's symbols resolve at once: SYM6 holds the text &TEMP3.
    EXPECT_EQ(parm_of(*out, "C1.MAKE"), "&TEMP3");
    EXPECT_TRUE(expansion_warnings(*job, *out).empty());
    // Three calls, three datasets: none is cataloged twice.
    EXPECT_TRUE(validate_dataset_timeline(*out).empty());
    // The definition itself is left as coded.
    EXPECT_EQ(param_to_jcl(job->procedures.at(0)->parameters.at("HLQ")), "&SYSUID");
}

TEST(SetValues, KeepTheSymbolThatNothingDefines) {
    auto job = parse_jcl(testing::read_test_data("expansion/symbols/set_values.jcl"));
    // Parsed: the value still waits for its system symbol.
    EXPECT_EQ(dataset_of(*job, "LIST", "SYSUT1"), "&EDIT..LIST");
    auto out = expand(*job);
    EXPECT_EQ(dataset_of(*out, "LIST", "SYSUT1"), "TESTUSER.WRK.&NOSUCH..X.LIST");
    EXPECT_EQ(expansion_warnings(*job, *out),
              (std::vector<std::string>{
                  "Line 4: DD SYSUT1: unresolved symbol &NOSUCH in '&EDIT..LIST' left as written"}));
    for (const auto& message : messages(validate_job_structure(*out)))
        EXPECT_EQ(message.find("Invalid dataset name"), std::string::npos) << message;
    try {
        expand(*job, true);
        FAIL() << "no error";
    } catch (const UndefinedSymbolError& error) {
        EXPECT_EQ(error.symbol_name(), "NOSUCH");
    }
}

TEST(UndefinedSymbols, NeverEmptiedAndPlainTextInsideApostrophes) {
    auto job = parse_jcl(testing::read_test_data("expansion/symbols/undefined.jcl"));
    auto out = expand(*job);
    EXPECT_EQ(parm_of(*out, "RUN"), "&UNDEF.X");
    EXPECT_EQ(dataset_of(*out, "RUN", "IN"), "A.&UNDEF..IN");
    EXPECT_EQ(dataset_of(*out, "RUN", "WORK"), "&&NAME");
    EXPECT_EQ(dataset_of(*out, "RUN", "OUT"), "B.OUT");  // SET EMPTY= nullifies
    EXPECT_EQ(parm_of(*out, "CALL.PS"), "&UNDEF.");      // EXEC P,SUF= nullifies
    EXPECT_EQ(dataset_of(*out, "CALL.PS", "IN"), "A.IN");
    EXPECT_EQ(expansion_warnings(*job, *out),
              (std::vector<std::string>{"Line 8: DD IN: unresolved symbol &UNDEF in 'A.&UNDEF..IN' left as written"}));

    for (const auto& judged : {job, out}) {
        for (const auto& message : messages(validate_job_structure(*judged)))
            EXPECT_EQ(message.find("Invalid dataset name"), std::string::npos) << message;
        for (const auto& finding : LintRunner().run(judged))
            EXPECT_EQ(finding.message.find("&UNDEF"), std::string::npos) << finding.message;
    }
    EXPECT_THROW(expand(*job, true), UndefinedSymbolError);
}

// ---------------------------------------------------------------------------
// Where the readings vary: one small job per case, one value read after
// expansion, and the warnings that expansion adds.

struct SymbolCase {
    const char* label;
    std::string jcl;    // after the JOB statement (line 1)
    const char* step;
    const char* dd;     // null: the step's PARM
    const char* expected;
    std::vector<std::string> warnings;
};

class SymbolReadings : public ::testing::TestWithParam<SymbolCase> {};

TEST_P(SymbolReadings, AsZosReadsThem) {
    const SymbolCase& c = GetParam();
    auto job = parse_jcl("//CASE     JOB (ACCT),'SYMBOLS',CLASS=A\n" + c.jcl);
    auto out = expand(*job);
    EXPECT_EQ(c.dd ? dataset_of(*out, c.step, c.dd) : parm_of(*out, c.step), c.expected);
    EXPECT_EQ(expansion_warnings(*job, *out), c.warnings);
}

// A procedure P with the given PROC operands whose step S reads DD D as
// DSN=<dsn>, then a call C with the given operands (P on line 2 after the JOB
// statement, D on line 4).
std::string call_of(const std::string& proc_operands, const std::string& dsn, const std::string& call_operands) {
    return "//P        PROC " + proc_operands + "\n//S        EXEC PGM=MYPGM\n//D        DD DSN=" + dsn +
           ",DISP=SHR\n//         PEND\n//C        EXEC P" + call_operands + "\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SymbolReadings,
    ::testing::Values(
        // Symbols in procedure defaults
        SymbolCase{"DefaultSystemSymbol", call_of("HLQ=&SYSUID", "&HLQ..DATA", ""), "C.S", "D", "TESTUSER.DATA", {}},
        SymbolCase{"DefaultSetSymbolAtTheCall", "// SET ENV=PROD\n" + call_of("ST=&ENV", "A.&ST", ""), "C.S", "D",
                   "A.PROD", {}},
        SymbolCase{"DefaultPeriodRule", call_of("Q=&SYSUID..X", "&Q..Y", ""), "C.S", "D", "TESTUSER.X.Y", {}},
        SymbolCase{"DefaultNamingItsOwnParameter", call_of("A=B,C=&A", "X.&C", ""), "C.S", "D", "X.&A",
                   {"Line 4: DD D: unresolved symbol &A in 'X.&C' left as written"}},
        SymbolCase{"DefaultOverriddenByTheCall", call_of("H=&NOSUCH", "&H..DATA", ",H=FIN"), "C.S", "D", "FIN.DATA",
                   {}},
        SymbolCase{"DefaultUndefined", call_of("H=&NOSUCH", "&H..DATA", ""), "C.S", "D", "&NOSUCH.DATA",
                   {"Line 6: Step C: defaults of procedure P: unresolved symbol &NOSUCH in '&NOSUCH' left as written",
                    "Line 4: DD D: unresolved symbol &NOSUCH in '&H..DATA' left as written"}},
        // Symbols in SET values
        SymbolCase{"SetValueSystemSymbol", "// SET U=&SYSUID\n//S EXEC PGM=X\n//D DD DSN=&U..X,DISP=SHR\n", "S", "D",
                   "TESTUSER.X", {}},
        SymbolCase{"SetValueLaterSet", "// SET B=&A..X\n// SET A=V\n//S EXEC PGM=X\n//D DD DSN=&B,DISP=SHR\n", "S",
                   "D", "V.X", {}},
        SymbolCase{"SetValueUndefinedKept", "// SET E=A.&NOSUCH..B\n//S EXEC PGM=X\n//D DD DSN=&E..C,DISP=SHR\n", "S",
                   "D", "A.&NOSUCH..B.C", {"Line 4: DD D: unresolved symbol &NOSUCH in '&E..C' left as written"}},
        // Symbols in apostrophes
        SymbolCase{"ApostrophesUndefinedIsText", "//S EXEC PGM=X,PARM='&UNDEF.X'\n", "S", nullptr, "&UNDEF.X", {}},
        SymbolCase{"ApostrophesDefinedIsSubstituted", "// SET U=V\n//S EXEC PGM=X,PARM='&U..X'\n", "S", nullptr,
                   "V.X", {}},
        SymbolCase{"ApostrophesInAProcedure", "//P PROC\n//S EXEC PGM=X,PARM='&UNDEF'\n// PEND\n//C EXEC P\n", "C.S",
                   nullptr, "&UNDEF", {}},
        // "&" before a digit, a blank, "(" or "'" begins no symbol
        SymbolCase{"AmpersandBeforeADigitIsText",
                   "//GP PROC GPARM='/TEST(,,,TCPIP&10)'\n//S EXEC PGM=X,PARM=&GPARM\n// PEND\n//C EXEC GP\n", "C.S",
                   nullptr, "/TEST(,,,TCPIP&10)", {}},
        SymbolCase{"AmpersandBeforeAParenthesisIsText", "//S EXEC PGM=X\n//D DD DSN=A.B&(1),DISP=SHR\n", "S", "D",
                   "A.B&(1)", {}},
        // Undefined symbols
        SymbolCase{"UndefinedLeftAsWritten", "//S EXEC PGM=X\n//D DD DSN=A.&UNDEF..B,DISP=SHR\n", "S", "D",
                   "A.&UNDEF..B", {"Line 3: DD D: unresolved symbol &UNDEF in 'A.&UNDEF..B' left as written"}},
        SymbolCase{"UndefinedAloneIsATemporary", "//S EXEC PGM=X\n//D DD DSN=&NAME,DISP=(NEW,PASS)\n", "S", "D",
                   "&&NAME", {}},
        SymbolCase{"UndefinedInAProcedureBody", call_of("", "&NOPE..LIB", ""), "C.S", "D", "&NOPE..LIB",
                   {"Line 4: DD D: unresolved symbol &NOPE in '&NOPE..LIB' left as written"}},
        // Symbols defined as empty
        SymbolCase{"NullifiedBySet", "// SET A=\n//S EXEC PGM=X\n//D DD DSN=X&A..Y,DISP=SHR\n", "S", "D", "X.Y", {}},
        SymbolCase{"NullifiedByTheCall", call_of("A=Z", "X&A..Y", ",A="), "C.S", "D", "X.Y", {}},
        SymbolCase{"NullifiedMember", call_of("M=Z", "LIB(&M)", ",M="), "C.S", "D", "LIB", {}}),
    [](const ::testing::TestParamInfo<SymbolCase>& info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// Warnings: every operand, every place, each named with its statement.

struct OperandCase {
    const char* label;
    const char* operands;  // of DD D, line 3
    std::vector<std::string> warnings;
};

class OperandWarnings : public ::testing::TestWithParam<OperandCase> {};

TEST_P(OperandWarnings, EveryOperandButThoseInApostrophes) {
    const OperandCase& c = GetParam();
    auto job = parse_jcl(std::string("//CASE     JOB (ACCT),'OPERANDS',CLASS=A\n//S EXEC PGM=X\n//D DD ") + c.operands +
                         "\n");
    EXPECT_EQ(expansion_warnings(*job, *expand(*job)), c.warnings);
}

std::vector<std::string> warned(const char* symbol, const char* text) {
    return {std::string("Line 3: DD D: unresolved symbol &") + symbol + " in '" + text + "' left as written"};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OperandWarnings,
    ::testing::Values(OperandCase{"Unit", "DSN=A.B,DISP=SHR,UNIT=&U", warned("U", "&U")},
                      OperandCase{"Volume", "DSN=A.B,DISP=SHR,VOL=SER=&V", warned("V", "SER=&V")},
                      OperandCase{"Space", "DSN=A.B,DISP=(NEW,CATLG),SPACE=(TRK,(&P,1))", warned("P", "(&P,1)")},
                      OperandCase{"Label", "DSN=A.B,DISP=SHR,LABEL=(1,&L)", warned("L", "&L")},
                      OperandCase{"DcbItem", "DSN=A.B,DISP=SHR,DCB=(RECFM=&R,LRECL=80)", warned("R", "RECFM=&R")},
                      OperandCase{"Sysout", "SYSOUT=&C", warned("C", "&C")},
                      OperandCase{"DatasetNameOnce", "DSN=A.&Q,DISP=SHR", warned("Q", "A.&Q")},
                      OperandCase{"PathInApostrophes", "PATH='/u/&X'", {}},
                      OperandCase{"AmpInApostrophes", "DSN=A.B,DISP=SHR,AMP=('BUFND=&N')", {}},
                      OperandCase{"SubsysInApostrophes", "DSN=A.B,DISP=SHR,SUBSYS=(SUB,'&P')", {}}),
    [](const ::testing::TestParamInfo<OperandCase>& info) { return std::string(info.param.label); });

// A library procedure's statements are named with their member and their
// line there; the job's own, with their line in the job.
TEST(SymbolWarnings, NameTheStatementAndItsMember) {
    auto job = parse_jcl(testing::read_test_data("expansion/symbols/places.jcl"),
                         {.proc_base_path = testing::test_data_dir() / "expansion/symbols"});
    // The parse leaves symbols that no SET defines to expansion.
    EXPECT_TRUE(job->warnings.empty());
    EXPECT_EQ(expansion_warnings(*job, *expand(*job)),
              (std::vector<std::string>{
                  "Line 5: Step C: unresolved symbol &CR in '&CR' left as written",
                  "Line 5: Step C: defaults of procedure SYMP: unresolved symbol &NODEF in '&NODEF' left as written",
                  "Line 2 of SYMP: Step C.S1: unresolved symbol &CR in '&RG' left as written",
                  "Line 3 of SYMP: DD IN: unresolved symbol &NODEF in '&HLQ..IN' left as written",
                  "Line 3 of SYMP: DD IN: unresolved symbol &U in '&U' left as written",
                  "Line 5: Step C: unresolved symbol &TM in '&TM' left as written",
                  "Line 6: DD S2.OUT: unresolved symbol &CL in '&CL' left as written",
                  "Line 7: DD S2.NEW: unresolved symbol &Q in 'X.&Q' left as written",
                  "Line 8: Step RUN: unresolved symbol &RP in '&RP' left as written",
                  "Line 8: Step RUN: unresolved symbol &RR in '&RR' left as written",
                  "Line 9: DD D: unresolved symbol &U in '&U' left as written",
                  "Line 3: DD JOBLIB: unresolved symbol &JL in '&JL..LOAD' left as written"}));
}

// A default naming another parameter of its PROC keeps that reference at
// every call (one statement's symbols resolve at once): the dataset name
// still holds a symbol once expanded, and the DD reports it. Temporary names
// stay as they are, without a word.
TEST(SymbolWarnings, DatasetNameThatStillHoldsASymbol) {
    auto job = parse_jcl(
        "//KEPT     JOB (ACCT),'KEPT',CLASS=A\n"
        "//EP       PROC ENV=TEST,FILE=APP.&ENV..DATA\n"
        "//S        EXEC PGM=MYPGM\n"
        "//D        DD DSN=&FILE,DISP=(NEW,CATLG)\n"
        "//         PEND\n"
        "//C1       EXEC EP\n"
        "//C2       EXEC EP,ENV=PROD\n"
        "//T        EXEC PGM=MYPGM\n"
        "//W        DD DSN=&&WORK,DISP=(NEW,PASS)\n"
        "//N        DD DSN=&NAME,DISP=(NEW,PASS)\n");
    auto out = expand(*job);
    EXPECT_EQ(dataset_of(*out, "C1.S", "D"), "APP.&ENV..DATA");
    EXPECT_EQ(dataset_of(*out, "C2.S", "D"), "APP.&ENV..DATA");
    EXPECT_EQ(dataset_of(*out, "T", "W"), "&&WORK");
    EXPECT_EQ(dataset_of(*out, "T", "N"), "&&NAME");
    const std::string kept = "Line 4: DD D: unresolved symbol &ENV in '&FILE' left as written";
    EXPECT_EQ(expansion_warnings(*job, *out), (std::vector<std::string>{kept, kept}));
    // Reported, never raised: ENV is defined.
    EXPECT_NO_THROW(expand(*job, true));
}

}  // namespace
}  // namespace tarnwick
