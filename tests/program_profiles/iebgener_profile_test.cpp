/*
 * Checks the three copy utility profiles, IEBGENER, IEBCOPY and ICEGENER, which report the
 * datasets a step reads and writes. A table of DD shapes runs against IEBGENER, and further tests
 * then confirm that the other two behave alike and report under their own names. One test takes
 * its expected events from the dataset lifecycle analysis instead of fixed values, so the two
 * readings of DISP cannot drift apart unnoticed. The last part covers IEBCOPY control statements,
 * where the DDs come from COPY statements and SYSUT1 and SYSUT2 serve when there are none.
 */
#include "tarnwick/program_profiles/iebgener_profile.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "profile_steps.hpp"
#include "utility_events.hpp"

namespace tarnwick {
namespace {

using testing::dataset_dd;
using testing::DDCase;
using testing::event;
using testing::Events;
using testing::Notes;
using List = std::vector<std::string>;

// A DD that names no dataset (SYSOUT=*, DUMMY).
std::shared_ptr<DDStatement> sysout_dd(std::string name) {
    return std::make_shared<DDStatement>(DDStatement{.name = std::move(name), .line_number = 9});
}

// A DD coded SYSOUT=A.
std::shared_ptr<DDStatement> sysout_class_dd(std::string name) {
    auto dd = sysout_dd(std::move(name));
    // The recorded class is what makes the difference to the plain builder: with it the copy is
    // reported as "writes SYSOUT", without it the DD leaves no note. There is still no dataset, so
    // no event is expected in either case.
    dd->parameters.insert_or_assign("SYSOUT", ParamValue{"A"});
    return dd;
}

class CopyUtilityDDs : public ::testing::TestWithParam<DDCase> {};

TEST_P(CopyUtilityDDs, EventsNotesAndSummary) {
    // The table runs against IEBGENER alone; the tests further down compare the other two profiles
    // with it on fewer inputs, so a rule that differs between them needs cases of its own.
    testing::expect_dd_analysis(IEBGENERProfile(), "IEBGENER", GetParam());
}

// Expected even when just one side of the copy is present: a step with SYSUT1 and no SYSUT2 still
// gives this text. The other summary, "(no SYSUT1/SYSUT2)", needs both sides to yield nothing.
const std::string COPY = "IEBGENER: copy SYSUT1 -> SYSUT2";

// The status picks the operation: SHR opens shared, OLD exclusively, MOD extends, and NEW or a
// missing status allocates, so (,CATLG,DELETE) gives ALLOCATE with NEW, CATLG and DELETE. DISP
// values are turned to upper case while dataset names keep theirs: shr on in.data gives SHR and
// "reads in.data". Events follow SYSUT1 then SYSUT2 even if the step lists them the other way
// round, and a dataset on SYSPRINT is ignored. A name with a symbol gets a note but no event,
// whereas the temporary name &&TEMP gets both.
INSTANTIATE_TEST_SUITE_P(
    DDShapes, CopyUtilityDDs,
    ::testing::Values(DDCase{"ShrInputToSysout",
                             {dataset_dd("SYSUT1", "IN.DATA", ParamValue{"SHR"}, 3), sysout_dd("SYSUT2")},
                             {event("STEP1", "SYSUT1", "OPEN_SHARED", "SHR", "", "", 3)},
                             {"reads IN.DATA"},
                             COPY},
                      DDCase{"InputOldIsOpenedExclusively",
                             {dataset_dd("SYSUT1", "IN.DATA", ParamValue{"OLD"}, 3)},
                             {event("STEP1", "SYSUT1", "OPEN_EXCLUSIVE", "OLD", "", "", 3)},
                             {"reads IN.DATA"},
                             COPY},
                      DDCase{"InputKeepsItsNormalAndAbnormalDisposition",
                             {dataset_dd("SYSUT1", "IN.DATA", ParamValue{"(OLD,DELETE,KEEP)"}, 3)},
                             {event("STEP1", "SYSUT1", "OPEN_EXCLUSIVE", "OLD", "DELETE", "KEEP", 3)},
                             {"reads IN.DATA"},
                             COPY},
                      DDCase{"InputLowerCaseDisp",
                             {dataset_dd("SYSUT1", "in.data", ParamValue{"shr"}, 3)},
                             {event("STEP1", "SYSUT1", "OPEN_SHARED", "SHR", "", "", 3)},
                             {"reads in.data"},
                             COPY},
                      DDCase{"InputWithoutDispIsNew",
                             {dataset_dd("SYSUT1", "IN.DATA", std::nullopt, 3)},
                             {event("STEP1", "SYSUT1", "ALLOCATE", "NEW", "", "", 3)},
                             {"reads IN.DATA"},
                             COPY},
                      DDCase{"InputWithOmittedStatusIsNew",
                             {dataset_dd("SYSUT1", "IN.DATA", ParamValue{"(,KEEP)"}, 3)},
                             {event("STEP1", "SYSUT1", "ALLOCATE", "NEW", "KEEP", "", 3)},
                             {"reads IN.DATA"},
                             COPY},
                      DDCase{"OutputModExtends",
                             {dataset_dd("SYSUT2", "OUT.DATA", ParamValue{"(MOD,KEEP)"}, 5)},
                             {event("STEP1", "SYSUT2", "EXTEND", "MOD", "KEEP", "", 5)},
                             {"writes OUT.DATA"},
                             COPY},
                      DDCase{"OutputOldIsOpenedExclusively",
                             {dataset_dd("SYSUT2", "OUT.DATA", ParamValue{"OLD"}, 5)},
                             {event("STEP1", "SYSUT2", "OPEN_EXCLUSIVE", "OLD", "", "", 5)},
                             {"writes OUT.DATA"},
                             COPY},
                      DDCase{"OutputNewCatalogued",
                             {dataset_dd("SYSUT2", "OUT.DATA", ParamValue{List{"new", "catlg", "delete"}}, 5)},
                             {event("STEP1", "SYSUT2", "ALLOCATE", "NEW", "CATLG", "DELETE", 5)},
                             {"writes OUT.DATA"},
                             COPY},
                      DDCase{"OutputOmittedStatusIsNew",
                             {dataset_dd("SYSUT2", "OUT.DATA", ParamValue{"(,CATLG,DELETE)"}, 5)},
                             {event("STEP1", "SYSUT2", "ALLOCATE", "NEW", "CATLG", "DELETE", 5)},
                             {"writes OUT.DATA"},
                             COPY},
                      DDCase{"OutputWithoutDispIsNew",
                             {dataset_dd("SYSUT2", "OUT.DATA", std::nullopt, 5)},
                             {event("STEP1", "SYSUT2", "ALLOCATE", "NEW", "", "", 5)},
                             {"writes OUT.DATA"},
                             COPY},
                      DDCase{
                          "BothInDDOrderWhateverTheirSourceOrder",
                          {dataset_dd("SYSUT2", "&&TEMP", ParamValue{"(NEW,PASS)"}, 5), dataset_dd("SYSPRINT", "X.Y"),
                           dataset_dd("SYSUT1", "LIB.PDS(MEMBER)", ParamValue{"SHR"}, 4)},
                          {event("STEP1", "SYSUT1", "OPEN_SHARED", "SHR", "", "", 4),
                           event("STEP1", "SYSUT2", "ALLOCATE", "NEW", "PASS", "", 5)},
                          {"reads LIB.PDS(MEMBER)", "writes &&TEMP"},
                          COPY},
                      DDCase{"GenerationShownAsCoded",
                             {dataset_dd("SYSUT2", "GDG.BASE(+1)", ParamValue{"(NEW,CATLG)"}, 5)},
                             {event("STEP1", "SYSUT2", "ALLOCATE", "NEW", "CATLG", "", 5)},
                             {"writes GDG.BASE(+1)"},
                             COPY},
                      DDCase{"SymbolInTheNameIsNamedWithoutAnEvent",
                             {dataset_dd("SYSUT1", "APP.DAILY", ParamValue{"SHR"}, 4),
                              dataset_dd("SYSUT2", "APP.BKUP.D&LYYMMDD", ParamValue{"(NEW,CATLG)"}, 5)},
                             {event("STEP1", "SYSUT1", "OPEN_SHARED", "SHR", "", "", 4)},
                             {"reads APP.DAILY", "writes APP.BKUP.D&LYYMMDD (name holds a symbol)"},
                             COPY},
                      DDCase{"NeitherNamesADataset",
                             {sysout_dd("SYSUT1"), sysout_dd("SYSUT2")},
                             {},
                             {},
                             "IEBGENER (no SYSUT1/SYSUT2)"},
                      DDCase{"InStreamInputToSysout",
                             {testing::instream_dd("SYSUT1", "LINE 1\nLINE 2"), sysout_class_dd("SYSUT2")},
                             {},
                             {"reads in-stream data", "writes SYSOUT"},
                             COPY},
                      DDCase{"InStreamInputToADataset",
                             {testing::instream_dd("SYSUT1", "LINE 1"),
                              dataset_dd("SYSUT2", "OUT.DATA", ParamValue{"(NEW,CATLG)"}, 5)},
                             {event("STEP1", "SYSUT2", "ALLOCATE", "NEW", "CATLG", "", 5)},
                             {"reads in-stream data", "writes OUT.DATA"},
                             COPY},
                      DDCase{"NoDDs", {}, {}, {}, "IEBGENER (no SYSUT1/SYSUT2)"}),
    testing::case_name<DDCase>);

TEST(CopyUtilityProfiles, EachReportsItsOwnProgramName) {
    // The program name matches none of the profiles, which shows that the reported name comes from
    // the profile and not from the step. The step name is empty for the same kind of check on the
    // events.
    const Step step = testing::program_step("SOMEPGM", {dataset_dd("SYSUT1", "A.B", ParamValue{"SHR"})}, "");
    // A plain array, because a vector filled from a braced list would have to copy its elements
    // and a unique_ptr cannot be copied. The loop below binds by reference for the same reason.
    const std::pair<std::unique_ptr<ProgramProfile>, std::string> profiles[] = {
        {std::make_unique<IEBGENERProfile>(), "IEBGENER"},
        {std::make_unique<IEBCOPYProfile>(), "IEBCOPY"},
        {std::make_unique<ICEGENERProfile>(), "ICEGENER"},
    };
    for (const auto& [profile, name] : profiles) {
        SCOPED_TRACE(name);
        EXPECT_EQ(profile->program_names().size(), 1u);
        EXPECT_EQ(profile->program_names().front(), name);
        const auto result = profile->analyze(step);
        EXPECT_EQ(result.program, name);
        EXPECT_EQ(result.summary, name + ": copy SYSUT1 -> SYSUT2");
        EXPECT_EQ(result.step_name, "");
        EXPECT_EQ(result.dataset_events, (Events{event("", "SYSUT1", "OPEN_SHARED", "SHR", "", "", 0)}));
        EXPECT_EQ(result.notes, Notes{"reads A.B"});
    }
    // With neither SYSIN nor DDs, IEBCOPY has no COPY statement to follow and no SYSUT1 or SYSUT2
    // to fall back on, so it ends in the same summary form as IEBGENER.
    EXPECT_EQ(IEBCOPYProfile().analyze(testing::program_step("IEBCOPY")).summary, "IEBCOPY (no SYSUT1/SYSUT2)");
}

// Every copy utility reads the DISP of the DDs it copies as the dataset
// lifecycle does: an OLD input is opened exclusively, an omitted status is NEW.
TEST(CopyUtilityProfiles, EventsAgreeWithTheLifecycle) {
    const std::unique_ptr<ProgramProfile> profiles[] = {
        std::make_unique<IEBGENERProfile>(), std::make_unique<IEBCOPYProfile>(), std::make_unique<ICEGENERProfile>()};
    // Seven dispositions against three profiles give 21 comparisons. They cover the string and the
    // list form, lower case, an omitted status and no DISP at all.
    const std::optional<ParamValue> disps[] = {ParamValue{"SHR"}, ParamValue{"OLD"}, ParamValue{"(OLD,DELETE,KEEP)"},
                                               ParamValue{"mod"}, ParamValue{List{"NEW", "CATLG"}},
                                               ParamValue{"(,KEEP)"}, std::nullopt};
    for (const auto& disp : disps) {
        Job job;
        // The job holds the step through a shared pointer, and the same step object is later
        // handed to the profiles, so both sides see identical DDs and line numbers.
        job.steps.push_back(std::make_shared<Step>(testing::program_step(
            "IEBGENER", {dataset_dd("SYSUT1", "IN.DATA", disp, 3), dataset_dd("SYSUT2", "OUT.DATA", disp, 4)})));
        const DatasetLifecycle lifecycle = analyze_dataset_timeline(job);
        // The expected events are computed, not written down, so a change to how DISP is read must
        // reach the lifecycle and the profiles together or this test fails. The first event of
        // each dataset is the one its DD causes. Using at() turns a missing dataset or an empty
        // event list into an exception, and so into a failed test, instead of undefined behaviour.
        // The input comes first because the profiles report SYSUT1 before SYSUT2.
        const Events expected{lifecycle.at("IN.DATA").at(0), lifecycle.at("OUT.DATA").at(0)};
        for (const auto& profile : profiles) {
            // The missing DISP has to be tested before the dereference, since reading an empty
            // optional is undefined.
            SCOPED_TRACE(disp ? param_to_jcl(*disp) : "no DISP");
            EXPECT_EQ(profile->analyze(*std::get<std::shared_ptr<Step>>(job.steps[0])).dataset_events, expected);
        }
    }
}

TEST(CopyUtilityProfiles, IcegenerSaysWhatItCopiesToo) {
    // Neither DD names a dataset, so the notes can come only from the in-stream data and the
    // SYSOUT class.
    const Step step = testing::program_step("ICEGENER", {testing::instream_dd("SYSUT1", "X"), sysout_class_dd("SYSUT2")});
    const auto result = ICEGENERProfile().analyze(step);
    EXPECT_EQ(result.summary, "ICEGENER: copy SYSUT1 -> SYSUT2");
    EXPECT_EQ(result.notes, (Notes{"reads in-stream data", "writes SYSOUT"}));
}

// IEBCOPY reads the DDs that its COPY statements name.
struct CopyStatementCase {
    const char* name;
    std::string sysin;
    Events events;
    Notes notes;
    std::string summary;
};

class IEBCOPYStatements : public ::testing::TestWithParam<CopyStatementCase> {};

TEST_P(IEBCOPYStatements, DDsOfTheCopyStatements) {
    const auto& c = GetParam();
    // The cases share this fixed set of DDs and vary the control text alone. SYSUT1 is a decoy:
    // NOT.READ may show up only when the text has no COPY statement. NODSN can be named in a COPY
    // and then appears in the summary, but it has no dataset and so gives no event or note. The
    // differing line numbers show which DD an event was made from.
    const Step step = testing::program_step(
        "IEBCOPY", {testing::instream_dd("SYSIN", c.sysin), dataset_dd("INLIB", "PAY.SRC", ParamValue{"SHR"}, 3),
                    dataset_dd("OUTLIB", "PAY.BKP", ParamValue{"OLD"}, 4),
                    dataset_dd("IN2", "PAY.OLD", ParamValue{"SHR"}, 5),
                    dataset_dd("SYSUT1", "NOT.READ", ParamValue{"SHR"}, 6), sysout_dd("NODSN")});
    const auto result = IEBCOPYProfile().analyze(step);
    EXPECT_EQ(result.dataset_events, c.events);
    EXPECT_EQ(result.notes, c.notes);
    EXPECT_EQ(result.summary, c.summary);
    EXPECT_EQ(result.raw_control, c.sysin);
}

// Index 0 is the input and index 1 the output. Cases with a second input build their list from
// these two elements, because the event for IN2 has to go between them; changing the order here
// would alter those cases too.
const Events IN_OUT{event("STEP1", "INLIB", "OPEN_SHARED", "SHR", "", "", 3),
                    event("STEP1", "OUTLIB", "OPEN_EXCLUSIVE", "OLD", "", "", 4)};
const Notes READS_WRITES{"reads PAY.SRC", "writes PAY.BKP"};

// Inputs come before the output within a copy, and copies follow in text order. An event or note
// already reported is not repeated: INLIB feeds two copies in the fourth case but is read once,
// while the summary lists both copies. Compressing in place is the exception that looks like a
// duplicate, since INLIB gives one event as input and one as output. Names match whatever their
// case, so outlib finds OUTLIB, and in ((INLIB,R),IN2) the R is dropped, leaving INLIB and IN2.
INSTANTIATE_TEST_SUITE_P(
    Sysin, IEBCOPYStatements,
    ::testing::Values(
        CopyStatementCase{"OutddFirst", "  COPY OUTDD=OUTLIB,INDD=INLIB", IN_OUT, READS_WRITES,
                          "IEBCOPY: copy INLIB -> OUTLIB"},
        CopyStatementCase{"Abbreviations", " C O=outlib,I=inlib\n SELECT MEMBER=(A,B)", IN_OUT, READS_WRITES,
                          "IEBCOPY: copy INLIB -> OUTLIB"},
        CopyStatementCase{"LabelAndInddList",
                          "COPY1    COPY INDD=((INLIB,R),IN2),OUTDD=OUTLIB",
                          {IN_OUT[0], event("STEP1", "IN2", "OPEN_SHARED", "SHR", "", "", 5), IN_OUT[1]},
                          {"reads PAY.SRC", "reads PAY.OLD", "writes PAY.BKP"},
                          "IEBCOPY: copy INLIB,IN2 -> OUTLIB"},
        CopyStatementCase{"InddStatementsAfterTheCopy",
                          " COPY OUTDD=OUTLIB\n INDD=INLIB\n INDD=(IN2)\n COPY O=NODSN,I=INLIB",
                          {IN_OUT[0], event("STEP1", "IN2", "OPEN_SHARED", "SHR", "", "", 5), IN_OUT[1]},
                          {"reads PAY.SRC", "reads PAY.OLD", "writes PAY.BKP"},
                          "IEBCOPY: copy INLIB,IN2 -> OUTLIB, copy INLIB -> NODSN"},
        CopyStatementCase{"CompressInPlaceAndRepeatedCopies",
                          " COPY OUTDD=INLIB,INDD=INLIB\n COPY I=INLIB,O=INLIB",
                          {IN_OUT[0], event("STEP1", "INLIB", "OPEN_SHARED", "SHR", "", "", 3)},
                          {"reads PAY.SRC", "writes PAY.SRC"},
                          "IEBCOPY: copy INLIB -> INLIB"},
        CopyStatementCase{"CopymodAndCopygrpAreCopies",
                          " COPYMOD OUTDD=OUTLIB,INDD=INLIB,MAXBLK=32760\nGRP COPYGRP INDD=IN2,OUTDD=NODSN",
                          {IN_OUT[0], IN_OUT[1], event("STEP1", "IN2", "OPEN_SHARED", "SHR", "", "", 5)},
                          {"reads PAY.SRC", "writes PAY.BKP", "reads PAY.OLD"},
                          "IEBCOPY: copy INLIB -> OUTLIB, copy IN2 -> NODSN"},
        CopyStatementCase{"NoCopyStatementReadsSysut1",
                          "  SELECT MEMBER=A",
                          {event("STEP1", "SYSUT1", "OPEN_SHARED", "SHR", "", "", 6)},
                          {"reads NOT.READ"},
                          "IEBCOPY: copy SYSUT1 -> SYSUT2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IEBCOPYProfile, NumberedCopyStatement) {
    // The sequence number must not become part of the statement, or the DD names could not be
    // matched. OUTLIB has no DISP here, so its event would be an allocation and not the exclusive
    // open of the shared constants; the notes do not depend on DISP and are enough for this check.
    const Step step = testing::program_step(
        "IEBCOPY", {testing::instream_dd("SYSIN", testing::numbered("  COPY OUTDD=OUTLIB,INDD=INLIB", "00000100")),
                    dataset_dd("INLIB", "PAY.SRC", ParamValue{"SHR"}, 3), dataset_dd("OUTLIB", "PAY.BKP", {}, 4)});
    EXPECT_EQ(IEBCOPYProfile().analyze(step).notes, (Notes{"reads PAY.SRC", "writes PAY.BKP"}));
}

}  // namespace
}  // namespace tarnwick
