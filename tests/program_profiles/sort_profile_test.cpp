/*
 * Checks how SortProfile turns a step's SYSIN statements and its SORTIN and SORTOUT datasets into
 * notes, a summary and the raw control text. Each table row is made into a step by sort_step,
 * analysed once and compared field by field. The notes run in a fixed order, control statements
 * first, then input, then output, and the summary counts those same notes. The closing tests pin
 * the program names covered and the handling of an empty step name.
 */
#include "tarnwick/program_profiles/sort_profile.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "profile_steps.hpp"
#include "utility_events.hpp"

namespace tarnwick {
namespace {

using testing::Notes;

struct SortCase {
    const char* name;
    std::string program;  // "" for a step without a program
    // No value means a step without a SYSIN DD, and the raw control text must then be absent as
    // well, not empty.
    std::optional<std::string> sysin;
    std::string sortin;   // dataset of SORTIN, "" for none
    std::string sortout;  // dataset of SORTOUT, "" for a SYSOUT DD
    // The number of notes is also the number of clauses in the summary, so a row that gains a note
    // needs a new count there: two datasets and one SORT FIELDS make 3.
    Notes notes;
    std::string summary;
};

Step sort_step(const SortCase& c) {
    std::vector<std::shared_ptr<DDStatement>> dds;
    if (c.sysin) dds.push_back(testing::instream_dd("SYSIN", *c.sysin));
    if (!c.sortin.empty()) dds.push_back(testing::dataset_dd("SORTIN", c.sortin));
    // SORTOUT is present in every step. Without a dataset name it must give no output note, which
    // differs from SORTIN, where an empty name leaves the whole DD out.
    dds.push_back(c.sortout.empty() ? std::make_shared<DDStatement>(DDStatement{.name = "SORTOUT"})
                                    : testing::dataset_dd("SORTOUT", c.sortout));
    return testing::program_step(c.program, std::move(dds));
}

class SortControlStatements : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortControlStatements, NotesSummaryAndRawControl) {
    const auto& c = GetParam();
    const auto result = SortProfile().analyze(sort_step(c));
    // A step with no program is reported as SORT. Otherwise the name comes back as the step has
    // it, so "sortd" stays in lower case.
    EXPECT_EQ(result.program, c.program.empty() ? "SORT" : c.program);
    EXPECT_EQ(result.step_name, "STEP1");
    EXPECT_EQ(result.notes, c.notes);
    EXPECT_EQ(result.summary, c.summary);
    // Both sides are optional, so this checks the unchanged text and its absence alike.
    EXPECT_EQ(result.raw_control, c.sysin);
    EXPECT_TRUE(result.dataset_events.empty());
}

// A kind of statement is noted once, in table order: OMIT, SORT, INCLUDE, INCLUDE gives SORT
// FIELDS, INCLUDE, OMIT and a count of 3. FIELDS needs its "=", but blanks and a line end may come
// before it, as in "MERGE\n FIELDS =(". OUTREC is found inside an OUTFIL statement, while INRECX
// is not INREC, and lines that begin with "*" are passed over, so the INCLUDE and OMIT in them do
// not count. OPTION and SUM give no note.
INSTANTIATE_TEST_SUITE_P(
    ControlTexts, SortControlStatements,
    ::testing::Values(
        SortCase{"SortWithDatasets",
                 "SORT",
                 "  SORT FIELDS=(1,10,CH,A)",
                 "A.B",
                 "C.D",
                 {"SORT FIELDS", "input: A.B", "output: C.D"},
                 "SORT: sort/merge with 3 control clauses"},
        SortCase{"SortCopy",
                 "SORT",
                 " SORT FIELDS=COPY",
                 "",
                 "",
                 {"SORT FIELDS"},
                 "SORT: sort/merge with 1 control clauses"},
        SortCase{"SortFieldsNeedsAnEqualsSign",
                 "SORT",
                 " SORT FIELDS (1,5)",
                 "",
                 "",
                 {},
                 "SORT with no recognised control statements"},
        SortCase{"LowerCaseAndAcrossLines",
                 "DFSORT",
                 " sort fields=(1,5,ch,a)\n MERGE\n FIELDS =(1,5,CH,A)",
                 "",
                 "",
                 {"SORT FIELDS", "MERGE FIELDS"},
                 "DFSORT: sort/merge with 2 control clauses"},
        SortCase{"OneNotePerKindInTableOrder",
                 "SORT",
                 " OMIT COND=(1,1,CH,EQ,C'X')\n SORT FIELDS=COPY\n INCLUDE COND=(2,1,CH,EQ,C'A')\n"
                 " INCLUDE COND=(3,1,CH,EQ,C'B')",
                 "",
                 "",
                 {"SORT FIELDS", "INCLUDE filter", "OMIT filter"},
                 "SORT: sort/merge with 3 control clauses"},
        SortCase{"OutrecInsideOutfilNotCommentStatements",
                 "ICEMAN",
                 "* KEEP THE INCLUDE RULES\n OUTFIL FNAMES=X,OUTREC=(1,20)\n INRECX\n"
                 "* NO OMIT, INREC OR OUTREC NEEDED\n*SORT FIELDS=(1,4,CH,A)",
                 "",
                 "",
                 {"OUTREC reformat"},
                 "ICEMAN: sort/merge with 1 control clauses"},
        SortCase{"InrecAndOtherStatements",
                 "SORT",
                 " OPTION COPY\n INREC FIELDS=(1,10)\n SUM FIELDS=NONE",
                 "",
                 "",
                 {"INREC reformat"},
                 "SORT: sort/merge with 1 control clauses"},
        SortCase{"NoSysinButDatasets",
                 "DFSORT",
                 std::nullopt,
                 "IN.DATA",
                 "OUT.DATA(+1)",
                 {"input: IN.DATA", "output: OUT.DATA(+1)"},
                 "DFSORT: sort/merge with 2 control clauses"},
        SortCase{
            "NothingRecognised", "ICEMAN", std::nullopt, "", "", {}, "ICEMAN with no recognised control statements"},
        SortCase{"NoProgramReadsSort",
                 "",
                 " SORT FIELDS=COPY",
                 "",
                 "",
                 {"SORT FIELDS"},
                 "SORT: sort/merge with 1 control clauses"},
        SortCase{"ProgramCaseKept", "sortd", std::nullopt, "", "", {}, "sortd with no recognised control statements"}),
    testing::case_name<SortCase>);

TEST(SortProfile, CoversTheFourSortProgramNames) {
    // The result is held in a variable so that begin() and end() belong to the same range. The
    // comparison fixes the order of the names as well as the names.
    const auto names = SortProfile().program_names();
    EXPECT_EQ(std::vector<std::string_view>(names.begin(), names.end()),
              (std::vector<std::string_view>{"SORT", "DFSORT", "ICEMAN", "SORTD"}));
}

TEST(SortProfile, UnnamedStep) {
    // The empty step name is passed through as it is, and the summary does not depend on it.
    const auto result = SortProfile().analyze(testing::sysin_step("SORT", " SORT FIELDS=COPY", ""));
    EXPECT_EQ(result.step_name, "");
    EXPECT_EQ(result.summary, "SORT: sort/merge with 1 control clauses");
}

}  // namespace
}  // namespace tarnwick
