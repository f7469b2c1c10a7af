/*
 * Checks how the IMS region controller profile reads the positional PARM of a step. A table of
 * rows drives one test body: each row's program and PARM become a step, the profile analyses it,
 * and the result is compared with the row's expected notes, summary and control text. The rows
 * share no state, so they can be added or reordered freely.
 */
#include "tarnwick/program_profiles/dfsrrc00_profile.hpp"

#include <gtest/gtest.h>

#include "profile_steps.hpp"
#include "support/case_name.hpp"

namespace tarnwick {
namespace {

using testing::parm_step;
using Notes = std::vector<std::string>;

struct ImsCase {
    const char* name;
    // An empty name is expected back as DFSRRC00, in the result and in the summary; another name,
    // such as DFSRRC02, is kept as given.
    std::string program;
    // Either one string or a list of subparameters, which the profile joins with commas; nullopt
    // stands for a step without PARM.
    std::optional<ParamValue> parm;
    // Compared in order, with upper-cased values. A blank position adds no note but still counts,
    // so "DLI,,MYPGMSB" gives the region type and then the PSB.
    Notes notes;
    // The wording depends on region type and application only: ",,MYPGMSB" yields a PSB note yet
    // still counts as unparseable.
    std::string summary;
    // Keeps the PARM's own case and blanks, so "bmp , myprog" stays as written while the notes say
    // BMP and MYPROG.
    std::optional<std::string> raw_control;
};

class DFSRRC00Analysis : public ::testing::TestWithParam<ImsCase> {};

// The last two checks hold for every row: even a PARM that names an application program adds no
// invoked program or dataset event.
TEST_P(DFSRRC00Analysis, PositionsNotesAndSummary) {
    const auto& c = GetParam();
    const auto result = DFSRRC00Profile().analyze(parm_step(c.program, c.parm));
    EXPECT_EQ(result.program, c.program.empty() ? "DFSRRC00" : c.program);
    EXPECT_EQ(result.notes, c.notes);
    EXPECT_EQ(result.summary, c.summary);
    EXPECT_EQ(result.raw_control, c.raw_control);
    EXPECT_TRUE(result.dataset_events.empty());
    EXPECT_TRUE(result.invoked_programs.empty());
}

// The region type decides what later positions mean: after MSG the second holds message classes
// and the third, N, gives no PSB note, while after ULU the third is a DBD. Row names must stay
// unique, since gtest rejects duplicate test names.
INSTANTIATE_TEST_SUITE_P(
    Parms, DFSRRC00Analysis,
    ::testing::Values(
        ImsCase{"Bmp", "DFSRRC00", ParamValue{"BMP,MYPROG,MYPGMSB"},
                {"IMS region type: BMP", "application program: MYPROG", "PSB: MYPGMSB"}, "IMS BMP step running MYPROG",
                "BMP,MYPROG,MYPGMSB"},
        ImsCase{"ListFormJoinedWithComma", "DFSRRC00", ParamValue{std::vector<std::string>{"DLI", "MYPROG", "MYPGMSB"}},
                {"IMS region type: DLI", "application program: MYPROG", "PSB: MYPGMSB"}, "IMS DLI step running MYPROG",
                "DLI,MYPROG,MYPGMSB"},
        ImsCase{"LowerCaseAndBlanks", "DFSRRC00", ParamValue{"bmp , myprog"},
                {"IMS region type: BMP", "application program: MYPROG"}, "IMS BMP step running MYPROG", "bmp , myprog"},
        ImsCase{"RegionOnly", "DFSRRC00", ParamValue{"DLI"}, {"IMS region type: DLI"},
                "IMS DLI region (DFSRRC00) with no application program in PARM", "DLI"},
        ImsCase{"NoApplication", "DFSRRC00", ParamValue{"DLI,,MYPGMSB"}, {"IMS region type: DLI", "PSB: MYPGMSB"},
                "IMS DLI region (DFSRRC00) with no application program in PARM", "DLI,,MYPGMSB"},
        ImsCase{"PsbOnly", "DFSRRC00", ParamValue{",,MYPGMSB"}, {"PSB: MYPGMSB"},
                "IMS region controller (DFSRRC00) with unparseable PARM", ",,MYPGMSB"},
        ImsCase{"NoRegionType", "DFSRRC00", ParamValue{",MYPROG,MYPGMSB"}, {"application program: MYPROG", "PSB: MYPGMSB"},
                "IMS step running MYPROG", ",MYPROG,MYPGMSB"},
        ImsCase{"LaterPositionsIgnored", "DFSRRC00", ParamValue{"BMP,MYPROG,MYPGMSB,IN,OUT"},
                {"IMS region type: BMP", "application program: MYPROG", "PSB: MYPGMSB"}, "IMS BMP step running MYPROG",
                "BMP,MYPROG,MYPGMSB,IN,OUT"},
        ImsCase{"NoParm", "DFSRRC02", std::nullopt, {}, "IMS region controller (DFSRRC02) with unparseable PARM",
                std::nullopt},
        ImsCase{"CommasAndBlanks", "DFSRRC00", ParamValue{" , ,"}, {},
                "IMS region controller (DFSRRC00) with unparseable PARM", " , ,"},
        ImsCase{"NoProgram", "", ParamValue{"DLI"}, {"IMS region type: DLI"},
                "IMS DLI region (DFSRRC00) with no application program in PARM", "DLI"},
        ImsCase{"MessageRegionClasses", "DFSRRC00", ParamValue{"MSG,001006000000,N,,,,,,,,IMSA"},
                {"IMS region type: MSG", "message classes: 001006000000"},
                "IMS MSG region (DFSRRC00) with no application program in PARM", "MSG,001006000000,N,,,,,,,,IMSA"},
        ImsCase{"MessageRegionNoClasses", "DFSRRC00", ParamValue{"msg"}, {"IMS region type: MSG"},
                "IMS MSG region (DFSRRC00) with no application program in PARM", "msg"},
        ImsCase{"UtilityRegionDbd", "DFSRRC00", ParamValue{std::vector<std::string>{"ULU", "DFSURGU0", "DBPAUTP0"}},
                {"IMS region type: ULU", "application program: DFSURGU0", "DBD: DBPAUTP0"},
                "IMS ULU step running DFSURGU0", "ULU,DFSURGU0,DBPAUTP0"},
        ImsCase{"InvalidUtf8ReadAsLatin1", "DFSRRC00", ParamValue{"BMP,PGM\xe9,PSB"},
                {"IMS region type: BMP", "application program: PGM\u00c9", "PSB: PSB"}, "IMS BMP step running PGM\u00c9",
                "BMP,PGM\u00e9,PSB"}),
    testing::CaseName());

}  // namespace
}  // namespace tarnwick
