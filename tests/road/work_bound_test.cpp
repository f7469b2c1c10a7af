// Small jobs whose work multiplies (IF blocks copied by calls, INCLUDE
// fan-outs, procedures read again for calls, long symbol values in member
// names), each parsed, expanded and put through every analysis with default
// options: each ends with an exact answer, an undecided one or a typed error.
// Feasibility gets a twentieth of its default budget here, to keep the suite
// quick under the sanitizers; the default budget answers the same way.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/case_name.hpp"
#include "support/test_paths.hpp"
#include "tarnwick/tarnwick.hpp"

namespace tarnwick {
namespace {

using testing::TempDir;

// Nine codes that eight steps must all hold between them: never true, and
// more work than a whole feasibility budget to tell.
std::string budget_spending_condition() {
    // The text is nine clauses joined by &, one per code, each an OR over S1 to S8: ((S1.RC = 1 |
    // S2.RC = 1 | ...) & (S1.RC = 2 | ...) & ...). A step has a single return code, so eight steps
    // satisfy at most eight clauses and one always fails. Picking one test per clause by brute
    // force gives 8^9, about 134 million, combinations to rule out.
    std::string out;
    for (int code = 1; code <= 9; ++code) {
        out += code == 1 ? "(" : " & (";
        for (int i = 1; i <= 8; ++i)
            out += (i == 1 ? "S" : " | S") + std::to_string(i) + ".RC = " + std::to_string(code);
        out += ")";
    }
    return "(" + out + ")";
}

// Eight steps and the block that spends the budget after them.
std::string spending_steps() {
    std::string out;
    // The names must be S1 to S8, because the condition tests exactly those; T then adds a ninth
    // step inside the IF block.
    for (int i = 1; i <= 8; ++i) out += "//S" + std::to_string(i) + " EXEC PGM=IEFBR14\n";
    return out + "// IF " + budget_spending_condition() + " THEN\n//T EXEC PGM=IEFBR14\n// ENDIF\n";
}

// Builds steps C1 to C<count>, such as //C2 EXEC P,X=2 when distinct_values is set. The differing
// X gives each call its own symbol values, so a body that uses &X reads differently from call to
// call.
std::string calls(const std::string& procedure, int count, bool distinct_values = false) {
    std::string out;
    for (int i = 1; i <= count; ++i)
        out += "//C" + std::to_string(i) + " EXEC " + procedure + (distinct_values ? ",X=" + std::to_string(i) : "") +
               "\n";
    return out;
}

std::string repeated(const std::string& line, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += line;
    return out;
}

// Members M<level> that include M<level+1> `fan` times, over `levels` levels;
// the last member holds `leaf`.
void include_fan_out(const TempDir& libs, const std::string& prefix, int levels, int fan, const std::string& leaf) {
    // Three levels with a fan of 8 reach the leaf 8 * 8 * 8 = 512 times from only four small
    // members.
    for (int level = 1; level <= levels; ++level)
        libs.write("LIB/" + prefix + std::to_string(level) + ".jcl",
                   repeated("// INCLUDE MEMBER=" + prefix + std::to_string(level + 1) + "\n", fan));
    // The deepest INCLUDE statements name member levels + 1, so the leaf has to be stored under
    // that number.
    libs.write("LIB/" + prefix + std::to_string(levels + 1) + ".jcl", leaf);
}

// ORDER=LIB has to match the LIB/ folder into which the shapes write their members; the test makes
// the temporary directory the base path.
const std::string JOB_CARD = "//BOUND JOB (ACCT),'BOUND',CLASS=A\n// JCLLIB ORDER=LIB\n";

// A procedure chain P1 .. P15, each calling the next three times, the last
// holding `blocks` IF blocks.
std::string nested_calls(int blocks) {
    std::string out = JOB_CARD + "//P15 PROC\n//S1 EXEC PGM=IEFBR14\n" +
                      repeated("// IF (S1.RC > 4) THEN\n//T EXEC PGM=IEFBR14\n// ENDIF\n", blocks) + "// PEND\n";
    // Levels are written from 14 down to 1, so a procedure is defined before the one that calls
    // it. The single call of P1 reaches P15 3^14 = 4,782,969 times, which with ten blocks makes
    // 47,829,690 IF blocks.
    for (int level = 14; level >= 1; --level)
        out += "//P" + std::to_string(level) + " PROC\n" + calls("P" + std::to_string(level + 1), 3) + "// PEND\n";
    return out + "//C EXEC P1\n";
}

// SET values that double fourteen times: S14 holds 983,040 characters.
std::string doubling_sets() {
    std::string out = "// SET S0=" + std::string(60, 'A') + "\n";
    // S1 is &S0&S0, or 120 characters, S2 is 240, and so on up to 60 * 2^14. The source stays at
    // fifteen short lines while the value grows, so the length of the text says nothing about the
    // work it asks for.
    for (int i = 1; i <= 14; ++i)
        out += "// SET S" + std::to_string(i) + "=&S" + std::to_string(i - 1) + "&S" + std::to_string(i - 1) + "\n";
    return out;
}

// `value` doubled `times` times in SET statements V0 .. V<times>, the first
// written in apostrophes.
std::string doubled_set(const std::string& value, int times) {
    // The apostrophes let the starting value hold commas. Copies are joined with nothing between
    // them: A=1,B=2 doubled once reads A=1,B=2A=1,B=2.
    std::string out = "// SET V0='" + value + "'\n";
    for (int i = 1; i <= times; ++i)
        out += "// SET V" + std::to_string(i) + "=&V" + std::to_string(i - 1) + "&V" + std::to_string(i - 1) + "\n";
    return out;
}

// A DD whose UNIT value, in apostrophes over continuation records of 71
// columns, holds `references` references to the undefined symbol &A.
std::string quoted_references(int references) {
    std::string out = "//D DD DUMMY,UNIT='";
    std::string record = out;
    out.clear();
    for (int i = 0; i < references; ++i) {
        // The first record has 19 characters before its first reference and a continuation has 15,
        // so full records end exactly at column 71, with 26 and 28 references. For 39,000
        // references that makes 1,393 records.
        if (record.size() + 2 > 71) {
            out += record + "\n";
            // A quoted JCL value resumes in column 16 of the next record; blanks beyond that would
            // become part of the value.
            record = "//             ";
        }
        record += "&A";
    }
    return out + record + "'\n";
}

// An IF statement whose condition runs over `records` records of `tests` tests each.
std::string long_if(int records, int tests) {
    std::string out = "// IF (";
    for (int r = 0; r < records; ++r) {
        // Later records begin with the | that ties them to the one before, so the condition stays
        // a single OR chain: long_if(10, 6) holds 60 tests, S1.RC against 0 to 5 ten times over.
        if (r > 0) out += "\n//    | ";
        for (int t = 0; t < tests; ++t) out += (t > 0 ? " | " : "") + std::string("S1.RC = ") + std::to_string(t);
    }
    return out + ") THEN\n//T EXEC PGM=IEFBR14\n// ENDIF\n";
}

// Tells which stage stops a shape with a JCLError, or ANALYSED when neither parsing nor expansion
// raises one.
enum class Outcome { ANALYSED, PARSE_ERROR, EXPANSION_ERROR };

struct BoundShape {
    // Becomes part of the test's name, so it must be unique within the table.
    const char* name;
    std::function<std::string(const TempDir&)> jcl;  // writes the library members it needs
    Outcome outcome;
};

class WorkBoundTest : public ::testing::TestWithParam<BoundShape> {};

// Takes one shape through parsing, expansion and the analyses. Only the first two stages may end
// in an error, and it must come from the stage the shape declares. A parse error ends the test,
// since there is no job to analyse; after an expansion error the analyses still run.
TEST_P(WorkBoundTest, EndsWithAnExactUndecidedOrTypedAnswer) {
    const BoundShape& shape = GetParam();
    TempDir libs;
    ParseOptions options;
    options.proc_base_path = libs.path();
    // Building the text also writes the library members, so this has to come before the parse that
    // looks them up.
    const std::string text = shape.jcl(libs);
    std::shared_ptr<Job> job;
    // Only JCLError counts as a typed answer; an exception of another type leaves the test body
    // and fails the test.
    try {
        job = parse_jcl(text, options);
    } catch (const JCLError&) {
        EXPECT_EQ(shape.outcome, Outcome::PARSE_ERROR);
        return;
    }
    std::shared_ptr<const Job> expanded;
    try {
        expanded = explode_job(*job, {});
    } catch (const JCLError&) {
        EXPECT_EQ(shape.outcome, Outcome::EXPANSION_ERROR);
        expanded = job;  // the parsed job is still analysed
    }
    // The fallback above makes both pointers equal, so a difference means that expansion returned
    // a job of its own. A shape that declares an error but meets none fails here.
    if (expanded != job) {
        EXPECT_EQ(shape.outcome, Outcome::ANALYSED);
    }

    WorkBudget budget;
    budget.set_cap(Work::FEASIBILITY_UNITS, MAX_FEASIBILITY_WORK / 20);
    const FeasibilityReport report = compute_feasible_paths(*expanded, std::nullopt, true, budget);
    // Only the spending block is never true; the others are left alone.
    for (const ContradictoryCondition& finding : report.contradictory_conditions)
        EXPECT_NE(finding.condition.find("S8.RC = 9"), std::string::npos) << finding.condition;
    // The results are not compared with anything: what counts is that the calls return. They stand
    // outside a try, so even a JCLError from one of them fails the test.
    validate_job_structure(*expanded);
    LintRunner().run(expanded);
    analyze_dataset_timeline(*expanded);
    detect_sql_in_job(*expanded);
    analyze_job(*expanded);
}

// The lambdas run inside the test body, not at registration, so a shape's large text is built only
// when its own test runs.
INSTANTIATE_TEST_SUITE_P(
    Shapes, WorkBoundTest,
    ::testing::Values(
        BoundShape{"SpendingBlockCalled20Times20",
                   [](const TempDir&) {
                       // 20 * 20 = 400 copies of the block, 3,600 steps in all, still few enough
                       // to expand.
                       return JOB_CARD + "//SPEND PROC\n" + spending_steps() + "// PEND\n//OUTER PROC\n" +
                              calls("SPEND", 20) + "// PEND\n" + calls("OUTER", 20);
                   },
                   Outcome::ANALYSED},
        BoundShape{"SpendingBlockCalled1024Times",
                   [](const TempDir&) {
                       // One level of calls, but 1,024 copies and 9,216 steps, which expansion is
                       // expected to refuse.
                       return JOB_CARD + "//SPEND PROC\n" + spending_steps() + "// PEND\n" + calls("SPEND", 1024);
                   },
                   Outcome::EXPANSION_ERROR},
        BoundShape{"SpendingBlockThroughAnIncludeFanOut",
                   [](const TempDir& libs) {
                       // 512 copies arrive through INCLUDE instead of calls, so the step names S1
                       // to S8 recur 512 times in the job itself.
                       include_fan_out(libs, "F", 3, 8, spending_steps());
                       return JOB_CARD + "// INCLUDE MEMBER=F1\n";
                   },
                   Outcome::ANALYSED},
        BoundShape{"FifteenLevelsOfThreeCallsTenBlocks", [](const TempDir&) { return nested_calls(10); },
                   Outcome::EXPANSION_ERROR},
        BoundShape{"FifteenLevelsOfThreeCallsHundredBlocks", [](const TempDir&) { return nested_calls(100); },
                   Outcome::EXPANSION_ERROR},
        BoundShape{"TwoThousandBlocksTwoThousandCalls",
                   [](const TempDir&) {
                       // 2,000 blocks times 2,000 calls would be 4,000,000 IF blocks from a few
                       // thousand lines.
                       return JOB_CARD + "//MANY PROC\n//S1 EXEC PGM=IEFBR14\n" +
                              repeated("// IF (S1.RC > 4) THEN\n// ENDIF\n", 2000) + "// PEND\n" +
                              calls("MANY", 2000);
                   },
                   Outcome::EXPANSION_ERROR},
        BoundShape{"CallsNamingDistinctMembersOverAFanOut",
                   [](const TempDir& libs) {
                       // G1 brings 512 copies of two DDs, 1,024 per call and 524,288 over 512
                       // calls. Q&X becomes Q1 to Q512, so no two calls ask for the same member;
                       // none of those members is written.
                       include_fan_out(libs, "G", 3, 8, "//D1 DD DUMMY\n//D2 DD DUMMY\n");
                       return JOB_CARD +
                              "//P PROC X=\n//S EXEC PGM=IEFBR14\n// INCLUDE MEMBER=Q&X\n// INCLUDE MEMBER=G1\n"
                              "// PEND\n" +
                              calls("P", 512, true);
                   },
                   Outcome::EXPANSION_ERROR},
        BoundShape{"CallsServedFromOneReadNamingNestedMembers",
                   [](const TempDir& libs) {
                       // HUB includes LEAF 2,000 times through &Z, which would be 2,000,000
                       // inclusions over 1,000 calls. The calls override neither X nor Z, so the
                       // body reads the same for all of them, and the shape is expected to expand.
                       libs.write("LIB/HUB.jcl", repeated("// INCLUDE MEMBER=&Z\n", 2000));
                       libs.write("LIB/LEAF.jcl", "//* NOTHING\n");
                       return JOB_CARD +
                              "//P PROC X=HUB,Z=LEAF\n//S EXEC PGM=IEFBR14\n// INCLUDE MEMBER=&X\n// PEND\n" +
                              calls("P", 1000);
                   },
                   Outcome::ANALYSED},
        BoundShape{"CallsNamingThousandsOfMembers",
                   [](const TempDir& libs) {
                       libs.write("LIB/LEAF.jcl", "//* NOTHING\n");
                       std::string procedure = "//P PROC Z=LEAF\n//S EXEC PGM=IEFBR14\n";
                       // A body spells 2,000 different member names, so 300 calls would need
                       // 600,000 lookups.
                       for (int i = 0; i < 2000; ++i) procedure += "// INCLUDE MEMBER=&Z" + std::to_string(i) + "\n";
                       return JOB_CARD + procedure + "// PEND\n" + calls("P", 300);
                   },
                   Outcome::EXPANSION_ERROR},
        BoundShape{"LongSetValueInACallsMemberName",
                   [](const TempDir&) {
                       // The member name is the 983,040 characters of S14 followed by the call's
                       // own X. Spelled out for 128 calls, the names alone take 125,829,120
                       // characters.
                       return JOB_CARD + doubling_sets() + "//P PROC X=\n//S EXEC PGM=IEFBR14\n" +
                              "// INCLUDE MEMBER=&S14&X\n// PEND\n" + calls("P", 128, true);
                   },
                   Outcome::EXPANSION_ERROR},
        BoundShape{"LongSetValueInJcllibNamesOfAJobThatSearchesThem",
                   [](const TempDir&) {
                       // Sixty library names of 983,040 characters come to 58,982,400. The 500
                       // INCLUDEs of NOPE and the 500 different Q&X names all miss, and spelling
                       // out the library names afresh for each search would multiply that by
                       // 1,000. The missing members do not change the expected ANALYSED.
                       return JOB_CARD + doubling_sets() + repeated("// JCLLIB ORDER=&S14\n", 60) +
                              "//P PROC X=\n//S EXEC PGM=IEFBR14\n// INCLUDE MEMBER=Q&X\n// PEND\n" +
                              "//S EXEC PGM=IEFBR14\n" + repeated("// INCLUDE MEMBER=NOPE\n", 500) +
                              calls("P", 500, true);
                   },
                   Outcome::ANALYSED},
        BoundShape{"SetValueBringingPositionalOperandsIntoDds",
                   [](const TempDir&) {
                       std::string dds;
                       // No comma stands before &V9 because the value starts with one. V9 is the
                       // opening run of commas 512 times over, and 32 DDs take it in.
                       for (int i = 0; i < 32; ++i) dds += "//D" + std::to_string(i) + " DD DUMMY&V9\n";
                       return JOB_CARD + doubled_set(",,,,,,,,,,,,,,,", 9) + "//S EXEC PGM=IEFBR14\n" + dds;
                   },
                   Outcome::ANALYSED},
        BoundShape{"SetValueBringingKeywordOperandsIntoDds",
                   [](const TempDir&) {
                       std::string dds;
                       // V3 is eight copies of fifteen keywords. Where copies meet, O=5 and A=1
                       // run together as O=5A=1, so commas split the value into 113 pieces, not
                       // 120, or 231,424 over the 2,048 DDs.
                       for (int i = 0; i < 2048; ++i) dds += "//D" + std::to_string(i) + " DD DUMMY,&V3\n";
                       return JOB_CARD + doubled_set("A=1,B=2,C=3,D=4,E=5,F=6,G=7,H=8,I=9,J=0,K=1,L=2,M=3,N=4,O=5", 3) +
                              "//S EXEC PGM=IEFBR14\n" + dds;
                   },
                   Outcome::ANALYSED},
        BoundShape{"QuotedValueOfManyReferences",
                   [](const TempDir&) { return JOB_CARD + "//S EXEC PGM=IEFBR14\n" + quoted_references(39000); },
                   Outcome::ANALYSED},
        BoundShape{"QuotedValueOfManyReferencesInAProcedureCalledOften",
                   [](const TempDir&) {
                       // 1,000 references in the body times 9,625 calls make 9,625,000
                       // substitutions.
                       return JOB_CARD + "//P PROC\n//S EXEC PGM=IEFBR14\n" + quoted_references(1000) + "// PEND\n" +
                              calls("P", 9625);
                   },
                   Outcome::EXPANSION_ERROR},
        BoundShape{"BodySetsChainingDeepCalledOften",
                   [](const TempDir&) {
                       // Each SET takes its value from the one before, and only the last, B1000,
                       // is used, in PARM. Following the chain afresh for 8,192 calls takes over
                       // eight million steps.
                       std::string procedure = "//P PROC\n// SET B0=X\n";
                       for (int i = 1; i <= 1000; ++i)
                           procedure += "// SET B" + std::to_string(i) + "=&B" + std::to_string(i - 1) + "\n";
                       return JOB_CARD + procedure + "//S EXEC PGM=IEFBR14,PARM=&B1000\n// PEND\n" + calls("P", 8192);
                   },
                   Outcome::EXPANSION_ERROR},
        BoundShape{"LongIfConditionsThroughAnIncludeFanOut",
                   [](const TempDir& libs) {
                       // 6^3 = 216 copies of the leaf, each with four conditions of 60 tests, give
                       // 864 conditions and 51,840 tests.
                       include_fan_out(libs, "H", 3, 6, "//S1 EXEC PGM=IEFBR14\n" + repeated(long_if(10, 6), 4));
                       return JOB_CARD + "// INCLUDE MEMBER=H1\n";
                   },
                   Outcome::ANALYSED},
        BoundShape{"ForwardSetChainUsedWhereverTheSetPositionChanges",
                   [](const TempDir&) {
                       // A1 refers to A2, A2 to A3 and so on, each before its target is set; only
                       // A1000 holds plain text.
                       std::string chain;
                       for (int i = 1; i < 1000; ++i)
                           chain += "// SET A" + std::to_string(i) + "=&A" + std::to_string(i + 1) + "\n";
                       std::string uses = "//S EXEC PGM=IEFBR14\n";
                       // The SET of Z touches nothing in the chain, but it puts a new SET
                       // statement before each use of &A1. Walking the chain again for 2,500 uses
                       // would take about 2.5 million steps.
                       for (int i = 0; i < 2500; ++i)
                           uses += "// SET Z=" + std::to_string(i) + "\n//D" + std::to_string(i) + " DD DSN=&A1\n";
                       return JOB_CARD + chain + "// SET A1000=END\n" + uses;
                   },
                   Outcome::ANALYSED},
        BoundShape{"LongSetValueInTheJobsMemberNames",
                   [](const TempDir&) {
                       // These INCLUDEs stand in the job itself, not in a procedure, so the error
                       // is expected from parse_jcl. Spelled out, 3,000 such names would take
                       // 2,949,120,000 characters.
                       return JOB_CARD + doubling_sets() + "//S EXEC PGM=IEFBR14\n" +
                              repeated("// INCLUDE MEMBER=&S14\n", 3000);
                   },
                   Outcome::PARSE_ERROR}),
    testing::CaseName());

}  // namespace
}  // namespace tarnwick
