// One parsed job expanded and analysed by several threads at once, as users
// who read thousands of jobs in parallel do: every answer equals the answer of
// a single thread, and (under ThreadSanitizer, scripts/test) no thread writes
// what another reads. The job calls procedures of its own and of a library,
// whose bodies call further library and built-in procedures that only
// expansion loads, splices INCLUDE members (one named by a call's symbol),
// and holds IF blocks, an FTP step and utility steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_paths.hpp"
#include "tarnwick/tarnwick.hpp"

namespace tarnwick {
namespace {

constexpr int THREADS = 6;

const char* const JOB_TEXT = R"(//THREADS  JOB (ACCT),'THREADS',CLASS=A
// JCLLIB ORDER=(MY.PROCLIB,NO.SUCH.LIB)
// SET HLQ=PROD
// INCLUDE MEMBER=COMMON
//INSTR    PROC OUT=&HLQ..INSTR
//COPY     EXEC PGM=IEBGENER
//SYSUT1   DD DSN=&HLQ..INPUT,DISP=SHR
//SYSUT2   DD DSN=&OUT,DISP=(NEW,CATLG),SPACE=(TRK,1)
//SYSPRINT DD SYSOUT=*
//SYSIN    DD DUMMY
//         PEND
//MAKE     EXEC PGM=IEFBR14
//NEWDS    DD DSN=&HLQ..MASTER,DISP=(NEW,CATLG),SPACE=(CYL,(1,1))
//CALL1    EXEC INSTR
//CALL2    EXEC OUTER,LIB=TEST
//DEFINE   EXEC PGM=IDCAMS
//SYSPRINT DD SYSOUT=*
//SYSIN    DD *
  DEFINE CLUSTER (NAME(PROD.KSDS) INDEXED KEYS(8 0) -
         RECORDSIZE(80 80) CYLINDERS(1 1))
/*
// IF (DEFINE.RC = 0) THEN
//SORTIT   EXEC PGM=SORT
//SORTIN   DD DSN=&HLQ..MASTER,DISP=SHR
//SORTOUT  DD DSN=&HLQ..SORTED,DISP=(NEW,CATLG),SPACE=(CYL,1)
//SYSOUT   DD SYSOUT=*
//SYSIN    DD *
  SORT FIELDS=(1,8,CH,A)
/*
// ELSE
//SEND     EXEC PGM=FTP,PARM='ftp.example.com (EXIT'
//OUTPUT   DD SYSOUT=*
//INPUT    DD *
produser
secret
put 'PROD.SORTED' sorted.txt
quit
/*
// ENDIF
//SQL      EXEC PGM=IKJEFT01
//SYSTSPRT DD SYSOUT=*
//SYSTSIN  DD *
  DSN SYSTEM(DB2P)
  RUN PROGRAM(DSNTEP2) PLAN(DSNTEP2)
  END
/*
//SYSIN    DD *
  UPDATE PROD.ACCOUNTS SET BALANCE = 0 WHERE ID = 1;
/*
// IF (SQL.RC > 4 OR CALL2.INNER.RUN.RC = 8) THEN
//LOST     EXEC MISSING
//CLEAN    EXEC PGM=IEFBR14
//OLDDS    DD DSN=&HLQ..SORTED,DISP=(OLD,DELETE)
// ENDIF
)";

// The library: OUTER calls INNER and the built-in DSNUPROC, which only
// expansion loads; INNER splices the member its call names.
void write_library(const testing::TempDir& dir) {
    dir.write("MY.PROCLIB/COMMON.jcl", "//STEP0    EXEC PGM=IEFBR14\n//WORK     DD DSN=&HLQ..WORK,DISP=(MOD,DELETE)\n");
    dir.write("MY.PROCLIB/OUTER.jcl",
              "//OUTER    PROC LIB=PROD\n"
              "//FIRST    EXEC PGM=IEBGENER\n"
              "//SYSUT1   DD DSN=&LIB..DATA,DISP=SHR\n"
              "//SYSUT2   DD SYSOUT=*\n"
              "//SYSIN    DD DUMMY\n"
              "//INNER    EXEC INNER,LIB=&LIB\n"
              "//UTIL     EXEC DSNUPROC,SYSTEM=DB2P,UID='LOAD',UTPROC=''\n");
    dir.write("MY.PROCLIB/INNER.jcl",
              "//INNER    PROC LIB=PROD\n"
              "//RUN      EXEC PGM=INNERPGM,PARM='&LIB'\n"
              "// INCLUDE MEMBER=&LIB.DD\n");
    dir.write("MY.PROCLIB/TESTDD.jcl", "//TESTIN   DD DSN=TEST.IN,DISP=SHR\n");
    dir.write("MY.PROCLIB/PRODDD.jcl", "//PRODIN   DD DSN=PROD.IN,DISP=SHR\n");
}

// What an expanded job holds: every step with its operands and DDs, and its
// warnings.
struct DDView {
    std::string name;
    std::optional<std::string> dataset_name;
    ParamMap parameters;
    std::optional<std::string> inline_data;

    friend bool operator==(const DDView&, const DDView&) = default;
};

struct StepView {
    std::string name;
    std::optional<std::string> program, procedure;
    ParamMap parameters;
    std::vector<DDView> dds;

    friend bool operator==(const StepView&, const StepView&) = default;
};

struct JobView {
    std::vector<StepView> steps;
    std::vector<std::string> warnings;
    OrderedMap<std::string, ProcExpansionInfo> expansion_map;

    friend bool operator==(const JobView&, const JobView&) = default;
};

JobView view(const Job& job) {
    JobView result{.warnings = job.warnings, .expansion_map = job.explosion_map};
    for (const auto& step : iter_execution_steps(job.steps)) {
        StepView& seen = result.steps.emplace_back(StepView{.name = step->name,
                                                            .program = step->program,
                                                            .procedure = step->procedure,
                                                            .parameters = step->parameters});
        for (const auto& dd : step->dd_statements)
            seen.dds.push_back(DDView{.name = dd->name,
                                      .dataset_name = dd->dataset_name,
                                      .parameters = dd->parameters,
                                      .inline_data = dd->inline_data});
    }
    return result;
}

bool holds_dataset(const JobView& job, const std::string& dataset_name) {
    for (const auto& step : job.steps)
        for (const auto& dd : step.dds)
            if (dd.dataset_name == dataset_name) return true;
    return false;
}

bool holds_warning(const JobView& job, const std::string& text) {
    for (const auto& warning : job.warnings)
        if (warning.find(text) != std::string::npos) return true;
    return false;
}

// What every analysis that takes a job answers.
struct Analyses {
    std::vector<ValidationError> structure, output_references, data_dependencies, timeline_findings;
    std::vector<LintFinding> lint;
    DatasetLifecycle lifecycle;
    FeasibilityReport feasibility;
    std::vector<SQLDetectionResult> sql;
    std::vector<ProgramAnalysis> profiles;

    friend bool operator==(const Analyses&, const Analyses&) = default;
};

Analyses analyse(const std::shared_ptr<const Job>& job) {
    return Analyses{.structure = validate_job_structure(*job),
                    .output_references = validate_output_references(*job),
                    .data_dependencies = validate_data_dependencies(*job),
                    .timeline_findings = validate_dataset_timeline(*job),
                    .lint = LintRunner().run(job),
                    .lifecycle = analyze_dataset_timeline(*job),
                    .feasibility = compute_feasible_paths(*job),
                    .sql = detect_sql_in_job(*job),
                    .profiles = analyze_job(*job)};
}

// Counts the lines logged at any level, from any thread, while it lives.
class LogLines {
public:
    LogLines() {
        set_log_handler([this](std::string_view logger, LogLevel, std::string_view message) {
            std::lock_guard lock(mutex_);
            lines_.push_back(std::string(logger) + ": " + std::string(message));
        });
    }
    ~LogLines() { set_log_handler({}); }
    LogLines(const LogLines&) = delete;
    LogLines& operator=(const LogLines&) = delete;
    // The lines logged so far, each "<logger>: <message>".
    std::vector<std::string> lines() {
        std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Runs `work(i)` on THREADS threads, i = 0 .. THREADS-1, all started at once.
void on_threads(const std::function<void(int)>& work) {
    std::latch start(THREADS);
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            work(i);
        });
    for (auto& thread : threads) thread.join();
}

ExplodeOptions explode_options() { return ExplodeOptions{.keep_unavailable_calls = true}; }

// What one thread sees: two expansions of the parsed job, the analyses of
// the parsed job and of an expanded job that every thread shares.
struct ThreadResult {
    JobView first_expansion, second_expansion;
    Analyses of_parsed, of_expanded, of_own_expansion;
};

ThreadResult run_everything(const Job& parsed, const std::shared_ptr<const Job>& parsed_ptr,
                            const std::shared_ptr<const Job>& expanded) {
    ThreadResult result;
    const std::shared_ptr<Job> first = explode_job(parsed, explode_options());
    result.first_expansion = view(*first);
    result.of_parsed = analyse(parsed_ptr);
    result.second_expansion = view(*explode_job(parsed, explode_options()));
    result.of_expanded = analyse(expanded);
    result.of_own_expansion = analyse(first);
    return result;
}

TEST(Threads, OneParsedJobExpandedAndAnalysedOnSeveralThreadsAnswersAsOneThreadDoes) {
    testing::TempDir dir;
    write_library(dir);
    const ParseOptions options{.proc_base_path = dir.path()};
    // The answers of one thread, on a job of their own.
    const std::shared_ptr<Job> alone = parse_jcl(JOB_TEXT, options);
    const std::shared_ptr<const Job> alone_expanded = explode_job(*alone, explode_options());
    const ThreadResult expected = run_everything(*alone, alone, alone_expanded);
    // The job is what the test means it to be: calls at three levels, the
    // member that the call names, and the procedure that no library holds.
    EXPECT_EQ(alone_expanded->explosion_map.size(), 4u);
    EXPECT_TRUE(holds_dataset(expected.first_expansion, "TEST.IN"));
    EXPECT_TRUE(holds_warning(expected.first_expansion, "procedure MISSING is not available"));
    EXPECT_FALSE(expected.of_expanded.sql.empty());
    EXPECT_FALSE(expected.of_expanded.profiles.empty());

    // The shared job has loaded nothing yet beyond what its parse loaded:
    // the threads fill its caches together, and log all the while.
    const std::shared_ptr<Job> shared = parse_jcl(JOB_TEXT, options);
    LogLines log_lines;
    const std::shared_ptr<const Job> shared_expanded = explode_job(*parse_jcl(JOB_TEXT, options), explode_options());
    std::vector<ThreadResult> results(THREADS);
    std::vector<std::string> errors(THREADS);
    on_threads([&](int i) {
        try {
            results[i] = run_everything(*shared, shared, shared_expanded);
        } catch (const std::exception& error) {
            errors[i] = error.what();
        }
    });
    // Every thread logged as it went: the procedure that no library holds,
    // and the structure check of each of its three analyses.
    const std::vector<std::string> lines = log_lines.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "tarnwick.proc_source: procedure 'MISSING' not found in any loader "
                        "(libraries=['MY.PROCLIB', 'NO.SUCH.LIB'])"),
              lines.end());
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "tarnwick.validators: validation of job THREADS produced 0 finding(s)"),
              3 * THREADS);

    for (int i = 0; i < THREADS; ++i) {
        SCOPED_TRACE("thread " + std::to_string(i));
        EXPECT_EQ(errors[i], "");
        EXPECT_TRUE(results[i].first_expansion == expected.first_expansion);
        EXPECT_TRUE(results[i].second_expansion == expected.first_expansion);
        EXPECT_TRUE(results[i].of_parsed == expected.of_parsed);
        EXPECT_TRUE(results[i].of_expanded == expected.of_expanded);
        EXPECT_TRUE(results[i].of_own_expansion == expected.of_expanded);
    }
}

// Threads asking one procedure source at once, each with a budget of its
// own: every thread is given the very procedure object that the source
// keeps, a member that does not parse is a miss with its failure for each,
// and the built-in texts are served alike.
TEST(Threads, ThreadsAskingOneSourceAreGivenTheProcedureItKeeps) {
    testing::TempDir dir;
    write_library(dir);
    dir.write("MY.PROCLIB/BROKEN.jcl", "//BROKEN   PROC\n//S1       EXEC PGM=X,PARM=(A,B\n// PEND\n");
    const MemberParser road = parse_jcl("//J JOB\n", ParseOptions{.proc_base_path = dir.path()})->_member_parser;
    const std::shared_ptr<CompositeProcedureLoader> source = create_default_loader({}, road, dir.path());
    const std::vector<std::string> libraries{"MY.PROCLIB"};
    const char* const names[] = {"OUTER", "INNER", "DSNUPROC", "BROKEN", "NOWHERE"};

    struct Answers {
        std::vector<std::shared_ptr<Procedure>> procedures;
        std::vector<std::optional<MemberFailure>> failures;
    };
    std::vector<Answers> answers(THREADS);
    on_threads([&](int i) {
        WorkBudget budget;
        for (const char* name : names) {
            answers[i].procedures.push_back(source->load_procedure(name, libraries, &budget));
            answers[i].failures.push_back(source->member_failure(name, libraries));
        }
    });

    for (std::size_t n = 0; n < std::size(names); ++n) {
        SCOPED_TRACE(names[n]);
        const std::shared_ptr<Procedure> kept = source->load_procedure(names[n], libraries);
        EXPECT_EQ(kept != nullptr, n < 3);
        for (int i = 0; i < THREADS; ++i) {
            EXPECT_EQ(answers[i].procedures[n], kept);
            EXPECT_EQ(answers[i].failures[n].has_value(), std::string(names[n]) == "BROKEN");
        }
    }
}

// Threads splicing through one member cache at once: each member is read
// outside the cache's lock, and every thread is given the same text.
TEST(Threads, ThreadsSplicingThroughOneMemberCacheAreGivenTheSameText) {
    OrderedMap<std::string, std::string> members;
    std::string text;
    for (int i = 0; i < 20; ++i) {
        const std::string name = "M" + std::to_string(i);
        members.insert_or_assign(name, "//" + name + " DD DSN=PROD." + name + ",DISP=SHR\n// INCLUDE MEMBER=COMMON\n");
        text += "// INCLUDE MEMBER=" + name + "\n";
    }
    members.insert_or_assign("COMMON", "//COMMON DD DUMMY\n");
    const CachingMemberLoader cache(std::make_shared<const DictMemberLoader>(members));
    const std::string expected = resolve_includes(text, DictMemberLoader(members));

    std::vector<std::string> spliced(THREADS);
    on_threads([&](int i) { spliced[i] = resolve_includes(text, cache, {"LIB"}); });
    for (int i = 0; i < THREADS; ++i) EXPECT_EQ(spliced[i], expected) << "thread " << i;
}

}  // namespace
}  // namespace tarnwick
