// The analyze_job example, run on small jobs: the lines of its report.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "program_profiles/ftp_login_jobs.hpp"
#include "support/case_name.hpp"
#include "support/test_paths.hpp"

namespace tarnwick::testing {
namespace {

// The report's lines for a job, procedure library members given by
// "LIBRARY/MEMBER" (the program's library base is a fresh directory).
#ifdef TARNWICK_ANALYZE_JOB
std::vector<std::string> report_of(const std::string& jcl, const std::map<std::string, std::string>& members = {}) {
    // The program reads files and not strings, so the job and its procedures are written out
    // first. Each call makes its own TempDir, and the object has to outlive the child process
    // below, which opens the files by path.
    const TempDir dir;
    const auto job = dir.write("job.jcl", jcl);
    // A key such as "MY.PROCS/OVP" becomes proclib/MY.PROCS/OVP.jcl: the library is a directory
    // and the member a file in it. The job names only the library, in JCLLIB ORDER=(MY.PROCS), so
    // the first part of the key has to match that name. With no members nothing is written here,
    // though the proclib path is still passed to the program.
    for (const auto& [path, text] : members) dir.write("proclib/" + path + ".jcl", text);
    // popen hands the command to a shell, so each path stands in single quotes to stay one
    // argument even when it holds spaces. The order is program, job file, library base.
    const std::string command =
        std::string("'") + TARNWICK_ANALYZE_JOB + "' '" + job.string() + "' '" + (dir.path() / "proclib").string() + "'";
    // Mode "r" captures standard output only. What the program writes to standard error goes to
    // the test's own error stream and is never matched against a case.
    FILE* pipe = popen(command.c_str(), "r");
    // With no process there is no report. The empty result makes callers fail on the lines they
    // look for, such as "Programs:" in the FTP test.
    if (pipe == nullptr) return {};
    std::string out;
    std::array<char, 4096> buffer{};
    // Reads until fread returns 0, so the report may be longer than the buffer. The count n is
    // passed to append because the buffer holds raw bytes with no terminator, and the last block
    // is usually shorter than the others. Reading to the end before pclose keeps the program from
    // blocking on a full pipe or writing to a closed one.
    for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
    // pclose waits for the program and returns its wait status, which is 0 only after a normal
    // exit with code 0. A job with ERROR findings, like the one naming 'B..BAD', must therefore
    // still exit with 0. EXPECT is used because ASSERT needs a function returning void; the lines
    // are returned either way.
    EXPECT_EQ(pclose(pipe), 0) << out;
    std::vector<std::string> lines;
    std::istringstream in(out);
    // getline drops the newline, so expected lines are written without one. Blank lines stay as
    // empty strings, and a last line with no newline still counts.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

#else
std::vector<std::string> report_of(const std::string&, const std::map<std::string, std::string>&) { return {}; }
#endif

// Ends every line with a newline, the last one too, and gives an empty string for no lines. It
// serves both the failure messages and the substring searches; because of the newlines, a searched
// text cannot match across two neighbouring lines.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\n";
    return out;
}

// One row of the table. Designated initializers have to follow the order of these fields, and a
// field left out is empty: no members means no library files, no absent texts means nothing is
// searched for.
struct ReportCase {
    const char* name;
    std::string jcl;
    std::map<std::string, std::string> members;
    // Compared by equality, so leading blanks and double spaces count; a step inside an IF is
    // expected two blanks deeper than one outside. Order and repeats are not checked. For
    // in-stream data the byte count includes the break between records but none after the last:
    // REC1 and REC2 give 4 + 1 + 4 = 9 bytes, R1 alone gives 2.
    std::vector<std::string> lines;   // each a whole line of the report
    // Matched as substrings, so a short text such as "DD ''" rules out an unnamed DD in any
    // section of the report.
    std::vector<std::string> absent;  // texts no line holds
};

class AnalyzeJobReport : public ::testing::TestWithParam<ReportCase> {};

// Runs the program once per case and holds both the wanted and the unwanted texts against that
// single report.
TEST_P(AnalyzeJobReport, Lines) {
#ifndef TARNWICK_ANALYZE_JOB
    // GTEST_SKIP returns from the test body, so the case counts as skipped and does not fail on an
    // empty report.
    GTEST_SKIP() << "built without the example programs";
#endif
    const ReportCase& c = GetParam();
    const std::vector<std::string> lines = report_of(c.jcl, c.members);
    // EXPECT lets the loop go on after a miss, so one run lists all missing lines, each with the
    // full report beside it.
    for (const auto& line : c.lines)
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << "no line '" << line << "' in\n"
                                                                           << joined(lines);
    // An empty report would pass this loop, which is why every case in the table also gives at
    // least one line that must be present.
    for (const auto& text : c.absent)
        EXPECT_EQ(joined(lines).find(text), std::string::npos) << "'" << text << "' in\n" << joined(lines);
}

const std::string IFPROC = "//IFPROC PROC\n"
                           "// IF RC = 0 THEN\n"
                           "//B EXEC PGM=IEFBR14\n"
                           "// ENDIF\n"
                           "//A EXEC PGM=IEFBR14\n"
                           "// PEND\n";

// A library procedure whose DDs the jobs override.
const std::string OVP = "//OVP PROC\n"
                        "//S EXEC PGM=IEFBR14\n"
                        "//IN DD DSN=A.PROC.INPUT,DISP=SHR\n"
                        "//OUT DD DSN=A.PROC.OUT,DISP=SHR\n"
                        "//BAD DD DSN=A.PROC.BAD,DISP=SHR\n"
                        "//KEEP DD DSN=A.KEPT,UNIT=SYSDA,DISP=SHR\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, AnalyzeJobReport,
    ::testing::Values(
        // An empty feasibility report claims no more than it knows.
        ReportCase{.name = "FeasibilityWithoutFindingSaysNoBranchFoundUnreachable",
                   .jcl = "//T JOB 1,CLASS=A\n//S1 EXEC PGM=IEFBR14\n// IF (S1.RC = 4) THEN\n"
                          "//T1 EXEC PGM=IEFBR14\n// ENDIF\n// IF (NOT T1.RUN) THEN\n//T2 EXEC PGM=IEFBR14\n"
                          "// ENDIF\n",
                   .lines = {"Return-code feasibility:", "  no branch found unreachable"},
                   .absent = {"every branch can be taken"}},
        // With abends considered, a block that tests no ABEND keeps its exact answer.
        ReportCase{.name = "FeasibilityFindingsWithAbends",
                   .jcl = "//T JOB 1,CLASS=A\n//S1 EXEC PGM=IEFBR14\n//S2 EXEC PGM=IEFBR14\n"
                          "// IF (S2.RC > 4095) THEN\n//T1 EXEC PGM=IEFBR14\n// ELSE\n//E1 EXEC PGM=IEFBR14\n"
                          "// ENDIF\n// IF (S2.RC <= 4095) THEN\n//T2 EXEC PGM=IEFBR14\n// ELSE\n"
                          "//E2 EXEC PGM=IEFBR14\n// ENDIF\n",
                   .lines = {"  unreachable step: T1", "  always skipped: E2",
                             "  (S2.RC > 4095): never true over RC domain"},
                   .absent = {"no branch found unreachable"}},
        ReportCase{.name = "ConcatenationMemberIsNamedByItsConcatenation",
                   .jcl = "//T JOB 1,CLASS=A\n"
                          "//S5 EXEC PGM=IEFBR14\n"
                          "//SYSLIB DD DSN=A.B,DISP=SHR\n"
                          "//       DD DSN=C,DISP=SHR\n"
                          "//       DD DSN=PROD.LIB3,DISP=(NEW,CATLG),UNIT=SYSDA\n",
                   .lines = {"    DD SYSLIB (concatenation member 3)  DSN=PROD.LIB3  DISP=(NEW,CATLG)",
                             "  JCL-LINT-001  INFO  line 5  DD 'SYSLIB' (concatenation member 3) in step 'S5' uses "
                             "literal HLQ in dataset 'PROD.LIB3' \u2014 consider &HLQ",
                             "  JCL-LINT-002  INFO  line 5  DD 'SYSLIB' (concatenation member 3) in step 'S5' uses "
                             "UNIT=SYSDA",
                             "    S5.SYSLIB (concatenation member 2)  OPEN_SHARED  DISP=SHR",
                             "    event: S5.SYSLIB (concatenation member 3)  ALLOCATE  DISP=NEW,CATLG"},
                   .absent = {"DD ''", "(unnamed)"}},
        ReportCase{.name = "LifecycleFindingShowsItsLine",
                   .jcl = "//T JOB 1\n"
                          "//A EXEC PGM=IEFBR14\n"
                          "//OUT DD DSN=MY.DS,DISP=(NEW,CATLG)\n"
                          "//B EXEC PGM=IEFBR14\n"
                          "//LIB DD DSN=MY.LIB,DISP=SHR\n"
                          "//    DD DSN=MY.DS,DISP=(NEW,CATLG)\n",
                   .lines = {"  WARNING  line 6  Dataset 'MY.DS' allocated with DISP=NEW,CATLG in step 'B' (DD LIB "
                             "(concatenation member 2)) but was already cataloged in step 'A' without an intervening "
                             "DELETE or UNCATLG"}},
        ReportCase{.name = "ValuesAsJclWritesThem",
                   .jcl = "//T JOB 1\n"
                          "//S EXEC PGM=IEFBR14\n"
                          "//OUT DD SYSOUT=(,)\n"
                          "//RDR DD SYSOUT=(,INTRDR)\n",
                   .lines = {"    DD OUT  SYSOUT=(,)", "    DD RDR  SYSOUT=(,INTRDR)"},
                   .absent = {"()"}},
        ReportCase{.name = "UnnamedCallIsNamedByItsLine",
                   .jcl = "//T JOB 1\n" + IFPROC +
                          "// EXEC IFPROC\n"
                          "//C EXEC IFPROC\n"
                          "// EXEC IFPROC\n",
                   .lines = {"    STEP PROC.B  PGM=IEFBR14  (expanded from line 8: EXEC IFPROC)",
                             "    STEP C.B  PGM=IEFBR14  (expanded from step C)",
                             "  STEP PROC.A  PGM=IEFBR14  (expanded from line 10: EXEC IFPROC)",
                             "  line 8: EXEC IFPROC -> PROC.B, PROC.A", "  C: EXEC IFPROC -> C.B, C.A",
                             "  line 10: EXEC IFPROC -> PROC.B, PROC.A"},
                   .absent = {"expanded from step )"}},
        ReportCase{.name = "NestedCallOfAnUnnamedCall",
                   .jcl = "//T JOB 1\n"
                          "//INNER PROC\n"
                          "//X EXEC PGM=IEFBR14\n"
                          "// PEND\n"
                          "//OUTER PROC\n"
                          "//PREP EXEC PGM=IEFBR14\n"
                          "//CALL EXEC INNER\n"
                          "// PEND\n"
                          "// EXEC OUTER\n",
                   .lines = {"  STEP PROC.PREP  PGM=IEFBR14  (expanded from line 9: EXEC OUTER)",
                             "  STEP PROC.CALL.X  PGM=IEFBR14  (expanded from step PROC.CALL)",
                             "  line 9: EXEC OUTER -> PROC.PREP, PROC.CALL", "  PROC.CALL: EXEC INNER -> PROC.CALL.X"}},
        ReportCase{.name = "IfBlockOfALibraryProcedureShowsItsMember",
                   .jcl = "//T JOB 1\n"
                          "//LIBS JCLLIB ORDER=(MY.PROCS)\n"
                          "//C EXEC IFPROC\n"
                          "// IF RC = 0 THEN\n"
                          "//D EXEC PGM=IEFBR14\n"
                          "// ENDIF\n",
                   .members = {{"MY.PROCS/IFPROC", IFPROC}},
                   .lines = {"  IF RC=0 THEN  [IFPROC line 2]", "    STEP C.B  PGM=IEFBR14  (expanded from step C)  "
                                                                "[IFPROC line 3]",
                             "  IF RC=0 THEN  (line 4)", "  C: EXEC IFPROC -> C.B, C.A"}},
        ReportCase{.name = "NoAccountingInformation",
                   .jcl = "//T JOB ,'PROGRAMMER',CLASS=A\n"
                          "//S EXEC PGM=IEFBR14\n",
                   .lines = {"JOB T  CLASS=A"},
                   .absent = {"accounting"}},
        ReportCase{.name = "EmptyAccountingInformation",
                   .jcl = "//T JOB (),'PROGRAMMER'\n"
                          "//S EXEC PGM=IEFBR14\n",
                   .lines = {"JOB T"},
                   .absent = {"accounting"}},
        ReportCase{.name = "FindingsAboutAnOverriddenDDNameTheOverride",
                   .jcl = "//T JOB 1\n"
                          "//LIBS JCLLIB ORDER=(MY.PROCS)\n"
                          "//A EXEC PGM=IEFBR14\n"
                          "//X DD DSN=B.CAT,DISP=(NEW,CATLG)\n"
                          "//S EXEC OVP\n"
                          "//S.IN DD DSN=B.JOB.INPUT,UNIT=SYSDA\n"
                          "//S.OUT DD DSN=B.CAT,DISP=(NEW,CATLG)\n"
                          "//S.BAD DD DSN=B..BAD\n"
                          "//S.NEW DD DSN=C.ADDED,UNIT=SYSDA,DISP=(NEW,CATLG)\n",
                   .members = {{"MY.PROCS/OVP", OVP}},
                   .lines = {"    DD IN  DSN=B.JOB.INPUT  DISP=SHR  [OVP line 3, overridden at line 6]",
                             "    DD KEEP  DSN=A.KEPT  DISP=SHR  [OVP line 6]",
                             "    DD NEW  DSN=C.ADDED  DISP=(NEW,CATLG)",
                             "  ERROR  line 8  step S.S  Invalid dataset name 'B..BAD'",
                             "  JCL-LINT-002  INFO  line 6  DD 'IN' in step 'S.S' uses UNIT=SYSDA",
                             "  JCL-LINT-002  INFO  line 6 of OVP  DD 'KEEP' in step 'S.S' uses UNIT=SYSDA",
                             "  JCL-LINT-002  INFO  line 9  DD 'NEW' in step 'S.S' uses UNIT=SYSDA",
                             "  WARNING  line 7  Dataset 'B.CAT' allocated with DISP=NEW,CATLG in step 'S.S' (DD OUT) "
                             "but was already cataloged in step 'A' without an intervening DELETE or UNCATLG"},
                   .absent = {"line 3 of OVP", "line 4 of OVP", "line 5 of OVP"}},
        ReportCase{.name = "OverrideReadFromAProcedureMember",
                   .jcl = "//T JOB 1\n"
                          "//LIBS JCLLIB ORDER=(MY.PROCS)\n"
                          "//O EXEC OUTER\n",
                   .members = {{"MY.PROCS/OVP", OVP},
                               {"MY.PROCS/OUTER", "//OUTER PROC\n"
                                                  "//C EXEC OVP\n"
                                                  "//S.IN DD UNIT=SYSDA\n"}},
                   .lines = {"    DD IN  DSN=A.PROC.INPUT  DISP=SHR  [OVP line 3, overridden at OUTER line 3]",
                             "  JCL-LINT-002  INFO  line 3 of OUTER  DD 'IN' in step 'O.C.S' uses UNIT=SYSDA"}},
        ReportCase{.name = "PathOverrideOfAnInStreamProcedure",
                   .jcl = "//T JOB 1\n"
                          "//P PROC\n"
                          "//S EXEC PGM=BPXBATCH\n"
                          "//STDOUT DD PATH='/u/app/old.txt'\n"
                          "//STDERR DD SYSOUT=*\n"
                          "// PEND\n"
                          "//C EXEC P\n"
                          "//S.STDOUT DD PATH=/u/app/out.txt\n",
                   .lines = {"    DD STDOUT  PATH=/u/app/out.txt  [line 4, overridden at line 8]",
                             "    DD STDERR  SYSOUT=*"}},
        ReportCase{.name = "InStreamDataWithSymbols",
                   .jcl = "//T JOB 1\n"
                          "//S EXEC PGM=IEBGENER\n"
                          "//SYSUT1 DD *,SYMBOLS=JCLONLY\n"
                          "REC1\n"
                          "REC2\n"
                          "/*\n"
                          "//SYSIN DD DATA,DLM=@@,SYMBOLS=(EXECSYS,LOGDS)\n"
                          "R1\n"
                          "@@\n",
                   .lines = {"    DD SYSUT1  in-stream data: 2 record(s), 9 bytes",
                             "    DD SYSIN  in-stream data: 1 record(s), 2 bytes"}}),
    CaseName{});

// No FTP password shows anywhere in the report: not in the programs' notes,
// the procedures analysed as written, the SQL, lint or validation sections.
class AnalyzeJobFtpLogins : public ::testing::TestWithParam<FtpLoginJob> {};

// Runs the program on one job and searches the whole report as a single text, so a password counts
// wherever it turns up, whichever section printed it.
TEST_P(AnalyzeJobFtpLogins, NoPasswordInTheReport) {
#ifndef TARNWICK_ANALYZE_JOB
    GTEST_SKIP() << "built without the example programs";
#endif
    const std::vector<std::string> lines = report_of(GetParam().jcl);
    const std::string report = joined(lines);
    // Shows that a real report came back before anything is looked for. An empty one holds no
    // password and would pass the loop below, so this is an ASSERT, which ends the test, and it
    // has to come first.
    ASSERT_NE(std::find(lines.begin(), lines.end(), "Programs:"), lines.end()) << report;
    // Each password of the job is checked on its own, and EXPECT carries on after a failure, so
    // one run names all those that show.
    for (const auto& password : GetParam().passwords)
        EXPECT_FALSE(shows_password(report, password)) << password << " in\n" << report;
}

INSTANTIATE_TEST_SUITE_P(Reported, AnalyzeJobFtpLogins, ::testing::ValuesIn(ftp_reported_layouts()), CaseName{});

// Builds one job per seed. The seeds are written out and not drawn at run time, so each run has
// the same three; another seed in the list adds another case.
std::vector<FtpLoginJob> generated_ftp_jobs() {
    std::vector<FtpLoginJob> jobs;
    for (const std::uint32_t seed : {3u, 11u, 4242u}) jobs.push_back(generated_ftp_job(seed));
    return jobs;
}

// A second set of values for the same test body. The prefix has to differ from "Reported", since
// GoogleTest builds the full test name from it. ValuesIn copies the jobs, so the temporary vector
// may go away afterwards.
INSTANTIATE_TEST_SUITE_P(Generated, AnalyzeJobFtpLogins, ::testing::ValuesIn(generated_ftp_jobs()), CaseName{});

}  // namespace
}  // namespace tarnwick::testing
