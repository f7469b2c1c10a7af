// No output of a parse or an expansion shows the value of a symbol that may
// reach an FTP login (a secret symbol): not the warnings, the errors, the
// audit trail nor the cross-reference, whatever route the value takes; and
// the mask stays bounded on jobs built to multiply its work.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/case_name.hpp"
#include "support/test_paths.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/parse.hpp"

namespace tarnwick {
namespace {

// Every text that the expansion shows: its warnings, the audit records (JSON
// and display form) and the cross-reference entries.
std::string expansion_outputs(const Job& expanded) {
    std::string all;
    for (const auto& warning : expanded.warnings) all += "warning: " + warning + "\n";
    for (const auto& record : expanded.explosion_audit.value_or(std::vector<ExplosionRecord>{}))
        all += to_json(record) + "\n" + to_string(record) + "\n";
    for (const auto& [name, info] : expanded.explosion_map) all += to_string(info) + "\n";
    return all;
}

// A job with the library members it reads (LIB/<member>.jcl under a base of
// its own) and the value of its secret symbol.
struct Route {
    const char* name;
    std::string jcl;
    std::vector<std::pair<std::string, std::string>> members;
    std::string password;
    std::vector<std::string> shown;  // texts some output still shows
};

void PrintTo(const Route& route, std::ostream* out) { *out << route.name; }

// Every output of parsing the job and expanding it, leniently and with
// strict symbols: warnings, errors, audit trail and cross-reference.
std::string all_outputs(const Route& route) {
    testing::TempDir dir;
    for (const auto& [member, text] : route.members) dir.write("LIB/" + member + ".jcl", text);
    ParseOptions options;
    options.proc_base_path = dir.path();
    std::string all;
    try {
        const auto job = parse_jcl(route.jcl, options);
        for (const auto& warning : job->warnings) all += "parse warning: " + warning + "\n";
        for (const bool strict : {false, true}) {
            try {
                all += expansion_outputs(*explode_job(*job, {.strict_symbols = strict}));
            } catch (const JCLError& error) {
                all += std::string("error: ") + error.what() + "\n";
            }
        }
    } catch (const JCLError& error) {
        all += std::string("parse error: ") + error.what() + "\n";
    }
    return all;
}

class SecretRoutes : public ::testing::TestWithParam<Route> {};

// The password reaches some output, masked there, and no output shows it.
TEST_P(SecretRoutes, NoOutputShowsThePassword) {
    const std::string all = all_outputs(GetParam());
    EXPECT_EQ(all.find(GetParam().password), std::string::npos) << all;
    EXPECT_NE(all.find("********"), std::string::npos) << all;
    for (const auto& text : GetParam().shown) EXPECT_NE(all.find(text), std::string::npos) << text << " not in\n" << all;
}

const std::string JOB = "//J JOB 1\n// JCLLIB ORDER=LIB\n";
const std::string FTP_INPUT = "//INPUT DD *,SYMBOLS=JCLONLY\nUSER1\n&PW\nquit\n/*\n";
const std::string FTP_PROC = "//FTPP PROC\n//S EXEC PGM=FTP,PARM='HOSTA (EXIT'\n" + FTP_INPUT + "// PEND\n";

INSTANTIATE_TEST_SUITE_P(
    Jobs, SecretRoutes,
    ::testing::Values(
        // The symbol is used only in the member that the call's value names.
        Route{"InAMemberACallNames",
              JOB + "//P PROC M=NONE\n//S EXEC PGM=FTP,PARM='HOSTA'\n// INCLUDE MEMBER=&M\n// PEND\n"
                    "//C EXEC P,M=FTPIN,PW=QUIT\n",
              {{"FTPIN", FTP_INPUT}}, "QUIT", {"'M': 'FTPIN'"}},
        Route{"InAMemberALibraryProcedureNames",
              JOB + "//C EXEC LIBP,M=FTPIN,PW=BINARY,OTHER=&NOPE\n",
              {{"LIBP", "//LIBP PROC M=NONE\n//S EXEC PGM=FTP,PARM='HOSTA'\n// INCLUDE MEMBER=&M\n// PEND\n"},
               {"FTPIN", FTP_INPUT}},
              "BINARY", {"'M': 'FTPIN'"}},
        Route{"InAMemberASetValueNames",
              JOB + "// SET PW=MPUT\n//P PROC M=NONE\n//S EXEC PGM=FTP,PARM='HOSTA'\n// INCLUDE MEMBER=&M\n// PEND\n"
                    "//C EXEC P,M=FTPIN,NOTE=MPUT&NOPE\n",
              {{"FTPIN", FTP_INPUT}}, "MPUT", {"&NOPE"}},
        // Warnings that quote a value as written or as substituted.
        Route{"ACallValueInAWarning", JOB + FTP_PROC + "//C EXEC FTPP,PW=PUT&NOPE\n", {}, "PUT", {"&NOPE"}},
        Route{"ADefaultInAWarning", JOB + "//FTPP PROC PW=GET&NOPE\n//S EXEC PGM=FTP\n" + FTP_INPUT +
                                        "// PEND\n//C EXEC FTPP\n",
              {}, "GET", {"&NOPE"}},
        Route{"ThroughANestedCall",
              JOB + FTP_PROC + "//OUTER PROC\n//I EXEC FTPP,PW=&X.&NOPE\n// PEND\n//C EXEC OUTER,X=QUOTE\n", {},
              "QUOTE", {"&NOPE"}},
        Route{"AValueThatBreaksTheStatement",
              JOB + FTP_PROC + "//P PROC\n//S EXEC PGM=IEFBR14\n//D DD DSN=A.B,VOL=SER=&PW\n// PEND\n"
                    "//C EXEC FTPP,PW='QUIT'''\n//D EXEC P,PW='QUIT'''\n",
              {}, "QUIT", {}},
        Route{"AnIfConditionReadAfterSubstitution",
              JOB + "// SET PW=ASCII\n//S EXEC PGM=FTP\n" + FTP_INPUT + "// IF (&PW) THEN\n//T EXEC PGM=IEFBR14\n"
                    "// ENDIF\n",
              {}, "ASCII", {"IF condition"}},
        // Errors: a strict expansion raises for an undefined symbol, quoting
        // the text that holds it.
        Route{"AnUndefinedSymbolError", JOB + FTP_PROC + "//C EXEC FTPP,PW=DELETE\n//S EXEC PGM=IEFBR14\n"
                                              "//D DD DSN=DELETE.&NOPE,DISP=SHR\n",
              {}, "DELETE", {"Undefined symbol: &NOPE"}},
        Route{"ASecretInTsoParm",
              JOB + "//P PROC\n//S EXEC PGM=IKJEFT01,PARM='FTP &H'\n// PEND\n//C EXEC P,H=OPEN,OTHER=KEPT\n", {},
              "OPEN", {"KEPT"}}),
    testing::CaseName());

// How a secret value is found in a warning: anywhere when it has three
// characters or more (digits too, in the warning's echo of the JCL); never
// when shorter; values that overlap or touch are masked as one.
struct MaskCase {
    const char* name;
    std::string values;  // the call's values for PW and Q
    std::string note;    // a text that the call's NOTE shows in a warning
    std::string shown;   // how the warning shows it
};

class WarningMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(WarningMask, MasksEachSecretValueInTheText) {
    // PW and Q stand on the login's user and password lines.
    const auto job = parse_jcl("//J JOB 1\n//FTPP PROC\n//S EXEC PGM=FTP\n//INPUT DD *,SYMBOLS=JCLONLY\nHOSTA\n&PW\n&Q\n"
                               "/*\n// PEND\n//C EXEC FTPP," +
                               GetParam().values + ",NOTE=" + GetParam().note + "&NOPE\n");
    const auto expanded = explode_job(*job);
    EXPECT_EQ(expanded->warnings, (std::vector<std::string>{"Line 10: Step C: unresolved symbol &NOPE in '" +
                                                            GetParam().shown + "&NOPE' left as written"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WarningMask,
    ::testing::Values(MaskCase{"LongValueInsideAWord", "PW=SECRET,Q=NONE", "XSECRETY", "X********Y"},
                      MaskCase{"LongValueTwice", "PW=SECRET,Q=NONE", "SECRET.SECRET", "********.********"},
                      MaskCase{"ShortValueStandingWhole", "PW=AB,Q=NONE", "AB.CD", "AB.CD"},
                      MaskCase{"ShortValueBeforeTheReference", "PW=AB,Q=NONE", "AB", "AB"},
                      MaskCase{"ShortValueInsideAWord", "PW=AB,Q=NONE", "ABC.XAB", "ABC.XAB"},
                      MaskCase{"DigitsInTheEcho", "PW=84629173,Q=NONE", "84629173", "********"},
                      MaskCase{"OverlappingValues", "PW=ABCDEF,Q=DEFGHI", "ABCDEFGHI", "********"},
                      MaskCase{"TouchingValues", "PW=ABCDEF,Q=GHIJ", "ABCDEFGHIJ.K", "********.K"},
                      MaskCase{"ValueWithinAnother", "PW=ABCDEF,Q=BCD", "XBCDX.ABCDEF", "X********X.********"},
                      MaskCase{"ShortValueOutsideAscii", "PW=ÉÉ,Q=NONE", "ÉÉ.XÉÉ", "ÉÉ.XÉÉ"},
                      MaskCase{"LongValueOutsideAscii", "PW=ÉTÉ,Q=NONE", "AÉTÉB", "A********B"}),
    testing::CaseName());

// ---- shapes that multiplied the mask's work ---------------------------------------

// An FTP step that makes PW secret, in a procedure nothing calls.
const std::string FTP_NEVER_CALLED = "//NEVER PROC\n//S EXEC PGM=FTP,PARM='&PW'\n// PEND\n";
const std::string Q_VALUE(60, 'Q');

// PW (`password`) and a 60-byte Q passed down `levels` levels of `calls` calls.
std::string nested_calls(int levels, int calls, const std::string& password = "PWSECRET") {
    std::string out = "//J JOB 1\n" + FTP_NEVER_CALLED + "//L0 PROC\n// PEND\n";
    for (int level = 1; level <= levels; ++level) {
        out += "//L" + std::to_string(level) + " PROC\n";
        for (int call = 0; call < calls; ++call)
            out += "//C" + std::to_string(call) + " EXEC L" + std::to_string(level - 1) + ",PW=&PW,Q=&Q\n";
        out += "// PEND\n";
    }
    return out + "//RUN EXEC L" + std::to_string(levels) + ",PW=" + password + ",Q=" + Q_VALUE + "\n";
}

// `calls` calls giving PW the same value, and HLQ another.
std::string same_value_calls(int calls) {
    std::string out = "//J JOB 1\n" + FTP_NEVER_CALLED + "//P PROC\n//S EXEC PGM=IEFBR14\n// PEND\n";
    for (int call = 0; call < calls; ++call) out += "//C" + std::to_string(call) + " EXEC P,PW=PWSECRET,HLQ=PROD\n";
    return out;
}

// `calls` calls each giving PW and NOTE distinct 7.5 KB values, which the
// audit record of a nested call holds as substituted.
std::string long_values(int calls) {
    std::string out = "//J JOB 1\n// SET S0=" + std::string(60, 'A') + "\n";
    for (int i = 1; i <= 7; ++i)
        out += "// SET S" + std::to_string(i) + "=&S" + std::to_string(i - 1) + "&S" + std::to_string(i - 1) + "\n";
    out += FTP_NEVER_CALLED +
           "//IN PROC\n//S EXEC PGM=IEFBR14\n// PEND\n//OUT PROC\n//I EXEC IN,PW=&PW,NOTE=&NOTE\n// PEND\n";
    for (int call = 0; call < calls; ++call) {
        const std::string number = std::to_string(call);
        out += "//C" + number + " EXEC OUT,PW=&S7.V" + number + ",NOTE=&S7.N" + number + "\n";
    }
    return out;
}

// `calls` calls each giving PW a 245-byte value of its own from its first
// byte on (a number, then a SET value), and HLQ another.
std::string distinct_values_calls(int calls) {
    std::string out = "//J JOB 1\n// SET T=" + std::string(60, 'T') + "\n// SET U=&T&T&T&T\n" + FTP_NEVER_CALLED +
                      "//P PROC\n//S EXEC PGM=IEFBR14\n// PEND\n";
    for (int call = 0; call < calls; ++call) {
        char number[12];
        std::snprintf(number, sizeof number, "%05d", call);
        out += "//C" + std::to_string(call) + " EXEC P,PW=" + number + "&U,HLQ=PROD\n";
    }
    return out;
}

// A body of `calls` calls each giving PW its own 1,920-byte value, called
// once, then a call of a procedure that is not at hand.
std::string failing_long_values(int calls) {
    std::string out = "//J JOB 1\n// SET S0=" + std::string(60, 'A') + "\n";
    for (int i = 1; i <= 5; ++i)
        out += "// SET S" + std::to_string(i) + "=&S" + std::to_string(i - 1) + "&S" + std::to_string(i - 1) + "\n";
    out += FTP_NEVER_CALLED + "//P PROC\n//S EXEC PGM=IEFBR14\n// PEND\n//OUTER PROC\n";
    for (int call = 0; call < calls; ++call)
        out += "//C" + std::to_string(call) + " EXEC P,PW=V" + std::to_string(call) + "&S5\n";
    return out + "// PEND\n//RUN EXEC OUTER\n//LAST EXEC MISSING\n";
}

// Every audit record and cross-reference entry shows PW masked, no output
// `hidden` and some output `shown`; answers the number of records.
std::size_t masked_records(const Job& expanded, const std::string& hidden, const std::string& shown) {
    const auto check = [](const ParamMap& parameters) {
        if (const ParamValue* value = parameters.find("PW")) {
            EXPECT_EQ(std::get<std::string>(*value), "********");
        }
    };
    for (const auto& record : *expanded.explosion_audit) check(record.parameters);
    for (const auto& [name, info] : expanded.explosion_map) check(info.resolved_parameters);
    const std::string all = expansion_outputs(expanded);
    EXPECT_EQ(all.find(hidden), std::string::npos) << hidden;
    EXPECT_NE(all.find(shown), std::string::npos) << shown;
    return expanded.explosion_audit->size();
}

// The shapes complete within the default budget, each value masked
// everywhere; the deepest stops at the size cap with its typed error, which
// shows the cap, a number, though the password spells it.
struct Shape {
    const char* name;
    std::string jcl;
    std::string hidden;       // a secret value, or a part of one
    std::string shown;        // a value that is no secret
    std::size_t records = 0;  // 0: the size cap stops the expansion
};

void PrintTo(const Shape& shape, std::ostream* out) { *out << shape.name; }

class SecretMaskBound : public ::testing::TestWithParam<Shape> {};

TEST_P(SecretMaskBound, EndsWithEveryValueMasked) {
    const auto job = parse_jcl(GetParam().jcl);
    if (GetParam().records == 0) {
        try {
            explode_job(*job);
            ADD_FAILURE() << "expanded past the size cap";
        } catch (const JCLStructureError& error) {
            EXPECT_STREQ(error.what(),
                         "Procedure explosion produced more than 67108864 bytes of steps and DD statements. Use "
                         "max_expanded_size= to raise the limit or check for runaway PROC expansion.");
        }
        return;
    }
    EXPECT_EQ(masked_records(*explode_job(*job), GetParam().hidden, GetParam().shown), GetParam().records);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, SecretMaskBound,
    ::testing::Values(Shape{"SixLevelsOfFiveCalls", nested_calls(6, 5), "PWSECRET", "'Q': '" + Q_VALUE, 19'531},
                      Shape{"EightLevelsOfFourCalls", nested_calls(8, 4, "67108864"), "", "", 0},
                      Shape{"CallsWithTheSameValue", same_value_calls(3'809), "PWSECRET", "'HLQ': 'PROD'", 3'809},
                      Shape{"DistinctLongValues", long_values(256), std::string(60, 'A') + "V",
                            std::string(60, 'A') + "N255", 512},
                      Shape{"DistinctValuesFromTheFirstByte", distinct_values_calls(3'970),
                            "03969" + std::string(240, 'T'), "'HLQ': 'PROD'", 3'970}),
    testing::CaseName());

// A parse and an expansion that fails build the mask within their budget:
// the failing expansion answers its own error.
TEST(SecretMaskBound, FailingExpansionAnswersItsError) {
    const auto job = parse_jcl(failing_long_values(2'048));
    try {
        explode_job(*job, {.audit = true});
        ADD_FAILURE() << "expanded a call of a missing procedure";
    } catch (const ProcedureNotFoundError& error) {
        EXPECT_STREQ(error.what(), "Procedure 'MISSING' not found (line 2065)");
    }
}

// ---- plain facts -----------------------------------------------------------------

// What a parse and an expansion say of a job: warnings, then audit records.
std::vector<std::string> said(const Job& job) {
    std::vector<std::string> out = job.warnings;
    for (const auto& record : job.explosion_audit.value_or(std::vector<ExplosionRecord>{}))
        out.push_back(to_json(record).substr(0, to_json(record).find(", \"depth\"")));
    return out;
}

// A job that runs no FTP client masks nothing: a symbol its SORT control
// statements use (SYMBOLS=) is no secret, and its values, a line number and
// a data set name stay as they are.
TEST(PlainFacts, NothingMaskedWhereNoClientRuns) {
    const auto job = parse_jcl(
        "//J JOB 1\n// SET N=1\n// SET ENV=PROD\n//P PROC\n//S EXEC PGM=IEFBR14,REGION=&M.&NOPE\n"
        "//SORT EXEC PGM=SORT\n//SORTIN DD DSN=&ENV..SALES.DATA,DISP=SHR\n//SYSIN DD *,SYMBOLS=JCLONLY\n"
        "  OUTREC=(&N,C'&ENV',&M)\n/*\n// PEND\n//C EXEC P,M=5\n");
    EXPECT_EQ(job->_secret_mask, nullptr);
    const auto expanded = explode_job(*job);
    EXPECT_EQ(expanded->_secret_mask, nullptr);
    EXPECT_EQ(said(*expanded),
              (std::vector<std::string>{
                  "Line 5: Step C.S: unresolved symbol &NOPE in '&M.&NOPE' left as written",
                  R"({"step_name": "C", "proc_name": "P", "parameters": {"M": "5"})"}));
}

// In a job that runs the client, a short password is masked as a whole
// operand value, never in a warning's line number; a long one everywhere.
TEST(PlainFacts, ShortPasswordMaskedOnlyAsAWholeValue) {
    const auto job = parse_jcl("//J JOB 1\n//FTPP PROC\n//S EXEC PGM=FTP,PARM='HOSTA (EXIT'\n"
                               "//INPUT DD *,SYMBOLS=JCLONLY\nUSER1\n&PW\nquit\n/*\n// PEND\n"
                               "//C EXEC FTPP,PW=10,N=&NOPE\n//D EXEC FTPP,PW=SECRET93,N=SECRET93\n");
    const auto expanded = explode_job(*job);
    EXPECT_EQ(said(*expanded),
              (std::vector<std::string>{
                  "Line 10: Step C: unresolved symbol &NOPE in '&NOPE' left as written",
                  R"({"step_name": "C", "proc_name": "FTPP", "parameters": {"PW": "********", "N": "&NOPE"})",
                  R"({"step_name": "D", "proc_name": "FTPP", "parameters": {"PW": "********", "N": "********"})"}));
}

}  // namespace
}  // namespace tarnwick
