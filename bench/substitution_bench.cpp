// Symbol scanning and substitution over texts that hold N "&&" pairs and N
// references (N from 1 to 100,000) in N repeats of one short unit, so that a
// text grows with its pairs and references, as SET values that double one
// another do: expansion's substitution, a SET value resolved where it is used,
// the job builder's SET resolution and the SET pass's test for references
// left. Each reports its time per MiB of text ("time_per_MiB"), which stays
// flat as N grows: every scan is one left-to-right pass. The last two
// benchmarks parse jobs whose SET values double one another: D times from a
// value with one "&&" pair (2^D pairs in the last value), reporting the time
// per MiB of SET values built; and to about a megabyte, named by N items of a
// DD's list, which the SET pass stops at its growth bound whatever N.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "tarnwick/assembly/model_makers.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/parse.hpp"

namespace tarnwick {
namespace {

constexpr double MIB = 1024.0 * 1024.0;

// `n` repeats of a unit with one "&&" pair and one reference "&SYM.", which
// stands for a value of its own length, so that the output is as long as the
// input.
std::string text_with(std::size_t n, std::string_view unit = "2A&&2&SYM.") {
    std::string text;
    text.reserve(n * unit.size());
    for (std::size_t i = 0; i < n; ++i) text += unit;
    return text;
}

const OrderedMap<std::string, std::string>& known_symbols() {
    static const OrderedMap<std::string, std::string> symbols = {{"SYM", "VALUE"}};
    return symbols;
}

void report_per_mib(benchmark::State& state, std::size_t bytes) {
    state.counters["time_per_MiB"] = benchmark::Counter(static_cast<double>(bytes) / MIB,
                                                        benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
}

void BM_SubstituteSymbols(benchmark::State& state) {
    const std::string text = text_with(static_cast<std::size_t>(state.range(0)));
    const SymbolScope scope{.set_symbols = known_symbols()};
    for (auto _ : state) benchmark::DoNotOptimize(substitute_symbols(text, scope));
    report_per_mib(state, text.size());
}

// The text is the value of a SET symbol used in a DD: resolved where it is
// used, through the SET symbols.
void BM_SetValueInUse(benchmark::State& state) {
    SymbolScope scope{.set_symbols = known_symbols()};
    const std::string& value =
        scope.set_symbols.insert_or_assign("V", text_with(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) benchmark::DoNotOptimize(substitute_symbols("&V", scope));
    report_per_mib(state, value.size());
}

void BM_ResolveSetValue(benchmark::State& state) {
    const std::string text = text_with(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(_resolve_set_value(text, known_symbols()));
    report_per_mib(state, text.size());
}

// Only pairs until the very end, where the one reference is: the whole text
// is scanned.
void BM_HasUnresolvedSymbolRef(benchmark::State& state) {
    std::string text = text_with(static_cast<std::size_t>(state.range(0)), "2A&&2SYM.X") + "&SYM";
    for (auto _ : state) benchmark::DoNotOptimize(_has_unresolved_symbol_ref(text));
    report_per_mib(state, text.size());
}

void per_count(benchmark::internal::Benchmark* b) {
    for (long n = 1; n <= 100000; n *= 10) b->Arg(n);
    b->Unit(benchmark::kMillisecond);
    // With --benchmark_repetitions, "min" is the figure least disturbed by
    // other work on the machine.
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(BM_SubstituteSymbols)->Apply(per_count);
BENCHMARK(BM_SetValueInUse)->Apply(per_count);
BENCHMARK(BM_ResolveSetValue)->Apply(per_count);
BENCHMARK(BM_HasUnresolvedSymbolRef)->Apply(per_count);

// SET A1=2A2&&A0, then each SET value doubles the one before, D times: the
// builder resolves each value, the SET pass sweeps and tests them all.
void BM_ParseSetValuesFullOfPairs(benchmark::State& state) {
    const int doublings = static_cast<int>(state.range(0));
    std::string source = "//J JOB\n//  SET A1=2A2&&A0\n";
    for (int i = 2; i <= doublings + 1; ++i)
        source += "//  SET A" + std::to_string(i) + "=&A" + std::to_string(i - 1) + "&A" + std::to_string(i - 1) + "\n";
    std::size_t value_bytes = 0;
    for (const auto& entry : parse_jcl(source)->set_statements) value_bytes += entry.second.size();
    for (auto _ : state) benchmark::DoNotOptimize(parse_jcl(source));
    state.counters["pairs_in_last_value"] = static_cast<double>(std::size_t{1} << doublings);
    report_per_mib(state, value_bytes);
}
BENCHMARK(BM_ParseSetValuesFullOfPairs)
    ->DenseRange(8, 16, 4)
    ->Arg(17)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });

// One DD whose DCB list holds N items naming a SET value of about a megabyte
// (built by doubling), parse_jcl alone: the SET pass charges each item as it
// is made and stops with a typed error at its growth bound, so the time
// should not grow with N.
void BM_ParseListOfLargeValues(benchmark::State& state) {
    const int items = static_cast<int>(state.range(0));
    std::string source = "//J JOB\n//  SET A0=" + std::string(60, 'X') + "\n";
    for (int i = 1; i <= 14; ++i)
        source += "//  SET A" + std::to_string(i) + "=&A" + std::to_string(i - 1) + "&A" + std::to_string(i - 1) + "\n";
    source += "//S EXEC PGM=IEFBR14\n//D DD DCB=(&A14";
    for (int i = 1; i < items; ++i) source += i % 10 == 0 ? ",\n//             &A14" : ",&A14";
    source += ")\n";
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(parse_jcl(source));
        } catch (const JCLStructureError&) {
        }
    }
    state.counters["input_bytes"] = static_cast<double>(source.size());
}
BENCHMARK(BM_ParseListOfLargeValues)->Arg(200)->Arg(1600)->Arg(12800)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarnwick
