/*
 * Runs SYSIN text through IEHLISTProfile and compares the listing notes, the summary derived from
 * their number, and the raw text. A separate test covers a step without any DD.
 */
#include "tarnwick/program_profiles/iehlist_profile.hpp"

#include <gtest/gtest.h>

#include "profile_steps.hpp"

namespace tarnwick {
namespace {

using testing::program_step;
using testing::sysin_step;
using Notes = std::vector<std::string>;

struct ListCase {
    const char* name;
    std::string sysin;
    Notes notes;
};

class IEHLISTStatements : public ::testing::TestWithParam<ListCase> {};

TEST_P(IEHLISTStatements, NotesAndCount) {
    const auto& c = GetParam();
    const auto result = IEHLISTProfile().analyze(sysin_step("IEHLIST", c.sysin));
    EXPECT_EQ(result.notes, c.notes);
    // The summary is worked out from the expected notes, so a case with two notes requires "2
    // listing command(s)" without stating it.
    EXPECT_EQ(result.summary, c.notes.empty() ? "IEHLIST with no recognised commands"
                                              : "IEHLIST: " + std::to_string(c.notes.size()) + " listing command(s)");
    EXPECT_EQ(result.raw_control, c.sysin);
}

// The VOL value runs on past a comma, so VOL=SYSDA=WORK01,FORMAT is kept whole, and the last VOL
// on a line wins. LISTVTOC without a usable VOL gives no note. A DSNAME is cut at the first
// foreign character, so A_B.C gives A. Notes are grouped as LISTVTOC, LISTPDS, LISTDG, with text
// order kept inside a group: V1 stays before V2 although LISTPDS was written first.
INSTANTIATE_TEST_SUITE_P(
    Sysin, IEHLISTStatements,
    ::testing::Values(
        ListCase{"VolAfterOtherOperands", " LISTVTOC FORMAT,VOL=SYSDA=WORK01", {"LISTVTOC VOL=SYSDA=WORK01"}},
        ListCase{"VolRunsOnAndLastCounts", " LISTVTOC VOL=SYSDA=WORK01,FORMAT\n LISTVTOC VOL=SYSDA=A,VOL=SYSDA=B",
                 {"LISTVTOC VOL=SYSDA=WORK01,FORMAT", "LISTVTOC VOL=SYSDA=B"}},
        ListCase{"UnusableVtoc", " LISTVTOC\n LISTVTOC VOL=(SYSDA,A)\n LISTVTOCX VOL=SYSDA=A", {}},
        ListCase{"Pds", " LISTPDS DSNAME=SYS1.LINKLIB,VOL=SYSDA=SYSRES\n listpds dsname=my.pds\n"
                        " LISTPDS DSNAME=A_B.C\n LISTPDS DSNAME=(A.B,C.D)",
                 {"LISTPDS DSNAME=SYS1.LINKLIB", "LISTPDS DSNAME=my.pds", "LISTPDS DSNAME=A"}},
        ListCase{"DgForms", " LISTIDG CVOL=SYSDA=X\n LISTDGX\nLBL LISTVTOC VOL=SYSDA=A", {"LISTDG"}},
        ListCase{"GroupedByKind", " LISTPDS DSNAME=A.B\n LISTVTOC VOL=SYSDA=V1\n LISTDG\n LISTVTOC VOL=SYSDA=V2",
                 {"LISTVTOC VOL=SYSDA=V1", "LISTVTOC VOL=SYSDA=V2", "LISTPDS DSNAME=A.B", "LISTDG"}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no DDs at all the raw text must be nullopt, while the summary is the same as for
// unrecognised text.
TEST(IEHLISTProfile, NoSysin) {
    const auto result = IEHLISTProfile().analyze(program_step("IEHLIST", {}, ""));
    EXPECT_EQ(result.summary, "IEHLIST with no recognised commands");
    EXPECT_EQ(result.raw_control, std::nullopt);
    EXPECT_EQ(result.step_name, "");
    EXPECT_TRUE(result.dataset_events.empty());
}

}  // namespace
}  // namespace tarnwick
