// The lint runner with every built-in rule, measured against parse_jcl on the
// same generated production-style job (bench_jobs.hpp) in the same pass.
//
// Heap policy as in road_bench.cpp: freed memory stays with the process, so
// that a pass after the first runs on a warm heap and page faults do not
// stand in for what the library does.
//
// BM_LintRunner/<MB>   each pass parses a job of 1, 10 or 100 MB with
//                      parse_jcl, then runs LintRunner (the built-in rules,
//                      the default configuration) over the parsed job.
//                      Counters, medians of the thread's CPU time over the
//                      passes after the first: "ratio" = lint time / parse
//                      time, "lint_ms_per_MB", "parse_ms_per_MB", and
//                      "findings" of one pass.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "bench_jobs.hpp"
#include "tarnwick/lint/framework.hpp"
#include "tarnwick/parse.hpp"

namespace {

using namespace tarnwick;

constexpr double BYTES_PER_MB = 1 << 20;

const bool warm_heap = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

double cpu_now() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The median of the passes after the first (the first alone when it is the only one).
double median_after_first(std::vector<double> seconds) {
    if (seconds.size() > 1) seconds.erase(seconds.begin());
    std::nth_element(seconds.begin(), seconds.begin() + static_cast<std::ptrdiff_t>(seconds.size() / 2), seconds.end());
    return seconds[seconds.size() / 2];
}

const std::string& job_of_megabytes(std::int64_t megabytes) {
    static std::map<std::int64_t, std::string> made;
    std::string& text = made[megabytes];
    if (text.empty()) text = bench_jobs::job_of_size(static_cast<std::size_t>(megabytes) << 20);
    return text;
}

void BM_LintRunner(benchmark::State& state) {
    benchmark::DoNotOptimize(warm_heap);
    const std::string& source = job_of_megabytes(state.range(0));
    const ParseOptions options{.enable_external_procs = false};
    const LintRunner runner;
    std::vector<double> parse_seconds;
    std::vector<double> lint_seconds;
    std::size_t findings = 0;
    for (auto _ : state) {
        double start = cpu_now();
        const std::shared_ptr<const Job> job = parse_jcl(source, options);
        parse_seconds.push_back(cpu_now() - start);

        const auto wall_start = std::chrono::steady_clock::now();
        start = cpu_now();
        const std::vector<LintFinding> found = runner.run(job);
        lint_seconds.push_back(cpu_now() - start);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count());
        findings = found.size();
    }
    const double megabytes = static_cast<double>(source.size()) / BYTES_PER_MB;
    const double parse = median_after_first(parse_seconds);
    const double lint = median_after_first(lint_seconds);
    state.counters["ratio"] = lint / parse;
    state.counters["lint_ms_per_MB"] = lint * 1e3 / megabytes;
    state.counters["parse_ms_per_MB"] = parse * 1e3 / megabytes;
    state.counters["findings"] = static_cast<double>(findings);
}
BENCHMARK(BM_LintRunner)->Arg(1)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LintRunner)->Arg(10)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LintRunner)->Arg(100)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
