#include "tarnwick/program_profiles/ftp_profile.hpp"

#include <gtest/gtest.h>

#include "profile_steps.hpp"
#include "support/case_name.hpp"

namespace tarnwick {
namespace {

using testing::instream_dd;
using testing::program_step;
using testing::sysin_step;
using Notes = std::vector<std::string>;

struct FtpCase {
    const char* name;
    std::string sysin;
    Notes notes;
};

class FTPAnalysis : public ::testing::TestWithParam<FtpCase> {};

TEST_P(FTPAnalysis, NotesByKindAndSummary) {
    const auto& c = GetParam();
    const auto result = FTPProfile().analyze(sysin_step("ftp", c.sysin));
    EXPECT_EQ(result.program, "FTP");
    EXPECT_EQ(result.notes, c.notes);
    EXPECT_EQ(result.summary, c.notes.empty() ? std::string("FTP with no recognised SYSIN subcommands")
                                              : "FTP: " + std::to_string(c.notes.size()) + " subcommand(s)");
    EXPECT_TRUE(result.dataset_events.empty());
    EXPECT_TRUE(result.invoked_programs.empty());
}

INSTANTIATE_TEST_SUITE_P(
    ControlTexts, FTPAnalysis,
    ::testing::Values(
        FtpCase{"Typical", "OPEN hosta\nUSER ftpuser secret\nBINARY\nPUT 'MY.DATA' remote.dat\nQUIT",
                {"OPEN hosta", "USER ftpuser", "PUT 'MY.DATA'", "BINARY"}},
        FtpCase{"LowerCase", "open Host.A\nuser Me pw\nget a.b c\nbinary", {"OPEN Host.A", "USER Me", "GET a.b", "BINARY"}},
        FtpCase{"FirstOpenAndModeOnlyEveryTransfer", "OPEN a\nOPEN b\nBINARY\nGET x\nASCII\nGET y\nGET z\nBINARY",
                {"OPEN a", "GET x", "GET y", "GET z", "BINARY"}},
        FtpCase{"ModeNoteComesLast", "ascii\nOPEN h", {"OPEN h", "ASCII"}},
        FtpCase{"MultipleTransfersOnly", "MPUT a*\nMGET b*\nAPPEND x y\nDELETE z\nLOCSITE RECFM=FB\nEBCDIC",
                {"MPUT a*", "MGET b*"}},
        FtpCase{"OperandOnNextLine", "GET\n  remote.file local", {"GET remote.file"}},
        FtpCase{"KeywordsMustEnd", "OPENHOST x\nASCIIX\nUSERID y", {}},
        FtpCase{"NothingRecognised", "CD /tmp\nSITE RECFM=FB\nQUIT", {}},
        FtpCase{"Empty", "", {}}),
    testing::CaseName());

TEST(FTPProfile, RawControlIsMaskedAndNoneWhenEmpty) {
    const auto result = FTPProfile().analyze(sysin_step("FTP", "OPEN hosta\nUSER ftpuser s3cr3t\nQUIT", ""));
    EXPECT_EQ(result.raw_control, "OPEN hosta\nUSER ftpuser ********\nQUIT");
    EXPECT_EQ(result.step_name, "");
    for (const auto& note : result.notes) EXPECT_EQ(note.find("s3cr3t"), std::string::npos) << note;
    EXPECT_EQ(FTPProfile().analyze(program_step("FTP")).raw_control, std::nullopt);
    EXPECT_EQ(FTPProfile().analyze(sysin_step("FTP", "")).raw_control, std::nullopt);
}

TEST(FTPProfile, HostInParmMakesTheFirstLineTheUserLine) {
    Step step = sysin_step("FTP", "myid mypw\nput a b\nquit");
    step.parameters.insert_or_assign("PARM", ParamValue{"ftp.example.com (EXIT"});
    EXPECT_EQ(FTPProfile().analyze(step).raw_control, "myid ********\nput a b\nquit");
    step.parameters.insert_or_assign("PARM", ParamValue{"ENVAR(\"_CEE_ENVFILE_S=DD:STDENV\")/s0w1 21 -e"});
    EXPECT_EQ(FTPProfile().analyze(step).raw_control, "myid ********\nput a b\nquit");
    step.parameters.insert_or_assign("PARM", ParamValue{"(EXIT TIMEOUT 20"});
    EXPECT_EQ(FTPProfile().analyze(step).raw_control, "myid mypw\nput a b\nquit");  // myid is the host
}

struct MaskCase {
    const char* name;
    std::string control;
    std::string masked;
    bool host_in_parm = false;
};

class MaskFtpPasswords : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskFtpPasswords, NoPasswordShowsNoSubcommandIsMasked) {
    EXPECT_EQ(detail::mask_ftp_passwords(GetParam().control, GetParam().host_in_parm), GetParam().masked);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MaskFtpPasswords,
    ::testing::Values(
        MaskCase{"UserIdPassword", "USER id pw", "USER id ********"},
        MaskCase{"UserIdPasswordAccount", "  user id pw acct  ", "  user id ********  "},
        MaskCase{"PasswordOnNextLine", "USER id\n  pw  \nQUIT", "USER id\n  ********  \nQUIT"},
        MaskCase{"SubcommandAfterUserIsKept", "USER id\nPUT a b", "USER id\nPUT a b"},
        MaskCase{"LoneUserThenSubcommand", "USER\nPUT a b", "USER\nPUT a b"},
        MaskCase{"LoneUserThenIdAndPassword", "USER\nid pw", "USER\nid ********"},
        MaskCase{"UserOnLastLine", "OPEN h\nUSER id", "OPEN h\nUSER id"},
        MaskCase{"SecondUserIsNotThePassword", "USER a\nUSER b pw", "USER a\nUSER b ********"},
        MaskCase{"BlankLineIsNoPassword", "USER id\n\nCD x", "USER id\n\nCD x"},
        MaskCase{"PassSubcommand", "OPEN h\nUSER id\nPASS pw", "OPEN h\nUSER id\nPASS ********"},
        MaskCase{"PassAlone", "pass\n pw", "pass\n ********"},
        MaskCase{"HostUserPasswordOneLine", "host.example.com\nuserid password\nput a b\nquit",
                 "host.example.com\nuserid ********\nput a b\nquit"},
        MaskCase{"HostUserPasswordTwoLines", "host.example.com\nuserid\npassword\nput a b",
                 "host.example.com\nuserid\n********\nput a b"},
        MaskCase{"OpenLineThenUserLine", "OPEN host\nuserid pw\nget x", "OPEN host\nuserid ********\nget x"},
        MaskCase{"LoneOpenThenHost", "open\nhost\nuserid\npw\nquit", "open\nhost\nuserid\n********\nquit"},
        MaskCase{"OpenThenUserSubcommand", "OPEN host\nUSER id pw", "OPEN host\nUSER id ********"},
        MaskCase{"HostThenSubcommands", "host\nascii\nput a b", "host\nascii\nput a b"},
        MaskCase{"LeadingBlankLines", "  \nhost 21\n\nu p", "  \nhost 21\n\nu ********"},
        MaskCase{"CrLfLines", "USER id pw\r\nPUT a b\r\n", "USER id ********\r\nPUT a b\r\n"},
        MaskCase{"HostInParmUserFirst", "userid pw\ncd x", "userid ********\ncd x", true},
        MaskCase{"HostInParmPasswordNext", "userid\npw\nquit", "userid\n********\nquit", true},
        MaskCase{"NonAsciiPasswordLine", "USER id\n\u00e9t\u00e9 \u00e0", "USER id\n********"},
        MaskCase{"CaselessSubcommandWord", "USER id\n\u017fite x", "USER id\n\u017fite x"},
        MaskCase{"NothingToMask", "CD /tmp\nQUIT", "CD /tmp\nQUIT"}),
    testing::CaseName());

}  // namespace
}  // namespace tarnwick
