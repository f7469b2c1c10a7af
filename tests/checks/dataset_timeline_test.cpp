#include "tarnwick/checks/dataset_timeline.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tarnwick/checks/validators.hpp"
#include "tarnwick/parse.hpp"

namespace tarnwick {
namespace {

using Texts = std::vector<std::string>;

std::shared_ptr<Job> parse(const std::string& jcl) {
    return parse_jcl(jcl, ParseOptions{.strict_mode = false, .proc_base_path = std::nullopt, .enable_external_procs = false});
}

// ---- DISP tokens and actions --------------------------------------------------

struct TokenCase {
    // Becomes the suffix of the test's name, so it must be unique within the table and hold just
    // letters, digits and underscores, as GoogleTest demands.
    const char* name;
    std::optional<ParamValue> disposition;
    std::string status, normal, abnormal;
};

class DispTokens : public ::testing::TestWithParam<TokenCase> {};

TEST_P(DispTokens, SplitIntoThreeUpperCaseTokens) {
    const TokenCase& c = GetParam();
    EXPECT_EQ(_parse_disp_tokens(c.disposition), std::make_tuple(c.status, c.normal, c.abnormal));
}

// One pair of parentheses is removed, and just when the text both starts and ends with one:
// ((NEW,KEEP)) leaves (NEW and KEEP), while the unclosed (NEW,CATLG keeps its parenthesis. The
// rest is split at commas, trimmed and put in upper case; missing tokens are empty and a fourth is
// dropped. A list already has its tokens apart, so an item such as A,B is not split again. No
// DISP, empty text and an empty list give three empty tokens alike.
INSTANTIATE_TEST_SUITE_P(
    DatasetTimeline, DispTokens,
    ::testing::Values(
        TokenCase{"ThreeTokens", ParamValue("(NEW,CATLG,DELETE)"), "NEW", "CATLG", "DELETE"},
        TokenCase{"StatusOnly", ParamValue("SHR"), "SHR", "", ""},
        TokenCase{"LowerCaseWithBlanks", ParamValue(" ( new , catlg ) "), "NEW", "CATLG", ""},
        TokenCase{"EmptyStatus", ParamValue("(,DELETE)"), "", "DELETE", ""},
        TokenCase{"NoParentheses", ParamValue("OLD,KEEP"), "OLD", "KEEP", ""},
        TokenCase{"EmptyParentheses", ParamValue("()"), "", "", ""},
        TokenCase{"Blanks", ParamValue("   "), "", "", ""},
        TokenCase{"DoubledParentheses", ParamValue("((NEW,KEEP))"), "(NEW", "KEEP)", ""},
        TokenCase{"Unclosed", ParamValue("(NEW,CATLG"), "(NEW", "CATLG", ""},
        TokenCase{"FourParts", ParamValue("(MOD,KEEP,KEEP,X)"), "MOD", "KEEP", "KEEP"},
        TokenCase{"Quoted", ParamValue("'SHR'"), "'SHR'", "", ""},
        TokenCase{"List", ParamValue(std::vector<std::string>{"new", " catlg "}), "NEW", "CATLG", ""},
        TokenCase{"ListEmptyStatus", ParamValue(std::vector<std::string>{"", "CATLG"}), "", "CATLG", ""},
        TokenCase{"ListItemNotSplit", ParamValue(std::vector<std::string>{"A,B"}), "A,B", "", ""},
        TokenCase{"None", std::nullopt, "", "", ""},
        TokenCase{"EmptyText", ParamValue(""), "", "", ""},
        TokenCase{"EmptyList", ParamValue(std::vector<std::string>{}), "", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Neither case nor blanks are forgiven here: "new" and "SHR " give UNKNOWN. The function therefore
// needs tokens already trimmed and in upper case, as _parse_disp_tokens returns them.
TEST(DatasetTimeline, ActionFromStatusIsExact) {
    EXPECT_EQ(_action_from_disp("NEW"), "ALLOCATE");
    EXPECT_EQ(_action_from_disp("OLD"), "OPEN_EXCLUSIVE");
    EXPECT_EQ(_action_from_disp("SHR"), "OPEN_SHARED");
    EXPECT_EQ(_action_from_disp("MOD"), "EXTEND");
    for (const char* other : {"new", "", "SHR ", "XYZ"}) EXPECT_EQ(_action_from_disp(other), "UNKNOWN") << other;
    EXPECT_EQ((DatasetEvent{"S", "D", "ALLOCATE", "NEW"}), (DatasetEvent{"S", "D", "ALLOCATE", "NEW", "", "", 0}));
}

// ---- the event log --------------------------------------------------------------

Texts keys(const DatasetLifecycle& lifecycle) { return lifecycle.keys(); }

TEST(AnalyzeDatasetTimeline, EventsCarryTokensStepDdAndLine) {
    auto job = parse(
        "//J JOB\n"
        "//A EXEC PGM=X\n"
        "//D1 DD DSN=my.data,DISP=(NEW,CATLG,DELETE)\n"
        "//B EXEC PGM=X\n"
        "//D2 DD DSN=MY.DATA,DISP=shr\n"
        "// EXEC PGM=X\n"
        "//D3 DD DSN=MY.DATA,DISP=(XYZ,KEEP)\n"
        "//   DD DSN=OTHER.DATA,DISP=OLD\n");
    // my.data and MY.DATA land under one key in upper case, and keys are listed in the order in
    // which the datasets are first met.
    const DatasetLifecycle lifecycle = analyze_dataset_timeline(*job);
    EXPECT_EQ(keys(lifecycle), (Texts{"MY.DATA", "OTHER.DATA"}));
    // An unknown status such as XYZ still makes an event, with UNKNOWN as its action. A step
    // without a label is entered as (unnamed).
    EXPECT_EQ(lifecycle.at("MY.DATA"),
              (std::vector<DatasetEvent>{{"A", "D1", "ALLOCATE", "NEW", "CATLG", "DELETE", 3},
                                         {"B", "D2", "OPEN_SHARED", "SHR", "", "", 5},
                                         {"(unnamed)", "D3", "UNKNOWN", "XYZ", "KEEP", "", 7}}));
    // A concatenation member is filed under its concatenation and place.
    EXPECT_EQ(lifecycle.at("OTHER.DATA"),
              (std::vector<DatasetEvent>{
                  {"(unnamed)", "D3 (concatenation member 2)", "OPEN_EXCLUSIVE", "OLD", "", "", 8}}));
}

TEST(AnalyzeDatasetTimeline, OmittedStatusIsANewAllocation) {
    auto job = parse(
        "//J JOB\n"
        "//A EXEC PGM=X\n"
        "//D1 DD DSN=A.NODISP\n"
        "//D2 DD DSN=B.CLASSIC,DISP=(,CATLG),SPACE=(TRK,1)\n"
        "//D3 DD SYSOUT=*\n");
    // NEW must be filled in after the DISP is split, as _parse_disp_tokens itself returns an empty
    // status for (,DELETE). D3 has no dataset name and makes no event.
    const DatasetLifecycle lifecycle = analyze_dataset_timeline(*job);
    EXPECT_EQ(keys(lifecycle), (Texts{"A.NODISP", "B.CLASSIC"}));
    EXPECT_EQ(lifecycle.at("A.NODISP"), (std::vector<DatasetEvent>{{"A", "D1", "ALLOCATE", "NEW", "", "", 3}}));
    EXPECT_EQ(lifecycle.at("B.CLASSIC"), (std::vector<DatasetEvent>{{"A", "D2", "ALLOCATE", "NEW", "CATLG", "", 4}}));
}

TEST(AnalyzeDatasetTimeline, MembersBelongToTheirDatasetGenerationsStayApart) {
    auto job = parse(
        "//J JOB\n"
        "//A EXEC PGM=X\n"
        "//D1 DD DSN=MY.PDS(A),DISP=SHR\n"
        "//D2 DD DSN=my.pds(b),DISP=SHR\n"
        "//D3 DD DSN=MY.GDG(+1),DISP=(NEW,CATLG)\n"
        "//D4 DD DSN=MY.GDG(0),DISP=SHR\n"
        "//D5 DD DSN=&&TEMP,DISP=(NEW,PASS)\n");
    // The member is cut off, so MY.PDS(A) and my.pds(b) share the key MY.PDS. A relative
    // generation in the same position stays, because (+1) and (0) are different datasets: five DDs
    // give four keys.
    EXPECT_EQ(keys(analyze_dataset_timeline(*job)), (Texts{"MY.PDS", "MY.GDG(+1)", "MY.GDG(0)", "&&TEMP"}));
}

TEST(AnalyzeDatasetTimeline, BackwardReferenceJoinsTheDatasetOfAnEarlierDd) {
    // SAME looks in its own step, IN in step A. The other references cannot be resolved and make
    // no event: LATER and SELF name DDs that come further down, and BAD1 to BAD3 end without a DD
    // name.
    auto job = parse(
        "//J JOB\n"
        "//A EXEC PGM=X\n"
        "//OUT DD DSN=MY.DATA,DISP=(NEW,CATLG)\n"
        "//SAME DD DSN=*.OUT,DISP=SHR\n"
        "//B EXEC PGM=X\n"
        "//IN DD DSN=*.A.OUT,DISP=SHR\n"
        "//LATER DD DSN=*.C.X,DISP=SHR\n"
        "//SELF DD DSN=*.B.NEXT,DISP=SHR\n"
        "//BAD1 DD DSN=*.,DISP=SHR\n"
        "//BAD2 DD DSN=*.A.,DISP=SHR\n"
        "//     DD DSN=A.CONCAT,DISP=SHR\n"
        "//BAD3 DD DSN=*.B.,DISP=SHR\n"
        "//NEXT DD DSN=OTHER.DATA,DISP=SHR\n"
        "//C EXEC PGM=X\n"
        "//X DD DSN=THIRD.DATA,DISP=SHR\n");
    const DatasetLifecycle lifecycle = analyze_dataset_timeline(*job);
    EXPECT_EQ(keys(lifecycle), (Texts{"MY.DATA", "A.CONCAT", "OTHER.DATA", "THIRD.DATA"}));
    // BAD3 asks for a nameless DD of step B, and the unlabelled member A.CONCAT stands right
    // before it there. A second event here would mean that the empty name had matched it.
    EXPECT_EQ(lifecycle.at("A.CONCAT").size(), 1u);
    const auto& events = lifecycle.at("MY.DATA");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].dd_name, "SAME");
    EXPECT_EQ(events[2].dd_name, "IN");
}

TEST(AnalyzeDatasetTimeline, ReferencesReachPastStepsWithoutDds) {
    // A step without DDs between the referring and the referred steps, and
    // references made before and after the DDs of a later step are indexed.
    auto job = parse("//J JOB\n"
                     "//S1 EXEC PGM=X\n//A DD DSN=MY.A,DISP=(NEW,CATLG)\n"
                     "//S2 EXEC PGM=Y\n"
                     "//S3 EXEC PGM=Z\n//B DD DSN=*.S1.A,DISP=OLD\n//C DD DSN=MY.C,DISP=(NEW,CATLG)\n"
                     "//S4 EXEC PGM=Z\n//D DD DSN=*.S3.C,DISP=SHR\n//E DD DSN=*.S3.B,DISP=SHR\n//F DD DSN=*.S2.A\n");
    const DatasetLifecycle lifecycle = analyze_dataset_timeline(*job);
    // Each event as STEP.DD:line.
    const auto places = [&lifecycle](const std::string& dataset) {
        Texts out;
        for (const DatasetEvent& event : lifecycle.at(dataset))
            out.push_back(event.step_name + "." + event.dd_name + ":" + std::to_string(event.line_number));
        return out;
    };
    // F asks for DD A of S2, a step without DDs. It must not fall back on the DD A of S1, so it
    // appears in neither list below.
    EXPECT_EQ(keys(lifecycle), (Texts{"MY.A", "MY.C"}));
    // S3.B is itself a reference to S1.A, so S4.E reaches MY.A through two references in turn.
    EXPECT_EQ(places("MY.A"), (Texts{"S1.A:3", "S3.B:6", "S4.E:10"}));
    EXPECT_EQ(places("MY.C"), (Texts{"S3.C:7", "S4.D:9"}));
}

TEST(AnalyzeDatasetTimeline, DummyAndNullfileAllocateNothing) {
    auto job = parse(
        "//J JOB\n"
        "//A EXEC PGM=X\n"
        "//IN DD DUMMY,DSN=A.PROD.INPUT,DISP=OLD\n"
        "//OUT DD DUMMY,DSN=MY.DS,DISP=(NEW,CATLG)\n"
        "//NULL DD DSN=NULLFILE,DISP=SHR\n"
        "//REF DD DSN=*.IN,DISP=SHR\n"
        "//TMP DD DUMMY,DSN=&&T,DISP=(NEW,PASS)\n"
        "//B EXEC PGM=X\n"
        "//OUT DD DSN=MY.DS,DISP=(NEW,CATLG)\n"
        "//C EXEC PGM=X\n"
        "//OUT DD DSN=MY.DS,DISP=(NEW,CATLG)\n");
    const DatasetLifecycle lifecycle = analyze_dataset_timeline(*job);
    // REF points at a DUMMY DD and so names no dataset either.
    EXPECT_EQ(keys(lifecycle), Texts{"MY.DS"});
    // The real dataset cataloged twice is still found, against the first real catalog.
    const auto findings = validate_dataset_timeline(*job);
    // Had the DUMMY DD in step A been counted, B would be a duplicate as well and there would be
    // two findings.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].message,
              "Dataset 'MY.DS' allocated with DISP=NEW,CATLG in step 'C' (DD OUT) but was already cataloged in step "
              "'B' without an intervening DELETE or UNCATLG");
    EXPECT_EQ(findings[0].step_name, "C");
    EXPECT_EQ(findings[0].line_number, 11);
}

// A SUBSYS= DD hands its DSN to a subsystem (a log stream, a BatchPipes
// pipe): nothing is allocated or cataloged, so it makes no event, and two
// steps that share a pipe, or a temporary name given to a pipe, are no
// finding of the lifecycle or of the temporary-dataset check.
TEST(AnalyzeDatasetTimeline, SubsystemDdsNameNoDataset) {
    auto job = parse(
        "//J JOB\n"
        "//A EXEC PGM=WRITER\n"
        "//PIPE DD DSN=PAY.PIPE,SUBSYS=BP01,DISP=(NEW,CATLG)\n"
        "//LOG DD DSN=IXGLOGR.PAY.LOG,SUBSYS=(LOGR,IXGSEXIT),DISP=(NEW,CATLG)\n"
        "//TMP DD DSN=&&FEED,SUBSYS=BP01,DISP=(NEW,PASS)\n"
        "//OUT DD DSN=PAY.REPORT,DISP=(NEW,CATLG)\n"
        "//B EXEC PGM=READER\n"
        "//PIPE DD DSN=PAY.PIPE,SUBSYS=BP01,DISP=(NEW,CATLG)\n"
        "//LOG DD DSN=IXGLOGR.PAY.LOG,SUBSYS=(LOGR,IXGSEXIT),DISP=(NEW,CATLG)\n"
        "//FEED DD DSN=&&PIPED,SUBSYS=BP01,DISP=SHR\n"
        "//REF DD DSN=*.A.PIPE,DISP=SHR\n");
    // REF gets nothing through its reference, since the DD it names has a SUBSYS operand.
    EXPECT_EQ(keys(analyze_dataset_timeline(*job)), Texts{"PAY.REPORT"});
    EXPECT_TRUE(validate_dataset_timeline(*job).empty());
    // &&PIPED is opened SHR although no step of this job creates it, yet that is no finding
    // because its DD goes to a subsystem.
    EXPECT_TRUE(validate_data_dependencies(*job).empty());
}

TEST(AnalyzeDatasetTimeline, ANameThatStillHoldsASymbolNamesNoDataset) {
    // D1 holds &ENV in the middle of its name and is left out, as is R, which refers to it. D3 and
    // D4 begin with a single ampersand and count as temporary names; &LIB(MEM) loses its member.
    auto job = parse(
        "//J JOB\n"
        "//A EXEC PGM=X\n"
        "//D1 DD DSN=APP.&ENV..DATA,DISP=(NEW,CATLG)\n"
        "//D2 DD DSN=&&T,DISP=(NEW,PASS)\n"
        "//D3 DD DSN=&W,DISP=(NEW,PASS)\n"
        "//D4 DD DSN=&LIB(MEM),DISP=SHR\n"
        "//B EXEC PGM=X\n"
        "//D1 DD DSN=APP.&ENV..DATA,DISP=(NEW,CATLG)\n"
        "//R DD DSN=*.A.D1,DISP=(OLD,DELETE)\n");
    // Temporary names stay as written, a single reference among them.
    EXPECT_EQ(keys(analyze_dataset_timeline(*job)), (Texts{"&&T", "&W", "&LIB"}));
    // Steps A and B both catalog the text APP.&ENV..DATA, but a name that still holds a symbol is
    // not judged, so this is no duplicate.
    EXPECT_TRUE(validate_dataset_timeline(*job).empty());
}

TEST(ValidateDatasetTimeline, DeleteThroughABackwardReference) {
    auto job = parse(
        "//J JOB\n"
        "//A EXEC PGM=X\n//OUT DD DSN=MY.DS,DISP=(NEW,CATLG)\n"
        "//B EXEC PGM=X\n//IN DD DSN=*.A.OUT,DISP=(OLD,DELETE)\n"
        "//C EXEC PGM=X\n//IN DD DSN=MY.DS,DISP=SHR\n"
        "//D EXEC PGM=X\n//OUT DD DSN=MY.DS,DISP=(NEW,CATLG)\n");
    const auto findings = validate_dataset_timeline(*job);
    // The delete in B counts against MY.DS itself. C's open therefore comes too late, while D's
    // new allocation is covered by it, one cataloging against one delete, and adds no second
    // finding.
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].message, "Dataset 'MY.DS' opened in step 'C' (DD IN) after being uncataloged in step 'B'");
}

TEST(AnalyzeDatasetTimeline, ReferenceInsideAnExpandedProcedureFindsItsSibling) {
    // Steps of an expanded procedure are named CALL.PROCSTEP.
    auto step = [](std::string name, std::string dd, std::string dsn, std::string disp) {
        auto s = std::make_shared<Step>();
        s->name = std::move(name);
        s->program = "X";
        s->add_dd(std::make_shared<DDStatement>(
            DDStatement{.name = std::move(dd), .dataset_name = std::move(dsn), .disposition = ParamValue(disp)}));
        return s;
    };
    Job job;
    // The step name already holds a period, so the step in a reference may span two parts:
    // *.CALL.MAKE.OUT means DD OUT of step CALL.MAKE.
    job.add_step(step("CALL.MAKE", "OUT", "MY.DATA", "(NEW,CATLG)"));
    // Within the procedure the short name MAKE is enough; it has to be read relative to the CALL
    // of the referring step, which leads to CALL.MAKE.
    job.add_step(step("CALL.USE", "IN", "*.MAKE.OUT", "SHR"));
    job.add_step(step("NEXT", "IN", "*.CALL.MAKE.OUT", "SHR"));
    const DatasetLifecycle lifecycle = analyze_dataset_timeline(job);
    ASSERT_EQ(keys(lifecycle), Texts{"MY.DATA"});
    EXPECT_EQ(lifecycle.at("MY.DATA").size(), 3u);
}

TEST(AnalyzeDatasetTimeline, ThenBranchBeforeElseBranch) {
    auto job = parse(
        "//J JOB\n"
        "//A EXEC PGM=X\n"
        "//IF1 IF (A.RC = 0) THEN\n"
        "//T EXEC PGM=X\n"
        "//D DD DSN=MY.DATA,DISP=SHR\n"
        "//    ELSE\n"
        "//E EXEC PGM=X\n"
        "//D DD DSN=MY.DATA,DISP=OLD\n"
        "//    ENDIF\n");
    const DatasetLifecycle lifecycle = analyze_dataset_timeline(*job);
    const auto& events = lifecycle.at("MY.DATA");
    // Both branches are logged, though one run of the job takes just one of them.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].step_name, "T");
    EXPECT_EQ(events[1].step_name, "E");
}

TEST(AnalyzeDatasetTimeline, ManyDatasetsMetTwiceKeepTheirOrderAndEvents) {
    // Sixty datasets: the first step creates them, the second reads them
    // back in the opposite order.
    std::string jcl = "//J JOB\n//MAKE EXEC PGM=X\n";
    std::string reads = "//READ EXEC PGM=Y\n";
    Texts names;
    for (int i = 0; i < 60; ++i) names.push_back("HLQ.DS" + std::to_string(i));
    for (const std::string& name : names) jcl += "//O DD DSN=" + name + ",DISP=(NEW,CATLG)\n";
    for (auto name = names.rbegin(); name != names.rend(); ++name) reads += "//I DD DSN=" + *name + ",DISP=SHR\n";
    const DatasetLifecycle lifecycle = analyze_dataset_timeline(*parse(jcl + reads));
    // Reading back in reverse tells the order of first meeting from the order of last use: the
    // keys must still follow names.
    EXPECT_EQ(keys(lifecycle), names);
    for (int i = 0; i < 60; ++i) {
        const auto& events = lifecycle.at(names[i]);
        ASSERT_EQ(events.size(), 2u) << names[i];
        EXPECT_EQ(events[0], (DatasetEvent{"MAKE", "O", "ALLOCATE", "NEW", "CATLG", "", 3 + i}));
        EXPECT_EQ(events[1], (DatasetEvent{"READ", "I", "OPEN_SHARED", "SHR", "", "", 64 + (59 - i)}));
    }
}

TEST(AnalyzeDatasetTimeline, JobWithoutDatasetsGivesAnEmptyLog) {
    EXPECT_TRUE(analyze_dataset_timeline(*parse("//J JOB\n//A EXEC PGM=X\n//P DD SYSOUT=*\n")).empty());
    EXPECT_TRUE(analyze_dataset_timeline(Job{}).empty());
}

// ---- lifecycle validation ---------------------------------------------------------

// One dataset, MY.DS, named by one DD in each listed step.
std::string one_dataset_job(const std::vector<std::pair<std::string, std::string>>& steps) {
    std::string jcl = "//J JOB\n";
    // An empty DISP leaves the operand out but keeps the DD, which the NoDispAllocates case needs.
    for (const auto& [step, disp] : steps)
        jcl += "//" + step + " EXEC PGM=X\n//DD1 DD DSN=MY.DS" + (disp.empty() ? "" : ",DISP=" + disp) + "\n";
    return jcl;
}

// "dup B<A", "use C<B", "fwd A OLD": kind, the judged step and the step or DISP named.
std::string brief(const ValidationError& finding) {
    const std::string& m = finding.message;
    // Returns the text from the end of the marker to the next apostrophe. The marker must occur in
    // the message and must itself end with the apostrophe that opens the name.
    auto quoted_after = [&m](const std::string& marker) {
        const std::size_t at = m.find(marker) + marker.size();
        return m.substr(at, m.find('\'', at) - at);
    };
    // The first match is the step being judged, since the messages name the earlier step after it.
    const std::string step = quoted_after(" in step '");
    if (m.find("already cataloged") != std::string::npos) return "dup " + step + "<" + quoted_after("cataloged in step '");
    if (m.find("after being uncataloged") != std::string::npos) return "use " + step + "<" + quoted_after("uncataloged in step '");
    // Whatever matched neither phrase above is taken for an open before allocation, so a new kind
    // of message needs its own branch before this line or it will be shown as fwd.
    return "fwd " + step + (m.find("DISP=OLD") != std::string::npos ? " OLD" : " SHR");
}

struct LifecycleCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> steps;
    // Expected findings in the short form of brief(), in the order in which the validator returns
    // them.
    Texts findings;
};

class Lifecycle : public ::testing::TestWithParam<LifecycleCase> {};

TEST_P(Lifecycle, Findings) {
    const LifecycleCase& c = GetParam();
    Texts actual;
    for (const auto& finding : validate_dataset_timeline(*parse(one_dataset_job(c.steps)))) {
        EXPECT_EQ(finding.severity, ErrorSeverity::WARNING);
        EXPECT_EQ(finding.error_type, ErrorType::VALIDATION_ERROR);
        actual.push_back(brief(finding));
    }
    EXPECT_EQ(actual, c.findings);
}

// Catalogings and deletes are tallied. In TwoAgainstOneDelete the tally goes 1, 2, 1, so D still
// meets a cataloged dataset, and both duplicates are reported against A, the first step to catalog
// it. UNCATLG as the third token counts as uncataloging, DELETE in that place does not count as a
// delete. Findings follow the steps, and within one step use comes before fwd, as OrderOfKinds
// shows for B. A forward reference needs a later NEW allocation and none before it; opening with
// MOD is not one.
INSTANTIATE_TEST_SUITE_P(
    ValidateDatasetTimeline, Lifecycle,
    ::testing::Values(
        LifecycleCase{"CatalogedThrice", {{"A", "(NEW,CATLG)"}, {"B", "(NEW,CATLG)"}, {"C", "(NEW,CATLG)"}},
                      {"dup B<A", "dup C<A"}},
        LifecycleCase{"DeleteBetween", {{"A", "(NEW,CATLG)"}, {"B", "(OLD,DELETE)"}, {"C", "(NEW,CATLG)"}}, {}},
        LifecycleCase{"TwoAgainstOneDelete",
                      {{"A", "(NEW,CATLG)"}, {"B", "(NEW,CATLG)"}, {"C", "(OLD,DELETE)"}, {"D", "(NEW,CATLG)"}},
                      {"dup B<A", "dup D<A"}},
        // A delete before any cataloging offsets nothing: the tally never goes below zero.
        LifecycleCase{"EarlyDeleteHidesNothing", {{"A", "(OLD,DELETE)"}, {"B", "(NEW,CATLG)"}, {"C", "(NEW,CATLG)"}},
                      {"fwd A OLD", "dup C<B"}},
        LifecycleCase{"AbnormalDeleteIsNoDelete", {{"A", "(NEW,CATLG,DELETE)"}, {"B", "(NEW,CATLG,DELETE)"}}, {"dup B<A"}},
        LifecycleCase{"AbnormalCatalogAndNormalDelete", {{"A", "(NEW,DELETE,CATLG)"}, {"B", "(NEW,CATLG)"}}, {}},
        LifecycleCase{"AbnormalUncatalogCounts", {{"A", "(NEW,CATLG,UNCATLG)"}, {"B", "SHR"}}, {"use B<A"}},
        LifecycleCase{"UseAfterUncatalog",
                      {{"A", "(NEW,CATLG)"}, {"B", "(OLD,UNCATLG)"}, {"C", "SHR"}, {"D", "(NEW,CATLG)"}, {"E", "SHR"}},
                      {"use C<B"}},
        LifecycleCase{"UseAfterDelete", {{"A", "(NEW,CATLG)"}, {"B", "(OLD,DELETE)"}, {"C", "SHR"}}, {"use C<B"}},
        // MOD creates a dataset that is not there: the clean-and-recreate idiom.
        LifecycleCase{"ExtendAfterDeleteCreatesAgain", {{"A", "(NEW,CATLG)"}, {"B", "(OLD,DELETE)"}, {"C", "MOD"}}, {}},
        LifecycleCase{"CleanAndRecreate", {{"A", "(MOD,DELETE)"}, {"B", "(MOD,CATLG)"}, {"C", "SHR"}}, {}},
        LifecycleCase{"ExtendWithoutCatalogLeavesItUncataloged",
                      {{"A", "(NEW,CATLG)"}, {"B", "(OLD,DELETE)"}, {"C", "(MOD,KEEP)"}, {"D", "SHR"}},
                      {"use D<B"}},
        // A re-catalog (which names the volume) restores the entry.
        LifecycleCase{"Recatalog", {{"A", "(NEW,CATLG)"}, {"B", "(OLD,UNCATLG)"}, {"C", "(OLD,CATLG)"}, {"D", "SHR"}},
                      {}},
        LifecycleCase{"CatalogedAfterRecatalog",
                      {{"A", "(OLD,UNCATLG)"}, {"B", "(OLD,CATLG)"}, {"C", "(NEW,CATLG)"}},
                      {"fwd A OLD", "fwd B OLD", "dup C<B"}},
        LifecycleCase{"SharedBeforeAllocation", {{"A", "SHR"}, {"B", "(NEW,CATLG)"}}, {"fwd A SHR"}},
        LifecycleCase{"ExtendIsNoForwardReference", {{"A", "MOD"}, {"B", "NEW"}}, {}},
        LifecycleCase{"AllocationFirst", {{"A", "NEW"}, {"B", "SHR"}, {"C", "NEW"}}, {}},
        LifecycleCase{"OrderOfKinds", {{"A", "(OLD,UNCATLG)"}, {"B", "SHR"}, {"C", "NEW"}},
                      {"fwd A OLD", "use B<A", "fwd B SHR"}},
        LifecycleCase{"UnknownStatusDeletesSilently", {{"A", "(NEW,CATLG)"}, {"B", "(XYZ,DELETE)"}, {"C", "SHR"}},
                      {"use C<B"}},
        // An omitted status is NEW: the classic allocation and a DD without DISP allocate.
        LifecycleCase{"ClassicAllocationTwice", {{"A", "(,CATLG)"}, {"B", "(,CATLG)"}}, {"dup B<A"}},
        LifecycleCase{"NoDispAllocates", {{"A", "SHR"}, {"B", ""}}, {"fwd A SHR"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ValidateDatasetTimeline, MessagesAndLines) {
    auto job = parse(
        "//J JOB\n"
        "//A EXEC PGM=X\n"
        "//IN DD DSN=MY.DS,DISP=OLD\n"
        "//OUT DD DSN=MY.DS,DISP=(NEW,CATLG)\n"
        "// EXEC PGM=X\n"
        "//   DD DSN=MY.DS,DISP=(NEW,CATALOG)\n"
        "//C EXEC PGM=X\n"
        "//X DD DSN=MY.DS,DISP=(OLD,DELETE)\n"
        "//D EXEC PGM=X\n"
        "//Y DD DSN=MY.DS,DISP=SHR\n");
    const std::vector<ValidationError> findings = validate_dataset_timeline(*job);
    // D's open is not reported: two cataloging allocations stand against one delete.
    ASSERT_EQ(findings.size(), 2u);
    EXPECT_EQ(findings[0].message,
              "Dataset 'MY.DS' opened DISP=OLD in step 'A' (DD IN) before it is allocated in a later step "
              "\u2014 verify the dataset exists in the catalog");
    EXPECT_EQ(findings[0].line_number, 3);
    // The unlabelled DD comes first in its step, so there is no concatenation to name and the
    // label stays empty. Its disposition is spelled CATALOG in the JCL; it counts as CATLG and
    // appears so in the message.
    EXPECT_EQ(findings[1].message,
              "Dataset 'MY.DS' allocated with DISP=NEW,CATLG in step '(unnamed)' (DD ) but was already cataloged "
              "in step 'A' without an intervening DELETE or UNCATLG");
    EXPECT_EQ(findings[1].line_number, 6);
}

TEST(ValidateDatasetTimeline, AConcatenationMemberIsNamedByItsConcatenationAndPlace) {
    auto job = parse(
        "//J JOB\n"
        "//A EXEC PGM=X\n"
        "//OUT DD DSN=MY.DS,DISP=(NEW,CATLG)\n"
        "//B EXEC PGM=X\n"
        "//LIB DD DSN=MY.LIB,DISP=SHR\n"
        "//   DD DSN=MY.DS,DISP=(NEW,CATLG)\n");
    const std::vector<ValidationError> findings = validate_dataset_timeline(*job);
    ASSERT_EQ(findings.size(), 1u);
    // Places count from 1 and the labelled DD LIB is the first, so the DD after it is member 2.
    EXPECT_EQ(findings[0].message,
              "Dataset 'MY.DS' allocated with DISP=NEW,CATLG in step 'B' (DD LIB (concatenation member 2)) but was "
              "already cataloged in step 'A' without an intervening DELETE or UNCATLG");
}

TEST(ValidateDatasetTimeline, TemporariesAndDistinctGenerationsAreNotJudgedTogether) {
    auto job = parse(
        "//J JOB\n"
        "//A EXEC PGM=X\n"
        "//T DD DSN=&&TEMP,DISP=(NEW,CATLG)\n"
        "//G DD DSN=MY.GDG(+1),DISP=(NEW,CATLG)\n"
        "//B EXEC PGM=X\n"
        "//T DD DSN=&&TEMP,DISP=(NEW,CATLG)\n"
        "//G DD DSN=MY.GDG(0),DISP=(NEW,CATLG)\n");
    // &&TEMP is cataloged in both steps under one name but is skipped as a temporary; MY.GDG(+1)
    // and MY.GDG(0) have separate keys, so each is cataloged once.
    EXPECT_TRUE(validate_dataset_timeline(*job).empty());
}

// ---- IF/THEN/ELSE branches -------------------------------------------------------

// A step whose DD names MY.DS with the DISP given (no DD when it is empty).
std::string step(const std::string& name, const std::string& disp = "") {
    // Without a DISP there is no DD at all, unlike in one_dataset_job, where the DD remains. Such
    // a step fills a place in the job without touching MY.DS.
    return "//" + name + " EXEC PGM=X\n" + (disp.empty() ? "" : "//D DD DSN=MY.DS,DISP=" + disp + "\n");
}
// This piece and the two below end with a line break, so they can be joined with steps by + into
// whole JCL lines.
const std::string IF = "//    IF (RC = 0) THEN\n";
const std::string ELSE = "//    ELSE\n";
const std::string ENDIF = "//    ENDIF\n";
const std::string CATLG = "(NEW,CATLG)";

struct BranchCase {
    const char* name;
    std::string steps;
    Texts findings;
};

class Branches : public ::testing::TestWithParam<BranchCase> {};

TEST_P(Branches, Findings) {
    Texts actual;
    for (const auto& finding : validate_dataset_timeline(*parse("//J JOB\n" + GetParam().steps)))
        actual.push_back(brief(finding));
    EXPECT_EQ(actual, GetParam().findings);
}

// After a block, Z is reported just when both paths lead to the trouble: two catalogings give dup
// Z<T and two deletes use Z<E, but a delete in one branch gives nothing, whether Z reads or
// catalogs. Without ELSE, skipping the block is the other path. Branches are not added up: in
// DeleteAfterBlockOffsetsBothBranches T and E count as one cataloging, which X takes back, so Y is
// no duplicate; a tally of 2 - 1 would report it.
INSTANTIATE_TEST_SUITE_P(
    ValidateDatasetTimeline, Branches,
    ::testing::Values(
        // TT runs after T; E runs instead of T and TT; Z runs after either branch.
        BranchCase{"OppositeBranchesAreNoDuplicates",
                   step("A") + IF + step("T", CATLG) + IF + step("TT", CATLG) + ENDIF + ELSE + step("E", CATLG) + ENDIF +
                       step("Z", CATLG),
                   {"dup TT<T", "dup Z<T"}},
        // Either branch catalogs once: one delete after the block offsets it.
        BranchCase{"DeleteAfterBlockOffsetsBothBranches",
                   step("A") + IF + step("T", CATLG) + ELSE + step("E", CATLG) + ENDIF + step("X", "(OLD,DELETE)") +
                       step("Y", CATLG),
                   {}},
        // Only the ELSE branch deletes: on the THEN path the dataset is still there.
        BranchCase{"DeleteOnOnePathOnly",
                   step("A", CATLG) + IF + step("T") + ELSE + step("E", "(OLD,DELETE)") + ENDIF + step("Z", "SHR"),
                   {}},
        BranchCase{"DeleteOnBothPaths",
                   step("A", CATLG) + IF + step("T", "(OLD,DELETE)") + ELSE + step("E", "(OLD,DELETE)") + ENDIF +
                       step("Z", "SHR"),
                   {"use Z<E"}},
        BranchCase{"DeleteInThenWithoutElse", step("A", CATLG) + IF + step("T", "(OLD,DELETE)") + ENDIF + step("Z", "SHR"),
                   {}},
        // Created before the block and deleted in THEN: what follows the block
        // is judged alike whether or not ELSE reads the dataset.
        BranchCase{"ElseReadThenCatalog",
                   step("A", CATLG) + IF + step("T", "(OLD,DELETE)") + ELSE + step("E", "SHR") + ENDIF + step("Z", CATLG),
                   {}},
        BranchCase{"ElseUntouchedThenCatalog",
                   step("A", CATLG) + IF + step("T", "(OLD,DELETE)") + ELSE + step("E") + ENDIF + step("Z", CATLG), {}},
        BranchCase{"ElseReadThenRead",
                   step("A", CATLG) + IF + step("T", "(OLD,DELETE)") + ELSE + step("E", "SHR") + ENDIF + step("Z", "SHR"),
                   {}},
        BranchCase{"ElseUntouchedThenRead",
                   step("A", CATLG) + IF + step("T", "(OLD,DELETE)") + ELSE + step("E") + ENDIF + step("Z", "SHR"), {}},
        // The ELSE branch does not see the THEN branch's delete.
        BranchCase{"ElseIgnoresThenDelete",
                   step("A", CATLG) + IF + step("T", "(OLD,DELETE)") + ELSE + step("E", "SHR") + ENDIF,
                   {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnwick
