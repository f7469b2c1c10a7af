/*
 * Checks how program names are taken out of control text, how they and the SQL findings become
 * notes, and how a step's control text is put together. The table cases feed one text each to
 * extract_invoked_programs and compare the whole result, so order and duplicates matter as much as
 * content. The tests after them pass similar text through invoked_and_sql_notes, and build steps
 * in memory for collect_control_text. No state is shared between the tests, so each can be changed
 * by itself.
 */
#include "tarnwick/program_profiles/invoked.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

#include "profile_steps.hpp"
#include "support/case_name.hpp"

namespace tarnwick {
namespace {

using testing::dataset_dd;
using testing::instream_dd;
using testing::program_step;

// Each pair is the program name, then the command that named it. The order given is kept, because
// the results are compared as vectors.
std::vector<InvokedProgram> programs(std::initializer_list<std::pair<const char*, const char*>> items) {
    std::vector<InvokedProgram> out;
    for (const auto& [name, via] : items) out.push_back(InvokedProgram{.name = name, .via = via});
    return out;
}

struct ExtractCase {
    const char* name;
    std::string text;
    // In the order they must be returned, which is not always text order: "CALL Y\nRUN PROGRAM(X)"
    // must give X before Y.
    std::vector<InvokedProgram> expected;
};

class ExtractInvokedPrograms : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractInvokedPrograms, RunProgramThenCallDeduplicated) {
    EXPECT_EQ(extract_invoked_programs(GetParam().text), GetParam().expected);
}

// Names come back in upper case, and one name appears once, with RUN PROGRAM winning over CALL
// wherever each stands. PR is accepted for PROGRAM but P is not, since PLAN and PARMS begin with
// it too. A trailing "-" carries a RUN on to the next record, so "RUN PL(P) -\n  PROG(E)" names E,
// while "RUN PLAN(P)\nPROGRAM(Z)" names nothing. For CALL the member in parentheses is the name,
// as in HLQ.LIB(MEM), or else the bare word, as in PGM.
INSTANTIATE_TEST_SUITE_P(
    Texts, ExtractInvokedPrograms,
    ::testing::Values(
        ExtractCase{"Empty", "", {}},
        ExtractCase{"SameNameTwice", "run program(mypgm)\nRUN PROGRAM(MYPGM)", programs({{"MYPGM", "RUN PROGRAM"}})},
        ExtractCase{"RunProgramWinsOverEarlierCall", "CALL 'A.B(X)'\nRUN PROGRAM(X)", programs({{"X", "RUN PROGRAM"}})},
        ExtractCase{"RunProgramsComeFirst", "CALL Y\nRUN PROGRAM(X)", programs({{"X", "RUN PROGRAM"}, {"Y", "CALL"}})},
        ExtractCase{"BlanksAroundName", "RUN PROGRAM (X) PLAN(P)\nRUN PROGRAM( Z )", programs({{"X", "RUN PROGRAM"}, {"Z", "RUN PROGRAM"}})},
        ExtractCase{"ProgramKeywordByAnyUniquePrefix", "RUN PROG(A)\nRUN PR(B)\nrun progr (c) plan(p)",
                    programs({{"A", "RUN PROGRAM"}, {"B", "RUN PROGRAM"}, {"C", "RUN PROGRAM"}})},
        ExtractCase{"ProgramKeywordAfterOthers", "RUN PLAN(P) LIB('X.Y') PARMS('/A(B) C') PROGRAM(D)\n"
                                                 "RUN PL(P) -\n  PROG(E)",
                    programs({{"D", "RUN PROGRAM"}, {"E", "RUN PROGRAM"}})},
        ExtractCase{"AmbiguousOrUnknownKeywordOrBadName",
                    "RUN P(X)\nRUN PROGRAMS(Y)\nRUN PROGRAM(MY-PGM)\nRUN PLAN(P)\nPROGRAM(Z)", {}},
        ExtractCase{"CallNeedsOperandAndBoundary", "CALLX Y\nRECALL X\nCALL", {}},
        ExtractCase{"UnclosedQuoteTakesBareToken", "CALL 'MYPGM", programs({{"MYPGM", "CALL"}})},
        ExtractCase{"QuotedOperandSpansLines", "CALL 'A.B(\nX)'", {}},
        ExtractCase{"EmptyQuotesNameNothing", "CALL '' X\nCALL *(P1)", programs({{"P1", "CALL"}})},
        ExtractCase{"CallForms", "call 'sys1.linklib(iebgener)'\nCALL HLQ.LIB(MEM) 'PARM'\nCALL PGM,'X'",
                    programs({{"IEBGENER", "CALL"}, {"MEM", "CALL"}, {"PGM", "CALL"}})}),
    testing::CaseName());

TEST(InvokedProgram, EqualityAndHashUseBothFields) {
    const InvokedProgram run{.name = "X", .via = "RUN PROGRAM"};
    const InvokedProgram call{.name = "X", .via = "CALL"};
    EXPECT_NE(run, call);
    // run is listed twice and collapses to one element, while call survives beside it because its
    // via differs.
    std::unordered_set<InvokedProgram> set{run, call, run};
    EXPECT_EQ(set.size(), 2u);
}

TEST(InvokedAndSqlNotes, ProgramNotesThenOneSortedSqlNote) {
    // The two SELECT lines add DML once. DDL is noted first although a SELECT comes before the
    // CREATE, because the categories are sorted.
    auto [found, notes] = invoked_and_sql_notes(
        "DSN SYSTEM(DB2P)\nRUN PROGRAM(DSNTEP2)\nSELECT 1 FROM T\nCREATE TABLE T (A INT)\nSELECT 2 FROM T");
    EXPECT_EQ(found, programs({{"DSNTEP2", "RUN PROGRAM"}}));
    EXPECT_EQ(notes, (std::vector<std::string>{"RUN PROGRAM(DSNTEP2)", "embedded SQL: DDL, DML"}));

    // The first five lines each bring a different category, in the text order DCL, UTILITY,
    // EMBEDDED, DDL, DML, so the expected note shows the sorting. The program note still comes
    // first although the CALL is the last line.
    std::tie(found, notes) = invoked_and_sql_notes(
        "GRANT X TO U\nBIND PLAN(P)\nEXEC SQL\nALTER TABLE T\nSELECT 1 FROM T\nCALL *(P)");
    EXPECT_EQ(notes, (std::vector<std::string>{"CALL(P)", "embedded SQL: DCL, DDL, DML, EMBEDDED, UTILITY"}));

    std::tie(found, notes) = invoked_and_sql_notes("SELECT 1 FROM T\nUPDATE=YES");
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(notes, (std::vector<std::string>{"embedded SQL: DML"}));

    // With no category found there must be no note at all, not an "embedded SQL: " with nothing
    // after it.
    std::tie(found, notes) = invoked_and_sql_notes("");
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(notes.empty());
}

TEST(CollectControlText, SystsinThenSysinJoinedByOneLineFeed) {
    // SYSTSIN goes first even though the step lists SYSIN first.
    EXPECT_EQ(collect_control_text(program_step("P", {instream_dd("SYSIN", "B"), instream_dd("SYSTSIN", "A")})), "A\nB");
    EXPECT_EQ(collect_control_text(program_step("P", {instream_dd("SYSIN", "B\n")})), "B\n");
    // The line feed stands only between two texts, so an empty SYSTSIN must not leave one in front
    // of "B".
    EXPECT_EQ(collect_control_text(program_step("P", {instream_dd("SYSTSIN", ""), instream_dd("SYSIN", "B")})), "B");
    EXPECT_EQ(collect_control_text(program_step("P", {instream_dd("systsin", "A")})), "A");  // label case
    // A DD that names a dataset has no in-stream data and adds nothing to the text.
    EXPECT_EQ(collect_control_text(program_step("P", {dataset_dd("SYSTSIN", "X.Y")})), "");
    EXPECT_EQ(collect_control_text(program_step("P")), "");
}

// Text that is not valid UTF-8 is read as Latin-1, as the parse reads it.
TEST(InvokedPrograms, InvalidUtf8IsReadAsLatin1) {
    // The middle line yields nothing: it begins with \xe9, which is a letter in Latin-1, and its
    // operand is \xff. The stray byte after P2 does not stop that line from being read.
    EXPECT_EQ(extract_invoked_programs("CALL 'A.B(PGM)'\n\xe9RUN PROGRAM(\xff)\nRUN PROGRAM(P2) \xff"),
              programs({{"P2", "RUN PROGRAM"}, {"PGM", "CALL"}}));
    // In Latin-1 \xa0 is a no-break space, which counts as white space, so the SELECT after it is
    // still at the start of its line.
    const auto [found, notes] = invoked_and_sql_notes("RUN PROGRAM(P) \xff\n\xa0SELECT 1 FROM \xe9");
    EXPECT_EQ(notes, (std::vector<std::string>{"RUN PROGRAM(P)", "embedded SQL: DML"}));
    EXPECT_EQ(collect_control_text(program_step("P", {instream_dd("SYSTSIN", "A \xe9"), instream_dd("SYSIN", "\xff")})),
              "A \u00e9\n\u00ff");
}

}  // namespace
}  // namespace tarnwick
