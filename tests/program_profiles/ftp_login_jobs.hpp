#pragma once
// Batch FTP jobs whose logins must never show: the layouts users reported
// and a small seeded generator of layouts x password spellings x where the
// host is given. Shared by the profile tests (analyze_job in process) and
// the example program's tests (its whole report).
#include <cctype>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/program_profiles/base.hpp"

namespace tarnwick::testing {

// A job and the passwords its FTP logins hold.
struct FtpLoginJob {
    std::string name;
    std::string jcl;
    std::vector<std::string> passwords;
};

// Every text of an analysis, events included.
inline std::string analysis_text(const ProgramAnalysis& analysis) {
    std::string all = analysis.program + "\n" + analysis.step_name + "\n" + analysis.summary + "\n" +
                      analysis.raw_control.value_or("");
    for (const auto& note : analysis.notes) all += "\n" + note;
    for (const auto& name : analysis.invoked_programs) all += "\n" + name;
    for (const auto& event : analysis.dataset_events)
        all += "\n" + event.step_name + event.dd_name + event.action + event.disp_status + event.disp_normal +
               event.disp_abnormal;
    return all;
}

// Whether `text` holds `password` as a word of its own, in any letter case
// (a password that spells a subcommand shows as that word, e.g. in a note).
inline bool shows_password(std::string_view text, std::string_view password) {
    const auto lower = [](std::string_view s) {
        std::string out(s);
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    const std::string haystack = lower(text), needle = lower(password);
    const auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) {
        const std::size_t end = at + needle.size();
        if ((at == 0 || !word_char(haystack[at - 1])) && (end == haystack.size() || !word_char(haystack[end])))
            return true;
    }
    return false;
}

// The layouts of the reports: a host line that spells a subcommand, an
// option with an argument, a NETRC that gives the user id alone, TSO
// parameters in a data set, a procedure whose PARM still holds a symbol.
// Each holds its password at "@PW@", once an ordinary one and once one that
// spells a subcommand.
inline std::vector<FtpLoginJob> ftp_reported_layouts() {
    struct Layout {
        std::string name;
        std::string steps;
        std::string subcommand_password;
        std::string ordinary_password = "";  // "": SECRETQ and a number
    };
    const std::vector<Layout> layouts{
        {"HostLineSpellsSite", "//S1 EXEC PGM=FTP,PARM='(EXIT'\n//INPUT DD *\nsite\nUSER7\n@PW@\nput 'A.B' b\nquit\n",
         "sunique"},
        {"TsoHostLineSpellsProxy", "//S2 EXEC PGM=IKJEFT01\n//SYSTSIN DD *\nFTP\nproxy\nUSER7\n@PW@\nquit\n", "ebcdic"},
        {"OpenAloneThenApp", "//S3 EXEC PGM=FTP\n//SYSIN DD *\nOPEN\napp 21\nUSER7\n@PW@\nquit\n", "status"},
        {"OpenAloneThenSunUserLine", "//S3 EXEC PGM=FTP\n//SYSIN DD *\nOPEN\nsun\nUSER7 @PW@\nquit\n", "verbose"},
        {"StackOptionWithoutHost", "//S4 EXEC PGM=FTP,PARM='-p TCPIP (EXIT'\n//INPUT DD *\nhosta\nUSER7\n@PW@\nquit\n",
         "sunique"},
        {"TsoStackOption", "//S5 EXEC PGM=IKJEFT01\n//SYSTSIN DD *\nFTP -p TCPIP\nhosta\nUSER7\n@PW@\nquit\n",
         "verbose"},
        {"UnknownOptionBeforeAWord", "//S5 EXEC PGM=FTP,PARM='-x TCPIP'\n//INPUT DD *\nhosta\nUSER7\n@PW@\nquit\n",
         "locstat"},
        {"NetrcGivesTheUserOnly",
         "//S6 EXEC PGM=FTP,PARM='HOSTA (EXIT'\n//NETRC DD *\nmachine HOSTA login USER7\n/*\n"
         "//INPUT DD *\n@PW@\nput 'A.B' b\nquit\n",
         "status"},
        {"NetrcGivesTheUserOnlyHostLine",
         "//S6 EXEC PGM=FTP\n//NETRC DD *\nmachine HOSTA login USER7\n/*\n//INPUT DD *\nHOSTA\n@PW@\nquit\n", "noop"},
        {"TsoParmddInADataSet",
         "//S7 EXEC PGM=IKJEFT01,PARMDD=TSOPARM\n//TSOPARM DD DSN=APP.TSO.PARM,DISP=SHR\n"
         "//SYSTSIN DD *\nUSER7\n@PW@\nquit\n",
         "status"},
        {"TsoParmddInADataSetHostLine",
         "//S7 EXEC PGM=IKJEFT01,PARMDD=TSOPARM\n//TSOPARM DD DSN=APP.TSO.PARM,DISP=SHR\n"
         "//SYSTSIN DD *\nhosta\nUSER7\n@PW@\nquit\n",
         "locstat"},
        {"ProcedureParmWithASymbol",
         "//FTPP PROC H=HOSTA\n//S8 EXEC PGM=FTP,PARM='&H (EXIT'\n//INPUT DD *\nhosta\nUSER7\n@PW@\nquit\n/*\n"
         "// PEND\n//RUN EXEC FTPP,H='-d'\n",
         "locstat"},
        {"TsoProcedureParmWithASymbol",
         "//TSOP PROC C=FTP\n//S9 EXEC PGM=IKJEFT01,PARM='&C'\n//SYSTSIN DD *\nUSER7\n@PW@\nquit\n/*\n"
         "// PEND\n//RUN EXEC TSOP,C='FTP HOSTA'\n",
         "verbose"},
        // A login that the z/OS client starts however it is spelled, or
        // wherever the input comes from.
        {"AbbreviatedOpen", "//A1 EXEC PGM=FTP,PARM='(EXIT'\n//INPUT DD *\nbinary\no HOSTB\nUSER2\n@PW@\nquit\n",
         "status"},
        {"AbbreviatedUser", "//A2 EXEC PGM=FTP,PARM='HOSTA (EXIT'\n//INPUT DD *\n\nu USER2 @PW@\nget a b\nquit\n",
         "binary"},
        {"ProxyOpen",
         "//A3 EXEC PGM=FTP,PARM='HOSTA (EXIT'\n//INPUT DD *\n\nbinary\nproxy open HOSTB\nUSER2\n@PW@\nquit\n",
         "noop"},
        {"TsoCommandContinuedThreeRecords",
         "//A4 EXEC PGM=IKJEFT01\n//SYSTSIN DD *\nFTP HOSTA -\n  -d -\n  (EXIT\nUSER7\n@PW@\nquit\n", "verbose"},
        {"InputFreedFirst",
         "//A5 EXEC PGM=IKJEFT01\n//INPUT DD *\nquit\n/*\n//SYSTSIN DD *\nFREE FILE(INPUT)\nFTP HOSTA\nUSER1\n@PW@\n"
         "quit\n",
         "status"},
        {"SymbolNamesTheTsoCommand",
         "// SET CMD=FTP\n//A6 EXEC PGM=IKJEFT01\n//SYSTSIN DD *,SYMBOLS=JCLONLY\n&CMD HOSTA\nUSER1\n@PW@\nquit\n", "pwd"},
        {"WrittenByIebgener",
         "//W1 EXEC PGM=IEBGENER\n//SYSPRINT DD SYSOUT=*\n//SYSIN DD DUMMY\n//SYSUT1 DD *\nHOSTC\nUSER3\n@PW@\nquit\n"
         "/*\n//SYSUT2 DD DSN=&&FTPIN,DISP=(NEW,PASS)\n//F1 EXEC PGM=FTP\n//INPUT DD DSN=&&FTPIN,DISP=(OLD,DELETE)\n",
         "sunique"},
        {"WrittenByIebupdte",
         "//W2 EXEC PGM=IEBUPDTE,PARM=MOD\n//SYSPRINT DD SYSOUT=*\n//SYSUT1 DD DSN=APP.FTP.CNTL,DISP=OLD\n"
         "//SYSUT2 DD DSN=APP.FTP.CNTL,DISP=OLD\n//SYSIN DD DATA\n./ ADD NAME=FTPCMD\nHOSTC\nUSER3\n@PW@\nquit\n"
         "./ ENDUP\n/*\n//F2 EXEC PGM=FTP\n//INPUT DD DSN=APP.FTP.CNTL(FTPCMD),DISP=SHR\n",
         "ebcdic"},
        {"WrittenBySort",
         "//W3 EXEC PGM=SORT\n//SYSOUT DD SYSOUT=*\n//SORTIN DD *\nX\n/*\n//SORTOUT DD DSN=APP.FTP.IN,DISP=(NEW,CATLG)\n"
         "//SYSIN DD *\n  OPTION COPY\n  OUTFIL REMOVECC,HEADER1=('HOSTC',/,'USER3',/,'@PW@')\n/*\n"
         "//F3 EXEC PGM=FTP\n//INPUT DD DSN=APP.FTP.IN,DISP=SHR\n",
         "status"},
        {"SymbolReachesTheLogin",
         "// SET PW=@PW@\n//FTPP PROC\n//S EXEC PGM=FTP,PARM='HOSTA (EXIT'\n//INPUT DD *,SYMBOLS=JCLONLY\nUSER1\n&PW\n"
         "quit\n/*\n// PEND\n//C EXEC FTPP,PW=&PW\n",
         "locstat"},
        // Text a step copies into a data set or file is FTP input in a job
        // that may run the client, whatever the names: copied once more,
        // written as the NETRC data set, read by FTP in a procedure, through
        // DDNAME=, a backward reference or a z/OS UNIX file.
        {"CopiedOnceMore",
         "//W1 EXEC PGM=IEBUPDTE,PARM=NEW\n//SYSUT2 DD DSN=APP.STAGE.CNTL,DISP=OLD\n//SYSIN DD DATA\n"
         "./ ADD NAME=M1\nHOSTC\nUSER3\n@PW@\nquit\n./ ENDUP\n/*\n"
         "//W2 EXEC PGM=IEBGENER\n//SYSIN DD DUMMY\n//SYSUT1 DD DSN=APP.STAGE.CNTL(M1),DISP=SHR\n"
         "//SYSUT2 DD DSN=APP.OTHER.COPY,DISP=(NEW,CATLG)\n//F1 EXEC PGM=FTP\n//INPUT DD DSN=APP.OTHER.COPY,DISP=SHR\n",
         "status"},
        {"SortHeaderThenIcegener",
         "//W1 EXEC PGM=SORT\n//SORTIN DD *\nX\n/*\n//SORTOUT DD DSN=&&T,DISP=(NEW,PASS)\n"
         "//SYSIN DD *\n  OPTION COPY\n  OUTFIL REMOVECC,HEADER1=('HOSTC',/,'USER3',/,C'@PW@')\n/*\n"
         "//W2 EXEC PGM=ICEGENER\n//SYSIN DD DUMMY\n//SYSUT1 DD DSN=&&T,DISP=(OLD,DELETE)\n"
         "//SYSUT2 DD DSN=APP.X,DISP=(NEW,CATLG)\n//F1 EXEC PGM=FTP\n//INPUT DD DSN=APP.X,DISP=SHR\n",
         "binary"},
        {"IcetoolConstants",
         "//W1 EXEC PGM=ICETOOL\n//TOOLIN DD *\n  COPY FROM(IN) TO(OUT) USING(CTL1)\n/*\n"
         "//CTL1CNTL DD *\n  OUTFIL FNAMES=OUT,BUILD=(C'USER3 @PW@')\n/*\n//IN DD *\nX\n/*\n"
         "//OUT DD DSN=APP.ICE.OUT,DISP=(NEW,CATLG)\n//F1 EXEC PGM=FTP,PARM='HOSTA (EXIT'\n"
         "//INPUT DD DSN=APP.ICE.OUT,DISP=SHR\n",
         "verbose"},
        {"ReproOfInstreamData",
         "//W1 EXEC PGM=IDCAMS\n//SYSPRINT DD SYSOUT=*\n//IN DD *\nHOSTC\nUSER3\n@PW@\n/*\n"
         "//OUT DD DSN=APP.FTP.REPRO,DISP=OLD\n//SYSIN DD *\n  REPRO INFILE(IN) OUTFILE(OUT)\n/*\n"
         "//F1 EXEC PGM=FTP\n//INPUT DD DSN=APP.FTP.REPRO,DISP=SHR\n",
         "noop"},
        {"NetrcWritten",
         "//W1 EXEC PGM=IEBUPDTE,PARM=NEW\n//SYSUT2 DD DSN=APP.SEC.CNTL,DISP=OLD\n//SYSIN DD DATA\n"
         "./ ADD NAME=NETRC\nmachine HOSTA login USER3 password @PW@\n./ ENDUP\n/*\n"
         "//F1 EXEC PGM=FTP,PARM='HOSTA (EXIT'\n//NETRC DD DSN=APP.SEC.CNTL(NETRC),DISP=SHR\n"
         "//INPUT DD *\nput 'A.B' b\nquit\n/*\n",
         "pwd"},
        {"FtpInAProcedureTheJobCalls",
         "//FTPP PROC\n//F1 EXEC PGM=FTP\n//INPUT DD DSN=APP.FTP.CMDS,DISP=SHR\n// PEND\n"
         "//W1 EXEC PGM=IEBUPDTE,PARM=NEW\n//SYSUT2 DD DSN=APP.FTP.CMDS,DISP=OLD\n//SYSIN DD DATA\n"
         "./ ADD NAME=M1\nHOSTC\nUSER3\n@PW@\n./ ENDUP\n/*\n//RUN EXEC FTPP\n",
         "ebcdic"},
        {"CallOfAProcedureNotAtHand",
         "//W1 EXEC PGM=SORT\n//SORTIN DD *\nX\n/*\n//SORTOUT DD DSN=APP.FTP.IN,DISP=(NEW,CATLG)\n"
         "//SYSIN DD *\n  OPTION COPY\n  OUTFIL HEADER1=('HOSTC',/,'USER3',/,'@PW@')\n/*\n"
         "//RUN EXEC NOTHERE\n",
         "cdup"},
        {"WriterAndReaderInOneProcedure",
         "//FTPP PROC HLQ=APP\n//W1 EXEC PGM=IEBUPDTE,PARM=NEW\n//SYSUT2 DD DSN=&HLQ..FTP.CMDS,DISP=OLD\n"
         "//SYSIN DD DATA\n./ ADD NAME=M1\nHOSTC\nUSER3\n@PW@\n./ ENDUP\n/*\n"
         "//F1 EXEC PGM=FTP\n//INPUT DD DSN=&SYSUID..FTP.CMDS(M1),DISP=SHR\n// PEND\n//RUN EXEC FTPP\n",
         "mkdir"},
        {"InputNamesALaterDd",
         "//W1 EXEC PGM=SORT\n//SORTIN DD *\nX\n/*\n//SORTOUT DD DSN=APP.FTP.IN,DISP=(NEW,CATLG)\n"
         "//SYSIN DD *\n  OPTION COPY\n  OUTFIL HEADER1=('HOSTC',/,'USER3',/,'@PW@')\n/*\n"
         "//F1 EXEC PGM=FTP\n//INPUT DD DDNAME=CMDS\n//CMDS DD DSN=APP.FTP.IN,DISP=SHR\n",
         "help"},
        {"BackwardReferenceToATemporary",
         "//HDR EXEC PGM=SORT\n//SORTIN DD *\nX\n/*\n//SORTOUT DD DISP=(NEW,PASS),UNIT=SYSDA\n"
         "//SYSIN DD *\n  OPTION COPY\n  OUTFIL HEADER1=('HOSTC',/,'USER3',/,'@PW@')\n/*\n"
         "//F1 EXEC PGM=FTP\n//INPUT DD DSN=*.HDR.SORTOUT,DISP=(OLD,DELETE)\n",
         "glob"},
        {"SortWritesAUnixFile",
         "//W1 EXEC PGM=SORT\n//SORTIN DD *\nX\n/*\n//SORTOUT DD PATH='/u/app/ftp.cmds',PATHOPTS=(OWRONLY,OCREAT)\n"
         "//SYSIN DD *\n  OPTION COPY\n  OUTFIL HEADER1=('HOSTC',/,'USER3',/,'@PW@')\n/*\n"
         "//F1 EXEC PGM=FTP\n//INPUT DD PATH='/u/app/ftp.cmds'\n",
         "prompt"},
        {"DataSetWrittenUnderAnotherName",
         "//W1 EXEC PGM=IEBUPDTE,PARM=NEW\n//SYSUT2 DD DSN=APP.STAGE,DISP=OLD\n//SYSIN DD DATA\n"
         "./ ADD NAME=M1\n@PW@\nquit\n./ ENDUP\n/*\n"
         "//F1 EXEC PGM=IKJEFT01\n//SYSTSIN DD *\n%RUNFTP\n/*\n",
         "status"},
        // A TSO command that is not shown harmless may run FTP, which reads the
        // lines after it.
        {"TsoWhenRunsFtp", "//T1 EXEC PGM=IKJEFT01\n//SYSTSIN DD *\nWHEN SYSRC(= 0) FTP HOSTA\nUSER1\n@PW@\nquit\n",
         "binary"},
        {"TsoIspstartRunsFtp",
         "//T1 EXEC PGM=IKJEFT01\n//SYSTSIN DD *\nISPSTART CMD(FTP HOSTA)\nUSER1 @PW@\nquit\n", "verbose"},
        {"TsoIspstartInParm", "//T1 EXEC PGM=IKJEFT1B,PARM='ISPSTART CMD(FTP HOSTA)'\n//SYSTSIN DD *\nUSER1\n@PW@\nquit\n",
         "status"},
        {"TsoexecFtp", "//T1 EXEC PGM=IKJEFT01\n//SYSTSIN DD *\nTSOEXEC FTP HOSTA\nUSER1\n@PW@\nquit\n", "lcd"},
        // What the job does not show may run the client: an INCLUDE member
        // the parse is not given, a program named by a backward reference.
        {"IncludeMemberNotGiven",
         "//W1 EXEC PGM=SORT\n//SORTIN DD *\nX\n/*\n//SORTOUT DD DSN=APP.FTP.IN,DISP=(NEW,CATLG)\n"
         "//SYSIN DD *\n  OPTION COPY\n  OUTFIL HEADER1=('HOSTC',/,'USER3',/,'@PW@')\n/*\n"
         "// INCLUDE MEMBER=FTPSTEP\n",
         "status", "73914682"},
        {"ClientNamedByABackwardReference",
         "//L EXEC PGM=IEFBR14\n//FTPMOD DD DSN=TCP.LOADLIB(FTP),DISP=SHR\n"
         "//W1 EXEC PGM=IEBUPDTE,PARM=NEW\n//SYSUT2 DD DSN=APP.FTP.CMDS,DISP=OLD\n//SYSIN DD DATA\n"
         "./ ADD NAME=M1\nHOSTC\nUSER3\n@PW@\n./ ENDUP\n/*\n"
         "//F1 EXEC PGM=*.L.FTPMOD\n//INPUT DD DSN=APP.FTP.CMDS(M1),DISP=SHR\n",
         "sunique", ";PWREF1"},
        // A TSO step that copies its own in-stream data for the client.
        {"TsoCopiesItsOwnSysin",
         "//T1 EXEC PGM=IKJEFT01\n//SYSTSIN DD *\nREPRO INFILE(SYSIN) OUTDATASET('APP.FTP.CMDS')\n/*\n"
         "//SYSIN DD *\nHOSTC\nUSER3\n@PW@\nquit\n/*\n//F1 EXEC PGM=FTP\n//INPUT DD DSN=APP.FTP.CMDS,DISP=SHR\n",
         "binary", "50812347"},
        // DFSORT gives PARM's JP1 value to a constant it writes.
        {"SortJpSymbolInAProcedure",
         "//SRTP PROC\n//W1 EXEC PGM=SORT,PARM='JP1\"&PW\"'\n//SORTIN DD *\nX\n/*\n"
         "//SORTOUT DD DSN=APP.FTP.IN,DISP=(NEW,CATLG)\n"
         "//SYSIN DD *\n  OPTION COPY\n  OUTFIL HEADER1=('HOSTC',/,'USER3',/,JP1)\n/*\n// PEND\n"
         "//C EXEC SRTP,PW=@PW@\n//F1 EXEC PGM=FTP\n//INPUT DD DSN=APP.FTP.IN,DISP=SHR\n",
         "verbose", "SECRET93"},
        // A constant left open at the end of a short record goes on in the next.
        {"SortConstantOpenAtAShortRecordEnd",
         "//W1 EXEC PGM=SORT\n//SORTIN DD *\nX\n/*\n//SORTOUT DD DSN=APP.FTP.IN,DISP=(NEW,CATLG)\n"
         "//SYSIN DD *\n  OPTION COPY\n  OUTFIL HEADER1=(C'HOSTB USER7\n@PW@',/,C'END')\n/*\n"
         "//F1 EXEC PGM=FTP\n//INPUT DD DSN=APP.FTP.IN,DISP=SHR\n",
         "ebcdic", ";PWSECRET"},
        // TSO commands read as TSO reads them: CALL of member FTP of a
        // library (TSO adds the prefix and .LOAD), a comment before the
        // command, the PARM of a procedure's step that a call may replace,
        // RACF passwords and phrases in any command; ";" lines in FTP input
        // are comments, a prompt stays pending after one.
        {"TsoCallOfLibraryMemberFtp",
         "//T2 EXEC PGM=IKJEFT01\n//SYSTSIN DD *\nCALL TCPLIB(FTP) 'HOSTA (EXIT'\nUSER1 @PW@\nquit\n", "sunique",
         "84629173"},
        {"TsoCallOfLibraryMemberFtpPasswordLine",
         "//T2 EXEC PGM=IKJEFT01\n//SYSTSIN DD *\nCALL TCPLIB(FTP) 'HOSTA (EXIT'\nUSER1\n@PW@\nquit\n", "status",
         ";PWSECRET"},
        {"TsoCommentBeforeFtp", "//T3 EXEC PGM=IKJEFT01\n//SYSTSIN DD *\n /* send */ FTP HOSTA (EXIT\nUSER1 @PW@\nquit\n",
         "verbose", "84629173"},
        {"TsoCommentBeforeFtpInParm",
         "//T3 EXEC PGM=IKJEFT01,PARM='/* send */ FTP HOSTA'\n//SYSTSIN DD *\nUSER1\n@PW@\nquit\n", "binary"},
        {"ProcedureStepWhoseParmACallReplaces",
         "//FTPP PROC\n//F EXEC PGM=FTP,PARM='(EXIT'\n//INPUT DD *\nUSER1 @PW@\nquit\n/*\n// PEND\n"
         "//C EXEC FTPP,PARM.F='HOSTA (EXIT'\n",
         "site", "84629173"},
        {"TsoProcedureStepWhoseParmACallGives",
         "//TSOP PROC\n//T EXEC PGM=IKJEFT01\n//SYSTSIN DD *\nUSER1 @PW@\nquit\n/*\n// PEND\n"
         "//C EXEC TSOP,PARM.T='FTP HOSTA'\n",
         "status", "84629173"},
        {"CommentLineAtThePasswordPrompt",
         "//S1 EXEC PGM=FTP,PARM='HOSTA (EXIT'\n//INPUT DD *\nUSER1\n; password next\n@PW@\nquit\n", "sunique",
         ";PWSECRET"},
        {"CommentAfterTheUserId", "//S1 EXEC PGM=FTP\n//INPUT DD *\nhosta\nUSER1 ; the user\n@PW@\nquit\n", "status",
         "84629173"},
        {"CommentLineAtTheUserPrompt",
         "//S1 EXEC PGM=FTP,PARM='HOSTA (EXIT'\n//INPUT DD *\n; log in\nUSER1\n@PW@\nquit\n", "ebcdic", ";PWSECRET"},
        {"RacfPasswordInSystsin",
         "//R1 EXEC PGM=IKJEFT01\n//SYSTSIN DD *\nALTUSER USER1 PASSWORD(@PW@) NOEXPIRED\nLISTUSER USER1\n", "status",
         "84629173"},
        {"RacfPhraseAbbreviated", "//R1 EXEC PGM=IKJEFT01\n//SYSTSIN DD *\nALU USER1 PHR('@PW@ and more') NOEXPIRED\n",
         "verbose"},
        {"RacfPasswordInParm", "//R1 EXEC PGM=IKJEFT01,PARM='ALTUSER USER1 PA(@PW@) RESUME'\n//SYSTSIN DD *\nLISTUSER\n",
         "binary", "84629173"},
        {"RacfPasswordInParmGivenBySymbol",
         "//RACFP PROC\n//R1 EXEC PGM=IKJEFT01,PARM='ALTUSER USER1 PASSWORD(&PW)'\n//SYSTSIN DD *\nLISTUSER USER1\n"
         "/*\n// PEND\n//C EXEC RACFP,PW=@PW@\n",
         "status", "84629173"},
        {"RacfPasswordGivenBySymbol",
         "//RACFP PROC\n//R1 EXEC PGM=IKJEFT01,PARM='ALTUSER USER1 PASSWORD(&PW)'\n//SYSTSIN DD *,SYMBOLS=JCLONLY\n"
         "ADDUSER USER2 PASSWORD(&PW)\n/*\n// PEND\n//C EXEC RACFP,PW=@PW@\n",
         "sunique", "84629173"},
        // A pending prompt takes a line starting with ";"; a port only on a
        // line that is the host line under every reading.
        {"SemicolonPassword", "//S1 EXEC PGM=FTP,PARM='(EXIT'\n//INPUT DD *\nhosta\nUSER1\n;@PW@\nquit\n", "get"},
        {"DigitsAfterTheUserWhenTheHostMayBeInParm",
         "//FTPP PROC H=HOSTA\n//S1 EXEC PGM=FTP,PARM='&H'\n//INPUT DD *\nUSER1 @PW@\nquit\n/*\n// PEND\n"
         "//RUN EXEC FTPP\n",
         "site", "84629173"},
    };
    std::vector<FtpLoginJob> jobs;
    for (const Layout& layout : layouts) {
        const std::string ordinary =
            layout.ordinary_password.empty() ? "SECRETQ" + std::to_string(jobs.size()) : layout.ordinary_password;
        for (const auto& [kind, password] : {std::pair<std::string, std::string>{"Ordinary", ordinary},
                                             std::pair<std::string, std::string>{"SpellsSubcommand", layout.subcommand_password}}) {
            std::string jcl = "//FTPJOB  JOB 1\n" + layout.steps;
            jcl.replace(jcl.find("@PW@"), 4, password);
            jobs.push_back({layout.name + kind, std::move(jcl), {password}});
        }
    }
    return jobs;
}

// A job of generated FTP steps: each picks where the host is given (PARM,
// PARMDD, the first line, OPEN or its abbreviations, PROXY, a TSO command
// (continued over any number of records or not, named by a symbol, run by
// WHEN, ISPSTART, TSOEXEC or an exec) or PARM, a TSO PARMDD data set, a
// procedure whose PARM holds a symbol), where the input comes from (SYSIN,
// INPUT, SYSTSIN with INPUT freed first, a data set an earlier IEBGENER,
// IEBUPDTE or SORT step writes, copied once more and read through a backward
// reference or DDNAME=, a symbol's value), a login layout (one or two lines,
// USER, a NETRC that gives the user id) and a password, ordinary, spelling a
// subcommand in some letter case, starting with ";" or all digits. The hosts,
// user ids and subcommands used spell none of the passwords.
inline FtpLoginJob generated_ftp_job(std::uint32_t seed) {
    std::mt19937 random(seed);
    const auto pick = [&random](const std::vector<std::string>& options) {
        return options[random() % options.size()];
    };
    const std::vector<std::string> hosts{"hosta.example.com", "partner", "site", "proxy", "app", "sun", "ibm",
                                         "10.1.2.3"};
    const std::vector<std::string> words{"sunique", "verbose", "status", "locstat", "lcd", "pwd", "ebcdic",
                                         "mkdir", "cdup", "noop", "help", "prompt", "glob"};
    const std::vector<std::string> bodies{"binary\nput 'A.B' b\n", "ascii\nget c 'D.E'\n", "cd /tmp\n", ""};
    const std::vector<std::string> frees{"FREE FILE(INPUT)", "FREE FI(INPUT)", "FREE DD(INPUT)", "FREE ALL",
                                         "ALLOC FI(INPUT) DA('A.B') SHR REUSE", "%MYCLIST"};
    const std::string alphabet = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    FtpLoginJob job{"Seed" + std::to_string(seed), "//GEN" + std::to_string(seed % 1000) + " JOB 1\n", {}};
    std::string calls;
    for (int n = 1; n <= 12; ++n) {
        std::string password;
        if (random() % 2) {
            password = pick(words);
            for (char& c : password)
                if (random() % 2) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        } else {
            password = "Q";
            for (int i = 0; i < 7; ++i) password += alphabet[random() % alphabet.size()];
        }
        job.passwords.push_back(password);
        const std::string host = pick(hosts), user = "USR" + std::to_string(n);
        const bool netrc = random() % 4 == 0;
        const std::string login =
            netrc ? password + "\n"
                  : pick({user + " " + password + "\n", user + "\n" + password + "\n",
                          "USER " + user + " " + password + "\n", "USER " + user + "\n" + password + "\n"});
        const std::string netrc_dd = netrc ? "//NETRC DD *\nmachine " + host + " login " + user + "\n/*\n" : "";
        const std::string session = login + pick(bodies) + "quit\n";
        const std::string no_host_parm = pick({"", ",PARM='(EXIT'", ",PARM='-p TCPIP (EXIT'", ",PARM='-v (EXIT'"});
        const std::string step = "//S" + std::to_string(n) + " EXEC PGM=";
        const std::string input = "//" + pick({"INPUT", "SYSIN"}) + " DD *\n";
        switch (random() % 20) {
            case 0:
                job.jcl += step + "FTP,PARM='" + pick({host + " (EXIT", "-d " + host, "-p TCPIP " + host, host}) +
                           "'\n" + netrc_dd + input + session;
                break;
            case 1:
                job.jcl += step + "FTP,PARMDD=FTPPARM\n//FTPPARM DD *\n" + host + " (EXIT\n/*\n" + netrc_dd + input +
                           session;
                break;
            case 2:
                job.jcl += step + "FTP" + no_host_parm + "\n" + netrc_dd + input + host + pick({"", " 21"}) + "\n" + session;
                break;
            case 3: job.jcl += step + "FTP" + no_host_parm + "\n" + netrc_dd + input + "OPEN " + host + "\n" + session; break;
            case 4: job.jcl += step + "FTP" + no_host_parm + "\n" + netrc_dd + input + "OPEN\n" + host + "\n" + session; break;
            case 5:
                job.jcl += step + "IKJEFT01\n" + netrc_dd + "//SYSTSIN DD *\n" +
                           pick({"FTP " + host, "FTP -p TCPIP " + host, "FTP " + host + " -\n (EXIT"}) + "\n" + session + "FREE FI(X)\n";
                break;
            case 6:
                job.jcl += step + "IKJEFT1B\n" + netrc_dd + "//SYSTSIN DD *\n" + pick({"FTP", "FTP (EXIT", "FTP -p TCPIP"}) +
                           "\n" + host + "\n" + session;
                break;
            case 7: job.jcl += step + "IKJEFT01,PARM='FTP " + host + "'\n" + netrc_dd + "//SYSTSIN DD *\n" + session; break;
            case 8:
                job.jcl += step + "IKJEFT01,PARMDD=TSOPARM\n//TSOPARM DD DSN=APP.TSO.PARM,DISP=SHR\n" + netrc_dd +
                           "//SYSTSIN DD *\n" + session;
                break;
            case 9: {  // PROXY, and abbreviations of OPEN, USER and PASS
                const std::string proxy = pick({"proxy open ", "prox o ", "PROXY OPEN "}) + host + "\n" + user + "\n";
                job.jcl += step + "FTP" + no_host_parm + "\n" + netrc_dd + input +
                           pick({"o " + host + "\n" + user + "\n", "op " + host + "\n" + user + " ",
                                 "open " + host + "\n\nu " + user + " ", "open " + host + "\n\nus " + user + "\n",
                                 "open " + host + "\n\npa ", "open " + host + "\n\n" + proxy}) +
                           password + "\n" + session;
                break;
            }
            case 10: {  // a TSO FTP command continued over several records
                std::string command = "FTP " + host;
                for (int records = 1 + static_cast<int>(random() % 4); records > 0; --records)
                    command += pick({" -\n  -d", " +\n  -v", " -\n"});
                job.jcl += step + "IKJEFT01\n" + netrc_dd + "//SYSTSIN DD *\n" + command + " (EXIT\n" + session +
                           "FREE FI(X)\n";
                break;
            }
            case 11:  // INPUT may be freed before FTP runs
                job.jcl += step + "IKJEFT01\n" + netrc_dd + "//INPUT DD *\nquit\n/*\n//SYSTSIN DD *\n" + pick(frees) +
                           "\nFTP " + host + "\n" + session;
                break;
            case 12:  // a TSO command named by a symbol
                job.jcl += "// SET CMD" + std::to_string(n) + "=FTP\n" + step + "IKJEFT01\n" + netrc_dd +
                           "//SYSTSIN DD *,SYMBOLS=JCLONLY\n&CMD" + std::to_string(n) + " " + host + "\n" + session;
                break;
            case 13: {  // FTP input written by an earlier step
                const std::string number = std::to_string(n);
                const std::string content = host + "\n" + user + "\n" + password + "\nquit\n";
                std::string dataset = pick({"&&FTPIN" + number, "APP.FTP.IN" + number});
                switch (random() % 3) {
                    case 0:
                        job.jcl += "//W" + number + " EXEC PGM=IEBGENER\n//SYSIN DD DUMMY\n//SYSUT1 DD *\n" + content +
                                   "/*\n//SYSUT2 DD DSN=" + dataset + ",DISP=(NEW,PASS)\n";
                        break;
                    case 1:
                        dataset = "APP.FTP.CNTL" + number;
                        job.jcl += "//W" + number + " EXEC PGM=IEBUPDTE,PARM=NEW\n//SYSUT2 DD DSN=" + dataset +
                                   ",DISP=OLD\n//SYSIN DD DATA\n./ ADD NAME=M" + number + "\n" + content + "./ ENDUP\n/*\n";
                        dataset += "(M" + number + ")";
                        break;
                    default:
                        job.jcl += "//W" + number + " EXEC PGM=SORT\n//SORTIN DD *\nX\n/*\n//SORTOUT DD DSN=" + dataset +
                                   ",DISP=(NEW,PASS)\n//SYSIN DD *\n  OPTION COPY\n  OUTFIL HEADER1=('" + host +
                                   "',/,'" + user + "',/,'" + password + "')\n/*\n";
                }
                job.jcl += step + "FTP" + no_host_parm + "\n//INPUT DD DSN=" + dataset + ",DISP=SHR\n";
                continue;
            }
            case 16: {  // a TSO command that is not shown harmless runs FTP
                const std::string command = pick({"WHEN SYSRC(= 0) FTP " + host, "ISPSTART CMD(FTP " + host + ")",
                                                  "TSOEXEC FTP " + host, "%FTPEXEC " + host});
                job.jcl += random() % 2 ? step + "IKJEFT01,PARM='" + command + "'\n" + netrc_dd + "//SYSTSIN DD *\n" +
                                              session
                                        : step + "IKJEFT1B\n" + netrc_dd + "//SYSTSIN DD *\n" + command + "\n" + session;
                break;
            }
            case 17:  // a password starting with ";" where a prompt is pending
                job.passwords.back() = password = ";" + password;
                job.jcl += step + "FTP" + no_host_parm + "\n" + input + host + "\n" + user + "\n" + password +
                           "\n" + pick(bodies) + "quit\n";
                break;
            case 18: {  // written, copied once more, and read by FTP however it is named
                const std::string number = std::to_string(n);
                job.jcl += "//W" + number + " EXEC PGM=" +
                           pick({"IEBUPDTE,PARM=NEW\n//SYSUT2 DD DSN=APP.STAGE" + number +
                                     ",DISP=OLD\n//SYSIN DD DATA\n./ ADD NAME=M1\n" + host + "\n" + user + "\n" +
                                     password + "\nquit\n./ ENDUP\n/*\n",
                                 "SORT\n//SORTIN DD *\nX\n/*\n//SORTOUT DD DSN=APP.STAGE" + number +
                                     ",DISP=(NEW,CATLG)\n//SYSIN DD *\n  OPTION COPY\n  OUTFIL HEADER1=('" + host +
                                     "',/,C'" + user + "',/,'" + password + "')\n/*\n"});
                job.jcl += "//C" + number + " EXEC PGM=" + pick({"IEBGENER", "ICEGENER"}) +
                           "\n//SYSIN DD DUMMY\n//SYSUT1 DD DSN=APP.STAGE" + number +
                           ",DISP=SHR\n//SYSUT2 DD DISP=(NEW,PASS),UNIT=SYSDA\n";
                const std::string reader = pick({"//INPUT DD DSN=*.C" + number + ".SYSUT2,DISP=(OLD,DELETE)\n",
                                                 "//INPUT DD DDNAME=CMDS\n//CMDS DD DSN=*.C" + number + ".SYSUT2\n"});
                job.jcl += step + "FTP" + no_host_parm + "\n" + reader;
                continue;
            }
            case 19: {  // digits after the user id where the host may be in a procedure's PARM
                job.passwords.back() = password = std::to_string(10000000 + random() % 89999999);
                const std::string proc = "H" + std::to_string(n);
                job.jcl += "//" + proc + " PROC H=" + host + "\n" + step + "FTP,PARM='&H'\n" + input + user + " " +
                           password + "\n" + pick(bodies) + "quit\n/*\n// PEND\n";
                calls += "//R" + std::to_string(n) + " EXEC " + proc + "\n";
                continue;
            }
            case 14: {  // a symbol whose value is the password, in a procedure's input under SYMBOLS=
                const std::string number = std::to_string(n);
                job.jcl += "//Q" + number + " PROC\n" + step + "FTP,PARM='" + host + " (EXIT'\n" + netrc_dd +
                           "//INPUT DD *,SYMBOLS=JCLONLY\n" + user + "\n&PW\nquit\n/*\n// PEND\n";
                calls += "// SET SPW" + number + "=" + password + "\n//D" + number + " EXEC Q" + number + ",PW=&SPW" +
                         number + "\n";
                continue;
            }
            default: {  // a procedure, analysed as written and as called
                const std::string proc = "P" + std::to_string(n);
                const bool names_host = random() % 2;
                job.jcl += "//" + proc + " PROC\n" + step + "FTP,PARM='&V (EXIT'\n" + netrc_dd + input +
                           (names_host ? "" : host + "\n") + session + "/*\n// PEND\n";
                calls += "//C" + std::to_string(n) + " EXEC " + proc + ",V=" + (names_host ? host : "'-d'") + "\n";
                continue;
            }
        }
        job.jcl += "/*\n";
    }
    job.jcl += calls;
    return job;
}

}  // namespace tarnwick::testing
