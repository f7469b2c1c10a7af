/*
 * Checks how a procedure's body is expanded into the steps of a calling step, how circular calls
 * are refused and how an explosion record is turned into text. The expansion tests build a
 * procedure and an invoking step in memory, pass them with a symbol scope to
 * expand_proc_invocation, and inspect the returned list through helpers such as step_names and
 * step_at. Names, substituted operands, warnings and the independence of the clones from their
 * source are compared exactly. The remaining tests call the cycle check and the record formatters
 * directly, with no expansion involved.
 */
#include "tarnwick/expansion/explosion.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "explosion_test_helpers.hpp"
#include "support/log_capture.hpp"
#include "tarnwick/conditions/cond_logic.hpp"
#include "tarnwick/expansion/symbol_providers.hpp"
#include "tarnwick/model/errors.hpp"

namespace tarnwick {
namespace {

using namespace testing;

// ---------------------------------------------------------------------------
// Procedure instantiation

TEST(ExpandProcInvocation, NamesMarksAndPrefix) {
    // The third step has no name, so its expanded name is the prefix alone: "S1", with no trailing
    // period.
    auto procedure = make_procedure("P", {make_pgm_step("A", "PA"), make_pgm_step("B", "PB"), make_pgm_step("", "PC")});
    SymbolScope scope;
    auto named = make_proc_step("S1", "P");
    StepList out = expand_proc_invocation(*named, *procedure, {}, scope);
    EXPECT_EQ(step_names(out), (std::vector<std::string>{"S1.A", "S1.B", "S1"}));
    for (const auto& step : iter_execution_steps(out)) {
        EXPECT_TRUE(step->is_exploded);
        EXPECT_EQ(step->original_proc_call, "S1");
    }
    // A call without a name falls back to the prefix PROC, yet original_proc_call stays empty, so
    // the fallback is never recorded as if it had been coded.
    auto unnamed = make_proc_step("", "P");
    out = expand_proc_invocation(*unnamed, *procedure, {}, scope);
    EXPECT_EQ(step_names(out), (std::vector<std::string>{"PROC.A", "PROC.B", "PROC"}));
    EXPECT_EQ(step_at(out, 0)->original_proc_call, "");
    // An explicit prefix takes the place of the call's own name, S1, in each expanded name.
    out = expand_proc_invocation(*named, *procedure, {}, scope, "PFX");
    EXPECT_EQ(step_names(out), (std::vector<std::string>{"PFX.A", "PFX.B", "PFX"}));
}

TEST(ExpandProcInvocation, ScopeLayersAndWhatStaysUnsubstituted) {
    // In "&HLQ..DATA" the first period ends the symbol name and the second is kept, giving
    // PROD.DATA. The trailing 7 is the line number that the warning for &MEM reports.
    auto body = make_pgm_step("A", "&PGM",
                              {{"PARM", text_value("&P1,&P2,&P3,&SYSUID")}, {"SPACE", text_value("&SP")}},
                              {make_dd("OUT", "&HLQ..DATA(&MEM)", 7)});
    auto nested = make_proc_step("N", "&INNER", {{"X", text_value("&P1")}});
    const auto nested_override = make_dd("RUN.IN", "&HLQ..&P1", 8);
    nested->dd_overrides.insert_or_assign("RUN.IN", nested_override);
    auto empty_program = make_pgm_step("E", "");
    auto procedure = make_procedure("P", {body, nested, empty_program},
                                    {{"P1", text_value("dflt1")}, {"P2", text_value("dflt2")},
                                     {"SP", list_value({"TRK", "(1,1)"})}});
    // Each symbol tests one layer: P1 comes from the call over the default dflt1, P2 from the
    // procedure's default over set2, P3 from proc_params over set3, and SYSUID from the system
    // provider.
    SymbolScope scope{.set_symbols = {{"P2", "set2"}, {"P3", "set3"}, {"HLQ", "PROD"}, {"PGM", "IEFBR14"}},
                      .proc_params = {{"P3", text_value("outer-scope")}},
                      .system_provider = std::make_shared<MockSystemSymbolProvider>()};
    std::vector<std::string> warnings;
    auto invoking = make_proc_step("S1", "P");
    StepList out = expand_proc_invocation(*invoking, *procedure, {{"P1", text_value("exec1")}}, scope, std::nullopt,
                                          false, &warnings);
    auto a = step_at(out, 0);
    EXPECT_EQ(a->program, "IEFBR14");
    // The scope is the level that made the call: its default of P3 reaches
    // the body, which neither the call nor the procedure gives P3.
    EXPECT_EQ(std::get<std::string>(a->parameters.at("PARM")), "exec1,dflt2,outer-scope,TESTUSER");
    // A list value put into text is written in parentheses with commas, so TRK and (1,1) become
    // (TRK,(1,1)).
    EXPECT_EQ(std::get<std::string>(a->parameters.at("SPACE")), "(TRK,(1,1))");
    EXPECT_EQ(a->dd_statements[0]->dataset_name, "PROD.DATA(&MEM)");
    // Warnings follow body order, and the step is reported under its expanded name, S1.N.
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Line 7: DD OUT: unresolved symbol &MEM in '&HLQ..DATA(&MEM)' left as written",
                            "Line 0: Step S1.N: unresolved symbol &INNER in '&INNER' left as written"}));
    auto n = step_at(out, 1);
    EXPECT_EQ(n->procedure, "&INNER");  // substituted like any operand; INNER is undefined here
    EXPECT_EQ(std::get<std::string>(n->parameters.at("X")), "exec1");
    // An override the body codes for its nested call takes the body's symbols.
    EXPECT_EQ((*n->dd_overrides.find("RUN.IN"))->dataset_name, "PROD.exec1");
    // The source override must keep its symbols, because the same procedure may be expanded again
    // with other values.
    EXPECT_EQ(nested_override->dataset_name, "&HLQ..&P1");
    EXPECT_EQ(step_at(out, 2)->program, "");

    // With the argument before the warnings list set to true, an unresolved symbol throws instead
    // of being left as written; the empty scope gives &PGM no value.
    EXPECT_THROW(expand_proc_invocation(*invoking, *procedure, {}, SymbolScope{}, std::nullopt, true),
                 UndefinedSymbolError);
}

TEST(ExpandProcInvocation, BlocksClonedWithTheirConditionTree) {
    auto inner = make_block("RC = 0", {make_pgm_step("C", "PC")});
    auto block = make_block("RC < 4", {make_pgm_step("A", "PA"), inner}, {make_pgm_step("B", "PB")});
    block->condition_ast = parse_condition("RC < 4");
    // Stops here on null, since two null trees would let the later equality check pass without
    // proving anything.
    ASSERT_NE(block->condition_ast, nullptr);
    auto procedure = make_procedure("P", {block});
    auto invoking = make_proc_step("S1", "P");
    StepList out = expand_proc_invocation(*invoking, *procedure, {}, SymbolScope{});
    auto clone = block_at(out, 0);
    EXPECT_NE(clone, block);
    EXPECT_EQ(clone->condition, "RC < 4");
    EXPECT_EQ(clone->condition_ast, block->condition_ast);
    EXPECT_NE(block_at(clone->then_steps, 1), inner);
    // Names are collected through nested blocks, then-steps before else-steps, so C from the inner
    // block precedes B.
    EXPECT_EQ(step_names(out), (std::vector<std::string>{"S1.A", "S1.C", "S1.B"}));
}

TEST(DetectCircularRefs, CaseInsensitiveNamesAsWritten) {
    EXPECT_NO_THROW(detect_circular_refs("C", {"A", "B"}));
    try {
        // The match ignores case, but the error keeps the caller's spelling and appends it to the
        // chain, giving A, B, a.
        detect_circular_refs("a", {"A", "B"});
        // Without this, a call that failed to throw would skip the handler and the test would
        // pass.
        FAIL() << "no error";
    } catch (const CircularProcedureError& error) {
        EXPECT_EQ(error.proc_name(), "a");
        EXPECT_EQ(error.call_chain(), (std::vector<std::string>{"A", "B", "a"}));
    }
    // The chain is empty here, so the match can come only from the optional set, whose upper-case
    // X is found for "x".
    const std::unordered_set<std::string> upper{"X"};
    EXPECT_THROW(detect_circular_refs("x", {}, &upper), CircularProcedureError);
}

// ---------------------------------------------------------------------------
// Records

TEST(ExplosionRecord, TimestampTextAndJson) {
    using namespace std::chrono;
    const LocalTimestamp whole = local_days{2025y / December / 9} + 14h + 30min + 5s;
    EXPECT_EQ(iso_timestamp(whole), "2025-12-09T14:30:05");
    // A nonzero fraction is padded to six digits, so 500 microseconds become .000500; a whole
    // second has no fraction at all.
    EXPECT_EQ(iso_timestamp(whole + 500us), "2025-12-09T14:30:05.000500");
    EXPECT_EQ(iso_timestamp(whole + 123456us), "2025-12-09T14:30:05.123456");

    // The quote inside the step name separates the two formats: JSON escapes it, while to_string
    // wraps the name in single quotes and leaves it bare.
    ExplosionRecord record{.step_name = "S\"1",
                           .proc_name = "P",
                           .parameters = {{"A", text_value("x")}, {"L", list_value({"1", "2"})}},
                           .depth = 2,
                           .timestamp = whole,
                           .expanded_steps = {}};
    EXPECT_EQ(to_json(record),
              "{\"step_name\": \"S\\\"1\", \"proc_name\": \"P\", \"parameters\": {\"A\": \"x\", \"L\": [\"1\", \"2\"]}, "
              "\"depth\": 2, \"timestamp\": \"2025-12-09T14:30:05\", \"expanded_steps\": []}");
    EXPECT_EQ(to_string(record),
              "ExplosionRecord(step_name='S\"1', proc_name='P', parameters={'A': 'x', 'L': ['1', '2']}, depth=2, "
              "timestamp=2025-12-09T14:30:05, expanded_steps=[])");
    ExplosionRecord same = record;
    EXPECT_EQ(same, record);
}

}  // namespace
}  // namespace tarnwick
