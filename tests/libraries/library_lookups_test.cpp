// Library lookups through the whole road: many different member names over
// many libraries, and library members that do not parse.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "road_parser.hpp"
#include "support/test_paths.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/libraries/member_source.hpp"
#include "tarnwick/libraries/proc_source.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/parse.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// ---- many names over many libraries -----------------------------------------

// `libraries` library directories LIB1 .. LIBn, each holding a few members,
// and the JCLLIB statement that names them all.
std::string write_libraries(const TempDir& dir, int libraries) {
    std::string jcllib = "//LIBS JCLLIB ORDER=(";
    for (int i = 1; i <= libraries; ++i) {
        const std::string library = "LIB" + std::to_string(i);
        for (int k = 0; k < 3; ++k)
            dir.write(library + "/OTHER" + std::to_string(k) + ".jcl", "//OTHER PROC\n//S EXEC PGM=X\n");
        jcllib += library + (i < libraries ? "," : ")\n");
    }
    return jcllib;
}

struct LookupShape {
    const char* label;
    int libraries;
    int missing_includes;  // INCLUDEs of different members no library holds
    int found_includes;    // INCLUDEs of different members held by the last library only
    int missing_calls;     // calls of different procedures no library holds
};

class LookupShapes : public ::testing::TestWithParam<LookupShape> {};

// Each new name once cost a probe of every spelling in every library; the
// directories are listed once and the names looked up in the listings.
TEST_P(LookupShapes, EveryNameIsAnsweredFromTheListings) {
    const LookupShape& shape = GetParam();
    TempDir dir;
    std::string text = "//J JOB\n" + write_libraries(dir, shape.libraries);
    for (int i = 0; i < shape.missing_includes; ++i) text += "// INCLUDE MEMBER=NO" + std::to_string(i) + "\n";
    const std::string last = "LIB" + std::to_string(shape.libraries);
    for (int i = 0; i < shape.found_includes; ++i) {
        dir.write(last + "/M" + std::to_string(i) + ".jcl", "//D" + std::to_string(i) + " DD DUMMY\n");
        if (i == 0) text += "//S EXEC PGM=X\n";
        text += "// INCLUDE MEMBER=M" + std::to_string(i) + "\n";
    }
    for (int i = 0; i < shape.missing_calls; ++i) text += "//C" + std::to_string(i) + " EXEC NP" + std::to_string(i) + "\n";

    const auto job = parse_jcl(text, ParseOptions{.proc_base_path = dir.path()});
    EXPECT_EQ(job->warnings.size(), static_cast<std::size_t>(shape.missing_includes));
    if (shape.found_includes > 0) {
        EXPECT_EQ(job->steps.size(), 1u + shape.missing_calls);
    }
    const auto expanded = explode_job(*job, {.keep_unavailable_calls = true});
    EXPECT_EQ(expanded->warnings.size(), static_cast<std::size_t>(shape.missing_includes + shape.missing_calls));
    if (shape.found_includes > 0) {
        EXPECT_EQ(std::get<std::shared_ptr<Step>>(job->steps.front())->dd_statements.size(),
                  static_cast<std::size_t>(shape.found_includes));
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, LookupShapes,
                         ::testing::Values(LookupShape{"MissingMembersFifteenLibraries", 15, 3800, 0, 0},
                                           LookupShape{"MissingMembersFourHundredLibraries", 400, 200, 0, 0},
                                           LookupShape{"MembersInTheLastLibrary", 15, 0, 2333, 0},
                                           LookupShape{"MissingProcedures", 15, 0, 0, 2500}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- what a listing promises ---------------------------------------------------

// Library LIB under the base, holding the INCLUDE member INC and the
// procedures FIRST and SECOND, read by a member loader and a procedure loader
// that share one parse's listings.
class SharedListings : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("base/LIB/INC.jcl", "//D1 DD DUMMY\n");
        dir.write("base/LIB/FIRST.jcl", "//FIRST PROC\n//S EXEC PGM=ONE\n// PEND\n");
        dir.write("base/LIB/SECOND.jcl", "//SECOND PROC\n//S EXEC PGM=TWO\n// PEND\n");
        // Lists LIB for both loaders.
        ASSERT_TRUE(members.load_member("INC", {"LIB"}));
        ASSERT_TRUE(procedures.load_procedure("FIRST", {"LIB"}));
    }

    fs::path base() const { return dir.path() / "base"; }

    TempDir dir;
    std::shared_ptr<detail::LibraryListings> listings = std::make_shared<detail::LibraryListings>();
    JCLLIBMemberLoader members{base(), listings};
    JCLLIBProcedureLoader procedures{base(), parse_jcl("//J JOB\n")->_member_parser, listings};
};

// A directory is listed once: a member or procedure written into it afterwards
// is not seen by loaders of the same listings, and is by new ones.
TEST_F(SharedListings, MemberAddedAfterTheListingIsNotSeen) {
    dir.write("base/LIB/LATE.jcl", "//LATE PROC\n//S EXEC PGM=LATE\n// PEND\n");
    EXPECT_EQ(members.load_member("LATE", {"LIB"}), std::nullopt);
    EXPECT_EQ(procedures.load_procedure("LATE", {"LIB"}), nullptr);
    EXPECT_TRUE(JCLLIBMemberLoader(base()).load_member("LATE", {"LIB"}));
    EXPECT_TRUE(JCLLIBProcedureLoader(base(), parse_jcl("//J JOB\n")->_member_parser).load_procedure("LATE", {"LIB"}));
}

// The listing spares lookups, never the checks of the file read: a library
// directory swapped, after it was listed, for a link that leaves the base is
// not followed, though the names it lists are found behind the link.
TEST_F(SharedListings, LibrarySwappedForALinkLeavingTheBaseIsNotFollowed) {
    dir.write("outside/INC.jcl", "//LEAKED DD DSN=OUTSIDE.SECRET,DISP=SHR\n");
    dir.write("outside/SECOND.jcl", "//SECOND PROC\n//S EXEC PGM=LEAKED\n// PEND\n");
    fs::rename(base() / "LIB", dir.path() / "old");
    fs::create_directory_symlink(dir.path() / "outside", base() / "LIB");

    EXPECT_EQ(members.load_member("INC", {"LIB"}), std::nullopt);
    EXPECT_EQ(procedures.load_procedure("SECOND", {"LIB"}), nullptr);
}

// ---- members that do not parse ------------------------------------------------

constexpr const char* UNMATCHED = "Unmatched parentheses in parameter: ";

struct MemberErrorCase {
    const char* label;
    std::vector<std::pair<std::string, std::string>> members;  // in library MY.PROCS
    std::string job;
    std::string message_start;
    int line;
};

class MemberSyntaxErrors : public ::testing::TestWithParam<MemberErrorCase> {};

// The strict reader's error names the member and the member's line, and
// carries that line.
TEST_P(MemberSyntaxErrors, NameTheMemberAndItsLine) {
    const MemberErrorCase& c = GetParam();
    TempDir dir;
    for (const auto& [name, text] : c.members) dir.write("MY.PROCS/" + name + ".jcl", text);
    try {
        parse_jcl("//J JOB\n//LIBS JCLLIB ORDER=(MY.PROCS)\n" + c.job,
                  ParseOptions{.strict_mode = true, .proc_base_path = dir.path()});
        FAIL() << "no error";
    } catch (const JCLSyntaxError& error) {
        EXPECT_TRUE(error.message().starts_with(c.message_start)) << error.message();
        EXPECT_EQ(error.line_number(), c.line);
        EXPECT_TRUE(error.column_number().has_value());
    }
}

const std::pair<std::string, std::string> BAD_PROCEDURE{"BADP", "//BADP PROC\n//S1 EXEC PGM=X,PARM=(A,B\n// PEND\n"};
const std::pair<std::string, std::string> BAD_INCLUDE{"BADI", "//* FIRST\n//D1 DD DSN=(A\n"};

INSTANTIATE_TEST_SUITE_P(
    Members, MemberSyntaxErrors,
    ::testing::Values(
        MemberErrorCase{"ProcedureMember", {BAD_PROCEDURE}, "//S1 EXEC BADP\n",
                        std::string("Procedure 'BADP' called at line 3 cannot be used: member 'BADP' of library "
                                    "'MY.PROCS' does not parse: Line 2 of BADP: ") +
                            UNMATCHED,
                        2},
        MemberErrorCase{"IncludeMemberOfTheJob", {BAD_INCLUDE}, "//S1 EXEC PGM=X\n// INCLUDE MEMBER=BADI\n",
                        std::string("Line 2 of BADI: ") + UNMATCHED, 2},
        MemberErrorCase{"IncludeMemberOfAProcedure",
                        {BAD_INCLUDE, {"INCP", "//INCP PROC\n//S1 EXEC PGM=X\n// INCLUDE MEMBER=BADI\n// PEND\n"}},
                        "//S1 EXEC INCP\n",
                        std::string("Procedure 'INCP' called at line 3 cannot be used: member 'INCP' of library "
                                    "'MY.PROCS' does not parse: Line 2 of BADI: ") +
                            UNMATCHED,
                        2}),
    [](const auto& info) { return std::string(info.param.label); });

class MemberThatDoesNotParse : public ::testing::Test {
protected:
    void SetUp() override { dir.write("MY.PROCS/BADP.jcl", BAD_PROCEDURE.second); }

    static constexpr const char* CAUSE =
        "member 'BADP' of library 'MY.PROCS' does not parse: Line 2 of BADP: Unmatched parentheses in parameter: ";
    TempDir dir;
};

// Expansion names the member too: in the error it raises, and in the warning
// of a call it keeps; a member no library holds stays "not found".
TEST_F(MemberThatDoesNotParse, ExpansionNamesTheMember) {
    const auto job = parse_jcl("//J JOB\n//LIBS JCLLIB ORDER=(MY.PROCS)\n//S1 EXEC BADP\n//S2 EXEC GONE\n",
                               ParseOptions{.proc_base_path = dir.path()});
    try {
        explode_job(*job);
        ADD_FAILURE() << "no error";
    } catch (const JCLSyntaxError& error) {
        EXPECT_TRUE(error.message().starts_with(std::string("Procedure 'BADP' called at line 3 cannot be used: ") +
                                                CAUSE))
            << error.message();
        EXPECT_EQ(error.line_number(), 2);
    }
    const auto expanded = explode_job(*job, {.keep_unavailable_calls = true});
    ASSERT_EQ(expanded->warnings.size(), 2u);
    const std::string kept = "Line 3: Step S1: procedure BADP is not available; the call is not expanded (";
    EXPECT_TRUE(expanded->warnings[0].starts_with(kept + CAUSE)) << expanded->warnings[0];
    EXPECT_EQ(expanded->warnings[1], "Line 4: Step S2: procedure GONE is not available; the call is not expanded");

    const auto missing = parse_jcl("//J JOB\n//LIBS JCLLIB ORDER=(MY.PROCS)\n//S2 EXEC GONE\n",
                                   ParseOptions{.proc_base_path = dir.path()});
    EXPECT_THROW(explode_job(*missing), ProcedureNotFoundError);
}

// A text held in memory that does not parse, from the caller's source.
TEST_F(MemberThatDoesNotParse, TextHeldInMemoryIsNamed) {
    const auto job = parse_jcl("//J JOB\n//S1 EXEC BADP\n");
    const auto source = std::make_shared<DictProcedureLoader>(
        OrderedMap<std::string, std::string>{{"badp", BAD_PROCEDURE.second}}, job->_member_parser);
    try {
        explode_job(*job, {.proc_source = source});
        ADD_FAILURE() << "no error";
    } catch (const JCLSyntaxError& error) {
        EXPECT_TRUE(error.message().starts_with("Procedure 'BADP' called at line 2 cannot be used: procedure text "
                                                "'BADP' does not parse: Line 2 of BADP: "))
            << error.message();
    }
}

}  // namespace
}  // namespace tarnwick
