#pragma once
// Generated production-style jobs for the benchmarks, and the yardstick they
// are measured against: a bare loop that splits a text into std::string lines.
//
// The job: a JOB statement with continuation, JES2 control, JCLLIB, SET
// symbols, a JOBLIB concatenation and an in-stream procedure, then groups of
// steps, each group:
//   - an extract (PARM, continued DD with SPACE and DCB, in-stream SQL-like
//     control cards) passing a temporary dataset on;
//   - an IF block whose THEN runs a sort of the temporary (SORT FIELDS,
//     INCLUDE COND, OUTREC) and whose ELSE calls the in-stream procedure with
//     a symbol and a DD override;
//   - IDCAMS with DELETE, SET MAXCC, DEFINE CLUSTER (continued with "-") and
//     REPRO control statements;
//   - IEBGENER copying the sorted output to a backup generation;
//   - IEFBR14 deleting the previous work file and allocating a new one;
//   - a TSO/DB2 step (IKJEFT01): SYSTSIN with DSN SYSTEM / RUN PROGRAM / END
//     and the SQL it runs in SYSIN.
// As in real members, many statements carry a comment field after their
// operands, and every other group has its records numbered in columns 73-80
// (80-column records, column 72 blank, e.g. "00010000"), in-stream records
// included.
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
    "//SYSIN    DD DUMMY\n"
    "//         PEND\n";

// Steps a group yields once expanded: the extract, the sort, the procedure's
// one step, IDCAMS, IEBGENER, IEFBR14 and the TSO/DB2 step.
inline constexpr int STEPS_PER_GROUP = 7;

namespace detail {

// Appends records of a group, "@" in each standing for the group's id; with
// `numbered`, each record is padded to 72 columns and gets an eight-digit
// sequence number in columns 73-80, counting up by 100 (records longer than
// 71 columns are left unnumbered).
class GroupWriter {
public:
    GroupWriter(std::string& out, std::string_view id, bool numbered) : out_(out), id_(id), numbered_(numbered) {}

    void records(std::string_view text) {
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            record(text.substr(0, end));
            if (end == std::string_view::npos) break;
            text.remove_prefix(end + 1);
        }
    }

private:
    void record(std::string_view line) {
        const std::size_t start = out_.size();
        for (std::size_t at; (at = line.find('@')) != std::string_view::npos; line.remove_prefix(at + 1)) {
            out_.append(line.substr(0, at));
            out_.append(id_);
        }
        out_.append(line);
        sequence_ += 100;
        if (numbered_ && out_.size() - start <= 71) {
            char number[16];
            std::snprintf(number, sizeof number, "%08d", sequence_ % 100000000);
            out_.append(72 - (out_.size() - start), ' ');
            out_.append(number);
        }
        out_ += '\n';
    }

    std::string& out_;
    std::string_view id_;
    bool numbered_;
    int sequence_ = 0;
};

}  // namespace detail

inline void append_group(std::string& out, int n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%06d", n % 1000000);
    detail::GroupWriter group(out, buffer, n % 2 == 0);
    group.records(
        "//*--------------------------------------------------------------------\n"
        "//* GROUP @: EXTRACT, SORT, REPORT, CATALOG, BACKUP AND DB2 UPDATE\n"
        "//*--------------------------------------------------------------------\n"
        "//X@  EXEC PGM=PAYEXT,PARM='MONTHLY,DEPT=07',REGION=0M,\n"
        "//             COND=(4,LT)                   SKIP AFTER ERRORS\n"
        "//STEPLIB  DD DSN=&HLQ..LOADLIB,DISP=SHR      PAYROLL MODULES\n"
        "//MASTER   DD DSN=&FILE,DISP=SHR\n"
        "//WORK     DD DSN=&&W@,DISP=(NEW,PASS,DELETE),  EXTRACT\n"
        "//             UNIT=SYSDA,SPACE=(CYL,(10,5),RLSE),\n"
        "//             DCB=(RECFM=FB,LRECL=80,BLKSIZE=27920)\n"
        "//SYSPRINT DD SYSOUT=*\n"
        "//SYSIN    DD *\n"
        "  SELECT EMPLOYEE-ID, NAME, SALARY\n"
        "    FROM PAYROLL WHERE DEPT = 07\n"
        "/*\n"
        "//C@  IF (X@.RC = 0) THEN\n"
        "//S@  EXEC PGM=SORT\n"
        "//SYSOUT   DD SYSOUT=*\n"
        "//SORTIN   DD DSN=&&W@,DISP=(OLD,DELETE)\n"
        "//SORTOUT  DD DSN=PROD.SORTED.D@,DISP=(NEW,CATLG,DELETE),\n"
        "//             SPACE=(TRK,(5,5)),UNIT=SYSDA   SORTED EXTRACT\n"
        "//SYSIN    DD *\n"
        "  SORT FIELDS=(1,10,CH,A)\n"
        "  INCLUDE COND=(21,2,CH,EQ,C'07')\n"
        "  OUTREC FIELDS=(1,80)\n"
        "/*\n"
        "//         ELSE\n"
        "//R@  EXEC REPORT,OUT=A\n"
        "//PRINT.SYSUT1 DD DSN=PROD.ERRORS,DISP=SHR\n"
        "//         ENDIF\n"
        "//V@  EXEC PGM=IDCAMS                  REBUILD THE VSAM MASTER\n"
        "//SYSPRINT DD SYSOUT=*\n"
        "//IN       DD DSN=PROD.SORTED.D@,DISP=SHR\n"
        "//SYSIN    DD *\n"
        "  DELETE PROD.PAY.KSDS.V@ CLUSTER PURGE\n"
        "  SET MAXCC = 0\n"
        "  DEFINE CLUSTER (NAME(PROD.PAY.KSDS.V@) -\n"
        "         INDEXED KEYS(10 0) RECORDSIZE(80 80) -\n"
        "         CYLINDERS(5 1) SHAREOPTIONS(2 3)) -\n"
        "         DATA (NAME(PROD.PAY.KSDS.V@.DATA)) -\n"
        "         INDEX (NAME(PROD.PAY.KSDS.V@.INDEX))\n"
        "  REPRO INFILE(IN) OUTDATASET(PROD.PAY.KSDS.V@)\n"
        "/*\n"
        "//G@  EXEC PGM=IEBGENER\n"
        "//SYSPRINT DD SYSOUT=*\n"
        "//SYSUT1   DD DSN=PROD.SORTED.D@,DISP=SHR\n"
        "//SYSUT2   DD DSN=PROD.BACKUP.D@(+1),DISP=(NEW,CATLG,DELETE),\n"
        "//             UNIT=SYSDA,SPACE=(TRK,(5,5),RLSE),  NEXT GENERATION\n"
        "//             DCB=(RECFM=FB,LRECL=80)\n"
        "//SYSIN    DD DUMMY\n"
        "//B@  EXEC PGM=IEFBR14\n"
        "//OLDWORK  DD DSN=PROD.WORK.D@,DISP=(MOD,DELETE,DELETE),\n"
        "//             UNIT=SYSDA,SPACE=(TRK,0)     DROP LAST RUN\n"
        "//NEWWORK  DD DSN=PROD.WORK.N@,DISP=(NEW,CATLG,DELETE),\n"
        "//             UNIT=SYSDA,SPACE=(TRK,(1,1))\n"
        "//T@  EXEC PGM=IKJEFT01,DYNAMNBR=20,REGION=0M\n"
        "//STEPLIB  DD DSN=DB2P.SDSNLOAD,DISP=SHR\n"
        "//SYSTSPRT DD SYSOUT=*\n"
        "//SYSPRINT DD SYSOUT=*\n"
        "//SYSTSIN  DD *\n"
        "  DSN SYSTEM(DB2P)\n"
        "  RUN PROGRAM(DSNTEP2) PLAN(DSNTEP12) -\n"
        "      LIB('DB2P.RUNLIB.LOAD')\n"
        "  END\n"
        "/*\n"
        "//SYSIN    DD *\n"
        "  UPDATE PAY.EMPLOYEE SET SALARY = SALARY * 1.02\n"
        "    WHERE DEPT = '07';\n"
        "  SELECT COUNT(*) FROM PAY.EMPLOYEE WHERE DEPT = '07';\n"
        "  COMMIT;\n"
        "/*\n");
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
