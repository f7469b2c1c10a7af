// Structural validation of the road benchmark's generated jobs (bench_jobs.hpp).
//
// BM_ValidateJobStructure/<MB>  each pass parses a job of 1, 10 or 100 MB with
//                               parse_jcl, then runs validate_job_structure on
//                               the parsed job. Counters, over the passes after
//                               the first (process CPU time): "ms_per_MB" of the
//                               validation, "ratio" = validation time / parse
//                               time of the same jobs, and "findings".
#include <benchmark/benchmark.h>

#include <ctime>
#include <string>

#include "bench_jobs.hpp"
#include "tarnwick/checks/validators.hpp"
#include "tarnwick/parse.hpp"

namespace {

using namespace tarnwick;

constexpr std::size_t MB = std::size_t{1} << 20;

double cpu_seconds() { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

void BM_ValidateJobStructure(benchmark::State& state) {
    const std::string source = bench_jobs::job_of_size(static_cast<std::size_t>(state.range(0)) * MB);
    const double megabytes = static_cast<double>(source.size()) / MB;
    ParseOptions options;
    options.enable_external_procs = false;
    double parse_total = 0;
    double validate_total = 0;
    std::size_t findings = 0;
    bool first = true;
    for (auto _ : state) {
        const double parse_start = cpu_seconds();
        const auto job = parse_jcl(source, options);
        const double validate_start = cpu_seconds();
        const auto result = validate_job_structure(*job);
        benchmark::DoNotOptimize(result.data());
        const double validate_end = cpu_seconds();
        state.SetIterationTime(validate_end - validate_start);
        findings = result.size();
        if (!first) {  // the first pass warms the heap
            parse_total += validate_start - parse_start;
            validate_total += validate_end - validate_start;
        }
        first = false;
    }
    const double passes = static_cast<double>(state.iterations() - 1);
    state.counters["ms_per_MB"] = validate_total * 1e3 / passes / megabytes;
    state.counters["ratio"] = validate_total / parse_total;
    state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_ValidateJobStructure)->Arg(1)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidateJobStructure)->Arg(10)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ValidateJobStructure)->Arg(100)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
