/*
 * Feeds ADRDSSU control text to the profile as SYSIN and compares the notes, summary and raw
 * control text it returns. The table cases share one test body, in which a note stands for one
 * recognised command, so the expected count in the summary is derived from the expected notes. A
 * separate test covers a step that has no SYSIN.
 */
#include "tarnwick/program_profiles/adrdssu_profile.hpp"

#include <gtest/gtest.h>

#include "profile_steps.hpp"

namespace tarnwick {
namespace {

using testing::program_step;
using testing::sysin_step;
using Notes = std::vector<std::string>;

struct CommandCase {
    const char* name;
    std::string sysin;
    Notes notes;
};

class ADRDSSUCommands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(ADRDSSUCommands, NotesAndCount) {
    const auto& c = GetParam();
    const auto result = ADRDSSUProfile().analyze(sysin_step("ADRDSSU", c.sysin));
    EXPECT_EQ(result.notes, c.notes);
    EXPECT_EQ(result.summary, c.notes.empty() ? "ADRDSSU with no recognised commands"
                                              : "ADRDSSU: " + std::to_string(c.notes.size()) + " command(s)");
    // The raw text comes back as written, with the letter case and line breaks that the notes
    // change.
    EXPECT_EQ(result.raw_control, c.sysin);
    EXPECT_EQ(result.program, "ADRDSSU");
}

// A command must be the first word of its record, so LBL DUMP gives no note, and a record that
// continues another starts none: PRINT after a trailing + is skipped, while RELEASE on the record
// after it counts. The list ends at its first closing parenthesis, so A(B) is noted as A(B before
// the closing pair. Runs of blanks and line ends inside a list shrink to one blank, but a hyphen
// there stays. The search for a list stops at the next command.
INSTANTIATE_TEST_SUITE_P(
    Sysin, ADRDSSUCommands,
    ::testing::Values(
        CommandCase{"LowerCaseIndented", "  dump dataset(include(my.data)) outddname(tape)",
                    {"DUMP DATASET(INCLUDE(my.data))"}},
        CommandCase{"ListOnContinuationLine", "DUMP -\n  DATASET(INCLUDE(A.B)) -\n  OUTDD(T)",
                    {"DUMP DATASET(INCLUDE(A.B))"}},
        CommandCase{"PiecesJoinedByOneBlank", "COPY DATASET(INCLUDE(A.B,C.D))\nCOPY DATASET(INCLUDE( A.B ,  C.D -\n E.F ))",
                    {"COPY DATASET(INCLUDE(A.B,C.D))", "COPY DATASET(INCLUDE(A.B , C.D - E.F))"}},
        CommandCase{"EmptyListAndCutAtFirstParenthesis", "DUMP DATASET(INCLUDE())\nDUMP DATASET(INCLUDE(A(B)))",
                    {"DUMP DATASET(INCLUDE())", "DUMP DATASET(INCLUDE(A(B))"}},
        CommandCase{"ListNeverFromALaterCommand", "DUMP OUTDD(X)\nRESTORE DATASET(INCLUDE(R.S))",
                    {"DUMP", "RESTORE DATASET(INCLUDE(R.S))"}},
        CommandCase{"UnrecognisedLineStaysInSegment", "DUMP\nFILTER DATASET(INCLUDE(X.Y))", {"DUMP DATASET(INCLUDE(X.Y))"}},
        CommandCase{"ShortFormsNotedInTheLongForm",
                    "DUMP DS(INCL(A.B.**) EXCL(A.B.OLD.**)) ODD(TAPE)\n"
                    "RESTORE ds ( incl ( C.** ) ) IDD(TAPE)\n"
                    "COPY DATASET(INCL(D.E)) INDD(X) OUTDD(Y)",
                    {"DUMP DATASET(INCLUDE(A.B.**))", "RESTORE DATASET(INCLUDE(C.**))", "COPY DATASET(INCLUDE(D.E))"}},
        CommandCase{"OtherFiltersAndKeywordsThatEndInDs", "DUMP DS(EXCL(A))\nCOPY DATASET(EXCLUDE(B))\nDUMP ODS(INCL(C))",
                    {"DUMP", "COPY", "DUMP"}},
        CommandCase{"ListBeforeFirstCommandIgnored", "DATASET(INCLUDE(A))\nRELEASE", {"RELEASE"}},
        CommandCase{"WordBoundaryAndLabel", "COPYX DATASET(INCLUDE(A))\nLBL DUMP", {}},
        CommandCase{"KeywordOnAContinuationRecordIsNoCommand",
                    "  DUMP DATASET(INCLUDE(PAY.**)) -\n       OUTDDNAME(TAPE) -\n       COMPRESS -\n\n"
                    "       OPTIMIZE(4) +\n  PRINT\n  RELEASE",
                    {"DUMP DATASET(INCLUDE(PAY.**))", "RELEASE"}},
        CommandCase{"EveryCommandWord", "release\ncompress\ndefrag\nconvertv\nprint",
                    {"RELEASE", "COMPRESS", "DEFRAG", "CONVERTV", "PRINT"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Without SYSIN the raw control is absent, not an empty string, and an empty step name is passed
// through.
TEST(ADRDSSUProfile, NoSysin) {
    const auto result = ADRDSSUProfile().analyze(program_step("ADRDSSU", {}, ""));
    EXPECT_TRUE(result.notes.empty());
    EXPECT_TRUE(result.dataset_events.empty());
    EXPECT_EQ(result.raw_control, std::nullopt);
    EXPECT_EQ(result.summary, "ADRDSSU with no recognised commands");
    EXPECT_EQ(result.step_name, "");
}

}  // namespace
}  // namespace tarnwick
