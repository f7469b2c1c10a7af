/*
 * Checks how IEHPROGMProfile reads catalog statements from SYSIN and turns them into dataset
 * events, notes and two counts. The shared catalog helpers do the running and comparing, so the
 * table holds just the text and the expected results. Some statements change a dataset and give
 * both an event and a note, while others give a note alone.
 */
#include "tarnwick/program_profiles/iehprogm_profile.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utility_events.hpp"

namespace tarnwick {
namespace {

using testing::CatalogCase;
using testing::Events;
using testing::Notes;

// The step name is a parameter because the unnamed-step test expects the same event with an empty
// one. The dataset name is not passed here, so the notes are what show which name was read.
DatasetEvent scratched(std::string step = "STEP1") {
    return testing::sysin_event("DELETE", "OLD", "DELETE", std::move(step));
}
DatasetEvent catalogued() { return testing::sysin_event("ALLOCATE", "NEW", "CATLG"); }
// Unlike a scratch, this has its own action and disposition, so removing a catalog entry is not
// reported as a deletion of the data.
DatasetEvent uncatalogued() { return testing::sysin_event("UNCATALOG", "OLD", "UNCATLG"); }

class IEHPROGMStatements : public ::testing::TestWithParam<CatalogCase> {};

TEST_P(IEHPROGMStatements, EventsNotesAndSummary) {
    testing::expect_catalog_analysis(IEHPROGMProfile(), "IEHPROGM", GetParam());
}

// Mutations count events and commands count notes, so RENAME gives 0 and 1. Two BLDG statements
// share one note and count as one command. Results are grouped by kind, not by text order:
// CONNECT, CATLG, RENAME, SCRATCH come out as SCRATCH, RENAME, CATLG, CONNECT. A name ends at a
// parenthesis, so A.B(+1) gives A.B, and one that starts with a symbol gives nothing. The
// statement word must come first on its line after optional blanks, so a label or comment before
// it hides it, and DSNAME is not looked for on a continuation line.
INSTANTIATE_TEST_SUITE_P(
    ControlTexts, IEHPROGMStatements,
    ::testing::Values(
        CatalogCase{"ScratchLowerCaseWithFurtherOperands",
                    "   scratch dsname=My.Old.Data,vol=3390=WORK01\n",
                    {scratched()},
                    {"SCRATCH My.Old.Data"},
                    "IEHPROGM: 1 dataset mutations, 1 commands"},
        CatalogCase{"ScratchOfTheVtocNamesNothing",
                    " SCRATCH VTOC,VOL=3390=WORK01",
                    {},
                    {},
                    "IEHPROGM with no recognised commands"},
        CatalogCase{"DsnameOnAContinuationLineIsNotRead",
                    " SCRATCH VOL=3390=WORK01,                   C\n"
                    "               DSNAME=A.B",
                    {},
                    {},
                    "IEHPROGM with no recognised commands"},
        CatalogCase{"NameStopsAtAParenthesis",
                    " CATLG DSNAME=A.B(+1),VOL=3390=X\n UNCATLG DSNAME=&HLQ..B",
                    {catalogued()},
                    {"CATLG A.B"},
                    "IEHPROGM: 1 dataset mutations, 1 commands"},
        CatalogCase{"LastDsnameOnTheLineWins",
                    " SCRATCH DSNAME=A.A,DSNAME=B.B",
                    {scratched()},
                    {"SCRATCH B.B"},
                    "IEHPROGM: 1 dataset mutations, 1 commands"},
        CatalogCase{"RenameGivesANoteOnly",
                    " RENAME DSNAME=OLD.NAME,VOL=3390=X,NEWNAME=NEW.NAME",
                    {},
                    {"RENAME OLD.NAME"},
                    "IEHPROGM: 0 dataset mutations, 1 commands"},
        CatalogCase{"CatlgThenUncatlgOfOneDataset",
                    " CATLG DSNAME=A.B,VOL=3390=X\n UNCATLG DSNAME=A.B",
                    {catalogued(), uncatalogued()},
                    {"CATLG A.B", "UNCATLG A.B"},
                    "IEHPROGM: 2 dataset mutations, 2 commands"},
        CatalogCase{"WordsThatRunOnGiveNothing",
                    " SCRATCHX DSNAME=A\n CATLGS DSNAME=B\n BLDGX\n CONNECT2",
                    {},
                    {},
                    "IEHPROGM with no recognised commands"},
        CatalogCase{"OneBldgNoteForTwoStatements",
                    " BLDG INDEX=A.GDG,ENTRIES=5\n BLDG INDEX=B.GDG,ENTRIES=3",
                    {},
                    {"BLDG (build generation data group index)"},
                    "IEHPROGM: 0 dataset mutations, 1 commands"},
        CatalogCase{"GroupedByStatementKind",
                    " CONNECT VOL=3390=CAT001,INDEX=SYS1\n CATLG DSNAME=C.C,VOL=3390=X\n RENAME DSNAME=R.R,NEWNAME=S\n"
                    " SCRATCH DSNAME=S.S,VOL=3390=X",
                    {scratched(), catalogued()},
                    {"SCRATCH S.S", "RENAME R.R", "CATLG C.C", "CONNECT (add user catalog connection)"},
                    "IEHPROGM: 2 dataset mutations, 4 commands"},
        CatalogCase{"WordAfterALabelIsNotRecognised",
                    "LABEL1 SCRATCH DSNAME=A.B\n/* x */ CATLG DSNAME=C.D",
                    {},
                    {},
                    "IEHPROGM with no recognised commands"}),
    testing::case_name<CatalogCase>);

TEST(IEHPROGMProfile, NoSysinData) { testing::expect_catalog_without_sysin(IEHPROGMProfile(), "IEHPROGM"); }

// An empty step name must be carried into the event as it is, with no default put in its place.
TEST(IEHPROGMProfile, UnnamedStep) {
    const auto result = testing::analyze_catalog_sysin(IEHPROGMProfile(), " SCRATCH DSNAME=A.B", "");
    EXPECT_EQ(result.step_name, "");
    EXPECT_EQ(result.dataset_events, Events{scratched("")});
}

}  // namespace
}  // namespace tarnwick
