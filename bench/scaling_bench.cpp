// Growth of the whole road on inputs that repeat one construct N times: each
// case runs parse_jcl, explode_job, validate_job_structure, the lint runner
// over the built-in rules, analyze_dataset_timeline, detect_sql_in_job and
// analyze_job on the job made with N and with 8N repetitions, and reports
// both times and their quotient. Work linear in the input grows about 8 times
// from N to 8N; a lookup repeated for every item shows as 64 and more.
//
// BM_Scaling/<case>   counters "N", "ms_N", "ms_8N" (medians of the passes)
//                     and "growth" = ms_8N / ms_N. The cases:
//   temporaries        N temporaries &&Tnnn created in one step
//   override_dds       N override DDs S.Dnnn adding DDs to one procedure step
//   override_steps     N procedure steps with one Snnn.D override each
//   cond_overrides     N procedure steps with one COND.Snnn= each
//   instream_procs     N in-stream procedures and N calls, with JCLLIB present
//   export_symlist     N names on EXPORT SYMLIST=
//   jcllib_list        a JCLLIB list of N libraries and N calls
//   jcllib_procs       a JCLLIB list of N libraries, N in-stream procedures
//                      and N calls
//   nested_if_temps    N procedures of 250 IF/THEN/ELSE levels, each nested in
//                      the ELSE of the one before, each THEN creating the
//                      same 20 temporaries
//
// The procedure libraries are an empty directory made for the run, so that
// nothing on the disk joins in.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "tarnwick/tarnwick.hpp"

namespace {

using namespace tarnwick;
using Clock = std::chrono::steady_clock;

// "<prefix>" followed by `number` in four (or more) digits.
std::string numbered(std::string_view prefix, std::size_t number) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%04zu", number);
    return std::string(prefix) + digits;
}

// A statement whose operands are `items` joined by commas, continued onto a
// new record after each item (list in parentheses when `parenthesised`).
std::string continued(std::string_view head, const std::vector<std::string>& items, bool parenthesised) {
    std::string out(head);
    if (parenthesised) out += '(';
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += items[i];
        if (i + 1 == items.size()) break;
        out += ",\n//             ";
    }
    if (parenthesised) out += ')';
    return out + "\n";
}

std::string temporaries(std::size_t n) {
    std::string out = "//J JOB\n//S EXEC PGM=IEFBR14\n";
    for (std::size_t i = 0; i < n; ++i)
        out += "//" + numbered("D", i) + " DD DSN=&&" + numbered("T", i) + ",DISP=(NEW,PASS),UNIT=SYSDA\n";
    return out;
}

std::string override_dds(std::size_t n) {
    std::string out = "//J JOB\n//P PROC\n//S EXEC PGM=X\n//IN DD DUMMY\n// PEND\n//C EXEC P\n";
    for (std::size_t i = 0; i < n; ++i) out += "//S." + numbered("D", i) + " DD DUMMY\n";
    return out;
}

// A procedure P of n steps Snnnn, each with one DD D.
std::string procedure_of_steps(std::size_t n) {
    std::string out = "//P PROC\n";
    for (std::size_t i = 0; i < n; ++i) out += "//" + numbered("S", i) + " EXEC PGM=X\n//D DD DUMMY\n";
    return out + "// PEND\n";
}

std::string override_steps(std::size_t n) {
    std::string out = "//J JOB\n" + procedure_of_steps(n) + "//C EXEC P\n";
    for (std::size_t i = 0; i < n; ++i) out += "//" + numbered("S", i) + ".D DD DSN=A.B,DISP=SHR\n";
    return out;
}

std::string cond_overrides(std::size_t n) {
    std::vector<std::string> operands{"P"};
    for (std::size_t i = 0; i < n; ++i) operands.push_back("COND." + numbered("S", i) + "=(4,LT)");
    return "//J JOB\n" + procedure_of_steps(n) + continued("//C EXEC ", operands, false);
}

// N in-stream procedures Pnnnn, then a call of each.
std::string procedures_and_calls(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += "//" + numbered("P", i) + " PROC\n//X EXEC PGM=X\n// PEND\n";
    for (std::size_t i = 0; i < n; ++i) out += "//" + numbered("S", i) + " EXEC " + numbered("P", i) + "\n";
    return out;
}

std::string instream_procs(std::size_t n) {
    return "//J JOB\n//L JCLLIB ORDER=MY.PROCLIB\n" + procedures_and_calls(n);
}

std::string export_symlist(std::size_t n) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < n; ++i) names.push_back(numbered("V", i));
    return "//J JOB\n" + continued("// EXPORT SYMLIST=", names, true) + "//S EXEC PGM=X\n";
}

// A job whose JCLLIB statement lists N libraries LIBnnnn.
std::string job_with_jcllib(std::size_t n) {
    std::vector<std::string> libraries;
    for (std::size_t i = 0; i < n; ++i) libraries.push_back(numbered("LIB", i));
    return "//J JOB\n" + continued("//L JCLLIB ORDER=", libraries, true);
}

std::string jcllib_list(std::size_t n) {
    std::string out = job_with_jcllib(n) + "//P PROC\n//X EXEC PGM=X\n// PEND\n";
    for (std::size_t i = 0; i < n; ++i) out += "//" + numbered("S", i) + " EXEC P\n";
    return out;
}

std::string jcllib_procs(std::size_t n) { return job_with_jcllib(n) + procedures_and_calls(n); }

constexpr std::size_t IF_LEVELS = 250;
constexpr std::size_t TEMPORARIES_PER_THEN = 20;

std::string nested_if_temps(std::size_t n) {
    std::string body;
    for (std::size_t level = 0; level < IF_LEVELS; ++level) {
        body += "// IF RC=0 THEN\n//" + numbered("T", level) + " EXEC PGM=X\n";
        for (std::size_t t = 0; t < TEMPORARIES_PER_THEN; ++t)
            body += "//" + numbered("D", t) + " DD DSN=&&" + numbered("W", t) + ",DISP=(NEW,PASS)\n";
        body += "// ELSE\n";
    }
    body += "//E EXEC PGM=X\n";
    for (std::size_t level = 0; level < IF_LEVELS; ++level) body += "// ENDIF\n";
    std::string out = "//J JOB\n";
    for (std::size_t i = 0; i < n; ++i) out += "//" + numbered("P", i) + " PROC\n" + body + "// PEND\n";
    for (std::size_t i = 0; i < n; ++i) out += "//" + numbered("S", i) + " EXEC " + numbered("P", i) + "\n";
    return out;
}

struct Case {
    const char* name;
    std::string (*make)(std::size_t);
    std::size_t n;
};

// N is chosen so that the 8N job takes well under a second once linear.
const Case CASES[] = {
    {"temporaries", temporaries, 2000},       {"override_dds", override_dds, 2000},
    {"override_steps", override_steps, 2000}, {"cond_overrides", cond_overrides, 2000},
    {"instream_procs", instream_procs, 2000}, {"export_symlist", export_symlist, 4000},
    {"jcllib_list", jcllib_list, 2000},       {"jcllib_procs", jcllib_procs, 2000},       {"nested_if_temps", nested_if_temps, 2},
};

const std::filesystem::path& empty_library_base() {
    static const std::filesystem::path base = [] {
        auto dir = std::filesystem::temp_directory_path() / ("tarnwick_scaling_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        std::atexit([] { std::filesystem::remove_all(empty_library_base()); });
        return dir;
    }();
    return base;
}

const LintRunner& lint_runner() {
    static const LintRunner runner;
    return runner;
}

// Seconds of one pass of the whole road over `source`.
double road_seconds(const std::string& source) {
    const auto start = Clock::now();
    auto job = parse_jcl(source, {.proc_base_path = empty_library_base()});
    auto expanded = explode_job(
        *job, {.proc_source = create_default_loader(job->procedures, job->_member_parser, empty_library_base()),
               .max_steps = 100000,
               .max_expanded_size = 0});
    benchmark::DoNotOptimize(validate_job_structure(*expanded));
    benchmark::DoNotOptimize(lint_runner().run(expanded));
    benchmark::DoNotOptimize(analyze_dataset_timeline(*expanded));
    benchmark::DoNotOptimize(detect_sql_in_job(*expanded));
    benchmark::DoNotOptimize(analyze_job(*expanded));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_Scaling(benchmark::State& state, const Case& c) {
    const std::string small = c.make(c.n);
    const std::string large = c.make(8 * c.n);
    std::vector<double> small_times;
    std::vector<double> large_times;
    for (auto _ : state) {
        small_times.push_back(road_seconds(small));
        large_times.push_back(road_seconds(large));
    }
    const double ms_small = median(small_times) * 1e3;
    const double ms_large = median(large_times) * 1e3;
    state.counters["N"] = static_cast<double>(c.n);
    state.counters["ms_N"] = ms_small;
    state.counters["ms_8N"] = ms_large;
    state.counters["growth"] = ms_large / ms_small;
}

const bool registered = [] {
    for (const Case& c : CASES)
        benchmark::RegisterBenchmark(("BM_Scaling/" + std::string(c.name)).c_str(), BM_Scaling, c)
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
