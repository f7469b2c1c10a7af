#include "tarnwick/program_profiles/ikjeft01_profile.hpp"

#include <gtest/gtest.h>

#include "ftp_login_jobs.hpp"
#include "profile_steps.hpp"
#include "support/case_name.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/parse.hpp"
#include "tarnwick/program_profiles/base.hpp"
#include "tarnwick/reading/ftp_reader.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

using testing::analysis_text;
using testing::dataset_dd;
using testing::instream_dd;
using testing::program_step;
using Notes = std::vector<std::string>;

struct TsoCase {
    const char* name;
    std::string systsin;
    Notes notes;
    std::string summary;
    Notes invoked;
};

class IKJEFT01Analysis : public ::testing::TestWithParam<TsoCase> {};

TEST_P(IKJEFT01Analysis, NotesSummaryAndPrograms) {
    const auto& c = GetParam();
    const auto result = IKJEFT01Profile().analyze(program_step("IKJEFT01", {instream_dd("SYSTSIN", c.systsin)}));
    EXPECT_EQ(result.program, "IKJEFT01");
    EXPECT_EQ(result.notes, c.notes);
    EXPECT_EQ(result.summary, c.summary);
    EXPECT_EQ(result.invoked_programs, c.invoked);
    EXPECT_EQ(result.raw_control, c.systsin.empty() ? std::nullopt : std::optional(text::repair_utf8(c.systsin)));
    EXPECT_TRUE(result.dataset_events.empty());
}

INSTANTIATE_TEST_SUITE_P(
    ControlTexts, IKJEFT01Analysis,
    ::testing::Values(
        TsoCase{"Empty", "", {}, "IKJEFT01 with no recognised TSO commands", {}},
        TsoCase{"DsnRunEnd", "DSN SYSTEM(DB2P)\n RUN PROGRAM(MYPGM) PLAN(MYPLAN)\nEND",
                {"DSN SYSTEM(DB2P)", "RUN PROGRAM(MYPGM)"}, "IKJEFT01: 2 TSO/DSN commands", {"MYPGM"}},
        TsoCase{"LowerCaseBlankBeforeParen", "dsn system (db2p)", {"DSN SYSTEM(DB2P)"}, "IKJEFT01: 1 TSO/DSN commands", {}},
        TsoCase{"SubsystemWithNationalChar", "DSN SYSTEM(DB2#)", {}, "IKJEFT01 with no recognised TSO commands", {}},
        TsoCase{"SameSubsystemTwice", "DSN SYSTEM(DB2P)\nEND\nDSN SYSTEM(DB2P)", {"DSN SYSTEM(DB2P)", "DSN SYSTEM(DB2P)"},
                "IKJEFT01: 2 TSO/DSN commands", {}},
        TsoCase{"BindsGiveOneNoteAndUtilitySql",
                "DSN SYSTEM(DB2P)\nBIND PACKAGE(C) MEMBER(A)\nBIND PACKAGE(C) MEMBER(B)\nBIND PLAN(P)\nEND",
                {"DSN SYSTEM(DB2P)", "BIND PACKAGE/PLAN", "embedded SQL: UTILITY"}, "IKJEFT01: 3 TSO/DSN commands", {}},
        TsoCase{"RebindIsNoBind", "REBIND PACKAGE(C.A)", {"embedded SQL: UTILITY"}, "IKJEFT01: 1 TSO/DSN commands", {}},
        TsoCase{"BindPackagesIsNoBind", "  X BIND PACKAGES", {}, "IKJEFT01 with no recognised TSO commands", {}},
        TsoCase{"OrderByKind", "CALL 'A.LOAD(P2)'\nRUN PROGRAM(P1)\nDSN SYSTEM(DB2T)\nBIND PLAN(X)\nSELECT 1",
                {"DSN SYSTEM(DB2T)", "BIND PACKAGE/PLAN", "RUN PROGRAM(P1)", "CALL(P2)", "embedded SQL: UTILITY"},
                "IKJEFT01: 5 TSO/DSN commands", {"P1", "P2"}},
        TsoCase{"BlankLinesOnly", "\n   \n", {}, "IKJEFT01 with no recognised TSO commands", {}},
        TsoCase{"TsoAndSecurityCommandsAreNoSql", "DELETE 'PAY.OLD'\nRENAME 'A' 'B'\nALTER 'A.B' NEWNAME('A.C')\nALTUSER U1 REVOKE",
                {}, "IKJEFT01 with no recognised TSO commands", {}},
        TsoCase{"InvalidUtf8ReadAsLatin1", "DSN SYSTEM(DB2P) \xe9\nRUN PROGRAM(P\xff)\nCALL P2",
                {"DSN SYSTEM(DB2P)", "CALL(P2)"}, "IKJEFT01: 2 TSO/DSN commands", {"P2"}}),
    testing::CaseName());

TEST(IKJEFT01Profile, SysinIsScannedToo) {
    const auto result = IKJEFT01Profile().analyze(
        program_step("IKJEFT1B", {instream_dd("SYSIN", "SELECT 1"), instream_dd("SYSTSIN", "DSN SYSTEM(A)")}));
    EXPECT_EQ(result.notes, (Notes{"DSN SYSTEM(A)", "embedded SQL: DML"}));
    EXPECT_EQ(result.raw_control, "DSN SYSTEM(A)\nSELECT 1");
    EXPECT_EQ(result.summary, "IKJEFT1B: 2 TSO/DSN commands");
}

// The FTP client started from TSO reads INPUT when the step has that DD, else
// SYSTSIN up to its QUIT; a password there is masked wherever the notes and
// raw_control would show it.
TEST(IKJEFT01Profile, FtpSessionsInSystsin) {
    const auto raw = [](std::vector<std::shared_ptr<DDStatement>> dds) {
        return IKJEFT01Profile().analyze(program_step("IKJEFT01", std::move(dds))).raw_control;
    };
    EXPECT_EQ(raw({instream_dd("SYSTSIN", "FTP hosta\nFREE FI(X)"), instream_dd("INPUT", "ftpuser pw\nquit")}),
              "FTP hosta\nFREE FI(X)");
    EXPECT_EQ(raw({instream_dd("SYSTSIN", "FTP hosta\nFREE FI(X)")}), "FTP hosta\n********");
    // INPUT freed first: the client reads SYSTSIN.
    EXPECT_EQ(raw({instream_dd("SYSTSIN", "FREE FILE(INPUT)\nFTP HOSTA\nUSER1\npw\nquit"),
                   instream_dd("INPUT", "ftpuser pw\nquit")}),
              "FREE FILE(INPUT)\nFTP HOSTA\n********\n********\n********");
    // A continued command that may run other code (an exec) may free INPUT
    // too, whatever its last record says: one line or two, the login after it is masked.
    for (const char* exec : {"EXEC 'MY.CLIST' STATUS", "EXEC 'MY.CLIST' -\n  STATUS"})
        EXPECT_EQ(raw({instream_dd("SYSTSIN", std::string(exec) + "\nUSER1 SECRET9\nquit"),
                       instream_dd("INPUT", "ftpuser pw\nquit")}),
                  std::string(exec) + "\n********\n********");
    const auto result = IKJEFT01Profile().analyze(program_step(
        "IKJEFT01", {instream_dd("SYSTSIN", "FTP hosta\nftpuser\nCALL *(SECRET)\nquit\nCALL *(MYPGM)\n"
                                            "ftp hostb\nftpuser\nquit\nbinary\nquit\nDELETE 'A.B'")}));
    // A word that names no subcommand is rejected ("CALL"), the session ends
    // at its QUIT; "binary" read as a TSO command may be an exec that runs
    // FTP, which reads the lines after it.
    EXPECT_EQ(result.raw_control, "FTP hosta\n********\n********\nquit\nCALL *(MYPGM)\n"
                                  "ftp hostb\n********\n********\nbinary\n********\n********");
    EXPECT_EQ(result.notes, (Notes{"CALL(MYPGM)"}));
}

// TSO runs its PARM (or the data PARMDD names) as its first command.
TEST(IKJEFT01Profile, DsnCommandInParm) {
    Step step = program_step("IKJEFT01", {instream_dd("SYSTSIN", " RUN PROGRAM(MYPGM)")});
    step.parameters.insert_or_assign("PARM", ParamValue{"DSN SYSTEM(DB2P)"});
    const auto result = IKJEFT01Profile().analyze(step);
    EXPECT_EQ(result.notes, (Notes{"DSN SYSTEM(DB2P)", "RUN PROGRAM(MYPGM)"}));
    EXPECT_EQ(result.raw_control, " RUN PROGRAM(MYPGM)");
    step.parameters.insert_or_assign("PARMDD", ParamValue{"TSOPARM"});
    step.add_dd(instream_dd("TSOPARM", "DSN SYSTEM(DB2T)"));
    EXPECT_EQ(IKJEFT01Profile().analyze(step).notes, (Notes{"DSN SYSTEM(DB2T)", "RUN PROGRAM(MYPGM)"}));
}

// A command that cannot be read (PARMDD naming a data set), that holds a
// symbol or that is not shown harmless (an exec, WHEN, ISPSTART, TSOEXEC) may
// be FTP, with or without a host: the lines after it may be a login.
TEST(IKJEFT01Profile, UnknownCommandMayStartFtp) {
    const std::string systsin = "USER7\nSECRETS7\nquit\nDELETE 'A.B'";
    const std::string masked = "********\n********\n********\n********";
    // USER7 itself may be an exec that runs FTP.
    const std::string after_user7 = "USER7\n********\n********\n********";
    Step step = program_step("IKJEFT01", {instream_dd("SYSTSIN", systsin), dataset_dd("TSOPARM", "APP.TSO.PARM")});
    EXPECT_EQ(IKJEFT01Profile().analyze(step).raw_control, after_user7);
    step.parameters.insert_or_assign("PARMDD", ParamValue{"TSOPARM"});
    EXPECT_EQ(IKJEFT01Profile().analyze(step).raw_control, masked);
    step.parameters.erase("PARMDD");
    for (const char* command : {"&CMD", "CALL &LIB 'HOSTA (EXIT'", "%MYEXEC", "WHEN SYSRC(= 0) FTP HOSTA",
                                "ISPSTART CMD(FTP HOSTA)", "TSOEXEC FTP HOSTA", "EXEC 'A.CLIST(X)'"}) {
        step.parameters.insert_or_assign("PARM", ParamValue{command});
        EXPECT_EQ(IKJEFT01Profile().analyze(step).raw_control, masked) << command;
    }
    // FTP itself runs the client up to its QUIT: DELETE is a subcommand or a TSO command.
    step.parameters.insert_or_assign("PARM", ParamValue{"FTP &HOST"});
    EXPECT_EQ(IKJEFT01Profile().analyze(step).raw_control, "********\n********\n********\nDELETE 'A.B'");
    // A harmless command whose operands hold a symbol is no FTP.
    step.parameters.insert_or_assign("PARM", ParamValue{"ALLOC FI(X) DA('&HLQ..A') SHR"});
    EXPECT_EQ(IKJEFT01Profile().analyze(step).raw_control, after_user7);
    // DSN reads every line of SYSTSIN up to its END, and starts no client.
    step.parameters.insert_or_assign("PARM", ParamValue{"DSN SYSTEM(&SSID)"});
    EXPECT_EQ(IKJEFT01Profile().analyze(step).raw_control, systsin);
}

// In SYSTSIN, a command that is not shown harmless may start FTP, which reads
// the lines after it; the summary says how many lines are masked. Commands
// shown harmless (data set, DSN, RACF commands, CALL of a named program) are
// read as TSO commands (the line after RECEIVE is its reply), and their notes
// stay.
TEST(IKJEFT01Profile, CommandsNotShownHarmlessMayRunFtp) {
    const auto analysis = [](const std::string& systsin) {
        return IKJEFT01Profile().analyze(program_step("IKJEFT01", {instream_dd("SYSTSIN", systsin)}));
    };
    for (const char* command : {"WHEN SYSRC(= 0) FTP HOSTA", "ISPSTART CMD(FTP HOSTA)", "TSOEXEC FTP HOSTA",
                                "%FTPEXEC", "RUN PROGRAM(FTP)", "CALL 'SYS1.LINKLIB(&P)'"}) {
        const auto result = analysis(std::string(command) + "\nUSER1\n;PWSECRET\nquit");
        EXPECT_EQ(result.raw_control, std::string(command) + "\n********\n********\n********") << command;
        EXPECT_TRUE(result.summary.ends_with(" TSO/DSN commands, 3 line(s) masked")) << result.summary;
    }
    const auto harmless = analysis("PROFILE NOPREFIX\nALLOC FI(X) DA('A.B') SHR\nALTUSER U1 RESUME\n"
                                   "CALL 'A.LOAD(P2)'\nDSN SYSTEM(DB2P)\nRUN PROGRAM(DSNTEP2) PLAN(DSNTEP12)\n"
                                   "-DISPLAY THREAD(*)\nEND\nFREE FI(X)\nXMIT NODE.USER DA('A.B')\n"
                                   "RECEIVE INFILE(IN)\nDA('A.C')\nDSN SYSTEM(DB2Q)");
    EXPECT_EQ(harmless.notes,
              (Notes{"DSN SYSTEM(DB2P)", "DSN SYSTEM(DB2Q)", "RUN PROGRAM(DSNTEP2)", "CALL(P2)"}));
    EXPECT_EQ(harmless.summary, "IKJEFT01: 4 TSO/DSN commands");
}

// Inside a DSN session (from DSN to its END) every line is DSN's: one it does
// not know (SQL written in SYSTSIN) it rejects and reads on, and it starts
// no FTP client; RUN of a program other than the client is a DSN subcommand.
// z/OS UNIX file copies and DFSMShsm commands run nothing else either.
struct SessionCase {
    const char* name;
    std::string systsin;
    std::optional<std::string> parm = std::nullopt;
};

class TsoCommandsThatCannotStartTheClient : public ::testing::TestWithParam<SessionCase> {};

TEST_P(TsoCommandsThatCannotStartTheClient, NothingMaskedAndEveryNoteShown) {
    const auto& c = GetParam();
    Step step = program_step("IKJEFT01", {instream_dd("SYSTSIN", c.systsin)});
    if (c.parm) step.parameters.insert_or_assign("PARM", ParamValue{*c.parm});
    const auto result = IKJEFT01Profile().analyze(step);
    EXPECT_EQ(result.raw_control, c.systsin);
    EXPECT_EQ(result.notes, (Notes{"DSN SYSTEM(DB2P)", "RUN PROGRAM(PROGA)"}));
    EXPECT_EQ(result.summary, "IKJEFT01: 2 TSO/DSN commands");
    EXPECT_EQ(result.invoked_programs, (Notes{"PROGA"}));
    EXPECT_FALSE(detail::read_tso_input(step, _step_parm(step, ",")).may_run_ftp);
}

const std::string DSN_SESSION = "DSN SYSTEM(DB2P)\nRUN PROGRAM(PROGA) PLAN(PLANA)\nEND";

INSTANTIATE_TEST_SUITE_P(
    Sessions, TsoCommandsThatCannotStartTheClient,
    ::testing::Values(
        SessionCase{"SqlInADsnSession",
                    "DSN SYSTEM(DB2P)\nGRANT SELECT ON TABLE APP.T TO PUBLIC;\n"
                    "RUN PROGRAM(PROGA) PLAN(PLANA)\nEND\nFREE FI(X)"},
        SessionCase{"UnknownWordsAndContinuedRecords",
                    "DSN SYSTEM(DB2P) -\n  RETRY(2)\nSENDFILE HOSTA -\n  NOW\n"
                    "RUN PROGRAM(PROGA) PLAN(PLANA)\nEND"},
        SessionCase{"DsnCommandInParm", "GRANT SELECT ON APP.T TO PUBLIC;\n%MYEXEC\nRUN PROGRAM(PROGA)\nEND",
                    "DSN SYSTEM(DB2P)"},
        SessionCase{"CommentBeforeTheDsnCommand", "/* DB2 */ DSN SYSTEM(DB2P)\nSTATUS\nRUN PROGRAM(PROGA)\nEND"},
        SessionCase{"UnixFileCopies",
                    "OPUT 'APP.DATA' '/u/app/data.txt' TEXT\nOGET '/u/app/in.txt' 'APP.IN' TEXT\n"
                    "OPUTX 'APP.PDS' '/u/app/dir'\nOGETX '/u/app/dir' 'APP.PDS'\nOCOPY INDD(A) OUTDD(B)\n" +
                        DSN_SESSION},
        SessionCase{"HsmCommands",
                    "HMIGRATE 'APP.OLD'\nHRECALL 'APP.X' WAIT\nHBACKDS 'APP.Y'\nHDELETE 'APP.Z'\n"
                    "HRECOVER 'APP.Y' REPLACE\nHBDELETE 'APP.Y' ALL\nHALTERDS 'APP.Y' VERSIONS(2)\n"
                    "HLIST DSNAME('APP.Y')\nHQUERY\nHCANCEL DATASETNAME('APP.X')\n" +
                        DSN_SESSION}),
    testing::CaseName());

// A DSN session ends at its END: TSO reads its commands again, and one not
// shown harmless may start the client. RUN of the client, or of no named
// program, may start it inside the session; OSHELL and BPXBATCH run shell
// commands, which may be the client.
TEST(IKJEFT01Profile, LinesAfterTheSessionOrUnderRunMayBeALogin) {
    const auto raw = [](const std::string& systsin) {
        return IKJEFT01Profile().analyze(program_step("IKJEFT01", {instream_dd("SYSTSIN", systsin)})).raw_control;
    };
    EXPECT_EQ(raw("DSN SYSTEM(DB2P)\nEND\n%FTPEXEC\nUSER1\nsunique\nquit"),
              "DSN SYSTEM(DB2P)\nEND\n%FTPEXEC\n********\n********\n********");
    EXPECT_EQ(raw("DSN SYSTEM(DB2P)\nRUN PROGRAM(FTP) PARMS('HOSTA')\nUSER1\nsunique\nquit"),
              "DSN SYSTEM(DB2P)\nRUN PROGRAM(FTP) PARMS('HOSTA')\n********\n********\n********");
    EXPECT_EQ(raw("OSHELL ftp hosta\nUSER1\nsunique\nquit"), "OSHELL ftp hosta\n********\n********\n********");
    EXPECT_EQ(raw("BPXBATCH SH ftp hosta\nUSER1\nsunique\nquit"),
              "BPXBATCH SH ftp hosta\n********\n********\n********");
}

// A job whose only TSO step holds SQL in a DSN session runs no FTP client: a
// title another step writes is shown.
TEST(IKJEFT01Profile, DsnSessionLeavesTheJobsWrittenTextShown) {
    const auto job = parse_jcl(
        "//DB2JOB   JOB 1\n"
        "//GRANTS   EXEC PGM=IKJEFT01\n"
        "//SYSTSIN  DD *\nDSN SYSTEM(DB2P)\nGRANT SELECT ON TABLE APP.T TO PUBLIC;\n"
        "RUN PROGRAM(PROGA) PLAN(PLANA)\nEND\n/*\n"
        "//REPORT   EXEC PGM=SORT\n"
        "//SORTIN   DD DSN=APP.SALES,DISP=SHR\n"
        "//SORTOUT  DD SYSOUT=*\n"
        "//SYSIN    DD *\n  OPTION COPY\n  OUTFIL HEADER1=('DAILY SALES')\n/*\n");
    ASSERT_TRUE(job);
    const auto analyses = analyze_job(*job);
    ASSERT_EQ(analyses.size(), 2u);
    EXPECT_EQ(analyses[0].summary, "IKJEFT01: 2 TSO/DSN commands");
    EXPECT_EQ(analyses[0].invoked_programs, (Notes{"PROGA"}));
    EXPECT_EQ(analyses[1].raw_control, "  OPTION COPY\n  OUTFIL HEADER1=('DAILY SALES')");
}

// A step of a procedure's body read as written: a call may give it a PARM
// command (PARM.T='FTP HOSTA'), which may start the client with the host
// given, so that the first line is the user line. Expanded, the call's PARM
// is the step's own.
TEST(IKJEFT01Profile, ProcedureStepAsWrittenMayGetItsParmFromACall) {
    const auto job = parse_jcl(
        "//TSOJOB   JOB 1\n"
        "//TSOP     PROC\n"
        "//T        EXEC PGM=IKJEFT01\n"
        "//SYSTSIN  DD *\nUSER1 84629173\nput 'A.B' b\nquit\n/*\n"
        "//         PEND\n"
        "//C        EXEC TSOP,PARM.T='FTP HOSTA'\n");
    ASSERT_TRUE(job);
    const auto written = analyze_steps(job->procedures.at(0)->steps);
    ASSERT_EQ(written.size(), 1u);
    // "put 'A.B' b" may be a TSO command that starts the client too.
    EXPECT_EQ(written[0].raw_control, "********\n********\n********");
    const auto expanded = analyze_job(*explode_job(*job));
    ASSERT_EQ(expanded.size(), 1u);
    EXPECT_EQ(expanded[0].raw_control, "********\nput 'A.B' b\nquit");
    EXPECT_EQ(expanded[0].summary, "IKJEFT01: 0 TSO/DSN commands, 1 line(s) masked");
    for (const auto& analysis : {written[0], expanded[0]})
        EXPECT_FALSE(testing::shows_password(analysis_text(analysis), "84629173")) << analysis_text(analysis);
}

// TSO CALL of a library with a member runs the member: CALL TCPLIB(FTP)
// runs FTP (TSO adds the prefix and .LOAD to the library's name) with the
// parameters after it. A comment before a command does not hide it.
TEST(IKJEFT01Profile, CallOfTheClientAndCommentsBeforeACommand) {
    const auto analysis = [](const std::string& systsin) {
        return IKJEFT01Profile().analyze(program_step("IKJEFT01", {instream_dd("SYSTSIN", systsin)}));
    };
    const auto call = analysis("CALL TCPLIB(FTP) 'HOSTA (EXIT'\nUSER1 84629173\nput 'A.B' b\nquit\nFREE FI(X)");
    EXPECT_EQ(call.raw_control, "CALL TCPLIB(FTP) 'HOSTA (EXIT'\n********\nput 'A.B' b\nquit\nFREE FI(X)");
    EXPECT_EQ(call.notes, (Notes{"CALL(FTP)"}));
    EXPECT_EQ(call.invoked_programs, (Notes{"FTP"}));
    EXPECT_EQ(call.summary, "IKJEFT01: 1 TSO/DSN commands, 1 line(s) masked");
    const auto commented = analysis("/* send */ FTP HOSTA (EXIT\nUSER1 sunique\nquit\n/* done */\nFREE FI(X)");
    EXPECT_EQ(commented.raw_control, "/* send */ FTP HOSTA (EXIT\n********\nquit\n/* done */\nFREE FI(X)");
    EXPECT_EQ(commented.summary, "IKJEFT01: 0 TSO/DSN commands, 1 line(s) masked");
    EXPECT_EQ(analysis("/* a */ %FTPEXEC /* b */\nUSER1\nsunique\nquit").raw_control,
              "/* a */ %FTPEXEC /* b */\n********\n********\n********");
}

// RACF commands set passwords and password phrases: the value of PASSWORD
// and PHRASE (and of every abbreviation RACF takes) is masked in every TSO
// command, the rest of the command shown.
struct RacfCase {
    const char* name;
    std::string systsin;
    std::string shown;
    int masked_lines = 1;
};

class RacfPasswords : public ::testing::TestWithParam<RacfCase> {};

TEST_P(RacfPasswords, ValueMaskedCommandShown) {
    const auto result = IKJEFT01Profile().analyze(program_step("IKJEFT01", {instream_dd("SYSTSIN", GetParam().systsin)}));
    EXPECT_EQ(result.raw_control, GetParam().shown);
    EXPECT_EQ(result.summary,
              "IKJEFT01: 0 TSO/DSN commands, " + std::to_string(GetParam().masked_lines) + " line(s) masked");
    for (const char* secret : {"SECRET73", "84629173", "my secret phrase", "sunique"})
        EXPECT_FALSE(testing::shows_password(analysis_text(result), secret)) << analysis_text(result);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RacfPasswords,
    ::testing::Values(
        RacfCase{"AltuserPassword", "ALTUSER USER1 PASSWORD(SECRET73) NOEXPIRED",
                 "ALTUSER USER1 PASSWORD(********) NOEXPIRED"},
        RacfCase{"LowerCaseAbbreviated", "alu user1 pass(84629173) noexpired", "alu user1 pass(********) noexpired"},
        RacfCase{"ShortestAbbreviation", "ALU USER1 PA( sunique ) RESUME", "ALU USER1 PA(********) RESUME"},
        RacfCase{"Phrase", "ADDUSER USER2 PHRASE('my secret phrase') DFLTGRP(APP)",
                 "ADDUSER USER2 PHRASE(********) DFLTGRP(APP)"},
        RacfCase{"PhraseHoldingParentheses", "ALU USER2 PHR('my secret phrase (x)') NOEXPIRED",
                 "ALU USER2 PHR(********) NOEXPIRED"},
        RacfCase{"PasswordCommand", "PASSWORD PASSWORD(SECRET73 sunique)", "PASSWORD PASSWORD(********)"},
        RacfCase{"BlankBeforeTheValue", "PW PHRASE ('my secret phrase' 'sunique')", "PW PHRASE (********)"},
        RacfCase{"ValueContinuedOnTheNextRecord", "ALTUSER USER1 NOEXPIRED PASSWORD(SECRET73 -\n84629173)",
                 "ALTUSER USER1 NOEXPIRED PASSWORD(********\n********)", 2},
        RacfCase{"AfterAComment", "/* reset */ ALU USER1 PASSWORD(SECRET73)", "/* reset */ ALU USER1 PASSWORD(********)"}),
    testing::CaseName());

// The PARM command is a TSO command too.
TEST(IKJEFT01Profile, RacfPasswordInTheParmCommand) {
    Step step = program_step("IKJEFT01", {instream_dd("SYSTSIN", "LISTUSER USER1")});
    step.parameters.insert_or_assign("PARM", ParamValue{"ALTUSER USER1 PASSWORD(SECRET73) NOEXPIRED"});
    EXPECT_EQ(detail::read_tso_input(step, _step_parm(step, ",")).parm_command, "ALTUSER USER1 PASSWORD(********) NOEXPIRED");
    const auto result = IKJEFT01Profile().analyze(step);
    EXPECT_EQ(result.raw_control, "LISTUSER USER1");
    EXPECT_FALSE(testing::shows_password(analysis_text(result), "SECRET73"));
}

TEST(IKJEFT01Profile, ProgramAndStepName) {
    EXPECT_EQ(IKJEFT01Profile().analyze(program_step("ikjeft1a", {}, "")).summary,
              "ikjeft1a with no recognised TSO commands");
    const auto unnamed = IKJEFT01Profile().analyze(program_step("", {}, ""));
    EXPECT_EQ(unnamed.program, "IKJEFT01");
    EXPECT_EQ(unnamed.step_name, "");
    EXPECT_EQ(unnamed.summary, "IKJEFT01 with no recognised TSO commands");
}

}  // namespace
}  // namespace tarnwick
