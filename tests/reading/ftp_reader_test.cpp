/*
 * The tests feed short texts to the functions that read FTP client input and compare the answers
 * exactly. Three of them are driven by tables: a row struct, a fixture without state, one TEST_P
 * body and a list of rows. They cover the program an operand names, whether client parameters name
 * a host, and the masking of control text, which takes that host answer as its second argument.
 * The two plain tests at the end cover text that a step writes and TSO steps that may start the
 * client. In the masking tables a doubtful line is expected to be masked, even if that hides a
 * harmless subcommand.
 */
#include "tarnwick/reading/ftp_reader.hpp"

#include <gtest/gtest.h>

#include "program_profiles/profile_steps.hpp"
#include "support/case_name.hpp"
#include "tarnwick/reading/step_texts.hpp"

namespace tarnwick {
namespace {

// One operand and the load module name it should give. A target of std::nullopt means that the
// operand names no program, which is a different answer from a name of length zero.
struct CallCase {
    const char* name;
    std::string operand;
    std::optional<std::string> target;
};

class ResolveCallTarget : public ::testing::TestWithParam<CallCase> {};

// Both sides are optionals, so one comparison checks whether there is a name and which one it is.
TEST_P(ResolveCallTarget, NamesTheLoadModule) {
    EXPECT_EQ(detail::_resolve_call_target(GetParam().operand), GetParam().target);
}

// A member in parentheses wins over the library before it, so HLQ.LIB(MEM) gives MEM, while a bare
// name stands for itself. The result is folded to upper case. The text after the first comma is
// parameters: PGM,'PARM(MEM)' gives PGM and not MEM. The rows without a target break the rules for
// a name: MEMBER789 has nine characters, the member in PROC(1) starts with a digit, MY-PGM holds a
// hyphen. White space around the operand is trimmed, the no-break space included, but a blank or
// line feed inside it spoils the name.
INSTANTIATE_TEST_SUITE_P(
    Operands, ResolveCallTarget,
    ::testing::Values(CallCase{"QuotedDatasetMember", "'SYS1.LINKLIB(IEBGENER)'", "IEBGENER"},
                      CallCase{"DatasetMember", "HLQ.LIB(MEM)", "MEM"},
                      CallCase{"StarMember", "*(MYPGM)", "MYPGM"},
                      CallCase{"BareName", "MYPGM", "MYPGM"},
                      CallCase{"QuotedName", "'MYPGM'", "MYPGM"},
                      CallCase{"LowerCase", "mypgm", "MYPGM"},
                      CallCase{"ParametersAfterComma", "PGM,'PARM(MEM)'", "PGM"},
                      // TSO completes a library name without apostrophes
                      // (prefix.TCPLIB.LOAD) and runs the member.
                      CallCase{"LibraryMember", "TCPLIB(FTP)", "FTP"},
                      CallCase{"QuotedLibraryMember", "'TCPLIB(ftp)'", "FTP"},
                      CallCase{"NoMemberName", "PROC(1)", std::nullopt},
                      CallCase{"MemberNameTooLong", "HLQ.LIB(MEMBER789)", std::nullopt},
                      CallCase{"DatasetWithoutMember", "'HLQ.LOADLIB'", std::nullopt},
                      CallCase{"MemberWithoutPrefix", "(MEM)", std::nullopt},
                      CallCase{"Hyphen", "MY-PGM", std::nullopt},
                      CallCase{"EmptyQuotes", "", std::nullopt},
                      CallCase{"BlankInPrefix", "MY LIB(PGM)", std::nullopt},
                      CallCase{"PrefixEndingInLineFeedIsNoName", "'MYPGM\n(X)'", std::nullopt},
                      CallCase{"LineFeedInsideIsNoName", "MY\nPGM", std::nullopt},
                      CallCase{"NoBreakSpaceTrimmed", "\u00a0MYPGM\u00a0", "MYPGM"}),
    testing::CaseName());

// One parameter string with a three-way answer: a host is named, no host is named, or the text
// does not decide it. The third must not be folded into false, because the masking tests below
// treat the two differently.
struct ParmCase {
    const char* name;
    std::string parm;
    std::optional<bool> names_host;  // none: it cannot be told
};

class FtpNamesHost : public ::testing::TestWithParam<ParmCase> {};

// The comparison is between optionals, so an undecided answer fails a row that expects false.
TEST_P(FtpNamesHost, OptionsAndLanguageEnvironmentPartAreNoHost) {
    EXPECT_EQ(detail::ftp_names_host(GetParam().parm), GetParam().names_host);
}

// The option -p takes the next word with it: "-p TCPIP (EXIT" has no host left, "-p TCPIP host"
// has one. After the unknown -x it is open whether TCPIP is its argument or the host, so the
// answer is none; "-x -d (EXIT" has no such word and gives false. A symbol, or a trailing - or +
// that continues the command, leaves the answer open even after a host. What stands before the
// slash is run-time options, but a slash inside quotes does not count: ENVAR('A=/B')/-d leaves
// only -d to read.
INSTANTIATE_TEST_SUITE_P(
    Parms, FtpNamesHost,
    ::testing::Values(ParmCase{"Empty", "", false}, ParmCase{"Host", "partner.example.com", true},
                      ParmCase{"HostAndPort", "10.1.1.1 2121 (EXIT", true},
                      ParmCase{"DebugOptionFirst", "-d partner.example.com", true},
                      ParmCase{"VerboseOptionFirst", "-v host", true},
                      ParmCase{"OptionWithArgument", "-p TCPIP host", true},
                      ParmCase{"OptionArgumentIsNoHost", "-p TCPIP (EXIT", false},
                      ParmCase{"OptionArgumentAlone", "-d -p TCPIP", false},
                      ParmCase{"UnknownOptionBeforeAWord", "-x TCPIP (EXIT", std::nullopt},
                      ParmCase{"UnknownOptionBeforeOptions", "-x -d (EXIT", false},
                      ParmCase{"SymbolMayBeTheHost", "&H (EXIT", std::nullopt},
                      ParmCase{"SymbolAfterTheHost", "host &P", std::nullopt},
                      ParmCase{"TsoContinuationAfterTheHost", "hosta -", std::nullopt},
                      ParmCase{"TsoContinuationPlus", "-d +", std::nullopt},
                      ParmCase{"OptionsOnly", "-d -v", false}, ParmCase{"ExitOnly", "(EXIT", false},
                      ParmCase{"LeOptionsThenHost", "POSIX(ON)/host", true},
                      ParmCase{"SlashInsideLeOption", "ENVAR(\"_CEE_ENVFILE=/etc/ftp.env\")/(EXIT", false},
                      ParmCase{"SlashInsideQuotes", "ENVAR('A=/B')/-d", false},
                      ParmCase{"EmptyLeOptions", "/ -d h", true}),
    testing::CaseName());

// A control text and the same text with its secrets masked. The expected text is written out in
// full, so a row also pins what has to stay readable.
struct MaskCase {
    const char* name;
    std::string control;
    std::string masked;
    // Most rows leave this out and so run as if the parameters name no host, which makes the first
    // line of the control text the host line. With true, the first line is already the user line.
    std::optional<bool> host_in_parm = false;  // none: the parameters cannot be read
};

class MaskFtpPasswords : public ::testing::TestWithParam<MaskCase> {};

// The whole text is compared, so a password left visible and a subcommand masked beyond what the
// row allows both fail here.
TEST_P(MaskFtpPasswords, NoPasswordShowsNoSubcommandIsMasked) {
    EXPECT_EQ(detail::mask_ftp_passwords(GetParam().control, GetParam().host_in_parm), GetParam().masked);
}

// The mask has eight asterisks whatever the length of the secret, and the blanks and line ends
// around it stay. In "host 21 x", "id pw acct", "more", "  and more  ", "ascii" the host and port
// stay and x is masked; the next three lines are masked because none starts with a subcommand, and
// ascii ends the login. Abbreviations count from a fewest number of letters: sendp is kept, send
// is masked. With the host answer none, "USER1 84629173" may be host and port or user and
// password, so it is masked, and so is the quit after it.
INSTANTIATE_TEST_SUITE_P(
    Layouts, MaskFtpPasswords,
    ::testing::Values(
        MaskCase{"UserIdPassword", "USER id pw", "USER id ********"},
        MaskCase{"UserIdPasswordAccount", "  user id pw acct  ", "  user id ********  "},
        MaskCase{"PasswordOnNextLine", "OPEN h\nUSER id\n  pw  \nQUIT", "OPEN h\n********\n  ********  \nQUIT"},
        MaskCase{"PasswordLineSpellingASubcommand", "USER id\nPUT a b\nquit", "USER id\n********\nquit"},
        MaskCase{"LoneUserThenUserLineSpellingASubcommand", "USER\nPUT a b", "USER\n********"},
        MaskCase{"LoneUserThenIdAndPassword", "USER\nid pw", "USER\n********"},
        MaskCase{"UserOnLastLine", "h\nu p\nCD x\nUSER id", "h\n********\n********\nUSER id"},
        MaskCase{"LineAfterUserIsThePasswordWhateverItSpells", "USER a\nUSER b pw", "USER a\n********"},
        // A blank user or password line leaves the value to NETRC, or the
        // client asks for the password on the next line, whatever it spells.
        MaskCase{"BlankPasswordLineLeavesItToNetrc", "USER id\n\nCD x", "USER id\n\n********"},
        MaskCase{"BlankPasswordLineAfterUserLine", "host\nuserid\n\nbin\nput a b", "host\n********\n\n********\nput a b"},
        MaskCase{"PassSubcommand", "OPEN h\n\nPASS pw", "OPEN h\n\n********"},
        MaskCase{"PassSubcommandAfterLogin", "OPEN h\nid\npw\nPASS pw2", "OPEN h\n********\n********\nPASS ********"},
        MaskCase{"PassAlone", "pass\n pw", "pass\n ********"},
        MaskCase{"HostUserPasswordOneLine", "host.example.com\nuserid password\nput a b\nquit",
                 "host.example.com\n********\nput a b\nquit"},
        MaskCase{"HostUserPasswordTwoLines", "host.example.com\nuserid\npassword\nput a b",
                 "host.example.com\n********\n********\nput a b"},
        MaskCase{"OpenLineThenUserLine", "OPEN host\nuserid pw\nget x", "OPEN host\n********\nget x"},
        // Without a host named, the first line is the host whatever it spells
        // (OPEN, SITE, APP): the two lines after it are the login.
        MaskCase{"FirstLineLoneOpenMayBeTheHost", "open\nhost\nuserid\npw\nquit", "open\n********\n********\n********\nquit"},
        MaskCase{"FirstLineSiteMayBeTheHost", "site\nUSER7\nSECRETS1\nquit", "site\n********\n********\nquit"},
        MaskCase{"FirstLineUserMayBeTheHost", "USER id\nput a b\nquit", "USER id\n********\nquit"},
        MaskCase{"LoneOpenThenHostSpellingAppend", "OPEN\napp 21\nUSER7\nSECRETS3\nquit",
                 "OPEN\n********\n********\n********\nquit"},
        MaskCase{"UserLineAfterOpenSpellingUser", "OPEN host\nUSER id pw", "OPEN host\n********"},
        MaskCase{"UserAndPasswordLinesSpellingSubcommands", "host\nascii\nput a b\nquit", "host\n********\n********\nquit"},
        MaskCase{"BlankUserLineLeavesTheLoginToNetrc", "  \nhost 21\n\nascii\nput a b\nu p",
                 "  \nhost 21\n\n********\nput a b\nu p"},
        MaskCase{"LineAfterANetrcLoginThatIsNoSubcommand", "host\n\nu p\nls", "host\n\n********\n********"},
        MaskCase{"CrLfLines", "h\r\nid pw\r\nPUT a b\r\n", "h\r\n********\r\nPUT a b\r\n"},
        MaskCase{"HostInParmUserFirst", "userid pw\ncd x", "********\ncd x", true},
        MaskCase{"HostInParmPasswordNext", "userid\npw\nquit", "********\n********\nquit", true},
        MaskCase{"HostInParmUserIdSpellsBinary", "binary\nput a b", "********\n********", true},
        MaskCase{"HostInParmNetrcLogin", "\nbinary\nput a b", "\n********\nput a b", true},
        MaskCase{"HostInParmPasswordSpellsQuit", "myuser\nquit\nput a b", "********\n********\nput a b", true},
        MaskCase{"SemicolonStartsAComment", "h\nUSER userx ; comment\nget\nquit", "h\n********\n********\nquit"},
        MaskCase{"CommentAfterThePasswordIsMaskedWithIt", "userx pw ; c\nquit", "********\nquit", true},
        MaskCase{"CarriageReturnAloneEndsALine", "OPEN hosta\rftpuser\rPw0rd1\rQUIT", "OPEN hosta\r********\r********\rQUIT"},
        MaskCase{"NonAsciiPasswordLine", "USER id\n\u00e9t\u00e9 \u00e0", "USER id\n********"},
        MaskCase{"CaselessSubcommandWord", "h\nid pw\n\u017fite x", "h\n********\n\xC5\xBFite x"},
        MaskCase{"NothingToMask", "CD /tmp\nQUIT", "CD /tmp\n********"},
        MaskCase{"AbbreviatedSubcommandsAreKept", "host\nid\npw\nbin\nbi\nasc\nstat\ndele x\nsit a",
                 "host\n********\n********\nbin\nbi\nasc\nstat\ndele x\nsit a"},
        MaskCase{"EverythingElseOnLoginLinesIsMasked", "host 21 x\nid pw acct\nmore\n  and more  \nascii",
                 "host 21 ********\n********\n********\n  ********  \nascii"},
        MaskCase{"LinesAfterUserAreSecretUntilASubcommand", "USER id\npw\nacct\nGET\n a.b", "USER id\n********\n********\nGET\n a.b"},
        MaskCase{"ShortWordsAreNoAbbreviations", "host\nid\npu\nge", "host\n********\n********\n********"},
        // Each name takes its own fewest letters, whatever its neighbours take.
        MaskCase{"AbbreviationsAtTheirFewestLetters",
                 "host\nid\npw\nsendp\nsend\ndel x\nmkf\nmkfm\nlocs\nlocsi\n!\nreinitialize\nreinitializes\nbye",
                 "host\n********\n********\nsendp\n********\n********\nmkf\nmkfm\n********\nlocsi\n!\nreinitialize\n"
                 "********\nbye"},
        MaskCase{"CommentLinesAreNoLoginLines", "; partner\nhost\n ; log in\nid\npw\nquit",
                 "; partner\nhost\n ********\n********\n********\nquit"},
        MaskCase{"QuotePass", "OPEN proxy\n\nQUOTE USER me@partner\nQUOTE PASS pw\nquote pass\n pw2\nget a",
                 "OPEN proxy\n\n********\nQUOTE PASS ********\nquote pass\n ********\nget a"},
        MaskCase{"QuoteUser", "QUOTE USER me pw\nQUOTE SITE X", "QUOTE USER me ********\n********"},
        // A line read at a pending user or password prompt that starts with
        // ";" is the value, or a comment after which the prompt stays
        // pending: the line after it may be the value too.
        MaskCase{"SemicolonPasswordAtAPrompt", "hosta\nUSER1\n;PWSECRET\nquit", "hosta\n********\n********\n********"},
        MaskCase{"SemicolonUserLineAtAPrompt", ";USER1 PW\nquit", "********\n********", true},
        MaskCase{"SemicolonAfterUserSubcommandWithoutId", "h\nid pw\nUSER\n;USER1 PW\nget a b",
                 "h\n********\nUSER\n;USER1 ********\nget ********"},
        MaskCase{"CommentLineThenPasswordSpellingASubcommand", "USER1\n; password next\nsunique\nquit",
                 "********\n********\n********\nquit", true},
        MaskCase{"CommentAfterTheUserIdAtAPrompt", "h\nUSER1 ; the user\nsunique\nquit\nput a b",
                 "h\n********\n********\nquit\nput a b"},
        MaskCase{"CommentAfterThePasswordAtAPrompt", "USER1\nsunique ; the password\nput a b",
                 "********\n********\nput a b", true},
        // A word that names no subcommand is rejected: the next line is a subcommand.
        MaskCase{"UnknownWordMasksItsLineAlone", "h\nid pw\nfoo bar\nput a b\nbinary",
                 "h\n********\n********\nput a b\nbinary"},
        MaskCase{"ProxyOfAnUnknownWord", "h\nid pw\nproxy foo\nget a b", "h\n********\n********\nget a b"},
        // A port is shown only where every reading takes the line for the host line.
        MaskCase{"PortWhenTheHostLineIsCertain", "hosta 2121\nid pw", "hosta 2121\n********"},
        MaskCase{"DigitsWhenTheHostMayBeInParm", "USER1 84629173\nquit", "********\n********", std::nullopt},
        MaskCase{"TrailingSequenceNumbers", "USER id                         00000300\npw  00000400\nPUT a b  00000500",
                 "USER id                         ********\n********\nPUT a b  00000500"}),
    testing::CaseName());

// Text a step writes may stand anywhere in the client's input, or be read as
// TSO commands: its first line may be a TSO command, the host line, a login
// line or a subcommand. A later TSO step that reads it as SYSTSIN may take any
// command for one that starts the client, so no line after one is sure to be
// no login line; the parts masked are those of the masked text.
TEST(MaskWrittenFtpInput, FirstLineMayBeAnyLineOfTheInputOrATsoCommand) {
    // The helper keeps only the masked text; the positions and the line count are checked on the
    // full result below.
    const auto written = [](std::string_view data) { return detail::read_written_ftp_input(data).masked; };
    EXPECT_EQ(written("SECRETW1\nquit"), "********\n********");
    // Even quit and the line after it are masked, since status may be a TSO command as well as a
    // host, a user or a subcommand, and no later line becomes certain again.
    EXPECT_EQ(written("status\nbinary\nput a b\nquit\nput c d"), "********\n********\n********\n********\n********");
    // Here the client is started by the second line, so the host, the user and a password spelled
    // like a subcommand all have to go.
    EXPECT_EQ(written("ALLOC F(X) DUMMY\nFTP HOSTA\nUSER1\nstatus"), "********\n********\n********\n********");
    // The blank line stays blank and gets no mask, yet it does not end the doubt: quit after it is
    // masked too. The accented letters show that a line outside ASCII is masked as a whole.
    EXPECT_EQ(written("\u00e9t\u00e9 pw\n\nquit"), "********\n\n********");
    const detail::FtpInput input = detail::read_written_ftp_input("hosta\nUSER1 SECRETW2");
    // The parts are copied into plain pairs so that they can be compared with a literal list and
    // printed when the test fails.
    std::vector<std::pair<std::size_t, std::size_t>> parts;
    for (const auto& part : input.masked_parts) parts.emplace_back(part.begin, part.end);
    // The positions count in the text as it was given, with the end exclusive, and not in the text
    // with the masks in it. "hosta" takes 0 to 5, the line feed stands at 5, and the 14 characters
    // of "USER1 SECRETW2" run from 6 to 20. In the masked text the first part would end at 8.
    EXPECT_EQ(parts, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 5}, {6, 20}}));
    EXPECT_EQ(input.masked_lines, 2u);
}

// TSO may run the client when a command is not shown harmless, or when it
// reads commands the step does not show (SYSTSIN in a data set).
TEST(ReadTsoInput, MayRunFtp) {
    // Builds an IKJEFT01 step from the given DD statements and returns only the verdict. The DD
    // list is taken by value so that it can be moved into the step.
    const auto may_run = [](std::vector<std::shared_ptr<DDStatement>> dds, std::string parm = "") {
        Step step = testing::program_step("IKJEFT01", std::move(dds));
        // PARM is entered only when a text is given, so the other calls test a step that has no
        // PARM at all.
        if (!parm.empty()) step.parameters.insert_or_assign("PARM", ParamValue{parm});
        return detail::read_tso_input(step, _step_parm(step, ",")).may_run_ftp;
    };
    using testing::dataset_dd;
    using testing::instream_dd;
    EXPECT_FALSE(may_run({}));
    // These commands are shown in full and are known not to start the client. DSN and its RUN
    // subcommand count as harmless although they run a program.
    EXPECT_FALSE(may_run({instream_dd("SYSTSIN", "PROFILE NOPREFIX\nDSN SYSTEM(DB2P)\nRUN PROGRAM(X) PLAN(Y)\nEND")}));
    // NULLFILE is a data set by its form but holds no records, so there is nothing unseen in it
    // and the answer stays false.
    EXPECT_FALSE(may_run({dataset_dd("SYSTSIN", "NULLFILE")}));
    // The command in PARM is judged as well as the ones in SYSTSIN; both are harmless here.
    EXPECT_FALSE(may_run({instream_dd("SYSTSIN", "END")}, "DSN SYSTEM(DB2P)"));
    EXPECT_TRUE(may_run({instream_dd("SYSTSIN", "FTP HOSTA\nquit")}));
    // One harmless command does not settle the step. The exec that %MYEXEC runs is not shown, so
    // it may start the client.
    EXPECT_TRUE(may_run({instream_dd("SYSTSIN", "DELETE 'A.B'\n%MYEXEC")}));
    // The commands lie in a member that the step only names, so they cannot be judged and count as
    // a possible start.
    EXPECT_TRUE(may_run({dataset_dd("SYSTSIN", "APP.TSO.CMDS(RUN)")}));
    // The reading must not stop at the first DD: its END is harmless, but the data set listed
    // after it holds commands that are not shown.
    EXPECT_TRUE(may_run({instream_dd("SYSTSIN", "END"), dataset_dd("", "APP.TSO.MORE")}));
    // The counterpart of the DSN case above: SYSTSIN is the same, and the command nested in the
    // PARM text alone turns the answer to true.
    EXPECT_TRUE(may_run({instream_dd("SYSTSIN", "END")}, "ISPSTART CMD(FTP HOSTA)"));
}

}  // namespace
}  // namespace tarnwick
