#include "tarnwick/reading/ftp_inputs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/case_name.hpp"
#include "tarnwick/parse.hpp"

namespace tarnwick {
namespace {

// The login symbols of a job, sorted, each once.
std::vector<std::string> login_symbols(const std::string& steps) {
    const auto job = parse_jcl("//J JOB 1\n" + steps);
    std::vector<std::string> names;
    detail::add_login_symbols(job->steps, detail::may_run_ftp_client(*job), names);
    std::ranges::sort(names);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

const std::string FTP_STEP = "//F EXEC PGM=FTP,PARM='HOSTA (EXIT'\n//INPUT DD DSN=APP.FTP.CMDS,DISP=SHR\n";

struct SymbolCase {
    const char* name;
    std::string steps;
    std::vector<std::string> symbols;
};

class LoginSymbols : public ::testing::TestWithParam<SymbolCase> {};

// A symbol is secret only where the reader masks the text it stands in.
TEST_P(LoginSymbols, AreThoseWhereTheReaderMasks) { EXPECT_EQ(login_symbols(GetParam().steps), GetParam().symbols); }

INSTANTIATE_TEST_SUITE_P(
    Jobs, LoginSymbols,
    ::testing::Values(
        // No step may run the client: no in-stream text nor parameter is a login.
        SymbolCase{"SortClauseWithoutClient",
                   "// SET N=1\n//S EXEC PGM=SORT\n//SYSIN DD *,SYMBOLS=JCLONLY\n  OUTREC=(&N)\n", {}},
        SymbolCase{"SortConstantWithoutClient",
                   "// SET ENV=PROD\n//S EXEC PGM=SORT\n//SYSIN DD *,SYMBOLS=JCLONLY\n  OUTREC=(C'&ENV')\n", {}},
        SymbolCase{"ParmOfAnotherProgram", "// SET X=1\n//S EXEC PGM=IEFBR14,PARM='&X'\n" + FTP_STEP, {}},
        // Written text in a job that may run the client: constants only.
        SymbolCase{"SortConstantWithClient",
                   "//S EXEC PGM=SORT\n//SYSIN DD *,SYMBOLS=JCLONLY\n  OUTREC=(&N,C'&ENV')\n" + FTP_STEP, {"ENV"}},
        SymbolCase{"CopiedData",
                   "//S EXEC PGM=IEBGENER\n//SYSUT1 DD *,SYMBOLS=JCLONLY\nHOSTC\nUSER3 &PW\n" + FTP_STEP, {"PW"}},
        SymbolCase{"IebupdteMemberData",
                   "//S EXEC PGM=IEBUPDTE\n//SYSIN DD DATA,SYMBOLS=JCLONLY\n./ ADD NAME=&M\nUSER3 &PW\n/*\n" + FTP_STEP,
                   {"PW"}},
        // The client's input: the lines it shows are no login.
        SymbolCase{"ClientInput",
                   "//F EXEC PGM=FTP,PARM='(EXIT'\n//INPUT DD *,SYMBOLS=JCLONLY\nhosta\nUSER1 &PW\n"
                   "put 'APP.&ENV..DAILY'\nquit\n",
                   {"PW"}},
        // A value on a login's line may bring the secret part with it.
        SymbolCase{"HostAndUserLines",
                   "//F EXEC PGM=FTP\n//INPUT DD *,SYMBOLS=JCLONLY\n&H\n&U PW1\nput 'APP.&ENV..DAILY'\nquit\n",
                   {"H", "U"}},
        SymbolCase{"TsoSession",
                   "//T EXEC PGM=IKJEFT01\n//SYSTSIN DD *,SYMBOLS=JCLONLY\nLISTCAT LEVEL(&HLQ)\nFTP HOSTA\nUSER1\n"
                   "&PW\nquit\nDSN SYSTEM(&SSID)\n",
                   {"PW"}},
        // A TSO step's other in-stream data is written text (it may copy it).
        SymbolCase{"TsoCopiesItsSysin",
                   "//T EXEC PGM=IKJEFT01\n//SYSTSIN DD *\nREPRO INFILE(SYSIN) OUTDATASET('APP.FTP.CMDS')\n"
                   "//SYSIN DD *,SYMBOLS=JCLONLY\nHOSTC\nUSER3 &PW\n" + FTP_STEP,
                   {"PW"}},
        // Parameters of a step that may run the client.
        SymbolCase{"ClientParm", "//F EXEC PGM=FTP,PARM='&H (EXIT'\n", {"H"}},
        SymbolCase{"ProgramNamedByASymbol", "//X EXEC PGM=&P,PARM='&A'\n", {"A"}},
        SymbolCase{"ProgramNamedByABackwardReference",
                   "//L EXEC PGM=IEFBR14\n//M DD DSN=TCP.LOAD(FTP),DISP=SHR\n//X EXEC PGM=*.L.M,PARM='&A'\n"
                   "//INPUT DD *,SYMBOLS=JCLONLY\nUSER1\n&PW\n",
                   {"A", "PW"}},
        SymbolCase{"HarmlessTsoParm", "//T EXEC PGM=IKJEFT01,PARM='DSN SYSTEM(&SSID)'\n", {}},
        SymbolCase{"CallParmWithClient", "//C EXEC NOTHERE,PARM.S='&P'\n", {"P"}},
        SymbolCase{"CallParmWithoutClient", "//P PROC\n//S EXEC PGM=IEFBR14\n// PEND\n//C EXEC P,PARM.S='&P'\n", {}},
        // DFSORT gives PARM's JPn value to the control statements, whose
        // constants are written text.
        SymbolCase{"SortJpSymbolUsed",
                   "//S EXEC PGM=SORT,PARM='JP1\"&PW\",JP2\"&OTHER\"'\n//SYSIN DD *\n  OUTFIL HEADER1=(JP1)\n" +
                       FTP_STEP,
                   {"PW"}},
        SymbolCase{"SortJpSymbolWithoutClient",
                   "//S EXEC PGM=SORT,PARM='JP1\"&PW\"'\n//SYSIN DD *\n  OUTFIL HEADER1=(JP1)\n", {}}),
    testing::CaseName());

// What the job does not show may run the client: an INCLUDE member the
// parse could not splice, a program named by a backward reference.
TEST(MayRunFtpClient, WhatTheJobDoesNotShow) {
    const auto may_run = [](const std::string& steps) {
        return detail::may_run_ftp_client(*parse_jcl("//J JOB 1\n" + steps));
    };
    EXPECT_FALSE(may_run("//S EXEC PGM=IEFBR14\n"));
    EXPECT_TRUE(may_run("//S EXEC PGM=IEFBR14\n// INCLUDE MEMBER=FTPSTEP\n"));
    EXPECT_TRUE(may_run("//L EXEC PGM=IEFBR14\n//M DD DSN=TCP.LOAD(FTP),DISP=SHR\n//X EXEC PGM=*.L.M\n"));
}

}  // namespace
}  // namespace tarnwick
