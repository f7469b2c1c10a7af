// A program reads and writes its DDs whatever their names hold: the profiles
// that summarise a step from its DDs name a data set whose name still holds a
// symbol as written, say so, and file no dataset event for it (the lifecycle
// leaves it out); with the symbol substituted the same step names the data
// set and has its events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/case_name.hpp"
#include "tarnwick/checks/dataset_timeline.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/parse.hpp"
#include "tarnwick/program_profiles/base.hpp"
#include "tarnwick/support/repr.hpp"

namespace tarnwick {
namespace {

using Notes = std::vector<std::string>;

const std::string JOB = "//J JOB 1\n";

// The procedure P (HLQ=APP.TEST) holding `steps`, and a call of it.
std::string procedure_and_call(const std::string& steps) {
    return JOB + "//P PROC HLQ=APP.TEST\n" + steps + "// PEND\n//C EXEC P\n";
}

std::vector<std::string> event_dds(const ProgramAnalysis& analysis) {
    std::vector<std::string> dds;
    for (const auto& event : analysis.dataset_events) dds.push_back(event.dd_name);
    return dds;
}

// One procedure step, and what its profile says of it as written (the
// procedure's steps analysed as the source holds them) and expanded.
struct DDsCase {
    std::string name;
    std::string step;
    std::string summary;
    Notes written_notes;
    Notes expanded_notes;
    std::vector<std::string> expanded_event_dds;
};

std::ostream& operator<<(std::ostream& out, const DDsCase& c) { return out << c.name; }

class ProfileOfDDs : public ::testing::TestWithParam<DDsCase> {};

TEST_P(ProfileOfDDs, NamesTheDataSetsAsWrittenAndExpanded) {
    const DDsCase& c = GetParam();
    const auto job = parse_jcl(procedure_and_call(c.step));
    ASSERT_EQ(job->procedures.size(), 1U);

    const auto written = analyze_steps(job->procedures.front()->steps);
    ASSERT_EQ(written.size(), 1U);
    EXPECT_EQ(written[0].summary, c.summary);
    EXPECT_EQ(written[0].notes, c.written_notes) << repr(written[0].notes);
    EXPECT_TRUE(written[0].dataset_events.empty());

    const auto expanded = analyze_job(*explode_job(*job));
    ASSERT_EQ(expanded.size(), 1U);
    EXPECT_EQ(expanded[0].summary, c.summary);
    EXPECT_EQ(expanded[0].notes, c.expanded_notes) << repr(expanded[0].notes);
    EXPECT_EQ(event_dds(expanded[0]), c.expanded_event_dds);
}

const std::string SYMBOL = std::string(DATASET_HOLDS_SYMBOL);

INSTANTIATE_TEST_SUITE_P(
    Profiles, ProfileOfDDs,
    ::testing::Values(
        DDsCase{"Iebgener",
                "//COPY EXEC PGM=IEBGENER\n//SYSIN DD DUMMY\n//SYSUT1 DD DSN=&HLQ..DAILY,DISP=SHR\n"
                "//SYSUT2 DD DSN=&HLQ..DAILY.COPY,DISP=(NEW,CATLG,DELETE),UNIT=SYSDA,SPACE=(TRK,(1,1))\n",
                "IEBGENER: copy SYSUT1 -> SYSUT2",
                {"reads &HLQ..DAILY" + SYMBOL, "writes &HLQ..DAILY.COPY" + SYMBOL},
                {"reads APP.TEST.DAILY", "writes APP.TEST.DAILY.COPY"},
                {"SYSUT1", "SYSUT2"}},
        DDsCase{"Icegener",
                "//COPY EXEC PGM=ICEGENER\n//SYSUT1 DD DSN=&HLQ..DAILY,DISP=SHR\n//SYSUT2 DD SYSOUT=*\n",
                "ICEGENER: copy SYSUT1 -> SYSUT2",
                {"reads &HLQ..DAILY" + SYMBOL, "writes SYSOUT"},
                {"reads APP.TEST.DAILY", "writes SYSOUT"},
                {"SYSUT1"}},
        DDsCase{"IebcopyStatements",
                "//COPY EXEC PGM=IEBCOPY\n//IN DD DSN=&HLQ..SRC,DISP=SHR\n//OUT DD DSN=&HLQ..TGT,DISP=OLD\n"
                "//SYSIN DD *\n  COPY OUTDD=OUT,INDD=IN\n/*\n",
                "IEBCOPY: copy IN -> OUT",
                {"reads &HLQ..SRC" + SYMBOL, "writes &HLQ..TGT" + SYMBOL},
                {"reads APP.TEST.SRC", "writes APP.TEST.TGT"},
                {"IN", "OUT"}},
        DDsCase{"Iefbr14",
                "//CLEAN EXEC PGM=IEFBR14\n//OLD DD DSN=&HLQ..DAILY.OLD,DISP=(OLD,DELETE)\n"
                "//NEW DD DSN=&HLQ..DAILY.NEW,DISP=(NEW,CATLG),SPACE=(TRK,1)\n//SYSPRINT DD SYSOUT=*\n",
                "IEFBR14: 2 DD dispositions applied",
                {"deletes &HLQ..DAILY.OLD" + SYMBOL, "allocates &HLQ..DAILY.NEW" + SYMBOL},
                {"deletes APP.TEST.DAILY.OLD", "allocates APP.TEST.DAILY.NEW"},
                {"OLD", "NEW"}},
        DDsCase{"Iebupdte",
                "//UPD EXEC PGM=IEBUPDTE\n//SYSUT1 DD DSN=&HLQ..SRC,DISP=SHR\n//SYSUT2 DD DSN=&HLQ..SRC,DISP=OLD\n"
                "//SYSIN DD *\n./ ADD NAME=M1\n/*\n",
                "IEBUPDTE: 1 member operation(s)",
                {"ADD NAME=M1"},
                {"ADD NAME=M1"},
                {"SYSUT1", "SYSUT2"}},
        DDsCase{"Sort",
                "//SRT EXEC PGM=SORT\n//SORTIN DD DSN=&HLQ..IN,DISP=SHR\n"
                "//SORTOUT DD DSN=&HLQ..OUT,DISP=(NEW,CATLG)\n//SYSIN DD *\n  SORT FIELDS=(1,8,CH,A)\n/*\n",
                "SORT: sort/merge with 3 control clauses",
                {"SORT FIELDS", "input: &HLQ..IN" + SYMBOL, "output: &HLQ..OUT" + SYMBOL},
                {"SORT FIELDS", "input: APP.TEST.IN", "output: APP.TEST.OUT"},
                {}},
        DDsCase{"Iebptpch",
                "//PRT EXEC PGM=IEBPTPCH\n//SYSUT1 DD DSN=&HLQ..LIST,DISP=SHR\n//SYSIN DD *\n  PRINT TYPORG=PS\n/*\n",
                "IEBPTPCH: 2 control clause(s)",
                {"PRINT", "reads &HLQ..LIST" + SYMBOL},
                {"PRINT", "reads APP.TEST.LIST"},
                {}},
        DDsCase{"Binder",
                "//LKED EXEC PGM=IEWL\n//SYSLMOD DD DSN=&HLQ..LOAD(PGM1),DISP=SHR\n",
                "IEWL: link-edits 0 object module(s)",
                {"output module: &HLQ..LOAD(PGM1)" + SYMBOL},
                {"output module: APP.TEST.LOAD(PGM1)"},
                {}},
        DDsCase{"Irxjcl",
                "//REXX EXEC PGM=IRXJCL,PARM='RPT'\n//SYSEXEC DD DSN=&HLQ..EXEC,DISP=SHR\n",
                "IRXJCL: runs REXX exec RPT",
                {"exec: RPT", "SYSEXEC library: &HLQ..EXEC" + SYMBOL},
                {"exec: RPT", "SYSEXEC library: APP.TEST.EXEC"},
                {}}),
    testing::CaseName());

// A system symbol that the provider does not define stays in the name after
// expansion: the copy still reads and writes its DDs, and only the dataset
// with a real name has an event and a place in the lifecycle.
TEST(ProfileOfDDs, UndefinedSystemSymbolAfterExpansion) {
    const auto job = explode_job(*parse_jcl(JOB + "//BKUP EXEC PGM=IEBGENER\n//SYSIN DD DUMMY\n"
                                                  "//SYSUT1 DD DSN=APP.DAILY,DISP=SHR\n"
                                                  "//SYSUT2 DD DSN=APP.BKUP.D&LYYMMDD,DISP=(NEW,CATLG),"
                                                  "SPACE=(TRK,1)\n"));
    const auto analyses = analyze_job(*job);
    ASSERT_EQ(analyses.size(), 1U);
    EXPECT_EQ(analyses[0].summary, "IEBGENER: copy SYSUT1 -> SYSUT2");
    EXPECT_EQ(analyses[0].notes, (Notes{"reads APP.DAILY", "writes APP.BKUP.D&LYYMMDD" + SYMBOL}));
    EXPECT_EQ(event_dds(analyses[0]), std::vector<std::string>{"SYSUT1"});
    const auto timeline = analyze_dataset_timeline(*job);
    ASSERT_EQ(timeline.size(), 1U);
    EXPECT_EQ(timeline.begin()->first, "APP.DAILY");
}

// A name without a data set behind it is still no data set: DUMMY, NULLFILE,
// SYSOUT and in-stream data with a DSN holding a symbol give no dataset note.
TEST(ProfileOfDDs, NoDataSetWhateverTheNameHolds) {
    const auto job = parse_jcl(procedure_and_call(
        "//CLEAN EXEC PGM=IEFBR14\n//D1 DD DUMMY,DSN=&HLQ..A\n//D2 DD DSN=NULLFILE\n"
        "//D3 DD SYSOUT=*,DSN=&HLQ..B\n"));
    const auto written = analyze_steps(job->procedures.front()->steps);
    ASSERT_EQ(written.size(), 1U);
    EXPECT_EQ(written[0].summary, "IEFBR14 with no DD allocations");
    EXPECT_TRUE(written[0].notes.empty());
}

}  // namespace
}  // namespace tarnwick
