// Throughput of the parse entry point (INCLUDE check, continuation merging,
// statement reading, job assembly and the post-parse passes) on a generated
// production-style job of 1, 10 and 100 MB, beside a bare line split of the
// same text in the same run. Counters: "MB/s" of the parse, "split_MB/s" of
// the line split, and "ratio" = parse time / split time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "tarnwick/model/parse_jcl.hpp"
#include "tarnwick/support/text.hpp"

namespace {

using namespace tarnwick;
using Clock = std::chrono::steady_clock;

std::string number(int n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%06d", n % 1000000);
    return buffer;
}

const char* HEADER =
    "//PAYROLL  JOB (ACCT01,DEPT7),'PAYROLL RUN',CLASS=A,MSGCLASS=X,\n"
    "//             NOTIFY=&SYSUID,REGION=0M\n"
    "/*JOBPARM SYSAFF=SYS1,LINES=500\n"
    "//         JCLLIB ORDER=(PROD.PROCLIB,SYS1.PROCLIB)\n"
    "//         SET HLQ=PROD\n"
    "//         SET FILE=&HLQ..PAYROLL.MASTER\n"
    "//JOBLIB   DD DSN=PROD.LOADLIB,DISP=SHR\n"
    "//         DD DSN=SYS1.COBLIB,DISP=SHR\n"
    "//REPORT   PROC OUT=SYSOUT\n"
    "//PRINT    EXEC PGM=IEBGENER\n"
    "//SYSUT1   DD DUMMY\n"
    "//SYSUT2   DD SYSOUT=&OUT\n"
    "//SYSPRINT DD SYSOUT=*\n"
    "//         PEND\n";

// One group of steps: an extract with in-stream control cards, an IF block
// with a sort in THEN and a procedure call with an override in ELSE.
void append_group(std::string& out, int n) {
    const std::string id = number(n);
    out += "//*--------------------------------------------------------------------\n"
           "//* GROUP " + id + ": EXTRACT, SORT AND REPORT\n"
           "//*--------------------------------------------------------------------\n"
           "//X" + id + "  EXEC PGM=PAYEXT,PARM='MONTHLY,DEPT=07',REGION=0M,\n"
           "//             COND=(4,LT)\n"
           "//STEPLIB  DD DSN=&HLQ..LOADLIB,DISP=SHR\n"
           "//MASTER   DD DSN=&FILE,DISP=SHR\n"
           "//WORK     DD DSN=&&W" + id + ",DISP=(NEW,PASS,DELETE),\n"
           "//             UNIT=SYSDA,SPACE=(CYL,(10,5),RLSE),\n"
           "//             DCB=(RECFM=FB,LRECL=80,BLKSIZE=27920)\n"
           "//SYSPRINT DD SYSOUT=*\n"
           "//SYSIN    DD *\n"
           "  SELECT EMPLOYEE-ID, NAME, SALARY\n"
           "    FROM PAYROLL WHERE DEPT = 07\n"
           "/*\n"
           "//C" + id + "  IF (X" + id + ".RC = 0) THEN\n"
           "//S" + id + "  EXEC PGM=SORT\n"
           "//SORTIN   DD DSN=&&W" + id + ",DISP=(OLD,DELETE)\n"
           "//SORTOUT  DD DSN=PROD.SORTED.D" + id + ",DISP=(NEW,CATLG,DELETE),\n"
           "//             SPACE=(TRK,(5,5)),UNIT=SYSDA\n"
           "//SYSIN    DD *\n"
           "  SORT FIELDS=(1,10,CH,A)\n"
           "/*\n"
           "//         ELSE\n"
           "//R" + id + "  EXEC REPORT,OUT=A\n"
           "//PRINT.SYSUT1 DD DSN=PROD.ERRORS,DISP=SHR\n"
           "//         ENDIF\n";
}

std::string make_source(std::size_t bytes) {
    std::string out = HEADER;
    out.reserve(bytes + 4096);
    for (int n = 0; out.size() < bytes; ++n) append_group(out, n);
    return out;
}

void BM_ParseJcl(benchmark::State& state) {
    const std::string source = make_source(static_cast<std::size_t>(state.range(0)) << 20);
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
