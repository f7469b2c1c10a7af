// Scaling of the checks on inputs built to grow one dimension: each benchmark
// runs at N and 8N, so that the ratio of the two times shows the growth (near
// 8 when the work is linear). The jobs are built in memory, as expansion
// leaves them; only the check is timed.
//
// BM_TemporariesInOneStep/<N>   one step creating N temporaries &&Tnnn:
//                               validate_data_dependencies.
// BM_NestedBranchTemporaries/<N> N procedure bodies of 250 nested IF/THEN/ELSE
//                               levels, each THEN creating the same 20
//                               temporaries: validate_data_dependencies.
// BM_DeepLifecycle/<N>          IF/THEN/ELSE blocks nested N deep, one step
//                               per level opening and cataloging datasets:
//                               validate_dataset_timeline.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <variant>

#include "tarnwick/checks/dataset_timeline.hpp"
#include "tarnwick/checks/validators.hpp"

namespace {

using namespace tarnwick;

// A prefix followed by a number, built by appending (g++ 12 warns falsely on
// concatenations of temporaries).
std::string numbered(const char* prefix, int n) {
    std::string out = prefix;
    out += std::to_string(n);
    return out;
}

std::shared_ptr<DDStatement> dd(std::string name, std::string dsn, const char* disp) {
    return std::make_shared<DDStatement>(
        DDStatement{.name = std::move(name), .dataset_name = std::move(dsn), .disposition = ParamValue(disp)});
}

std::shared_ptr<Step> step(std::string name) {
    return std::make_shared<Step>(Step{.name = std::move(name), .program = "IEFBR14"});
}

// Releases nested blocks level by level, sparing the destructors a deep recursion.
void release(Job& job) {
    while (!job.steps.empty()) {
        StepList rest;
        for (const auto& entry : job.steps)
            if (const auto* block = std::get_if<std::shared_ptr<ConditionalBlock>>(&entry)) {
                for (StepList* branch : {&(*block)->then_steps, &(*block)->else_steps}) {
                    rest.insert(rest.end(), branch->begin(), branch->end());
                    branch->clear();
                }
            }
        job.steps = std::move(rest);
    }
}

void BM_TemporariesInOneStep(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    Job job;
    auto only = step("S");
    for (int i = 0; i < n; ++i) only->add_dd(dd(numbered("D", i), numbered("&&T", i), "(NEW,PASS)"));
    job.add_step(only);
    for (auto _ : state) benchmark::DoNotOptimize(validate_data_dependencies(job).size());
}

void BM_NestedBranchTemporaries(benchmark::State& state) {
    constexpr int LEVELS = 250;
    constexpr int TEMPORARIES = 20;
    Job job;
    for (int p = 0; p < state.range(0); ++p) {
        StepList* list = &job.steps;
        for (int level = 0; level < LEVELS; ++level) {
            auto block = std::make_shared<ConditionalBlock>();
            std::string name = numbered("P", p);
            name += numbered("L", level);
            auto creator = step(std::move(name));
            for (int t = 0; t < TEMPORARIES; ++t) creator->add_dd(dd("T", numbered("&&T", t), "(NEW,PASS)"));
            block->add_then_step(creator);
            block->add_else_step(step("E"));
            list->push_back(block);
            list = &block->then_steps;
        }
    }
    std::size_t findings = 0;
    for (auto _ : state) benchmark::DoNotOptimize(findings = validate_data_dependencies(job).size());
    state.counters["findings"] = static_cast<double>(findings);
    release(job);
}

void BM_DeepLifecycle(benchmark::State& state) {
    Job job;
    StepList* list = &job.steps;
    for (int level = 0; level < state.range(0); ++level) {
        auto each = step(numbered("S", level));
        each->add_dd(dd("IN", "MY.SHARED", "SHR"));
        each->add_dd(dd("OUT", numbered("MY.OUT", level % 16), "(NEW,CATLG)"));
        auto block = std::make_shared<ConditionalBlock>();
        list->push_back(each);
        list->push_back(block);
        list = level % 2 ? &block->else_steps : &block->then_steps;
    }
    std::size_t findings = 0;
    for (auto _ : state) benchmark::DoNotOptimize(findings = validate_dataset_timeline(job).size());
    state.counters["findings"] = static_cast<double>(findings);
    release(job);
}

}  // namespace

BENCHMARK(BM_TemporariesInOneStep)->Arg(20000)->Arg(160000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NestedBranchTemporaries)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeepLifecycle)->Arg(10000)->Arg(80000)->Unit(benchmark::kMillisecond);
