/*
 * Checks how IEBDGProfile summarises the DSD, FD and CREATE statements of a SYSIN text. A table of
 * texts goes through one parameterised body that also expects the raw text back and no dataset
 * events; a last test covers a step with no DDs.
 */
#include "tarnwick/program_profiles/iebdg_profile.hpp"

#include <gtest/gtest.h>

#include "profile_steps.hpp"

namespace tarnwick {
namespace {

using testing::program_step;
using testing::sysin_step;
using Notes = std::vector<std::string>;

struct GenerateCase {
    const char* name;
    std::string sysin;
    Notes notes;
    // Spelled out per case because the number in it counts FD names, not notes: the first case has
    // five notes but two fields.
    std::string summary;
};

class IEBDGStatements : public ::testing::TestWithParam<GenerateCase> {};

TEST_P(IEBDGStatements, NotesAndSummary) {
    const auto& c = GetParam();
    const auto result = IEBDGProfile().analyze(sysin_step("IEBDG", c.sysin));
    EXPECT_EQ(result.notes, c.notes);
    EXPECT_EQ(result.summary, c.summary);
    EXPECT_EQ(result.raw_control, c.sysin);
    EXPECT_TRUE(result.dataset_events.empty());
}

const char* const NOTHING = "IEBDG with no recognised control statements";

// Notes come out as DSD, then one FD note with all the names, then the CREATEs in text order.
// REPEAT is shown when its value is numeric, as written: 0010 keeps its zeros, while AB leaves a
// bare CREATE.
INSTANTIATE_TEST_SUITE_P(
    Sysin, IEBDGStatements,
    ::testing::Values(
        GenerateCase{"GroupedByKind",
                     " create quantity=5\n dsd output=(x),ddname=seqout\n FD NAME=FLD1,LENGTH=8\n fd name=FLD2\n"
                     " CREATE REPEAT=0010\n CREATE REPEAT=AB",
                     {"DSD DDNAME=seqout", "FD fields: FLD1, FLD2", "CREATE", "CREATE REPEAT=0010", "CREATE"},
                     "IEBDG: generates test data (2 field(s))"},
        GenerateCase{"NoFieldsCountsZero", " DSD DDNAME=OUT\n CREATE", {"DSD DDNAME=OUT", "CREATE"},
                     "IEBDG: generates test data (0 field(s))"},
        GenerateCase{"DuplicateFieldsCountTwice", " FD NAME=F\n FD NAME=F", {"FD fields: F, F"},
                     "IEBDG: generates test data (2 field(s))"},
        GenerateCase{"OperandMustStandOnTheLine", " DSD OUTPUT=(X)\n   DDNAME=OUT\nL1 CREATE\n REPEAT=3\n DSDX DDNAME=A",
                     {}, NOTHING}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IEBDGProfile, NoSysin) {
    const auto result = IEBDGProfile().analyze(program_step("IEBDG", {}, ""));
    EXPECT_EQ(result.summary, NOTHING);
    // The summary is the same as for text without recognised statements, so the missing raw text
    // is what tells the two apart.
    EXPECT_EQ(result.raw_control, std::nullopt);
    EXPECT_EQ(result.program, "IEBDG");
    EXPECT_EQ(result.step_name, "");
}

}  // namespace
}  // namespace tarnwick
