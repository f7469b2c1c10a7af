#pragma once
// Generated production-style jobs for the benchmarks, and the yardstick they
// are measured against: a bare loop that splits a text into std::string lines.
//
// The job: a JOB statement with continuation, JES2 control, JCLLIB, SET
// symbols, a JOBLIB concatenation and an in-stream procedure, then groups of
// three steps each: an extract (PARM, continued DD with SPACE and DCB,
// in-stream control cards), an IF block whose THEN runs a sort and whose ELSE
// calls the in-stream procedure with a symbol and a DD override.
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace bench_jobs {

inline const char* const JOB_HEADER =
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

// Steps a group yields once expanded: the extract, the sort and the
// procedure's one step.
inline constexpr int STEPS_PER_GROUP = 3;

inline void append_group(std::string& out, int n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%06d", n % 1000000);
    const std::string id = buffer;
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

// A job of at least `bytes` bytes (whole groups).
inline std::string job_of_size(std::size_t bytes) {
    std::string out = JOB_HEADER;
    out.reserve(bytes + 4096);
    for (int n = 0; out.size() < bytes; ++n) append_group(out, n);
    return out;
}

// A job of `groups` groups.
inline std::string job_of_groups(int groups) {
    std::string out = JOB_HEADER;
    for (int n = 0; n < groups; ++n) append_group(out, n);
    return out;
}

// The yardstick: the text split at LF into std::string lines, nothing else.
inline std::vector<std::string> split_into_string_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos; start = end + 1)
        lines.emplace_back(text.substr(start, end - start));
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

}  // namespace bench_jobs
