/*
 * Checks what IRXJCLProfile reports for a step from its PARM and its SYSEXEC DD. The first word of
 * PARM becomes the exec name and the rest its arguments, and a library note follows them. The
 * table runs one analysis for each form of PARM and compares every part of the result, while the
 * second test varies the DD statements.
 */
#include "tarnwick/program_profiles/irxjcl_profile.hpp"

#include <gtest/gtest.h>

#include "profile_steps.hpp"
#include "support/case_name.hpp"

namespace tarnwick {
namespace {

using testing::dataset_dd;
using testing::instream_dd;
using testing::parm_step;
using Notes = std::vector<std::string>;

struct RexxCase {
    const char* name;
    std::optional<ParamValue> parm;
    Notes notes;
    std::string summary;
    // Absent when PARM gives no text, but a PARM of three blanks is kept as it is, although it
    // names no exec.
    std::optional<std::string> raw_control;
    Notes invoked;
};

class IRXJCLAnalysis : public ::testing::TestWithParam<RexxCase> {};

TEST_P(IRXJCLAnalysis, ExecArgumentsAndSummary) {
    const auto& c = GetParam();
    // The step's program is in lower case here, yet the result must report it in upper case.
    const auto result = IRXJCLProfile().analyze(parm_step("irxjcl", c.parm));
    EXPECT_EQ(result.program, "IRXJCL");
    EXPECT_EQ(result.notes, c.notes);
    EXPECT_EQ(result.summary, c.summary);
    EXPECT_EQ(result.raw_control, c.raw_control);
    EXPECT_EQ(result.invoked_programs, c.invoked);
    EXPECT_TRUE(result.dataset_events.empty());
}

const char* const NO_EXEC = "IRXJCL with no exec name in PARM";

INSTANTIATE_TEST_SUITE_P(
    Parms, IRXJCLAnalysis,
    ::testing::Values(
        RexxCase{"ExecAndArgs", ParamValue{"rpt daily full"}, {"exec: RPT", "args: daily full"},
                 "IRXJCL: runs REXX exec RPT", "rpt daily full", {"RPT"}},
        RexxCase{"ListFormJoinedWithBlank", ParamValue{std::vector<std::string>{"RPT", "DAILY"}},
                 {"exec: RPT", "args: DAILY"}, "IRXJCL: runs REXX exec RPT", "RPT DAILY", {"RPT"}},
        RexxCase{"BlanksKeptInArgs", ParamValue{"  rpt   a  b  "}, {"exec: RPT", "args: a  b  "},
                 "IRXJCL: runs REXX exec RPT", "  rpt   a  b  ", {"RPT"}},
        RexxCase{"OneWord", ParamValue{"RPT"}, {"exec: RPT"}, "IRXJCL: runs REXX exec RPT", "RPT", {"RPT"}},
        RexxCase{"NoParm", std::nullopt, {}, NO_EXEC, std::nullopt, {}},
        RexxCase{"EmptyParm", ParamValue{""}, {}, NO_EXEC, std::nullopt, {}},
        RexxCase{"EmptyList", ParamValue{std::vector<std::string>{}}, {}, NO_EXEC, std::nullopt, {}},
        RexxCase{"WhiteSpaceOnly", ParamValue{"   "}, {}, NO_EXEC, "   ", {}},
        RexxCase{"InvalidUtf8ReadAsLatin1", ParamValue{"r\xe9x \xa0" "a\xff"}, {"exec: R\u00c9X", "args: a\u00ff"},
                 "IRXJCL: runs REXX exec R\u00c9X", "r\u00e9x \u00a0a\u00ff", {"R\u00c9X"}}),
    testing::CaseName());

TEST(IRXJCLProfile, SysexecLibraryAsWritten) {
    Step step = parm_step("IRXJCL", ParamValue{"RPT"}, "");
    // The library name keeps its lower case, unlike the exec name. The unnamed DD continues the
    // SYSEXEC concatenation, and its dataset gets no note.
    step.dd_statements = {dataset_dd("SYSEXEC", "my.rexx.lib", ParamValue{"SHR"}), dataset_dd("", "OTHER.LIB")};
    const auto result = IRXJCLProfile().analyze(step);
    EXPECT_EQ(result.notes, (Notes{"exec: RPT", "SYSEXEC library: my.rexx.lib"}));
    EXPECT_EQ(result.step_name, "");

    // In-stream data under SYSEXEC names no dataset, so there is no library to note.
    step.dd_statements = {instream_dd("SYSEXEC", "/* REXX */")};
    EXPECT_EQ(IRXJCLProfile().analyze(step).notes, (Notes{"exec: RPT"}));
    // The library note does not depend on an exec being named.
    Step no_parm = parm_step("IRXJCL", std::nullopt);
    no_parm.dd_statements = {dataset_dd("SYSEXEC", "A.B")};
    EXPECT_EQ(IRXJCLProfile().analyze(no_parm).notes, (Notes{"SYSEXEC library: A.B"}));
    // Dataset names are read as Latin-1 too when they are not valid UTF-8.
    no_parm.dd_statements = {dataset_dd("SYSEXEC", "A.\xe9")};
    EXPECT_EQ(IRXJCLProfile().analyze(no_parm).notes, (Notes{"SYSEXEC library: A.\u00e9"}));
}

}  // namespace
}  // namespace tarnwick
