// Masking the values of secret symbols (those that may reach an FTP login)
// in what a parse and an expansion show, on jobs built to multiply that work:
//   - PW and a 60-byte Q passed down `levels` levels of `calls` calls each,
//     the FTP step that makes PW secret in a procedure never called;
//   - 3,809 calls giving PW the same value, and another value;
//   - 256 calls each giving PW and NOTE distinct values of some 15 KB (a long
//     SET value and a suffix of their own), through a nested call whose audit
//     record holds the values as substituted;
//   - 3,970 calls each giving PW a 245-byte value of its own from its first
//     byte on (the parse masks its warnings with every value);
//   - 2,048 calls giving PW distinct 1.9 KB values, then a call of a
//     procedure not at hand: the failing expansion masks its error.
// Each record's values that are not secret are searched for every secret value.
// Each iteration parses and expands the job (default options; a shape may end
// with the expansion's size cap, a typed error).
#include <benchmark/benchmark.h>

#include <string>

#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/parse.hpp"

namespace tarnwick {
namespace {

const std::string FTP_NEVER_CALLED = "//NEVER PROC\n//S EXEC PGM=FTP,PARM='&PW'\n// PEND\n";

// `count` copies of `line`, each "#" in a copy replaced by the copy's number.
std::string numbered_lines(const std::string& line, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        for (const char c : line) out += c == '#' ? std::to_string(i) : std::string(1, c);
        out += '\n';
    }
    return out;
}

std::string nested_calls(int levels, int calls) {
    std::string out = "//J JOB 1\n" + FTP_NEVER_CALLED + "//L0 PROC\n// PEND\n";
    for (int level = 1; level <= levels; ++level)
        out += "//L" + std::to_string(level) + " PROC\n" +
               numbered_lines("//C# EXEC L" + std::to_string(level - 1) + ",PW=&PW,Q=&Q", calls) + "// PEND\n";
    return out + "//RUN EXEC L" + std::to_string(levels) + ",PW=PWSECRET,Q=" + std::string(60, 'Q') + "\n";
}

std::string same_value_calls(int calls) {
    return "//J JOB 1\n" + FTP_NEVER_CALLED + "//P PROC\n//S EXEC PGM=IEFBR14\n// PEND\n" +
           numbered_lines("//C# EXEC P,PW=PWSECRET,H=A", calls);
}

// The long values: a 60-byte SET value doubled this many times (15 KB).
constexpr int DOUBLINGS = 8;

std::string long_values(int calls) {
    std::string out = "//J JOB 1\n// SET S0=" + std::string(60, 'A') + "\n";
    for (int i = 1; i <= DOUBLINGS; ++i)
        out += "// SET S" + std::to_string(i) + "=&S" + std::to_string(i - 1) + "&S" + std::to_string(i - 1) + "\n";
    const std::string value = "&S" + std::to_string(DOUBLINGS);
    return out + FTP_NEVER_CALLED + "//IN PROC\n//S EXEC PGM=IEFBR14\n// PEND\n//OUT PROC\n" +
           "//I EXEC IN,PW=&PW,NOTE=&NOTE\n// PEND\n" +
           numbered_lines("//C# EXEC OUT,PW=" + value + ".V#,NOTE=" + value + ".N#", calls);
}

std::string distinct_values(int calls) {
    std::string out = "//J JOB 1\n// SET T=" + std::string(60, 'T') + "\n// SET U=&T&T&T&T\n" + FTP_NEVER_CALLED +
                      "//P PROC\n//S EXEC PGM=IEFBR14\n// PEND\n";
    for (int i = 0; i < calls; ++i) {
        std::string number = std::to_string(i);
        number.insert(0, 5 - number.size(), '0');
        out += "//C" + std::to_string(i) + " EXEC P,PW=" + number + "&U\n";
    }
    return out;
}

std::string failing_long_values(int calls) {
    std::string out = "//J JOB 1\n// SET S0=" + std::string(60, 'A') + "\n";
    for (int i = 1; i <= 5; ++i)
        out += "// SET S" + std::to_string(i) + "=&S" + std::to_string(i - 1) + "&S" + std::to_string(i - 1) + "\n";
    return out + FTP_NEVER_CALLED + "//P PROC\n//S EXEC PGM=IEFBR14\n// PEND\n//OUTER PROC\n" +
           numbered_lines("//C# EXEC P,PW=V#&S5", calls) + "// PEND\n//RUN EXEC OUTER\n//LAST EXEC MISSING\n";
}

void run(benchmark::State& state, const std::string& jcl) {
    for (auto _ : state) {
        try {
            auto job = parse_jcl(jcl);
            benchmark::DoNotOptimize(explode_job(*job));
        } catch (const JCLStructureError&) {
            state.counters["size_cap"] = 1;
        } catch (const ProcedureNotFoundError&) {
            state.counters["not_found"] = 1;
        }
    }
    state.counters["input_bytes"] = static_cast<double>(jcl.size());
}

void BM_Mask_NestedCalls(benchmark::State& state) {
    run(state, nested_calls(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
}
BENCHMARK(BM_Mask_NestedCalls)->Args({8, 4})->Args({6, 5})->Args({4, 16})->Unit(benchmark::kMillisecond);

void BM_Mask_SameValueCalls(benchmark::State& state) { run(state, same_value_calls(3'809)); }
BENCHMARK(BM_Mask_SameValueCalls)->Unit(benchmark::kMillisecond);

void BM_Mask_LongValues(benchmark::State& state) { run(state, long_values(256)); }
BENCHMARK(BM_Mask_LongValues)->Unit(benchmark::kMillisecond);

void BM_Mask_DistinctValues(benchmark::State& state) { run(state, distinct_values(3'970)); }
BENCHMARK(BM_Mask_DistinctValues)->Unit(benchmark::kMillisecond);

void BM_Mask_FailingExpansion(benchmark::State& state) { run(state, failing_long_values(2'048)); }
BENCHMARK(BM_Mask_FailingExpansion)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
