// Feasibility analysis of a job with 50 IF blocks, each preceded by 8 named
// steps in its own step list, so that every block is judged over a full window
// of 8 step names; of one never-true block over a growing number of steps; and
// of expanded jobs whose blocks are copied by procedure calls (N and 8N copies),
// which all share the budget of one call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "tarnwick/conditions/cond_logic.hpp"
#include "tarnwick/conditions/rc_paths.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/parse.hpp"

namespace {

using namespace tarnwick;

constexpr int BLOCKS = 50;
constexpr int WINDOW = 8;

// Built by appending: g++ 12 reports a false -Wrestrict for "literal" + std::string.
std::string joined(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) out += part;
    return out;
}

std::string step_name(int block, int i) { return joined({"S", std::to_string(block), "X", std::to_string(i)}); }

// `condition(b)` is the condition text of block b, which may name the block's
// steps through step_name(b, 0..7).
Job make_job(const std::function<std::string(int)>& condition) {
    Job job;
    for (int b = 0; b < BLOCKS; ++b) {
        for (int i = 0; i < WINDOW; ++i) {
            auto step = std::make_shared<Step>();
            step->name = step_name(b, i);
            job.steps.push_back(step);
        }
        auto then_step = std::make_shared<Step>();
        then_step->name = joined({"T", std::to_string(b)});
        auto else_step = std::make_shared<Step>();
        else_step->name = joined({"E", std::to_string(b)});
        auto block = std::make_shared<ConditionalBlock>();
        block->condition = condition(b);
        block->condition_ast = parse_condition(block->condition);
        block->line_number = b + 1;
        block->then_steps.push_back(then_step);
        block->else_steps.push_back(else_step);
        job.steps.push_back(block);
    }
    return job;
}

void run(benchmark::State& state, const Job& job) {
    for (auto _ : state) benchmark::DoNotOptimize(compute_feasible_paths(job));
    state.SetItemsProcessed(state.iterations() * BLOCKS);
}

// Typical conditions: a few named return-code and abend tests, decided early.
void BM_Feasibility_NamedTests(benchmark::State& state) {
    const Job job = make_job([](int b) {
        const int i = b % WINDOW;
        return joined({"(", step_name(b, i), ".RC GT 4 & ", step_name(b, (i + 3) % WINDOW), ".RC LT 8) | ",
                       step_name(b, (i + 5) % WINDOW), ".ABEND"});
    });
    run(state, job);
}
BENCHMARK(BM_Feasibility_NamedTests)->Unit(benchmark::kMillisecond);

// Conditions that name the oldest step of the window and are never true.
void BM_Feasibility_OldestNeverTrue(benchmark::State& state) {
    const Job job = make_job([](int b) { return joined({"(", step_name(b, 0), ".RC GT 4095)"}); });
    run(state, job);
}
BENCHMARK(BM_Feasibility_OldestNeverTrue)->Unit(benchmark::kMillisecond);

// Unqualified return-code tests that are never true: a bound on each of the 8 window steps.
void BM_Feasibility_UnqualifiedNeverTrue(benchmark::State& state) {
    const Job job = make_job([](int) { return std::string("(RC GT 4095)"); });
    run(state, job);
}
BENCHMARK(BM_Feasibility_UnqualifiedNeverTrue)->Unit(benchmark::kMillisecond);

// Steps S1..Sn, then one block with `condition`.
Job steps_then_block(int steps, const std::string& condition) {
    Job job;
    for (int i = 1; i <= steps; ++i) {
        auto step = std::make_shared<Step>();
        step->name = joined({"S", std::to_string(i)});
        job.steps.push_back(step);
    }
    auto block = std::make_shared<ConditionalBlock>();
    block->condition = condition;
    block->condition_ast = parse_condition(condition);
    block->then_steps.push_back(std::make_shared<Step>());
    job.steps.push_back(block);
    return job;
}

// N steps, then one block whose condition holds every step to one of 4 codes
// and asks for a highest code above them all: never true.
Job never_true_over_steps(int steps) {
    std::string condition = "(";
    for (int i = 1; i <= steps; ++i) {
        const std::string test = joined({"S", std::to_string(i), ".RC = "});
        condition += joined({"(", test, std::to_string(i % 8), " | ", test, std::to_string(i % 8 + 8), " | ", test,
                             std::to_string(i % 8 + 16), " | ", test, std::to_string(i % 8 + 24), ") & "});
    }
    return steps_then_block(steps, condition + "RC > 31)");
}

void BM_Feasibility_NeverTrueOverSteps(benchmark::State& state) {
    const Job job = never_true_over_steps(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(compute_feasible_paths(job));
}
BENCHMARK(BM_Feasibility_NeverTrueOverSteps)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

// A condition of about 100 KB: 2,000 groups, each holding one of 8 steps to
// one of 4 codes, in nested parentheses, and a highest code above them all.
void BM_Feasibility_LargeNeverTrue(benchmark::State& state) {
    std::string condition = "(";
    for (int chunk = 0; chunk < 40; ++chunk) {
        condition += chunk == 0 ? "(" : " & (";
        for (int g = 0; g < 50; ++g) {
            const std::string test = joined({"S", std::to_string((chunk + g) % 8 + 1), ".RC = "});
            condition += joined({g == 0 ? "(" : " & (", test, std::to_string(g % 30), " | ", test,
                                 std::to_string(g % 30 + 1), " | ", test, std::to_string(g % 30 + 2), " | ", test,
                                 std::to_string(g % 30 + 3), ")"});
        }
        condition += ")";
    }
    condition += " & RC > 40)";
    const Job job = steps_then_block(8, condition);
    if (!std::get<std::shared_ptr<ConditionalBlock>>(job.steps.back())->condition_ast)
        state.SkipWithError("condition not parsed");
    for (auto _ : state) benchmark::DoNotOptimize(compute_feasible_paths(job));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(condition.size()));
}
BENCHMARK(BM_Feasibility_LargeNeverTrue)->Unit(benchmark::kMillisecond);

// Nine codes that eight steps must all hold between them: never true, and
// more work than the whole budget to tell.
std::string budget_spending_condition() {
    std::string condition = "(";
    for (int code = 1; code <= 9; ++code) {
        condition += code == 1 ? "(" : " & (";
        for (int i = 1; i <= 8; ++i)
            condition += joined({i == 1 ? "S" : " | S", std::to_string(i), ".RC = ", std::to_string(code)});
        condition += ")";
    }
    return condition + ")";
}

void BM_Feasibility_BudgetSpent(benchmark::State& state) {
    const Job job = steps_then_block(8, budget_spending_condition());
    for (auto _ : state) benchmark::DoNotOptimize(compute_feasible_paths(job));
}
BENCHMARK(BM_Feasibility_BudgetSpent)->Unit(benchmark::kMillisecond);

// A job that calls procedure `name` (of `body`) `calls` times, parsed and expanded.
std::shared_ptr<Job> expanded_calls(const std::string& name, const std::string& body, int calls) {
    std::string jcl = joined({"//COPIES JOB (ACCT),'COPIES',CLASS=A\n//", name, " PROC\n", body, "// PEND\n"});
    for (int i = 1; i <= calls; ++i) jcl += joined({"//C", std::to_string(i), " EXEC ", name, "\n"});
    return explode_job(*parse_jcl(jcl), {.max_steps = 1'000'000});
}

// Also counts the work charged per call, and whether it spent the whole budget.
void run_expanded(benchmark::State& state, const Job& job) {
    for (auto _ : state) {
        WorkBudget budget;
        budget.set_cap(Work::FEASIBILITY_UNITS, MAX_FEASIBILITY_WORK);
        benchmark::DoNotOptimize(compute_feasible_paths(job, std::nullopt, true, budget));
        state.counters["work"] = static_cast<double>(budget.spent(Work::FEASIBILITY_UNITS));
        state.counters["spent"] = budget.exhausted(Work::FEASIBILITY_UNITS) ? 1 : 0;
    }
}

// The budget-spending block in a procedure called N times.
void BM_Feasibility_SpendingBlockCalled(benchmark::State& state) {
    std::string body;
    for (int i = 1; i <= 8; ++i) body += joined({"//S", std::to_string(i), " EXEC PGM=IEFBR14\n"});
    body += joined({"// IF ", budget_spending_condition(), " THEN\n//T EXEC PGM=IEFBR14\n// ENDIF\n"});
    run_expanded(state, *expanded_calls("SPEND", body, static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Feasibility_SpendingBlockCalled)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);

// 50 never-true IF blocks in a procedure called N times: 50N blocks, each decided.
void BM_Feasibility_BlocksCopiedByCalls(benchmark::State& state) {
    std::string body = "//S1 EXEC PGM=IEFBR14\n";
    for (int i = 0; i < 50; ++i) body += "// IF (S1.RC > 4095 | RC > 4095) THEN\n//T EXEC PGM=IEFBR14\n// ENDIF\n";
    run_expanded(state, *expanded_calls("MANY", body, static_cast<int>(state.range(0))));
}
BENCHMARK(BM_Feasibility_BlocksCopiedByCalls)->Arg(100)->Arg(800)->Unit(benchmark::kMillisecond);

}  // namespace
