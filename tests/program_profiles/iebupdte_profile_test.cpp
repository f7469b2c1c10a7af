/*
 * Checks what IEBUPDTEProfile draws from a step's two sources. The parameterised test feeds SYSIN
 * text alone and compares the member operation notes, summary and raw text. The two single tests
 * add SYSUT1 and SYSUT2 DDs and compare the dataset events, which depend on the DISP and not on
 * the control text.
 */
#include "tarnwick/program_profiles/iebupdte_profile.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "profile_steps.hpp"
#include "utility_events.hpp"

namespace tarnwick {
namespace {

using testing::dataset_dd;
using testing::event;
using testing::Events;
using testing::Notes;

struct ControlCase {
    const char* name;
    std::string sysin;
    Notes notes;
    std::string summary;
};

class IEBUPDTEControlStatements : public ::testing::TestWithParam<ControlCase> {};

TEST_P(IEBUPDTEControlStatements, NotesAndSummary) {
    // The reference stays valid for the whole test because gtest owns the parameter.
    const auto& c = GetParam();
    const auto result = IEBUPDTEProfile().analyze(testing::sysin_step("IEBUPDTE", c.sysin));
    EXPECT_EQ(result.program, "IEBUPDTE");
    EXPECT_EQ(result.notes, c.notes);
    EXPECT_EQ(result.summary, c.summary);
    // The control text must come back unchanged, even where the notes upper-case the verb or cut
    // the name.
    EXPECT_EQ(result.raw_control, c.sysin);
    // These steps get control text only, and an ADD or CHANGE statement by itself must not produce
    // a dataset event.
    EXPECT_TRUE(result.dataset_events.empty());
}

// Expected when no note is found, whether SYSIN holds only other verbs or the step has no SYSIN at
// all.
const std::string NONE = "IEBUPDTE with no recognised control statements";

// The rules meet at line ends. "./" must be in column one, but the verb may follow directly
// ("./ADD") or even on the next line ("./" then "ADD NAME=X"). The name is read only from the
// verb's own line, so NAME=X below "./ ADD LIST=ALL" is ignored. A verb without a readable name
// still counts: NAME=MEM_1, NAME=(A) and an empty NAME= give "ADD NAME=MEM", "ADD" and "ADD",
// three operations.
INSTANTIATE_TEST_SUITE_P(
    ControlTexts, IEBUPDTEControlStatements,
    ::testing::Values(
        ControlCase{"AddWithName",
                    "./ ADD NAME=PAYROLL,LIST=ALL\n DATA LINE",
                    {"ADD NAME=PAYROLL"},
                    "IEBUPDTE: 1 member operation(s)"},
        ControlCase{"VerbUpperCasedNameAsWritten",
                    "./ change name=mem1",
                    {"CHANGE NAME=mem1"},
                    "IEBUPDTE: 1 member operation(s)"},
        ControlCase{"NumberCounts", "./ NUMBER NEW1=10,INCR=10", {"NUMBER"}, "IEBUPDTE: 1 member operation(s)"},
        ControlCase{"VerbMustEndAtAWordBoundary", "./ REPLACE NAME=A\n./ ADDX NAME=A", {}, NONE},
        ControlCase{"OtherVerbs", "./ ALIAS NAME=X\n./ ENDUP\n./ DELETE SEQ1=10", {}, NONE},
        ControlCase{
            "SlashMustStartTheLine", " ./ ADD NAME=X\n./ADD NAME=Y", {"ADD NAME=Y"}, "IEBUPDTE: 1 member operation(s)"},
        ControlCase{"NameCutAtTheFirstOtherCharacter",
                    "./ ADD NAME=MEM_1\n./ ADD NAME=(A)\n./ ADD NAME=",
                    {"ADD NAME=MEM", "ADD", "ADD"},
                    "IEBUPDTE: 3 member operation(s)"},
        ControlCase{"NameKeywordMustStartAWord", "./ CHANGE NEWNAME=B", {"CHANGE"}, "IEBUPDTE: 1 member operation(s)"},
        ControlCase{
            "LastNameOnTheLineWins", "./ REPL NAME=A,NAME=B", {"REPL NAME=B"}, "IEBUPDTE: 1 member operation(s)"},
        ControlCase{
            "NameOnTheNextLineIsNotRead", "./ ADD LIST=ALL\nNAME=X", {"ADD"}, "IEBUPDTE: 1 member operation(s)"},
        ControlCase{"SlashAloneThenVerbLine", "./\nADD NAME=X", {"ADD NAME=X"}, "IEBUPDTE: 1 member operation(s)"},
        ControlCase{"InTextOrder",
                    "./ add name=x\n./ NUMBER\n./ CHANGE NAME=Y",
                    {"ADD NAME=x", "NUMBER", "CHANGE NAME=Y"},
                    "IEBUPDTE: 3 member operation(s)"}),
    testing::case_name<ControlCase>);

// SYSUT2 is passed first, yet the SYSUT1 event is expected first, so the result does not follow DD
// order. The lower-case "(old,delete)" must come out as OLD and DELETE, and the line numbers 5 and
// 6 must stay with their own DDs.
TEST(IEBUPDTEProfile, EventsComeFromSysut1AndSysut2Only) {
    Step step = testing::program_step("IEBUPDTE", {dataset_dd("SYSUT2", "NEW.LIB", ParamValue{"(MOD,KEEP)"}, 6),
                                                   dataset_dd("SYSUT1", "OLD.LIB", ParamValue{"(old,delete)"}, 5)});
    const auto result = IEBUPDTEProfile().analyze(step);
    EXPECT_EQ(result.dataset_events, (Events{event("STEP1", "SYSUT1", "OPEN_EXCLUSIVE", "OLD", "DELETE", "", 5),
                                             event("STEP1", "SYSUT2", "EXTEND", "MOD", "KEEP", "", 6)}));
    EXPECT_TRUE(result.notes.empty());
    EXPECT_EQ(result.summary, NONE);
    // Without a SYSIN DD there is no control text to keep, which differs from an empty one.
    EXPECT_EQ(result.raw_control, std::nullopt);
}

// Here SYSUT2 names no dataset and so gives no event, while SYSUT1 has no DISP and is read as NEW,
// hence ALLOCATE with both dispositions empty. The empty step name must reach the result and the
// event unchanged.
TEST(IEBUPDTEProfile, SysoutOutputAndUnnamedStep) {
    Step step = testing::program_step("IEBUPDTE",
                                      {dataset_dd("SYSUT1", "SRC.LIB", std::nullopt, 2),
                                       std::make_shared<DDStatement>(DDStatement{.name = "SYSUT2", .line_number = 3}),
                                       testing::instream_dd("SYSIN", "./ ADD NAME=M1\n./ REPL NAME=M2")},
                                      "");
    const auto result = IEBUPDTEProfile().analyze(step);
    EXPECT_EQ(result.step_name, "");
    EXPECT_EQ(result.dataset_events, (Events{event("", "SYSUT1", "ALLOCATE", "NEW", "", "", 2)}));
    EXPECT_EQ(result.notes, (Notes{"ADD NAME=M1", "REPL NAME=M2"}));
    EXPECT_EQ(result.summary, "IEBUPDTE: 2 member operation(s)");
}

}  // namespace
}  // namespace tarnwick
