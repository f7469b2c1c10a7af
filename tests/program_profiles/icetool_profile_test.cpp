/*
 * Checks how ICETOOLProfile turns TOOLIN control text into notes, a summary and the raw control
 * text. A table of short texts runs through one parameterised body, and a separate test covers
 * which DD supplies the text and what is left when no DD does.
 */
#include "tarnwick/program_profiles/icetool_profile.hpp"

#include <gtest/gtest.h>

#include "profile_steps.hpp"

namespace tarnwick {
namespace {

using testing::dataset_dd;
using testing::instream_dd;
using testing::program_step;
using testing::sysin_step;
using Notes = std::vector<std::string>;

struct ToolinCase {
    const char* name;
    std::string toolin;
    Notes notes;
};

class ICETOOLOperators : public ::testing::TestWithParam<ToolinCase> {};

TEST_P(ICETOOLOperators, NotesAndCount) {
    const auto& c = GetParam();
    const auto result = ICETOOLProfile().analyze(program_step("ICETOOL", {instream_dd("TOOLIN", c.toolin)}));
    EXPECT_EQ(result.notes, c.notes);
    EXPECT_EQ(result.summary, c.notes.empty() ? "ICETOOL with no recognised TOOLIN operators"
                                              : "ICETOOL: " + std::to_string(c.notes.size()) + " operator(s)");
    EXPECT_EQ(result.raw_control, c.toolin);
    EXPECT_TRUE(result.dataset_events.empty());
}

// Operators and operand keywords come out in upper case while DD names keep theirs, and repeated
// FROM operands merge: from(in1) from(in2) gives FROM(in1,in2). An operator counts as the first
// word of its line, and operands are read from that line alone, so TO(B) on the following line is
// absent from the note.
INSTANTIATE_TEST_SUITE_P(
    Toolin, ICETOOLOperators,
    ::testing::Values(
        ToolinCase{"FromToCaseKeptUsingDropped", "copy from(in1) from(in2) to(out) using(ctl1)",
                   {"COPY FROM(in1,in2) TO(out)"}},
        ToolinCase{"BlanksInsideParentheses", "  SORT FROM ( IN ) TO(OUT1,OUT2)", {"SORT FROM(IN)"}},
        ToolinCase{"BareOperator", "MODE", {"MODE"}},
        ToolinCase{"OnlyTheOperatorLineIsRead", "COPY FROM(A)\n     TO(B)\nX COPY FROM(C)", {"COPY FROM(A)"}},
        ToolinCase{"WordBoundariesAndComments", "SORTX FROM(A)\nCOPYING\n* COPY FROM(A)\nSELECT INTO(X) TO(Y)",
                   {"SELECT TO(Y)"}},
        ToolinCase{"RepeatsInTextOrder", "COUNT FROM(A)\nCOUNT FROM(B)", {"COUNT FROM(A)", "COUNT FROM(B)"}},
        ToolinCase{"NothingRecognised", "HELLO", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ICETOOLProfile, ToolinWinsOverSysinAndFallsBackToIt) {
    // SYSIN stands first in the step, so the result shows that the DD name decides and not the
    // order of the DDs.
    Step step = program_step("ICETOOL", {instream_dd("SYSIN", "MODE"), instream_dd("TOOLIN", "STATS FROM(A)")}, "");
    auto result = ICETOOLProfile().analyze(step);
    EXPECT_EQ(result.notes, (Notes{"STATS FROM(A)"}));
    EXPECT_EQ(result.raw_control, "STATS FROM(A)");
    EXPECT_EQ(result.step_name, "");

    // A TOOLIN that points at a dataset brings no in-stream text, so SYSIN supplies the operators.
    step.dd_statements = {dataset_dd("TOOLIN", "MY.CTL"), instream_dd("SYSIN", "MODE")};
    EXPECT_EQ(ICETOOLProfile().analyze(step).notes, (Notes{"MODE"}));

    result = ICETOOLProfile().analyze(program_step("ICETOOL"));
    EXPECT_EQ(result.raw_control, std::nullopt);
    EXPECT_EQ(result.summary, "ICETOOL with no recognised TOOLIN operators");
    EXPECT_EQ(result.program, "ICETOOL");
}

}  // namespace
}  // namespace tarnwick
