#include "tarnwick/program_profiles/ikjeft01_profile.hpp"

#include <gtest/gtest.h>

#include "profile_steps.hpp"
#include "support/case_name.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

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
    step.parameters.insert_or_assign("PARM", ParamValue{"DSN SYSTEM(&SSID)"});
    EXPECT_EQ(IKJEFT01Profile().analyze(step).raw_control, after_user7);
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
