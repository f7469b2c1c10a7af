/*
 * Checks how INCLUDE lines in JCL text are replaced by the text of the members they name, and how
 * the loaders behind that find the texts. resolve_includes asks an IncludeMemberLoader for each
 * member and works through the returned text in the same way, so the tests pass small loaders that
 * count, record, delay or fail requests and then compare output, warnings and request counts. The
 * later tests take the loaders alone: texts held in memory, a cache around another loader, and
 * directories on disk. Because a loader keeps its answers or directory listings, the order of
 * writes and loads matters in those tests.
 */
#include "tarnwick/libraries/member_source.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "env_guard.hpp"
#include "support/case_name.hpp"
#include "support/log_capture.hpp"
#include "support/test_paths.hpp"
#include "tarnwick/assembly/job_assembly.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/utilities.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing::EnvGuard;
using testing::LogCapture;
using testing::TempDir;

// A member source that counts the requests per name.
class CountingMemberLoader : public IncludeMemberLoader {
public:
    CountingMemberLoader(std::initializer_list<std::pair<const std::string, std::string>> members = {})
        : members_(members) {}
    // Counts the request before the lookup, so a request for an absent member counts too. The key
    // is the name exactly as it was passed, which lets a test see whether the caller upper-cased
    // it. The library list plays no part in the answer.
    std::optional<std::string> load_member(std::string_view name, const std::vector<std::string>&) const override {
        ++requests[std::string(name)];
        auto it = members_.find(std::string(name));
        if (it == members_.end()) return std::nullopt;
        return it->second;
    }
    void add(const std::string& name, const std::string& text) { members_[name] = text; }
    // Mutable because load_member is const in the interface. Nothing guards the map, so this
    // loader suits tests that load from one thread.
    mutable std::map<std::string, int> requests;

private:
    std::map<std::string, std::string> members_;
};

// ---- _extract_include_member -----------------------------------------------

struct ExtractCase {
    const char* name;
    const char* line;
    // No value means that the line yields no member name, which the tests keep apart from a name
    // that is merely invalid.
    std::optional<std::string> member;
};

class ExtractIncludeMember : public ::testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractIncludeMember, Answers) {
    EXPECT_EQ(_extract_include_member(GetParam().line), GetParam().member) << GetParam().line;
}

// The rows fix a tolerant reading: the name ends at a comma, blank, tab or closing parenthesis,
// and a keyword that merely ends in MEMBER is accepted. One blank after the equals sign is
// skipped, but a blank straight after an opening parenthesis leaves no name. Upper-casing follows
// Unicode and can lengthen a name, as "straße" becomes "STRASSE".
INSTANTIATE_TEST_SUITE_P(
    Lines, ExtractIncludeMember,
    ::testing::Values(ExtractCase{"NoLabel", "//          INCLUDE MEMBER=MYMEMBER", "MYMEMBER"},
                      ExtractCase{"IncludeInTheLabelField", "//INCLUDE   MEMBER=MYMEMBER", "MYMEMBER"},
                      ExtractCase{"Labelled", "//LABEL     INCLUDE MEMBER=MYMEMBER", "MYMEMBER"},
                      ExtractCase{"Parenthesised", "//LABEL     INCLUDE MEMBER=(MYMEMBER)", "MYMEMBER"},
                      ExtractCase{"LowerCaseAndFurtherOperands", "//lib include member=abc,x", "ABC"},
                      ExtractCase{"BlankAfterTheEqualsSign", "//LABEL INCLUDE MEMBER= ABC comment", "ABC"},
                      ExtractCase{"TabEndsTheMember", "//LABEL INCLUDE MEMBER=ABC\tcomment", "ABC"},
                      ExtractCase{"AnyKeywordEndingInMember", "//LABEL INCLUDE XMEMBER=ABC", "ABC"},
                      ExtractCase{"CommentLine", "//* INCLUDE MEMBER=ABC", std::nullopt},
                      ExtractCase{"NotInColumnOne", " // INCLUDE MEMBER=ABC", std::nullopt},
                      ExtractCase{"IncludeAsAValue", "//STEP1 EXEC PGM=INCLUDE", std::nullopt},
                      ExtractCase{"NoOperands", "//LABEL INCLUDE", std::nullopt},
                      ExtractCase{"LabelOnly", "//LABEL", std::nullopt},
                      ExtractCase{"SlashesOnly", "//", std::nullopt},
                      ExtractCase{"EmptyMember", "//LABEL INCLUDE MEMBER=", std::nullopt},
                      ExtractCase{"BlankInsideParentheses", "//LABEL INCLUDE MEMBER=( ABC)", std::nullopt},
                      ExtractCase{"UnicodeUpperCased", "//LABEL INCLUDE MEMBER=straße", "STRASSE"}),
    testing::CaseName());

// ---- member names ----------------------------------------------------------

struct MemberNameCase {
    const char* name;
    const char* member;
    bool valid;
};

class MemberNames : public ::testing::TestWithParam<MemberNameCase> {};

TEST_P(MemberNames, AreCheckedBeforeAnyLookup) {
    EXPECT_EQ(detail::is_valid_member_name(GetParam().member), GetParam().valid) << GetParam().member;
}

// Valid names here have one to eight characters and start with a letter or one of @, # and $. A
// period is refused in "A.B" but accepted in "&OPT.X", whose six characters hold a symbol;
// "&NOSUCH.LIBS" has twelve and is refused. The non-ASCII literal is split in two because B is a
// hexadecimal digit and would otherwise be read as part of the escape before it.
INSTANTIATE_TEST_SUITE_P(
    Names, MemberNames,
    ::testing::Values(MemberNameCase{"OneLetter", "A", true}, MemberNameCase{"EightCharacters", "ABCDEFG8", true},
                      MemberNameCase{"NationalCharacters", "@#$X1", true}, MemberNameCase{"Empty", "", false},
                      MemberNameCase{"NineCharacters", "ABCDEFGH9", false},
                      MemberNameCase{"DigitFirst", "1ABC", false}, MemberNameCase{"Hyphen", "A-B", false},
                      MemberNameCase{"Period", "A.B", false}, MemberNameCase{"NonAsciiLetter", "\xC3\x84" "B", false},
                      MemberNameCase{"UnresolvedSymbolShort", "&OPT.X", true},
                      MemberNameCase{"UnresolvedSymbolLong", "&NOSUCH.LIBS", false}),
    testing::CaseName());

// A long invalid name is cut to its first 16 characters plus "...", so a name of a million
// characters does not travel on in full. "NOT-VALID-BUT-SHORT" has 19 characters and is cut as
// well, while "1BAD" is invalid but short enough to stay whole.
TEST(MemberNames, LongInvalidNameIsKeptAsAShortPrefix) {
    EXPECT_EQ(detail::member_name_as_read(std::string(1 << 20, 'A')), "AAAAAAAAAAAAAAAA...");
    EXPECT_EQ(detail::member_name_as_read("NOT-VALID-BUT-SHORT"), "NOT-VALID-BUT-SH...");
    EXPECT_EQ(detail::member_name_as_read("1BAD"), "1BAD");
}

// ---- resolve_includes ------------------------------------------------------

TEST(ResolveIncludes, TextWithoutResolvableIncludeComesBackIdentical) {
    const CountingMemberLoader loader({});
    // Mixed content on purpose: CRLF line ends and a last line without one must both survive,
    // which shows that the text is not rebuilt with normalised line ends when nothing is replaced.
    const std::string text = "//J JOB\r\n//S EXEC PGM=X\r\n// INCLUDE MEMBER=GONE\r\n//* end";
    LogCapture capture;
    EXPECT_EQ(resolve_includes(text, loader), text);
    EXPECT_EQ(capture.messages("tarnwick.member_source", LogLevel::DEBUG),
              std::vector<std::string>{"INCLUDE member 'GONE' not found; leaving statement intact"});
}

// The member's text takes the place of the whole line, its line end included, so the CRLF after an
// INCLUDE goes with it. A text that does not end in a newline is given one: "//A DD DUMMY" gains
// it, the text of NL does not get a second, and an empty member leaves a bare newline. In-stream
// data gets no exemption, so an INCLUDE after DD * is replaced too. An INCLUDE whose operand
// stands on the next line is left as written.
TEST(ResolveIncludes, SplicesMemberInPlaceOfTheLine) {
    const CountingMemberLoader loader({{"ABC", "//A DD DUMMY"}, {"EMPTY", ""}, {"NL", "//N DD DUMMY\n"}});
    struct Case {
        std::string input;
        std::string expected;
    } cases[] = {
        {"//S EXEC PGM=X\r\n// INCLUDE MEMBER=abc\r\n//T EXEC PGM=Y\n",
         "//S EXEC PGM=X\r\n//A DD DUMMY\n//T EXEC PGM=Y\n"},
        {"// INCLUDE MEMBER=EMPTY\n//T EXEC PGM=Y", "\n//T EXEC PGM=Y"},
        {"//S EXEC PGM=X\n// INCLUDE MEMBER=ABC", "//S EXEC PGM=X\n//A DD DUMMY\n"},
        {"// INCLUDE MEMBER=NL\n", "//N DD DUMMY\n"},
        {"//DATA DD *\n// INCLUDE MEMBER=ABC\n/*\n", "//DATA DD *\n//A DD DUMMY\n/*\n"},
        {"// INCLUDE\n//   MEMBER=ABC\n", "// INCLUDE\n//   MEMBER=ABC\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_includes(c.input, loader), c.expected) << c.input;
    EXPECT_EQ(loader.requests.count("abc"), 0u);  // asked upper-cased
}

TEST(ResolveIncludes, SelfIncludingMemberStopsAtTheDepthLimit) {
    const CountingMemberLoader loader({{"SELF", "//A DD DUMMY\n// INCLUDE MEMBER=SELF\n//B DD DUMMY\n"}});
    std::vector<std::string> collected;
    std::vector<std::string> warnings;
    const std::string out = resolve_includes("// INCLUDE MEMBER=SELF\n", loader, {},
                                             {._collected = &collected, .warnings = &warnings});
    constexpr int LEVELS = DEFAULT_INCLUDE_DEPTH;
    EXPECT_EQ(LEVELS, 15);  // as z/OS nests INCLUDE groups
    // The depth is checked before the member is loaded: copies at depths 0 to 14 are loaded, and
    // the INCLUDE at depth 15 is refused without a sixteenth request.
    EXPECT_EQ(loader.requests.at("SELF"), LEVELS);
    // Each copy is spliced between the A and B lines of the copy around it. The output is
    // therefore 15 A lines, the one INCLUDE left over, and 15 B lines.
    std::string expected;
    for (int i = 0; i < LEVELS; ++i) expected += "//A DD DUMMY\n";
    expected += "// INCLUDE MEMBER=SELF\n";
    for (int i = 0; i < LEVELS; ++i) expected += "//B DD DUMMY\n";
    EXPECT_EQ(out, expected);
    EXPECT_EQ(collected, std::vector<std::string>(LEVELS, "SELF"));
    // The INCLUDE left in the innermost copy is reported, never dropped silently.
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "Line 2 of SELF: INCLUDE member 'SELF' nested more than 15 levels deep; not included"});
}

// Every INCLUDE line left as written is reported where it stands: in the
// given text or in a member. Strict mode raises instead.
TEST(ResolveIncludes, ReportsMembersNotFoundOrNestedTooDeep) {
    const CountingMemberLoader loader({{"HAS", "//A DD DUMMY\n// INCLUDE MEMBER=GONE\n"},
                                       {"DEEP", "// INCLUDE MEMBER=HAS\n"}});
    const std::string text = "//J JOB\n// INCLUDE MEMBER=NOPE\n// INCLUDE MEMBER=HAS\n// INCLUDE MEMBER=DEEP\n";
    std::vector<std::string> warnings;
    resolve_includes(text, loader, {"MY.LIB"}, {.max_depth = 2, .warnings = &warnings});
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Line 2: INCLUDE member 'NOPE' not found",
                            "Line 2 of HAS: INCLUDE member 'GONE' not found",
                            "Line 2 of HAS: INCLUDE member 'GONE' nested more than 2 levels deep; not included"}));

    warnings.clear();
    // No member X exists, yet the warning speaks of depth and not of a missing member, because the
    // limit is applied before the lookup. With a limit of 0 this holds even for an INCLUDE in the
    // given text.
    resolve_includes("// INCLUDE MEMBER=X\n", loader, {}, {.max_depth = 0, .warnings = &warnings});
    EXPECT_EQ(warnings, std::vector<std::string>{"Line 1: INCLUDE member 'X' nested more than 0 levels deep; not included"});

    try {
        resolve_includes(text, loader, {"MY.LIB"}, {.strict = true});
        FAIL() << "no error";
    } catch (const JCLSyntaxError& error) {
        EXPECT_STREQ(error.what(), "INCLUDE member 'NOPE' not found. Searched in: libraries=['MY.LIB']");
        EXPECT_EQ(error.line_number(), 2);
    }
    try {
        resolve_includes("// INCLUDE MEMBER=HAS\n", loader, {}, {.strict = true});
        FAIL() << "no error";
    } catch (const JCLSyntaxError& error) {
        EXPECT_STREQ(error.what(),
                     "Line 2 of HAS: INCLUDE member 'GONE' not found. Searched in: libraries=[]");
    }
    // Nesting too deep raises a different type, JCLStructureError, and names the member that was
    // refused: DEEP is depth 0, HAS is depth 1, and GONE would be depth 2.
    try {
        resolve_includes("// INCLUDE MEMBER=DEEP\n", loader, {}, {.max_depth = 2, .strict = true});
        FAIL() << "no error";
    } catch (const JCLStructureError& error) {
        EXPECT_STREQ(error.what(), "INCLUDE members nested more than 2 levels deep at member 'GONE'");
    }
}

// Counts levels on a chain of two. OUTER is depth 0 and INNER depth 1, so a limit of 1 replaces
// OUTER alone and leaves the INCLUDE it contains, and a limit of 2 replaces both. A negative limit
// acts like 0. The request counts show that a member beyond the limit is not even asked for.
TEST(ResolveIncludes, MaxDepthBoundsTheLevelsReplaced) {
    const CountingMemberLoader loader({{"OUTER", "// INCLUDE MEMBER=INNER"}, {"INNER", "//I DD DUMMY"}});
    const std::string text = "// INCLUDE MEMBER=OUTER\n";
    EXPECT_EQ(resolve_includes(text, loader, {}, {.max_depth = 0}), text);
    EXPECT_EQ(resolve_includes(text, loader, {}, {.max_depth = -3}), text);
    EXPECT_TRUE(loader.requests.empty());
    EXPECT_EQ(resolve_includes(text, loader, {}, {.max_depth = 1}), "// INCLUDE MEMBER=INNER\n");
    EXPECT_EQ(loader.requests.count("INNER"), 0u);
    // Created just before the last call, so that the messages of the earlier calls with lower
    // limits do not appear in the expected list.
    LogCapture capture;
    EXPECT_EQ(resolve_includes(text, loader, {}, {.max_depth = 2}), "//I DD DUMMY\n");
    EXPECT_EQ(capture.messages("tarnwick.member_source", LogLevel::DEBUG),
              (std::vector<std::string>{"resolved INCLUDE member 'OUTER' (depth 0)",
                                        "resolved INCLUDE member 'INNER' (depth 1)"}));
}

TEST(ResolveIncludes, CollectsNamesInOrderOfResolution) {
    const CountingMemberLoader loader(
        {{"A", "// INCLUDE MEMBER=B\n// INCLUDE MEMBER=C\n"}, {"B", "//B DD DUMMY\n"}, {"C", "//C DD DUMMY\n"}});
    std::vector<std::string> collected;
    resolve_includes("// INCLUDE MEMBER=a\n// INCLUDE MEMBER=B\n// INCLUDE MEMBER=X\n", loader, {},
                     {._collected = &collected});
    // Names are recorded on the way down, a member before the members inside it: "a" gives A, then
    // its B and C, and the second line gives B again. Repeats are kept, names are upper-cased, and
    // X is left out because it was not found.
    EXPECT_EQ(collected, (std::vector<std::string>{"A", "B", "C", "B"}));
}

// A nested INCLUDE is looked up in the same libraries as the outer one. A holds an INCLUDE of B,
// so two loads are recorded, and both must carry the full list in its given order.
TEST(ResolveIncludes, PassesTheLibrariesToEveryLoad) {
    struct Recorder : IncludeMemberLoader {
        std::optional<std::string> load_member(std::string_view name,
                                               const std::vector<std::string>& libraries) const override {
            seen.push_back(libraries);
            if (name == "A") return "// INCLUDE MEMBER=B\n";
            return std::nullopt;
        }
        mutable std::vector<std::vector<std::string>> seen;
    } loader;
    const std::vector<std::string> libraries = {"SYS1.JCLLIB", "USER.LIB"};
    resolve_includes("// INCLUDE MEMBER=A\n", loader, libraries);
    EXPECT_EQ(loader.seen, (std::vector<std::vector<std::string>>{libraries, libraries}));
}

// The depth limit alone does not help here, since each level holds ten times as many copies as the
// one above. The long DD line makes every copy about 60,000 bytes, so the spliced text grows
// quickly and the limit on its size has to end the work with an exception.
TEST(ResolveIncludes, RunawayGrowthStopsWithStructureError) {
    // A member that includes itself ten times: 10^8 copies unless bounded.
    std::string body = "//A DD DSN=" + std::string(60'000, 'X') + "\n";
    for (int i = 0; i < 10; ++i) body += "// INCLUDE MEMBER=SELF\n";
    const CountingMemberLoader self({{"SELF", body}});
    EXPECT_THROW(resolve_includes("// INCLUDE MEMBER=SELF\n", self), JCLStructureError);
}

// Two limits meet here. The caller's max_depth leaves the INCLUDE in the text when it is reached,
// while MAX_INCLUDE_NESTING raises an error and cannot be lifted by a larger max_depth. When both
// are equal the caller's limit takes effect first, so the last call returns normally.
TEST(ResolveIncludes, NestingIsBoundedWhateverTheDepthLimit) {
    const CountingMemberLoader loader({{"SELF", "// INCLUDE MEMBER=SELF\n"}});
    EXPECT_THROW(resolve_includes("// INCLUDE MEMBER=SELF\n", loader, {}, {.max_depth = 1'000'000}),
                 JCLStructureError);
    // Read before the next call, which uses the same loader and would add to the count.
    EXPECT_EQ(loader.requests.at("SELF"), MAX_INCLUDE_NESTING);
    EXPECT_EQ(resolve_includes("// INCLUDE MEMBER=SELF\n", loader, {}, {.max_depth = MAX_INCLUDE_NESTING}),
              "// INCLUDE MEMBER=SELF\n");
}

TEST(ResolveIncludes, SplicedTextIsBounded) {
    // Members spliced as loaded (max_depth 1), so that only the bound is at work.
    std::string half;
    for (std::size_t i = 0; i < MAX_INCLUDE_LINES / 2; ++i) half += "x\n";
    // HALF tests the limit on lines: each copy has half the permitted number, so two copies fit
    // and a third goes over. BIG tests the limit on bytes: it is a single line, one byte longer
    // than allowed, so the count of lines cannot be what stops it.
    const CountingMemberLoader loader({{"HALF", half}, {"BIG", std::string(MAX_INCLUDE_BYTES + 1, 'x')}});
    const IncludeOptions flat{.max_depth = 1};
    EXPECT_EQ(resolve_includes("// INCLUDE MEMBER=HALF\n// INCLUDE MEMBER=HALF\n", loader, {}, flat).size(),
              2 * half.size());
    EXPECT_THROW(resolve_includes("// INCLUDE MEMBER=HALF\n// INCLUDE MEMBER=HALF\n// INCLUDE MEMBER=HALF\n", loader,
                                  {}, flat),
                 JCLStructureError);
    EXPECT_THROW(resolve_includes("// INCLUDE MEMBER=BIG\n", loader, {}, flat), JCLStructureError);
}

// An exception from the loader reaches the caller with its own type, not turned into a JCL error.
// OK is already in the collected list at that point because a name is recorded once its text is
// loaded, before the INCLUDEs inside it are worked on; BAD never gave a text and is absent.
TEST(ResolveIncludes, LoaderErrorsPassThroughAndKeepCollectedNames) {
    struct Failing : IncludeMemberLoader {
        std::optional<std::string> load_member(std::string_view name, const std::vector<std::string>&) const override {
            if (name == "OK") return "// INCLUDE MEMBER=BAD\n";
            throw std::invalid_argument("cannot decode");
        }
    } loader;
    std::vector<std::string> collected;
    EXPECT_THROW(resolve_includes("// INCLUDE MEMBER=OK\n", loader, {}, {._collected = &collected}),
                 std::invalid_argument);
    EXPECT_EQ(collected, std::vector<std::string>{"OK"});
}

// ---- DictMemberLoader ------------------------------------------------------

TEST(DictMemberLoader, MatchesUpperCasedNamesAndCopiesTheTexts) {
    // Two keys that differ in case alone fall together once upper-cased, and the text of the later
    // entry is the one that answers. LATE is added to the map after the loader is built and must
    // stay unknown to it. The empty text of EMPTY is a found member, distinct from no value.
    OrderedMap<std::string, std::string> members{{"common", "lower"}, {"COMMON", "upper"}, {"EMPTY", ""}};
    const DictMemberLoader loader(members);
    members.insert_or_assign("LATE", "x");
    EXPECT_EQ(loader.load_member("Common"), "upper");
    EXPECT_EQ(loader.load_member("common", {"ANY.LIB"}), "upper");
    EXPECT_EQ(loader.load_member("EMPTY"), "");
    EXPECT_EQ(loader.load_member("LATE"), std::nullopt);
}

// ---- CachingMemberLoader ---------------------------------------------------

TEST(CachingMemberLoader, AsksOncePerLibraryListAndName) {
    auto counting = std::make_shared<CountingMemberLoader>();
    counting->add("HAS", "//A DD DUMMY\n");
    const CachingMemberLoader loader(counting);
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "// INCLUDE MEMBER=NOPE\n// INCLUDE MEMBER=has\n";
    std::vector<std::string> warnings;
    resolve_includes(text, loader, {"A.LIB"}, {.warnings = &warnings});
    EXPECT_EQ(warnings.size(), 3000u);  // each INCLUDE line reported
    // 6000 INCLUDE lines lead to two requests. The answer "not found" is kept as well, otherwise
    // NOPE would be asked for 3000 times.
    EXPECT_EQ(counting->requests, (std::map<std::string, int>{{"HAS", 1}, {"NOPE", 1}}));
    // Another list is another question; the names are matched upper-cased.
    EXPECT_EQ(loader.load_member("has", {"B.LIB"}), "//A DD DUMMY\n");
    EXPECT_EQ(loader.load_member("Has", {"A.LIB"}), "//A DD DUMMY\n");
    EXPECT_EQ(loader.load_member("nope", {"A.LIB"}), std::nullopt);
    // HAS has gone up to 2 because of the load with B.LIB. The loads with A.LIB were answered from
    // the cache whatever the case of the name.
    EXPECT_EQ(counting->requests, (std::map<std::string, int>{{"HAS", 2}, {"NOPE", 1}}));
}

// Eight members, each including the next seven times: each member is read
// once, and the splicing stops at the bound on the spliced text.
TEST(CachingMemberLoader, FanOutOfIncludesEndsAtTheBound) {
    for (int fan : {7}) {
        auto counting = std::make_shared<CountingMemberLoader>();
        for (int i = 1; i < 8; ++i) {
            std::string body;
            for (int k = 0; k < fan; ++k) body += "// INCLUDE MEMBER=M" + std::to_string(i + 1) + "\n";
            counting->add("M" + std::to_string(i), body);
        }
        std::string leaf;
        for (int k = 0; k < 16; ++k) leaf += "//D" + std::to_string(k) + " DD DUMMY\n";
        counting->add("M8", leaf);
        const CachingMemberLoader loader(counting);
        EXPECT_THROW(resolve_includes("// INCLUDE MEMBER=M1\n", loader), JCLStructureError) << fan;
        EXPECT_EQ(counting->requests.size(), 8u);
        for (const auto& [name, count] : counting->requests) EXPECT_EQ(count, 1) << name;
    }
}

// A member source whose reads wait, each up to a few seconds, until `wanted`
// reads are in flight at once; it answers each read with the member's name
// and the read's number.
class OverlappingMemberLoader : public IncludeMemberLoader {
public:
    explicit OverlappingMemberLoader(int wanted) : wanted_(wanted) {}
    // Every read gets its own number, so two reads of one member give different texts and a test
    // can tell which answer was kept. Waiting on the condition variable releases the mutex, which
    // lets the other reads enter and be counted.
    std::optional<std::string> load_member(std::string_view name, const std::vector<std::string>&) const override {
        std::unique_lock lock(mutex_);
        const int number = ++reads_;
        most_in_flight_ = std::max(most_in_flight_, ++in_flight_);
        changed_.notify_all();
        // The condition looks at the highest count reached and not at the current one, which falls
        // as soon as the first reader leaves and would hold back those that wake later. The time
        // limit turns a cache that reads one member at a time into a failed expectation instead of
        // a hang.
        changed_.wait_for(lock, std::chrono::seconds(5), [this] { return most_in_flight_ >= wanted_; });
        --in_flight_;
        return std::string(name) + "#" + std::to_string(number);
    }
    int most_in_flight() const {
        std::lock_guard lock(mutex_);
        return most_in_flight_;
    }

private:
    const int wanted_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    // Changed in a const method by several threads, so each access is made with mutex_ held.
    mutable int reads_ = 0, in_flight_ = 0, most_in_flight_ = 0;
};

// Reads of members not yet cached run at once, the cache's lock held by none
// of them; two threads that read one member at once are both given the
// answer kept first, and so is every later request.
TEST(CachingMemberLoader, ReadsOverlapAndTheFirstAnswerIsKept) {
    // A and B appear twice so that two threads ask for the same member at once. All six reads must
    // overlap, so the cache may not make the second request for A wait for the first.
    const char* const names[] = {"A", "B", "C", "D", "A", "B"};
    constexpr int THREADS = static_cast<int>(std::size(names));
    auto slow = std::make_shared<OverlappingMemberLoader>(THREADS);
    const CachingMemberLoader loader(slow);
    // Sized before the threads start: each thread writes to its own element and the vector is not
    // resized meanwhile, so the writes need no lock.
    std::vector<std::optional<std::string>> answers(THREADS);
    std::vector<std::thread> threads;
    for (int i = 0; i < THREADS; ++i)
        threads.emplace_back([&, i] { answers[i] = loader.load_member(names[i], {"LIB"}); });
    // All threads must have ended before the answers are read below.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(slow->most_in_flight(), THREADS);
    for (int i = 0; i < THREADS; ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_TRUE(answers[i].has_value());
        EXPECT_TRUE(answers[i]->starts_with(std::string(names[i]) + "#"));
        // Two raw reads of A would differ, for example "A#1" and "A#5". Since both threads'
        // answers must equal the one later request, they must have been given the same kept text.
        EXPECT_EQ(loader.load_member(names[i], {"LIB"}), answers[i]);
    }
}

// A loader of the caller's own that asks the cache again while it reads
// (a member made of other members) is answered, not left waiting on itself.
TEST(CachingMemberLoader, ALoaderThatAsksTheCacheAgainIsAnswered) {
    // Holds a plain pointer back to the cache, since the cache already shares ownership of this
    // loader and an owning pointer would form a cycle. The inner request comes while the outer
    // load is still running, so a cache that held a non-recursive lock during the load would block
    // its own thread.
    struct Reentrant : IncludeMemberLoader {
        const CachingMemberLoader* cache = nullptr;
        std::optional<std::string> load_member(std::string_view name,
                                               const std::vector<std::string>& libraries) const override {
            if (name == "INNER") return "//IN DD DUMMY\n";
            return "//OUT DD DUMMY\n" + cache->load_member("INNER", libraries).value_or("");
        }
    };
    auto reentrant = std::make_shared<Reentrant>();
    const CachingMemberLoader loader(reentrant);
    // Set after construction because each object needs the other; it must be in place before the
    // first load of OUTER.
    reentrant->cache = &loader;
    EXPECT_EQ(loader.load_member("OUTER"), "//OUT DD DUMMY\n//IN DD DUMMY\n");
    EXPECT_EQ(loader.load_member("INNER"), "//IN DD DUMMY\n");
}

// ---- JCLLIBMemberLoader ----------------------------------------------------

TEST(JCLLIBMemberLoader, CandidateOrder) {
    const fs::path base = "/b";
    const JCLLIBMemberLoader loader(base);
    std::vector<std::string> paths;
    for (const auto& candidate : loader._candidate_paths("common", {"SYS1.JCLLIB", "USER.LIB"}))
        paths.push_back(candidate.path.string());
    // Each library is tried first with its periods as directory levels and then as one directory
    // name, and the base comes last. Every directory is tried with .jcl, .JCL and no extension, so
    // two libraries give (2 * 2 + 1) * 3 = 15 paths.
    const std::vector<std::string> expected = {
        "/b/SYS1/JCLLIB/COMMON.jcl", "/b/SYS1/JCLLIB/COMMON.JCL", "/b/SYS1/JCLLIB/COMMON",
        "/b/SYS1.JCLLIB/COMMON.jcl", "/b/SYS1.JCLLIB/COMMON.JCL", "/b/SYS1.JCLLIB/COMMON",
        "/b/USER/LIB/COMMON.jcl",    "/b/USER/LIB/COMMON.JCL",    "/b/USER/LIB/COMMON",
        "/b/USER.LIB/COMMON.jcl",    "/b/USER.LIB/COMMON.JCL",    "/b/USER.LIB/COMMON",
        "/b/COMMON.jcl",             "/b/COMMON.JCL",             "/b/COMMON",
    };
    EXPECT_EQ(paths, expected);
    EXPECT_EQ(loader._candidate_paths("X", {}).size(), 3u);
    // LIB has no period, so both readings give the same directory: 3 + 3 paths for it and 3 for
    // the base.
    EXPECT_EQ(loader._candidate_paths("X", {"LIB"}).size(), 9u);  // duplicates kept
}

// Sets up one conflict for each rule of the search. COMMON exists under both readings of its
// library, and the dotted one wins. The file lower.jcl is not found because the name is
// upper-cased first, which presumes a file system that tells case apart. The directory called
// DIRNAME.jcl is passed over in favour of the file in the base.
TEST(JCLLIBMemberLoader, SearchesLibrariesThenTheBase) {
    TempDir dir;
    dir.write("SYS1/JCLLIB/COMMON.jcl", "dotted");
    dir.write("SYS1.JCLLIB/COMMON.jcl", "flat");
    dir.write("USER/LIB/UPPER.JCL", "upper ext");
    dir.write("USER/LIB/lower.jcl", "never");
    dir.write("TOP", "in base");
    fs::create_directories(dir.path() / "SYS1/JCLLIB/DIRNAME.jcl");
    dir.write("DIRNAME.jcl", "base file");
    dir.write("EMPTY.jcl", "");
    const JCLLIBMemberLoader loader(dir.path());
    const std::vector<std::string> libs = {"SYS1.JCLLIB", "USER.LIB"};
    EXPECT_EQ(loader.load_member("common", libs), "dotted");
    EXPECT_EQ(loader.load_member("UPPER", libs), "upper ext");
    EXPECT_EQ(loader.load_member("lower", libs), std::nullopt);
    EXPECT_EQ(loader.load_member("TOP", libs), "in base");
    EXPECT_EQ(loader.load_member("TOP"), "in base");
    EXPECT_EQ(loader.load_member("COMMON"), std::nullopt);
    EXPECT_EQ(loader.load_member("DIRNAME", libs), "base file");
    EXPECT_EQ(loader.load_member("EMPTY"), "");
    // Each directory is listed once: a file added later is seen by a new
    // loader only.
    dir.write("LATE.jcl", "late");
    EXPECT_EQ(loader.load_member("LATE"), std::nullopt);
    EXPECT_EQ(JCLLIBMemberLoader(dir.path()).load_member("LATE"), "late");
}

TEST(JCLLIBMemberLoader, SearchedLibrariesKeepOnlyLibrariesThatCanAnswer) {
    TempDir outside;
    outside.write("LIB/A.jcl", "outside");
    TempDir dir;
    dir.write("SYS1/JCLLIB/A.jcl", "dotted");
    dir.write("FLAT.LIB/B.jcl", "flat");
    dir.write("USER/C.jcl", "user");
    dir.write("D.jcl", "base");
    fs::create_directory_symlink(dir.path() / "USER", dir.path() / "ALIAS");
    fs::create_directory_symlink(outside.path() / "LIB", dir.path() / "OUTLINK");
    const JCLLIBMemberLoader loader(dir.path());
    // Absent, repeated, aliased and outside libraries: a long JCLLIB list of
    // such names once made every INCLUDE search them all.
    std::vector<std::string> libraries = {"ABSENT", "SYS1.JCLLIB", "USER", "SYS1.JCLLIB", "ALIAS", "USER/.",
                                          "FLAT.LIB", "OUTLINK",   "..",   outside.path().string()};
    for (int i = 0; i < 200; ++i) libraries.push_back("NONE" + std::to_string(i));

    const std::vector<std::string> searched = loader.searched_libraries(libraries);
    // The first mention of each directory is kept, in the given order. ALIAS and "USER/." lead to
    // the same directory as USER and are dropped, as are absent libraries and those outside the
    // base.
    EXPECT_EQ(searched, (std::vector<std::string>{"SYS1.JCLLIB", "USER", "FLAT.LIB"}));
    // Shortening the list must not change an answer. D is held by the base alone and E nowhere, so
    // the fallback to the base and the "not found" result are compared too.
    for (const char* member : {"A", "B", "C", "D", "E"})
        EXPECT_EQ(loader.load_member(member, searched), loader.load_member(member, libraries)) << member;
}

// M.jcl comes before M.JCL in the search, so the locked file is met first and the search has to go
// on to the next spelling. Root can read the file despite its permissions, hence the skip.
TEST(JCLLIBMemberLoader, UnreadableCandidateIsPassedOver) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    TempDir dir;
    const fs::path locked = dir.write("LIB/M.jcl", "locked");
    dir.write("LIB/M.JCL", "readable");
    fs::permissions(locked, fs::perms::none);
    EXPECT_EQ(JCLLIBMemberLoader(dir.path()).load_member("M", {"LIB"}), "readable");
}

TEST(JCLLIBMemberLoader, NeverOpensAFileOutsideItsLibrary) {
    TempDir outside;
    outside.write("SECRET.jcl", "secret");
    outside.write("LIB/SECRET.jcl", "secret");
    TempDir dir;
    const fs::path base = dir.path() / "base";
    fs::create_directories(base / "LIB");
    fs::create_directories(base / "OTHER");
    fs::create_symlink(outside.path() / "SECRET.jcl", base / "LIB/LINKED.jcl");
    fs::create_directory_symlink(outside.path() / "LIB", base / "LINKLIB");
    dir.write("base/OTHER/SHARED.jcl", "other library");
    // This link stays under the base but leaves its library. It must still be refused, as a member
    // has to lie in the library that was searched and not just somewhere below the base.
    fs::create_symlink(base / "OTHER/SHARED.jcl", base / "LIB/SHARED.jcl");
    const JCLLIBMemberLoader loader(base);
    const std::string up = (outside.path() / "SECRET").string();

    EXPECT_EQ(loader.load_member("LINKED", {"LIB"}), std::nullopt);
    EXPECT_EQ(loader.load_member("SECRET", {"LINKLIB"}), std::nullopt);
    EXPECT_EQ(loader.load_member("SHARED", {"LIB"}), std::nullopt);  // a link into another library
    EXPECT_EQ(loader.load_member("SHARED", {"OTHER"}), "other library");
    EXPECT_EQ(loader.load_member(up, {"LIB"}), std::nullopt);
    EXPECT_EQ(loader.load_member("../../" + outside.path().filename().string() + "/SECRET", {"LIB"}),
              std::nullopt);
    EXPECT_EQ(loader.load_member("SECRET", {outside.path().string()}), std::nullopt);
    EXPECT_EQ(loader.load_member("SECRET", {"../../" + outside.path().filename().string()}), std::nullopt);
    EXPECT_EQ(loader.load_member("SECRET", {".."}), std::nullopt);

    // A rejected library still leaves the base-level candidates.
    dir.write("base/SECRET.jcl", "base");
    // Uses a new loader because the first one may have listed the base before this file was
    // written.
    EXPECT_EQ(JCLLIBMemberLoader(base).load_member("SECRET", {outside.path().string()}), "base");
}

TEST(JCLLIBMemberLoader, BaseDefaultsToEnvironmentThenWorkingDirectory) {
    // Made before the first change, so the variable is put back even if the test ends early. The
    // environment belongs to the whole process, and a leftover value would alter the default base
    // in later tests.
    EnvGuard guard("JCL_PROCLIB_PATH");
    ::setenv("JCL_PROCLIB_PATH", "/some/libraries", 1);
    EXPECT_EQ(JCLLIBMemberLoader().base(), fs::path("/some/libraries"));
    ::setenv("JCL_PROCLIB_PATH", "", 1);
    // A variable that is set but empty counts the same as one that is not set.
    EXPECT_EQ(JCLLIBMemberLoader().base(), fs::current_path());
    ::unsetenv("JCL_PROCLIB_PATH");
    EXPECT_EQ(JCLLIBMemberLoader().base(), fs::current_path());
    ::setenv("JCL_PROCLIB_PATH", "/some/libraries", 1);
    // A given empty base is the working directory, whatever the environment.
    EXPECT_EQ(JCLLIBMemberLoader(fs::path()).base(), fs::path("."));
}

TEST(CorpusIncludes, MembersFoundWhenTheirDirectoryIsTheBase) {
    const fs::path corpus = testing::corpus_dir();
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "corpus not present at " << corpus;
    const fs::path install = corpus / "cicsdev__cics-banking-sample-application-cbsa/etc/install/base";

    const fs::path crelibs = install / "installjcl/CRELIBS.jcl";
    const std::string job = _read_file_with_fallback(crelibs);
    std::vector<std::string> collected;
    // No libraries are given, so the members are found through the base, which is set to the
    // directory of the job itself.
    const std::string spliced =
        resolve_includes(job, JCLLIBMemberLoader(crelibs.parent_path()), {}, {._collected = &collected});
    std::vector<std::string> expected = {"CREDB2L"};
    // Builds CREL001 to CREL011; the shorter prefix from 10 on keeps the number at three digits.
    for (int i = 1; i <= 11; ++i) expected.push_back((i < 10 ? "CREL00" : "CREL0") + std::to_string(i));
    EXPECT_EQ(collected, expected);
    EXPECT_EQ(spliced.find("INCLUDE MEMBER=CREL"), std::string::npos);

    // The library name is passed as a job would give it, while the expected text is that of the
    // file lying directly in the base.
    const JCLLIBMemberLoader buildjcl(install / "buildjcl");
    EXPECT_EQ(buildjcl.load_member("DEFAULT", {"CBSA.CICSBSA.BUILDJCL"}),
              _read_file_with_fallback(install / "buildjcl/DEFAULT.jcl"));
}

}  // namespace
}  // namespace tarnwick
