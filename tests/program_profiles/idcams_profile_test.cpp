/*
 * Checks how IDCAMSProfile reads SYSIN control text and reports it as dataset events, notes and a
 * summary line. Most of the ground is covered by a table of control texts that pass through one
 * parameterised body and a comparison helper shared with other catalog tests. The separate tests
 * then take a longer member with sequence numbers, a step without SYSIN data and a step without a
 * name. Two small builders supply the expected events, so a case lists how many deletes and
 * defines it expects and in what order, while the names that were found are checked through the
 * notes.
 */
#include "tarnwick/program_profiles/idcams_profile.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "utility_events.hpp"

namespace tarnwick {
namespace {

using testing::CatalogCase;
using testing::Events;
using testing::Notes;

// Takes no dataset name, so a list such as DELETE (A.B 'C.D',E.F) expects three equal events, and
// the notes are what tell the three names apart. The step name is a parameter because the test of
// an unnamed step needs an event with an empty one; the table cases rely on the STEP1 default.
DatasetEvent deleted(std::string step = "STEP1") {
    return testing::sysin_event("DELETE", "OLD", "DELETE", std::move(step));
}
// A DEFINE is expected as a new, catalogued allocation whatever the kind of object, so CLUSTER,
// NONVSAM, AIX, GDG, PATH and USERCATALOG cases share this one event and differ in their notes.
DatasetEvent defined() { return testing::sysin_event("ALLOCATE", "NEW", "CATLG"); }

// Empty on purpose: it ties the case type to the suite name, which must be the same in TEST_P and
// in the instantiation for the cases to run.
class IDCAMSCommands : public ::testing::TestWithParam<CatalogCase> {};

TEST_P(IDCAMSCommands, EventsNotesAndSummary) {
    // The helper receives the program name beside the profile because it builds the step itself. A
    // case holds, in order, its name, the control text, the expected events, the expected notes
    // and the summary, so two swapped string fields would still compile and show up only as a
    // failing test.
    testing::expect_catalog_analysis(IDCAMSProfile(), "IDCAMS", GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    ControlTexts, IDCAMSCommands,
    ::testing::Values(
        // DELETE
        CatalogCase{"DeleteLowerCaseQuotedWithOperands",
                    "   delete 'My.Data.Set' nonvsam purge\n",
                    {deleted()},
                    {"IDCAMS DELETE My.Data.Set"},
                    "IDCAMS: 1 dataset mutations, 1 commands"},
        CatalogCase{"DeleteEndsAtARecordWithoutContinuation",
                    " DELETE\n A.B",
                    {},
                    {},
                    "IDCAMS with no recognised commands"},
        CatalogCase{"DeleteAfterContinuationHyphen",
                    " DELETE -  \n   A.B.C -\n   CLUSTER\n",
                    {deleted()},
                    {"IDCAMS DELETE A.B.C"},
                    "IDCAMS: 1 dataset mutations, 1 commands"},
        CatalogCase{"DeleteAfterContinuationPlus",
                    "DELETE +\n\n  'A.B'",
                    {deleted()},
                    {"IDCAMS DELETE A.B"},
                    "IDCAMS: 1 dataset mutations, 1 commands"},
        CatalogCase{"DeleteHyphenWithNothingAfter", "DELETE -\n", {}, {}, "IDCAMS with no recognised commands"},
        CatalogCase{"DeleteList",
                    "DELETE (A.B 'C.D',E.F) PURGE",
                    {deleted(), deleted(), deleted()},
                    {"IDCAMS DELETE A.B", "IDCAMS DELETE C.D", "IDCAMS DELETE E.F"},
                    "IDCAMS: 3 dataset mutations, 3 commands"},
        CatalogCase{"DeleteListOverContinuations",
                    "DELETE -\n  (A.B -\n   C.D) -\n  NONVSAM",
                    {deleted(), deleted()},
                    {"IDCAMS DELETE A.B", "IDCAMS DELETE C.D"},
                    "IDCAMS: 2 dataset mutations, 2 commands"},
        CatalogCase{"DeleteListItemKeepsItsNameOnly",
                    "DELETE (A.B/SECRET)",
                    {deleted()},
                    {"IDCAMS DELETE A.B"},
                    "IDCAMS: 1 dataset mutations, 1 commands"},
        CatalogCase{"DeleteUnclosedListEndsWithTheCommand",
                    "DELETE (A.B\nDELETE C.D",
                    {deleted(), deleted()},
                    {"IDCAMS DELETE A.B", "IDCAMS DELETE C.D"},
                    "IDCAMS: 2 dataset mutations, 2 commands"},
        CatalogCase{"DeleteWordMustBeFollowedByBlank",
                    "DELETEX A.B\n DELETE* A.B",
                    {},
                    {},
                    "IDCAMS with no recognised commands"},
        CatalogCase{"SemicolonEndsTheCommandAndItsRecord",
                    "DELETE A.B; DELETE C.D\nDELETE E.F;",
                    {deleted(), deleted()},
                    {"IDCAMS DELETE A.B", "IDCAMS DELETE E.F"},
                    "IDCAMS: 2 dataset mutations, 2 commands"},
        CatalogCase{"TextAfterSemicolonIgnoredWithItsContinuation",
                    "DELETE -\n A.B ; DELETE C.D -\n   PURGE\n DELETE G.H",
                    {deleted(), deleted()},
                    {"IDCAMS DELETE A.B", "IDCAMS DELETE G.H"},
                    "IDCAMS: 2 dataset mutations, 2 commands"},
        CatalogCase{"CommandAfterAComment",
                    "/* CLEAN UP */ DELETE A.B",
                    {deleted()},
                    {"IDCAMS DELETE A.B"},
                    "IDCAMS: 1 dataset mutations, 1 commands"},
        CatalogCase{"CommentsAnywhere",
                    "  DELETE (PAY.A /* OLD ONE */ - PAY.B) PURGE\n  DELETE -\n  /* THE NAME: */\n    PAY.C\n"
                    "  /* DELETE PAY.NOT.ME */\n  /* A NOTE\n     DELETE PAY.NOR.ME\n  */ DELETE PAY.D",
                    {deleted(), deleted(), deleted(), deleted()},
                    {"IDCAMS DELETE PAY.A", "IDCAMS DELETE PAY.B", "IDCAMS DELETE PAY.C", "IDCAMS DELETE PAY.D"},
                    "IDCAMS: 4 dataset mutations, 4 commands"},
        CatalogCase{"PlusContinuesAWord",
                    "  DELETE (PAY.ENTR+\n      Y3 PAY.B) PURGE",
                    {deleted(), deleted()},
                    {"IDCAMS DELETE PAY.ENTRY3", "IDCAMS DELETE PAY.B"},
                    "IDCAMS: 2 dataset mutations, 2 commands"},
        CatalogCase{"MemberEntries",
                    "  DELETE PAY.SRC.LIB(OLDMEM)\n  DELETE (PAY.LIB(A) 'PAY.LIB(B)' PAY.C) PURGE",
                    {deleted(), deleted(), deleted(), deleted()},
                    {"IDCAMS DELETE PAY.SRC.LIB(OLDMEM) (member)", "IDCAMS DELETE PAY.LIB(A) (member)",
                     "IDCAMS DELETE PAY.LIB(B) (member)", "IDCAMS DELETE PAY.C"},
                    "IDCAMS: 4 dataset mutations, 4 commands"},
        CatalogCase{"MasksReportedWhole",
                    "  DELETE PAY.TEMP.* PURGE\n  DEL PAY.**.WORK MASK",
                    {deleted(), deleted()},
                    {"IDCAMS DELETE PAY.TEMP.*", "IDCAMS DELETE PAY.**.WORK"},
                    "IDCAMS: 2 dataset mutations, 2 commands"},
        CatalogCase{"OperandsThatNameNoEntry",
                    "  DELETE 00000500\n  DELETE ( - + )\n  DELETE\n  ALTER -",
                    {},
                    {},
                    "IDCAMS with no recognised commands"},
        CatalogCase{"NamesWithSymbolsOrPlaceholdersReportedAsWritten",
                    "  DELETE &HLQ..A\n  DELETE @BANK_PREFIX@.ABNDFILE",
                    {deleted(), deleted()},
                    {"IDCAMS DELETE &HLQ..A", "IDCAMS DELETE @BANK_PREFIX@.ABNDFILE"},
                    "IDCAMS: 2 dataset mutations, 2 commands"},
        CatalogCase{"ModalCommandsRunTheirCommands",
                    "  IF LASTCC = 8 THEN DELETE PAY.A\n  ELSE DELETE PAY.B\n  IF MAXCC > 0 -\n    THEN DO\n"
                    "    DEL PAY.C\n  END\n  IF LASTCC = 0 DELETE PAY.NOT.ME\n  IF LASTCC = 8 THEN SET MAXCC = 0",
                    {deleted(), deleted(), deleted()},
                    {"IDCAMS DELETE PAY.A", "IDCAMS DELETE PAY.B", "IDCAMS DELETE PAY.C"},
                    "IDCAMS: 3 dataset mutations, 3 commands"},
        CatalogCase{"CommandContinuedBeforeItsFirstOperand",
                    "  DEFINE -\n    CLUSTER (NAME(PAY.KSDS) INDEXED)\n  ALTER -\n    PAY.OLD NEWNAME(PAY.NEW)",
                    {defined()},
                    {"IDCAMS DEFINE CLUSTER PAY.KSDS", "IDCAMS ALTER PAY.OLD"},
                    "IDCAMS: 1 dataset mutations, 2 commands"},
        CatalogCase{"Abbreviations",
                    "  DEL PAY.A\n  DEF CL(NAME(PAY.K))\n  DEF NVSAM (NAME(PAY.S))\n  DEF AIX(NAME(PAY.X))\n"
                    "  DEF GDG(NAME(PAY.G))\n  DEF UCAT(NAME(PAY.CAT))\n  REPRO IDS(PAY.A) ODS(PAY.B)\n"
                    "  LISTC ENT(PAY.K) ALL",
                    {deleted(), defined(), defined(), defined(), defined(), defined()},
                    {"IDCAMS DELETE PAY.A", "IDCAMS DEFINE CLUSTER PAY.K", "IDCAMS DEFINE NONVSAM PAY.S",
                     "IDCAMS DEFINE AIX PAY.X", "IDCAMS DEFINE GDG PAY.G", "IDCAMS DEFINE USERCATALOG PAY.CAT",
                     "IDCAMS REPRO (copy INFILE -> OUTFILE)", "IDCAMS LISTCAT"},
                    "IDCAMS: 6 dataset mutations, 8 commands"},
        // DEFINE
        CatalogCase{"DefineClusterTakesTheFirstName",
                    " DEFINE CLUSTER (NAME(PROD.KSDS) INDEXED -\n   KEYS(8 0)) -\n  DATA (NAME(PROD.KSDS.DATA))",
                    {defined()},
                    {"IDCAMS DEFINE CLUSTER PROD.KSDS"},
                    "IDCAMS: 1 dataset mutations, 1 commands"},
        CatalogCase{"DefineLowerCaseQuotedName",
                    "define gdg(name('prod.gdg') limit(5))",
                    {defined()},
                    {"IDCAMS DEFINE GDG prod.gdg"},
                    "IDCAMS: 1 dataset mutations, 1 commands"},
        CatalogCase{"DefineNameNeverFromALaterCommand",
                    "DEFINE PATH (PATHENTRY(A.AIX))\nALTER A.B NEWNAME(C.D)\nDEFINE NONVSAM (NAME(E.F))",
                    {defined(), defined()},
                    {"IDCAMS DEFINE PATH (unknown)", "IDCAMS DEFINE NONVSAM E.F", "IDCAMS ALTER A.B"},
                    "IDCAMS: 2 dataset mutations, 3 commands"},
        CatalogCase{"DefineNameOnAContinuationLine",
                    "DEFINE CLUSTER -\n  ( NAME ( A.KSDS ) -\n    INDEXED )",
                    {defined()},
                    {"IDCAMS DEFINE CLUSTER A.KSDS"},
                    "IDCAMS: 1 dataset mutations, 1 commands"},
        CatalogCase{"DefineCommandEndsAtALineWithoutContinuation",
                    "DEFINE CLUSTER (INDEXED)\n  (NAME(NOT.MINE))",
                    {defined()},
                    {"IDCAMS DEFINE CLUSTER (unknown)"},
                    "IDCAMS: 1 dataset mutations, 1 commands"},
        CatalogCase{"AContinuedCommandIsOneCommand",
                    "DEFINE GDG -\nDEFINE AIX (NAME(X.AIX)) -\n  RELATE(X.KSDS)\nDEFINE PATH (PATHENTRY(X.AIX))",
                    {defined(), defined()},
                    {"IDCAMS DEFINE GDG X.AIX", "IDCAMS DEFINE PATH (unknown)"},
                    "IDCAMS: 2 dataset mutations, 2 commands"},
        CatalogCase{"NameThatRunsPastTheCommandEnd",
                    "DEFINE GDG (NAME(\nA.GDG) LIMIT(5))",
                    {defined()},
                    {"IDCAMS DEFINE GDG (unknown)"},
                    "IDCAMS: 1 dataset mutations, 1 commands"},
        CatalogCase{"DefineSkipsANameOutsideTheNameClass",
                    "DEFINE CLUSTER (NAME(&HLQ..KSDS) -\n DATA(NAME(A.DATA)))",
                    {defined()},
                    {"IDCAMS DEFINE CLUSTER A.DATA"},
                    "IDCAMS: 1 dataset mutations, 1 commands"},
        CatalogCase{"DefineFullKindWordsAndAbbreviations",
                    "DEFINE ALTERNATEINDEX (NAME(A.AIX))\nDEFINE GENERATIONDATAGROUP (NAME(A.GDG))\n"
                    "DEFINE CL (NAME(A.KSDS))\nDEFINE NVSAM (NAME(A.SEQ))\nDEFINE UCAT (NAME(A.CAT))\n"
                    "DEFINE usercatalog (NAME(B.CAT))\nDEFINE aix (NAME(B.AIX))",
                    {defined(), defined(), defined(), defined(), defined(), defined(), defined()},
                    {"IDCAMS DEFINE AIX A.AIX", "IDCAMS DEFINE GDG A.GDG", "IDCAMS DEFINE CLUSTER A.KSDS",
                     "IDCAMS DEFINE NONVSAM A.SEQ", "IDCAMS DEFINE USERCATALOG A.CAT",
                     "IDCAMS DEFINE USERCATALOG B.CAT", "IDCAMS DEFINE AIX B.AIX"},
                    "IDCAMS: 7 dataset mutations, 7 commands"},
        CatalogCase{"DefineOtherKindsGiveNothing",
                    "DEFINE PAGESPACE (NAME(P.P))\nDEFINE CLUSTERS (NAME(A))\nDEFINE GDG2",
                    {},
                    {},
                    "IDCAMS with no recognised commands"},
        // REPRO, ALTER, LISTCAT and the grouping of the passes
        CatalogCase{"OneReproNoteForTwoCommands",
                    "REPRO INFILE(IN) OUTFILE(OUT)\n  repro ifile(a) ofile(b)\nREPROX",
                    {},
                    {"IDCAMS REPRO (copy INFILE -> OUTFILE)"},
                    "IDCAMS: 0 dataset mutations, 1 commands"},
        CatalogCase{"ListcatOnly",
                    "  LISTCAT ENTRIES(A.B) ALL\nLISTCATX",
                    {},
                    {"IDCAMS LISTCAT"},
                    "IDCAMS: 0 dataset mutations, 1 commands"},
        CatalogCase{"NotesGroupedByCommand",
                    "LISTCAT\nALTER 'A.B' FREESPACE(10)\nREPRO INFILE(I) OUTFILE(O)\nDEFINE GDG(NAME(G.G))\nDELETE D.D",
                    {deleted(), defined()},
                    {"IDCAMS DELETE D.D", "IDCAMS DEFINE GDG G.G", "IDCAMS REPRO (copy INFILE -> OUTFILE)",
                     "IDCAMS ALTER A.B", "IDCAMS LISTCAT"},
                    "IDCAMS: 2 dataset mutations, 5 commands"},
        CatalogCase{"OtherCommandsGiveNothing",
                    "  PRINT INFILE(X)\n  VERIFY FILE(Y)\n  SET MAXCC = 0",
                    {},
                    {},
                    "IDCAMS with no recognised commands"}),
    testing::case_name<CatalogCase>);

// A member numbered in columns 73-80, written the way shops write it.
TEST(IDCAMSProfile, NumberedMemberAsWritten) {
    // With a number at the end of the record the continuation hyphen is no longer the last thing
    // on it, so the number field has to be left out before continuations are looked for. Otherwise
    // DELETE - would end at its own record and PAY.WORK.FILE2 would be lost. The member also mixes
    // a leading comment, a comment inside a list, abbreviated commands and an IF whose THEN runs
    // SET, which should leave no trace in the result.
    const std::string sysin = testing::numbered_records({
        "  /* REMOVE LAST RUN */",
        "  DEL PAY.WORK.FILE1 PURGE",
        "  DELETE -",
        "    PAY.WORK.FILE2",
        "  DELETE (PAY.WORK.FILE3 /* OLD ONE */ -",
        "          PAY.WORK.FILE4) PURGE",
        "  DELETE PAY.SRC.LIB(OLDMEM)",
        "  IF LASTCC = 8 THEN SET MAXCC = 0",
        "  DEF CL(NAME(PAY.KSDS) INDEXED KEYS(8 0) RECSZ(80 80) -",
        "       TRK(1 1))",
        "  LISTC ENT(PAY.KSDS) ALL",
    });
    const auto result = testing::analyze_catalog_sysin(IDCAMSProfile(), sysin);
    // Five deletes come from four commands: one each for FILE1, FILE2 and the library member, and
    // two for the list holding FILE3 and FILE4. The outer parentheses are needed because the
    // preprocessor would take the commas inside the braces as separators between macro arguments.
    EXPECT_EQ(result.dataset_events, (Events{deleted(), deleted(), deleted(), deleted(), deleted(), defined()}));
    // The comment after PAY.WORK.FILE3 must neither join the name nor hide the hyphen behind it,
    // or the fourth note would go missing. DEL, DEF CL and LISTC appear here under their full
    // command names, so the notes do not depend on how the member abbreviates them.
    EXPECT_EQ(result.notes, (Notes{"IDCAMS DELETE PAY.WORK.FILE1", "IDCAMS DELETE PAY.WORK.FILE2",
                                   "IDCAMS DELETE PAY.WORK.FILE3", "IDCAMS DELETE PAY.WORK.FILE4",
                                   "IDCAMS DELETE PAY.SRC.LIB(OLDMEM) (member)", "IDCAMS DEFINE CLUSTER PAY.KSDS",
                                   "IDCAMS LISTCAT"}));
    // Six mutations are the five deletes and the define. LISTCAT adds a note but no event, which
    // brings the command count to seven.
    EXPECT_EQ(result.summary, "IDCAMS: 6 dataset mutations, 7 commands");
}

TEST(IDCAMSProfile, NoSysinData) { testing::expect_catalog_without_sysin(IDCAMSProfile(), "IDCAMS"); }

TEST(IDCAMSProfile, UnnamedStep) {
    // The empty last argument replaces the default step name. An unnamed step must still be
    // analysed in full, and the empty name has to reach both the result and the event inside it,
    // which is why the expected event is built with an explicit empty string rather than the STEP1
    // default.
    const auto result = testing::analyze_catalog_sysin(IDCAMSProfile(), "DELETE A.B", "");
    EXPECT_EQ(result.step_name, "");
    EXPECT_EQ(result.dataset_events, Events{deleted("")});
}

}  // namespace
}  // namespace tarnwick
