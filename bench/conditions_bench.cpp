// Feasibility analysis of a job with 50 IF blocks, each preceded by 8 named
// steps in its own step list, so that every block is judged over a full window
// of 8 step names.
#include <benchmark/benchmark.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "tarnwick/conditions/cond_logic.hpp"
#include "tarnwick/conditions/rc_paths.hpp"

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

// Conditions that name the oldest step of the window and are never true:
// every return code of that step is tried.
void BM_Feasibility_OldestNeverTrue(benchmark::State& state) {
    const Job job = make_job([](int b) { return joined({"(", step_name(b, 0), ".RC GT 4095)"}); });
    run(state, job);
}
BENCHMARK(BM_Feasibility_OldestNeverTrue)->Unit(benchmark::kMillisecond);

// Unqualified return-code tests that are never true: every return code of all
// 8 window steps is tried (two codes tell 4095 apart: 2^8 combinations per block).
void BM_Feasibility_UnqualifiedNeverTrue(benchmark::State& state) {
    const Job job = make_job([](int) { return std::string("(RC GT 4095)"); });
    run(state, job);
}
BENCHMARK(BM_Feasibility_UnqualifiedNeverTrue)->Unit(benchmark::kMillisecond);

}  // namespace
