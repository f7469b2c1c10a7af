/*
 * Builds a step from optional SYSIN text and an optional SYSUT1 dataset, runs it through
 * IEBPTPCHProfile and compares the notes, summary and raw control text. A case states only its
 * inputs and notes. The test derives the expected summary from the number of notes and the
 * expected raw control from the SYSIN text.
 */
#include "tarnwick/program_profiles/iebptpch_profile.hpp"

#include <gtest/gtest.h>

#include "profile_steps.hpp"

namespace tarnwick {
namespace {

using testing::dataset_dd;
using testing::instream_dd;
using testing::program_step;
using Notes = std::vector<std::string>;

struct PrintCase {
    const char* name;
    std::string sysin;
    std::string sysut1;  // dataset of SYSUT1; none when empty
    Notes notes;
};

class IEBPTPCHStatements : public ::testing::TestWithParam<PrintCase> {};

TEST_P(IEBPTPCHStatements, NotesAndCount) {
    const auto& c = GetParam();
    std::vector<std::shared_ptr<DDStatement>> dds;
    // Empty text leaves the SYSIN DD out altogether, which is why raw_control is then expected to
    // be nullopt and not an empty string.
    if (!c.sysin.empty()) dds.push_back(instream_dd("SYSIN", c.sysin));
    if (!c.sysut1.empty()) dds.push_back(dataset_dd("SYSUT1", c.sysut1));
    const auto result = IEBPTPCHProfile().analyze(program_step("IEBPTPCH", dds));
    EXPECT_EQ(result.notes, c.notes);
    // The count covers the SYSUT1 note as well: OnlySysut1 has no control text, yet its one note
    // "reads A.B" gives "1 control clause(s)".
    EXPECT_EQ(result.summary, c.notes.empty()
                                  ? "IEBPTPCH with no recognised control statements"
                                  : "IEBPTPCH: " + std::to_string(c.notes.size()) + " control clause(s)");
    EXPECT_EQ(result.raw_control, c.sysin.empty() ? std::nullopt : std::optional<std::string>(c.sysin));
}

// A second mode adds no note, so PRINT then PUNCH gives PRINT alone. A name is cut at the first
// character that cannot belong to it (MEM_1 gives MEM), while a parenthesised list or a labelled
// statement gives none.
INSTANTIATE_TEST_SUITE_P(
    Sysin, IEBPTPCHStatements,
    ::testing::Values(
        PrintCase{"Nothing", "", "", {}},
        PrintCase{"OnlySysut1", "", "A.B", {"reads A.B"}},
        PrintCase{"EveryKindInOrder",
                  " print typorg=po\n member name=mem1\n member name=mem2\n title item=('X',1)\n record field=(80)",
                  "X.Y",
                  {"PRINT", "MEMBER mem1", "MEMBER mem2", "TITLE", "RECORD (field selection)", "reads X.Y"}},
        PrintCase{"FirstModeOnly", " PRINT\n PUNCH", "", {"PRINT"}},
        PrintCase{"MemberListAndCutNames", " MEMBER NAME=(A,B)\n MEMBER NAME=MEM_1\nLBL MEMBER NAME=X", "",
                  {"MEMBER MEM"}},
        PrintCase{"WordBoundaries", " PRINTER\n RECORDS", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwick
