// parse_jcl on jobs whose INCLUDE members come from library directories made
// for the run (removed at exit). Each member is looked up and read once per
// parse, so the time grows with the lines spliced in: about 8 times from N
// to 8N.
//
// BM_IncludeFanOut/<N>        members M1 .. Mk, each including the next 8
//                             times, the last holding one DD: N = 8^(k-1)
//                             DDs spliced into one step (N = 4096 and 32768).
//                             Counter "per_include": the time per INCLUDE
//                             spliced.
// BM_IncludeFanOutToBound/<f> eight members, each including the next f times
//                             (6 and 7), the last holding four DDs: the
//                             spliced text passes its bound of 1,000,000
//                             lines and the parse ends with JCLStructureError.
// BM_IncludeMissing/<N>/<L>   N INCLUDE statements of a member that none of
//                             the L libraries (1 and 15) holds, N = 500 and
//                             4000: one warning each. Counter "per_include".
// BM_IncludeDifferentMissing/<N>
//                             N INCLUDE statements of N different members,
//                             none held by any of 15 libraries, N = 500 and
//                             4000: each name is looked up in the listings of
//                             the libraries, listed once per parse. Counter
//                             "per_include".
// BM_IncludeFoundInLastLibrary/<N>
//                             N INCLUDE statements of N different members,
//                             each held only by the last of 15 libraries,
//                             N = 300 and 2400. Counter "per_include".
// BM_ProcedureDifferentMissing/<N>
//                             N calls of N different procedures, none held by
//                             any of 15 libraries, N = 300 and 2400: parse_jcl,
//                             then explode_job keeping the calls (one warning
//                             each). Counter "per_call".
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "tarnwick/tarnwick.hpp"

namespace {

using namespace tarnwick;
namespace fs = std::filesystem;

// A fresh library base for this run, removed at exit.
fs::path library_base(const std::string& name) {
    static const fs::path root = [] {
        fs::path dir = fs::temp_directory_path() / ("tarnwick_include_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::temp_directory_path() / ("tarnwick_include_" + std::to_string(::getpid())), ec);
        });
        return dir;
    }();
    fs::path base = root / name;
    fs::create_directories(base);
    return base;
}

void write_member(const fs::path& library, const std::string& name, const std::string& text) {
    fs::create_directories(library);
    std::ofstream(library / (name + ".jcl")) << text;
}

// Members M1 .. M<levels> in library LIB under a new base, each including the
// next `fan` times; the last holds `leaf`.
fs::path fan_out_libraries(const std::string& name, int levels, int fan, const std::string& leaf) {
    const fs::path base = library_base(name);
    for (int i = 1; i < levels; ++i) {
        std::string body;
        for (int k = 0; k < fan; ++k) body += "//         INCLUDE MEMBER=M" + std::to_string(i + 1) + "\n";
        write_member(base / "LIB", "M" + std::to_string(i), body);
    }
    write_member(base / "LIB", "M" + std::to_string(levels), leaf);
    return base;
}

// The time per item of an iteration (per INCLUDE, per call).
benchmark::Counter per_item(int items) {
    return benchmark::Counter(static_cast<double>(items),
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Parses `text` over the libraries under `base` each iteration; every parse
// must give `warnings` warnings. Counter "per_include" over `includes`.
void time_parses(benchmark::State& state, const std::string& text, const fs::path& base, int warnings,
                 int includes) {
    for (auto _ : state) {
        auto job = parse_jcl(text, {.proc_base_path = base});
        if (job->warnings.size() != static_cast<std::size_t>(warnings)) state.SkipWithError("unexpected warnings");
        benchmark::DoNotOptimize(job);
    }
    state.counters["per_include"] = per_item(includes);
}

const std::string FAN_OUT_JOB = "//FANOUT   JOB (ACCT),'FAN OUT',CLASS=A\n"
                                "//         JCLLIB ORDER=LIB\n"
                                "//S        EXEC PGM=IEFBR14\n"
                                "//         INCLUDE MEMBER=M1\n";

void BM_IncludeFanOut(benchmark::State& state) {
    const auto leaves = static_cast<int>(state.range(0));
    int levels = 1;
    int includes = 0;
    for (int copies = 1; copies < leaves; copies *= 8) {
        ++levels;
        includes += copies;
    }
    includes += leaves;
    const fs::path base = fan_out_libraries("fan" + std::to_string(leaves), levels, 8,
                                            "//OUT      DD DSN=A.B,DISP=SHR\n");
    for (auto _ : state) {
        auto job = parse_jcl(FAN_OUT_JOB, {.proc_base_path = base});
        benchmark::DoNotOptimize(job);
    }
    state.counters["per_include"] = per_item(includes);
}
BENCHMARK(BM_IncludeFanOut)->Arg(4096)->Arg(32768)->Unit(benchmark::kMillisecond);

void BM_IncludeFanOutToBound(benchmark::State& state) {
    const auto fan = static_cast<int>(state.range(0));
    const fs::path base = fan_out_libraries("bound" + std::to_string(fan), 8, fan,
                                            "//A DD DUMMY\n//B DD DUMMY\n//C DD DUMMY\n//D DD DUMMY\n");
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(parse_jcl(FAN_OUT_JOB, {.proc_base_path = base}));
            state.SkipWithError("the bound was not reached");
            break;
        } catch (const JCLStructureError&) {
        }
    }
}
BENCHMARK(BM_IncludeFanOutToBound)->Arg(6)->Arg(7)->Unit(benchmark::kMillisecond);

void BM_IncludeMissing(benchmark::State& state) {
    const auto includes = static_cast<int>(state.range(0));
    const auto libraries = static_cast<int>(state.range(1));
    const fs::path base = library_base("missing" + std::to_string(libraries));
    std::string text = "//MISSING  JOB (ACCT),'MISSING',CLASS=A\n//         JCLLIB ORDER=(";
    for (int i = 0; i < libraries; ++i) {
        write_member(base / ("LIB" + std::to_string(i)), "OTHER", "//O DD DUMMY\n");
        text += (i ? ",LIB" : "LIB") + std::to_string(i);
    }
    text += ")\n//S        EXEC PGM=IEFBR14\n";
    for (int i = 0; i < includes; ++i) text += "//         INCLUDE MEMBER=NOPE\n";
    time_parses(state, text, base, includes, includes);
}
BENCHMARK(BM_IncludeMissing)
    ->Args({500, 1})
    ->Args({4000, 1})
    ->Args({500, 15})
    ->Args({4000, 15})
    ->Unit(benchmark::kMillisecond);

// 15 libraries LIB0 .. LIB14 under a new base, each holding a few members,
// and the job's first lines naming them all.
std::string fifteen_libraries(const fs::path& base) {
    std::string text = "//LOOKUPS  JOB (ACCT),'LOOKUPS',CLASS=A\n//         JCLLIB ORDER=(";
    for (int i = 0; i < 15; ++i) {
        for (int k = 0; k < 3; ++k)
            write_member(base / ("LIB" + std::to_string(i)), "OTHER" + std::to_string(k), "//O DD DUMMY\n");
        text += (i ? ",LIB" : "LIB") + std::to_string(i);
    }
    return text + ")\n//S        EXEC PGM=IEFBR14\n";
}

void BM_IncludeDifferentMissing(benchmark::State& state) {
    const auto includes = static_cast<int>(state.range(0));
    const fs::path base = library_base("different_missing" + std::to_string(includes));
    std::string text = fifteen_libraries(base);
    for (int i = 0; i < includes; ++i) text += "//         INCLUDE MEMBER=NO" + std::to_string(i) + "\n";
    time_parses(state, text, base, includes, includes);
}
BENCHMARK(BM_IncludeDifferentMissing)->Arg(500)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_IncludeFoundInLastLibrary(benchmark::State& state) {
    const auto includes = static_cast<int>(state.range(0));
    const fs::path base = library_base("found_last" + std::to_string(includes));
    std::string text = fifteen_libraries(base);
    for (int i = 0; i < includes; ++i) {
        write_member(base / "LIB14", "M" + std::to_string(i), "//D" + std::to_string(i) + " DD DUMMY\n");
        text += "//         INCLUDE MEMBER=M" + std::to_string(i) + "\n";
    }
    time_parses(state, text, base, 0, includes);
}
BENCHMARK(BM_IncludeFoundInLastLibrary)->Arg(300)->Arg(2400)->Unit(benchmark::kMillisecond);

void BM_ProcedureDifferentMissing(benchmark::State& state) {
    const auto calls = static_cast<int>(state.range(0));
    const fs::path base = library_base("procedures_missing" + std::to_string(calls));
    std::string text = fifteen_libraries(base);
    for (int i = 0; i < calls; ++i) text += "//C" + std::to_string(i) + " EXEC NP" + std::to_string(i) + "\n";
    for (auto _ : state) {
        auto expanded = explode_job(*parse_jcl(text, {.proc_base_path = base}), {.keep_unavailable_calls = true});
        if (expanded->warnings.size() != static_cast<std::size_t>(calls)) state.SkipWithError("one warning per call");
        benchmark::DoNotOptimize(expanded);
    }
    state.counters["per_call"] = per_item(calls);
}
BENCHMARK(BM_ProcedureDifferentMissing)->Arg(300)->Arg(2400)->Unit(benchmark::kMillisecond);

}  // namespace
