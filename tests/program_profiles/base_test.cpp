#include "tarnwick/program_profiles/base.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "profile_steps.hpp"
#include "support/case_name.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/parse.hpp"
#include "tarnwick/program_profiles/sql_scan.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

using testing::dataset_dd;
using testing::instream_dd;
using testing::program_step;
using testing::sysin_step;

constexpr std::string_view COMMAND_PROCESSORS[] = {"IKJEFT01", "IKJEFT1A", "IKJEFT1B", "DSNTEP2", "DSNTEP4",
                                                   "DSNTIAD",  "IRXJCL",   "DFSRRC00", "DFSRRC02", "FTP"};
constexpr std::size_t PROFILE_CLASSES = 19;

// The whole table: no name belongs to two profiles, every name is one of the
// 28 known programs (the command processors and the utilities), and once all
// profile classes are registered the table holds exactly those 28.
TEST(Registry, EveryNameBelongsToOneProfile) {
    std::set<std::string_view> expected(std::begin(COMMAND_PROCESSORS), std::end(COMMAND_PROCESSORS));
    expected.insert(detail::UTILITY_PROGRAMS.begin(), detail::UTILITY_PROGRAMS.end());
    ASSERT_EQ(expected.size(), 28u);
    std::map<std::string_view, const ProgramProfile*> owner;
    for (const auto& profile : registered_profiles()) {
        EXPECT_FALSE(profile->program_names().empty());
        for (std::string_view name : profile->program_names()) {
            EXPECT_TRUE(owner.emplace(name, profile.get()).second) << name << " belongs to two profiles";
            EXPECT_TRUE(expected.count(name)) << name << " is no known program";
            EXPECT_EQ(text::upper(name), name);
        }
    }
    for (std::string_view name : COMMAND_PROCESSORS) EXPECT_TRUE(owner.count(name)) << name << " is not registered";
    if (registered_profiles().size() == PROFILE_CLASSES) {
        EXPECT_EQ(owner.size(), expected.size());
    }
}

// Every registered name dispatches to its profile, in any case, and the
// profile analyses a step of that program.
TEST(Dispatch, EveryRegisteredName) {
    for (const auto& profile : registered_profiles()) {
        for (std::string_view name : profile->program_names()) {
            EXPECT_EQ(find_profile(name), profile.get()) << name;
            EXPECT_EQ(find_profile(text::lower(name)), profile.get()) << name;
            const auto analysis = analyze_step(program_step(text::lower(name), {}, "S1"));
            ASSERT_TRUE(analysis.has_value()) << name;
            EXPECT_EQ(analysis->step_name, "S1");
            EXPECT_FALSE(analysis->summary.empty());
        }
    }
}

// Control text that is not UTF-8 (a hand-built model) is read as Latin-1 by
// every profile, whatever DD it reads its statements from.
TEST(Dispatch, EveryProfileReadsTextThatIsNotUtf8) {
    const std::string control = "  DELETE PAY.\xe9T\xff PURGE\n  COPY OUTDD=O\xe9,INDD=I\n SORT FIELDS=COPY\n";
    for (const auto& profile : registered_profiles()) {
        for (std::string_view name : profile->program_names()) {
            std::vector<std::shared_ptr<DDStatement>> dds;
            for (const char* dd : {"SYSIN", "SYSTSIN", "TOOLIN", "INPUT", "SYSLIN"}) dds.push_back(instream_dd(dd, control));
            const Step step = program_step(std::string(name), dds, "S1");
            EXPECT_NO_THROW(analyze_step(step)) << name;
        }
    }
}

TEST(Dispatch, StepsWithoutAnalysis) {
    EXPECT_EQ(find_profile("NOSUCHPG"), nullptr);
    EXPECT_EQ(find_profile(""), nullptr);
    EXPECT_FALSE(analyze_step(program_step("NOSUCHPG")));
    EXPECT_FALSE(analyze_step(program_step("")));
    Step proc_call = program_step("");
    proc_call.procedure = "IKJEFT01";
    EXPECT_FALSE(analyze_step(proc_call));
}

TEST(Dispatch, AnalyzeJobInExecutionOrder) {
    auto step = [](std::string name, std::string program) {
        return std::make_shared<Step>(program_step(std::move(program), {}, std::move(name)));
    };
    Job job;
    job.add_step(step("TSO", "IKJEFT01"));
    job.add_step(step("OTHER", "MYPROG"));
    auto block = std::make_shared<ConditionalBlock>();
    block->add_then_step(step("XFER", "FTP"));
    auto inner = std::make_shared<ConditionalBlock>();
    inner->add_else_step(step("IMS", "DFSRRC00"));
    block->add_then_step(inner);
    block->add_else_step(step("REXX", "IRXJCL"));
    job.add_step(block);
    std::vector<std::string> names;
    for (const auto& analysis : analyze_job(job)) names.push_back(analysis.step_name);
    EXPECT_EQ(names, (std::vector<std::string>{"TSO", "XFER", "IMS", "REXX"}));
    EXPECT_TRUE(analyze_job(Job{}).empty());
}

TEST(StepGetDd, FirstDdWhoseUpperCasedLabelEqualsTheName) {
    Step step = program_step("P", {dataset_dd("sysut1", "LOWER"), dataset_dd("SYSUT1", "UPPER"), dataset_dd("", "X")});
    EXPECT_EQ(step.get_dd("SYSUT1")->dataset_name, "LOWER");
    EXPECT_EQ(step.get_dd("SYSUT2"), nullptr);
    EXPECT_EQ(step.get_dd("")->dataset_name, "X");
}

TEST(SharedHelpers, SysinTextAndSummaries) {
    EXPECT_EQ(_sysin_text(sysin_step("P", "A\nB")), "A\nB");
    EXPECT_EQ(_sysin_text(program_step("P", {dataset_dd("SYSIN", "CARDS")})), "");
    EXPECT_EQ(_counted_summary("X", 1, "thing(s)", "with no things"), "X: 1 thing(s)");
    EXPECT_EQ(_counted_summary("X", 0, "thing(s)", "with no things"), "X with no things");
    EXPECT_EQ(_summary("IEBCOPY", false, "copy SYSUT1 -> SYSUT2", "(no SYSUT1/SYSUT2)"), "IEBCOPY (no SYSUT1/SYSUT2)");
    EXPECT_EQ(_control_or_none(""), std::nullopt);
    EXPECT_EQ(_program_or(program_step(""), "SORT"), "SORT");
    EXPECT_EQ(_program_or(program_step("dfsort"), "SORT"), "dfsort");
}

// Control statements are read in columns 1-72: a sequence-numbered record loses
// its identification field, by the rule of JCL records, in every DD a profile reads.
TEST(SharedHelpers, ControlStatementsWithoutIdentificationField) {
    using testing::numbered;
    const std::string data = numbered("  DELETE -", "00000300") + "\n" +  // numbered: cut
                             numbered("    PAY.A", "SEQ 0400") + "\n" +   // a blank in 73-80: kept
                             numbered("  COPY", "1") + "\n" +              // a shorter field: cut
                             std::string(71, 'X') + "Y00000500\n" +        // column 72 not blank: kept
                             "  SHORT RECORD";
    const std::string read = "  DELETE -" + std::string(61, ' ') + "\n" + numbered("    PAY.A", "SEQ 0400") +
                             "\n  COPY" + std::string(65, ' ') + "\n" + std::string(71, 'X') +
                             "Y00000500\n  SHORT RECORD";
    EXPECT_EQ(_sysin_text(sysin_step("P", data)), read);
    const Step step = program_step("P", {instream_dd("TOOLIN", data)});
    EXPECT_EQ(_inline_text(step, "TOOLIN"), read);
    EXPECT_EQ(_inline_text(step, "SYSIN"), "");
}

// Records end at every line break the parse knows (CR alone, CRLF, VT, FF,
// NEL, ...), the same in every DD a profile reads: the control text joins
// them with line feeds, and an empty last record stays.
TEST(SharedHelpers, ControlRecordsEndAtEveryLineBreak) {
    const Step step = program_step(
        "P", {instream_dd("SYSIN", "A\rB\r\nC\vD\fE\u0085F\u2028G\n"), instream_dd("INPUT", "  DELETE A.B\r  DELETE C.D")});
    EXPECT_EQ(_sysin_text(step), "A\nB\nC\nD\nE\nF\nG\n");
    EXPECT_EQ(_inline_text(step, "INPUT"), "  DELETE A.B\n  DELETE C.D");
    // A comment statement ends at its CR: the statement after it is read.
    const Step sort = program_step("SORT", {instream_dd("SYSIN", "* SORT BY KEY\r SORT FIELDS=(1,8,CH,A)")});
    EXPECT_EQ(analyze_step(sort)->notes, (std::vector<std::string>{"SORT FIELDS"}));
}

// PARMDD= names the DD whose data is the step's PARM: its in-stream records,
// each without its trailing blanks, concatenated; unknown when that data is
// not in-stream. The PARM text of every profile that reads PARM comes from it.
TEST(SharedHelpers, ParmddDataIsThePARM) {
    Step step = program_step("DFSRRC00", {instream_dd("PARMS", "BMP,PAYPGM,   \n  PAYPSB  \n")});
    step.parameters.insert_or_assign("PARMDD", ParamValue{"parms"});
    EXPECT_EQ(_step_parm(step, ","), "BMP,PAYPGM,  PAYPSB");
    step.parameters.insert_or_assign("PARM", ParamValue{"DLI,OTHER"});  // PARMDD stands in place of PARM
    EXPECT_EQ(_parm_text(step, ","), "BMP,PAYPGM,  PAYPSB");
    EXPECT_EQ(analyze_step(step)->notes,
              (std::vector<std::string>{"IMS region type: BMP", "application program: PAYPGM", "PSB: PAYPSB"}));

    Step in_dataset = program_step("IRXJCL", {dataset_dd("PARMS", "A.PARMS")});
    in_dataset.parameters.insert_or_assign("PARMDD", ParamValue{"PARMS"});
    EXPECT_EQ(_step_parm(in_dataset, " "), std::nullopt);
    EXPECT_EQ(_parm_text(in_dataset, " "), "");
    Step missing = program_step("IRXJCL");
    missing.parameters.insert_or_assign("PARMDD", ParamValue{"PARMS"});
    EXPECT_EQ(_step_parm(missing, " "), std::nullopt);
    EXPECT_EQ(_step_parm(program_step("IRXJCL"), " "), "");
}

// PARM processing makes each "&&" one "&", however the text came to the step:
// written in PARM, brought by a SET value or a call's value, or read from
// PARMDD data. The parsed and the expanded job give the same parameters.
struct ParmAmpersandCase {
    const char* name;
    const char* jcl;  // one step S running IRXJCL, or a call C of a procedure whose step S does
};

class ParmAmpersands : public ::testing::TestWithParam<ParmAmpersandCase> {};

TEST_P(ParmAmpersands, PairsAreOneAmpersand) {
    const auto parsed = parse_jcl(GetParam().jcl);
    const auto expanded = explode_job(*parsed);
    for (const auto& job : {parsed, expanded}) {
        const std::vector<ProgramAnalysis> analyses = analyze_job(*job);
        if (job == parsed && analyses.empty()) continue;  // the step stands in a procedure
        ASSERT_EQ(analyses.size(), 1u);
        EXPECT_EQ(analyses[0].raw_control, "REPORT A&B") << (job == parsed ? "parsed" : "expanded");
        EXPECT_EQ(analyses[0].notes, (std::vector<std::string>{"exec: REPORT", "args: A&B"}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ParmAmpersands,
    ::testing::Values(
        ParmAmpersandCase{"WrittenInParm", "//J JOB\n//S EXEC PGM=IRXJCL,PARM='REPORT A&&B'\n"},
        ParmAmpersandCase{"BroughtBySetValue",
                          "//J JOB\n// SET P='REPORT A&&B'\n//S EXEC PGM=IRXJCL,PARM='&P'\n"},
        ParmAmpersandCase{"ReadFromParmddData",
                          "//J JOB\n//S EXEC PGM=IRXJCL,PARMDD=PARMS\n//PARMS DD *\nREPORT A&&B\n/*\n"},
        ParmAmpersandCase{"BroughtByACallValue",
                          "//J JOB\n//P PROC\n//S EXEC PGM=IRXJCL,PARM='&P'\n// PEND\n"
                          "//C EXEC P,P='REPORT A&&B'\n"}),
    testing::CaseName());

// The utility profiles read a DD's dataset as the lifecycle does: a SUBSYS=
// DD names a subsystem's object, no dataset, and gives no event.
TEST(SharedHelpers, SubsystemDdGivesNoDatasetEvent) {
    auto pipe = dataset_dd("SYSUT2", "PAY.PIPE", ParamValue{"(NEW,CATLG)"});
    pipe->parameters.insert_or_assign("SUBSYS", ParamValue{"BP01"});
    const Step copy = program_step("IEBGENER", {dataset_dd("SYSUT1", "PAY.INPUT", ParamValue{"SHR"}), pipe});
    EXPECT_TRUE(_dataset_event(copy, "SYSUT1"));
    EXPECT_EQ(_dataset_event(copy, "SYSUT2"), std::nullopt);
    EXPECT_EQ(analyze_step(copy)->dataset_events.size(), 1u);
    EXPECT_TRUE(analyze_step(program_step("IEFBR14", {pipe}))->dataset_events.empty());
}

// The PARMDD string as z/OS builds it from its concatenation: every data
// set's records, each without its sequence number and trailing blanks;
// symbols substituted only under SYMBOLS=, and unknown when they are there.
struct ParmddCase {
    const char* name;
    std::vector<std::shared_ptr<DDStatement>> dds;  // the first is PARMS, the DD PARMDD= names
    std::optional<std::string> parm;
};

class ParmddString : public ::testing::TestWithParam<ParmddCase> {};

TEST_P(ParmddString, IsBuiltAsZosBuildsIt) {
    Step step = program_step("IRXJCL", GetParam().dds);
    step.parameters.insert_or_assign("PARMDD", ParamValue{"PARMS"});
    EXPECT_EQ(_step_parm(step, " "), GetParam().parm);
}

std::shared_ptr<DDStatement> with_symbols(std::shared_ptr<DDStatement> dd, std::string symbols = "JCLONLY") {
    dd->parameters.insert_or_assign("SYMBOLS", ParamValue{std::move(symbols)});
    return dd;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ParmddString,
    ::testing::Values(
        ParmddCase{"EveryDataSetOfTheConcatenation",
                   {instream_dd("PARMS", "POSIX(ON)/"), instream_dd("", "HOSTA "), instream_dd("", "(EXIT"),
                    instream_dd("OTHER", "NOT PARM")},
                   "POSIX(ON)/HOSTA(EXIT"},
        ParmddCase{"SequenceNumbersCut",
                   {instream_dd("PARMS", testing::numbered_records({"-v", " -d"}))}, "-v -d"},
        ParmddCase{"BlankRecordsAddNothing", {instream_dd("PARMS", "A  \n   \n\nB")}, "AB"},
        ParmddCase{"DataSetInTheConcatenation", {instream_dd("PARMS", "A"), dataset_dd("", "MORE.PARMS")},
                   std::nullopt},
        ParmddCase{"SymbolsStayWithoutSymbolsKeyword", {instream_dd("PARMS", "&OPT")}, "&OPT"},
        ParmddCase{"SymbolUnderJclonly", {with_symbols(instream_dd("PARMS", "HOSTA &OPT"))}, std::nullopt},
        ParmddCase{"SymbolUnderExecsysInSecondDataSet",
                   {instream_dd("PARMS", "HOSTA"), with_symbols(instream_dd("", " &SYSNAME."), "EXECSYS")},
                   std::nullopt},
        ParmddCase{"NoSymbolUnderCnvtsys", {with_symbols(instream_dd("PARMS", "A & B&&C"), "CNVTSYS")}, "A & B&C"},
        ParmddCase{"SymbolInSequenceFieldIsCut",
                   {with_symbols(instream_dd("PARMS", testing::numbered("HOSTA", "&SEQ0001")))}, "HOSTA"}),
    testing::CaseName());

// Text a step copies into a data set or file is FTP input in a job that may
// run the client, whatever the data set names: analyze_job masks it only
// then; analyze_step and analyze_steps, which do not see the job, always.
struct WrittenTextCase {
    const char* name;
    std::string more_steps;  // after a SORT step writing constants and an IEBUPDTE step writing a member
    bool masked;
};

class WrittenText : public ::testing::TestWithParam<WrittenTextCase> {};

TEST_P(WrittenText, IsFtpInputWhenTheJobMayRunTheClient) {
    const std::string jcl =
        "//J JOB\n//HDR EXEC PGM=SORT\n//SORTIN DD *\nX\n/*\n//SORTOUT DD DSN=APP.OUT.A,DISP=(NEW,CATLG)\n"
        "//SYSIN DD *\n  OPTION COPY\n  OUTFIL HEADER1=('HOSTC',/,C'USER3',/,'SECRETW9')\n/*\n"
        "//UPD EXEC PGM=IEBUPDTE,PARM=NEW\n//SYSUT2 DD DSN=APP.OUT.B,DISP=OLD\n//SYSIN DD DATA\n"
        "./ ADD NAME=M1\nHOSTC\nUSER3\nSECRETW8\nquit\n./ ENDUP\n/*\n" +
        GetParam().more_steps;
    const auto job = parse_jcl(jcl);
    const auto by_job = analyze_job(*job);
    ASSERT_GE(by_job.size(), 2u);
    const std::string sort_masked = "  OPTION COPY\n  OUTFIL HEADER1=('********',/,C'********',/,'********')";
    const std::string update_masked = "./ ADD NAME=M1\n********\n********\n********\n********\n./ ENDUP";
    EXPECT_EQ(by_job[0].raw_control == sort_masked, GetParam().masked) << *by_job[0].raw_control;
    EXPECT_EQ(by_job[1].raw_control == update_masked, GetParam().masked) << *by_job[1].raw_control;
    // The profiles read the steps as written, whatever is masked in what they say.
    EXPECT_EQ(by_job[0].notes, analyze_step(*std::get<std::shared_ptr<Step>>(job->steps[0]))->notes);
    EXPECT_EQ(by_job[1].summary, "IEBUPDTE: 1 member operation(s)");
    EXPECT_EQ(by_job[1].notes, analyze_step(*std::get<std::shared_ptr<Step>>(job->steps[1]))->notes);
    // One step, or a list of steps, is analysed without the job: always masked.
    const auto steps = analyze_steps(job->steps);
    EXPECT_EQ(steps[0].raw_control, sort_masked);
    EXPECT_EQ(steps[1].raw_control, update_masked);
    EXPECT_EQ(analyze_step(*std::get<std::shared_ptr<Step>>(job->steps[1]))->raw_control, update_masked);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, WrittenText,
    ::testing::Values(
        WrittenTextCase{"NoClient", "//LIST EXEC PGM=IDCAMS\n//SYSIN DD *\n  LISTCAT\n/*\n", false},
        WrittenTextCase{"HarmlessTso",
                        "//T EXEC PGM=IKJEFT01\n//SYSTSIN DD *\nDSN SYSTEM(DB2P)\nRUN PROGRAM(DSNTEP2) PLAN(P)\nEND\n",
                        false},
        WrittenTextCase{"FtpUnderAnotherName", "//F EXEC PGM=FTP\n//INPUT DD DSN=APP.FTP.CMDS,DISP=SHR\n", true},
        WrittenTextCase{"TsoExec", "//T EXEC PGM=IKJEFT1B\n//SYSTSIN DD *\n%SENDIT\n", true},
        WrittenTextCase{"TsoCommandsInADataSet", "//T EXEC PGM=IKJEFT01\n//SYSTSIN DD DSN=APP.CMDS,DISP=SHR\n", true},
        WrittenTextCase{"ProgramNamedByASymbol", "// SET P=FTP\n//X EXEC PGM=&P\n", true},
        WrittenTextCase{"CallOfAProcedureNotAtHand", "//C EXEC NOTHERE\n", true},
        WrittenTextCase{"CallOfAProcedureWithoutTheClient",
                        "//P PROC\n//S EXEC PGM=IEFBR14\n// PEND\n//C EXEC P\n", false},
        WrittenTextCase{"ProcedureCallingAProcedureWithTheClient",
                        "//Q PROC\n//S EXEC PGM=FTP\n// PEND\n//P PROC\n//S EXEC Q\n// PEND\n//C EXEC P\n",
                        true}),
    testing::CaseName());

// Constants are masked between their apostrophes; one still open at the end
// of a record goes on in the next record whatever the record's length (a
// record kept outside z/OS may have lost its trailing blanks), and a comment
// record holds none.
TEST(WrittenText, ConstantsOfControlStatements) {
    const std::string continued = "  OUTFIL HEADER1=('A.B C.D                                       SECRET";
    ASSERT_EQ(text::cp_length(continued), 71u);
    const std::string control = "* THE PARTNER'S LOGIN\n  OPTION COPY\n  INREC BUILD=(1,8,C'IT''S',X'C1')\n" +
                                continued + "\nW4TWO')\n  OUTFIL HEADER2=(C'HOSTB USER7\nPWSECRET',/,C'END')\n  END";
    const auto analysis = analyze_step(program_step("SORT", {instream_dd("SYSIN", control)}));
    ASSERT_TRUE(analysis);
    EXPECT_EQ(analysis->raw_control,
              "* THE PARTNER'S LOGIN\n  OPTION COPY\n  INREC BUILD=(1,8,C'********',X'********')\n"
              "  OUTFIL HEADER1=('********\n********')\n  OUTFIL HEADER2=(C'********\n********',/,C'********')\n  END");
}

// A step that only reads a member of the library that FTP reads is no
// writer: TSO commands are not copied into a data set, and keep their notes.
TEST(WrittenText, ReadingStepKeepsItsNotes) {
    const auto job = parse_jcl(
        "//J JOB\n//T EXEC PGM=IKJEFT01\n//SYSTSIN DD *\nDSN SYSTEM(DB2P)\nRUN PROGRAM(DSNTEP2) PLAN(P)\nEND\n/*\n"
        "//SYSIN DD DSN=APP.CNTL(SQL1),DISP=SHR\n//F EXEC PGM=FTP\n//INPUT DD DSN=APP.CNTL(FTPIN),DISP=SHR\n");
    const auto analyses = analyze_job(*job);
    ASSERT_EQ(analyses.size(), 2u);
    EXPECT_EQ(analyses[0].notes, (std::vector<std::string>{"DSN SYSTEM(DB2P)", "RUN PROGRAM(DSNTEP2)"}));
    EXPECT_EQ(analyses[0].summary, "IKJEFT01: 2 TSO/DSN commands");
}

// FTP steps whose parameters come through PARMDD, read through the whole road:
// whatever the layout, the password appears nowhere in the job's analyses. A
// password that spells a subcommand shows when the input is read from the
// wrong place in the login (a host taken for named, or for not named).
struct ParmddFtpCase {
    const char* name;
    std::string jcl;
    std::string secret;
};

class ParmddFtpJobs : public ::testing::TestWithParam<ParmddFtpCase> {};

TEST_P(ParmddFtpJobs, ShowNoPassword) {
    const auto job = parse_jcl(GetParam().jcl);
    const auto analyses = analyze_job(*job);
    ASSERT_EQ(analyses.size(), 1u);
    std::string all = analyses[0].summary + "\n" + analyses[0].raw_control.value_or("");
    for (const auto& note : analyses[0].notes) all += "\n" + note;
    EXPECT_EQ(text::upper(all).find(text::upper(GetParam().secret)), std::string::npos) << all;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ParmddFtpJobs,
    ::testing::Values(
        ParmddFtpCase{"HostInTheSecondDataSet",
                      "//J JOB\n//FTP EXEC PGM=FTP,PARMDD=FTPPARM\n//FTPPARM DD *\nPOSIX(ON)/\n// DD *\n"
                      "HOSTA (EXIT\n//INPUT DD *\nUSER SECRETS4\nPUT A B\nQUIT\n/*\n",
                      "SECRETS4"},
        ParmddFtpCase{"SequenceNumberAfterAnOption",
                      "//J JOB\n//FTP EXEC PGM=FTP,PARMDD=FTPPARM\n//FTPPARM DD *\n" +
                          testing::numbered("-v", "00000010") +
                          "\n//INPUT DD *\nhosta\nftpuser\nstatus\nQUIT\n/*\n",
                      "status"},
        ParmddFtpCase{"ExportedSymbolUnderJclonly",
                      "//J JOB\n// EXPORT SYMLIST=(OPT)\n// SET OPT='(EXIT'\n"
                      "//FTP EXEC PGM=FTP,PARMDD=FTPPARM\n//FTPPARM DD *,SYMBOLS=JCLONLY\n&OPT\n"
                      "//INPUT DD *\nhosta\nftpuser\nstatus\nQUIT\n/*\n",
                      "status"}),
    testing::CaseName());

// What the analyses of a job say passes through the job's mask: a secret
// symbol's value (one that reaches FTP input) shows in no summary, note or
// control text, parsed or expanded, while the names of steps and programs stay.
// A symbol is secret only where the reader masks the text it stands in:
// what no reading makes a login is said plainly, the job parsed or expanded.
struct PlainFactsCase {
    const char* name;
    std::string steps;
    std::vector<std::string> said;  // summary, then notes, then invoked programs, of each analysis
};

class PlainFacts : public ::testing::TestWithParam<PlainFactsCase> {};

std::vector<std::string> everything_said(const std::vector<ProgramAnalysis>& analyses) {
    std::vector<std::string> said;
    for (const auto& analysis : analyses) {
        said.push_back(analysis.summary);
        said.insert(said.end(), analysis.notes.begin(), analysis.notes.end());
        said.insert(said.end(), analysis.invoked_programs.begin(), analysis.invoked_programs.end());
    }
    return said;
}

TEST_P(PlainFacts, AreNotMasked) {
    const auto job = parse_jcl("//J JOB 1\n" + GetParam().steps);
    EXPECT_EQ(everything_said(analyze_job(*job)), GetParam().said);
    EXPECT_EQ(everything_said(analyze_job(*explode_job(*job))), GetParam().said);
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, PlainFacts,
    ::testing::Values(
        PlainFactsCase{"CountsWithoutClient",
                       "// SET N=1\n//B EXEC PGM=IEFBR14\n//D DD DSN=APP.NEW,DISP=(NEW,CATLG)\n//S EXEC PGM=SORT\n"
                       "//SYSIN DD *,SYMBOLS=JCLONLY\n  OUTREC=(&N)\n/*\n",
                       {"IEFBR14: 1 DD dispositions applied", "allocates APP.NEW",
                        "SORT: sort/merge with 1 control clauses", "OUTREC reformat"}},
        PlainFactsCase{"DataSetNameWithoutClient",
                       "// SET ENV=PROD\n//S EXEC PGM=SORT\n//SORTIN DD DSN=&ENV..SALES.DATA,DISP=SHR\n"
                       "//SYSIN DD *,SYMBOLS=JCLONLY\n  OUTREC=(C'&ENV')\n/*\n",
                       {"SORT: sort/merge with 2 control clauses", "OUTREC reformat", "input: PROD.SALES.DATA"}},
        PlainFactsCase{"SymbolOnALineTheReaderShows",
                       "// SET ENV=PROD\n//F EXEC PGM=FTP,PARM='HOSTA (EXIT'\n//INPUT DD *,SYMBOLS=JCLONLY\n"
                       "USER1 PW99X\nput 'APP.&ENV..DAILY'\nquit\n/*\n//T EXEC PGM=IKJEFT01\n//SYSTSIN DD *\n"
                       "DSN SYSTEM(DB2P)\nRUN PROGRAM(PRODRPT) PLAN(P)\nEND\n/*\n",
                       {"FTP: 1 subcommand(s), 1 line(s) masked", "PUT 'APP.&ENV..DAILY'",
                        "IKJEFT01: 2 TSO/DSN commands", "DSN SYSTEM(DB2P)", "RUN PROGRAM(PRODRPT)", "PRODRPT"}}),
    testing::CaseName());

// What is read is never masked: the profile reads the step as written, so
// analyze_step and analyze_job count alike, and the control text shows no
// part the reader masks (IEBUPDTE member data in a job that may run the
// client).
TEST(WrittenText, IsReadAsWrittenAndMaskedInWhatIsSaid) {
    const auto job = parse_jcl(
        "//J JOB 1\n//F EXEC PGM=FTP,PARM='HOSTA (EXIT'\n//INPUT DD DSN=APP.FTP.CMDS(Y),DISP=SHR\n"
        "//U EXEC PGM=IEBUPDTE\n//SYSUT2 DD DSN=APP.FTP.CMDS,DISP=OLD\n//SYSIN DD DATA\n"
        "./ ADD NAME=X\nUSER1 SECRETU1\n./\nADD NAME=Y\nquit\n./ ADD NAME=Z\n/*\n");
    const auto by_job = analyze_job(*job);
    ASSERT_EQ(by_job.size(), 2u);
    const auto by_step = analyze_step(*std::get<std::shared_ptr<Step>>(job->steps[1]));
    for (const ProgramAnalysis& analysis : {by_job[1], *by_step}) {
        EXPECT_EQ(analysis.summary, "IEBUPDTE: 3 member operation(s)");
        EXPECT_EQ(analysis.raw_control, "./ ADD NAME=X\n********\n./\n********\n********\n./ ADD NAME=Z");
        // The second statement runs on into member data, which may be a login line.
        EXPECT_EQ(analysis.notes, (std::vector<std::string>{"ADD NAME=X", "********", "ADD NAME=Z"}));
    }
}

// A part the reader masks is hidden where what is said repeats it whole,
// not inside a name that happens to hold it: a procedure's SORT as written
// masks its constant C'&ROLE', and its output &&ROLEOUT stays named.
TEST(WrittenText, NameHoldingAMaskedPartIsShown) {
    const auto job = parse_jcl(
        "//J JOB 1\n//P PROC ROLE=\n//S1 EXEC PGM=SORT\n//SORTIN DD DSN=&&JOINED,DISP=(OLD,PASS)\n"
        "//SORTOUT DD DSN=&&ROLEOUT,DISP=(NEW,PASS)\n//SYSIN DD *,SYMBOLS=JCLONLY\n  SORT FIELDS=COPY\n"
        "  INCLUDE COND=(14,10,CH,EQ,C'&ROLE')\n/*\n// PEND\n//C EXEC P,ROLE=DEVELOPER\n");
    ASSERT_EQ(job->procedures.size(), 1u);
    const auto analyses = analyze_steps(job->procedures[0]->steps);
    ASSERT_EQ(analyses.size(), 1u);
    EXPECT_EQ(analyses[0].raw_control, "  SORT FIELDS=COPY\n  INCLUDE COND=(14,10,CH,EQ,C'********')");
    EXPECT_EQ(analyses[0].notes,
              (std::vector<std::string>{"SORT FIELDS", "INCLUDE filter", "input: &&JOINED", "output: &&ROLEOUT"}));
}

// A TSO step that copies its own in-stream data writes text the client may
// read: the TSO profile shows none of it.
TEST(WrittenText, TsoCopiesItsOwnSysin) {
    const auto job = parse_jcl(
        "//J JOB 1\n//T EXEC PGM=IKJEFT01\n//SYSTSIN DD *\nREPRO INFILE(SYSIN) OUTDATASET('APP.FTP.CMDS')\n/*\n"
        "//SYSIN DD *\nHOSTC\nUSER3\nSECRETT5\nRUN PROGRAM(PROGA)\n/*\n//F EXEC PGM=FTP\n"
        "//INPUT DD DSN=APP.FTP.CMDS,DISP=SHR\n");
    const auto analyses = analyze_job(*job);
    ASSERT_EQ(analyses.size(), 2u);
    EXPECT_EQ(analyses[0].raw_control,
              "REPRO INFILE(SYSIN) OUTDATASET('APP.FTP.CMDS')\n********\n********\n********\n********");
    EXPECT_EQ(analyses[0].summary, "IKJEFT01: 1 TSO/DSN commands");
    EXPECT_EQ(analyses[0].notes, std::vector<std::string>{"********"});
    EXPECT_EQ(analyses[0].invoked_programs, std::vector<std::string>{"********"});
}

// A parse without warnings keeps no mask: analyze_job judges secrecy by the
// job as it stands when asked. Without a client PW's value is a plain fact;
// once a step that runs the client names &PW, it is masked.
TEST(JobAnalyses, SecrecyOfAParsedJobIsJudgedAsItStands) {
    const auto job = parse_jcl(
        "//J JOB 1\n// SET PW=PWSECRET\n//F EXEC PGM=IEFBR14\n//C EXEC PGM=IEFBR14\n"
        "//OLD DD DSN=APP.&PW..OLD,DISP=(OLD,DELETE)\n");
    ASSERT_TRUE(job->warnings.empty());
    const auto notes_of_c = [&job] { return analyze_job(*job).back().notes; };
    EXPECT_EQ(notes_of_c(), std::vector<std::string>{"deletes APP.PWSECRET.OLD"});
    Step& f = *std::get<std::shared_ptr<Step>>(job->steps[0]);
    f.program = "FTP";
    f.parameters.insert_or_assign("PARM", ParamValue{"HOSTA &PW"});
    EXPECT_EQ(notes_of_c(), std::vector<std::string>{"deletes APP.********.OLD"});
}

TEST(JobAnalyses, ShowNoSecretValue) {
    const auto job = parse_jcl(
        "//J JOB 1\n// SET PW=PWSECRET\n//F EXEC PGM=FTP,PARM='hosta (EXIT'\n//INPUT DD *,SYMBOLS=JCLONLY\n"
        "USER1\n&PW\nquit\n/*\n//P PROC\n//C EXEC PGM=IEFBR14\n//OLD DD DSN=APP.&PW..OLD,DISP=(OLD,DELETE)\n"
        "// PEND\n//C EXEC PGM=IEFBR14\n//OLD DD DSN=APP.&PW..OLD,DISP=(OLD,DELETE)\n//RUN EXEC P\n");
    const auto expanded = analyze_job(*explode_job(*job));
    ASSERT_EQ(expanded.size(), 3u);
    EXPECT_EQ(expanded[2].step_name, "RUN.C");
    for (const auto& analyses : {analyze_job(*job), expanded}) {
        for (std::size_t i = 1; i < analyses.size(); ++i)
            EXPECT_EQ(analyses[i].notes, std::vector<std::string>{"deletes APP.********.OLD"});
        for (const auto& analysis : analyses) {
            std::string said = analysis.summary + analysis.raw_control.value_or("");
            for (const auto& note : analysis.notes) said += note;
            EXPECT_EQ(said.find("PWSECRET"), std::string::npos) << said;
        }
    }
    // A job without secrets has no mask.
    EXPECT_EQ(parse_jcl("//J JOB 1\n// SET A=B\n//S EXEC PGM=IEFBR14\n")->_secret_mask, nullptr);
}

}  // namespace
}  // namespace tarnwick
