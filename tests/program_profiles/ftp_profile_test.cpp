#include "tarnwick/program_profiles/ftp_profile.hpp"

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
using testing::numbered_records;
using testing::program_step;
using testing::sysin_step;
using Notes = std::vector<std::string>;

struct FtpCase {
    const char* name;
    std::string sysin;
    Notes notes;
    std::size_t masked_lines = 0;
};

class FTPAnalysis : public ::testing::TestWithParam<FtpCase> {};

TEST_P(FTPAnalysis, NotesByKindAndSummary) {
    const auto& c = GetParam();
    const auto result = FTPProfile().analyze(sysin_step("ftp", c.sysin));
    EXPECT_EQ(result.program, "FTP");
    EXPECT_EQ(result.notes, c.notes);
    const std::string count = "FTP: " + std::to_string(c.notes.size()) + " subcommand(s)";
    EXPECT_EQ(result.summary, c.masked_lines ? count + ", " + std::to_string(c.masked_lines) + " line(s) masked"
                              : c.notes.empty() ? std::string("FTP with no recognised SYSIN subcommands")
                                                : count);
    EXPECT_TRUE(result.dataset_events.empty());
    EXPECT_TRUE(result.invoked_programs.empty());
}

INSTANTIATE_TEST_SUITE_P(
    ControlTexts, FTPAnalysis,
    ::testing::Values(
        FtpCase{"Typical", "OPEN hosta\nftpuser secret\nBINARY\nPUT 'MY.DATA' remote.dat\nQUIT",
                {"OPEN hosta", "PUT 'MY.DATA'", "BINARY"}, 1},
        FtpCase{"LowerCase", "open Host.A\nMe pw\nget a.b c\nbinary", {"OPEN Host.A", "GET a.b", "BINARY"}, 1},
        // After the blank (NETRC) user line, "user Me" may be the password line.
        FtpCase{"HostAndUserLinesAndUserSubcommand", "partner 21\n\nuser Me\npw\nput a b", {"OPEN partner", "PUT a"}, 2},
        FtpCase{"FirstOpenAndModeOnlyEveryTransfer",
                "OPEN a\nme p\nCLOSE\nOPEN b\nyou q\nBINARY\nGET x\nASCII\nGET y\nGET z\nBINARY",
                {"OPEN a", "GET x", "GET y", "GET z", "BINARY"}, 2},
        FtpCase{"UserIdSpellingASubcommandIsTheUserId", "partner\nSYS put\nbinary\nquit",
                {"OPEN partner", "BINARY"}, 1},
        FtpCase{"PasswordLineSpellingPutGivesNoTransfer", "h\nUSER1\nput\nquit", {"OPEN h"}, 2},
        FtpCase{"ModeNoteComesLast", "h\nme p\nascii\nget x", {"OPEN h", "GET x", "ASCII"}, 1},
        FtpCase{"MultipleTransfersOnly", "h\nme p\nMPUT a*\nMGET b*\nAPPEND x y\nDELETE z\nLOCSITE RECFM=FB\nEBCDIC",
                {"OPEN h", "MPUT a*", "MGET b*"}, 1},
        FtpCase{"OperandOnNextLine", "h\nme p\nGET\n  remote.file local", {"OPEN h", "GET remote.file"}, 1},
        FtpCase{"KeywordsMustEnd", "h\nme p\nOPENHOST x\nASCIIX\nUSERID y", {"OPEN h"}, 4},
        FtpCase{"NothingRecognised", "CD /tmp\nSITE RECFM=FB\nQUIT", {}, 1},
        FtpCase{"Empty", "", {}}),
    testing::CaseName());

// The commonest layouts: a word that names no subcommand (a password, a
// user id) is rejected by the client, which reads the next line as a
// subcommand, so the transfer is reported; the summary counts the masked
// lines, and no output shows the password.
TEST(FTPProfile, TransfersAfterTheLoginAreReported) {
    const auto put = analyze_step(
        sysin_step("FTP", "partner.example.com\nftpuser\nQ7pw2x\nbinary\nput 'PAY.PROD.ACH.OUT' ach.dat\nquit"));
    ASSERT_TRUE(put);
    EXPECT_EQ(put->notes, (Notes{"OPEN partner.example.com", "PUT 'PAY.PROD.ACH.OUT'", "BINARY"}));
    EXPECT_EQ(put->summary, "FTP: 3 subcommand(s), 2 line(s) masked");
    EXPECT_EQ(put->raw_control,
              "partner.example.com\n********\n********\nbinary\nput 'PAY.PROD.ACH.OUT' ach.dat\nquit");
    Step get_step = program_step("FTP", {instream_dd("INPUT", "ftpuser\nQ7pw2x\nascii\nget rates_daily.txt //DD:RATES\nquit")});
    get_step.parameters.insert_or_assign("PARM", ParamValue{"rates.example.com (EXIT"});
    const auto get = analyze_step(get_step);
    ASSERT_TRUE(get);
    EXPECT_EQ(get->notes, (Notes{"GET rates_daily.txt", "ASCII"}));
    EXPECT_EQ(get->summary, "FTP: 2 subcommand(s), 2 line(s) masked");
    EXPECT_EQ(get->raw_control, "********\n********\nascii\nget rates_daily.txt //DD:RATES\nquit");
    for (const auto& analysis : {*put, *get}) EXPECT_EQ(analysis_text(analysis).find("Q7pw2x"), std::string::npos);
    // Masked text is never "no recognised subcommands".
    EXPECT_EQ(FTPProfile().analyze(sysin_step("FTP", "hosta\nftpuser\nQ7pw2x\nquit")).summary,
              "FTP: 1 subcommand(s), 2 line(s) masked");
    Step login_only = sysin_step("FTP", "ftpuser Q7pw2x");
    login_only.parameters.insert_or_assign("PARM", ParamValue{"hosta"});
    EXPECT_EQ(FTPProfile().analyze(login_only).summary, "FTP: 0 subcommand(s), 1 line(s) masked");
}

// The user id of a USER subcommand is shown where no login prompt can be
// pending; the user line of a login is masked whole, since a NETRC data set
// may have given the user id and made it the password line.
TEST(FTPProfile, UserIdOfAUserSubcommand) {
    const auto result = FTPProfile().analyze(
        sysin_step("FTP", "OPEN hosta\nftpuser Q7pw2x\nCLOSE\nbinary\nUSER other\nQ9pw3y\nquit"));
    EXPECT_EQ(result.notes, (Notes{"OPEN hosta", "USER other", "BINARY"}));
    EXPECT_EQ(result.raw_control, "OPEN hosta\n********\nCLOSE\nbinary\nUSER other\n********\nquit");
    // A first line USER may be the host line: the next line may be the user line.
    const auto first = FTPProfile().analyze(sysin_step("FTP", "USER ftpuser Q7pw2x\nget a b"));
    EXPECT_EQ(first.notes, (Notes{"USER ftpuser"}));
    EXPECT_EQ(first.raw_control, "USER ftpuser ********\n********");
}

TEST(FTPProfile, RawControlIsMaskedAndNoneWhenEmpty) {
    const auto result = FTPProfile().analyze(sysin_step("FTP", "OPEN hosta\nftpuser s3cr3t\nQUIT", ""));
    // The line after a connection may be the password (NETRC may give the user id alone).
    EXPECT_EQ(result.raw_control, "OPEN hosta\n********\nQUIT");
    EXPECT_EQ(result.step_name, "");
    for (const auto& note : result.notes) EXPECT_EQ(note.find("s3cr3t"), std::string::npos) << note;
    EXPECT_EQ(FTPProfile().analyze(program_step("FTP")).raw_control, std::nullopt);
    EXPECT_EQ(FTPProfile().analyze(sysin_step("FTP", "")).raw_control, std::nullopt);
}

TEST(FTPProfile, HostInParmMakesTheFirstLineTheUserLine) {
    Step step = sysin_step("FTP", "myid mypw\nput a b\nquit");
    step.parameters.insert_or_assign("PARM", ParamValue{"ftp.example.com (EXIT"});
    EXPECT_EQ(FTPProfile().analyze(step).raw_control, "********\nput a b\nquit");
    step.parameters.insert_or_assign("PARM", ParamValue{"ENVAR(\"_CEE_ENVFILE_S=DD:STDENV\")/s0w1 21 -e"});
    EXPECT_EQ(FTPProfile().analyze(step).raw_control, "********\nput a b\nquit");
    step.parameters.insert_or_assign("PARM", ParamValue{"(EXIT TIMEOUT 20"});
    // myid is the host (all but the host and a port is masked on its line), put the login.
    EXPECT_EQ(FTPProfile().analyze(step).raw_control, "myid ********\n********\nquit");
}

// The client reads INPUT when the step has that DD, else SYSIN.
TEST(FTPProfile, ReadsInputBeforeSysin) {
    const auto result = FTPProfile().analyze(program_step(
        "FTP", {instream_dd("SYSIN", "OPEN other\nGET x"), instream_dd("INPUT", "OPEN host\nme pw\nbinary\nput a b")}));
    EXPECT_EQ(result.notes, (Notes{"OPEN host", "PUT a", "BINARY"}));
    EXPECT_EQ(result.raw_control, "OPEN host\n********\nbinary\nput a b");
    const auto from_dataset =
        FTPProfile().analyze(program_step("FTP", {dataset_dd("INPUT", "MY.FTP.CMDS"), instream_dd("SYSIN", "OPEN h")}));
    EXPECT_TRUE(from_dataset.notes.empty());
    EXPECT_EQ(from_dataset.summary, "FTP with no recognised SYSIN subcommands");
    EXPECT_EQ(from_dataset.raw_control, std::nullopt);
    EXPECT_EQ(FTPProfile().analyze(sysin_step("FTP", "OPEN h")).notes, (Notes{"OPEN h"}));
}

// Text that is not valid UTF-8 is read as Latin-1, as the parse reads it.
TEST(FTPProfile, InvalidUtf8IsReadAsLatin1) {
    Step step = sysin_step("FTP", "m\xe9 s\xe9" "cret\nGET \xff");
    step.parameters.insert_or_assign("PARM", ParamValue{"-d h\xe9te"});
    const auto result = FTPProfile().analyze(step);
    EXPECT_EQ(result.notes, (Notes{"GET \u00ff"}));
    EXPECT_EQ(result.raw_control, "********\nGET \u00ff");
    EXPECT_EQ(detail::mask_ftp_passwords("h\xe9te 21\nme s\xe9" "cret", false), "h\u00e9te 21\n********");
    const auto numbered = FTPProfile().analyze(sysin_step("FTP", numbered_records({"h\xe9te", "me s\xe9" "cret"})));
    ASSERT_TRUE(numbered.raw_control);
    EXPECT_EQ(numbered.raw_control->find("cret"), std::string::npos) << *numbered.raw_control;
}

// FTP logins written the way shops write them: whatever the layout and
// whatever the password spells, the password appears nowhere in the analysis
// (in any letter case), and the host, user id and subcommands stay readable
// in raw_control.
constexpr std::string_view SECRET = "Zq7Pw9x";

struct LayoutCase {
    const char* name;
    std::string program;
    std::string parm;
    std::string dd_name;
    std::string control;
    std::string raw_control;
    std::string secret = std::string(SECRET);
    std::optional<std::string> parmdd = std::nullopt;  // the data of the DD that PARMDD= names
    bool parmdd_dataset = false;                       // PARMDD= names a dataset: the parameters are unknown
    bool netrc = false;                                // a NETRC DD that may give the user id alone
};

class FtpLayouts : public ::testing::TestWithParam<LayoutCase> {};

// The text with the blanks at the end of each line dropped (numbered records
// keep columns 1-71).
std::string without_trailing_blanks(std::string text) {
    std::string out;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line = std::string_view(text).substr(start, end - start);
        out += line.substr(0, line.find_last_not_of(' ') + 1);
        if (end < text.size()) out += '\n';
        start = end + 1;
    }
    return out;
}

TEST_P(FtpLayouts, NoPasswordAnywhere) {
    const auto& c = GetParam();
    Step step = program_step(c.program, {instream_dd(c.dd_name, c.control)});
    if (!c.parm.empty()) step.parameters.insert_or_assign("PARM", ParamValue{c.parm});
    if (c.parmdd || c.parmdd_dataset) {
        step.parameters.insert_or_assign("PARMDD", ParamValue{"parms"});
        step.add_dd(c.parmdd ? instream_dd("PARMS", *c.parmdd) : dataset_dd("PARMS", "A.FTP.PARMS"));
    }
    if (c.netrc) step.add_dd(instream_dd("NETRC", "machine HOSTA login USER7"));
    const auto analysis = analyze_step(step);
    ASSERT_TRUE(analysis);
    EXPECT_EQ(text::upper(analysis_text(*analysis)).find(text::upper(c.secret)), std::string::npos)
        << analysis_text(*analysis);
    ASSERT_TRUE(analysis->raw_control);
    EXPECT_EQ(without_trailing_blanks(*analysis->raw_control), c.raw_control);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, FtpLayouts,
    ::testing::Values(
        LayoutCase{"SequenceNumbers", "FTP", "", "SYSIN",
                   numbered_records({"partner.example.com", "ftpuser", "Zq7Pw9x", "BINARY", "PUT 'PAY.DATA' pay.dat", "QUIT"}),
                   "partner.example.com\n********\n********\nBINARY\nPUT 'PAY.DATA' pay.dat\nQUIT"},
        LayoutCase{"SequenceNumbersUserLineSpellingUser", "FTP", "partner.example.com", "SYSIN",
                   numbered_records({"USER ftpuser", "Zq7Pw9x", "GET a b"}), "********\n********\nGET a b"},
        LayoutCase{"DebugOptionBeforeHost", "FTP", "-d partner.example.com", "SYSIN", "ftpuser\nZq7Pw9x\nput a b\nquit",
                   "********\n********\nput a b\nquit"},
        LayoutCase{"VerboseOptionBeforeHost", "FTP", "-v partner", "SYSIN", "ftpuser Zq7Pw9x\nquit",
                   "********\nquit"},
        LayoutCase{"StackOptionBeforeHost", "FTP", "-p TCPIP partner", "SYSIN", "ftpuser\n  Zq7Pw9x\nquit",
                   "********\n  ********\nquit"},
        LayoutCase{"CommentLines", "FTP", "", "SYSIN", "; transfer to partner\npartner\n; log in\nftpuser\nZq7Pw9x\nbin\nput a b",
                   "; transfer to partner\npartner\n********\n********\n********\nbin\nput a b"},
        LayoutCase{"SlashInLanguageEnvironmentOption", "FTP", "ENVAR(\"_CEE_ENVFILE=/etc/ftp.env\")/(EXIT", "SYSIN",
                   "partner 21\nftpuser\nZq7Pw9x\nquit", "partner 21\n********\n********\nquit"},
        LayoutCase{"QuotePass", "FTP", "proxy.example.com", "SYSIN", "USER ftpuser@partner\nQUOTE PASS Zq7Pw9x\nget a b",
                   "********\n********\nget a b"},
        LayoutCase{"HostInParmPasswordSpellsStatus", "FTP", "hosta", "INPUT", "myuser\nstatus\nquit",
                   "********\n********\nquit", "status"},
        LayoutCase{"HostInParmPasswordSpellsPut", "FTP", "hosta (EXIT", "INPUT", "myuser\nput\nquit",
                   "********\n********\nquit", "put"},
        LayoutCase{"PasswordAfterUserNameSpellsBinary", "FTP", "", "INPUT", "USER ftpuser\nbinary\nput a b\nquit",
                   "USER ftpuser\n********\n********\nquit", "binary"},
        LayoutCase{"PasswordAfterOpenAndUserLineSpellsBin", "FTP", "", "INPUT", "OPEN hosta\nftpuser\nbin\nquit",
                   "OPEN hosta\n********\n********\nquit", "bin"},
        LayoutCase{"PassSpellsGet", "FTP", "hosta", "INPUT", "\nPASS get\nquit", "\n********\nquit", "get"},
        LayoutCase{"QuotePassSpellsCd", "FTP", "proxy", "INPUT", "\nQUOTE USER me@partner\nQUOTE PASS cd\nget a b",
                   "\n********\nQUOTE PASS ********\nget a b", "cd"},
        LayoutCase{"UserAndPasswordOnOneLineSpellsGet", "FTP", "hosta", "INPUT", "ftpuser get\nquit",
                   "********\nquit", "get"},
        LayoutCase{"UserIdSys", "FTP", "hosta", "INPUT", "SYS Zq7Pw9x\nquit", "********\nquit"},
        LayoutCase{"UserIdGet", "FTP", "hosta", "INPUT", "GET Zq7Pw9x\nquit", "********\nquit"},
        LayoutCase{"UserIdOpen", "FTP", "hosta", "INPUT", "OPEN Zq7Pw9x\nquit", "********\n********"},
        LayoutCase{"UserIdUser", "FTP", "hosta", "INPUT", "USER Zq7Pw9x\nquit", "********\n********"},
        LayoutCase{"UserIdLsPasswordNext", "FTP", "hosta", "INPUT", "LS\nZq7Pw9x\nquit", "********\n********\nquit"},
        LayoutCase{"SemicolonComment", "FTP", "", "INPUT", "USER userx ; comment\nget\nquit",
                   "USER userx ; comment\n********\n********", "get"},
        LayoutCase{"BlankUserLineIsNetrc", "FTP", "hosta", "INPUT", "\nascii\nput a b\nquit", "\n********\nput a b\nquit",
                   "ascii"},
        LayoutCase{"CarriageReturnsAlone", "FTP", "", "SYSIN", "OPEN hosta\rUSER ftpuser\rPw0rd1\rQUIT",
                   "OPEN hosta\n********\n********\nQUIT", "Pw0rd1"},
        LayoutCase{"PasswordWithTrailingWords", "FTP", "", "SYSIN", "partner\nftpuser\nZq7Pw9x  acct1\nstat\nquit",
                   "partner\n********\n********\nstat\nquit"},
        LayoutCase{"InputDd", "FTP", "", "INPUT", "partner\nftpuser Zq7Pw9x\ndele old.file\nquit",
                   "partner\n********\ndele old.file\nquit"},
        LayoutCase{"UnderTso", "IKJEFT01", "", "SYSTSIN",
                   "ALLOC FI(X) DA('A.B') SHR\nFTP partner.example.com\nftpuser\nZq7Pw9x\nbinary\nput 'A.B' b\nquit\nFREE FI(X)",
                   "ALLOC FI(X) DA('A.B') SHR\nFTP partner.example.com\n********\n********\nbinary\nput 'A.B' b\nquit\nFREE FI(X)"},
        LayoutCase{"UnderTsoHostOnNextLine", "IKJEFT1B", "", "SYSTSIN", "ftp (EXIT\npartner\nftpuser Zq7Pw9x\nquit",
                   "ftp (EXIT\npartner\n********\nquit"},
        LayoutCase{"UnderTsoHostInParm", "IKJEFT01", "FTP HOSTA", "SYSTSIN", "USER1 Zq7Pw9x\nquit\nFREE FI(X)",
                   "********\nquit\nFREE FI(X)"},
        LayoutCase{"UnderTsoPasswordSpellsBinary", "IKJEFT01", "", "SYSTSIN", "FTP hosta\nftpuser\nbinary\nquit",
                   "FTP hosta\n********\n********\nquit", "binary"},
        LayoutCase{"UnderTsoCall", "IKJEFT1B", "", "SYSTSIN",
                   "CALL 'TCPIP.SEZALOAD(FTP)' 'HOSTA (EXIT'\nSYS\nZq7Pw9x\nbinary\nquit\nFREE FI(X)",
                   "CALL 'TCPIP.SEZALOAD(FTP)' 'HOSTA (EXIT'\n********\n********\nbinary\nquit\nFREE FI(X)"},
        LayoutCase{"UnderTsoTwoSessions", "IKJEFT01", "", "SYSTSIN",
                   "FTP a\nu1\nZq7Pw9x\nquit\nFTP -d b\nu2 Zq7Pw9x\nquit",
                   "FTP a\n********\n********\nquit\nFTP -d b\n********\nquit"},
        // The host named in the data of the PARMDD DD: the first line is the user line.
        LayoutCase{"ParmddNamesHost", "FTP", "", "INPUT", "USER1\nSECRETQ1\nquit", "********\n********\nquit", "SECRETQ1",
                   "HOSTA (EXIT"},
        LayoutCase{"ParmddRecordsJoined", "FTP", "", "INPUT", "USER1\nSECRETQ1\nquit", "********\n********\nquit",
                   "SECRETQ1", "  HOSTA   \n(EXIT"},
        LayoutCase{"ParmddInADatasetMayNameHost", "FTP", "", "INPUT", "USER1\nSECRETQ1\nquit",
                   "********\n********\n********", "SECRETQ1", std::nullopt, true},
        LayoutCase{"UnderTsoParmdd", "IKJEFT01", "", "SYSTSIN", "USER2\nSECRETQ2\nquit\nFREE FI(X)",
                   "********\n********\nquit\nFREE FI(X)", "SECRETQ2", "FTP HOSTB"},
        // A login line read two ways: what either reading calls a password is masked.
        LayoutCase{"HostNamedUserSubcommandThenStatus", "FTP", "hosta", "INPUT", "USER myuser\nstatus\nquit",
                   "********\n********\nquit", "status"},
        LayoutCase{"OpenThenUserSubcommandThenBinary", "FTP", "", "INPUT", "OPEN hosta\nUSER ftpuser\nbinary\nquit",
                   "OPEN hosta\n********\n********\nquit", "binary"},
        LayoutCase{"OpenWhenParmNamesHost", "FTP", "hosta", "INPUT", "OPEN hostb\nftpuser\nstatus\nquit",
                   "********\n********\n********\nquit", "status"},
        LayoutCase{"BlankPasswordLineThenSubcommand", "FTP", "hosta", "INPUT", "ftpuser\n\nstatus\nquit",
                   "********\n\n********\nquit", "status"},
        LayoutCase{"LeOptionsBeforeHost", "FTP", "POSIX(ON)/10.1.2.3", "INPUT", "ftpuser\nZq7Pw9x\nquit",
                   "********\n********\nquit"},
        LayoutCase{"SecondOpenBeforeQuit", "FTP", "", "INPUT", "OPEN hoste\nuser5 pw5\nput a b\nOPEN hostf\nuser6 Zq7Pw9x\nquit",
                   "OPEN hoste\n********\nput a b\nOPEN hostf\n********\nquit"},
        // The host line is the host whatever it spells; an option's argument
        // is no host; NETRC may give the user id alone (the first line is then
        // the password, or still the user id when NETRC does not serve the
        // host); a symbol may be the host.
        LayoutCase{"UnderTsoHostLineSpellsProxy", "IKJEFT01", "", "SYSTSIN", "FTP\nproxy\nUSER7\nSECRETS2\nquit\nFREE FI(X)",
                   "FTP\n********\n********\n********\nquit\nFREE FI(X)", "SECRETS2"},
        LayoutCase{"StackOptionArgumentIsNoHost", "FTP", "-p TCPIP (EXIT", "INPUT", "hosta\nUSER7\nsunique\nquit",
                   "hosta\n********\n********\nquit", "sunique"},
        LayoutCase{"UnderTsoStackOption", "IKJEFT01", "", "SYSTSIN", "FTP -p TCPIP\nhosta\nUSER7\nverbose\nquit\nFREE FI(X)",
                   "FTP -p TCPIP\nhosta\n********\n********\nquit\nFREE FI(X)", "verbose"},
        LayoutCase{"UnderTsoContinuedFtpCommand", "IKJEFT01", "", "SYSTSIN", "FTP hosta -\n (EXIT\nUSER7\nverbose\nquit",
                   "FTP hosta -\n (EXIT\n********\n********\n********", "verbose"},
        LayoutCase{"NetrcGivesTheUserOnly", "FTP", "HOSTA (EXIT", "INPUT", "SECRETS6\nput 'A.B' b\nquit",
                   "********\n********\nquit", "SECRETS6", std::nullopt, false, true},
        LayoutCase{"NetrcAfterTheHostLine", "FTP", "", "INPUT", "HOSTA\nSECRETS6\nput 'A.B' b\nquit",
                   "HOSTA\n********\n********\nquit", "SECRETS6", std::nullopt, false, true},
        LayoutCase{"ParmHoldsASymbol", "FTP", "&H (EXIT", "INPUT", "hosta\nUSER7\nlocstat\nquit",
                   "********\n********\n********\nquit", "locstat"},
        LayoutCase{"UnderTsoSecondFtpBeforeQuit", "IKJEFT01", "", "SYSTSIN",
                   "FTP HOSTE\nUSER5 SECRETQ5\nput a b\nFTP HOSTF\nUSER6 Zq7Pw9x\nquit\nFREE FI(X)",
                   "FTP HOSTE\n********\nput a b\n********\n********\nquit\nFREE FI(X)"}),
    testing::CaseName());

// The parameters read from the data of the PARMDD DD of a parsed job, for the
// FTP client and for TSO: no password of the login shows.
TEST(FTPProfile, ParmddOfAParsedJob) {
    const auto job = parse_jcl(
        "//FTPJOB   JOB (ACCT),'FTP'\n"
        "//P1       EXEC PGM=FTP,PARMDD=MYPARM\n"
        "//MYPARM   DD *\nHOSTA (EXIT\n/*\n"
        "//INPUT    DD *\nUSER1\nSECRETQ1\nput 'A.B' b\nquit\n/*\n"
        "//P2       EXEC PGM=IKJEFT01,PARMDD=TSOPARM\n"
        "//TSOPARM  DD *\nFTP HOSTB\n/*\n"
        "//SYSTSIN  DD *\nUSER2\nSECRETQ2\nquit\n/*\n");
    const auto analyses = analyze_job(*job);
    ASSERT_EQ(analyses.size(), 2u);
    EXPECT_EQ(analyses[0].notes, (Notes{"PUT 'A.B'"}));
    EXPECT_EQ(analyses[0].raw_control, "********\n********\nput 'A.B' b\nquit");
    EXPECT_EQ(analyses[1].raw_control, "********\n********\nquit");
    for (const auto& analysis : analyses) EXPECT_EQ(analysis_text(analysis).find("SECRETQ"), std::string::npos);
}

// A step of a procedure's body read as written: a call may give it another
// PARM (PARM.F='HOSTA (EXIT'), so its first line may be the user line and
// the digits after the user id the password. Expanded, the call's PARM is the
// step's own.
TEST(FTPProfile, ProcedureStepAsWrittenMayGetItsParmFromACall) {
    const auto job = parse_jcl(
        "//FTPJOB   JOB 1\n"
        "//FTPP     PROC\n"
        "//F        EXEC PGM=FTP,PARM='(EXIT'\n"
        "//INPUT    DD *\nUSER1 84629173\nput 'A.B' b\nquit\n/*\n"
        "//         PEND\n"
        "//C        EXEC FTPP,PARM.F='HOSTA (EXIT'\n");
    ASSERT_TRUE(job);
    const auto written = analyze_steps(job->procedures.at(0)->steps);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].raw_control, "********\n********\nquit");
    EXPECT_EQ(written[0].summary, "FTP: 0 subcommand(s), 2 line(s) masked");
    const auto expanded = analyze_job(*explode_job(*job));
    ASSERT_EQ(expanded.size(), 1u);
    EXPECT_EQ(expanded[0].raw_control, "********\nput 'A.B' b\nquit");
    EXPECT_EQ(expanded[0].notes, (Notes{"PUT 'A.B'"}));
    for (const auto& analysis : {written[0], expanded[0]})
        EXPECT_FALSE(testing::shows_password(analysis_text(analysis), "84629173")) << analysis_text(analysis);
}

}  // namespace
}  // namespace tarnwick
