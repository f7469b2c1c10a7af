// Expansion of a generated job: N job steps each invoke OUTER (one program
// step and two invocations of INNER), with EXEC overrides, a qualified, a
// forwarded three-part and an unqualified DD override. Reports the time per
// produced step, which should not grow with N.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/expansion/symbol_providers.hpp"
#include "tarnwick/libraries/proc_source.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/parse.hpp"

namespace tarnwick {
namespace {

// Every size is measured with warm memory: freed pages stay mapped between
// iterations, so that the large sizes are not charged for faulting in again
// the pages that glibc would hand back to the kernel after each iteration.
const bool KEEP_FREED_MEMORY = [] {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_MAX, 0);
    return true;
}();

std::shared_ptr<DDStatement> dd(std::string name, std::string dsn, std::string disp = "SHR") {
    auto statement = std::make_shared<DDStatement>();
    statement->name = std::move(name);
    statement->dataset_name = dsn;
    statement->disposition = ParamValue(disp);
    statement->parameters.insert_or_assign("DSN", ParamValue(dsn));
    statement->parameters.insert_or_assign("DISP", ParamValue(disp));
    return statement;
}

std::shared_ptr<Step> step(std::string name, std::optional<std::string> program, std::optional<std::string> procedure,
                           ParamMap parameters = {}) {
    auto s = std::make_shared<Step>();
    s->name = std::move(name);
    s->program = std::move(program);
    s->procedure = std::move(procedure);
    s->parameters = std::move(parameters);
    return s;
}

std::shared_ptr<Job> generated_job(int invocations) {
    auto job = std::make_shared<Job>();
    job->name = "BENCHJOB";
    job->set_statements.insert_or_assign("ENV", "PROD");
    job->set_statements.insert_or_assign("MEM", "MEMBER1");

    auto inner = std::make_shared<Procedure>();
    inner->name = "INNER";
    inner->parameters.insert_or_assign("DSN", ParamValue(std::string("DEFAULT.DSN")));
    auto run = step("RUN", "IEBGENER", std::nullopt, {{"PARM", ParamValue(std::string("&ENV,&DSN"))}});
    run->dd_statements = {dd("SYSUT1", "&DSN"), dd("SYSUT2", "&ENV..OUT(&MEM)", "(NEW,CATLG)"),
                          dd("SYSPRINT", "&SYSUID..LIST")};
    inner->steps = {run};

    auto outer = std::make_shared<Procedure>();
    outer->name = "OUTER";
    outer->parameters.insert_or_assign("HLQ", ParamValue(std::string("TEST")));
    auto prep = step("PREP", "IEFBR14", std::nullopt);
    prep->dd_statements = {dd("DD1", "&HLQ..WORK", "(MOD,DELETE)")};
    outer->steps = {prep, step("CALL1", std::nullopt, "INNER", {{"DSN", ParamValue(std::string("&HLQ..IN1"))}}),
                    step("CALL2", std::nullopt, "INNER", {{"DSN", ParamValue(std::string("&HLQ..IN2"))}})};
    job->procedures = {inner, outer};

    for (int i = 0; i < invocations; ++i) {
        auto invoking = step("S" + std::to_string(i), std::nullopt, "OUTER",
                             {{"HLQ", ParamValue("H" + std::to_string(i % 10))}});
        invoking->dd_overrides.insert_or_assign("PREP.DD1", dd("PREP.DD1", "OVER.WORK"));
        invoking->dd_overrides.insert_or_assign("CALL1.RUN.SYSUT2", dd("CALL1.RUN.SYSUT2", "OVER.OUT"));
        invoking->dd_statements = {dd("EXTRA", "EXTRA.DSN")};
        job->steps.push_back(invoking);
    }
    return job;
}

void BM_ExplodeJob(benchmark::State& state) {
    const auto job = generated_job(static_cast<int>(state.range(0)));
    const auto provider = std::make_shared<MockSystemSymbolProvider>();
    std::size_t produced = 0;
    for (auto _ : state) {
        auto loader = std::make_shared<InlineProcedureLoader>(job->procedures);
        auto out = explode_job(*job, {.proc_source = loader, .max_steps = 0, .max_expanded_size = 0, .system_provider = provider});
        produced = out->steps.size();
        benchmark::DoNotOptimize(out);
        // Freeing the expanded job is the caller's affair, not expansion's.
        state.PauseTiming();
        out.reset();
        state.ResumeTiming();
    }
    state.counters["steps"] = static_cast<double>(produced);
    state.counters["time_per_step"] =
        benchmark::Counter(static_cast<double>(produced), benchmark::Counter::kIsIterationInvariantRate |
                                                              benchmark::Counter::kInvert);
}
// With --benchmark_repetitions, "min" is the figure least disturbed by other
// work on the machine.
BENCHMARK(BM_ExplodeJob)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

// A hostile job with default options: three levels of procedures that each
// call the next N times, ten steps in the last, called N times by the job
// (N^3 x 10 steps without a cap). The default step cap stops it: the time
// should not grow with N once the cap is reached.
std::string fan_out_job(int calls) {
    const auto lines = [calls](const std::string& label, const std::string& statement, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "//" + label + std::to_string(i) + " " + statement + "\n";
        return text;
    };
    return "//FAN JOB\n//L3 PROC\n" + lines("S", "EXEC PGM=IEFBR14", 10) + "// PEND\n//L2 PROC\n" +
           lines("C", "EXEC L3", calls) + "// PEND\n//L1 PROC\n" + lines("C", "EXEC L2", calls) + "// PEND\n" +
           lines("J", "EXEC L1", calls);
}

void BM_FanOutWithDefaultOptions(benchmark::State& state) {
    const auto job = parse_jcl(fan_out_job(static_cast<int>(state.range(0))));
    const auto provider = std::make_shared<MockSystemSymbolProvider>();
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(explode_job(*job, {.system_provider = provider}));
        } catch (const JCLStructureError&) {
        }
    }
}
BENCHMARK(BM_FanOutWithDefaultOptions)->Arg(12)->Arg(99)->Unit(benchmark::kMillisecond);

// Procedures nested `levels` deep, each calling the next twice and each with
// a default holding a SET value of 60 x 2^`doublings` bytes that its body does
// not use: 2^levels - 1 invocations, each resolving that default.
std::string nested_defaults_job(int levels, int doublings) {
    std::string text = "//DEFAULTS JOB\n//  SET A0=" + std::string(60, 'X') + "\n";
    for (int i = 1; i <= doublings; ++i)
        text += "//  SET A" + std::to_string(i) + "=&A" + std::to_string(i - 1) + "&A" + std::to_string(i - 1) + "\n";
    const std::string value = "&A" + std::to_string(doublings);
    for (int level = levels; level >= 1; --level) {
        text += "//L" + std::to_string(level) + " PROC V=" + value + "\n";
        const std::string next = "EXEC L" + std::to_string(level + 1);
        text += level == levels ? "//S EXEC PGM=IEFBR14\n" : "//C1 " + next + "\n//C2 " + next + "\n";
        text += "// PEND\n";
    }
    return text + "//RUN EXEC L1\n";
}

// Small defaults, 2^(N-1) steps under the step cap: the time per invocation
// should not grow with N.
void BM_NestedDefaults(benchmark::State& state) {
    const int levels = static_cast<int>(state.range(0));
    const auto job = parse_jcl(nested_defaults_job(levels, 0));
    const auto provider = std::make_shared<MockSystemSymbolProvider>();
    for (auto _ : state) benchmark::DoNotOptimize(explode_job(*job, {.system_provider = provider}));
    state.counters["time_per_invocation"] =
        benchmark::Counter(static_cast<double>((1 << levels) - 1),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NestedDefaults)->DenseRange(8, 13, 1)->Unit(benchmark::kMillisecond);

// Fifteen levels and a default of 60 x 2^N bytes with default options: the
// size cap counts each resolved default and stops the expansion once 64 MiB
// are made, so the time should not grow with N.
void BM_NestedLargeDefaultsWithDefaultOptions(benchmark::State& state) {
    const auto job = parse_jcl(nested_defaults_job(15, static_cast<int>(state.range(0))));
    const auto provider = std::make_shared<MockSystemSymbolProvider>();
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(explode_job(*job, {.system_provider = provider}));
        } catch (const JCLStructureError&) {
        }
    }
}
BENCHMARK(BM_NestedLargeDefaultsWithDefaultOptions)->Arg(10)->Arg(12)->Arg(14)->Unit(benchmark::kMillisecond);

// A procedure of one step and ten IF blocks (a step in each), called N/10
// times: N blocks copied by calls, expanded with default options (copied
// blocks and their steps count toward the step cap). The time per copied
// block should not grow with N.
std::string copied_blocks_job(int blocks) {
    std::string text = "//COPIES JOB\n//TEN PROC\n//S1 EXEC PGM=IEFBR14\n";
    for (int i = 0; i < 10; ++i) text += "// IF (S1.RC > 4) THEN\n//T" + std::to_string(i) + " EXEC PGM=IEFBR14\n// ENDIF\n";
    text += "// PEND\n";
    for (int i = 0; i < blocks / 10; ++i) text += "//C" + std::to_string(i) + " EXEC TEN\n";
    return text;
}

void BM_IfBlocksCopiedByCalls(benchmark::State& state) {
    const auto job = parse_jcl(copied_blocks_job(static_cast<int>(state.range(0))));
    const auto provider = std::make_shared<MockSystemSymbolProvider>();
    for (auto _ : state) benchmark::DoNotOptimize(explode_job(*job, {.system_provider = provider}));
    state.counters["time_per_block"] = benchmark::Counter(
        static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IfBlocksCopiedByCalls)->Arg(400)->Arg(3200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
