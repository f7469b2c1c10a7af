/*
 * Tests how DD overrides coded on a procedure call change the DDs of that procedure's steps. Some
 * tests call the two apply functions on steps built by hand; the others parse JCL text, expand the
 * job and look up the resulting step by its joined name, such as P.R. Both routes turn the outcome
 * into lists of DD names and dataset names, or into one describe() string per DD, and compare
 * those with literals. By convention in the data, names starting with A. mostly belong to the
 * procedure and names starting with B. to the override.
 */
#include "tarnwick/expansion/dd_overrides.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "explosion_test_helpers.hpp"
#include "support/test_paths.hpp"
#include "tarnwick/expansion/symbol_providers.hpp"
#include "tarnwick/parse.hpp"

namespace tarnwick {
namespace {

using namespace testing;
using List = std::vector<std::string>;

// The mock provider is passed explicitly so that expansion takes its system symbols from there and
// not from a process-wide default that another test may have set.
std::shared_ptr<Job> explode(const Job& job) {
    return explode_job(job, {.system_provider = std::make_shared<MockSystemSymbolProvider>()});
}

// Returns the first match in execution order, and nullptr when no step has the name. The search
// also reaches steps inside IF and ELSE branches. Names are the expanded ones: step S of a
// procedure called by step C is found as C.S.
std::shared_ptr<Step> step_named(const StepList& steps, const std::string& name) {
    for (const auto& step : iter_execution_steps(steps))
        if (step->name == name) return step;
    return nullptr;
}

// A DD as analyses read it: its operands, then the fields that mirror them.
std::string describe(const DDStatement& dd) {
    // Operands and mirrored fields are printed side by side so that a merge which updates one and
    // forgets the other fails the comparison. An absent field prints as a dash: a DD holding only
    // DSN=A gives {DSN=A;} dsn=A disp=- data=-.
    return dump_params(dd.parameters) + " dsn=" + dd.dataset_name.value_or("-") +
           " disp=" + (dd.disposition ? param_to_jcl(*dd.disposition) : "-") + " data=" + dd.inline_data.value_or("-");
}

// A null entry becomes the text <null>, so a bad list shows up as a readable mismatch instead of a
// crash. An unnamed concatenation member appears as an empty string, which keeps its position
// visible.
List dd_names(const Step& step) {
    List names;
    for (const auto& dd : step.dd_statements) names.push_back(dd.get() != nullptr ? dd->name : "<null>");
    return names;
}

// A DD without a dataset name still yields a dash, so the indexes here line up with those of
// dd_names(). Unlike that helper, this one requires that no entry is null.
List dataset_names(const Step& step) {
    List names;
    for (const auto& dd : step.dd_statements) names.push_back(dd->dataset_name.value_or("-"));
    return names;
}

// ---------------------------------------------------------------------------
// The public operations on hand-built steps.

StepList two_step_body() {
    // Step names already carry the prefix of the calling step S1, as they do during expansion, and
    // overrides address the part after it. The two SYSIN entries exist to show which namesake an
    // override picks.
    return {make_pgm_step("S1.A", "PA", {}, {make_dd("SYSIN", "FIRST"), make_dd("SYSIN", "SECOND"), make_dd("OUT", "O")}),
            make_pgm_step("S1.B", "PB", {}, {make_dd("IN", "I")})};
}

// The number of name parts decides the route. A.SYSIN modifies a DD that step A has, B.EXTRA is
// added to step B because B has no such DD, and B.INNER.DD1 is handed on to B for a deeper call.
// The key with nothing after its dot still selects step A and adds a DD with an empty name at the
// end.
TEST(ApplyDDOverrides, QualifiedReplaceAppendAndForward) {
    StepList steps = two_step_body();
    auto sysin = make_dd("A.SYSIN", "NEW.SYSIN", 5);
    DDOverrides overrides{{"A.SYSIN", sysin},
                        {"B.EXTRA", make_dd("B.EXTRA", "X", 6)},
                        {"B.INNER.DD1", make_dd("B.INNER.DD1", "F", 7)},
                        {"A.", make_dd("A.", "EMPTYNAME", 8)}};
    std::vector<std::string> warnings;
    apply_dd_overrides(steps, overrides, "S1", "P", &warnings);
    auto a = step_at(steps, 0);
    EXPECT_EQ(dd_names(*a), (List{"SYSIN", "SYSIN", "OUT", ""}));
    EXPECT_EQ(a->dd_statements[0]->dataset_name, "NEW.SYSIN");  // the first of two namesakes
    EXPECT_EQ(a->dd_statements[1]->dataset_name, "SECOND");
    EXPECT_NE(a->dd_statements[0], sysin);  // a deep copy
    // The placed DD carries the bare name SYSIN, while the caller's object keeps its qualified
    // one. The prefix must therefore be removed from the copy only.
    EXPECT_EQ(sysin->name, "A.SYSIN");
    auto b = step_at(steps, 1);
    EXPECT_EQ(dd_names(*b), (List{"IN", "EXTRA"}));
    // Forwarding strips the first part from the key but leaves the DD's own name as coded, so the
    // two differ from here on. The ASSERT guards the dereference on the next line.
    ASSERT_NE(b->dd_overrides.find("INNER.DD1"), nullptr);
    EXPECT_EQ((*b->dd_overrides.find("INNER.DD1"))->name, "B.INNER.DD1");
    EXPECT_TRUE(warnings.empty());
}

// Three ways to miss: a name without a dot, a name with four parts even though its first part is a
// real step, and a step the procedure does not have, tried with two and with three parts. Each
// miss leaves the steps as they were and adds one warning that starts with the override's own line
// number.
TEST(ApplyDDOverrides, OverridesThatMatchNoStepAreReported) {
    auto block = make_block("RC = 0", {make_pgm_step("S1.INBLOCK", "P")});
    StepList steps = {block, make_pgm_step("S1.A", "PA")};
    // The whole tree is dumped before the call, so a change anywhere in it, including inside the
    // block, would be noticed.
    const std::string before = dump(steps);
    DDOverrides overrides{{"NODOT", make_dd("NODOT", "X", 3)},
                          {"A.B.C.D", make_dd("A.B.C.D", "X", 4)},
                          {"MISSING.DD", make_dd("MISSING.DD", "X", 5)},
                          {"MISSING.X.DD", make_dd("MISSING.X.DD", "X", 7)}};
    std::vector<std::string> warnings;
    apply_dd_overrides(steps, overrides, "S1", "MYPROC", &warnings);
    EXPECT_EQ(dump(steps), before);
    EXPECT_EQ(warnings, (List{"Line 3: DD NODOT: override matches no step of procedure MYPROC; ignored",
                              "Line 4: DD A.B.C.D: override matches no step of procedure MYPROC; ignored",
                              "Line 5: DD MISSING.DD: override matches no step of procedure MYPROC; ignored",
                              "Line 7: DD MISSING.X.DD: override matches no step of procedure MYPROC; ignored"}));
    // A step inside a block is reached like any other.
    apply_dd_overrides(steps, {{"INBLOCK.DD", make_dd("INBLOCK.DD", "X", 6)}}, "S1", "MYPROC", &warnings);
    EXPECT_EQ(dd_names(*step_at(block_at(steps, 0)->then_steps, 0)), (List{"DD"}));
    // The vector still holds the four earlier warnings. Warnings are appended to what the caller
    // passes in, and the successful override adds none.
    EXPECT_EQ(warnings.size(), 4u);
}

// Unqualified overrides are applied in order and each one sees the result of those before it. That
// is why the second NEWDD finds the one just added and turns N1 into N2 instead of adding another.
// With namesakes the last SYSIN is chosen, whereas a qualified override takes the first.
TEST(ApplyUnqualifiedDDOverrides, LastNamesakeModifiedOthersAppended) {
    StepList steps = two_step_body();
    auto first_new = make_dd("NEWDD", "N1");
    std::vector<std::shared_ptr<DDStatement>> overrides{make_dd("SYSIN", "REPL"), make_dd("", "CONCAT"), first_new,
                                                        make_dd("NEWDD", "N2")};
    apply_unqualified_dd_overrides(steps, overrides, "P");
    auto a = step_at(steps, 0);
    // The unnamed DD joins the concatenation of the DD it follows.
    EXPECT_EQ(dd_names(*a), (List{"SYSIN", "SYSIN", "", "OUT", "NEWDD"}));
    EXPECT_EQ(a->dd_statements[0]->dataset_name, "FIRST");
    EXPECT_EQ(a->dd_statements[1]->dataset_name, "REPL");  // the last of two namesakes
    EXPECT_EQ(a->dd_statements[2]->dataset_name, "CONCAT");
    EXPECT_EQ(a->dd_statements[4]->dataset_name, "N2");  // appended, then modified
    // Only the first step receives unqualified overrides; the second step keeps its single DD.
    EXPECT_EQ(dd_names(*step_at(steps, 1)), (List{"IN"}));
    // Writing to the placed DD and then reading the caller's object shows that an added DD is a
    // copy too, not just a modified one.
    a->dd_statements[4]->dataset_name = "CHANGED";
    EXPECT_EQ(first_new->dataset_name, "N1");
}

// The first step is the procedure's first EXEC, also inside a leading block.
TEST(ApplyUnqualifiedDDOverrides, FirstStepInsideALeadingBlockAndNoStepReported) {
    StepList steps = {make_block("RC = 0", {make_pgm_step("S1.X", "PX")}), make_pgm_step("S1.A", "PA")};
    apply_unqualified_dd_overrides(steps, {make_dd("IN", "I")}, "P");
    EXPECT_EQ(dd_names(*step_at(block_at(steps, 0)->then_steps, 0)), (List{"IN"}));
    EXPECT_TRUE(step_at(steps, 1)->dd_statements.empty());

    // A block without steps offers no EXEC to receive the DDs, so both overrides are reported. A
    // DD without a name is shown as (unnamed) in the message.
    StepList only_empty_blocks = {make_block("RC = 0", {})};
    std::vector<std::string> warnings;
    apply_unqualified_dd_overrides(only_empty_blocks, {make_dd("IN", "I", 9), make_dd("", "J", 10)}, "P", &warnings);
    EXPECT_EQ(warnings, (List{"Line 9: DD IN: override matches no step of procedure P; ignored",
                              "Line 10: DD (unnamed): override matches no step of procedure P; ignored"}));
}

// ---------------------------------------------------------------------------
// A report procedure from a library, called with partial overrides.

class RptprocJob : public ::testing::Test {
protected:
    // The base path lets parsing find RPTPROC in the test data directory, so the job text needs no
    // in-stream copy. The parsed job then holds the procedure, which get_procedure() relies on
    // below.
    static std::shared_ptr<Job> parse(const std::string& text) {
        return parse_jcl(text, ParseOptions{.proc_base_path = test_data_dir() / "expansion" / "overrides"});
    }
};

TEST_F(RptprocJob, OverridesModifyTheProcedureDDs) {
    auto job = parse(read_test_data("expansion/overrides/rptjob.jcl"));
    auto out = explode(*job);
    auto step = step_named(out->steps, "P.R");
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(dd_names(*step), (List{"SYSLIB", "", "", "INPUT", "REPORT", "SYSOUT"}));
    // The null override leaves the first member as it is; the unnamed DD
    // after it overrides the second.
    EXPECT_EQ(dataset_names(*step), (List{"A.FIRST.LIB", "B.SECOND.LIB", "A.THIRD.LIB", "B.INPUT", "A.REPORT", "-"}));
    // The override codes only DSN, as the last check of this test shows. DISP=SHR therefore comes
    // from the procedure, and a DD that lost it would no longer count as read.
    EXPECT_EQ(describe(*step->get_dd("INPUT")), "{DSN=B.INPUT;DISP=SHR;} dsn=B.INPUT disp=SHR data=-");
    EXPECT_TRUE(step->get_dd("INPUT")->is_input());  // read, not allocated
    // The name as written follows the name: the override's where it codes one.
    EXPECT_EQ(step->get_dd("INPUT")->dataset_name_as_written, "B.INPUT");
    EXPECT_EQ(step->get_dd("REPORT")->dataset_name_as_written, "A.REPORT");
    EXPECT_EQ(describe(*step->get_dd("REPORT")),
              "{DSN=A.REPORT;DISP=(NEW,CATLG,DELETE);SPACE=(CYL,(50,10));DCB=(RECFM=FB,LRECL=200);} "
              "dsn=A.REPORT disp=(NEW,CATLG,DELETE) data=-");
    // The procedure's DD, modified: it keeps its place in the member.
    auto procedure = job->get_procedure("RPTPROC");
    ASSERT_NE(procedure, nullptr);
    // The line is compared with the procedure's own DD and not with a literal, so the library
    // member can gain or lose lines without breaking the test. std::get throws if the procedure
    // starts with a block instead of a step.
    EXPECT_EQ(step->get_dd("INPUT")->line_number,
              std::get<std::shared_ptr<Step>>(procedure->steps.at(0))->get_dd("INPUT")->line_number);
    EXPECT_EQ(out->warnings, job->warnings);
    // The invoking step lends copies and keeps its own DDs.
    auto invoking = std::get<std::shared_ptr<Step>>(job->steps.at(0));
    // After expansion the lent override still has its single operand. Had the merge worked on this
    // object, DISP=SHR would appear here as well.
    EXPECT_EQ(describe(**invoking->dd_overrides.find("R.INPUT")), "{DSN=B.INPUT;} dsn=B.INPUT disp=- data=-");
}

// Members pair up by position. The two empty DDs leave the first and second libraries alone,
// B.THIRD.LIB modifies the third, and the fourth and fifth have no partner. Those two must go in
// before INPUT, because an unnamed DD belongs to the named DD ahead of it and would otherwise
// extend the wrong concatenation.
TEST_F(RptprocJob, UnqualifiedOverridesWithExtraConcatenationMembers) {
    auto out = explode(*parse("//J JOB\n"
                              "//  JCLLIB ORDER=MY.PROCLIB\n"
                              "//P EXEC RPTPROC\n"
                              "//SYSLIB DD\n"
                              "//  DD\n"
                              "//  DD DSN=B.THIRD.LIB\n"
                              "//  DD DSN=B.FOURTH.LIB,DISP=SHR\n"
                              "//  DD DSN=B.FIFTH.LIB,DISP=SHR\n"
                              "//INPUT DD DISP=OLD\n"
                              "//NEWLIB DD DSN=N.ONE,DISP=SHR\n"
                              "//  DD DSN=N.TWO,DISP=SHR\n"));
    auto step = step_named(out->steps, "P.R");
    ASSERT_NE(step, nullptr);
    // Members beyond the procedure's join the end of that concatenation.
    EXPECT_EQ(dataset_names(*step), (List{"A.FIRST.LIB", "A.SECOND.LIB", "B.THIRD.LIB", "B.FOURTH.LIB", "B.FIFTH.LIB",
                                          "A.INPUT", "A.REPORT", "-", "N.ONE", "N.TWO"}));
    EXPECT_EQ(dd_names(*step), (List{"SYSLIB", "", "", "", "", "INPUT", "REPORT", "SYSOUT", "NEWLIB", ""}));
    // Index 2 is the third SYSLIB member. Its override codes no DISP, so the SHR seen here is the
    // procedure's.
    EXPECT_EQ(describe(*step->dd_statements[2]), "{DSN=B.THIRD.LIB;DISP=SHR;} dsn=B.THIRD.LIB disp=SHR data=-");
    EXPECT_EQ(describe(*step->get_dd("INPUT")), "{DSN=A.INPUT;DISP=OLD;} dsn=A.INPUT disp=OLD data=-");
}

// When the named DD does not exist in the step, its unnamed followers must be added along with it.
// Dropping them would lose N.TWO and O.TWO, and placing them elsewhere would attach them to
// another DD.
TEST_F(RptprocJob, QualifiedOverrideOfAMissingDDAddsItsConcatenation) {
    auto out = explode(*parse("//J JOB\n"
                              "//  JCLLIB ORDER=MY.PROCLIB\n"
                              "//P EXEC RPTPROC\n"
                              "//R.NEWLIB DD DSN=N.ONE,DISP=SHR\n"
                              "//  DD DSN=N.TWO,DISP=SHR\n"
                              "//R.SYSOUT DD DUMMY\n"
                              "//OTHER DD DSN=O.ONE,DISP=SHR\n"
                              "//  DD DSN=O.TWO,DISP=SHR\n"));
    auto step = step_named(out->steps, "P.R");
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(dd_names(*step), (List{"SYSLIB", "", "", "INPUT", "REPORT", "SYSOUT", "NEWLIB", "", "OTHER", ""}));
    EXPECT_EQ(dataset_names(*step), (List{"A.FIRST.LIB", "A.SECOND.LIB", "A.THIRD.LIB", "A.INPUT", "A.REPORT", "-",
                                          "N.ONE", "N.TWO", "O.ONE", "O.TWO"}));
    // DUMMY is a positional operand and is stored under the key _pos0. It is the only operand left
    // on the merged DD.
    EXPECT_EQ(describe(*step->get_dd("SYSOUT")), "{_pos0=DUMMY;} dsn=- disp=- data=-");
}

// ---------------------------------------------------------------------------
// How one override modifies one procedure DD.

struct MergeCase {
    // Becomes the suffix of the generated test name, so it must be unique in the list and made of
    // letters and digits only.
    const char* name;
    // Inserted directly after the DD keyword, so it may contain line breaks to bring in-stream
    // records and their delimiter with it.
    const char* procedure_dd;  // the DD statement's operands and records
    // May be empty, which yields an override without operands that must change nothing.
    const char* override_dd;
    const char* expected;      // describe() of the merged DD
};

// The cases also fix which operands exclude each other. SYSOUT removes the procedure's DSN, DISP,
// UNIT, SPACE, VOL and LABEL but keeps DCB, and a DSN coded beside SYSOUT in the override stays.
// DUMMY and PATH remove only the dataset name and leave DISP. In-stream data removes the name and
// the allocation operands, and a dataset coded over in-stream data removes the records together
// with DLM.
class OverrideMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(OverrideMerge, ProcedureDDAsModified) {
    const MergeCase& c = GetParam();
    // Builds the smallest job that can show a merge: procedure P with one step S and one DD D,
    // called by step C. The override has to come after the EXEC that calls P, and its name S.D
    // makes it qualified.
    const std::string text = std::string("//J JOB\n//P PROC\n//S EXEC PGM=X\n//D DD ") + c.procedure_dd +
                             "\n// PEND\n//C EXEC P\n//S.D DD " + c.override_dd + "\n";
    auto out = explode(*parse_jcl(text));
    auto step = step_named(out->steps, "C.S");
    ASSERT_NE(step, nullptr);
    // Exactly one DD named D proves that the override modified the procedure's DD and did not add
    // a second. It also makes the index on the next line valid.
    ASSERT_EQ(dd_names(*step), (List{"D"}));
    EXPECT_EQ(describe(*step->dd_statements[0]), c.expected);
}

// A coded operand replaces its namesake in place, a new one goes to the end, and an empty value
// removes the operand. DCB is merged one level deeper: RECFM=FB,LRECL=80,BLKSIZE=800 overridden by
// LRECL=133,BLKSIZE=,BUFNO=5 gives RECFM=FB,LRECL=133,BUFNO=5. If no subparameter remains, DCB
// itself disappears. The order inside the expected strings matters, since they are compared as
// text.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverrideMerge,
    ::testing::Values(
        MergeCase{"CodedReplaceUncodedStay", "DSN=A,DISP=SHR,UNIT=SYSDA", "DISP=OLD,VOL=SER=V1",
                  "{DSN=A;DISP=OLD;UNIT=SYSDA;VOL=SER=V1;} dsn=A disp=OLD data=-"},
        MergeCase{"EmptyValueRemoves", "DSN=A,DISP=(NEW,CATLG),SPACE=(TRK,1),UNIT=SYSDA", "SPACE=,DISP=,UNIT=()",
                  "{DSN=A;} dsn=A disp=- data=-"},
        MergeCase{"EmptyDatasetNameRemoves", "DSN=A,DISP=SHR", "DSN=", "{DISP=SHR;} dsn=- disp=SHR data=-"},
        MergeCase{"DsnameIsDsn", "DSN=A,DISP=SHR", "DSNAME=B", "{DSN=B;DISP=SHR;} dsn=B disp=SHR data=-"},
        MergeCase{"DcbSubparametersMerge", "DSN=A,DCB=(RECFM=FB,LRECL=80,BLKSIZE=800)", "DCB=(LRECL=133,BLKSIZE=,BUFNO=5)",
                  "{DSN=A;DCB=(RECFM=FB,LRECL=133,BUFNO=5);} dsn=A disp=- data=-"},
        MergeCase{"DcbSingleSubparameterAndModel", "DSN=A,DCB=BLKSIZE=800", "DCB=(MODEL.DSCB,LRECL=80)",
                  "{DSN=A;DCB=(MODEL.DSCB,BLKSIZE=800,LRECL=80);} dsn=A disp=- data=-"},
        MergeCase{"DcbAddedWithoutItsEmptySubparameters", "DSN=A", "DCB=(RECFM=VB,BLKSIZE=)",
                  "{DSN=A;DCB=(RECFM=VB);} dsn=A disp=- data=-"},
        MergeCase{"DcbLastSubparameterRemoved", "DSN=A,DCB=(BLKSIZE=800)", "DCB=(BLKSIZE=)", "{DSN=A;} dsn=A disp=- data=-"},
        MergeCase{"EmptyDcbRemovesIt", "DSN=A,DCB=(RECFM=FB)", "DCB=", "{DSN=A;} dsn=A disp=- data=-"},
        MergeCase{"DatasetNullifiesSysout", "SYSOUT=A,DCB=(LRECL=133)", "DSN=B,DISP=SHR",
                  "{DCB=(LRECL=133);DSN=B;DISP=SHR;} dsn=B disp=SHR data=-"},
        MergeCase{"SysoutNullifiesDataset", "DSN=A,DISP=SHR", "SYSOUT=*", "{SYSOUT=*;} dsn=- disp=- data=-"},
        MergeCase{"SysoutNullifiesAllocation",
                  "DSN=A,DISP=(NEW,CATLG,DELETE),UNIT=SYSDA,SPACE=(TRK,1),VOL=SER=V1,LABEL=2,DCB=(LRECL=133)",
                  "SYSOUT=X", "{DCB=(LRECL=133);SYSOUT=X;} dsn=- disp=- data=-"},
        MergeCase{"SysoutKeepsTheNameItCodes", "DSN=A,DISP=SHR,UNIT=SYSDA", "DSN=B,SYSOUT=X",
                  "{DSN=B;SYSOUT=X;} dsn=B disp=- data=-"},
        MergeCase{"DummyNullifiesDataset", "DSN=A,DISP=SHR,UNIT=SYSDA", "DUMMY",
                  "{DISP=SHR;UNIT=SYSDA;_pos0=DUMMY;} dsn=- disp=SHR data=-"},
        MergeCase{"PathNullifiesDataset", "DSN=A,DISP=SHR", "PATH='/u/app/in.txt'",
                  "{DISP=SHR;PATH=/u/app/in.txt;} dsn=- disp=SHR data=-"},
        MergeCase{"DatasetNullifiesDummy", "DUMMY,DCB=BLKSIZE=80", "DSN=B,DISP=SHR",
                  "{DCB=BLKSIZE=80;DSN=B;DISP=SHR;} dsn=B disp=SHR data=-"},
        MergeCase{"InStreamNullifiesDataset", "DSN=A,DISP=SHR,UNIT=SYSDA,VOLUME=SER=V1", "*\n RECORD ONE\n/*",
                  "{*=;} dsn=- disp=- data= RECORD ONE"},
        MergeCase{"DatasetNullifiesInStream", "DATA,DLM=$$\n OLD RECORD\n$$", "DSN=B,DISP=SHR",
                  "{DSN=B;DISP=SHR;} dsn=B disp=SHR data=-"},
        MergeCase{"InStreamReplacesInStream", "DATA,DLM=$$\n OLD RECORD\n$$", "*\n NEW RECORD\n/*",
                  "{*=;} dsn=- disp=- data= NEW RECORD"},
        MergeCase{"NoOperandsChangeNothing", "DSN=A,DISP=SHR", "", "{DSN=A;DISP=SHR;} dsn=A disp=SHR data=-"}),
    [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Where a modified DD stands.

// A DD that an override modified keeps its own line and notes the override's;
// a DD that an override added, or that none touched, has no override place.
TEST(OverridePlace, ModifiedDDsNoteTheOverridesLine) {
    // The number after each JCL line is its line number in the parsed text. The expected pairs
    // below depend on it, so inserting a line here shifts them all.
    auto out = explode(*parse_jcl("//J JOB\n"                       // 1
                                  "//P PROC\n"                      // 2
                                  "//S EXEC PGM=X\n"                // 3
                                  "//IN DD DSN=A.IN,DISP=SHR\n"     // 4
                                  "//   DD DSN=A.IN2,DISP=SHR\n"    // 5
                                  "//OUT DD DSN=A.OUT,DISP=SHR\n"   // 6
                                  "//KEPT DD DSN=A.KEPT,DISP=SHR\n" // 7
                                  "// PEND\n"                       // 8
                                  "//C EXEC P\n"                    // 9
                                  "//S.IN DD DSN=B.IN\n"            // 10
                                  "//   DD DSN=B.IN2\n"             // 11
                                  "//S.ADD DD DSN=B.ADD\n"          // 12
                                  "//OUT DD DISP=OLD\n"));          // 13
    auto step = step_named(out->steps, "C.S");
    ASSERT_NE(step, nullptr);
    ASSERT_EQ(dd_names(*step), (List{"IN", "", "OUT", "KEPT", "ADD"}));
    std::vector<std::pair<int, std::optional<int>>> places;
    for (const auto& dd : step->dd_statements) {
        places.emplace_back(dd->line_number, dd->override_line_number);
        EXPECT_EQ(dd->override_source_name, "");
    }
    EXPECT_EQ(places, (std::vector<std::pair<int, std::optional<int>>>{
                          {4, 10}, {5, 11}, {6, 13}, {7, std::nullopt}, {12, std::nullopt}}));
    // The line to report is the override's where there is one, here 13 for OUT, and otherwise the
    // DD's own, here 7 for KEPT.
    EXPECT_EQ(step->get_dd("OUT")->finding_line_number(), 13);
    EXPECT_EQ(step->get_dd("KEPT")->finding_line_number(), 7);
}

// ---------------------------------------------------------------------------
// Where overrides go.

// Qualified and unqualified overrides reach steps inside IF blocks; the
// procedure's first step is its first EXEC, wherever it stands.
TEST(DDOverridePlacement, StepsInsideBlocks) {
    // The unqualified IN is coded after ALT.OUT, yet it goes to FIRST and not to ALT: the step
    // named by a preceding override does not carry over. ALT stands in the ELSE branch, so that
    // branch has to be searched too.
    auto out = explode(*parse_jcl("//J JOB\n"
                                  "//P PROC\n"
                                  "// IF RC = 0 THEN\n"
                                  "//FIRST EXEC PGM=X\n"
                                  "//IN DD DSN=A.IN,DISP=SHR\n"
                                  "// ELSE\n"
                                  "//ALT EXEC PGM=Y\n"
                                  "//OUT DD DSN=A.OUT,DISP=OLD\n"
                                  "// ENDIF\n"
                                  "//LAST EXEC PGM=Z\n"
                                  "// PEND\n"
                                  "//C EXEC P\n"
                                  "//ALT.OUT DD DSN=B.OUT\n"
                                  "//IN DD DSN=B.IN\n"));
    EXPECT_EQ(describe(*step_named(out->steps, "C.ALT")->get_dd("OUT")), "{DSN=B.OUT;DISP=OLD;} dsn=B.OUT disp=OLD data=-");
    EXPECT_EQ(describe(*step_named(out->steps, "C.FIRST")->get_dd("IN")), "{DSN=B.IN;DISP=SHR;} dsn=B.IN disp=SHR data=-");
    // LAST is the only step outside the block. If the search for the first step looked just at the
    // top level, IN would land here.
    EXPECT_TRUE(step_named(out->steps, "C.LAST")->dd_statements.empty());
    EXPECT_EQ(out->warnings, List{});
}

// A three-part override goes, with its members, to the nested call, and then
// modifies the nested procedure's DD like a two-part one; a forwarded
// override replaces the one that the body codes for the same DD.
TEST(DDOverridePlacement, ForwardedOverridesMerge) {
    // OUTER is called twice. C forwards its own overrides for IN and OUT, while PLAIN forwards
    // none, so both outcomes of the same body can be compared.
    auto out = explode(*parse_jcl("//J JOB\n"
                                  "//INNER PROC\n"
                                  "//RUN EXEC PGM=X\n"
                                  "//IN DD DSN=A.IN1,DISP=SHR\n"
                                  "//   DD DSN=A.IN2,DISP=SHR\n"
                                  "//OUT DD DSN=A.OUT,DISP=(NEW,CATLG),SPACE=(TRK,1)\n"
                                  "// PEND\n"
                                  "//OUTER PROC\n"
                                  "//CALL EXEC INNER\n"
                                  "//RUN.OUT DD DSN=BODY.OUT\n"
                                  "//   DD DSN=BODY.OUT2,DISP=SHR\n"
                                  "// PEND\n"
                                  "//C EXEC OUTER\n"
                                  "//CALL.RUN.IN DD\n"
                                  "//   DD DSN=B.IN2\n"
                                  "//   DD DSN=B.IN3,DISP=SHR\n"
                                  "//CALL.RUN.OUT DD SPACE=(CYL,5)\n"
                                  "//PLAIN EXEC OUTER\n"));
    auto run = step_named(out->steps, "C.CALL.RUN");
    ASSERT_NE(run, nullptr);
    // OUT has no member after it: the forwarded override displaced the body's RUN.OUT together
    // with BODY.OUT2. Its dataset is A.OUT again, since the forwarded one codes only SPACE.
    EXPECT_EQ(dd_names(*run), (List{"IN", "", "", "OUT"}));
    EXPECT_EQ(dataset_names(*run), (List{"A.IN1", "B.IN2", "B.IN3", "A.OUT"}));
    EXPECT_EQ(describe(*run->dd_statements[1]), "{DSN=B.IN2;DISP=SHR;} dsn=B.IN2 disp=SHR data=-");
    EXPECT_EQ(describe(*run->get_dd("OUT")),
              "{DSN=A.OUT;DISP=(NEW,CATLG);SPACE=(CYL,5);} dsn=A.OUT disp=(NEW,CATLG) data=-");
    // Without a forwarded override, the body's own override and its member apply.
    auto plain = step_named(out->steps, "PLAIN.CALL.RUN");
    ASSERT_NE(plain, nullptr);
    // The second OUT member from the body has no counterpart in INNER and is added behind OUT,
    // whereas IN keeps the two members INNER gives it.
    EXPECT_EQ(dd_names(*plain), (List{"IN", "", "OUT", ""}));
    EXPECT_EQ(dataset_names(*plain), (List{"A.IN1", "A.IN2", "BODY.OUT", "BODY.OUT2"}));
    EXPECT_EQ(describe(*plain->get_dd("OUT")),
              "{DSN=BODY.OUT;DISP=(NEW,CATLG);SPACE=(TRK,1);} dsn=BODY.OUT disp=(NEW,CATLG) data=-");
}

// The public operations on hand-built steps: the invoking step's DDs are
// copied, never changed, and a merged DD is a new object.
TEST(DDOverridePlacement, HandBuiltStepsAndMembers) {
    auto procedure_dd = make_dd("LIB", "A.ONE", 3);
    StepList steps = {make_pgm_step("S1.A", "PA", {}, {procedure_dd, make_dd("", "A.TWO", 4), make_dd("OUT", "O", 5)})};
    // A head without a dataset name or operands leaves A.ONE alone and serves only to anchor the
    // members that follow it.
    auto head = make_dd("A.LIB", std::nullopt, 9);
    head->source_name = "INCMEM";
    const DDOverrides overrides{{"A.LIB", head}};
    // Members travel in a separate map under the same key as their head. The first pairs with
    // A.TWO, the second has no partner and is added before OUT.
    const DDOverrideMembers members{{"A.LIB", {make_dd("", "B.TWO", 10), make_dd("", "B.THREE", 11)}}};
    apply_dd_overrides(steps, overrides, "S1", "P", nullptr, &members);
    auto step = step_at(steps, 0);
    EXPECT_EQ(dd_names(*step), (List{"LIB", "", "", "OUT"}));
    EXPECT_EQ(dataset_names(*step), (List{"A.ONE", "B.TWO", "B.THREE", "O"}));
    EXPECT_EQ(step->dd_statements[1]->line_number, 4);
    EXPECT_EQ(step->dd_statements[2]->line_number, 11);
    // The override's place, in the member it was read from.
    EXPECT_EQ(step->dd_statements[0]->line_number, 3);
    EXPECT_EQ(step->dd_statements[0]->finding_line_number(), 9);
    EXPECT_EQ(step->dd_statements[0]->finding_source_name(), "INCMEM");
    EXPECT_EQ(head->name, "A.LIB");
    step->dd_statements[2]->dataset_name = "CHANGED";
    EXPECT_EQ(members.at("A.LIB")[1]->dataset_name, "B.THREE");

    // A second pass works on the result of the first: LIB becomes C.ONE and the members stay,
    // including the value changed above. The earlier step pointer shows this because the step is
    // updated in place and only its DDs are replaced, which is also why procedure_dd still reads
    // A.ONE.
    apply_unqualified_dd_overrides(steps, {make_dd("LIB", "C.ONE")});
    EXPECT_EQ(dataset_names(*step), (List{"C.ONE", "B.TWO", "CHANGED", "O"}));
    EXPECT_EQ(procedure_dd->dataset_name, "A.ONE");
}

}  // namespace
}  // namespace tarnwick
