// The whole parse road on generated production-style jobs (bench_jobs.hpp).
//
// Heap policy: freed memory stays with the process (M_TRIM_THRESHOLD and
// M_MMAP_THRESHOLD raised at start-up), so that a pass after the first runs
// on a warm heap at every size. Without it glibc hands the memory of a large
// job back to the system between passes and the next pass faults every page
// in again; on a virtual machine a fault can cost over 10 us, and faults of
// parallel threads may not overlap, which then hides what the library does.
// The first pass of each single-thread figure is shown apart ("first_*").
//
// Times of single-thread figures are medians of the thread's CPU time (page
// faults included), which other processes on a shared machine disturb far
// less than the wall clock; the "Time" column is the wall clock.
//
// BM_ParseJcl/<MB>         parse_jcl on a job of 1, 10 and 100 MB. Each pass
//                          first splits the same text into std::string lines
//                          (the yardstick), then parses it. Counters: "MB/s",
//                          "ms_per_MB", "ratio" = parse time / split time and
//                          "faults_per_MB" over the warm passes; the same for
//                          the first pass.
// BM_ParseJclMemory/<MB>   the peak heap of one parse_jcl call beyond what was
//                          live before it, counted by the global operator
//                          new/delete of this program (usable block sizes,
//                          so allocator rounding is in; the 8 to 16 bytes of
//                          chunk header per block are not). "heap_x_input" =
//                          that peak / input size. "rss_x_input" is the growth
//                          of the process's peak resident set over the call
//                          (VmHWM reset through /proc/self/clear_refs, free
//                          heap pages returned to the system first), a check
//                          that includes everything the allocator keeps.
// BM_ExplodeJob/<steps>    explode_job on a parsed job that expands to about
//                          1,000, 10,000 and 100,000 steps: "us_per_step".
//                          Freeing the result is not timed.
// BM_ParseJclAllCores/<MB>/<threads>
//                          the same job parsed by 1 worker thread, then by
//                          <threads> workers at once, each on its own copy;
//                          the workers live for the whole measurement (12
//                          such pairs of passes). "scaling" = threads * single
//                          wall time / concurrent wall time (ideal: threads),
//                          medians over the passes after the first;
//                          "first_scaling" is the first pass; "faults_per_MB"
//                          counts the page faults of the concurrent parses.
//                          "split_scaling" is the same measure for the
//                          yardstick split: what the machine gives a trivial
//                          allocating loop at that moment (other processes,
//                          shared caches and memory), to read "scaling" against.
//                          Freeing the results is not timed.
// BM_Road/<MB>             the whole road on a job of 1, 10 and 100 MB: parse_jcl,
//                          explode_job, then every analysis on the expanded
//                          job (validate_job_structure, the lint runner over
//                          the built-in rules, analyze_dataset_timeline with
//                          validate_dataset_timeline, detect_sql_in_job,
//                          analyze_job). Counters, medians of the thread CPU
//                          time of the passes after the first: "<stage>_ms_per_MB"
//                          for parse, expand and "analyses" (all five);
//                          "ratio" = analyses time / parse time of the same job
//                          in the same pass; "<analysis>_ratio" the same for
//                          each analysis alone; and what one pass found.
// BM_RoadMemory/<MB>/<release>
//                          the peak heap of the whole road, every result held
//                          until the last analysis ends, counted as in
//                          BM_ParseJclMemory: "heap_x_input" and "rss_x_input";
//                          "parsed_x_input" and "expanded_x_input" are the
//                          peaks reached by the end of parse and of expansion.
//                          <release> 0 keeps the parsed job to the end (as a
//                          report of both does); 1 lets it go once expanded.
// BM_RoadAllCores/<MB>/<threads>
//                          BM_ParseJclAllCores for the whole road (one job per
//                          thread, parse + expand + analyses): "scaling"
//                          against the ideal <threads>, "split_scaling" as there.
// BM_RoadCorpus            the whole road over every file of the shared corpus of
//                          real JCL (../shared/corpus beside the source tree, or
//                          TARNWICK_CORPUS), as its road test runs it: each file
//                          parsed with its own directory as the library base and
//                          expanded with the default procedure loader, then every
//                          analysis; a typed error ends that file's road. The
//                          texts are read before the clock starts. Counters,
//                          medians of the thread CPU time of the passes after
//                          the first: "MB/s" over the corpus, "<stage>_ms" per
//                          pass. Skipped when the corpus is absent.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "bench_jobs.hpp"
#include "tarnwick/checks/dataset_timeline.hpp"
#include "tarnwick/checks/validators.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/libraries/proc_source.hpp"
#include "tarnwick/lint/framework.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/utilities.hpp"
#include "tarnwick/parse.hpp"
#include "tarnwick/program_profiles/base.hpp"
#include "tarnwick/program_profiles/sql_scan.hpp"

// ---- heap accounting ---------------------------------------------------------
// Counting is off except around the measured call, so the other benchmarks pay
// one relaxed load per allocation and share no written cache line.

namespace {

std::atomic<bool> counting{false};
std::atomic<std::int64_t> live_bytes{0};
std::atomic<std::int64_t> peak_bytes{0};

void note_allocated(void* block) {
    const auto size = static_cast<std::int64_t>(malloc_usable_size(block));
    const std::int64_t now = live_bytes.fetch_add(size, std::memory_order_relaxed) + size;
    std::int64_t peak = peak_bytes.load(std::memory_order_relaxed);
    while (now > peak && !peak_bytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}

void* counted_new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (!block) throw std::bad_alloc();
    if (counting.load(std::memory_order_relaxed)) note_allocated(block);
    return block;
}

void counted_delete(void* block) noexcept {
    if (!block) return;
    if (counting.load(std::memory_order_relaxed))
        live_bytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(block)), std::memory_order_relaxed);
    std::free(block);
}

}  // namespace

void* operator new(std::size_t size) { return counted_new(size); }
void* operator new[](std::size_t size) { return counted_new(size); }
void operator delete(void* block) noexcept { counted_delete(block); }
void operator delete[](void* block) noexcept { counted_delete(block); }
void operator delete(void* block, std::size_t) noexcept { counted_delete(block); }
void operator delete[](void* block, std::size_t) noexcept { counted_delete(block); }

namespace {

using namespace tarnwick;
using Clock = std::chrono::steady_clock;

constexpr std::size_t MB = std::size_t{1} << 20;
constexpr int PASSES_PER_SCALING = 12;

// The heap policy of the header comment, set before any benchmark runs.
const bool warm_heap = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);  // the largest glibc takes; also stops its dynamic threshold
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

const ParseOptions& road_options() {
    static const ParseOptions options{.strict_mode = false, .proc_base_path = std::nullopt,
                                      .enable_external_procs = false};
    return options;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

long thread_page_faults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The median of the values after the first (the first alone when there is no other).
double warm_median(std::vector<double> values) {
    if (values.size() > 1) values.erase(values.begin());
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The job texts, made once per size and kept for the run.
const std::string& job_text(std::size_t megabytes) {
    static std::map<std::size_t, std::string> made;
    std::string& text = made[megabytes];
    if (text.empty()) text = bench_jobs::job_of_size(megabytes * MB);
    return text;
}

// ---- parse_jcl beside the yardstick ------------------------------------------

void BM_ParseJcl(benchmark::State& state) {
    benchmark::DoNotOptimize(warm_heap);
    const std::string& source = job_text(static_cast<std::size_t>(state.range(0)));
    const double megabytes = static_cast<double>(source.size()) / MB;
    std::vector<double> split_times;
    std::vector<double> parse_times;
    std::vector<double> parse_faults;
    for (auto _ : state) {
        double cpu_start = thread_cpu_seconds();
        auto lines = bench_jobs::split_into_string_lines(source);
        benchmark::DoNotOptimize(lines.data());
        split_times.push_back(thread_cpu_seconds() - cpu_start);
        lines = {};

        const auto start = Clock::now();
        const long faults_before = thread_page_faults();
        cpu_start = thread_cpu_seconds();
        auto job = parse_jcl(source, road_options());
        benchmark::DoNotOptimize(job.get());
        parse_times.push_back(thread_cpu_seconds() - cpu_start);
        parse_faults.push_back(static_cast<double>(thread_page_faults() - faults_before));
        state.SetIterationTime(seconds_since(start));
    }
    const double parse = warm_median(parse_times);
    const double split = warm_median(split_times);
    state.counters["MB/s"] = megabytes / parse;
    state.counters["ms_per_MB"] = parse * 1e3 / megabytes;
    state.counters["ratio"] = parse / split;
    state.counters["faults_per_MB"] = warm_median(parse_faults) / megabytes;
    state.counters["first_ms_per_MB"] = parse_times.front() * 1e3 / megabytes;
    state.counters["first_ratio"] = parse_times.front() / split_times.front();
    state.counters["first_faults_per_MB"] = parse_faults.front() / megabytes;
}
BENCHMARK(BM_ParseJcl)->Arg(1)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJcl)->Arg(10)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseJcl)->Arg(100)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- peak memory of one parse ------------------------------------------------

// VmHWM or VmRSS of this process, in bytes (0 when /proc is not there).
std::int64_t status_bytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field + ":")) return std::atoll(line.c_str() + field.size() + 1) * 1024;
    return 0;
}

void BM_ParseJclMemory(benchmark::State& state) {
    const std::string& source = job_text(static_cast<std::size_t>(state.range(0)));
    const auto input = static_cast<double>(source.size());
    std::vector<double> heap_peaks;
    std::vector<double> rss_peaks;
    for (auto _ : state) {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";  // VmHWM := VmRSS
        const std::int64_t rss_before = status_bytes("VmRSS");
        live_bytes = 0;
        peak_bytes = 0;
        counting = true;
        auto job = parse_jcl(source, road_options());
        counting = false;
        benchmark::DoNotOptimize(job.get());
        heap_peaks.push_back(static_cast<double>(peak_bytes.load()));
        rss_peaks.push_back(static_cast<double>(status_bytes("VmHWM") - rss_before));
    }
    state.counters["heap_peak_MB"] = warm_median(heap_peaks) / MB;
    state.counters["heap_x_input"] = warm_median(heap_peaks) / input;
    state.counters["rss_x_input"] = warm_median(rss_peaks) / input;
}
BENCHMARK(BM_ParseJclMemory)->Arg(1)->Arg(10)->Arg(100)->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- expansion per produced step ---------------------------------------------

std::size_t count_steps(const StepList& steps) {
    std::size_t count = 0;
    for_each_execution_step(steps, [&count](const std::shared_ptr<Step>&) { ++count; });
    return count;
}

void BM_ExplodeJob(benchmark::State& state) {
    const int groups = static_cast<int>(state.range(0)) / bench_jobs::STEPS_PER_GROUP;
    const std::shared_ptr<Job> job = parse_jcl(bench_jobs::job_of_groups(groups), road_options());
    std::size_t produced = 0;
    std::vector<double> times;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double cpu_start = thread_cpu_seconds();
        std::shared_ptr<Job> out = explode_job(*job, {.max_steps = 0, .max_expanded_size = 0});
        benchmark::DoNotOptimize(out.get());
        times.push_back(thread_cpu_seconds() - cpu_start);
        state.SetIterationTime(seconds_since(start));
        produced = count_steps(out->steps);
    }
    state.counters["steps"] = static_cast<double>(produced);
    state.counters["us_per_step"] = warm_median(times) * 1e6 / static_cast<double>(produced);
}
BENCHMARK(BM_ExplodeJob)->Arg(1000)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExplodeJob)->Arg(10000)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExplodeJob)->Arg(100000)->Iterations(4)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- one job per thread, all at once -----------------------------------------

// What a worker does with its text; the result is freed after the clock stopped.
using Work = std::function<std::shared_ptr<const void>(std::string_view)>;

std::shared_ptr<const void> parse_work(std::string_view text) { return parse_jcl(text, road_options()); }
std::shared_ptr<const void> split_work(std::string_view text) {
    return std::make_shared<std::vector<std::string>>(bench_jobs::split_into_string_lines(text));
}

// Worker threads, one per text, that work on their text at once on each round.
class WorkerPool {
public:
    WorkerPool(std::vector<std::string> sources, Work work)
        : sources_(std::move(sources)), work_(std::move(work)), start_(participants()), done_(participants()) {
        for (std::size_t i = 0; i < sources_.size(); ++i) workers_.emplace_back([this, i] { serve(i); });
    }
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;
    ~WorkerPool() {
        stopping_ = true;
        start_.arrive_and_wait();
    }

    // Wall time from the release of the workers to the end of the last one's work.
    double round() {
        start_.arrive_and_wait();
        const auto start = Clock::now();
        done_.arrive_and_wait();
        return seconds_since(start);
    }
    // The page faults of all workers in the last round.
    double page_faults() const {
        double sum = 0;
        for (const long faults : faults_) sum += static_cast<double>(faults);
        return sum;
    }

private:
    std::ptrdiff_t participants() const { return static_cast<std::ptrdiff_t>(sources_.size()) + 1; }
    void serve(std::size_t i) {
        for (;;) {
            start_.arrive_and_wait();
            if (stopping_) return;
            const long faults_before = thread_page_faults();
            std::shared_ptr<const void> result = work_(sources_[i]);
            faults_[i] = thread_page_faults() - faults_before;
            done_.arrive_and_wait();
            // Freed before the next round can start, after the clock stopped.
        }
    }

    std::vector<std::string> sources_;
    Work work_;
    std::vector<long> faults_ = std::vector<long>(sources_.size());
    std::barrier<> start_;
    std::barrier<> done_;
    std::atomic<bool> stopping_{false};
    std::vector<std::jthread> workers_;  // last: joined before the barriers go
};

// threads * single wall time / concurrent wall time, medians over the passes
// after the first, and the same for the first pass.
struct Scaling {
    double warm;
    double first;
    double concurrent_seconds;  // median wall time of a concurrent pass
    double faults;              // median page faults of a concurrent pass
};

Scaling measure_scaling(const std::string& source, std::size_t threads, const Work& work) {
    WorkerPool single(std::vector<std::string>(1, source), work);
    WorkerPool all(std::vector<std::string>(threads, source), work);
    std::vector<double> single_times;
    std::vector<double> concurrent_times;
    std::vector<double> faults;
    for (int pass = 0; pass < PASSES_PER_SCALING; ++pass) {
        single_times.push_back(single.round());
        concurrent_times.push_back(all.round());
        faults.push_back(all.page_faults());
    }
    const auto n = static_cast<double>(threads);
    return {.warm = n * warm_median(single_times) / warm_median(concurrent_times),
            .first = n * single_times.front() / concurrent_times.front(),
            .concurrent_seconds = warm_median(concurrent_times),
            .faults = warm_median(faults)};
}

// One job per thread through `work`, against the bare split on as many
// threads: throughput, scaling and page faults as counters.
template <class Work>
void run_all_cores(benchmark::State& state, Work work) {
    const std::string& source = job_text(static_cast<std::size_t>(state.range(0)));
    const auto threads = static_cast<std::size_t>(state.range(1));
    for (auto _ : state) {
        const Scaling measured = measure_scaling(source, threads, work);
        const Scaling split = measure_scaling(source, threads, split_work);
        state.SetIterationTime(measured.concurrent_seconds);
        const double total_megabytes = static_cast<double>(source.size() * threads) / MB;
        state.counters["MB/s_total"] = total_megabytes / measured.concurrent_seconds;
        state.counters["scaling"] = measured.warm;
        state.counters["first_scaling"] = measured.first;
        state.counters["faults_per_MB"] = measured.faults / total_megabytes;
        state.counters["split_scaling"] = split.warm;
    }
}

void BM_ParseJclAllCores(benchmark::State& state) { run_all_cores(state, parse_work); }

void all_core_args(benchmark::internal::Benchmark* bench) {
    const auto cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (int megabytes : {1, 10}) {
        for (int threads = 2; threads < cores; threads *= 2) bench->Args({megabytes, threads});
        bench->Args({megabytes, cores});
    }
}
BENCHMARK(BM_ParseJclAllCores)->Apply(all_core_args)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- the whole road: parse, expand, every analysis ---------------------------

// What the road yields for one job. Every result stays alive until the last
// analysis is done, as in a program that reports them all.
struct RoadResult {
    std::shared_ptr<Job> parsed;
    std::shared_ptr<const Job> expanded;
    std::vector<ValidationError> validation;
    std::vector<LintFinding> lint;
    DatasetLifecycle lifecycle;
    std::vector<ValidationError> lifecycle_findings;
    std::vector<SQLDetectionResult> sql;
    std::vector<ProgramAnalysis> profiles;
};

// The stages of the road, in order; the analyses follow EXPAND.
enum Stage : std::size_t { PARSE, EXPAND, VALIDATE, LINT, LIFECYCLE, SQL, PROFILES, STAGE_COUNT };
constexpr const char* STAGE_NAMES[STAGE_COUNT] = {"parse", "expand", "validate", "lint", "lifecycle", "sql", "profiles"};

const LintRunner& lint_runner() {
    static const LintRunner runner;
    return runner;
}

// Whether the parsed job is kept with the results or let go once expanded
// (the analyses read the expanded job only).
enum class Parsed { KEPT, RELEASED };

// Runs every analysis on the expanded job of `road`; `lap(stage)` is called as each ends.
template <class Lap>
void analyse(RoadResult& road, Lap&& lap) {
    road.validation = validate_job_structure(*road.expanded);
    lap(VALIDATE);
    road.lint = lint_runner().run(road.expanded);
    lap(LINT);
    road.lifecycle = analyze_dataset_timeline(*road.expanded);
    road.lifecycle_findings = validate_dataset_timeline(*road.expanded);
    lap(LIFECYCLE);
    road.sql = detect_sql_in_job(*road.expanded);
    lap(SQL);
    road.profiles = analyze_job(*road.expanded);
    lap(PROFILES);
}

// Runs the road on one text; `lap(stage)` is called as each stage ends.
template <class Lap>
RoadResult run_road(std::string_view source, Lap&& lap, Parsed parsed = Parsed::KEPT) {
    RoadResult road;
    road.parsed = parse_jcl(source, road_options());
    lap(PARSE);
    road.expanded = explode_job(*road.parsed, {.max_steps = 0, .max_expanded_size = 0});
    if (parsed == Parsed::RELEASED) road.parsed.reset();
    lap(EXPAND);
    analyse(road, lap);
    return road;
}

void BM_Road(benchmark::State& state) {
    benchmark::DoNotOptimize(warm_heap);
    const std::string& source = job_text(static_cast<std::size_t>(state.range(0)));
    const double megabytes = static_cast<double>(source.size()) / MB;
    std::vector<std::vector<double>> times(STAGE_COUNT);
    std::vector<double> analysis_times;
    std::map<std::string, double> found;
    for (auto _ : state) {
        const auto start = Clock::now();
        double lap_start = thread_cpu_seconds();
        RoadResult road = run_road(source, [&](Stage stage) {
            const double now = thread_cpu_seconds();
            times[stage].push_back(now - lap_start);
            lap_start = now;
        });
        state.SetIterationTime(seconds_since(start));
        double analyses = 0;
        for (std::size_t stage = VALIDATE; stage < STAGE_COUNT; ++stage) analyses += times[stage].back();
        analysis_times.push_back(analyses);
        found = {{"steps", static_cast<double>(count_steps(road.expanded->steps))},
                 {"validation_findings", static_cast<double>(road.validation.size() + road.lifecycle_findings.size())},
                 {"lint_findings", static_cast<double>(road.lint.size())},
                 {"datasets", static_cast<double>(road.lifecycle.size())},
                 {"sql_steps", static_cast<double>(road.sql.size())},
                 {"profiled_steps", static_cast<double>(road.profiles.size())}};
    }
    const double parse = warm_median(times[PARSE]);
    state.counters["parse_ms_per_MB"] = parse * 1e3 / megabytes;
    state.counters["expand_ms_per_MB"] = warm_median(times[EXPAND]) * 1e3 / megabytes;
    state.counters["analyses_ms_per_MB"] = warm_median(analysis_times) * 1e3 / megabytes;
    state.counters["ratio"] = warm_median(analysis_times) / parse;
    for (std::size_t stage = VALIDATE; stage < STAGE_COUNT; ++stage)
        state.counters[std::string(STAGE_NAMES[stage]) + "_ratio"] = warm_median(times[stage]) / parse;
    for (const auto& [name, count] : found) state.counters[name] = count;
}
BENCHMARK(BM_Road)->Arg(1)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Road)->Arg(10)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Road)->Arg(100)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RoadMemory(benchmark::State& state) {
    const std::string& source = job_text(static_cast<std::size_t>(state.range(0)));
    const Parsed parsed = state.range(1) != 0 ? Parsed::RELEASED : Parsed::KEPT;
    const auto input = static_cast<double>(source.size());
    std::vector<double> heap_peaks;
    std::vector<double> rss_peaks;
    std::vector<double> parsed_peaks;
    std::vector<double> expanded_peaks;
    for (auto _ : state) {
        malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";  // VmHWM := VmRSS
        const std::int64_t rss_before = status_bytes("VmRSS");
        live_bytes = 0;
        peak_bytes = 0;
        counting = true;
        RoadResult road = run_road(source, [&](Stage stage) {
            if (stage == PARSE) parsed_peaks.push_back(static_cast<double>(peak_bytes.load()));
            if (stage == EXPAND) expanded_peaks.push_back(static_cast<double>(peak_bytes.load()));
        }, parsed);
        counting = false;
        benchmark::DoNotOptimize(road.profiles.data());
        heap_peaks.push_back(static_cast<double>(peak_bytes.load()));
        rss_peaks.push_back(static_cast<double>(status_bytes("VmHWM") - rss_before));
    }
    state.counters["heap_peak_MB"] = warm_median(heap_peaks) / MB;
    state.counters["heap_x_input"] = warm_median(heap_peaks) / input;
    state.counters["rss_x_input"] = warm_median(rss_peaks) / input;
    state.counters["parsed_x_input"] = warm_median(parsed_peaks) / input;
    state.counters["expanded_x_input"] = warm_median(expanded_peaks) / input;
}
BENCHMARK(BM_RoadMemory)->ArgsProduct({{1, 10, 100}, {0, 1}})->Iterations(3)->Unit(benchmark::kMillisecond);

std::shared_ptr<const void> road_work(std::string_view text) {
    return std::make_shared<RoadResult>(run_road(text, [](Stage) {}));
}

void BM_RoadAllCores(benchmark::State& state) { run_all_cores(state, road_work); }
BENCHMARK(BM_RoadAllCores)->Apply(all_core_args)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- the whole road over the corpus of real JCL -------------------------------

namespace fs = std::filesystem;

fs::path corpus_dir() {
    if (const char* dir = std::getenv("TARNWICK_CORPUS"); dir && *dir) return dir;
    return TARNWICK_CORPUS_DIR;
}

// One file of the corpus: its text and the directory its libraries are read from.
struct CorpusFile {
    std::string text;
    fs::path base;
};

// Every file of the corpus but its SOURCES.md, in path order, read once.
const std::vector<CorpusFile>& corpus_files() {
    static const std::vector<CorpusFile> files = [] {
        std::vector<fs::path> paths;
        if (fs::is_directory(corpus_dir()))
            for (const auto& entry : fs::recursive_directory_iterator(corpus_dir()))
                if (entry.is_regular_file() && entry.path().filename() != "SOURCES.md") paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
        std::vector<CorpusFile> read;
        for (const fs::path& path : paths) read.push_back({_read_file_with_fallback(path), path.parent_path()});
        return read;
    }();
    return files;
}

// The road of one corpus file, as the corpus road test runs it; a typed error
// ends it where it is raised.
template <class Lap>
void run_corpus_road(const CorpusFile& file, Lap&& lap) {
    RoadResult road;
    try {
        road.parsed = parse_jcl(file.text, ParseOptions{.proc_base_path = file.base});
    } catch (const JCLError&) {
        lap(PARSE);
        return;
    }
    lap(PARSE);
    try {
        road.expanded = explode_job(*road.parsed,
                                    {.proc_source = create_default_loader(road.parsed->procedures,
                                                                          road.parsed->_member_parser, file.base),
                                     .max_steps = 100000});
    } catch (const JCLError&) {
        road.expanded = road.parsed;
    }
    lap(EXPAND);
    analyse(road, lap);
}

void BM_RoadCorpus(benchmark::State& state) {
    const std::vector<CorpusFile>& files = corpus_files();
    if (files.empty()) {
        state.SkipWithError("no corpus of real JCL");
        return;
    }
    double bytes = 0;
    for (const CorpusFile& file : files) bytes += static_cast<double>(file.text.size());
    std::vector<double> pass_times;
    std::vector<std::vector<double>> times(STAGE_COUNT);
    for (auto _ : state) {
        const auto start = Clock::now();
        std::vector<double> stage_sums(STAGE_COUNT);
        const double pass_start = thread_cpu_seconds();
        for (const CorpusFile& file : files) {
            double lap_start = thread_cpu_seconds();
            run_corpus_road(file, [&](Stage stage) {
                const double now = thread_cpu_seconds();
                stage_sums[stage] += now - lap_start;
                lap_start = now;
            });
        }
        pass_times.push_back(thread_cpu_seconds() - pass_start);
        for (std::size_t stage = 0; stage < STAGE_COUNT; ++stage) times[stage].push_back(stage_sums[stage]);
        state.SetIterationTime(seconds_since(start));
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["MB/s"] = bytes / MB / warm_median(pass_times);
    for (std::size_t stage = 0; stage < STAGE_COUNT; ++stage)
        state.counters[std::string(STAGE_NAMES[stage]) + "_ms"] = warm_median(times[stage]) * 1e3;
}
BENCHMARK(BM_RoadCorpus)->Iterations(21)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
