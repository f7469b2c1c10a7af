// Program profiles and SQL detection on a generated job, measured against
// parse_jcl on the same job in the same run.
//
// BM_ProfilesVsParse/<kind>/<MB>
//                          a job of 1, 10 and 100 MB made of step groups whose
//                          steps run profiled programs with in-stream control
//                          text: kind 0 the command processors (STEP_ROWS),
//                          kind 1 the utilities (UTILITY_ROWS). Each pass parses the job
//                          (parse_jcl), then runs analyze_job and
//                          detect_sql_in_job on it. Counters (medians of the
//                          thread's CPU time over the passes after the first):
//                          "parse_ms_per_MB", "profiles_ms_per_MB" (of which
//                          "sql_ms_per_MB" is detect_sql_in_job) and "ratio"
//                          = profiles time / parse time (target: at most 0.5,
//                          flat from 1 to 100 MB); "analyses" and "sql_steps"
//                          count what one pass found.
//
// Heap policy as in road_bench: freed memory stays with the process, so every
// pass after the first runs on a warm heap.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/parse.hpp"
#include "tarnwick/program_profiles/base.hpp"
#include "tarnwick/program_profiles/sql_scan.hpp"

namespace {

using namespace tarnwick;
using Clock = std::chrono::steady_clock;

constexpr std::size_t MB = std::size_t{1} << 20;

// One step of a group: its JCL, with "@" standing for the group's six-digit id
// (step names are a letter and the id). A profile's steps are added to the
// generated job by adding a row here (the utilities: IDCAMS, sort, IEBGENER,
// IEFBR14, ... with their control statements).
struct StepRow {
    const char* kind;
    const char* jcl;
};

constexpr StepRow STEP_ROWS[] = {
    {"TSO batch with DSN",
     "//T@  EXEC PGM=IKJEFT01,DYNAMNBR=20\n"
     "//STEPLIB  DD DSN=DB2P.SDSNLOAD,DISP=SHR\n"
     "//SYSTSPRT DD SYSOUT=*\n"
     "//SYSTSIN  DD *\n"
     "  DSN SYSTEM(DB2P)\n"
     "  RUN PROGRAM(PAY@) PLAN(PAYPLAN) -\n"
     "      LIB('PROD.LOADLIB') PARMS('/MONTHLY')\n"
     "  BIND PACKAGE(PAYCOLL) MEMBER(PAY@) ACTION(REPLACE)\n"
     "  CALL 'PROD.LOADLIB(AUDIT)' 'RUN=@'\n"
     "  END\n"
     "/*\n"
     "//SYSIN    DD *\n"
     "  SELECT EMPNO, SALARY FROM PAY.EMP WHERE DEPT = '07';\n"
     "  UPDATE PAY.EMP SET SALARY = SALARY * 1.02 WHERE DEPT = '07';\n"
     "  -- monthly raise\n"
     "/*\n"},
    {"DB2 batch SQL",
     "//D@  EXEC PGM=DSNTEP2,PARM='/ALIGN(MID)'\n"
     "//SYSPRINT DD SYSOUT=*\n"
     "//SYSIN    DD *\n"
     "  CREATE TABLE PAY.T@ (ID INTEGER NOT NULL, NAME VARCHAR(40));\n"
     "  INSERT INTO PAY.T@ SELECT ID, NAME FROM PAY.MASTER;\n"
     "  GRANT SELECT ON PAY.T@ TO PUBLIC;\n"
     "  COMMIT;\n"
     "/*\n"},
    {"batch REXX",
     "//R@  EXEC PGM=IRXJCL,PARM='PAYRPT DAILY FULL @'\n"
     "//SYSEXEC  DD DSN=PROD.REXX.EXEC,DISP=SHR\n"
     "//SYSTSPRT DD SYSOUT=*\n"
     "//SYSTSIN  DD DUMMY\n"},
    {"IMS region",
     "//I@  EXEC PGM=DFSRRC00,PARM='BMP,PAYIMS,PAYPSB,,,,,,,,,,,Y,N'\n"
     "//STEPLIB  DD DSN=IMS.SDFSRESL,DISP=SHR\n"
     "//IMSLOGR  DD DUMMY\n"},
    {"batch FTP",
     "//F@  EXEC PGM=FTP,PARM='(EXIT TIMEOUT 30'\n"
     "//OUTPUT   DD SYSOUT=*\n"
     "//SYSIN    DD *\n"
     "ftp.example.com\n"
     "payuser\n"
     "s3cret\n"
     "binary\n"
     "put 'PROD.PAY.D@' pay@.dat\n"
     "get report@.txt 'PROD.RPT.D@'\n"
     "quit\n"
     "/*\n"},
};

constexpr StepRow UTILITY_ROWS[] = {
    {"IDCAMS",
     "//A@  EXEC PGM=IDCAMS\n"
     "//SYSPRINT DD SYSOUT=*\n"
     "//SYSIN    DD *\n"
     "  DELETE PROD.PAY.KSDS@ CLUSTER PURGE\n"
     "  SET MAXCC = 0\n"
     "  DEFINE CLUSTER (NAME(PROD.PAY.KSDS@) -\n"
     "         INDEXED KEYS(10 0) RECORDSIZE(80 200) -\n"
     "         CYLINDERS(5 5) SHAREOPTIONS(2 3)) -\n"
     "       DATA (NAME(PROD.PAY.KSDS@.DATA)) -\n"
     "       INDEX (NAME(PROD.PAY.KSDS@.INDEX))\n"
     "  REPRO INFILE(SEQIN) OUTFILE(KSDSOUT)\n"
     "  LISTCAT ENTRIES(PROD.PAY.KSDS@) ALL\n"
     "/*\n"
     "//SEQIN    DD DSN=PROD.PAY.SEQ@,DISP=SHR\n"},
    {"sort",
     "//S@  EXEC PGM=SORT\n"
     "//SORTIN   DD DSN=PROD.PAY.SEQ@,DISP=SHR\n"
     "//SORTOUT  DD DSN=PROD.PAY.SORTED@,DISP=(NEW,CATLG,DELETE),\n"
     "//            SPACE=(CYL,(5,5)),UNIT=SYSDA\n"
     "//SYSOUT   DD SYSOUT=*\n"
     "//SYSIN    DD *\n"
     "  SORT FIELDS=(1,10,CH,A,21,8,PD,D)\n"
     "  INCLUDE COND=(11,2,CH,EQ,C'07')\n"
     "  OUTREC FIELDS=(1,80)\n"
     "/*\n"},
    {"IEBGENER",
     "//G@  EXEC PGM=IEBGENER\n"
     "//SYSPRINT DD SYSOUT=*\n"
     "//SYSUT1   DD DSN=PROD.PAY.SORTED@,DISP=(OLD,DELETE)\n"
     "//SYSUT2   DD DSN=PROD.PAY.ARCHIVE@,DISP=(NEW,CATLG,DELETE),\n"
     "//            SPACE=(TRK,(10,10)),UNIT=SYSDA\n"
     "//SYSIN    DD DUMMY\n"},
    {"IEFBR14",
     "//B@  EXEC PGM=IEFBR14\n"
     "//DD1      DD DSN=PROD.PAY.WORK@,DISP=(MOD,DELETE),SPACE=(TRK,0)\n"
     "//DD2      DD DSN=PROD.PAY.NEW@,DISP=(NEW,CATLG),SPACE=(TRK,(1,1))\n"},
    {"ICETOOL",
     "//K@  EXEC PGM=ICETOOL\n"
     "//TOOLMSG  DD SYSOUT=*\n"
     "//IN       DD DSN=PROD.PAY.SEQ@,DISP=SHR\n"
     "//TOOLIN   DD *\n"
     "  COPY FROM(IN) TO(OUT1)\n"
     "  COUNT FROM(IN)\n"
     "  SELECT FROM(IN) TO(DUPS) ON(1,10,CH) ALLDUPS\n"
     "/*\n"},
    {"binder",
     "//L@  EXEC PGM=IEWL,PARM='LIST,XREF'\n"
     "//SYSLMOD  DD DSN=PROD.LOADLIB(PAY@),DISP=SHR\n"
     "//SYSLIN   DD *\n"
     "  INCLUDE OBJLIB(PAY@)\n"
     "  ENTRY PAYMAIN\n"
     "  NAME PAY@(R)\n"
     "/*\n"},
};

constexpr const char* JOB_HEADER =
    "//PAYPROF  JOB (ACCT01,DEPT7),'PROFILES',CLASS=A,MSGCLASS=X,\n"
    "//             NOTIFY=&SYSUID,REGION=0M\n";

template <std::size_t N>
void append_group(std::string& out, int n, const StepRow (&rows)[N]) {
    char id[16];
    std::snprintf(id, sizeof id, "%06d", n % 1000000);
    for (const StepRow& row : rows) {
        for (std::string_view jcl = row.jcl; !jcl.empty();) {
            const std::size_t at = jcl.find('@');
            out.append(jcl.substr(0, at));
            if (at == std::string_view::npos) break;
            out.append(id);
            jcl.remove_prefix(at + 1);
        }
    }
}

// A job of `megabytes` MB of command-processor steps (kind 0) or utility steps (kind 1).
const std::string& job_text(int kind, std::size_t megabytes) {
    static std::map<std::pair<int, std::size_t>, std::string> made;
    std::string& text = made[{kind, megabytes}];
    if (text.empty()) {
        text = JOB_HEADER;
        text.reserve(megabytes * MB + 4096);
        for (int n = 0; text.size() < megabytes * MB; ++n) {
            if (kind == 0) append_group(text, n, STEP_ROWS);
            else append_group(text, n, UTILITY_ROWS);
        }
    }
    return text;
}

const bool warm_heap = [] {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return true;
}();

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double warm_median(std::vector<double> values) {
    if (values.size() > 1) values.erase(values.begin());
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BM_ProfilesVsParse(benchmark::State& state) {
    benchmark::DoNotOptimize(warm_heap);
    const std::string& source =
        job_text(static_cast<int>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    const double megabytes = static_cast<double>(source.size()) / MB;
    const ParseOptions options{.enable_external_procs = false};
    std::vector<double> parse_times;
    std::vector<double> profile_times;
    std::vector<double> sql_times;
    std::size_t analyses = 0;
    std::size_t sql_steps = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        double cpu_start = thread_cpu_seconds();
        auto job = parse_jcl(source, options);
        parse_times.push_back(thread_cpu_seconds() - cpu_start);

        cpu_start = thread_cpu_seconds();
        auto profiles = analyze_job(*job);
        const double analyzed = thread_cpu_seconds();
        auto sql = detect_sql_in_job(*job);
        profile_times.push_back(thread_cpu_seconds() - cpu_start);
        sql_times.push_back(thread_cpu_seconds() - analyzed);
        analyses = profiles.size();
        sql_steps = sql.size();
        benchmark::DoNotOptimize(profiles.data());
        benchmark::DoNotOptimize(sql.data());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    const double parse = warm_median(parse_times);
    const double profiles = warm_median(profile_times);
    state.counters["parse_ms_per_MB"] = parse * 1e3 / megabytes;
    state.counters["profiles_ms_per_MB"] = profiles * 1e3 / megabytes;
    state.counters["sql_ms_per_MB"] = warm_median(sql_times) * 1e3 / megabytes;
    state.counters["ratio"] = profiles / parse;
    state.counters["analyses"] = static_cast<double>(analyses);
    state.counters["sql_steps"] = static_cast<double>(sql_steps);
}

BENCHMARK(BM_ProfilesVsParse)
    ->Args({0, 1})->Args({1, 1})->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfilesVsParse)
    ->Args({0, 10})->Args({1, 10})->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfilesVsParse)
    ->Args({0, 100})->Args({1, 100})->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
