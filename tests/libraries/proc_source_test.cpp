/*
 * Exercises the loaders that turn a procedure name and a list of library names into a parsed
 * Procedure: in-stream objects, in-memory texts, library directories, and the chain that asks them
 * in order and caches hits. Lookups report a miss as a null pointer, so most checks compare
 * pointers for cache identity or compare the first step's program to tell which source answered.
 * Small fakes count or throw to show how far the chain went, and captured log lines show which
 * loader resolved a name or why a member was dropped. Later tests pass a WorkBudget through the
 * loaders to check nesting limits and cost accounting, and the last one runs against a corpus of
 * sample libraries when it is present.
 */
#include "tarnwick/libraries/proc_source.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "env_guard.hpp"
#include "road_parser.hpp"
#include "support/log_capture.hpp"
#include "support/test_paths.hpp"
#include "tarnwick/model/errors.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::EnvGuard;
using testing::LogCapture;
using testing::parse_member;
using testing::TempDir;

// Captured messages are filtered by this logger name and a level, so output from other loggers
// does not disturb the exact-match checks below.
constexpr const char* LOGGER = "tarnwick.proc_source";
// Sets the name and leaves the other fields at their defaults. That is enough for tests that
// compare the returned pointer and do not look at the steps.
std::shared_ptr<Procedure> make_procedure(const std::string& name) {
    return std::make_shared<Procedure>(Procedure{.name = name});
}

// A member whose one step runs `program`, so that a test can tell which file was read.
std::string member(const std::string& name, const std::string& program) {
    // For example, member("P", "X") gives three lines: "//P PROC", "//S1 EXEC PGM=X" and "//
    // PEND".
    return "//" + name + " PROC\n//S1 EXEC PGM=" + program + "\n// PEND\n";
}

std::optional<std::string> first_program(const std::shared_ptr<Procedure>& procedure) {
    // A miss becomes std::nullopt, so hits and misses can be checked with one comparison. A
    // procedure that was found must have at least one execution step, because at(0) throws on an
    // empty list.
    if (!procedure) return std::nullopt;
    return iter_execution_steps(procedure->steps).at(0)->program;
}

// A procedure source that counts its requests and answers from a fixed table.
class CountingLoader : public ProcedureLoader {
public:
    // The lookup is exact in case and ignores both the libraries and the budget, so a changed call
    // count comes from the caller's caching and not from anything decided here.
    std::shared_ptr<Procedure> load_procedure(std::string_view name, const std::vector<std::string>&, WorkBudget*) override {
        // Counted before the lookup, so that requests ending in a miss are included.
        ++calls;
        auto it = procedures.find(std::string(name));
        return it == procedures.end() ? nullptr : it->second;
    }
    // Public so that a test can add an entry after the chain is built and see whether a previous
    // miss is asked again.
    std::map<std::string, std::shared_ptr<Procedure>> procedures;
    int calls = 0;
};

// ---- in-stream procedures and the chain -------------------------------------

TEST(InlineProcedureLoader, IndexesByUpperCasedNameLaterWins) {
    const auto lower = make_procedure("abc");
    const auto upper = make_procedure("ABC");
    // The two names differ in case alone and so collide in the index; the second one, "ABC", is
    // expected to win for any spelling.
    std::vector<std::shared_ptr<Procedure>> procedures{lower, upper};
    InlineProcedureLoader loader(procedures);
    // Added after the loader was built. The index was made from the list as it stood then, so
    // "LATE" stays unknown.
    procedures.push_back(make_procedure("LATE"));
    EXPECT_EQ(loader.load_procedure("Abc"), upper);
    // In-stream procedures belong to no library, so naming one does not change the answer.
    EXPECT_EQ(loader.load_procedure("abc", {"ANY.LIB"}), upper);
    EXPECT_EQ(loader.load_procedure("LATE"), nullptr);
    EXPECT_TRUE(loader.has_procedure("ABC"));
    EXPECT_FALSE(loader.has_procedure("XYZ"));
}

TEST(CompositeProcedureLoader, FirstHitIsCachedAndLoggedOnce) {
    const auto abc = make_procedure("ABC");
    auto counting = std::make_shared<CountingLoader>();
    // The in-stream loader stands first and can answer, so the counting loader behind it must not
    // be asked at all.
    CompositeProcedureLoader chain({std::make_shared<InlineProcedureLoader>(std::vector{abc}), counting});
    LogCapture capture;
    EXPECT_EQ(chain.load_procedure("abc"), abc);
    EXPECT_EQ(chain.load_procedure("abc"), abc);
    // Both spellings share one cache entry. The single log line quotes 'abc', the spelling of the
    // request that really ran through the chain.
    EXPECT_EQ(chain.load_procedure("ABC"), abc);
    EXPECT_EQ(counting->calls, 0);
    EXPECT_EQ(capture.messages(LOGGER, LogLevel::DEBUG),
              std::vector<std::string>{"resolved procedure 'abc' via InlineProcedureLoader"});
}

TEST(CompositeProcedureLoader, CacheKeyIsNameAndLibrariesInOrder) {
    auto counting = std::make_shared<CountingLoader>();
    counting->procedures["P"] = make_procedure("P");
    CompositeProcedureLoader chain({counting});
    LogCapture capture;
    chain.load_procedure("P");
    // An omitted library list and an empty one form the same key, so this call is served from the
    // cache and the count stays at 1.
    chain.load_procedure("P", {});
    EXPECT_EQ(counting->calls, 1);
    chain.load_procedure("P", {"A", "B"});
    chain.load_procedure("P", {"A", "B"});
    EXPECT_EQ(counting->calls, 2);
    // The same two names in another order are another key, since search order can decide which
    // library supplies the member.
    chain.load_procedure("P", {"B", "A"});
    EXPECT_EQ(counting->calls, 3);
    // The message carries the loader's bare class name, without the namespaces around it.
    EXPECT_EQ(capture.messages(LOGGER, LogLevel::DEBUG).at(0), "resolved procedure 'P' via CountingLoader");
    // A list is known by its names, not by the vector that holds them: an
    // earlier list comes back from the cache, one changed in place does not.
    std::vector<std::string> libraries{"A", "B"};
    chain.load_procedure("P", libraries);
    EXPECT_EQ(counting->calls, 3);
    // The key is now P with A and C, which was not requested before, so the count goes from 3 to
    // 4.
    libraries[1] = "C";
    chain.load_procedure("P", libraries);
    EXPECT_EQ(counting->calls, 4);
}

TEST(CompositeProcedureLoader, MissesAreNotCachedAndLoggedEachTime) {
    auto first = std::make_shared<CountingLoader>();
    auto second = std::make_shared<CountingLoader>();
    // Neither loader knows the name, so each of the three requests walks the whole chain and both
    // counters reach 3. A cached miss would leave them lower.
    CompositeProcedureLoader chain({first, second});
    LogCapture capture;
    EXPECT_EQ(chain.load_procedure("NOPE"), nullptr);
    EXPECT_EQ(chain.load_procedure("NOPE", {}), nullptr);
    EXPECT_EQ(chain.load_procedure("nope", {"A.B", "C"}), nullptr);
    EXPECT_EQ(first->calls, 3);
    EXPECT_EQ(second->calls, 3);
    // An empty list prints as None, and a filled one as a bracketed list of quoted names. The
    // procedure name appears in the case the caller used.
    EXPECT_EQ(capture.messages(LOGGER, LogLevel::DEBUG),
              (std::vector<std::string>{"procedure 'NOPE' not found in any loader (libraries=None)",
                                        "procedure 'NOPE' not found in any loader (libraries=None)",
                                        "procedure 'nope' not found in any loader (libraries=['A.B', 'C'])"}));
    // Found once it becomes available.
    second->procedures["NOPE"] = make_procedure("NOPE");
    EXPECT_NE(chain.load_procedure("NOPE"), nullptr);
}

TEST(CompositeProcedureLoader, HasProcedureFillsTheCache) {
    auto counting = std::make_shared<CountingLoader>();
    counting->procedures["P"] = make_procedure("P");
    CompositeProcedureLoader chain({counting});
    // The check loads the procedure to answer and keeps the result, which is why the counter is
    // already at 1 before the load below.
    EXPECT_TRUE(chain.has_procedure("P"));
    // Capture starts after the resolving call has logged, so an empty capture shows that the
    // cached answer logs nothing.
    LogCapture capture;
    EXPECT_EQ(chain.load_procedure("p"), counting->procedures["P"]);
    EXPECT_EQ(counting->calls, 1);
    EXPECT_TRUE(capture.lines().empty());
}

TEST(CompositeProcedureLoader, LoaderErrorsPassThroughAndStopTheChain) {
    // Stands for a source that fails outright, as opposed to one that returns null for a name it
    // does not have.
    struct Throwing : ProcedureLoader {
        std::shared_ptr<Procedure> load_procedure(std::string_view, const std::vector<std::string>&, WorkBudget*) override {
            throw std::runtime_error("broken source");
        }
    };
    auto after = std::make_shared<CountingLoader>();
    after->procedures["P"] = make_procedure("P");
    CompositeProcedureLoader chain({std::make_shared<Throwing>(), after});
    EXPECT_THROW(chain.load_procedure("P"), std::runtime_error);
    // An exception is not treated as a miss: the chain lets it out and does not go on to the next
    // loader, even though that one has the procedure.
    EXPECT_EQ(after->calls, 0);
    // Alone in a chain the second loader does answer, so the zero count above is due to the
    // exception and not to a lacking entry.
    EXPECT_EQ(CompositeProcedureLoader({after}).load_procedure("P"), after->procedures["P"]);
}

// The chain is fixed once built: nothing may change it while threads share it.
static_assert(!std::is_assignable_v<decltype((std::declval<CompositeProcedureLoader&>().loaders)),
                                    std::vector<std::shared_ptr<ProcedureLoader>>>);

// ---- member parsing ----------------------------------------------------------

TEST(BuildProcedureFromContent, TakesTheNamedProcedureOrWrapsSteps) {
    // The requested name is matched without regard to case, and the result carries the name from
    // the PROC statement, not the spelling of the request.
    const auto procedure = _build_procedure_from_content("//MYPROC PROC A=1\n//S1 EXEC PGM=X\n", "myproc", parse_member);
    ASSERT_NE(procedure, nullptr);
    EXPECT_EQ(procedure->name, "MYPROC");
    EXPECT_TRUE(procedure->is_external);
    EXPECT_EQ(procedure->parameters.size(), 1u);
    // Lines count in the member (not after the JOB line the parse puts in
    // front), and every statement names the member it comes from.
    EXPECT_EQ(procedure->line_number, 1);
    const auto step = iter_execution_steps(procedure->steps).at(0);
    EXPECT_EQ(step->line_number, 2);
    EXPECT_EQ(step->source_name, "MYPROC");
    EXPECT_TRUE(step->as_written_in_procedure());

    // A PROC statement with another name makes the whole text a miss. The steps are not wrapped
    // under the requested name, as they would be without any PROC.
    EXPECT_EQ(_build_procedure_from_content("//MYPROC PROC A=1\n//S1 EXEC PGM=X\n", "OTHER", parse_member), nullptr);

    // A matching PROC with no steps is still a procedure. Callers must therefore tell a null
    // result from an empty step list.
    const auto empty = _build_procedure_from_content("//MYPROC PROC\n", "MYPROC", parse_member);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->steps.empty());

    // Without a PROC statement the steps are wrapped in a procedure made for the request. It keeps
    // the name as asked, "Xyz", and has line number 0 because no statement in the text defines it,
    // while the source name on its steps is upper-cased to "XYZ".
    const auto wrapped = _build_procedure_from_content("//S1 EXEC PGM=A\n//S2 EXEC PGM=B\n", "Xyz", parse_member);
    ASSERT_NE(wrapped, nullptr);
    EXPECT_EQ(wrapped->name, "Xyz");
    EXPECT_TRUE(wrapped->parameters.empty());
    EXPECT_EQ(wrapped->line_number, 0);
    EXPECT_TRUE(wrapped->is_external);
    EXPECT_EQ(wrapped->steps.size(), 2u);
    EXPECT_EQ(iter_execution_steps(wrapped->steps).at(1)->line_number, 2);
    EXPECT_EQ(iter_execution_steps(wrapped->steps).at(1)->source_name, "XYZ");
    // A member without a PROC statement is a procedure's body too.
    EXPECT_TRUE(iter_execution_steps(wrapped->steps).at(1)->as_written_in_procedure());

    const auto with_block = _build_procedure_from_content(
        "//P PROC\n// IF RC = 0 THEN\n//S1 EXEC PGM=X\n//D1 DD DSN=A,DISP=SHR\n//S1.IN DD DUMMY\n// ENDIF\n", "P",
        parse_member);
    ASSERT_NE(with_block, nullptr);
    // std::get throws if the first entry is not a conditional block, which fails the test here and
    // not through a bad access further down.
    const auto& block = std::get<std::shared_ptr<ConditionalBlock>>(with_block->steps.at(0));
    EXPECT_EQ(block->line_number, 2);
    EXPECT_EQ(block->source_name, "P");
    const auto& in_block = std::get<std::shared_ptr<Step>>(block->then_steps.at(0));
    EXPECT_TRUE(in_block->as_written_in_procedure());
    EXPECT_EQ(in_block->dd_statements.at(0)->line_number, 4);
    EXPECT_EQ(in_block->get_dd("IN")->line_number, 5);  // S1.IN after step S1 is its own DD IN
    EXPECT_EQ(in_block->get_dd("IN")->source_name, "P");

    const auto after_set = _build_procedure_from_content("// SET X=1\n//MYPROC PROC\n//S1 EXEC PGM=X\n", "MYPROC", parse_member);
    ASSERT_NE(after_set, nullptr);
    EXPECT_EQ(after_set->line_number, 2);
}

TEST(BuildProcedureFromContent, WholeJobIsNoProcedure) {
    // A JOB statement makes the text a job, and it is refused even though a PROC with the
    // requested name follows inside it.
    EXPECT_EQ(_build_procedure_from_content("//J JOB\n//MYPROC PROC\n//S1 EXEC PGM=X\n", "MYPROC", parse_member), nullptr);
}

TEST(BuildProcedureFromContent, WithoutAParserEveryMemberIsAMiss) {
    const std::string text = member("MYPROC", "X");
    // An empty parser gives a null result instead of a failed call, and the in-memory and
    // directory loaders built on this function behave alike.
    EXPECT_EQ(_build_procedure_from_content(text, "MYPROC", {}), nullptr);
    EXPECT_EQ(DictProcedureLoader({{"MYPROC", text}}, {}).load_procedure("MYPROC"), nullptr);
    TempDir dir;
    dir.write("LIB/MYPROC.jcl", text);
    EXPECT_EQ(JCLLIBProcedureLoader(dir.path()).load_procedure("MYPROC", {"LIB"}), nullptr);
    // The same file is found once a parser is supplied, so the null on the line above does not
    // come from a wrong path.
    EXPECT_NE(JCLLIBProcedureLoader(dir.path(), parse_member).load_procedure("MYPROC", {"LIB"}), nullptr);
}

TEST(BuildProcedureFromContent, ParseErrorsPassThrough) {
    // The EXEC names neither a program nor a procedure. The exception leaves this function
    // unchanged; turning it into a warning and a miss is left to the loaders that call it.
    EXPECT_THROW(_build_procedure_from_content("//MYPROC PROC\n//S1 EXEC\n", "MYPROC", parse_member), JCLSyntaxError);
}

// ---- library directories -------------------------------------------------------

class JCLLIBProcedureLoaderTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture object for each test, so libraries written under
    // this directory belong to one test.
    TempDir dir;
    fs::path base() const { return dir.path(); }
};

TEST_F(JCLLIBProcedureLoaderTest, FileNameCandidatesInOrder) {
    // Each row pits neighbouring candidates against each other. Together they give the order: the
    // upper-case name with an extension, then the name as written with one, then the lower-case
    // name with one, then the bare lower-case name, then the bare upper-case name. Rows whose
    // files differ only in case need a file system that tells them apart.
    struct Case {
        std::vector<std::string> files;  // written in this library, each running its own file name
        const char* lookup;
        std::optional<std::string> chosen;
    } cases[] = {
        {{"MYPROC.jcl", "MyProc.jcl"}, "MyProc", "MYPROC.jcl"},
        {{"MYPROC.JCL", "MyProc.jcl"}, "MyProc", "MYPROC.JCL"},
        {{"MyProc.JCL", "myproc.jcl"}, "MyProc", "MyProc.JCL"},
        {{"myproc.JCL", "myproc"}, "MyProc", "myproc.JCL"},
        {{"myproc", "MYPROC"}, "MyProc", "myproc"},
        {{"MYPROC"}, "MyProc", "MYPROC"},
        {{"MyProc"}, "MyProc", std::nullopt},  // as written without extension is no candidate
        {{"MYPROC.Jcl"}, "MYPROC", std::nullopt},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A library of its own per row keeps files of one row from answering for another.
        const std::string library = "LIB" + std::to_string(n++);
        for (const auto& file : c.files) {
            std::string program = file;
            // The file name doubles as the program name, with dots replaced: "MYPROC.jcl" runs
            // MYPROC_jcl. The expected value below goes through the same replacement, so the two
            // must stay in step.
            std::replace(program.begin(), program.end(), '.', '_');
            dir.write(library + "/" + file, member("MYPROC", program));
        }
        // Hits are cached inside a loader, so a new one per row makes sure the directory is really
        // searched.
        JCLLIBProcedureLoader loader(base(), parse_member);
        // Left empty for rows that expect no file, which matches what first_program returns for a
        // null procedure.
        std::optional<std::string> expected;
        if (c.chosen) {
            expected = *c.chosen;
            std::replace(expected->begin(), expected->end(), '.', '_');
        }
        EXPECT_EQ(first_program(loader.load_procedure(c.lookup, {library})), expected) << library;
    }
}

TEST_F(JCLLIBProcedureLoaderTest, LibrariesInOrderAndFirstFileDecides) {
    // The first candidate in A has a syntax error, and the valid lower-case file beside it must
    // not be used as a substitute. The search moves on to library B, so "NEVER" should not show up
    // as a program.
    dir.write("A/MYPROC.jcl", "//MYPROC PROC\n//S1 EXEC\n");
    dir.write("A/myproc.jcl", member("MYPROC", "NEVER"));
    dir.write("B/MYPROC.jcl", member("MYPROC", "FROMB"));
    // A directory carrying a member's name is passed over, and the next candidate, MYPROC.JCL, is
    // read.
    fs::create_directories(base() / "C/MYPROC.jcl");
    dir.write("C/MYPROC.JCL", member("MYPROC", "FROMC"));

    LogCapture capture;
    JCLLIBProcedureLoader loader(base(), parse_member);
    EXPECT_EQ(first_program(loader.load_procedure("MYPROC", {"A", "B"})), "FROMB");
    // Taken before the lookups below, since the request against A alone meets the broken file
    // again.
    const auto warnings = capture.messages(LOGGER, LogLevel::WARNING);
    ASSERT_EQ(warnings.size(), 1u);
    // The warning names the full file path and the exception type, which is what a reader of the
    // log needs to find the bad member.
    EXPECT_TRUE(warnings[0].starts_with("Failed to load procedure 'MYPROC' from " + (base() / "A/MYPROC.jcl").string() +
                                        ": JCLSyntaxError: "))
        << warnings[0];
    EXPECT_EQ(loader.load_procedure("myproc", {"A"}), nullptr);  // the invalid file decides for A
    EXPECT_EQ(first_program(loader.load_procedure("MYPROC", {"C"})), "FROMC");
    EXPECT_EQ(loader.load_procedure("MYPROC", {"MISSING", "ALSO.MISSING"}), nullptr);
}

TEST_F(JCLLIBProcedureLoaderTest, SearchedLibrariesKeepOnlyLibrariesThatCanAnswer) {
    TempDir outside;
    // This member exists and would parse, so if OUTLINK were kept in the list it would be able to
    // answer for P.
    outside.write("LIB/P.jcl", member("P", "OUTSIDE"));
    dir.write("A/P.jcl", member("P", "FROMA"));
    dir.write("B/Q.jcl", member("Q", "FROMB"));
    fs::create_directory_symlink(base() / "A", base() / "ALIAS");
    fs::create_directory_symlink(outside.path() / "LIB", base() / "OUTLINK");
    // Absent, repeated, aliased and outside libraries: a long JCLLIB list of
    // such names once made every lookup of a new name search them all.
    std::vector<std::string> libraries = {"ABSENT", "A", "ALIAS", "A/.", "A", "OUTLINK", "..", "B"};
    for (int i = 0; i < 200; ++i) libraries.push_back("NONE" + std::to_string(i));

    // No parser is given here, because reducing the list looks at directories and does not read
    // members.
    const std::vector<std::string> searched = JCLLIBProcedureLoader(base()).searched_libraries(libraries);
    // A stays under its first spelling; ALIAS, "A/." and the second A lead to the same directory
    // and are dropped. OUTLINK and ".." leave the base, and ABSENT and the 200 NONE names do not
    // exist.
    EXPECT_EQ(searched, (std::vector<std::string>{"A", "B"}));
    // P lives in A, Q in B and R nowhere, so the shortened list must agree with the full one on
    // hits and on a miss. Both sides use a new loader, so neither is answered by the other's
    // cache.
    for (const char* name : {"P", "Q", "R"})
        EXPECT_EQ(first_program(JCLLIBProcedureLoader(base(), parse_member).load_procedure(name, searched)),
                  first_program(JCLLIBProcedureLoader(base(), parse_member).load_procedure(name, libraries)))
            << name;
}

TEST_F(JCLLIBProcedureLoaderTest, MembersThatYieldNothingAreSilentMisses) {
    // A member that is a job, and one whose PROC has a different name, give null without an
    // exception. Warnings are kept for members that fail to parse.
    dir.write("L/JOBLIKE.jcl", "//J JOB\n//S1 EXEC PGM=X\n");
    dir.write("L/OTHER.jcl", member("DIFFERENT", "X"));
    LogCapture capture;
    JCLLIBProcedureLoader loader(base(), parse_member);
    EXPECT_EQ(loader.load_procedure("JOBLIKE", {"L"}), nullptr);
    EXPECT_EQ(loader.load_procedure("OTHER", {"L"}), nullptr);
    EXPECT_TRUE(capture.messages(LOGGER, LogLevel::WARNING).empty());
}

TEST_F(JCLLIBProcedureLoaderTest, HitsCachedByUpperNameMissesByNameAsWritten) {
    dir.write("PROCS/MyProc.jcl", member("MYPROC", "X"));
    {
        JCLLIBProcedureLoader loader(base(), parse_member);
        // The file has a mixed-case name, so a request spelled exactly "MyProc" is needed to find
        // it. The hit is then stored under the upper-case name.
        const auto found = loader.load_procedure("MyProc", {"PROCS"});
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(loader.load_procedure("MYPROC", {"PROCS"}), found);  // same key: from the cache
        // With the file gone, the answer to the next request can come only from the cache.
        fs::remove(base() / "PROCS/MyProc.jcl");
        EXPECT_EQ(loader.load_procedure("myproc", {"PROCS"}), found);
    }
    dir.write("PROCS/MyProc.jcl", member("MYPROC", "X"));
    {
        JCLLIBProcedureLoader loader(base(), parse_member);
        // Upper-case and lower-case candidates do not match the mixed-case file, so this is a
        // miss. It is remembered for the spelling "MYPROC", which leaves the request for "MyProc"
        // free to search.
        EXPECT_EQ(loader.load_procedure("MYPROC", {"PROCS"}), nullptr);
        // An unrelated earlier miss does not hide the file.
        EXPECT_NE(loader.load_procedure("MyProc", {"PROCS"}), nullptr);
    }
}

TEST_F(JCLLIBProcedureLoaderTest, MissesStayForTheLoaderLifetime) {
    JCLLIBProcedureLoader loader(base(), parse_member);
    EXPECT_EQ(loader.load_procedure("LATE"), nullptr);  // no libraries: nothing searched
    EXPECT_EQ(loader.load_procedure("LATE", {"L"}), nullptr);
    dir.write("L/LATE.jcl", member("LATE", "X"));
    // The file now exists, but this loader remembers the miss from before it was written. A new
    // loader, as in the next check, is needed to see it.
    EXPECT_EQ(loader.load_procedure("LATE", {"L"}), nullptr);
    EXPECT_NE(JCLLIBProcedureLoader(base(), parse_member).load_procedure("LATE", {"L"}), nullptr);
    EXPECT_FALSE(loader.has_procedure("LATE"));
}

TEST_F(JCLLIBProcedureLoaderTest, NeverReadsOutsideItsLibrary) {
    TempDir outside;
    outside.write("ESC.jcl", member("ESC", "OUTSIDE"));
    outside.write("LIB/ESC.jcl", member("ESC", "OUTSIDE"));
    // A path such as "../" plus this name reaches the outside directory when both temporary
    // directories share a parent.
    const std::string out_name = outside.path().filename().string();
    // The library has to exist so that links can be placed in it and so that paths going through
    // "LIB/.." lead somewhere real.
    fs::create_directories(base() / "LIB");
    fs::create_symlink(outside.path() / "ESC.jcl", base() / "LIB/LINK.jcl");
    fs::create_directory_symlink(outside.path() / "LIB", base() / "LINKLIB");
    dir.write("OTHER/SHARED.jcl", member("SHARED", "OTHER"));
    fs::create_symlink(base() / "OTHER/SHARED.jcl", base() / "LIB/SHARED.jcl");

    LogCapture capture;
    JCLLIBProcedureLoader loader(base(), parse_member);
    const std::pair<std::string, std::string> attempts[] = {
        {"LINK", "LIB"},                                // member link out of the library
        {"SHARED", "LIB"},                              // member link into another library
        {"ESC", "LINKLIB"},                             // library link out of the base
        {"ESC", outside.path().string()},               // absolute library
        {"ESC", "../" + out_name},                      // library through ".."
        {"ESC", "LIB/../../" + out_name},               // library through ".." behind a real one
        {"../../" + out_name + "/ESC", "LIB"},          // procedure name through ".."
        {(outside.path() / "ESC").string(), "LIB"},     // absolute procedure name
        {"..", "LIB"},
    };
    for (const auto& [name, library] : attempts)
        EXPECT_EQ(loader.load_procedure(name, {library}), nullptr) << name << " in " << library;
    // The refused paths are plain misses: no warning is logged for them.
    EXPECT_TRUE(capture.messages(LOGGER, LogLevel::WARNING).empty());
    // The same file loads when asked for through the library that holds it, so its refusal through
    // LIB was about the link and not its content. It also shows that a miss is tied to the library
    // as well as the name.
    EXPECT_EQ(first_program(loader.load_procedure("SHARED", {"OTHER"})), "OTHER");
}

TEST_F(JCLLIBProcedureLoaderTest, ListAllProcedures) {
    // A base directory that does not exist gives an empty listing instead of an exception.
    EXPECT_TRUE(JCLLIBProcedureLoader(base() / "missing").list_all_procedures().empty());
    dir.write("LIB/ABC.jcl", "");
    dir.write("LIB/abc.JCL", "");
    dir.write("LIB/ABC", "");
    // Listing accepts the extension in any mix of case, although lookup does not try ".Jcl" as a
    // candidate, so a listed name is not a promise that it can be loaded.
    dir.write("LIB/zed.Jcl", "");
    dir.write("LIB/notes.txt", "");
    // A leading dot does not start an extension in std::filesystem, so this counts as a member
    // without one and is listed as ".HIDDEN".
    dir.write("LIB/.hidden", "");
    fs::create_directories(base() / "LIB/SUB.jcl");
    dir.write("DOCS/readme.md", "");
    dir.write("A.LIB/X.jcl", "");
    dir.write("loose.jcl", "");
    TempDir outside;
    outside.write("OUT/ESC.jcl", "");
    fs::create_directory_symlink(outside.path() / "OUT", base() / "OUTLINK");
    fs::create_symlink(outside.path() / "OUT/ESC.jcl", base() / "LIB/LINKED.jcl");

    // Built without a parser: names are gathered from the directories, and the members are not
    // parsed.
    const auto listing = JCLLIBProcedureLoader(base()).list_all_procedures();
    // Libraries come out in sorted order. DOCS has no member to offer and gets no key, OUTLINK
    // leads out of the base, and loose.jcl lies in the base itself, not in a library.
    EXPECT_EQ(listing.keys(), (std::vector<std::string>{"A.LIB", "LIB"}));
    EXPECT_EQ(listing.at("A.LIB"), std::vector<std::string>{"X"});
    // Names are upper-cased and sorted but not merged, so ABC.jcl, abc.JCL and ABC give three
    // entries. The text file, the directory SUB.jcl and the link to an outside file are left out.
    EXPECT_EQ(listing.at("LIB"), (std::vector<std::string>{".HIDDEN", "ABC", "ABC", "ABC", "ZED"}));
}

TEST_F(JCLLIBProcedureLoaderTest, NameEndingInADotHasAnExtensionAndIsNotListed) {
    // "dot." has the extension ".", which is not ".jcl"; ".x." and "a.b." likewise.
    dir.write("LIB/dot.", "");
    dir.write("LIB/.x.", "");
    dir.write("LIB/a.b.", "");
    // A name with no extension at all is a member. It also gives LIB an entry, so the at() call
    // below has something to find.
    dir.write("LIB/KEPT", "");
    const auto listing = JCLLIBProcedureLoader(base()).list_all_procedures();
    EXPECT_EQ(listing.at("LIB"), std::vector<std::string>{"KEPT"});
}

TEST_F(JCLLIBProcedureLoaderTest, BaseFromEnvironmentThenWorkingDirectory) {
    EnvGuard guard("JCL_PROCLIB_PATH");
    ::setenv("JCL_PROCLIB_PATH", base().c_str(), 1);
    dir.write("L/P.jcl", member("P", "X"));
    // With std::nullopt as the base, the constructor takes it from the JCL_PROCLIB_PATH variable.
    JCLLIBProcedureLoader from_env(std::nullopt, parse_member);
    EXPECT_EQ(from_env.base_path(), base());
    EXPECT_NE(from_env.load_procedure("P", {"L"}), nullptr);
    ::setenv("JCL_PROCLIB_PATH", "", 1);
    EXPECT_EQ(JCLLIBProcedureLoader().base_path(), fs::current_path());
}

TEST_F(JCLLIBProcedureLoaderTest, SelfInvokingMemberStopsAtTheNestingBound) {
    // The member's own parse loads it again through its JCLLIB, and so on:
    // the parses read the libraries under this base, whatever test ran first.
    const MemberParser road = parse_jcl("//J JOB\n", ParseOptions{.proc_base_path = base()})->_member_parser;
    // With no PROC statement the step is wrapped as procedure REC, and that step invokes REC again
    // through the member's own JCLLIB, so the nesting would have no end of its own.
    dir.write("LIB/REC.jcl", "// JCLLIB ORDER=LIB\n//S1 EXEC REC\n");
    JCLLIBProcedureLoader loader(base(), road);
    try {
        loader.load_procedure("REC", {"LIB"});
        // Reached if the load returns normally, which would otherwise let the test pass without
        // the error having been seen.
        ADD_FAILURE() << "no error";
    } catch (const JCLStructureError& error) {
        // Unlike a syntax error, which the loader turns into a warning and a miss, the structure
        // error passes through to the caller with its message intact.
        EXPECT_EQ(std::string(error.what()), "Procedure members nested more than 16 levels deep while loading 'REC'");
    }

    // Nesting within the bound is served.
    dir.write("LIB/P1.jcl", "// JCLLIB ORDER=LIB\n//S1 EXEC P2\n");
    dir.write("LIB/P2.jcl", "// JCLLIB ORDER=LIB\n//S1 EXEC P3\n");
    dir.write("LIB/P3.jcl", member("P3", "LEAF"));
    EXPECT_NE(JCLLIBProcedureLoader(base(), road).load_procedure("P1", {"LIB"}), nullptr);
}

// The nesting is counted in the budget of the call that loads, whatever
// thread runs it: each level is given back as its parse ends, and a budget
// whose member parses already stand at the bound refuses one more.
TEST_F(JCLLIBProcedureLoaderTest, MemberNestingIsCountedInTheCallsBudget) {
    dir.write("LIB/P1.jcl", "// JCLLIB ORDER=LIB\n//S1 EXEC P2\n");
    dir.write("LIB/P2.jcl", member("P2", "LEAF"));
    // Parsing a minimal job is a way to get the parser that real jobs use for their members. It
    // resolves nested JCLLIB names against this base, and it is copied out because the parse
    // result is a temporary.
    const MemberParser road = parse_jcl("//J JOB\n", ParseOptions{.proc_base_path = base()})->_member_parser;
    WorkBudget budget;
    EXPECT_NE(JCLLIBProcedureLoader(base(), road).load_procedure("P1", {"LIB"}, &budget), nullptr);
    // Loading P1 also parsed P2 inside it, yet nothing remains charged: this counter measures
    // current depth, not a running total.
    EXPECT_EQ(budget.spent(Work::MEMBER_PARSES), 0u);

    // Fills the budget to the bound beforehand, so the very first member, P1, is refused. That is
    // why the message names 'P1' and not the nested P2.
    ASSERT_TRUE(budget.try_charge(Work::MEMBER_PARSES, MAX_MEMBER_PARSE_DEPTH));
    try {
        JCLLIBProcedureLoader(base(), road).load_procedure("P1", {"LIB"}, &budget);
        ADD_FAILURE() << "no error";
    } catch (const JCLStructureError& error) {
        EXPECT_EQ(std::string(error.what()), "Procedure members nested more than 16 levels deep while loading 'P1'");
    }
    // The 16 charged by the test are still there and no more: the refused parse left no charge
    // behind and gave back none that was not its own.
    EXPECT_EQ(budget.spent(Work::MEMBER_PARSES), 16u);
}

// A procedure served from a cache costs every call what reading it cost, and
// a call whose budget cannot take that much fails as a first read fails: the
// answer does not depend on which calls the loader served before.
TEST_F(JCLLIBProcedureLoaderTest, CachedProceduresChargeEveryCallAlike) {
    // Twenty DD statements make the model large enough for its cost to be clearly tied to its
    // content, which the check against 20 statement allowances relies on.
    std::string text = "//BIG PROC\n//S1 EXEC PGM=X\n";
    for (int i = 0; i < 20; ++i) text += "//DD" + std::to_string(i) + " DD DSN=A.B,DISP=SHR\n";
    dir.write("LIB/BIG.jcl", text);
    const MemberParser road = parse_jcl("//J JOB\n", ParseOptions{.proc_base_path = base()})->_member_parser;
    // Factories instead of ready loaders: each call to make() gives a loader with an empty cache,
    // so first reads and cached reads can be compared for the same kind.
    const std::vector<std::pair<const char*, std::function<std::shared_ptr<ProcedureLoader>()>>> loaders = {
        {"in memory", [&] { return std::make_shared<DictProcedureLoader>(OrderedMap<std::string, std::string>{{"BIG", text}}, road); }},
        {"directory", [&] { return std::make_shared<JCLLIBProcedureLoader>(base(), road); }},
        {"chain", [&] { return create_default_loader({}, road, base()); }},
    };
    for (const auto& [kind, make] : loaders) {
        SCOPED_TRACE(kind);
        // The budget is taken by value, so the charges of one call end with it. The result is the
        // number of model bytes that this call alone was charged.
        const auto load = [&](ProcedureLoader& loader, WorkBudget budget) {
            loader.load_procedure("BIG", {"LIB"}, &budget);
            return budget.spent(Work::MODEL_BYTES);
        };
        // Turns the outcome into text so that a failure on a first read and one on a cached read
        // can be compared word for word.
        const auto failure = [&](ProcedureLoader& loader, std::uint64_t cap) -> std::string {
            try {
                load(loader, detail::parse_budget(cap));
            } catch (const JCLStructureError& error) {
                return error.what();
            }
            return "no error";
        };
        // The cost of a first read under the default budget, used as the reference for the rest of
        // the loop.
        const std::uint64_t cost = load(*make(), detail::parse_budget());
        ASSERT_GT(cost, 20u * MODEL_STATEMENT_ALLOWANCE);
        // One unit less than the cost must already fail, which shows that the cap is applied to
        // the full amount.
        const std::string fresh_failure = failure(*make(), cost - 1);
        EXPECT_NE(fresh_failure, "no error");

        const std::shared_ptr<ProcedureLoader> shared = make();
        // The first pass reads and parses, the second is answered from the cache, and both must be
        // charged the same.
        for (int call = 0; call < 2; ++call) EXPECT_EQ(load(*shared, detail::parse_budget()), cost);
        // The procedure is cached by now, yet a budget one unit short fails with the same message
        // as a first read.
        EXPECT_EQ(failure(*shared, cost - 1), fresh_failure);
        // A cap equal to the cost is enough, so the limit is inclusive.
        EXPECT_EQ(load(*shared, detail::parse_budget(cost)), cost);
    }
}

// ---- in-memory texts -------------------------------------------------------------

TEST(DictProcedureLoader, ParsesOnceAndServesTheSameObject) {
    // Keys are indexed in upper case, so "abc" and "ABC" collide and the later text wins: a
    // request for "abc" runs UPPER.
    OrderedMap<std::string, std::string> data{{"myproc", member("MYPROC", "X")}, {"abc", member("ABC", "LOWER")},
                                              {"ABC", member("ABC", "UPPER")}};
    DictProcedureLoader loader(data, parse_member);
    // The loader took its texts when it was built, so an entry added to the caller's map
    // afterwards is not seen.
    data.insert_or_assign("LATE", member("LATE", "X"));
    const auto first = loader.load_procedure("MYPROC");
    ASSERT_NE(first, nullptr);
    // Pointer equality shows that the text was parsed once and that any spelling of the name
    // reaches the same object.
    EXPECT_EQ(loader.load_procedure("myproc"), first);
    EXPECT_EQ(loader.load_procedure("MyProc", {"ANY"}), first);
    EXPECT_EQ(first_program(loader.load_procedure("abc")), "UPPER");
    EXPECT_EQ(loader.load_procedure(""), nullptr);
    EXPECT_EQ(loader.load_procedure("LATE"), nullptr);
}

TEST(DictProcedureLoader, StepsWithoutProcAreNamedUpperCase) {
    DictProcedureLoader loader({{"steps", "//S1 EXEC PGM=X\n"}}, parse_member);
    // The loader passes on its upper-cased key as the name, so neither the "steps" of the table
    // nor the "Steps" of the request survives in the wrapped procedure.
    EXPECT_EQ(loader.load_procedure("Steps")->name, "STEPS");
}

TEST(DictProcedureLoader, FailingTextWarnsOnEveryRequest) {
    DictProcedureLoader loader({{"bad", "//BAD PROC\n//S1 EXEC\n"}, {"job", "//J JOB\n"}}, parse_member);
    LogCapture capture;
    EXPECT_EQ(loader.load_procedure("bad"), nullptr);
    // The failure is not remembered: this check parses the text again and logs the second warning.
    // The job text below is a silent miss, so the total stays at two.
    EXPECT_FALSE(loader.has_procedure("BAD"));
    EXPECT_EQ(loader.load_procedure("job"), nullptr);
    const auto warnings = capture.messages(LOGGER, LogLevel::WARNING);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_TRUE(warnings[0].starts_with("Failed to parse in-memory procedure 'BAD': JCLSyntaxError: ")) << warnings[0];
    EXPECT_EQ(warnings[1], warnings[0]);
}

// ---- the standard chain ------------------------------------------------------------

TEST(CreateDefaultLoader, InStreamThenLibrariesThenBuiltins) {
    TempDir dir;
    dir.write("LIB/IMSBATCH.jcl", member("IMSBATCH", "FROMLIB"));
    dir.write("LIB/OWN.jcl", member("OWN", "FROMLIB"));
    const auto inline_dsnuproc = make_procedure("DSNHICOB");
    LogCapture capture;
    const auto chain = create_default_loader({inline_dsnuproc}, parse_member, dir.path());
    EXPECT_EQ(chain->load_procedure("DSNHICOB", {"LIB"}), inline_dsnuproc);
    // The library is asked before the built-in texts, so an installation's own IMSBATCH replaces
    // the built-in one of the same name.
    EXPECT_EQ(first_program(chain->load_procedure("IMSBATCH", {"LIB"})), "FROMLIB");
    EXPECT_EQ(first_program(chain->load_procedure("OWN", {"LIB"})), "FROMLIB");
    // Without libraries the key differs from the earlier request, so the cached library member is
    // not reused and the built-in procedure answers.
    EXPECT_EQ(first_program(chain->load_procedure("IMSBATCH")), "DFSRRC00");
    EXPECT_EQ(first_program(chain->load_procedure("DSNUPROC", {"LIB"})), "DSNUTILB");
    // Five requests give five lines because none was served from the cache; IMSBATCH appears
    // twice, resolved by a different loader under each library list.
    EXPECT_EQ(capture.messages(LOGGER, LogLevel::DEBUG),
              (std::vector<std::string>{"resolved procedure 'DSNHICOB' via InlineProcedureLoader",
                                        "resolved procedure 'IMSBATCH' via JCLLIBProcedureLoader",
                                        "resolved procedure 'OWN' via JCLLIBProcedureLoader",
                                        "resolved procedure 'IMSBATCH' via DictProcedureLoader",
                                        "resolved procedure 'DSNUPROC' via DictProcedureLoader"}));
}

TEST(CreateDefaultLoader, OptionsAndIndependentChains) {
    const auto own = make_procedure("IMSBATCH");
    // The two false flags leave out the library directories and the built-in texts, so the
    // in-stream loader is the whole chain and DSNUPROC, which the full chain knows, is a miss.
    const auto bare = create_default_loader({own}, parse_member, std::nullopt, false, false);
    EXPECT_EQ(bare->loaders.size(), 1u);
    EXPECT_EQ(bare->load_procedure("IMSBATCH"), own);
    EXPECT_EQ(bare->load_procedure("DSNUPROC"), nullptr);

    const auto a = create_default_loader({}, parse_member);
    const auto b = create_default_loader({}, parse_member);
    // The in-stream loader takes its place even with no procedures to hold, so the positions in
    // the chain are stable and the directory loader is at index 1.
    EXPECT_EQ(a->loaders.size(), 3u);
    // Each chain parses its own built-in procedures, so the pointers differ and no Procedure
    // object is shared between chains.
    EXPECT_NE(a->load_procedure("COBUCL"), b->load_procedure("COBUCL"));

    EnvGuard guard("JCL_PROCLIB_PATH");
    ::setenv("JCL_PROCLIB_PATH", "/first", 1);
    const auto first = create_default_loader({}, parse_member);
    ::setenv("JCL_PROCLIB_PATH", "/second", 1);
    const auto second = create_default_loader({}, parse_member);
    // The variable is read when the chain is created: the first chain keeps "/first" although the
    // variable has changed since.
    EXPECT_EQ(std::dynamic_pointer_cast<JCLLIBProcedureLoader>(first->loaders[1])->base_path(), "/first");
    EXPECT_EQ(std::dynamic_pointer_cast<JCLLIBProcedureLoader>(second->loaders[1])->base_path(), "/second");
}

// ---- the corpus ------------------------------------------------------------------

TEST(CorpusLibraries, ProceduresFoundWhenTheirDirectoryIsALibrary) {
    const fs::path corpus = testing::corpus_dir();
    // The corpus is optional test data, so its absence skips the test and does not fail it.
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "corpus not present at " << corpus;
    struct Case {
        fs::path base;
        std::vector<std::string> procedures;
    } cases[] = {
        {corpus / "cicsdev__cics-banking-sample-application-cbsa/etc/install/base", {"CICS", "BATCH", "MAPGEN"}},
        {corpus / "openmainframeproject__cobol-programming-course/COBOL_Programming_Course_#2_-_Learning_COBOL/Labs",
         {"IGYWC", "IGYWCL", "IGYWCLG"}},
        {corpus / "openmainframeproject__cobol-programming-course/COBOL_Programming_Course_#3_-_Advanced_Topics/Labs",
         {"DB2CBL", "DB2JCL", "DSNUPROC"}},
    };
    // Installed before the loop, so the closing check on warnings covers the loads of every case.
    LogCapture capture;
    for (const auto& c : cases) {
        // The sample sets keep their procedures under one of two directory names. If buildjcl is
        // missing, jclproc is assumed, and a wrong guess shows up as a null procedure below.
        const std::string library = fs::exists(c.base / "buildjcl") ? "buildjcl" : "jclproc";
        JCLLIBProcedureLoader loader(c.base, parse_member);
        for (const auto& name : c.procedures) {
            const auto procedure = loader.load_procedure(name, {library});
            ASSERT_NE(procedure, nullptr) << name << " in " << (c.base / library);
            EXPECT_TRUE(procedure->is_external);
            EXPECT_FALSE(procedure->steps.empty()) << name;
        }
        const auto listing = loader.list_all_procedures();
        // An assertion that stops the test, because the lookups below call at() with this key.
        ASSERT_TRUE(listing.contains(library));
        for (const auto& name : c.procedures)
            EXPECT_NE(std::find(listing.at(library).begin(), listing.at(library).end(), name),
                      listing.at(library).end());
    }
    EXPECT_TRUE(capture.messages(LOGGER, LogLevel::WARNING).empty());
}

}  // namespace
}  // namespace tarnwick
