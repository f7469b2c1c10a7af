/*
 * Checks how IEFBR14Profile turns the DD statements of a step into dataset events, notes and a
 * count, since this program's effect lies in its DISP parameters. The table runs through the
 * shared expect_dd_analysis helper, with small builders keeping the one-DD cases short. A last
 * test covers a lower-case program name and an unnamed step.
 */
#include "tarnwick/program_profiles/iefbr14_profile.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "profile_steps.hpp"
#include "utility_events.hpp"

namespace tarnwick {
namespace {

using testing::dataset_dd;
using testing::DDCase;
using testing::event;
using DDs = std::vector<std::shared_ptr<DDStatement>>;
using testing::Events;
using List = std::vector<std::string>;

// One DD at line 4 naming A.B with the given DISP.
DDs one_dd(std::optional<ParamValue> disp) { return {dataset_dd("DD1", "A.B", std::move(disp), 4)}; }

DatasetEvent dd1(std::string action, std::string status, std::string normal = "", std::string abnormal = "") {
    return event("STEP1", "DD1", std::move(action), std::move(status), std::move(normal), std::move(abnormal), 4);
}

// The summary counts DDs and not notes, so this text also fits cases such as (SHR,DELETE) that
// expect no note.
const std::string ONE = "IEFBR14: 1 DD dispositions applied";

class IEFBR14Dispositions : public ::testing::TestWithParam<DDCase> {};

TEST_P(IEFBR14Dispositions, EventsNotesAndSummary) {
    testing::expect_dd_analysis(IEFBR14Profile(), "IEFBR14", GetParam());
}

// The status picks the action: NEW or an omitted status gives ALLOCATE, OLD gives OPEN_EXCLUSIVE,
// MOD gives EXTEND, SHR gives OPEN_SHARED, and an unresolved symbol gives UNKNOWN with its text
// kept. A note needs the right pair: NEW with CATLG or CATALOG allocates, OLD or MOD with DELETE
// deletes. In the four-DD case SYSPRINT names no dataset, leaving a count of 3, and the nameless
// DD after it is reported as its concatenation member 2. A dataset name holding a symbol gets a
// note and is counted, but has no event, so two DDs give one event.
INSTANTIATE_TEST_SUITE_P(
    DDShapes, IEFBR14Dispositions,
    ::testing::Values(
        DDCase{"NewCatlgDelete",
               one_dd(ParamValue{"(NEW,CATLG,DELETE)"}),
               {dd1("ALLOCATE", "NEW", "CATLG", "DELETE")},
               {"allocates A.B"},
               ONE},
        DDCase{"NewCatalogKeepsItsWord",
               one_dd(ParamValue{"(NEW,CATALOG)"}),
               {dd1("ALLOCATE", "NEW", "CATALOG")},
               {"allocates A.B"},
               ONE},
        DDCase{"OldDelete",
               one_dd(ParamValue{"(OLD,DELETE)"}),
               {dd1("OPEN_EXCLUSIVE", "OLD", "DELETE")},
               {"deletes A.B"},
               ONE},
        DDCase{"ModDeleteIsTheUsualDeleteIfPresent",
               one_dd(ParamValue{"(MOD,DELETE,DELETE)"}),
               {dd1("EXTEND", "MOD", "DELETE", "DELETE")},
               {"deletes A.B"},
               ONE},
        DDCase{
            "ShrDeleteHasNoNote", one_dd(ParamValue{"(SHR,DELETE)"}), {dd1("OPEN_SHARED", "SHR", "DELETE")}, {}, ONE},
        DDCase{"NewKeepHasNoNote", one_dd(ParamValue{"(NEW,KEEP)"}), {dd1("ALLOCATE", "NEW", "KEEP")}, {}, ONE},
        DDCase{"NewPassHasNoNote", one_dd(ParamValue{"(NEW,PASS)"}), {dd1("ALLOCATE", "NEW", "PASS")}, {}, ONE},
        DDCase{"LowerCaseText",
               one_dd(ParamValue{"(new,catlg)"}),
               {dd1("ALLOCATE", "NEW", "CATLG")},
               {"allocates A.B"},
               ONE},
        DDCase{"LowerCaseList",
               one_dd(ParamValue{List{"old", "delete"}}),
               {dd1("OPEN_EXCLUSIVE", "OLD", "DELETE")},
               {"deletes A.B"},
               ONE},
        DDCase{"OmittedStatusReadsNew",
               one_dd(ParamValue{"(,CATLG)"}),
               {dd1("ALLOCATE", "NEW", "CATLG")},
               {"allocates A.B"},
               ONE},
        DDCase{"NoDispReadsNew", one_dd(std::nullopt), {dd1("ALLOCATE", "NEW")}, {}, ONE},
        DDCase{"UnresolvedStatusIsUnknown",
               one_dd(ParamValue{"(&ST,DELETE)"}),
               {dd1("UNKNOWN", "&ST", "DELETE")},
               {},
               ONE},
        DDCase{"DDsInOrderAndOnlyThoseNamingADataset",
               {dataset_dd("NEWDS", "&&TEMP", ParamValue{"(NEW,PASS)"}, 3),
                std::make_shared<DDStatement>(DDStatement{.name = "SYSPRINT", .line_number = 4}),
                dataset_dd("", "LIB.PDS(MEM)", ParamValue{"SHR"}, 5),
                dataset_dd("OLDDS", "G.G(0)", ParamValue{"(OLD,DELETE)"}, 6)},
               {event("STEP1", "NEWDS", "ALLOCATE", "NEW", "PASS", "", 3),
                event("STEP1", "SYSPRINT (concatenation member 2)", "OPEN_SHARED", "SHR", "", "", 5),
                event("STEP1", "OLDDS", "OPEN_EXCLUSIVE", "OLD", "DELETE", "", 6)},
               {"deletes G.G(0)"},
               "IEFBR14: 3 DD dispositions applied"},
        DDCase{"SymbolInTheNameIsNamedWithoutAnEvent",
               {dataset_dd("OLDDS", "&HLQ..DAILY.OLD", ParamValue{"(OLD,DELETE)"}, 3),
                dataset_dd("NEWDS", "A.B", ParamValue{"(NEW,CATLG)"}, 4)},
               {event("STEP1", "NEWDS", "ALLOCATE", "NEW", "CATLG", "", 4)},
               {"deletes &HLQ..DAILY.OLD (name holds a symbol)", "allocates A.B"},
               "IEFBR14: 2 DD dispositions applied"},
        DDCase{"NoDatasets",
               {std::make_shared<DDStatement>(DDStatement{.name = "DUMMY1"})},
               {},
               {},
               "IEFBR14 with no DD allocations"}),
    testing::case_name<DDCase>);

// The step calls the program "iefbr14", but the result must carry the upper-case name. The empty
// step name must also appear in the event, not just in the result.
TEST(IEFBR14Profile, UnnamedStepAndForeignProgramName) {
    const auto result = IEFBR14Profile().analyze(testing::program_step("iefbr14", one_dd(ParamValue{"SHR"}), ""));
    EXPECT_EQ(result.program, "IEFBR14");
    EXPECT_EQ(result.step_name, "");
    EXPECT_EQ(result.dataset_events, (Events{event("", "DD1", "OPEN_SHARED", "SHR", "", "", 4)}));
}

}  // namespace
}  // namespace tarnwick
