// Statement reading throughput: continuation merging plus statement parsing over
// generated job streams of 1, 10 and 100 MB, beside a bare loop that only splits
// the same text into std::string lines (the yardstick).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "bench_jobs.hpp"
#include "tarnwick/reading/line_joiner.hpp"
#include "tarnwick/reading/statement_reader.hpp"
#include "tarnwick/support/text.hpp"

namespace {

using tarnwick::ContinuationLineHandler;
using tarnwick::NumberedLine;

// Binary megabyte: the benchmark arguments 1, 10 and 100 are multiplied by it to get the byte
// target for source().
constexpr std::size_t MB = 1024 * 1024;

// A small deterministic generator, so every run reads the same text.
class Lcg {
public:
    // Yields a value from 0 to bound - 1. The bound must not be zero, since it is used as a
    // divisor.
    std::uint32_t next(std::uint32_t bound) {
        // Unsigned overflow is intended here: the product wraps modulo 2^64, which is the
        // generator's modulus.
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        // Only the top 31 bits are used, because the low bits of a generator with a power-of-two
        // modulus repeat in short cycles.
        return static_cast<std::uint32_t>(state_ >> 33) % bound;
    }

private:
    std::uint64_t state_ = 42;
};

// Appends one complete job. The number and order of the rng draws shape every later job, so adding
// or moving a draw changes the text and makes old timings incomparable.
void append_job(std::string& out, Lcg& rng, unsigned job) {
    const std::string id = std::to_string(job);
    // The trailing comma leaves the operand open, so the NOTIFY line below gives the merger a
    // continuation to join.
    out += "//PAY" + id + " JOB (ACCT" + id + ",'DEPT 42'),'J. PROGRAMMER',CLASS=A,MSGCLASS=X,\n";
    out += "//             NOTIFY=&SYSUID,REGION=0M\n";
    out += "//* Nightly payroll extract, generated job " + id + "\n";
    out += "//JOBLIB   DD DSN=PROD.LOADLIB,DISP=SHR\n";
    out += "//         SET HLQ=PROD,ENV='BATCH'\n";
    // Gives 3 to 7 steps: next(5) returns 0 to 4.
    const unsigned steps = 3 + rng.next(5);
    for (unsigned s = 1; s <= steps; ++s) {
        const std::string step = std::to_string(s);
        out += "//STEP" + step + "   EXEC PGM=PGM" + std::to_string(rng.next(900)) +
               ",PARM='DATE=&YMD,MODE=FULL,TRACE=N',\n";
        out += "//             COND=(4,LT),TIME=(1,30)\n";
        out += "//STEPLIB  DD DSN=&HLQ..APP.LOAD,DISP=SHR\n";
        out += "//INPUT    DD DSN=&HLQ..PAYROLL.DAILY" + step + ",DISP=(OLD,KEEP,KEEP)\n";
        // This DD runs over four physical lines, the longest continuation in the job.
        out += "//OUTPUT   DD DSN=&HLQ..PAYROLL.EXTRACT" + step + ",\n";
        out += "//             DISP=(NEW,CATLG,DELETE),UNIT=SYSDA,\n";
        out += "//             SPACE=(CYL,(" + std::to_string(1 + rng.next(50)) + ",10),RLSE),\n";
        out += "//             DCB=(RECFM=FB,LRECL=80,BLKSIZE=27920)\n";
        out += "//SYSPRINT DD SYSOUT=*\n";
        // About half the steps carry in-stream data. Its two SORT records are dropped by the parse
        // loops' test on the first character, while the closing delimiter starts with "/" and
        // passes it.
        if (rng.next(2) == 0) {
            out += "//SYSIN    DD *\n";
            out += "  SORT FIELDS=(1,10,CH,A,21,8,PD,D)\n";
            out += "  INCLUDE COND=(31,2,CH,EQ,C'US')\n";
            out += "/*\n";
        }
        if (rng.next(4) == 0) {
            out += "//CHECK" + step + "   IF (STEP" + step + ".RC = 0) THEN\n";
            out += "//NOTE" + step + "    EXEC PGM=IEFBR14\n";
            out += "//         ENDIF\n";
        }
    }
    out += "//\n";
}

// Builds the text for a size on first request and keeps it. Map nodes do not move, so a returned
// reference stays valid when other sizes are added later.
const std::string& source(std::size_t bytes) {
    static std::map<std::size_t, std::string> sources;
    std::string& text = sources[bytes];
    if (text.empty()) {
        // Each size starts from the same seed and job 1, so a smaller text is an exact prefix of a
        // larger one.
        Lcg rng;
        text.reserve(bytes + 4096);
        // Whole jobs are added until the target is reached, so the text can overshoot it; callers
        // therefore report text.size().
        for (unsigned job = 1; text.size() < bytes; ++job) append_job(text, rng, job);
    }
    return text;
}

void set_counters(benchmark::State& state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
    state.counters["ns_per_MB"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(bytes) / MB,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The yardstick: split the text into std::string lines and nothing else.
void BM_SplitIntoStringLines(benchmark::State& state) {
    const std::string& text = source(static_cast<std::size_t>(state.range(0)) * MB);
    for (auto _ : state) {
        // The vector is destroyed at the end of each pass, so freeing the strings is timed too.
        const std::vector<std::string> lines = bench_jobs::split_into_string_lines(text);
        benchmark::DoNotOptimize(lines.data());
    }
    set_counters(state, text.size());
}

// Merge and parse as the parse loop does; in-stream records (the only lines
// that do not begin with "/") and comment lines take the builder's other roads.
void BM_MergeAndParse(benchmark::State& state) {
    const std::string& text = source(static_cast<std::size_t>(state.range(0)) * MB);
    const ContinuationLineHandler handler;
    for (auto _ : state) {
        const std::vector<std::string_view> records = tarnwick::text::splitlines(text);
        const std::vector<NumberedLine> lines = handler.merge_continuation_lines(records);
        std::size_t statements = 0;
        for (const auto& [line, number] : lines) {
            // The empty test must come first, as front() on an empty line is undefined.
            if (line.empty() || line.front() != '/' || line.starts_with("//*")) continue;
            if (auto statement = tarnwick::parse_statement(line, number)) {
                benchmark::DoNotOptimize(statement->parameters.size());
                ++statements;
            }
        }
        benchmark::DoNotOptimize(statements);
    }
    set_counters(state, text.size());
}

// parse_statement alone over lines merged beforehand.
void BM_ParseMergedLines(benchmark::State& state) {
    const std::string& text = source(static_cast<std::size_t>(state.range(0)) * MB);
    const std::vector<std::string_view> records = tarnwick::text::splitlines(text);
    // Splitting and merging happen before the timed loop, so only parsing is measured.
    const std::vector<NumberedLine> lines = ContinuationLineHandler().merge_continuation_lines(records);
    for (auto _ : state) {
        for (const auto& [line, number] : lines) {
            if (line.empty() || line.front() != '/' || line.starts_with("//*")) continue;
            benchmark::DoNotOptimize(tarnwick::parse_statement(line, number));
        }
    }
    // Counts the bytes of the unmerged text, which keeps the rate comparable with
    // BM_MergeAndParse.
    set_counters(state, text.size());
}

BENCHMARK(BM_SplitIntoStringLines)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeAndParse)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseMergedLines)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
