// Throughput of the parse entry point (INCLUDE check, continuation merging,
// statement reading, job assembly and the post-parse passes) on a generated
// production-style job of 1, 10 and 100 MB, beside a bare line split of the
// same text in the same run. Counters: "MB/s" of the parse, "split_MB/s" of
// the line split, and "ratio" = parse time / split time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench_jobs.hpp"
#include "tarnwick/parse.hpp"
#include "tarnwick/support/text.hpp"

namespace {

using namespace tarnwick;
using Clock = std::chrono::steady_clock;

void BM_ParseJcl(benchmark::State& state) {
    const std::string source = bench_jobs::job_of_size(static_cast<std::size_t>(state.range(0)) << 20);
    const ParseOptions options{.strict_mode = false, .proc_base_path = std::nullopt, .enable_external_procs = false};
    double parse_seconds = 0;
    double split_seconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        auto lines = text::splitlines(source);
        benchmark::DoNotOptimize(lines.data());
        auto t1 = Clock::now();
        auto job = parse_jcl(source, options);
        benchmark::DoNotOptimize(job.get());
        auto t2 = Clock::now();
        const double parse = std::chrono::duration<double>(t2 - t1).count();
        split_seconds += std::chrono::duration<double>(t1 - t0).count();
        parse_seconds += parse;
        state.SetIterationTime(parse);
    }
    const double megabytes = static_cast<double>(source.size()) / (1 << 20) * static_cast<double>(state.iterations());
    state.counters["MB/s"] = megabytes / parse_seconds;
    state.counters["split_MB/s"] = megabytes / split_seconds;
    state.counters["ratio"] = parse_seconds / split_seconds;
    state.SetBytesProcessed(static_cast<std::int64_t>(source.size()) * state.iterations());
}
// Three passes at every size, so that each size is measured with a
// warm heap as well as with the first touch of its memory.
BENCHMARK(BM_ParseJcl)->Arg(1)->Arg(10)->Arg(100)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
