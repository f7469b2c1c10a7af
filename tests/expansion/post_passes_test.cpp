/*
 * Checks the passes that work on a job once its statements are read: loading called procedures
 * from libraries, linking OUTPUT references, replacing SET symbols, and rejecting stray DD lines.
 * Tests either parse JCL text or build a small job by hand, call one pass directly, and then
 * inspect the job, since the first three passes report by changing it in place. parse_jcl runs
 * linking and substitution itself, so a direct call after it shows what repeating a pass does:
 * substitution settles, while linking appends again.
 */
#include "tarnwick/expansion/post_passes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.hpp"
#include "support/test_paths.hpp"
#include "tarnwick/libraries/proc_source.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/parse.hpp"

namespace tarnwick {
namespace {

using testing::LogCapture;
using testing::TempDir;

std::shared_ptr<Step> make_step(std::string name, ParamMap parameters = {},
                                 std::vector<std::shared_ptr<DDStatement>> dds = {}, int line = 1) {
    auto step = std::make_shared<Step>();
    step->name = std::move(name);
    step->parameters = std::move(parameters);
    step->dd_statements = std::move(dds);
    step->line_number = line;
    return step;
}

// Stores the name in both places that substitution has to update, dataset_name and the DSN
// parameter, so a test can tell when only one of them changed.
std::shared_ptr<DDStatement> make_dd(std::string name, std::string dsn, int line = 2) {
    auto dd = std::make_shared<DDStatement>();
    dd->name = std::move(name);
    dd->dataset_name = dsn;
    dd->parameters.insert_or_assign("DSN", dsn);
    dd->line_number = line;
    return dd;
}

// A parsed job on which the external-procedure pass has done nothing yet.
std::shared_ptr<Job> parse_without_loading(const std::string& text) {
    // With loading off, job.procedures holds just the in-stream procedures, and whatever a test
    // finds there later was added by its own call of the pass.
    ParseOptions options;
    options.enable_external_procs = false;
    return parse_jcl(text, options);
}

std::vector<std::string> procedure_names(const Job& job) {
    std::vector<std::string> names;
    for (const auto& procedure : job.procedures) names.push_back(procedure->name);
    return names;
}

// ---------------------------------------------------------------------------
// External procedure loading

class ExternalProceduresTest : public ::testing::Test {
protected:
    // Runs anew before each test. A library is a directory under the base path and a member is a
    // .jcl file in it, so ORDER=(MY.PROCS) makes MYPROC and OTHER findable.
    void SetUp() override {
        libs_.write("MY.PROCS/MYPROC.jcl", "//MYPROC PROC\n//S1 EXEC PGM=IEFBR14\n// PEND\n");
        libs_.write("MY.PROCS/OTHER.jcl", "//OTHER PROC\n//S1 EXEC PGM=IEBGENER\n// PEND\n");
    }
    TempDir libs_;
};

// MYPROC is called twice and OTHER only from inside an IF block. The expected list, MYPROC then
// OTHER, therefore shows that nested calls count and that a repeated call adds nothing.
TEST_F(ExternalProceduresTest, LoadsInvokedProceduresOnceInFirstInvocationOrder) {
    auto job = parse_without_loading(
        "//J JOB\n"
        "//LIBS JCLLIB ORDER=(MY.PROCS)\n"
        "//A EXEC MYPROC\n"
        "// IF (A.RC = 0) THEN\n"
        "//B EXEC OTHER\n"
        "// ENDIF\n"
        "//C EXEC MYPROC\n"
        "//D EXEC PGM=IEFBR14\n");
    LogCapture logs;
    // The second argument makes a missing procedure an error, the third is the base path of the
    // libraries, and the fourth permits loading at all.
    load_external_procedures(*job, false, libs_.path(), true);

    EXPECT_EQ(procedure_names(*job), (std::vector<std::string>{"MYPROC", "OTHER"}));
    for (const auto& procedure : job->procedures) EXPECT_TRUE(procedure->is_external);
    ASSERT_NE(job->_proc_source, nullptr);
    // The comparison is exact: two members are loaded, yet the pass writes one debug line for the
    // whole run.
    EXPECT_EQ(logs.messages("tarnwick.post_passes", LogLevel::DEBUG),
              (std::vector<std::string>{"loading external PROCs via JCLLIB order: ['MY.PROCS']"}));

    // A second run builds a new source and loads nothing twice.
    auto first_source = job->_proc_source;
    // Strict this time, which also proves that procedures already in the job count as found.
    load_external_procedures(*job, true, libs_.path(), true);
    EXPECT_EQ(job->procedures.size(), 2u);
    EXPECT_NE(job->_proc_source, first_source);
}

TEST_F(ExternalProceduresTest, LongListsOfAbsentLibrariesAreSearchedOnce) {
    // Every lookup of a new name once searched every library listed, present
    // or not: names times libraries.
    std::string text = "//J JOB\n//LIBS JCLLIB ORDER=(";
    // MY.PROCS comes last, behind 2000 names with no directory, so MYPROC is found only if absent
    // libraries are passed over. Walking the list afresh for 300 unknown names would cost 300 x
    // 2000 = 600,000 useless searches.
    for (int i = 0; i < 2000; ++i) text += "NO.LIB" + std::to_string(i) + ",";
    text += "MY.PROCS)\n";
    for (int i = 0; i < 300; ++i) text += "//S" + std::to_string(i) + " EXEC NOWHERE" + std::to_string(i) + "\n";
    text += "//LAST EXEC MYPROC\n";
    auto job = parse_without_loading(text);
    load_external_procedures(*job, false, libs_.path(), true);
    EXPECT_EQ(procedure_names(*job), (std::vector<std::string>{"MYPROC"}));
}

// SetUp also puts a MYPROC member in the library, so the name exists in both places. The in-stream
// one must win, and comparing pointers shows that the object was neither replaced nor reloaded.
TEST_F(ExternalProceduresTest, InStreamProcedureIsNeverLookedUpInTheLibraries) {
    auto job = parse_without_loading(
        "//J JOB\n"
        "//LIBS JCLLIB ORDER=(MY.PROCS)\n"
        "//MYPROC PROC\n"
        "//X EXEC PGM=INSTREAM\n"
        "// PEND\n"
        "//A EXEC MYPROC\n");
    auto in_stream = job->procedures.at(0);
    load_external_procedures(*job, true, libs_.path(), true);
    ASSERT_EQ(job->procedures.size(), 1u);
    EXPECT_EQ(job->procedures[0], in_stream);
    EXPECT_FALSE(in_stream->is_external);
}

// MY.PROCS has no DSNUPROC member, so the strict first run can succeed only through the built-in
// text.
TEST_F(ExternalProceduresTest, BuiltInTextAnswersOnlyWhenLoadingIsOn) {
    const std::string text =
        "//J JOB\n"
        "//LIBS JCLLIB ORDER=(MY.PROCS)\n"
        "//U EXEC DSNUPROC\n";
    auto job = parse_without_loading(text);
    load_external_procedures(*job, true, libs_.path(), true);
    EXPECT_EQ(procedure_names(*job), (std::vector<std::string>{"DSNUPROC"}));

    // Parsed again because the first run added DSNUPROC to the job, which would hide what the
    // second run does. With loading off the pass does not even create a source.
    job = parse_without_loading(text);
    load_external_procedures(*job, false, libs_.path(), false);
    EXPECT_TRUE(job->procedures.empty());
    EXPECT_EQ(job->_proc_source, nullptr);
}

TEST_F(ExternalProceduresTest, NonStrictMissLeavesNoTrace) {
    auto job = parse_without_loading("//J JOB\n//LIBS JCLLIB ORDER=(MY.PROCS)\n//A EXEC NOWHERE\n");
    // A copy, not a reference, so a warning added by the pass makes the comparison below fail.
    auto warnings_before = job->warnings;
    LogCapture logs;
    load_external_procedures(*job, false, libs_.path(), true);
    EXPECT_TRUE(job->procedures.empty());
    EXPECT_EQ(job->warnings, warnings_before);
    EXPECT_EQ(logs.messages("tarnwick.post_passes", LogLevel::DEBUG).size(), 1u);  // the loading line only
}

// One job text with the error it must raise. The label becomes part of the test's name, where
// googletest accepts only letters, digits and underscores.
struct StrictMissCase {
    const char* label;
    std::string text;
    bool enable_external_procs;
    std::string message;
    int line;
};

// Takes the library fixture and adds only the parameter interface. TestWithParam would bring in a
// second ::testing::Test base.
class StrictMissTest : public ExternalProceduresTest, public ::testing::WithParamInterface<StrictMissCase> {};

TEST_P(StrictMissTest, RaisesForTheFirstMissingProcedure) {
    const auto& c = GetParam();
    auto job = parse_without_loading(c.text);
    try {
        // FAIL returns from the test, so a call that raises nothing is reported here. An exception
        // of another type is not caught below and fails the test as well.
        load_external_procedures(*job, true, libs_.path(), c.enable_external_procs);
        FAIL() << "no error";
    } catch (const JCLSyntaxError& error) {
        EXPECT_EQ(error.message(), c.message);
        EXPECT_EQ(error.line_number(), c.line);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StrictMissTest,
    ::testing::Values(
        StrictMissCase{"LoadingOnReportsInStreamCountAndLibraries",
                       "//J JOB\n//LIBS JCLLIB ORDER=(MY.PROCS)\n//P PROC\n//X EXEC PGM=X\n// PEND\n"
                       "//A EXEC MYPROC\n//B EXEC MISSING\n",
                       true,
                       "Procedure 'MISSING' not found. Searched in: inline=2 procedures, libraries=['MY.PROCS']", 7},
        StrictMissCase{"NoJcllibOrder", "//J JOB\n//A EXEC MYPROC\n", true,
                       "Procedure 'MYPROC' not found (no JCLLIB ORDER specified). Searched in: inline=0 procedures",
                       2},
        StrictMissCase{"LoadingDisabled", "//J JOB\n//LIBS JCLLIB ORDER=(MY.PROCS)\n//A EXEC MYPROC\n", false,
                       "Procedure 'MYPROC' not found (external PROC loading is disabled). Searched in: inline=0 "
                       "procedures",
                       3},
        StrictMissCase{"BuiltInNameWithLoadingOff", "//J JOB\n//U EXEC DSNUPROC\n", false,
                       "Procedure 'DSNUPROC' not found (external PROC loading is disabled). Searched in: inline=0 "
                       "procedures",
                       2},
        // Steps inside IF/THEN/ELSE blocks are checked like top-level ones.
        StrictMissCase{"NestedStepWithLoadingOn",
                       "//J JOB\n//LIBS JCLLIB ORDER=(MY.PROCS)\n// IF (RC = 0) THEN\n//X EXEC PGM=X\n// ELSE\n"
                       "//B EXEC MISSING\n// ENDIF\n",
                       true, "Procedure 'MISSING' not found. Searched in: inline=0 procedures, libraries=['MY.PROCS']",
                       6},
        StrictMissCase{"NestedStepWithoutJcllib", "//J JOB\n// IF (RC = 0) THEN\n//B EXEC GHOST\n// ENDIF\n", true,
                       "Procedure 'GHOST' not found (no JCLLIB ORDER specified). Searched in: inline=0 procedures",
                       3}),
    [](const auto& info) { return std::string(info.param.label); });

// The pass does not roll back. Steps are handled in order, so MYPROC is already in the job when
// MISSING raises, and a caller that catches the error holds a partly filled job.
TEST_F(ExternalProceduresTest, StrictMissKeepsWhatWasLoadedBefore) {
    auto job = parse_without_loading("//J JOB\n//LIBS JCLLIB ORDER=(MY.PROCS)\n//A EXEC MYPROC\n//B EXEC MISSING\n");
    EXPECT_THROW(load_external_procedures(*job, true, libs_.path(), true), JCLSyntaxError);
    EXPECT_EQ(procedure_names(*job), (std::vector<std::string>{"MYPROC"}));
    EXPECT_NE(job->_proc_source, nullptr);
}

// Loading is allowed here, but there is neither a JCLLIB ORDER nor a base path, so no source is
// created. Not being strict, the pass lets the unknown name go by.
TEST(ExternalProceduresOffTest, NonStrictWithoutLoadingChangesNothing) {
    auto job = parse_without_loading("//J JOB\n//A EXEC NOWHERE\n");
    load_external_procedures(*job, false, std::nullopt, true);
    EXPECT_TRUE(job->procedures.empty());
    EXPECT_EQ(job->_proc_source, nullptr);
}

// ---------------------------------------------------------------------------
// OUTPUT references

TEST(ExtractOutputRefNamesTest, Values) {
    using Names = std::vector<std::string>;
    // A reference must start with "*." once outer blanks and parentheses are gone. The name is the
    // part after the last dot, upper-cased, so *.STEP1.PSTEP.OUT1 gives OUT1 and a trailing dot
    // gives an empty name. Lists keep order and duplicates, skip items that are no reference, and
    // a value that is not text yields nothing.
    struct Case {
        ParamValue value;
        Names expected;
    };
    const Case cases[] = {
        {std::string("*.OUT1"), {"OUT1"}},
        {std::string("*.out1"), {"OUT1"}},
        {std::string("*.STEP1.OUT1"), {"OUT1"}},
        {std::string("*.STEP1.PSTEP.OUT1"), {"OUT1"}},
        {std::string(" ((*.OUT1)) "), {"OUT1"}},
        {std::string("*. X "), {"X"}},
        {std::string("*.OUT1."), {""}},
        {std::string("*."), {}},
        {std::string("STEP1.OUT1"), {}},
        {std::string("NODE1"), {}},
        {std::string(""), {}},
        {std::vector<std::string>{"*.A", "X", "(*.B", "*.A)"}, {"A", "B", "A"}},
        {true, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(_extract_output_ref_names(c.value), c.expected) << param_to_jcl(c.value);
}

// Covers a plain link, a list with one hit and one miss, a miss in an unnamed step inside an IF
// block, and a value that is no reference.
TEST(ResolveOutputRefsTest, LinksByNameAndRecordsMisses) {
    auto job = parse_jcl(
        "//J JOB\n"
        "//OUT1 OUTPUT CLASS=A\n"
        "//Out2 OUTPUT CLASS=B\n"
        "//OUT2 OUTPUT CLASS=C\n"
        "//S1 EXEC PGM=X\n"
        "//D1 DD SYSOUT=A,OUTPUT=*.OUT1\n"
        "//D2 DD SYSOUT=A,OUTPUT=(*.S1.out2,*.NOPE)\n"
        "// IF (RC = 0) THEN\n"
        "// EXEC PGM=Y\n"
        "//D3 DD SYSOUT=A,OUTPUT=*.GONE\n"
        "//D4 DD SYSOUT=A,OUTPUT=NODE1\n"
        "// ENDIF\n");
    // Out2 and OUT2 both stay in the list, at positions 1 and 2, although lookup by upper-cased
    // label can reach only one of them.
    const auto& outputs = job->output_statements;
    ASSERT_EQ(outputs.size(), 3u);
    auto dds = job->get_dd_statements();
    ASSERT_EQ(dds.size(), 4u);
    EXPECT_EQ(dds[0]->output_refs, (std::vector<std::shared_ptr<OutputStatement>>{outputs[0]}));
    // Two statements with one label: the later one is linked.
    EXPECT_EQ(dds[1]->output_refs, (std::vector<std::shared_ptr<OutputStatement>>{outputs[2]}));
    // D3 and D4 both end up without links, but for different reasons: GONE is a reference without
    // a target and is recorded below, while NODE1 is no reference and leaves no record.
    EXPECT_TRUE(dds[2]->output_refs.empty());
    EXPECT_TRUE(dds[3]->output_refs.empty());
    EXPECT_EQ(job->unresolved_output_refs,
              (std::vector<UnresolvedOutputRef>{{"S1", "NOPE", 7}, {"", "GONE", 10}}));

    // The pass only appends: a second run records everything again.
    _resolve_output_refs(job.get());
    // D2 had one link and the job two misses from the parse; the repeat doubles them to two and
    // four. A caller must therefore run this pass once per job.
    EXPECT_EQ(dds[1]->output_refs.size(), 2u);
    EXPECT_EQ(job->unresolved_output_refs.size(), 4u);
}

// Having no OUTPUT statement must not end the pass early: both list items are still recorded, each
// with the step name and the line of the DD.
TEST(ResolveOutputRefsTest, JobWithoutOutputStatementsRecordsEveryReference) {
    auto job = std::make_shared<Job>();
    auto dd = make_dd("D1", "A.B", 4);
    dd->parameters.insert_or_assign("OUTPUT", std::vector<std::string>{"*.A", "*.B"});
    job->add_step(make_step("S", {}, {dd}));
    _resolve_output_refs(job.get());
    EXPECT_EQ(job->unresolved_output_refs, (std::vector<UnresolvedOutputRef>{{"S", "A", 4}, {"S", "B", 4}}));
    _resolve_output_refs(nullptr);  // no job: nothing happens
}

// ---------------------------------------------------------------------------
// SET symbols

class SetSymbolsTest : public ::testing::Test {
protected:
    // One step S (line 5) with PARM=`parm` and one DD D (line 6) with DSN=`dsn`.
    void build(OrderedMap<std::string, std::string> sets, const std::string& dsn, const std::string& parm = "") {
        // The job shares dd_ and step_ with the fixture, so tests read the results through those
        // members. An empty parm means no PARM key at all. Call it once per test, since add_step
        // appends to the same job.
        job_.set_statements = std::move(sets);
        dd_ = make_dd("D", dsn, 6);
        ParamMap parameters;
        if (!parm.empty()) parameters.insert_or_assign("PARM", parm);
        step_ = make_step("S", parameters, {dd_}, 5);
        job_.add_step(step_);
    }
    // Throws if DSN is missing or no longer a plain string, so a pass that changed the value's
    // type cannot go unnoticed.
    std::string dsn_param() const { return std::get<std::string>(dd_->parameters.at("DSN")); }

    Job job_;
    std::shared_ptr<DDStatement> dd_;
    std::shared_ptr<Step> step_;
};

// In &LIB..FILE the first dot ends the symbol name and the second is kept. LIB gives &HLQ..DATA,
// HLQ gives CORP, and the result is CORP.DATA.FILE. In the same way &B becomes &A..X and then
// VALUE.X.
TEST_F(SetSymbolsTest, ChainsAndForwardReferencesResolve) {
    // Stored as parsing leaves them: LIB refers to HLQ, defined later.
    build({{"LIB", "&HLQ..DATA"}, {"HLQ", "CORP"}, {"B", "&A..X"}, {"A", "VALUE"}}, "&LIB..FILE", "&B");
    resolve_set_symbols(job_);
    EXPECT_EQ(dd_->dataset_name, "CORP.DATA.FILE");
    EXPECT_EQ(dsn_param(), "CORP.DATA.FILE");
    EXPECT_EQ(std::get<std::string>(step_->parameters.at("PARM")), "VALUE.X");
    // The stored values are not changed.
    EXPECT_EQ(job_.set_statements.at("LIB"), "&HLQ..DATA");
    EXPECT_EQ(job_.set_statements.at("B"), "&A..X");
    EXPECT_TRUE(job_.warnings.empty());
}

TEST_F(SetSymbolsTest, UnresolvedReferencesStayAsWrittenWithoutWarning) {
    struct Case {
        OrderedMap<std::string, std::string> sets;
        std::string dsn;
    };
    // A reference is replaced only if its chain resolves to the end. With X set to &UNDEF, &X
    // stays &X and does not turn into &UNDEF, so the text left behind is the one the JCL shows.
    const Case cases[] = {
        {{{"A", "&B"}, {"B", "&A"}}, "&A"},                  // a cycle
        {{{"A", "&A..X"}}, "&A"},                             // names itself
        {{}, "&SYSUID..DATA"},                                // system symbols are expansion's
        {{{"HLQ", "CORP"}}, "LIB(&MEM)"},                     // undefined member
        {{{"X", "&UNDEF"}}, "&X"},                            // refers to an undefined symbol
        {{}, "&abc.B"},                                       // lower case: no reference at all
    };
    // Each row gets its own Job, so SET values and warnings of one row cannot affect the next.
    for (const auto& c : cases) {
        Job job;
        job.set_statements = c.sets;
        auto dd = make_dd("D", c.dsn);
        job.add_step(make_step("S", {{"PARM", c.dsn}}, {dd}));
        resolve_set_symbols(job);
        EXPECT_EQ(dd->dataset_name, c.dsn);
        EXPECT_EQ(std::get<std::string>(dd->parameters.at("DSN")), c.dsn);
        EXPECT_TRUE(job.warnings.empty()) << c.dsn;
    }
}

// In JCL a data set name that starts with && is a temporary data set. Both ampersands must
// survive, whether the name is written in the DD or arrives through a SET value.
TEST_F(SetSymbolsTest, DoubleAmpersandsStay) {
    build({{"T", "&&TEMP"}}, "&T");
    auto other = make_dd("W", "&&WORK", 7);
    step_->add_dd(other);
    resolve_set_symbols(job_);
    EXPECT_EQ(dd_->dataset_name, "&&TEMP");
    EXPECT_EQ(other->dataset_name, "&&WORK");
}

// As SET values that double one another leave them: tens of thousands of
// "&&" pairs, no reference. Such a value is kept and reaches the DD whole,
// each pair made "&" as in a value written without apostrophes.
TEST_F(SetSymbolsTest, ValuesFullOfPairsAreKept) {
    // Eight bytes here and seven in the placed form. Fifteen doublings give 262,144 bytes with
    // 32,768 pairs, and 229,376 bytes once each pair is a single ampersand.
    std::string value = "2A2&&A22";
    std::string placed = "2A2&A22";
    for (int i = 0; i < 15; ++i) {
        value += value;
        placed += placed;
    }
    // The DSN reaches the value through B and then A, PARM directly. The dot after &A only ends
    // the name and disappears, so both must equal the same text.
    build({{"A", value}, {"B", "&A"}}, "&B", "&A.");
    resolve_set_symbols(job_);
    EXPECT_EQ(dd_->dataset_name, placed);
    EXPECT_EQ(std::get<std::string>(step_->parameters.at("PARM")), placed);
    EXPECT_TRUE(job_.warnings.empty());
}

TEST_F(SetSymbolsTest, DispositionListItemsAndMemberNamesAreSubstituted) {
    build({{"ST", "NEW"}, {"MEM", "M1"}}, "LIB(&MEM)");
    // Set after build, which gives the DD no disposition. Items are substituted one by one: &ST
    // becomes NEW, while the undefined &NO stays and does not keep its neighbours from being
    // replaced.
    dd_->disposition = std::vector<std::string>{"&ST", "CATLG", "&NO"};
    resolve_set_symbols(job_);
    EXPECT_EQ(dd_->dataset_name, "LIB(M1)");
    EXPECT_EQ(dd_->disposition, ParamValue(std::vector<std::string>{"NEW", "CATLG", "&NO"}));
}

TEST_F(SetSymbolsTest, LongChainsResolveWhereUsed) {
    // S0=&S1, S1=&S2, ... 2000 links, each set before the next is: resolved
    // where used, like expansion resolves it, however long.
    OrderedMap<std::string, std::string> sets;
    constexpr int LINKS = 2000;
    // The last pass stores S1999 as &S2000, and S2000 is set to END after the loop. The DSN thus
    // follows 2000 links and PARM, starting at S1990, only ten; both must give END.
    for (int i = 0; i < LINKS; ++i) sets.insert_or_assign("S" + std::to_string(i), "&S" + std::to_string(i + 1));
    sets.insert_or_assign("S" + std::to_string(LINKS), "END");
    build(std::move(sets), "&S0", "&S1990");
    resolve_set_symbols(job_);
    EXPECT_EQ(dd_->dataset_name, "END");
    EXPECT_EQ(std::get<std::string>(step_->parameters.at("PARM")), "END");
}

TEST_F(SetSymbolsTest, ManyValuesThatNameThemselvesKeepThatReference) {
    // Each value naming itself was once resolved against its own copy of the
    // whole table: quadratic in the number of SET symbols.
    OrderedMap<std::string, std::string> sets;
    // S7, for example, becomes &S7..&T. Because it names itself, a use of &S7 stays exactly that,
    // without even the &T part filled in, while &T used on its own still becomes X.
    for (int i = 0; i < 20000; ++i) sets.insert_or_assign("S" + std::to_string(i), "&S" + std::to_string(i) + "..&T");
    sets.insert_or_assign("T", "X");
    build(std::move(sets), "&S7", "&T");
    resolve_set_symbols(job_);
    EXPECT_EQ(dd_->dataset_name, "&S7");
    EXPECT_EQ(std::get<std::string>(step_->parameters.at("PARM")), "X");
}

TEST_F(SetSymbolsTest, RunawayGrowthStopsWithATypedError) {
    // H0 doubles H1, which doubles H2, ... down to 2000 bytes in H8: 512 KB,
    // within what a single text may reach, named by many DD statements.
    OrderedMap<std::string, std::string> sets{{"BIG", "&H0"}};
    // Each level holds the next one twice, so H0 contains H8 2^8 = 256 times: 256 x 2000 = 512,000
    // bytes from nine short SET entries.
    for (int i = 0; i < 8; ++i) {
        const std::string next = "&H" + std::to_string(i + 1);
        sets.insert_or_assign("H" + std::to_string(i), next + next);
    }
    sets.insert_or_assign("H8", std::string(2000, 'A'));
    build(std::move(sets), "&BIG");
    for (int i = 0; i < 200; ++i) step_->add_dd(make_dd("D", "&BIG"));
    try {
        resolve_set_symbols(job_);
        FAIL() << "no error";
    } catch (const JCLStructureError& error) {
        // Each DD read again with the value is charged as a statement of its
        // size: the model cap trips with the growth one.
        EXPECT_STREQ(error.what(),
                     "Line 2: the parse built more than 67108864 bytes of statements, operands and in-stream data "
                     "(MAX_PARSED_MODEL_SIZE); check for INCLUDE members that multiply");
    }
}

// The parse alone does the first substitution here. It must reach S1 inside the IF block and S2 at
// the top level, and leave the body of P as written.
TEST(SetSymbolsParseTest, StepsAtEveryDepthButNotProcedureBodies) {
    auto job = parse_jcl(
        "//J JOB\n"
        "// SET HLQ=CORP\n"
        "//P PROC\n"
        "//PS EXEC PGM=X,PARM=&HLQ\n"
        "//PD DD DSN=&HLQ..IN,DISP=SHR\n"
        "// PEND\n"
        "// IF (RC = 0) THEN\n"
        "//S1 EXEC PGM=Y,PARM='&HLQ..A'\n"
        "//D1 DD DSN=&HLQ..OUT,DISP=(NEW,CATLG)\n"
        "// ENDIF\n"
        "//S2 EXEC P,OPT=&HLQ,SYS=&SYSUID\n");
    // Yields S1 and S2 only: steps in IF blocks are included, the step PS in the procedure body is
    // not.
    auto steps = iter_execution_steps(job->steps);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(param_to_jcl(steps[0]->parameters.at("PARM")), "CORP.A");
    EXPECT_EQ(steps[0]->dd_statements.at(0)->dataset_name, "CORP.OUT");
    EXPECT_EQ(param_to_jcl(steps[1]->parameters.at("OPT")), "CORP");
    EXPECT_EQ(param_to_jcl(steps[1]->parameters.at("SYS")), "&SYSUID");

    const auto& body = std::get<std::shared_ptr<Step>>(job->get_procedure("P")->steps.at(0));
    EXPECT_EQ(param_to_jcl(body->parameters.at("PARM")), "&HLQ");
    EXPECT_EQ(body->dd_statements.at(0)->dataset_name, "&HLQ..IN");
    EXPECT_TRUE(job->warnings.empty());

    // A second run changes nothing and adds no warning.
    auto before_params = steps[1]->parameters;
    // SYS still holds &SYSUID, which no SET defines, so the repeated run meets a reference it
    // cannot resolve and must again keep it silently.
    resolve_set_symbols(*job);
    EXPECT_EQ(steps[1]->parameters, before_params);
    EXPECT_EQ(steps[0]->dd_statements.at(0)->dataset_name, "CORP.OUT");
    EXPECT_TRUE(job->warnings.empty());
}

// ---------------------------------------------------------------------------
// Strict DD structure

TEST(StrictDDStructureTest, RaisesOnAnyDDStatementLine) {
    // The check looks only for a DD line and does not ask whether an EXEC came first: the fifth
    // text has its DD inside step S and still raises. It is thus for callers that already know no
    // step was found. The name is optional, letter case and leading blanks do not matter, a tab
    // may separate the words, and a vertical tab ends a line.
    const char* raising[] = {
        "//DD1 DD DSN=A.B,DISP=SHR",
        "// DD DSN=A.B",
        "//dd1 dd dsn=a.b",
        "   //DD1 DD DSN=A.B",
        "//J JOB\n//S EXEC PGM=X\n//D DD DUMMY",
        "//J JOB\r\n//JOBLIB DD DSN=A.B",
        "//J JOB\x0b//D\tDD *",
    };
    // ADD_FAILURE, unlike FAIL, does not leave the function, so one text that slips through does
    // not hide the results of those after it.
    for (const char* text : raising) {
        try {
            enforce_strict_dd_structure(text);
            ADD_FAILURE() << "no error for: " << text;
        } catch (const JCLStructureError& error) {
            // The message carries no "Line n:" prefix: the function gets bare text and reports no
            // position.
            EXPECT_STREQ(error.what(), "DD statement found before any EXEC step. Each DD must belong to a step.");
        }
    }
}

TEST(StrictDDStructureTest, IgnoresEverythingElse) {
    // DD counts only as a whole word after the leading // and an optional name, followed by a
    // blank. DDX and DD,DSN=A therefore pass, as do comment lines, a line without the slashes, and
    // a // or //NAME with nothing behind it.
    const char* quiet[] = {
        "",
        "//* DD comment",
        "/* DD",
        "X DD Y",
        "//",
        "//NAME",
        "//DD1 DDX",
        "//DD1 DD,DSN=A",
        "//J JOB\n//S EXEC PGM=X\n//*\n",
    };
    for (const char* text : quiet) EXPECT_NO_THROW(enforce_strict_dd_structure(text)) << text;
}

}  // namespace
}  // namespace tarnwick
