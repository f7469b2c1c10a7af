/*
 * Pins how the job model behaves when its objects are built by hand, with no parser involved:
 * execution order through conditional blocks, lookups by name, the reading of DISP and DSN, and
 * copying. Steps, blocks and procedures are held by shared pointers, so several tests check
 * identity or shared ownership as well as values. Small helpers build a named step and flatten a
 * step list to names, so an expected order can be written as strings.
 */
#include "tarnwick/model/job_model.hpp"

#include <gtest/gtest.h>

#include "support/case_name.hpp"

namespace tarnwick {
namespace {

std::shared_ptr<Step> step(const std::string& name) { return std::make_shared<Step>(Step{.name = name}); }

std::vector<std::string> names(const std::vector<std::shared_ptr<Step>>& steps) {
    std::vector<std::string> out;
    for (const auto& s : steps) out.push_back(s->name);
    return out;
}

// The inner block stands second in the outer THEN branch, so its C and D must both come out before
// the outer ELSE step E. Both branches are walked, since the walk lists steps without judging
// which branch would run.
TEST(IterExecutionSteps, EntersThenBeforeElseAtAnyDepth) {
    auto inner = std::make_shared<ConditionalBlock>();
    inner->add_then_step(step("C"));
    inner->add_else_step(step("D"));
    auto outer = std::make_shared<ConditionalBlock>();
    outer->add_then_step(step("B"));
    outer->add_then_step(inner);
    outer->add_else_step(step("E"));
    StepList steps{step("A"), outer, step("F")};
    EXPECT_EQ(names(iter_execution_steps(steps)), (std::vector<std::string>{"A", "B", "C", "D", "E", "F"}));
}

// A nest of IF blocks far deeper than any parse allows, each block also
// listed in the job's conditionals, built by hand: walking it and destroying
// it must not take one call per level.
constexpr int DEEP_NEST = 100000;

// Wraps outward from DEEPEST: one starting block plus 99,999 passes makes DEEP_NEST blocks. Odd
// levels nest through ELSE and even levels through THEN, so the chain runs through both kinds of
// branch. The job's conditionals receive the blocks innermost first, while job->steps gets just
// the outermost, after FIRST.
std::shared_ptr<Job> deeply_nested_job() {
    auto job = std::make_shared<Job>();
    auto inner = std::make_shared<ConditionalBlock>();
    inner->add_then_step(step("DEEPEST"));
    job->add_conditional(inner);
    for (int level = 1; level < DEEP_NEST; ++level) {
        auto outer = std::make_shared<ConditionalBlock>();
        if (level % 2 == 0) outer->add_then_step(std::move(inner));
        else outer->add_else_step(std::move(inner));
        // The job must copy the pointer before the next line moves it away; in the other order
        // conditionals would receive a null pointer.
        job->add_conditional(outer);
        inner = std::move(outer);
    }
    job->add_step(step("FIRST"));
    job->add_step(std::move(inner));
    return job;
}

TEST(DeepNest, IsWalkedAndDestroyedWithoutACallPerLevel) {
    std::shared_ptr<Job> job = deeply_nested_job();
    EXPECT_EQ(names(iter_execution_steps(job->steps)), (std::vector<std::string>{"FIRST", "DEEPEST"}));
    job.reset();  // the blocks are held by the steps and by conditionals
    // The temporary job dies at the end of this statement, taking its conditionals list with it.
    // The copied step list then holds the outermost block, and each block is the sole owner of the
    // one nested in it, so clear() sets off the whole chain of destruction.
    StepList steps{deeply_nested_job()->steps};
    steps.clear();  // the blocks are held by the steps alone
}

// Teardown that unlinks nested blocks to avoid recursion must leave alone a block that has another
// owner. Here shared has two parents; emptying its branches when first goes would lose S, and the
// nested N, from the walk through second.
TEST(DeepNest, ABlockHeldElsewhereKeepsItsBranches) {
    auto nested = std::make_shared<ConditionalBlock>();
    nested->add_then_step(step("N"));
    auto shared = std::make_shared<ConditionalBlock>();
    shared->add_then_step(step("S"));
    shared->add_else_step(std::move(nested));
    auto first = std::make_shared<ConditionalBlock>();
    first->add_then_step(shared);
    auto second = std::make_shared<ConditionalBlock>();
    second->add_else_step(std::move(shared));
    first.reset();  // the shared block is still held by the second
    StepList steps{second};
    EXPECT_EQ(names(iter_execution_steps(steps)), (std::vector<std::string>{"S", "N"}));
}

TEST(JobModel, GetDDStatementsCoversBranchesAndJoblibButNotProcedures) {
    auto job = std::make_shared<Job>();
    auto s1 = step("S1");
    s1->add_dd(std::make_shared<DDStatement>(DDStatement{.name = "IN"}));
    auto s2 = step("S2");
    s2->add_dd(std::make_shared<DDStatement>(DDStatement{.name = "OUT"}));
    auto block = std::make_shared<ConditionalBlock>();
    block->add_else_step(s2);
    job->add_step(s1);
    job->add_step(block);
    job->joblib_dds.push_back(std::make_shared<DDStatement>(DDStatement{.name = "JOBLIB"}));
    auto proc = std::make_shared<Procedure>(Procedure{.name = "P"});
    auto ps = step("PS");
    ps->add_dd(std::make_shared<DDStatement>(DDStatement{.name = "HIDDEN"}));
    proc->steps.push_back(ps);
    job->add_procedure(proc);

    std::vector<std::string> dd_names;
    for (const auto& dd : job->get_dd_statements()) dd_names.push_back(dd->name);
    // OUT is found inside an ELSE branch, and JOBLIB comes after the step DDs. HIDDEN belongs to a
    // procedure definition, not to the job's own steps.
    EXPECT_EQ(dd_names, (std::vector<std::string>{"IN", "OUT", "JOBLIB"}));
}

TEST(JobModel, ProcedureLookupIgnoresCaseAndFirstWins) {
    Job job;
    auto first = std::make_shared<Procedure>(Procedure{.name = "MyProc"});
    job.add_procedure(first);
    job.add_procedure(std::make_shared<Procedure>(Procedure{.name = "MYPROC"}));
    EXPECT_EQ(job.get_procedure("myproc"), first);
    EXPECT_EQ(job.get_procedure("OTHER"), nullptr);
}

// The lookups follow the lists however they change: through the add
// operations, by direct edits, and in a copy of the job.
TEST(JobModel, LookupsFollowListsChangedDirectly) {
    Job job;
    auto a = std::make_shared<Procedure>(Procedure{.name = "A"});
    auto b = std::make_shared<Procedure>(Procedure{.name = "b"});
    job.add_procedure(a);
    EXPECT_EQ(job.get_procedure("B"), nullptr);
    job.add_procedure(b);
    EXPECT_EQ(job.get_procedure("B"), b);
    auto earlier = std::make_shared<Procedure>(Procedure{.name = "a"});
    // Inserting at the front bypasses add_procedure, yet the lookup must now prefer the new entry
    // over a. The rename that follows changes neither the list's length nor its pointers, so an
    // index checked against those alone would still answer A with earlier.
    job.procedures.insert(job.procedures.begin(), earlier);
    EXPECT_EQ(job.get_procedure("A"), earlier);
    earlier->name = "C";  // renamed where it stands
    EXPECT_EQ(job.get_procedure("A"), a);
    job.procedures.push_back(nullptr);
    EXPECT_EQ(job.get_procedure("C"), earlier);
    // The copy has its own procedures list but shares the Procedure objects, so erasing its first
    // entry hides C there and leaves the original's lookup intact.
    Job copy = job;
    copy.procedures.erase(copy.procedures.begin());
    EXPECT_EQ(copy.get_procedure("C"), nullptr);
    EXPECT_EQ(job.get_procedure("C"), earlier);

    job.add_exported_symbol("X");
    // Y enters without passing through add_exported_symbol; adding it again must still find it as
    // a duplicate, leaving X, Y, Z.
    job.exported_symbols.push_back("Y");
    job.add_exported_symbol("Y");
    job.add_exported_symbol("Z");
    EXPECT_EQ(job.exported_symbols, (std::vector<std::string>{"X", "Y", "Z"}));
}

TEST(JobModel, IsProcedureNeedsANonEmptyName) {
    EXPECT_FALSE(Step{}.is_procedure());
    EXPECT_FALSE(Step{.procedure = ""}.is_procedure());
    EXPECT_TRUE(Step{.procedure = "P"}.is_procedure());
}

TEST(JobModel, ExportedSymbolsStayDistinctInFirstOrder) {
    Job job;
    job.add_exported_symbol("B");
    job.add_exported_symbol("A");
    job.add_exported_symbol("B");
    EXPECT_EQ(job.exported_symbols, (std::vector<std::string>{"B", "A"}));
}

struct DispCase {
    const char* name;
    std::optional<ParamValue> disposition;
    std::optional<std::string> dsn;
    std::vector<std::string> tokens;
    bool output;
    bool input;
};

class DispTokens : public ::testing::TestWithParam<DispCase> {};

TEST_P(DispTokens, TokensAndDirection) {
    const auto& c = GetParam();
    DDStatement dd{.dataset_name = c.dsn, .disposition = c.disposition};
    EXPECT_EQ(dd._disp_tokens(), c.tokens);
    EXPECT_EQ(dd.is_output(), c.output);
    EXPECT_EQ(dd.is_input(), c.input);
}

// Tokens are upper-cased, and a parenthesised string is split into a list. In (,CATLG) the empty
// first token keeps CATLG in second place, and the omitted status counts as NEW, hence output.
// Direction is no simple either-or: without a DISP a named dataset is output, and with no dataset
// either the DD is neither.
INSTANTIATE_TEST_SUITE_P(
    Cases, DispTokens,
    ::testing::Values(
        DispCase{"ShrIsInput", ParamValue{std::string("shr")}, "A.B", {"SHR"}, false, true},
        DispCase{"NewCatlgDeleteIsOutput", ParamValue{std::string("(NEW,CATLG,DELETE)")}, "A.B",
                 {"NEW", "CATLG", "DELETE"}, true, false},
        DispCase{"ListNewPassIsOutput", ParamValue{std::vector<std::string>{"NEW", "PASS"}}, "&&T", {"NEW", "PASS"},
                 true, false},
        DispCase{"OmittedStatusKeepsItsPlace", ParamValue{std::string("(,CATLG)")}, "A.B", {"", "CATLG"}, true,
                 false},
        DispCase{"OldIsInput", ParamValue{std::string("OLD")}, "A.B", {"OLD"}, false, true},
        DispCase{"ModIsOutput", ParamValue{std::string("MOD")}, "A.B", {"MOD"}, true, false},
        DispCase{"NoDispositionWithDatasetIsOutput", std::nullopt, "A.B", {}, true, false},
        DispCase{"NoDispositionNoDatasetIsNeither", std::nullopt, std::nullopt, {}, false, false}),
    testing::CaseName());

// Which DSNs name a dataset the DD allocates: a name that still holds a
// symbol never does, a temporary name always does.
struct NamesDatasetCase {
    const char* name;
    std::optional<std::string> dsn;
    ParamMap parameters;
    bool names;
};

class NamesDataset : public ::testing::TestWithParam<NamesDatasetCase> {};

TEST_P(NamesDataset, AsZosReadsTheName) {
    const auto& c = GetParam();
    const DDStatement dd{.dataset_name = c.dsn, .parameters = c.parameters};
    EXPECT_EQ(dd.names_dataset(), c.names);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NamesDataset,
    ::testing::Values(
        NamesDatasetCase{"PlainName", "PAY.MASTER", {}, true},
        NamesDatasetCase{"MemberOfALibrary", "APP.LIB(MEM)", {}, true},
        NamesDatasetCase{"BackwardReference", "*.STEP1.OUT", {}, true},
        NamesDatasetCase{"NoDsn", std::nullopt, {}, false},
        NamesDatasetCase{"EmptyDsn", "", {}, false},
        NamesDatasetCase{"NullfileInAnyCase", "nullFile", {}, false},
        NamesDatasetCase{"PositionalDummy", "PAY.MASTER", {{positional_key(0), std::string("dummy")}}, false},
        NamesDatasetCase{"Sysout", "PAY.REPORT", {{"SYSOUT", std::string("A")}}, false},
        NamesDatasetCase{"Subsystem", "LOG.STREAM", {{"SUBSYS", std::string("LOGR")}}, false},
        NamesDatasetCase{"Temporary", "&&TEMP", {}, true},
        NamesDatasetCase{"TemporaryMember", "&&TEMP(MEM)", {}, true},
        NamesDatasetCase{"SingleAmpersandTemporary", "&TEMP", {}, true},
        NamesDatasetCase{"SingleAmpersandTemporaryMember", "&TEMP(MEM)", {}, true},
        NamesDatasetCase{"SymbolInTheFirstQualifier", "&HLQ..DATA", {}, false},
        NamesDatasetCase{"SymbolInALaterQualifier", "PAY.&ENV..DATA", {}, false},
        NamesDatasetCase{"SymbolAsMember", "APP.LIB(&MEM)", {}, false},
        NamesDatasetCase{"DoubledAmpersandAsMember", "APP.LIB(&&MEM)", {}, false},
        NamesDatasetCase{"TemporaryWithASymbolAsMember", "&&TEMP(&MEM)", {}, false},
        NamesDatasetCase{"LowerCaseAfterOneAmpersand", "&temp", {}, false}),
    testing::CaseName());

TEST(JobModel, DeepCopySharesNothingMutable) {
    auto out = std::make_shared<OutputStatement>(OutputStatement{.name = "OUT1"});
    // The test keeps its own pointer to the OUTPUT statement held in output_refs, so renaming
    // through the copy would show in out if only the pointer were copied.
    DDStatement dd{.name = "SYSPRINT", .parameters = {{"SYSOUT", std::string("A")}}, .output_refs = {out}};
    auto copy = dd.deep_copy();
    copy->parameters.insert_or_assign("SYSOUT", std::string("B"));
    copy->output_refs.front()->name = "CHANGED";
    EXPECT_EQ(std::get<std::string>(dd.parameters.at("SYSOUT")), "A");
    EXPECT_EQ(out->name, "OUT1");
}

TEST(JobModel, OutputStatementFromStatement) {
    Statement st{.type = "OUTPUT", .name = "OUT1", .parameters = {{"CLASS", std::string("A")}}, .line_number = 4};
    auto out = OutputStatement::from_statement(st);
    EXPECT_EQ(out->name, "OUT1");
    EXPECT_EQ(out->line_number, 4);
    EXPECT_TRUE(out->parameters.contains("CLASS"));
}

}  // namespace
}  // namespace tarnwick
