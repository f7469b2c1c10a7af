/*
 * Runs the structural validators on small jobs, parsed from JCL text or built by hand, and
 * compares complete lists of findings in order. The tests climb from single values through one DD
 * and one step to temporaries shared between steps, and end with validate_job_structure, which
 * reports the findings of those levels together. Small helpers wrap text in a job, pick out a step
 * and reduce findings to their messages; where severity, type or line matters, a test looks at the
 * findings themselves.
 */
#include "tarnwick/checks/validators.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.hpp"
#include "support/test_paths.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/checks/param_checks.hpp"
#include "tarnwick/parse.hpp"

namespace tarnwick {
namespace {

using Texts = std::vector<std::string>;

// External procedures are switched off, so the result depends on the given text alone. Tests that
// need a procedure library call parse_jcl directly with their own options.
std::shared_ptr<Job> parse(const std::string& jcl) {
    return parse_jcl(jcl, ParseOptions{.strict_mode = false, .proc_base_path = std::nullopt, .enable_external_procs = false});
}

// Drops severity, type and place, so a test that compares only these texts says nothing about the
// other fields.
Texts messages(const std::vector<ValidationError>& findings) {
    Texts out;
    for (const auto& finding : findings) out.push_back(finding.message);
    return out;
}

const std::string NAME_RULE = "must be 1-8 characters, alphanumeric + @#$";

// ---- single values ---------------------------------------------------------------

TEST(ValidateJclIdentifier, WholeNameMustMatch) {
    // Lower case and the national characters may stand in a name, even first; a digit may not come
    // first. Eight characters pass and nine fail. The trailing line break in "STEP1\n" fails
    // because the match must cover the whole text.
    for (const char* good : {"STEP1", "step1", "$A#1@", "ABCDEFGH"}) EXPECT_TRUE(validate_jcl_identifier(good)) << good;
    for (const char* bad : {"", "ABCDEFGHI", "1STEP", "A-B", "A B", "STEP1\n", "A.B", "\xc3\x89TAPE"})
        EXPECT_FALSE(validate_jcl_identifier(bad)) << bad;
}

// The unnamed namespace keeps this type apart from the DispCase of param_checks_test.cpp, which
// has other members; sharing one name across a program would otherwise break the one-definition
// rule.
struct DispCase {
    const char* name;
    // Without a value there is no DISP at all, which is a case of its own beside empty text and an
    // empty list.
    std::optional<ParamValue> disp;
    bool valid;
};

class Disposition : public ::testing::TestWithParam<DispCase> {};

TEST_P(Disposition, Answer) { EXPECT_EQ(validate_disposition(GetParam().disp), GetParam().valid); }

using List = std::vector<std::string>;

// Text and list forms must give the same answer. This function is stricter on emptiness than
// DISPValidator: "" and "()" are false here but valid there. An empty status passes as long as a
// later position is filled, as in "(,CATLG)", and a fourth position does not make the value
// invalid.
INSTANTIATE_TEST_SUITE_P(
    ValidateDisposition, Disposition,
    ::testing::Values(DispCase{"None", std::nullopt, false}, DispCase{"EmptyText", ParamValue(""), false},
                      DispCase{"EmptyList", ParamValue(List{}), false}, DispCase{"Shr", ParamValue("SHR"), true},
                      DispCase{"ShrInParentheses", ParamValue("(SHR)"), true},
                      DispCase{"LowerCase", ParamValue("shr"), true}, DispCase{"ListOfOne", ParamValue(List{"SHR"}), true},
                      DispCase{"ListOfThree", ParamValue(List{"NEW", "CATLG", "DELETE"}), true},
                      // An omitted status is NEW.
                      DispCase{"ParenthesesEmptyStatus", ParamValue("(,CATLG)"), true},
                      DispCase{"ParenthesesBlankStatus", ParamValue("( ,KEEP)"), true},
                      DispCase{"EmptyParentheses", ParamValue("()"), false},
                      DispCase{"ListEmptyStatus", ParamValue(List{"", "CATLG", "DELETE"}), true},
                      // A value still holding a symbol is judged once it is resolved.
                      DispCase{"Symbol", ParamValue("&DSP"), true},
                      DispCase{"SymbolInList", ParamValue(List{"NEW", "&ND"}), true},
                      DispCase{"BadAbnormal", ParamValue(List{"NEW", "CATLG", "XYZ"}), false},
                      DispCase{"BareEmptyStatus", ParamValue(",CATLG"), true},
                      DispCase{"NewPass", ParamValue("NEW,PASS"), true}, DispCase{"BadStatus", ParamValue("(XYZ)"), false},
                      DispCase{"FourPositions", ParamValue(List{"NEW", "CATLG", "DELETE", "KEEP"}), true}),
    [](const auto& info) { return std::string(info.param.name); });

// The expected answer is computed by DatasetNameValidator instead of written down, so the two
// functions cannot drift apart on these names.
TEST(ValidateDatasetName, FollowsTheValidatorForLiteralNames) {
    for (const char* dsn : {"A.B", "&&TEMP", "A.B(+1)", "LIB.PDS(MEMBER)", "1ABC.X", "", "A..B", "A-B.C"})
        EXPECT_EQ(validate_dataset_name(dsn), DatasetNameValidator::validate(dsn).is_valid) << dsn;
}

// An ampersand anywhere leaves the name unjudged: "A&B.C" passes here, though DatasetNameValidator
// refuses it for its invalid character.
TEST(ValidateDatasetName, SymbolsAndBackwardReferencesAreNotJudged) {
    for (const char* dsn : {"&HLQ..DATA", "PROD.&ENV..MASTER", "&&T&N", "*.STEP1.SYSUT2", "*.STEP1.PSTEP.OUT", "*.SYSUT1", "A&B.C"})
        EXPECT_TRUE(validate_dataset_name(dsn)) << dsn;
    // A backward reference starts with an asterisk and a period; an asterisk alone does not exempt
    // a name.
    EXPECT_FALSE(validate_dataset_name("*A.B"));
}

// ---- one DD ------------------------------------------------------------------------

struct DdCase {
    const char* name;
    std::string statement;  // the DD statement, with in-stream data when it has some
    // The complete expected messages in order; an empty list means that the DD passes.
    Texts findings;
};

class DdStatement : public ::testing::TestWithParam<DdCase> {};

TEST_P(DdStatement, Findings) {
    // The row's text is the only DD of step S. No other step exists, so a reference such as
    // *.STEP1.OUT passes without being resolved.
    const auto job = parse("//J JOB\n//S EXEC PGM=X\n" + GetParam().statement);
    const auto steps = iter_execution_steps(job->steps);
    // The two size checks guard the indexing below and make sure that the row's text was read as
    // exactly one DD of one step.
    ASSERT_EQ(steps.size(), 1u);
    ASSERT_EQ(steps[0]->dd_statements.size(), 1u);
    EXPECT_EQ(messages(validate_dd_statement(*steps[0]->dd_statements[0])), GetParam().findings);
}

// Starts with the blank that follows the DD name, so rows write "DD IN" + MUST.
const std::string MUST = " must specify a data source (DSN, SYSOUT, DUMMY, or inline data)";

// A DD needs one data source, and two that clash are a conflict. SUBSYS may go with a DSN but not
// with SYSOUT, and DUMMY tolerates a DSN. A device counts as a source for a new dataset or
// together with a volume: UNIT=SYSDA alone passes as new, UNIT=3390 with DISP=OLD fails until VOL
// is added. The last row shows that checking goes on after a fault: name, dataset and DISP are
// each reported, in that order.
INSTANTIATE_TEST_SUITE_P(
    ValidateDdStatement, DdStatement,
    ::testing::Values(
        DdCase{"Dataset", "//SYSUT1 DD DSN=A.B,DISP=SHR\n", {}},
        DdCase{"Nothing", "//IN DD DISP=SHR\n", {"DD IN" + MUST}},
        // A device without a dataset: a volume for the volume utilities, a new
        // nameless dataset on tape or disk.
        DdCase{"Volume", "//DD1 DD UNIT=3390,VOL=SER=WRK001,DISP=OLD\n", {}},
        DdCase{"VolumeByReference", "//DD1 DD UNIT=3390,VOL=REF=SYS1.LINKLIB,DISP=OLD\n", {}},
        DdCase{"DeviceWithoutVolume", "//DD1 DD UNIT=3390,DISP=OLD\n", {"DD DD1" + MUST}},
        DdCase{"NewTape", "//T DD UNIT=TAPE,DISP=(NEW,PASS),LABEL=(1,SL)\n", {}},
        DdCase{"NewOnUnit", "//W DD UNIT=SYSDA\n", {}},
        DdCase{"SysoutWithSpace", "//SYSUDUMP DD SYSOUT=*,SPACE=(605,(500,500),RLSE,,ROUND)\n", {}},
        DdCase{"DummyWithSpace", "//IN DD DUMMY,SPACE=(TRK,1)\n", {}},
        DdCase{"DatasetOnSubsystem", "//PIPE DD DSN=PIPE.ONE,SUBSYS=BP01\n", {}},
        DdCase{"SysoutOnSubsystem", "//OUT DD SYSOUT=*,SUBSYS=BP01\n", {"DD OUT has conflicting data source specifications"}},
        DdCase{"Dummy", "//IN DD DUMMY\n", {}},
        // The name of a DUMMY DD is ignored by the system: one source, no conflict.
        DdCase{"DummyWithDataset", "//IN DD DUMMY,DSN=A.B\n", {}},
        DdCase{"Sysout", "//OUT DD SYSOUT=*\n", {}},
        DdCase{"SysoutWithDataset", "//OUT DD SYSOUT=*,DSN=A.B\n", {"DD OUT has conflicting data source specifications"}},
        DdCase{"InStream", "//SYSIN DD *\n DATA\n/*\n", {}},
        DdCase{"InStreamWithDataset", "//SYSIN DD *,DSN=A.B\n DATA\n/*\n",
               {"DD SYSIN has conflicting data source specifications"}},
        DdCase{"DdnameReference", "//SYSUT1 DD DDNAME=INPUT\n", {}},
        DdCase{"UnixPath", "//OUT DD PATH='/u/app/out.txt',PATHDISP=KEEP\n", {}},
        DdCase{"Subsystem", "//IN DD SUBSYS=(DB2P,PARM)\n", {}},
        DdCase{"NamelessTemporary", "//WORK DD UNIT=SYSDA,SPACE=(CYL,(1,1))\n", {}},
        DdCase{"NewDatasetWithSpace", "//OUT DD DSN=A.B,DISP=(NEW,CATLG),SPACE=(TRK,1)\n", {}},
        DdCase{"PathWithDataset", "//OUT DD PATH='/u/x',DSN=A.B\n", {"DD OUT has conflicting data source specifications"}},
        DdCase{"MemberName", "//IN DD DSN=LIB.PDS(MEMBER),DISP=SHR\n", {}},
        DdCase{"Symbol", "//IN DD DSN=&HLQ..DATA,DISP=SHR\n", {}},
        // A symbol where operands stand brings them with a call's value
        // (DUMMY= makes the first DSN=A.B): the source is not known before.
        DdCase{"SymbolBeforeKeyword", "//IN DD &DUMMY.DSN=A.B,DISP=SHR\n", {}},
        DdCase{"OperandsFromSymbol", "//IN DD &OUT\n", {}},
        DdCase{"BackwardReference", "//IN DD DSN=*.STEP1.OUT,DISP=SHR\n", {}},
        DdCase{"NameTooLong", "//SYSPRINT1 DD SYSOUT=*\n", {"Invalid DD name 'SYSPRINT1': " + NAME_RULE}},
        DdCase{"ClassicAllocationDisp", "//OUT DD DSN=A.B,DISP=(,CATLG,DELETE)\n", {}},
        DdCase{"DispShownAsWritten", "//OUT DD DSN=A.B,DISP=(NEW,CATLG,XYZ)\n",
               {"Invalid DISP parameter '(NEW,CATLG,XYZ)' on DD OUT"}},
        DdCase{"NameDatasetAndDisp", "//1BAD DD DSN=A..B,DISP=XYZ\n",
               {"Invalid DD name '1BAD': " + NAME_RULE, "Invalid dataset name 'A..B'",
                "Invalid DISP parameter 'XYZ' on DD 1BAD"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ValidateDdStatement, OverrideLabelIsValidWhenEachPartIs) {
    // "STEP1.SYSIN" has 11 characters, over the limit of eight for one name, and passes because
    // the parts are measured separately.
    EXPECT_TRUE(validate_dd_statement(DDStatement{.name = "STEP1.SYSIN", .dataset_name = "A.B"}).empty());
    // The message quotes the whole label, although just the part after the period is at fault.
    EXPECT_EQ(messages(validate_dd_statement(DDStatement{.name = "STEP1.1SYSIN", .dataset_name = "A.B"})),
              Texts{"Invalid DD name 'STEP1.1SYSIN': " + NAME_RULE});
}

TEST(ValidateDdStatement, UnnamedDdWithoutSource) {
    // The empty name leaves two blanks in the message: one from "DD ", one from the start of MUST.
    EXPECT_EQ(messages(validate_dd_statement(DDStatement{})), Texts{"DD " + MUST});
    DDStatement empty_name{.name = "IN", .dataset_name = ""};
    EXPECT_TRUE(validate_dd_statement(empty_name).empty());  // an empty name still counts as a source
    // An empty disposition list is treated as no DISP and not reported, although
    // validate_disposition answers false for the same value.
    DDStatement empty_disp{.name = "IN", .dataset_name = "A.B", .disposition = ParamValue(List{})};
    EXPECT_TRUE(validate_dd_statement(empty_disp).empty());
}

// ---- one step ----------------------------------------------------------------------

std::shared_ptr<Step> step_of(const std::string& jcl) {
    auto job = parse("//J JOB\n" + jcl);
    // Shared ownership lets the step outlive the job, which ends with this function. at(0) throws
    // when the text holds no step, where plain indexing would be undefined.
    return iter_execution_steps(job->steps).at(0);
}

TEST(ValidateStepStructure, NameProgramDuplicatesThenDds) {
    // Three DDs named SYSUT1 give two duplicate findings, one for each repetition. The two unnamed
    // DDs continue the concatenation and are no duplicates.
    const auto step = step_of(
        "//STEP1 EXEC PGM=IEBGENER\n"
        "//SYSUT1 DD DSN=A.B,DISP=SHR\n"
        "//SYSUT1 DD DSN=A.C,DISP=SHR\n"
        "//SYSUT1 DD DISP=OLD\n"
        "//       DD DSN=A.D,DISP=SHR\n"
        "//       DD DSN=A.E,DISP=SHR\n");
    const auto findings = validate_step_structure(*step);
    // Duplicates are listed for the whole step before the findings of its single DDs, so the
    // missing source of the third SYSUT1 comes last.
    EXPECT_EQ(messages(findings), (Texts{"Duplicate DD name in step STEP1: SYSUT1", "Duplicate DD name in step STEP1: SYSUT1",
                                         "DD SYSUT1" + MUST}));
    // A repeated name is only a warning, while a DD without a source is an error.
    EXPECT_EQ(findings[0].severity, ErrorSeverity::WARNING);
    EXPECT_EQ(findings[2].severity, ErrorSeverity::ERROR);
}

TEST(ValidateStepStructure, ProgramOrProcedure) {
    EXPECT_TRUE(validate_step_structure(Step{.name = "STEP1", .program = "IEFBR14"}).empty());
    // A missing step name is no finding by itself; the message just puts "(unnamed)" in its place.
    EXPECT_EQ(messages(validate_step_structure(Step{})), Texts{"Step (unnamed) must specify a program (PGM=) or procedure"});
    // An empty program text counts as no program.
    EXPECT_EQ(messages(validate_step_structure(Step{.name = "S", .program = ""})),
              Texts{"Step S must specify a program (PGM=) or procedure"});
    EXPECT_EQ(messages(validate_step_structure(Step{.name = "S", .program = "X", .procedure = "P"})),
              Texts{"Step S cannot specify both program and procedure"});
    // Neither unnamed DD owners nor a missing step name stop the search for duplicates; the
    // finding labels the step "(unnamed)".
    Step unnamed{.program = "X"};
    unnamed.add_dd(std::make_shared<DDStatement>(DDStatement{.name = "A", .dataset_name = "X.Y"}));
    unnamed.add_dd(std::make_shared<DDStatement>(DDStatement{.name = "A", .dataset_name = "X.Y"}));
    EXPECT_EQ(messages(validate_step_structure(unnamed)), Texts{"Duplicate DD name in step (unnamed): A"});
}

TEST(ValidateStepStructure, DuplicateAmongManyDds) {
    Step step{.name = "S", .program = "X"};
    // Makes DD0 to DD19, with no repetition so far.
    for (int i = 0; i < 20; ++i)
        step.add_dd(std::make_shared<DDStatement>(DDStatement{.name = "DD" + std::to_string(i), .dataset_name = "X.Y"}));
    // The repeats refer to an early and a late name of the list, and the findings follow the order
    // in which the repeats stand: DD3, then DD19.
    step.add_dd(std::make_shared<DDStatement>(DDStatement{.name = "DD3", .dataset_name = "X.Y"}));
    step.add_dd(std::make_shared<DDStatement>(DDStatement{.name = "DD19", .dataset_name = "X.Y"}));
    EXPECT_EQ(messages(validate_step_structure(step)),
              (Texts{"Duplicate DD name in step S: DD3", "Duplicate DD name in step S: DD19"}));
}

// Expansion joins call and procedure step names with periods, so the limit of eight characters
// holds for each part: "JOBSTEP.CALC.SORT" has 17 characters and passes.
TEST(ValidateStepStructure, QualifiedNamesAreValidWhenEachPartIs) {
    EXPECT_TRUE(validate_step_structure(Step{.name = "CALC.SORT", .program = "SORT"}).empty());
    EXPECT_TRUE(validate_step_structure(Step{.name = "JOBSTEP.CALC.SORT", .program = "SORT"}).empty());
    // A part may be neither empty, at either end or in the middle, nor start with a digit, nor
    // exceed eight characters: TOOLONGNAME has 11. The message quotes the name whole.
    for (const char* bad : {"CALC.", ".SORT", "CALC..SORT", "CALC.1SORT", "TOOLONGNAME.SORT"})
        EXPECT_EQ(messages(validate_step_structure(Step{.name = bad, .program = "X"})),
                  Texts{"Invalid step name '" + std::string(bad) + "': " + NAME_RULE})
            << bad;
}

// ---- temporaries -------------------------------------------------------------------

Texts temporaries(const std::string& steps) {
    // Only the dependency check runs here, so duplicate step names or other faults in the text do
    // not show up in these tests.
    return messages(validate_data_dependencies(*parse("//J JOB\n" + steps)));
}

TEST(ValidateDataDependencies, CreatedThenUsedIsQuiet) {
    EXPECT_EQ(temporaries("//S1 EXEC PGM=X\n//O DD DSN=&&TEMP,DISP=(NEW,PASS)\n"
                          "//S2 EXEC PGM=X\n//I DD DSN=&&TEMP,DISP=(OLD,DELETE)\n"),
              Texts{});
    // One ampersand marks a symbol, not a temporary, so &TEMP is not reported as used but never
    // created.
    EXPECT_EQ(temporaries("//S1 EXEC PGM=X\n//O DD DSN=&TEMP,DISP=SHR\n"), Texts{});
    // A job without steps is accepted and gives no finding.
    EXPECT_TRUE(validate_data_dependencies(Job{}).empty());
}

TEST(ValidateDataDependencies, CreatedAgain) {
    // Each new creation is compared with the latest one: three in a row give S1 and S2, then S2
    // and S3, but no pair S1 and S3.
    EXPECT_EQ(temporaries("//S1 EXEC PGM=X\n//O DD DSN=&&TEMP,DISP=(NEW,PASS)\n"
                          "//S2 EXEC PGM=X\n//O DD DSN=&&TEMP,DISP=(NEW,PASS)\n"
                          "//S3 EXEC PGM=X\n//O DD DSN=&&TEMP,DISP=(NEW,PASS)\n"),
              (Texts{"Temporary dataset &&TEMP created in multiple steps: S1 and S2",
                     "Temporary dataset &&TEMP created in multiple steps: S2 and S3"}));
    // Two creations within one step get a message of their own, as there is no second step to
    // name.
    EXPECT_EQ(temporaries("//S1 EXEC PGM=X\n//O1 DD DSN=&&TEMP,DISP=(NEW,PASS)\n//O2 DD DSN=&&TEMP,DISP=(NEW,PASS)\n"),
              Texts{"Temporary dataset &&TEMP created twice in step S1"});
    // Unnamed steps are labelled by their position in execution order.
    EXPECT_EQ(temporaries("// EXEC PGM=X\n//O DD DSN=&&A,DISP=(NEW,PASS)\n"
                          "// EXEC PGM=X\n//O DD DSN=&&A,DISP=(NEW,PASS)\n"),
              Texts{"Temporary dataset &&A created in multiple steps: Step1 and Step2"});
}

TEST(ValidateDataDependencies, UsedBeforeCreationAndNeverCreated) {
    // &&TEMP is read by two DDs before S2 creates it, and &&NONE by two steps, yet each name is
    // reported once. Names are compared with their case: the creation of &&TEMP in S2 does not
    // cover &&temp in the last step.
    const auto findings = validate_data_dependencies(*parse(
        "//J JOB\n"
        "//S1 EXEC PGM=X\n//I DD DSN=&&TEMP,DISP=(OLD,DELETE)\n//J DD DSN=&&TEMP,DISP=SHR\n"
        "//S2 EXEC PGM=X\n//O DD DSN=&&TEMP,DISP=(NEW,PASS)\n//M DD DSN=&&NONE,DISP=SHR\n"
        "// EXEC PGM=X\n//M DD DSN=&&NONE,DISP=SHR\n//N DD DSN=&&temp,DISP=SHR\n"));
    // Findings follow the first use of each name, whichever of the two faults it has.
    EXPECT_EQ(messages(findings), (Texts{"Temporary dataset &&TEMP used before it is created in step S1",
                                         "Temporary dataset &&NONE used but never created",
                                         "Temporary dataset &&temp used but never created"}));
    for (const auto& finding : findings) EXPECT_EQ(finding.severity, ErrorSeverity::WARNING);
}

TEST(ValidateDataDependencies, CreatedByAnEarlierDdOfTheSameStepIsNoUseBeforeCreation) {
    // The order of the DDs within a step decides: the same creation and use are quiet when the
    // creation stands first and reported when it stands second.
    EXPECT_EQ(temporaries("//S1 EXEC PGM=X\n//O DD DSN=&&P,DISP=(NEW,PASS)\n//I DD DSN=&&P,DISP=(OLD,DELETE)\n"), Texts{});
    EXPECT_EQ(temporaries("//S1 EXEC PGM=X\n//I DD DSN=&&P,DISP=SHR\n//O DD DSN=&&P,DISP=(NEW,PASS)\n"),
              Texts{"Temporary dataset &&P used before it is created in step S1"});
}

TEST(ValidateDataDependencies, OppositeBranchesMayBothCreate) {
    // The steps T and E stand on opposite sides of IF1, so no run reaches both, even though E is
    // nested one block deeper. Step Z runs after either side and does clash; the finding names E,
    // the last creator in the text.
    EXPECT_EQ(temporaries("//S1 EXEC PGM=X\n"
                          "//IF1 IF (S1.RC = 0) THEN\n"
                          "//T EXEC PGM=X\n//O DD DSN=&&T,DISP=(NEW,PASS)\n"
                          "//    ELSE\n"
                          "//IF2 IF (S1.RC = 4) THEN\n"
                          "//E EXEC PGM=X\n//O DD DSN=&&T,DISP=(NEW,PASS)\n"
                          "//    ENDIF\n"
                          "//    ENDIF\n"
                          "//Z EXEC PGM=X\n//O DD DSN=&&T,DISP=(NEW,PASS)\n"),
              Texts{"Temporary dataset &&T created in multiple steps: E and Z"});
}

TEST(ValidateDataDependencies, DeletedTemporaryMayBeCreatedAgain) {
    // An omitted status means NEW, so A creates &&W with DISP=(,PASS). The deletion in B frees the
    // name before C creates it again.
    EXPECT_EQ(temporaries("//A EXEC PGM=X\n//O DD DSN=&&W,DISP=(,PASS)\n"
                          "//B EXEC PGM=X\n//I DD DSN=&&W,DISP=(OLD,DELETE)\n"
                          "//C EXEC PGM=X\n//O DD DSN=&&W,DISP=(NEW,PASS)\n"),
              Texts{});
    // A new temporary without a normal disposition is deleted at the end of its step.
    EXPECT_EQ(temporaries("//A EXEC PGM=X\n//O DD DSN=&&W,DISP=NEW\n//B EXEC PGM=X\n//O DD DSN=&&W,DISP=(NEW,PASS)\n"),
              Texts{});
    // Still passed: created again.
    EXPECT_EQ(temporaries("//A EXEC PGM=X\n//O DD DSN=&&W,DISP=(NEW,PASS)\n"
                          "//B EXEC PGM=X\n//I DD DSN=&&W,DISP=(OLD,PASS)\n"
                          "//C EXEC PGM=X\n//O DD DSN=&&W,DISP=(NEW,PASS)\n"),
              Texts{"Temporary dataset &&W created in multiple steps: A and C"});
}

TEST(ValidateDataDependencies, ModCreatesOrExtends) {
    // A compile procedure called twice: MOD writes the temporary again after
    // its deletion, or adds a member to one still passed.
    const std::string compile = "//C EXEC PGM=ASM\n//LIN DD DSN=&&LOADSET,DISP=(MOD,PASS)\n"
                                "//L EXEC PGM=HEWL\n//LIN DD DSN=&&LOADSET,DISP=(OLD,DELETE)\n"
                                "//MOD DD DSN=&&GOSET(GO),DISP=(MOD,PASS)\n";
    // In the second copy &&LOADSET is made afresh, since step L deleted it, while &&GOSET is still
    // passed and MOD extends it. The step names repeat as well, which this check does not judge.
    EXPECT_EQ(temporaries(compile + compile), Texts{});
}

TEST(ValidateDataDependencies, MemberBelongsToItsTemporary) {
    // The member in parentheses is not part of the name: &&CNTL(CARD) is a use of the &&CNTL that
    // step A made.
    EXPECT_EQ(temporaries("//A EXEC PGM=X\n//O DD DSN=&&CNTL,DISP=(NEW,PASS),SPACE=(TRK,(1,1,1))\n"
                          "//B EXEC PGM=X\n//I DD DSN=&&CNTL(CARD),DISP=(OLD,PASS)\n"),
              Texts{});
    // The finding gives the name without its member, &&LIB for &&LIB(MEM).
    EXPECT_EQ(temporaries("//A EXEC PGM=X\n//I DD DSN=&&LIB(MEM),DISP=SHR\n"),
              Texts{"Temporary dataset &&LIB used but never created"});
}

TEST(ValidateDataDependencies, DeleteOnOnePathLeavesTheTemporaryOnTheOther) {
    // The THEN side deletes &&T and the text stops right after ELSE, so each case below supplies
    // its own ELSE side.
    const std::string before = "//A EXEC PGM=X\n//O DD DSN=&&T,DISP=(NEW,PASS)\n//    IF (A.RC = 0) THEN\n"
                               "//T EXEC PGM=X\n//I DD DSN=&&T,DISP=(OLD,DELETE)\n//    ELSE\n";
    const std::string after = "//    ENDIF\n//Z EXEC PGM=X\n//O DD DSN=&&T,DISP=(NEW,PASS)\n";
    // A is named, not T or E, because it is the step whose temporary may still exist when Z runs.
    const Texts found{"Temporary dataset &&T created in multiple steps: A and Z"};
    EXPECT_EQ(temporaries(before + "//E EXEC PGM=X\n//I DD DSN=&&T,DISP=(OLD,PASS)\n" + after), found);
    // An ELSE side that does not touch &&T keeps it just as one that passes it on: with A.RC not
    // 0, it still exists at Z.
    EXPECT_EQ(temporaries(before + "//E EXEC PGM=X\n" + after), found);
    // With a deletion on both sides the name is free on either path, so Z may create it.
    EXPECT_EQ(temporaries(before + "//E EXEC PGM=X\n//I DD DSN=&&T,DISP=(OLD,DELETE)\n" + after), Texts{});
}

// The reference *.A.W stands for DD W of step A and so for &&W. The disposition of the DD that
// holds the reference then decides what becomes of the temporary.
TEST(ValidateDataDependencies, BackwardReferenceNamesTheTemporary) {
    // Deleted through the reference: created again without a finding.
    EXPECT_EQ(temporaries("//A EXEC PGM=X\n//W DD DSN=&&W,DISP=(NEW,PASS)\n"
                          "//B EXEC PGM=X\n//I DD DSN=*.A.W,DISP=(OLD,DELETE)\n"
                          "//C EXEC PGM=X\n//W DD DSN=&&W,DISP=(NEW,PASS)\n"
                          "//D EXEC PGM=X\n//I DD DSN=*.C.W,DISP=(OLD,DELETE)\n"),
              Texts{});
    // Passed on through the reference: still there when created again.
    EXPECT_EQ(temporaries("//A EXEC PGM=X\n//W DD DSN=&&W,DISP=(NEW,PASS)\n"
                          "//B EXEC PGM=X\n//I DD DSN=*.A.W,DISP=(OLD,PASS)\n"
                          "//C EXEC PGM=X\n//W DD DSN=&&W,DISP=(NEW,PASS)\n"),
              Texts{"Temporary dataset &&W created in multiple steps: A and C"});
}

TEST(ValidateDataDependencies, ReferenceToAProcedureStepNamesItsTemporary) {
    // Steps of an expanded procedure are named CALL.PROCSTEP.
    auto step = [](std::string name, std::string dsn, std::string disp) {
        // Each step gets a single DD named SYSLIN, which is the last part of the references below.
        // Building steps by hand gives them expanded names without running an expansion.
        auto s = std::make_shared<Step>(Step{.name = std::move(name), .program = "X"});
        s->add_dd(std::make_shared<DDStatement>(
            DDStatement{.name = "SYSLIN", .dataset_name = std::move(dsn), .disposition = ParamValue(disp)}));
        return s;
    };
    Job job;
    job.add_step(step("C1.ASM", "&&LOADSET", "(NEW,PASS)"));
    // The full path names call, procedure step and DD. The deletion must reach &&LOADSET through
    // it, or C2.ASM would be reported as creating the temporary a second time.
    job.add_step(step("LINK", "*.C1.ASM.SYSLIN", "(OLD,DELETE)"));
    job.add_step(step("C2.ASM", "&&LOADSET", "(NEW,PASS)"));
    // Written without the call name, as inside the procedure: ASM means the step of the same call,
    // C2.ASM, not C1.ASM.
    job.add_step(step("C2.LKED", "*.ASM.SYSLIN", "(OLD,DELETE)"));
    EXPECT_EQ(messages(validate_data_dependencies(job)), Texts{});
}

TEST(ValidateDataDependencies, DummyCreatesNothing) {
    // The DUMMY in step A has a name and DISP=(NEW,PASS) but makes no dataset, so the later use of
    // &&W finds no creator.
    EXPECT_EQ(temporaries("//A EXEC PGM=X\n//W DD DUMMY,DSN=&&W,DISP=(NEW,PASS)\n"
                          "//B EXEC PGM=X\n//I DD DSN=*.A.W,DISP=(OLD,DELETE)\n//J DD DSN=&&W,DISP=OLD\n"),
              Texts{"Temporary dataset &&W used but never created"});
    // Step B is the first real creator, so there is no second creation to report.
    EXPECT_EQ(temporaries("//A EXEC PGM=X\n//W DD DUMMY,DSN=&&W,DISP=(NEW,PASS)\n"
                          "//B EXEC PGM=X\n//W DD DSN=&&W,DISP=(NEW,PASS)\n"),
              Texts{});
}

// ---- OUTPUT references -----------------------------------------------------------

TEST(ValidateOutputReferences, OneWarningPerUnresolvedReference) {
    Job job;
    EXPECT_TRUE(validate_output_references(job).empty());
    // Each entry holds a step name, the OUTPUT name and a line. Both name OUT1, and still each
    // gets its own finding.
    job.unresolved_output_refs = {{"STEP1", "OUT1", 12}, {"", "OUT1", 14}};
    const auto findings = validate_output_references(job);
    // Complete findings are compared here, with type, severity, line and step. An entry without a
    // step name drops "in step" from the message, and the omitted trailing fields of the second
    // finding are empty.
    EXPECT_EQ(findings, (std::vector<ValidationError>{
                            {"OUTPUT=*.OUT1 in step 'STEP1' references an undefined OUTPUT statement",
                             ErrorType::SEMANTIC_ERROR, ErrorSeverity::WARNING, 12, "", "STEP1"},
                            {"OUTPUT=*.OUT1 references an undefined OUTPUT statement", ErrorType::SEMANTIC_ERROR,
                             ErrorSeverity::WARNING, 14}}));
}

// ---- whole job ---------------------------------------------------------------------

TEST(ValidateJobStructure, CleanJobHasNoFinding) {
    EXPECT_TRUE(validate_job_structure(*parse("//MYJOB JOB\n//STEP1 EXEC PGM=IEFBR14\n//DD1 DD DSN=A.B,DISP=SHR\n")).empty());
}

TEST(ValidateJobStructure, FindingsInOrderWithLogLines) {
    // The capture has to exist before the calls whose log lines it is to collect.
    testing::LogCapture capture;
    // Each fault is planted for one expected finding: a job name of ten characters, step A three
    // times with the last inside ELSE, &&T created in A and B, a DD name starting with a digit,
    // and MY.DS read in B before a later step allocates it.
    const auto job = parse(
        "//TOOLONGJOB JOB\n"
        "//A EXEC PGM=X\n"
        "//O DD DSN=&&T,DISP=(NEW,PASS)\n"
        "//B EXEC PGM=X\n"
        "//O DD DSN=&&T,DISP=(NEW,PASS)\n"
        "//D DD DSN=MY.DS,DISP=SHR\n"
        "//A EXEC PGM=X\n"
        "//D DD DSN=MY.DS,DISP=(NEW,CATLG)\n"
        "//IF1 IF (A.RC = 0) THEN\n"
        "//X EXEC PGM=X\n"
        "//    ELSE\n"
        "//A EXEC PGM=Y\n"
        "//1X DD DUMMY\n"
        "//    ENDIF\n");
    const auto findings = validate_job_structure(*job);
    // Order of the checks: job name, duplicate steps, the steps with their DDs, temporaries,
    // dataset lifecycle. The sequence does not follow the lines of the source, as the bad DD of
    // the last step comes before the clash between the first two.
    EXPECT_EQ(messages(findings),
              (Texts{"Invalid job name 'TOOLONGJOB': " + NAME_RULE, "Duplicate step name: A", "Duplicate step name: A",
                     "Invalid DD name '1X': " + NAME_RULE,
                     "Temporary dataset &&T created in multiple steps: A and B",
                     "Dataset 'MY.DS' opened DISP=SHR in step 'B' (DD D) before it is allocated in a later step "
                     "\u2014 verify the dataset exists in the catalog"}));
    // The count in the closing log line must equal the number of findings returned, six here.
    EXPECT_EQ(capture.messages("tarnwick.validators", LogLevel::DEBUG),
              (Texts{"validating structure of job TOOLONGJOB", "validation of job TOOLONGJOB produced 6 finding(s)"}));
}

// A job of everyday idioms, with a compile procedure from its JCLLIB called
// twice without a step name: parsed, expanded, and found clean.
std::shared_ptr<Job> everyday_job() {
    const auto library = testing::test_data_dir() / "checks" / "valid";
    // The base path leads to the directory from which the JCLLIB members are read; the parse
    // helper cannot be used, since it switches external procedures off.
    const auto job = parse_jcl(testing::read_test_data("checks/valid/validjob.jcl"),
                               ParseOptions{.proc_base_path = library});
    return explode_job(*job);
}

TEST(ValidateJobStructure, EverydayIdiomsGiveNoFinding) {
    const auto job = everyday_job();
    // Guards against an empty success: if the procedure steps were not brought in, there would be
    // fewer than 12 steps and a list without findings would prove little.
    ASSERT_EQ(iter_execution_steps(job->steps).size(), 12u);
    EXPECT_EQ(messages(validate_job_structure(*job)), Texts{});
}

TEST(ValidateJobStructure, RealFaultsAreStillFound) {
    // Three lifecycles are broken: MY.DS is cataloged twice with no deletion between, MY.OLD is
    // read in F after E deleted it, and &&NEVER has no creator.
    const auto job = parse(
        "//J JOB\n"
        "//A EXEC PGM=X\n//D DD DSN=MY.DS,DISP=(NEW,CATLG)\n"
        "//B EXEC PGM=X\n//D DD DSN=MY.DS,DISP=(NEW,CATLG)\n"
        "//C EXEC PGM=X\n//D DD DSN=MY.OLD,DISP=(NEW,CATLG)\n"
        "//E EXEC PGM=X\n//D DD DSN=MY.OLD,DISP=(OLD,DELETE)\n"
        "//F EXEC PGM=X\n//D DD DSN=MY.OLD,DISP=SHR\n//T DD DSN=&&NEVER,DISP=(OLD,DELETE)\n");
    // The temporary comes first although it stands on the last line, because temporaries are
    // checked before the dataset lifecycle.
    EXPECT_EQ(messages(validate_job_structure(*job)),
              (Texts{"Temporary dataset &&NEVER used but never created",
                     "Dataset 'MY.DS' allocated with DISP=NEW,CATLG in step 'B' (DD D) but was already cataloged in "
                     "step 'A' without an intervening DELETE or UNCATLG",
                     "Dataset 'MY.OLD' opened in step 'F' (DD D) after being uncataloged in step 'E'"}));
}

// Each finding on a step or a DD names the step and the line of its
// statement, counted in the member the statement was read from.
TEST(ValidateJobStructure, FindingsCarryTheirStepAndLine) {
    // Holds the parts of a finding that say where it belongs, leaving out type and severity. The
    // defaulted comparison lets EXPECT_EQ compare whole lists of them.
    struct Place {
        std::string message;
        // A finding may carry no line, hence the optional.
        std::optional<int> line;
        std::string member;
        std::string step;
        bool operator==(const Place&) const = default;
    };
    auto places = [](const std::vector<ValidationError>& findings) {
        std::vector<Place> out;
        for (const auto& f : findings) out.push_back({f.message, f.line_number, f.source_name, f.step_name});
        return out;
    };
    const auto job = parse(
        "//J JOB\n"
        "//S1 EXEC PGM=X\n"
        "//IN DD DSN=A..B,DISP=SHR\n"
        "//IN DD DSN=&&T,DISP=SHR\n"
        "//S1 EXEC PGM=X\n");
    EXPECT_EQ(places(validate_job_structure(*job)),
              (std::vector<Place>{{"Duplicate step name: S1", 5, "", "S1"},
                                  {"Duplicate DD name in step S1: IN", 4, "", "S1"},
                                  {"Invalid dataset name 'A..B'", 3, "", "S1"},
                                  {"Temporary dataset &&T used but never created", 4, "", "S1"}}));
    // A statement read from a procedure member counts its line there.
    Step step{.program = "X", .line_number = 2, .source_name = "MYPROC"};
    // The DD has a line of its own, 7 against 2 for its step, so the test can tell which of the
    // two a finding was taken from.
    step.add_dd(std::make_shared<DDStatement>(
        DDStatement{.name = "1X", .dataset_name = "A.B", .line_number = 7, .source_name = "MYPROC"}));
    EXPECT_EQ(places(validate_step_structure(step)),
              (std::vector<Place>{{"Invalid DD name '1X': " + NAME_RULE, 7, "MYPROC", ""}}));
    step.program.reset();
    EXPECT_EQ(places(validate_step_structure(step)).front(),
              (Place{"Step (unnamed) must specify a program (PGM=) or procedure", 2, "MYPROC", ""}));
}

TEST(ValidateJobStructure, StepsOfUnnamedCallsAreNoDuplicates) {
    Job job;
    job.name = "J";
    // The six steps are marked as expanded, but just S1.C is reported. The prefix PROC stands for
    // a call without a step name, so equal names under it may come from different calls, at one
    // level or nested; S1 is a real name and its repetition counts.
    for (const char* name : {"PROC.C", "PROC.C", "PROC.INNER.C", "PROC.INNER.C", "S1.C", "S1.C"})
        job.add_step(std::make_shared<Step>(Step{.name = name, .program = "X", .is_exploded = true}));
    // Two steps without a name are not duplicates of each other.
    job.add_step(std::make_shared<Step>(Step{.program = "X"}));
    job.add_step(std::make_shared<Step>(Step{.program = "X"}));
    // A step the user named PROC, not made by expansion, is judged as written.
    job.add_step(std::make_shared<Step>(Step{.name = "PROC", .program = "X"}));
    // These two have the bare name PROC and no expansion mark, so the exemption for unnamed calls
    // does not cover them.
    job.add_step(std::make_shared<Step>(Step{.name = "PROC", .program = "X"}));
    EXPECT_EQ(messages(validate_job_structure(job)), (Texts{"Duplicate step name: S1.C", "Duplicate step name: PROC"}));
}

TEST(ValidateJobStructure, DeeplyNestedHandBuiltJob) {
    // Blocks nested far deeper than a parse allows: every walk keeps its own stack.
    constexpr int DEPTH = 100000;
    Job job;
    job.name = "DEEP";
    // The DD name follows from the dataset: T for a temporary and D otherwise, which is where "(DD
    // D)" in the expected message comes from.
    const auto dd = [](const char* dsn, const char* disp) {
        return std::make_shared<DDStatement>(
            DDStatement{.name = dsn[0] == '&' ? "T" : "D", .dataset_name = dsn, .disposition = ParamValue(disp)});
    };
    // Stands in front of the blocks, so its datasets exist on the path that leads to the innermost
    // step.
    auto first = std::make_shared<Step>(Step{.name = "A", .program = "X"});
    first->add_dd(dd("MY.DS", "(NEW,CATLG)"));
    first->add_dd(dd("&&T", "(NEW,PASS)"));
    job.add_step(first);
    // Points at the list that receives the next entry. It stays valid while the nesting grows,
    // since each list lives in a block that its parent list owns.
    StepList* list = &job.steps;
    for (int i = 0; i < DEPTH; ++i) {
        auto block = std::make_shared<ConditionalBlock>();
        list->push_back(block);
        // Even rounds go on in THEN and odd ones in ELSE, so the walks must get through both kinds
        // of branch.
        list = i % 2 ? &block->else_steps : &block->then_steps;
    }
    auto inner = std::make_shared<Step>(Step{.name = "Z", .program = "X"});
    inner->add_dd(dd("MY.DS", "(NEW,CATLG)"));
    inner->add_dd(dd("&&T", "(NEW,PASS)"));
    list->push_back(inner);
    // Step Z can run after A however deep it lies, so both the temporary and the cataloged dataset
    // are reported, as they would be in a flat job.
    EXPECT_EQ(messages(validate_job_structure(job)),
              (Texts{"Temporary dataset &&T created in multiple steps: A and Z",
                     "Dataset 'MY.DS' allocated with DISP=NEW,CATLG in step 'Z' (DD D) but was already cataloged in "
                     "step 'A' without an intervening DELETE or UNCATLG"}));
    // Unwinding the blocks one by one spares the destructors a deep recursion.
    while (!job.steps.empty()) {
        // Collects the entries one level down. It holds them before the outer blocks go, so
        // releasing a block does not release the chain below it.
        StepList rest;
        for (const auto& entry : job.steps)
            if (const auto* block = std::get_if<std::shared_ptr<ConditionalBlock>>(&entry)) {
                for (auto* branch : {&(*block)->then_steps, &(*block)->else_steps})
                    rest.insert(rest.end(), branch->begin(), branch->end());
                (*block)->then_steps.clear();
                (*block)->else_steps.clear();
            }
        // Drops one level in each round. The last round finds only step Z, collects nothing and
        // ends the loop, so the blocks are gone before the job's own destructor runs.
        job.steps = std::move(rest);
    }
}

TEST(ValidateJobStructure, JobWithoutNameOrSteps) {
    Job job;
    job.line_number = 1;
    // A bad job name does not end the check: the missing steps are reported as well. An empty name
    // is quoted as ''.
    EXPECT_EQ(messages(validate_job_structure(job)),
              (Texts{"Invalid job name '': " + NAME_RULE, "Job must contain at least one execution step"}));
    EXPECT_EQ(validate_job_structure(job)[1].error_type, ErrorType::STRUCTURE_ERROR);
    // An IF block alone is a step list that is not empty.
    EXPECT_TRUE(validate_job_structure(*parse("//J JOB\n//IF1 IF (RC = 0) THEN\n//    ENDIF\n")).empty());
}

TEST(ValidateJobStructure, ProcedureOnlySourceIsJudgedByItsSteps) {
    testing::LogCapture capture;
    // There is no JOB statement and no call, only a procedure. Its steps are judged in place of
    // job steps: BAD1STEPX has nine characters and is reported, while the absent job name and the
    // empty step list are not.
    const auto job = parse(
        "//MYPROC PROC\n"
        "//GOOD EXEC PGM=IEFBR14\n"
        "//BAD1STEPX EXEC PGM=IEFBR14\n"
        "//       PEND\n");
    // Makes sure that the finding can only come from the procedure's steps.
    ASSERT_TRUE(job->steps.empty());
    EXPECT_EQ(messages(validate_job_structure(*job)), Texts{"Invalid step name 'BAD1STEPX': " + NAME_RULE});
    // Only the opening log line is checked; it labels a job without a name as "(unnamed)".
    EXPECT_EQ(capture.messages("tarnwick.validators", LogLevel::DEBUG).front(), "validating structure of job (unnamed)");
}

}  // namespace
}  // namespace tarnwick
