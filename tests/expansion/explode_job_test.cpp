#include <gtest/gtest.h>

#include <pthread.h>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "explosion_test_helpers.hpp"
#include "support/log_capture.hpp"
#include "support/test_paths.hpp"
#include "tarnwick/conditions/cond_logic.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/expansion/symbol_providers.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/tarnwick.hpp"

namespace tarnwick {
namespace {

using namespace testing;

const char* const LOGGER = "tarnwick.explosion";

class ExplodeJob : public ::testing::Test {
protected:
    std::shared_ptr<Procedure> add(std::shared_ptr<Procedure> procedure) {
        loader->add(procedure);
        return procedure;
    }
    std::shared_ptr<Job> explode(ExplodeOptions options = {}) {
        options.proc_source = loader;
        if (!options.system_provider) options.system_provider = std::make_shared<MockSystemSymbolProvider>();
        return explode_job(job, options);
    }

    std::shared_ptr<MapProcedureLoader> loader = std::make_shared<MapProcedureLoader>();
    Job job;
};

// OUTER runs a program and invokes INNER twice (the second time with an
// override), INNER runs one program that reads &DSN.
void add_two_level_procedures(MapProcedureLoader& loader) {
    loader.add(make_procedure("INNER", {make_pgm_step("RUN", "IEBGENER", {}, {make_dd("SYSUT1", "&DSN", 20)})},
                              {{"DSN", text_value("INNER.DEFAULT")}}));
    loader.add(make_procedure(
        "OUTER",
        {make_pgm_step("PREP", "&PGM"), make_proc_step("CALL1", "INNER"),
         make_proc_step("CALL2", "inner", {{"DSN", text_value("&HLQ..FROM.OUTER")}})},
        {{"PGM", text_value("IEFBR14")}, {"HLQ", text_value("OUTERHLQ")}}));
}

TEST_F(ExplodeJob, NestedProceduresNamedSubstitutedAndOverridden) {
    add_two_level_procedures(*loader);
    auto invoking = make_proc_step("S1", "OUTER", {{"HLQ", text_value("JOBHLQ")}}, {}, 3);
    invoking->dd_overrides.insert_or_assign("CALL1.RUN.SYSUT1", make_dd("CALL1.RUN.SYSUT1", "OVERRIDE.DSN", 4));
    job.steps = {make_pgm_step("FIRST", "P0"), invoking};
    job.name = "NESTJOB";
    LogCapture capture;
    auto out = explode();

    EXPECT_EQ(step_names(out->steps),
              (std::vector<std::string>{"FIRST", "S1.PREP", "S1.CALL1.RUN", "S1.CALL2.RUN"}));
    auto run1 = step_at(out->steps, 2);
    auto run2 = step_at(out->steps, 3);
    EXPECT_EQ(step_at(out->steps, 1)->program, "IEFBR14");
    EXPECT_EQ(run1->dd_statements[0]->dataset_name, "OVERRIDE.DSN");  // forwarded three-part override
    EXPECT_EQ(run1->dd_statements[0]->name, "SYSUT1");
    EXPECT_EQ(run2->dd_statements[0]->dataset_name, "JOBHLQ.FROM.OUTER");
    EXPECT_EQ(run1->original_proc_call, "S1.CALL1");
    EXPECT_TRUE(out->warnings.empty());

    EXPECT_EQ(capture.messages(LOGGER, LogLevel::INFO),
              (std::vector<std::string>{"exploded job NESTJOB: 4 steps expanded from 3 PROC invocation(s)"}));
    EXPECT_EQ(capture.messages(LOGGER, LogLevel::DEBUG)[0], "expanding PROC OUTER at depth 0");
    EXPECT_TRUE(capture.contains("expanding PROC inner at depth 1"));

    // Audit records in pre-order, and the cross-reference map.
    ASSERT_TRUE(out->explosion_audit.has_value());
    const auto& audit = *out->explosion_audit;
    ASSERT_EQ(audit.size(), 3u);
    EXPECT_EQ(audit[0].step_name, "S1");
    EXPECT_EQ(audit[0].proc_name, "OUTER");
    EXPECT_EQ(audit[0].depth, 0);
    EXPECT_EQ(audit[0].parameters, (ParamMap{{"HLQ", text_value("JOBHLQ")}}));
    EXPECT_EQ(audit[0].expanded_steps, (std::vector<std::string>{"S1.PREP", "S1.CALL1", "S1.CALL2"}));
    EXPECT_EQ(audit[1].step_name, "S1.CALL1");
    EXPECT_EQ(audit[1].depth, 1);
    EXPECT_EQ(audit[2].proc_name, "inner");
    EXPECT_EQ(audit[2].parameters, (ParamMap{{"DSN", text_value("JOBHLQ.FROM.OUTER")}}));

    EXPECT_EQ(out->explosion_map.keys(), (std::vector<std::string>{"S1", "S1.CALL1", "S1.CALL2"}));
    const ProcExpansionInfo& info = out->explosion_map.at("S1");
    EXPECT_EQ(info.original_statement, "EXEC OUTER");
    EXPECT_EQ(info.proc_definition, "OUTER");
    EXPECT_EQ(info.resolved_parameters.keys(), (std::vector<std::string>{"PGM", "HLQ"}));
    EXPECT_EQ(std::get<std::string>(info.resolved_parameters.at("HLQ")), "JOBHLQ");
    EXPECT_EQ(info.source_line_numbers, (std::vector<int>{3}));
    EXPECT_EQ(out->explosion_map.at("S1.CALL2").proc_definition, "INNER");
}

// A symbol that the nested call and its procedure do not give takes the
// value of the level that made the call: its call value, else its default,
// down to the job's SET values.
TEST_F(ExplodeJob, EnclosingSymbolsReachNestedProcedures) {
    add(make_procedure("INNER", {make_pgm_step("RUN", "X", {{"PARM", text_value("&OUTERP/&CALLED/&SETSYM")}})}));
    add(make_procedure("OUTER", {make_proc_step("CALL", "INNER")},
                       {{"OUTERP", text_value("outer")}, {"CALLED", text_value("default")}}));
    job.set_statements.insert_or_assign("SETSYM", "fromset");
    job.steps = {make_proc_step("S1", "OUTER", {{"CALLED", text_value("call")}})};
    auto out = explode();
    EXPECT_EQ(std::get<std::string>(step_at(out->steps, 0)->parameters.at("PARM")), "outer/call/fromset");
    EXPECT_TRUE(out->warnings.empty());
}

TEST_F(ExplodeJob, DepthLimit) {
    add(make_procedure("A", {make_proc_step("CALLB", "B")}));
    add(make_procedure("B", {make_pgm_step("RUN", "X")}));
    job.steps = {make_proc_step("S1", "A")};
    EXPECT_EQ(step_names(explode({.max_depth = 1})->steps), (std::vector<std::string>{"S1.CALLB.RUN"}));

    LogCapture capture;
    try {
        explode({.max_depth = 0});
        FAIL() << "no error";
    } catch (const ExplosionDepthError& error) {
        EXPECT_EQ(error.depth(), 1);
        EXPECT_EQ(error.max_depth(), 0);
        EXPECT_EQ(error.call_chain(), (std::vector<std::string>{"A"}));
    }
    EXPECT_TRUE(capture.contains("explosion depth limit exceeded: depth 1 > max 0 (chain=['A'])"));
    try {
        explode({.max_depth = -1});
        FAIL() << "no error";
    } catch (const ExplosionDepthError& error) {
        EXPECT_EQ(error.depth(), 0);
        EXPECT_TRUE(error.call_chain().empty());
    }
}

TEST_F(ExplodeJob, CircularCallsIgnoreCase) {
    add(make_procedure("A", {make_proc_step("CB", "B")}));
    add(make_procedure("B", {make_proc_step("CA", "a")}));
    job.steps = {make_proc_step("S1", "A")};
    LogCapture capture;
    try {
        explode();
        FAIL() << "no error";
    } catch (const CircularProcedureError& error) {
        EXPECT_EQ(error.proc_name(), "a");
        EXPECT_EQ(error.call_chain(), (std::vector<std::string>{"A", "B", "a"}));
    }
    EXPECT_EQ(capture.messages(LOGGER, LogLevel::DEBUG),
              (std::vector<std::string>{"expanding PROC A at depth 0", "expanding PROC B at depth 1",
                                        "expanding PROC a at depth 2",
                                        "circular PROC reference detected: a already in chain ['A', 'B']"}));

    // Sibling invocations of one procedure are not circular.
    add(make_procedure("TWICE", {make_proc_step("X1", "B2"), make_proc_step("X2", "B2")}));
    add(make_procedure("B2", {make_pgm_step("R", "P")}));
    job.steps = {make_proc_step("S2", "TWICE")};
    EXPECT_EQ(step_names(explode()->steps), (std::vector<std::string>{"S2.X1.R", "S2.X2.R"}));
}

TEST_F(ExplodeJob, MissingProcedure) {
    job.steps = {make_proc_step("S1", "NOSUCH", {}, {}, 17)};
    try {
        explode();
        FAIL() << "no error";
    } catch (const ProcedureNotFoundError& error) {
        EXPECT_EQ(error.proc_name(), "NOSUCH");
        EXPECT_EQ(error.line_number(), 17);
    }
}

TEST_F(ExplodeJob, StepCap) {
    add(make_procedure("SIX", {make_pgm_step("A", "P"), make_pgm_step("B", "P"), make_pgm_step("C", "P"),
                               make_pgm_step("D", "P"), make_pgm_step("E", "P"), make_pgm_step("F", "P")}));
    auto four_steps = StepList{make_pgm_step("A", "P"), make_pgm_step("B", "P"),
                               make_block("RC = 0", {make_pgm_step("C", "P")}, {make_pgm_step("D", "P")})};
    struct Case {
        StepList steps;
        int max_steps;
        const char* message;  // null: no error
    };
    const Case cases[] = {
        {four_steps, 3, "Procedure explosion produced more than 3 steps (currently 4). Use max_steps= to raise the "
                        "limit or check for runaway PROC expansion."},
        {four_steps, 4, nullptr},
        {four_steps, 0, nullptr},
        {four_steps, -1, nullptr},
        {{make_pgm_step("A", "P"), make_proc_step("S", "SIX")}, 5,
         "Procedure explosion produced more than 5 steps (currently 6). Use max_steps= to raise the limit or check "
         "for runaway PROC expansion."},
    };
    for (const auto& c : cases) {
        job.steps = c.steps;
        if (c.message == nullptr) {
            EXPECT_NO_THROW(explode({.max_steps = c.max_steps})) << c.max_steps;
            continue;
        }
        try {
            explode({.max_steps = c.max_steps});
            ADD_FAILURE() << "no error for " << c.max_steps;
        } catch (const JCLStructureError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST_F(ExplodeJob, SizeCap) {
    add(make_procedure("P", {make_pgm_step("A", "X", {}, {make_dd("IN", "A.B")})}));
    job.steps = {make_proc_step("S1", "P"), make_proc_step("S2", "P")};
    EXPECT_NO_THROW(explode({.max_expanded_size = 0}));
    try {
        explode({.max_expanded_size = 300});
        FAIL() << "no error";
    } catch (const JCLStructureError& error) {
        EXPECT_STREQ(error.what(),
                     "Procedure explosion produced more than 300 bytes of steps and DD statements. Use "
                     "max_expanded_size= to raise the limit or check for runaway PROC expansion.");
    }
}

TEST_F(ExplodeJob, StrictSymbolsExceptInJobLevelOperands) {
    job.steps = {make_pgm_step("S1", "PGM", {{"PARM", text_value("&UNDEF")}})};
    auto out = explode({.strict_symbols = true});
    EXPECT_EQ(std::get<std::string>(step_at(out->steps, 0)->parameters.at("PARM")), "&UNDEF");
    EXPECT_TRUE(out->warnings.empty());

    for (const auto& step : {make_pgm_step("S1", "&UNDEF"), make_pgm_step("S1", "P", {}, {make_dd("IN", "A.&UNDEF")})}) {
        job.steps = {step};
        EXPECT_THROW(explode({.strict_symbols = true}), UndefinedSymbolError);
        EXPECT_NO_THROW(explode());
    }
    add(make_procedure("P", {make_pgm_step("A", "X", {{"PARM", text_value("&UNDEF")}})}));
    job.steps = {make_proc_step("S1", "P")};
    EXPECT_THROW(explode({.strict_symbols = true}), UndefinedSymbolError);
}

TEST_F(ExplodeJob, LentDDsTakeTheCallScopeAndItsStrictness) {
    add(make_procedure("P", {make_pgm_step("A", "X", {}, {make_dd("IN", "P.IN")})}, {{"HLQ", text_value("DFLT")}}));
    job.steps = {make_proc_step("S1", "P", {}, {make_dd("IN", "&HLQ..&UNDEF", 4)}, 3)};
    EXPECT_THROW(explode({.strict_symbols = true}), UndefinedSymbolError);
    auto out = explode();
    EXPECT_EQ(step_at(out->steps, 0)->dd_statements.at(0)->dataset_name, "DFLT.&UNDEF");
    EXPECT_EQ(out->warnings, (std::vector<std::string>{
                                 "Line 4: DD IN: unresolved symbol &UNDEF in '&HLQ..&UNDEF' left as written"}));
}

TEST_F(ExplodeJob, DefaultsAuditOffLibrariesAndEmptyJob) {
    LogCapture capture;
    auto empty = explode_job(job, {.proc_source = loader, .audit = false});
    EXPECT_TRUE(empty->steps.empty());
    EXPECT_FALSE(empty->explosion_audit.has_value());
    EXPECT_TRUE(empty->explosion_map.empty());
    EXPECT_EQ(capture.messages(LOGGER, LogLevel::INFO),
              (std::vector<std::string>{"exploded job (unnamed): 0 steps expanded from 0 PROC invocation(s)"}));

    // The default provider serves system symbols; the job's JCLLIB order
    // reaches the loader.
    set_default_provider(nullptr);
    add(make_procedure("P", {make_pgm_step("A", "X", {{"PARM", text_value("&SYSUID")}})}));
    job.steps = {make_proc_step("", "P")};
    job.jcllib_order = {"MY.PROCLIB", "SYS.PROCLIB"};
    auto out = explode_job(job, {.proc_source = loader});
    EXPECT_EQ(std::get<std::string>(step_at(out->steps, 0)->parameters.at("PARM")), "TESTUSER");
    EXPECT_EQ(loader->requests.back().second, job.jcllib_order);
    EXPECT_EQ(step_at(out->steps, 0)->name, "PROC.A");
    EXPECT_EQ((*out->explosion_audit)[0].step_name, "UNNAMED");
    EXPECT_TRUE(out->explosion_map.empty());  // an unnamed invocation has no entry
}

TEST_F(ExplodeJob, MapEntryOfARepeatedStepNameIsTheLastOne) {
    add(make_procedure("P1", {make_pgm_step("A", "X")}));
    add(make_procedure("P2", {make_pgm_step("B", "X")}));
    auto block = make_block("RC = 0", {make_proc_step("S", "P1", {}, {}, 1)}, {make_proc_step("S", "P2", {}, {}, 2)});
    job.steps = {block};
    auto out = explode();
    EXPECT_EQ(step_names(out->steps), (std::vector<std::string>{"S.A", "S.B"}));
    EXPECT_EQ(out->explosion_map.size(), 1u);
    EXPECT_EQ(out->explosion_map.at("S").proc_definition, "P2");
    EXPECT_EQ(out->explosion_audit->size(), 2u);
}

TEST_F(ExplodeJob, ProcedureBodyBeginningWithABlock) {
    auto body_block = make_block("RC = 0", {make_proc_step("INBLK", "LEAF")});
    add(make_procedure("LEAF", {make_pgm_step("L", "X")}));
    add(make_procedure("P", {body_block, make_pgm_step("AFTER", "X")}));
    job.steps = {make_proc_step("S1", "P", {}, {make_dd("NEWDD", "N")})};
    auto out = explode();
    auto block = block_at(out->steps, 0);
    EXPECT_EQ(step_names(block->then_steps), (std::vector<std::string>{"S1.INBLK.L"}));
    // The procedure's first step is its first EXEC, inside the block: the
    // unqualified override goes there, and on into LEAF's first step.
    EXPECT_EQ(step_at(block->then_steps, 0)->dd_statements.at(0)->name, "NEWDD");
    EXPECT_TRUE(step_at(out->steps, 1)->dd_statements.empty());
    // The steps inside the body's block are steps the call made: listed too.
    EXPECT_EQ(out->explosion_map.at("S1").expanded_step_names, (std::vector<std::string>{"S1.INBLK", "S1.AFTER"}));
    EXPECT_EQ(out->explosion_map.at("S1.INBLK").proc_definition, "LEAF");
}

TEST_F(ExplodeJob, SharingProfileOfTheNewJob) {
    auto output = std::make_shared<OutputStatement>(OutputStatement{.name = "OUT1", .parameters = {}});
    auto proc_dd = make_dd("SYSUT2", "&HLQ..X");
    proc_dd->output_refs = {output};
    proc_dd->inline_data = "data";
    auto procedure = add(make_procedure("P", {make_pgm_step("A", "&PGM", {}, {proc_dd})},
                                        {{"PGM", text_value("IEBGENER")}, {"HLQ", text_value("H")}}));
    auto lent = make_dd("SYSIN", "LENT");
    auto invoking = make_proc_step("S1", "P", {{"HLQ", text_value("J")}}, {lent});
    auto member = make_dd("", "MEMBER");
    invoking->dd_overrides.insert_or_assign("A.EXTRA", make_dd("A.EXTRA", "EXTRA"));
    invoking->dd_override_members.insert_or_assign("A.EXTRA", std::vector{member});
    auto program_step = make_pgm_step("S0", "&SYSUID", {}, {make_dd("IN", "&HLQ")});
    auto block = make_block("RC = 0", {program_step});
    block->condition_ast = parse_condition("RC = 0");
    job.steps = {block, invoking};
    job.procedures = {procedure};
    job.conditionals = {block};
    job.set_statements.insert_or_assign("HLQ", "SETHLQ");
    job.exported_symbols = {"HLQ"};
    job.output_statements = {output};
    job.joblib_dds = {make_dd("JOBLIB", "LOAD.LIB")};
    job.warnings = {"parse warning"};
    job.unresolved_output_refs = {{.step_name = "S0", .ref_name = "X", .line_number = 3}};
    const std::string job_before = dump(job.steps);
    const std::string proc_before = dump(procedure->steps);

    auto out = explode();
    EXPECT_EQ(dump(job.steps), job_before);
    EXPECT_EQ(dump(procedure->steps), proc_before);
    EXPECT_EQ(proc_dd->dataset_name, "&HLQ..X");

    // Shallow copies: the same element objects.
    EXPECT_EQ(out->procedures, job.procedures);
    EXPECT_EQ(out->conditionals, job.conditionals);
    EXPECT_EQ(out->conditionals[0], block);
    EXPECT_EQ(out->set_statements, job.set_statements);
    EXPECT_EQ(out->exported_symbols, job.exported_symbols);
    // Deep copies: new objects with the same values.
    ASSERT_EQ(out->output_statements.size(), 1u);
    EXPECT_NE(out->output_statements[0], output);
    EXPECT_EQ(out->output_statements[0]->name, "OUT1");
    EXPECT_NE(out->joblib_dds[0], job.joblib_dds[0]);
    EXPECT_EQ(out->joblib_dds[0]->dataset_name, "LOAD.LIB");
    EXPECT_EQ(out->unresolved_output_refs, job.unresolved_output_refs);
    EXPECT_EQ(out->warnings, (std::vector<std::string>{"parse warning"}));

    // Clones: new steps, blocks and DDs; a block keeps its condition tree, a DD
    // its output references and in-stream data; lent DDs are deep copies.
    auto new_block = block_at(out->steps, 0);
    EXPECT_NE(new_block, block);
    EXPECT_EQ(new_block->condition_ast, block->condition_ast);
    auto s0 = step_at(new_block->then_steps, 0);
    EXPECT_NE(s0, program_step);
    EXPECT_EQ(s0->program, "TESTUSER");
    EXPECT_EQ(s0->dd_statements[0]->dataset_name, "SETHLQ");
    auto a = step_at(out->steps, 1);
    EXPECT_EQ(a->program, "IEBGENER");
    auto cloned_dd = a->dd_statements[0];
    EXPECT_NE(cloned_dd, proc_dd);
    EXPECT_EQ(cloned_dd->dataset_name, "J.X");
    EXPECT_EQ(cloned_dd->output_refs, proc_dd->output_refs);
    EXPECT_EQ(cloned_dd->inline_data, "data");
    EXPECT_NE(a->dd_statements.at(2), member);
    EXPECT_EQ(a->dd_statements[2]->dataset_name, "MEMBER");
    auto merged = a->get_dd("SYSIN");
    EXPECT_NE(merged, lent);
    merged->dataset_name = "CHANGED";
    EXPECT_EQ(lent->dataset_name, "LENT");

    // Expanding twice gives independent steps.
    auto again = explode();
    EXPECT_NE(step_at(again->steps, 1), a);
    EXPECT_NE(step_at(again->steps, 1)->dd_statements[0], cloned_dd);
}

// EXEC keyword overrides of a call to a compile-and-link procedure whose
// parameter REGION is also the name of an EXEC keyword.
struct KeywordCase {
    const char* name;
    ParamMap operands;  // of the invoking step S1 (line 3)
    const char* cob;    // COB's operands afterwards
    const char* lked;   // LKED's operands afterwards
    std::vector<std::string> warnings;
};

void PrintTo(const KeywordCase& c, std::ostream* out) { *out << c.name; }

class ExecKeywordOverride : public ExplodeJob, public ::testing::WithParamInterface<KeywordCase> {};

TEST_P(ExecKeywordOverride, AppliedToTheProcedureSteps) {
    const KeywordCase& c = GetParam();
    add(make_procedure("COMPILE",
                       {make_pgm_step("COB", "IGYCRCTL", {{"PARM", text_value("&OPT")}}),
                        make_pgm_step("LKED", "IEWL",
                                      {{"PARM", text_value("LET,SIZE=&REGION")}, {"COND", list_value({"4", "LT", "COB"})}})},
                       {{"OPT", text_value("LIST,MAP")}, {"REGION", text_value("0M")}}));
    job.steps = {make_proc_step("S1", "COMPILE", c.operands, {}, 3)};
    auto out = explode();
    EXPECT_EQ(dump_params(step_at(out->steps, 0)->parameters), c.cob);
    EXPECT_EQ(dump_params(step_at(out->steps, 1)->parameters), c.lked);
    EXPECT_EQ(out->warnings, c.warnings);
}

const char* const COB_AS_CODED = "{PARM=LIST,MAP;}";
const char* const LKED_AS_CODED = "{PARM=LET,SIZE=0M;COND=(4,LT,COB);}";

INSTANTIATE_TEST_SUITE_P(
    Cases, ExecKeywordOverride,
    ::testing::Values(
        KeywordCase{"QualifiedParmAndCond",
                    {{"PARM.COB", text_value("XREF,NOLIST")}, {"COND.LKED", list_value({"8", "LT"})}},
                    "{PARM=XREF,NOLIST;}", "{PARM=LET,SIZE=0M;COND=(8,LT);}", {}},
        KeywordCase{"UnqualifiedParmGoesToTheFirstStepOnly", {{"PARM", text_value("XREF")}}, "{PARM=XREF;}",
                    "{COND=(4,LT,COB);}", {}},
        KeywordCase{"UnqualifiedRegionGoesToEveryStepAndSetsNoSymbol", {{"REGION", text_value("4M")}},
                    "{PARM=LIST,MAP;REGION=4M;}", "{PARM=LET,SIZE=0M;COND=(4,LT,COB);REGION=4M;}", {}},
        KeywordCase{"AddedToOneStep", {{"TIME.LKED", list_value({"1", "30"})}}, COB_AS_CODED,
                    "{PARM=LET,SIZE=0M;COND=(4,LT,COB);TIME=(1,30);}", {}},
        KeywordCase{"EmptyValueRemoves", {{"PARM.COB", text_value("")}, {"COND", text_value("")}}, "{}",
                    "{PARM=LET,SIZE=0M;}", {}},
        KeywordCase{"StepFormWinsOverTheGeneralForm", {{"PARM.LKED", text_value("MAP")}, {"PARM", text_value("XREF")}},
                    "{PARM=XREF;}", "{COND=(4,LT,COB);PARM=MAP;}", {}},
        KeywordCase{"SymbolsResolvedWithTheCallScope",
                    {{"OPT", text_value("RENT")}, {"PARM.COB", text_value("&OPT,&SYSUID,&REGION")}},
                    "{PARM=RENT,TESTUSER,0M;}", LKED_AS_CODED, {}},
        KeywordCase{"ProcstepTheProcedureLacks",
                    {{"PARM.NOSUCH", text_value("X")}},
                    COB_AS_CODED,
                    LKED_AS_CODED,
                    {"Line 3: Step S1: PARM.NOSUCH override matches no step of procedure COMPILE; ignored"}},
        KeywordCase{"ProcstepTwoLevelsDown",
                    {{"REGION.COB.INNER", text_value("4M")}},
                    COB_AS_CODED,
                    LKED_AS_CODED,
                    {"Line 3: Step S1: REGION.COB.INNER override matches no step of procedure COMPILE; ignored"}}),
    [](const ::testing::TestParamInfo<KeywordCase>& info) { return std::string(info.param.name); });

// Keyword overrides name procedure steps wherever they stand, also inside the
// procedure's IF blocks; the first step is the first one coded.
TEST_F(ExplodeJob, KeywordOverridesReachStepsInsideBlocks) {
    add(make_procedure("P", {make_block("RC = 0", {make_pgm_step("A", "X")}),
                             make_pgm_step("B", "Y", {{"PARM", text_value("B")}})}));
    job.steps = {make_proc_step("S1", "P", {{"PARM", text_value("FIRST")}, {"REGION.A", text_value("2M")}})};
    auto out = explode();
    EXPECT_EQ(dump_params(step_at(block_at(out->steps, 0)->then_steps, 0)->parameters), "{PARM=FIRST;REGION=2M;}");
    EXPECT_EQ(dump_params(step_at(out->steps, 1)->parameters), "{}");
    EXPECT_TRUE(out->warnings.empty());
}

// A nested call applies its own keyword overrides, substituted once, with
// the symbols of the procedure that codes it; a keyword set on the nested
// invoking step by the outer call reaches the nested procedure's steps.
TEST_F(ExplodeJob, NestedCallsPassTheirOwnKeywordOverrides) {
    add(make_procedure("INNER", {make_pgm_step("RUN", "X", {{"PARM", text_value("INNERDEFAULT")}}),
                                 make_pgm_step("POST", "Y", {{"PARM", text_value("POST")}})}));
    add(make_procedure(
        "OUTER",
        {make_pgm_step("PREP", "Z"),
         make_proc_step("CALL", "INNER", {{"PARM.RUN", text_value("&LEVEL")}, {"PARM.POST", text_value("A&&B")}})},
        {{"LEVEL", text_value("OUTERVAL")}}));
    job.steps = {make_proc_step("S1", "OUTER",
                                {{"PARM", text_value("FIRST")},
                                 {"REGION", text_value("8M")},
                                 {"PARM.CALL.RUN", text_value("X")}},
                                {}, 1)};
    auto out = explode();
    EXPECT_EQ(step_names(out->steps), (std::vector<std::string>{"S1.PREP", "S1.CALL.RUN", "S1.CALL.POST"}));
    EXPECT_EQ(dump_params(step_at(out->steps, 0)->parameters), "{PARM=FIRST;REGION=8M;}");
    EXPECT_EQ(dump_params(step_at(out->steps, 1)->parameters), "{PARM=OUTERVAL;REGION=8M;}");
    // A written "&&" stays: PARM processing reads it as one "&".
    EXPECT_EQ(dump_params(step_at(out->steps, 2)->parameters), "{PARM=A&&B;REGION=8M;}");
    EXPECT_EQ(out->warnings, (std::vector<std::string>{
                                 "Line 1: Step S1: PARM.CALL.RUN override matches no step of procedure OUTER; ignored"}));
}

// Blocks nested as deep as job assembly allows, at every level of a chain of
// procedures as deep as the default depth limit allows.
TEST_F(ExplodeJob, DeepNestingOfBlocksAndProcedures) {
    constexpr int BLOCK_DEPTH = 255;
    auto nest = [](StepList innermost) {
        for (int i = 0; i < BLOCK_DEPTH; ++i) innermost = {make_block("RC = 0", std::move(innermost))};
        return innermost;
    };
    const int levels = ExplodeOptions{}.max_depth + 1;
    for (int level = 0; level < levels; ++level) {
        StepList inner = level + 1 < levels ? StepList{make_proc_step("C", "P" + std::to_string(level + 1))}
                                            : StepList{make_pgm_step("LEAF", "X")};
        add(make_procedure("P" + std::to_string(level), nest(std::move(inner))));
    }
    job.steps = nest({make_proc_step("S", "P0")});
    auto out = explode();
    ASSERT_EQ(step_names(out->steps).size(), 1u);
    std::string leaf = "S.";
    for (int level = 1; level < levels; ++level) leaf += "C.";
    EXPECT_EQ(step_names(out->steps)[0], leaf + "LEAF");
    EXPECT_EQ(out->explosion_map.size(), static_cast<std::size_t>(levels));
}

// z/OS nests procedures 15 levels deep: the defaults expand that many, and
// stop at one more.
TEST_F(ExplodeJob, DefaultDepthIsFifteenLevelsOfProcedures) {
    constexpr int LEVELS = 15;
    for (int level = 0; level <= LEVELS; ++level)
        add(make_procedure("P" + std::to_string(level), {make_proc_step("C", "P" + std::to_string(level + 1))}));
    add(make_procedure("P" + std::to_string(LEVELS), {make_pgm_step("LEAF", "X")}));
    job.steps = {make_proc_step("S", "P1")};
    EXPECT_EQ(explode()->explosion_map.size(), static_cast<std::size_t>(LEVELS));
    job.steps = {make_proc_step("S", "P0")};
    try {
        explode();
        FAIL() << "no error";
    } catch (const ExplosionDepthError& error) {
        EXPECT_EQ(error.depth(), LEVELS);
        EXPECT_EQ(error.max_depth(), LEVELS - 1);
    }
}

// ---------------------------------------------------------------------------
// Deep nests: expansion walks IF blocks and calls with work lists of its own.

// Runs `work` on a thread whose stack holds `stack_bytes`, as worker pools
// make them; an exception it throws is thrown again here.
void run_on_stack_of(std::size_t stack_bytes, const std::function<void()>& work) {
    struct Task {
        const std::function<void()>* work;
        std::exception_ptr error;
    } task{&work, nullptr};
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stack_bytes), 0);
    pthread_t thread;
    const int created = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            auto* running = static_cast<Task*>(argument);
            try {
                (*running->work)();
            } catch (...) {
                running->error = std::current_exception();
            }
            return nullptr;
        },
        &task);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(created, 0);
    pthread_join(thread, nullptr);
    if (task.error) std::rethrow_exception(task.error);
}

// 15 in-stream procedures, each calling the next inside 255 nested IF
// blocks: as deep as z/OS nests both, parsed and expanded on a 512 KiB stack.
TEST(ExplodeDeepNests, ParsedJobOnASmallStack) {
    constexpr int LEVELS = 15;
    constexpr int BLOCKS = 255;
    std::string jcl = "//DEEP JOB 1\n";
    for (int level = 1; level <= LEVELS; ++level) {
        jcl += "//P" + std::to_string(level) + " PROC\n";
        for (int i = 0; i < BLOCKS; ++i) jcl += "// IF (RC = " + std::to_string(i % 5) + ") THEN\n";
        jcl += level < LEVELS ? "//C EXEC P" + std::to_string(level + 1) + "\n" : std::string("//LEAF EXEC PGM=X\n");
        for (int i = 0; i < BLOCKS; ++i) jcl += "// ENDIF\n";
        jcl += "// PEND\n";
    }
    jcl += "//S EXEC P1\n";
    std::vector<std::string> names;
    std::size_t calls = 0;
    run_on_stack_of(512 * 1024, [&] {
        const std::shared_ptr<Job> job = parse_jcl(jcl);
        const std::shared_ptr<Job> expanded = explode_job(*job);
        names = step_names(expanded->steps);
        calls = expanded->explosion_map.size();
    });
    std::string leaf = "S.";
    for (int level = 1; level < LEVELS; ++level) leaf += "C.";
    EXPECT_EQ(names, std::vector<std::string>{leaf + "LEAF"});
    EXPECT_EQ(calls, static_cast<std::size_t>(LEVELS));
}

// `innermost` inside `depth` nested IF blocks, in then and else branches
// by turns.
std::shared_ptr<ConditionalBlock> nest_around(StepList innermost, int depth) {
    auto block = make_block("RC = 0", std::move(innermost));
    for (int i = 1; i < depth; ++i)
        block = i % 2 == 0 ? make_block("RC = 0", {std::move(block)}) : make_block("RC = 4", {}, {std::move(block)});
    return block;
}
constexpr int DEEP_NEST = 100'000;

// Built by hand far deeper than a parse allows, at job level and in a
// procedure's body, expanded on the main thread and then destroyed.
TEST_F(ExplodeJob, NestsFarDeeperThanAParseAllows) {
    add(make_procedure("P", {nest_around({make_pgm_step("LEAF", "X")}, DEEP_NEST)}));
    job.steps = {make_pgm_step("FIRST", "A"), nest_around({make_proc_step("S", "P")}, DEEP_NEST)};
    std::shared_ptr<Job> out = explode({.max_steps = 0});
    EXPECT_EQ(step_names(out->steps), (std::vector<std::string>{"FIRST", "S.LEAF"}));
    // The body's blocks are new: the procedure's own are left as they are.
    EXPECT_NE(block_at(out->steps, 1), block_at(job.steps, 1));
    out.reset();
}

// A chain of calls far longer than z/OS allows, when the caller lifts the
// depth limit: each level is a call, none a call frame, even on a 512 KiB
// stack. (The names of the steps grow with the depth: the chain is kept
// short enough for them.)
TEST_F(ExplodeJob, ChainOfCallsFarLongerThanZosAllows) {
    constexpr int LEVELS = 2'000;
    for (int level = 0; level < LEVELS; ++level)
        add(make_procedure("P" + std::to_string(level),
                           {level + 1 < LEVELS ? make_proc_step("C", "P" + std::to_string(level + 1))
                                               : make_pgm_step("LEAF", "X", {{"PARM", text_value("&SYSUID")}})}));
    job.steps = {make_proc_step("S", "P0")};
    std::shared_ptr<Job> out;
    run_on_stack_of(512 * 1024, [&] { out = explode({.max_depth = LEVELS}); });
    const auto steps = iter_execution_steps(out->steps);
    ASSERT_EQ(steps.size(), 1u);
    // A symbol the chain does not give is found below its every level.
    EXPECT_EQ(dump_params(steps[0]->parameters), "{PARM=TESTUSER;}");
    EXPECT_EQ(out->explosion_map.size(), static_cast<std::size_t>(LEVELS));
}

// ---------------------------------------------------------------------------
// A call whose procedure is not available

TEST_F(ExplodeJob, UnavailableCallKeptWithItsOverridesOnlyWhenAsked) {
    add(make_procedure("OUTER", {make_pgm_step("PREP", "X"), make_proc_step("CALL", "MISSING", {}, {}, 5)}));
    auto invoking = make_proc_step("S1", "OUTER", {{"HLQ", text_value("PAY")}}, {}, 3);
    invoking->dd_overrides.insert_or_assign("CALL.RUN.IN", make_dd("CALL.RUN.IN", "&HLQ..IN", 4));
    auto missing = make_proc_step("S2", "NOSUCH", {{"ENV", text_value("&HLQ")}}, {make_dd("SYSIN", "A.&HLQ")}, 9);
    missing->dd_overrides.insert_or_assign("STEP1.OUT", make_dd("STEP1.OUT", "&ENV..&DFLT..OUT", 10));
    job.steps = {invoking, missing};
    job.set_statements.insert_or_assign("HLQ", "SET");
    EXPECT_THROW(explode(), ProcedureNotFoundError);

    auto out = explode({.keep_unavailable_calls = true});
    EXPECT_EQ(step_names(out->steps), (std::vector<std::string>{"S1.PREP", "S1.CALL", "S2"}));
    // A nested call keeps the override forwarded to it, substituted with the
    // call that codes it; a job-level one its own DDs and overrides, as coded.
    auto call = step_at(out->steps, 1);
    EXPECT_EQ(call->procedure, "MISSING");
    ASSERT_EQ(call->dd_statements.size(), 1u);
    EXPECT_EQ(call->dd_statements[0]->name, "CALL.RUN.IN");
    EXPECT_EQ(call->dd_statements[0]->dataset_name, "PAY.IN");
    auto kept = step_at(out->steps, 2);
    ASSERT_EQ(kept->dd_statements.size(), 2u);
    EXPECT_EQ(kept->dd_statements[0]->dataset_name, "A.SET");
    // The call's own values come first; what only the procedure could define stays.
    EXPECT_EQ(kept->dd_statements[1]->name, "STEP1.OUT");
    EXPECT_EQ(kept->dd_statements[1]->dataset_name, "SET.&DFLT..OUT");
    EXPECT_EQ(out->warnings,
              (std::vector<std::string>{
                  "Line 5: Step S1.CALL: procedure MISSING is not available; the call is not expanded",
                  "Line 9: Step S2: procedure NOSUCH is not available; the call is not expanded"}));
    EXPECT_EQ(out->explosion_map.keys(), (std::vector<std::string>{"S1"}));
    // The input job's steps are not changed.
    EXPECT_EQ(missing->dd_statements.size(), 1u);
}

// The parsed job lists every DD coded under a call, its override DDs named
// as coded; with the procedure not available, the analyses read them there
// and in the job that expansion keeps.
TEST(UnavailableProcedure, OverrideDDsStayWhereTheAnalysesReadThem) {
    auto parsed = parse_jcl(testing::read_test_data("expansion/unavailable/job.jcl"));
    const ExplodeOptions options{.system_provider = std::make_shared<MockSystemSymbolProvider>()};
    try {
        explode_job(*parsed, options);
        FAIL() << "no error";
    } catch (const ProcedureNotFoundError& error) {
        EXPECT_EQ(error.proc_name(), "DSNTIAUL");
    }
    ExplodeOptions keep = options;
    keep.keep_unavailable_calls = true;
    std::shared_ptr<const Job> kept = explode_job(*parsed, keep);
    EXPECT_EQ(kept->warnings.size(), parsed->warnings.size() + 2);

    for (const std::shared_ptr<const Job>& job : {std::shared_ptr<const Job>(parsed), kept}) {
        auto unload = step_at(job->steps, 0);
        EXPECT_TRUE(unload->is_procedure());
        std::vector<std::string> names;
        for (const auto& dd : unload->dd_statements) names.push_back(dd->name);
        EXPECT_EQ(names, (std::vector<std::string>{"DSNTIAUL.SYSREC00", "DSNTIAUL.SYSIN"}));

        const auto sql = detect_sql_in_job(*job);
        ASSERT_EQ(sql.size(), 1u);
        ASSERT_EQ(sql[0].sql_statements.size(), 1u);
        EXPECT_EQ(std::get<0>(sql[0].sql_statements[0]), "SELECT");
        EXPECT_EQ(std::get<2>(sql[0].sql_statements[0]), "DSNTIAUL.SYSIN");

        const auto lifecycle = analyze_dataset_timeline(*job);
        ASSERT_TRUE(lifecycle.contains("&&T"));
        const auto& events = lifecycle.at("&&T");
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].dd_name, "DSNTIAUL.SYSREC00");
        EXPECT_EQ(events[0].action, "ALLOCATE");
        EXPECT_EQ(events[1].dd_name, "STEP1.IN");

        bool unit_seen = false;
        for (const auto& finding : LintRunner().run(job))
            unit_seen |= finding.code == "JCL-LINT-002" && finding.message.find("DSNTIAUL.SYSREC00") != std::string::npos;
        EXPECT_TRUE(unit_seen);
        for (const auto& finding : validate_job_structure(*job))
            EXPECT_EQ(finding.message.find("DSNTIAUL"), std::string::npos) << finding.message;
    }
}

// An override that makes the DD sysout or in-stream leaves no DISP, UNIT,
// SPACE or VOL of the procedure's, and no dataset in the lifecycle: a name
// coded with SYSOUT only names the sysout data set.
TEST(SourceOverride, SysoutAndInStreamDropWhatTheyExclude) {
    auto parsed = parse_jcl(testing::read_test_data("expansion/source_overrides/job.jcl"));
    std::shared_ptr<const Job> out =
        explode_job(*parsed, {.system_provider = std::make_shared<MockSystemSymbolProvider>()});
    auto step = step_at(out->steps, 0);
    ASSERT_EQ(step->dd_statements.size(), 3u);
    const DDStatement& audit = *step->dd_statements[0];
    EXPECT_EQ(audit.parameters.keys(), (std::vector<std::string>{"SYSOUT"}));
    EXPECT_FALSE(audit.dataset_name.has_value());
    EXPECT_FALSE(audit.disposition.has_value());
    const DDStatement& sysin = *step->dd_statements[1];
    EXPECT_EQ(sysin.inline_data, "  UPDATE ALL");
    EXPECT_FALSE(sysin.parameters.contains("DISP"));
    EXPECT_FALSE(sysin.disposition.has_value());
    EXPECT_FALSE(sysin.dataset_name.has_value());
    const DDStatement& report = *step->dd_statements[2];
    EXPECT_EQ(report.parameters.keys(), (std::vector<std::string>{"DSN", "SYSOUT"}));
    EXPECT_EQ(report.dataset_name, "REPORT.LIST");
    EXPECT_FALSE(report.disposition.has_value());

    EXPECT_TRUE(analyze_dataset_timeline(*out).empty());
    for (const auto& finding : LintRunner().run(out))
        EXPECT_TRUE(finding.code != "JCL-LINT-002" && finding.code != "JCL-LINT-003") << finding.message;
}

// ---------------------------------------------------------------------------
// Default limits: small hostile jobs stop early with a typed error.

std::string repeated(const std::string& line, int count, const std::string& label) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "//" + label + std::to_string(i) + " " + line + "\n";
    return text;
}

// The message of the JCLStructureError that expanding `text` with the default
// options raises, or "" when it raises none.
std::string default_expansion_error(const std::string& text) {
    auto job = parse_jcl(text);
    try {
        explode_job(*job, {.system_provider = std::make_shared<MockSystemSymbolProvider>()});
    } catch (const JCLStructureError& error) {
        return error.what();
    }
    return "";
}

// Three levels that each call the next 99 times, ten steps in the last:
// millions of steps without a cap.
TEST(DefaultLimits, FanOutOfCallsStopsAtTheStepCap) {
    const std::string text = "//FAN JOB\n//L3 PROC\n" + repeated("EXEC PGM=IEFBR14", 10, "S") +
                             "// PEND\n//L2 PROC\n" + repeated("EXEC L3", 99, "C") + "// PEND\n//L1 PROC\n" +
                             repeated("EXEC L2", 99, "C") + "// PEND\n" + repeated("EXEC L1", 99, "J");
    const std::string error = default_expansion_error(text);
    EXPECT_TRUE(error.starts_with("Procedure explosion produced more than " +
                                  std::to_string(ExplodeOptions{}.max_steps) + " steps"))
        << error;
}

const std::string SIZE_LIMIT_MESSAGE =
    "Procedure explosion produced more than " + std::to_string(MAX_EXPANDED_SIZE) + " bytes";

// A SET chain doubles a value to about 1 MB; a procedure step uses it in ten
// DDs, and the job calls the procedure 300 times.
TEST(DefaultLimits, LongSymbolInManyCallsStopsAtTheSizeLimit) {
    std::string text = "//BIG JOB\n// SET A0=" + std::string(60, 'X') + "\n";
    for (int i = 1; i <= 14; ++i)
        text += "// SET A" + std::to_string(i) + "=&A" + std::to_string(i - 1) + "&A" + std::to_string(i - 1) + "\n";
    text += "//P PROC\n//S EXEC PGM=IEFBR14\n" + repeated("DD DSN=&A14,DISP=SHR", 10, "D") + "// PEND\n" +
            repeated("EXEC P", 300, "C");
    const std::string error = default_expansion_error(text);
    EXPECT_TRUE(error.starts_with(SIZE_LIMIT_MESSAGE)) << error;
}

// A procedure step of a hundred DDs with sixty operands each, called 300
// times: under the DD cap, gigabytes without a bound on the size.
TEST(DefaultLimits, WideDDsStopAtTheSizeLimit) {
    std::string dd = "DD DSN=WIDE.DATA,";
    for (int i = 0; i < 60; ++i) {
        dd += "K" + std::to_string(i) + "=V" + (i + 1 < 60 ? "," : "");
        if (i % 8 == 7 && i + 1 < 60) dd += "\n//             ";
    }
    const std::string text = "//WIDE JOB\n//W PROC\n//S EXEC PGM=IEFBR14\n" + repeated(dd, 100, "D") +
                             "// PEND\n" + repeated("EXEC W", 300, "C");
    ASSERT_LT(text.size(), 100'000u);
    const std::string error = default_expansion_error(text);
    EXPECT_TRUE(error.starts_with(SIZE_LIMIT_MESSAGE)) << error;
}

}  // namespace
}  // namespace tarnwick
