/*
 * Checks how BinderProfile reads a link-edit step: which DD supplies the control text, which
 * statements become notes, and how the summary counts INCLUDEs. One parameterised test runs each
 * SYSIN text of a table through analyze. The plain tests cover results that depend on the DDs and
 * the program name instead.
 */
#include "tarnwick/program_profiles/binder_profile.hpp"

#include <gtest/gtest.h>

#include "profile_steps.hpp"

namespace tarnwick {
namespace {

using testing::dataset_dd;
using testing::instream_dd;
using testing::program_step;
using testing::sysin_step;
using Notes = std::vector<std::string>;

struct BinderCase {
    const char* name;
    std::string sysin;
    Notes notes;
    std::string summary;
};

class BinderStatements : public ::testing::TestWithParam<BinderCase> {};

TEST_P(BinderStatements, NotesGroupedByKind) {
    const auto& c = GetParam();
    const auto result = BinderProfile().analyze(sysin_step("IEWL", c.sysin));
    EXPECT_EQ(result.notes, c.notes);
    EXPECT_EQ(result.summary, c.summary);
    // Comment lines and unrecognised statements stay in the raw text though they yield no note.
    EXPECT_EQ(result.raw_control, c.sysin);
    EXPECT_TRUE(result.dataset_events.empty());
}

// Notes follow an order of kinds, so ALIAS, first in the text, comes last. The summary counts
// INCLUDE statements, not members: SYSLIB(MOD1,MOD2) and objlib make 2.
INSTANTIATE_TEST_SUITE_P(
    Sysin, BinderStatements,
    ::testing::Values(
        BinderCase{"AllKindsGroupedNotInTextOrder",
                   " ALIAS AL1\n INCLUDE SYSLIB(MOD1,MOD2)\n ENTRY MAIN\n include objlib\n NAME PGM1(R)\n"
                   " LIBRARY SYSLIB(A,B)",
                   {"INCLUDE SYSLIB, objlib", "ENTRY MAIN", "NAME PGM1", "LIBRARY SYSLIB(A,B)", "ALIAS AL1"},
                   "IEWL: link-edits 2 object module(s)"},
        BinderCase{"NoIncludeCountsZero", " ENTRY MAIN\n NAME PGM1", {"ENTRY MAIN", "NAME PGM1"},
                   "IEWL: link-edits 0 object module(s)"},
        BinderCase{"CommentsAndQuotedOperandsAreNotStatements", "* INCLUDE X\n INCLUDE 'A.B'", {},
                   "IEWL with no recognised control statements"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BinderProfile, ControlTextIsSysinElseSyslin) {
    // SYSIN names a data set here, so the in-stream SYSLIN is read; with both in-stream, as below,
    // SYSIN wins and the INCLUDE leaves no note.
    Step step = program_step("HEWL", {dataset_dd("SYSIN", "A.B"), instream_dd("SYSLIN", " INCLUDE OBJ")});
    auto result = BinderProfile().analyze(step);
    EXPECT_EQ(result.raw_control, " INCLUDE OBJ");
    EXPECT_EQ(result.summary, "HEWL: link-edits 1 object module(s)");
    EXPECT_EQ(result.program, "HEWL");

    step.dd_statements = {instream_dd("SYSIN", " ENTRY E"), instream_dd("SYSLIN", " INCLUDE OBJ")};
    EXPECT_EQ(BinderProfile().analyze(step).notes, (Notes{"ENTRY E"}));
}

TEST(BinderProfile, OutputModuleAndEmptyStep) {
    // The output module note alone is enough for the counting summary, with 0 modules.
    const auto only_module = BinderProfile().analyze(program_step("IEWL", {dataset_dd("SYSLMOD", "my.load(PGM)")}));
    EXPECT_EQ(only_module.notes, (Notes{"output module: my.load(PGM)"}));
    EXPECT_EQ(only_module.summary, "IEWL: link-edits 0 object module(s)");

    // An empty program name falls back to IEWL, and absent control text is nullopt, not an empty
    // string.
    const auto empty = BinderProfile().analyze(program_step("", {}, ""));
    EXPECT_EQ(empty.program, "IEWL");
    EXPECT_EQ(empty.summary, "IEWL with no recognised control statements");
    EXPECT_EQ(empty.raw_control, std::nullopt);
    EXPECT_EQ(empty.step_name, "");
}

}  // namespace
}  // namespace tarnwick
