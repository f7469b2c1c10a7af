// The bounds of substitution on small hostile jobs, read whole through
// parse_jcl and explode_job with default options: every byte that
// substitution makes (a procedure's defaults at each call, a call's values,
// each list item, each lent value, each warning) is counted as it is made, so
// each job ends with a typed error long before memory runs out, and running
// out of memory is a typed error too.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>

#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/expansion/symbol_providers.hpp"
#include "tarnwick/libraries/proc_source.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/parse.hpp"
#include "tarnwick/support/log.hpp"

namespace tarnwick {
namespace {

const std::string JOB_CARD = "//BUDGET   JOB (ACCT),'BUDGET',CLASS=A\n";

// SET A0 holds 60 bytes and each of A1 to A14 doubles the one before: &A14
// stands for 983,040 bytes.
std::string doubling_sets() {
    std::string text = "//         SET A0=" + std::string(60, 'X') + "\n";
    for (int i = 1; i <= 14; ++i) {
        const std::string before = "&A" + std::to_string(i - 1);
        text += "//         SET A" + std::to_string(i) + "=" + before + before + "\n";
    }
    return text;
}

// "KEY=(item,item,...)" with `count` items, continued over records.
std::string continued_list(const std::string& key, const std::string& item, int count) {
    std::string text = key + "=(";
    std::size_t record = text.size();
    for (int i = 0; i < count; ++i) {
        const std::string next = item + (i + 1 < count ? "," : ")");
        if (record + next.size() > 50) {
            text += "\n//             ";
            record = 0;
        }
        text += next;
        record += next.size();
    }
    return text + "\n";
}

// "&NAME" `count` times.
std::string references_of(const std::string& name, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "&" + name;
    return text;
}

std::string numbered(const std::string& statement, int count, const std::string& label) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "//" + label + std::to_string(i) + " " + statement + "\n";
    return text;
}

// Fifteen levels of procedures, each with a default holding &A14 and each
// calling the next twice: 32,767 invocations of a megabyte of defaults each.
std::string nested_defaults() {
    std::string text = JOB_CARD + doubling_sets();
    for (int level = 15; level >= 1; --level) {
        text += "//L" + std::to_string(level) + " PROC V=&A14\n";
        const std::string next = "EXEC L" + std::to_string(level + 1);
        text += level == 15 ? "//S EXEC PGM=IEFBR14\n" : "//C1 " + next + "\n//C2 " + next + "\n";
        text += "// PEND\n";
    }
    return text + "//RUN EXEC L1\n";
}

const std::string EXPANSION_LIMIT = "Procedure explosion produced more than " + std::to_string(MAX_EXPANDED_SIZE) + " bytes";
// A statement is substituted whole: one whose items each grow stops at the
// length of one substituted statement.
const std::string STATEMENT_LIMIT = "Symbol substitution produced a text longer than " +
                                    std::to_string(MAX_SUBSTITUTED_LENGTH) + " bytes";
const std::string SET_LIMIT = "SET symbol substitution grew the job by more than " +
                              std::to_string(detail::MAX_GROWTH_BYTES) + " bytes";

// The message of the JCLStructureError that parsing `text` and expanding it
// with the default options raise, or "" when they raise none.
std::string first_error(const std::string& text) {
    try {
        auto job = parse_jcl(text);
        explode_job(*job, {.system_provider = std::make_shared<MockSystemSymbolProvider>()});
    } catch (const JCLStructureError& error) {
        return error.what();
    }
    return "";
}

struct RunawayCase {
    const char* label;
    std::string jcl;
    std::string error;  // the start of the message
};

class RunawaySubstitution : public ::testing::TestWithParam<RunawayCase> {};

TEST_P(RunawaySubstitution, StopsWithATypedError) {
    const RunawayCase& c = GetParam();
    ASSERT_LT(c.jcl.size(), 100'000u);
    const std::string error = first_error(c.jcl);
    EXPECT_TRUE(error.starts_with(c.error)) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, RunawaySubstitution,
    ::testing::Values(
        RunawayCase{"DefaultsOfNestedProcedures", nested_defaults(), EXPANSION_LIMIT},
        // The SET pass alone: each item grows the DD by a megabyte.
        RunawayCase{"ListItemsInTheSetPass",
                    JOB_CARD + doubling_sets() + "//S EXEC PGM=IEFBR14\n//D DD " +
                        continued_list("DCB", "&A14", 3200),
                    STATEMENT_LIMIT},
        RunawayCase{"ListItemsInAProcedureBody",
                    JOB_CARD + doubling_sets() + "//P PROC\n//S EXEC PGM=IEFBR14\n//D DD " +
                        continued_list("DCB", "&V", 3200) + "// PEND\n//C EXEC P,V=&A14\n",
                    STATEMENT_LIMIT},
        RunawayCase{"ListItemsOfALentOverride",
                    JOB_CARD + doubling_sets() + "//P PROC\n//S EXEC PGM=IEFBR14\n//D DD DUMMY\n// PEND\n"
                        "//C EXEC P\n//S.D DD " + continued_list("DCB", "&A14", 3200),
                    STATEMENT_LIMIT},
        RunawayCase{"KeywordValueLentToEveryStep",
                    JOB_CARD + doubling_sets() + "//P PROC\n" + numbered("EXEC PGM=IEFBR14", 100, "S") +
                        "// PEND\n//C EXEC P,REGION=&A14\n",
                    EXPANSION_LIMIT}),
    [](const ::testing::TestParamInfo<RunawayCase>& info) { return std::string(info.param.label); });

// A procedure default that holds a symbol is substituted at each call that
// leaves it in force, and what that makes counts: three calls pass a limit
// that three calls overriding the default stay under.
TEST(SubstitutionBudget, DefaultsCountAtEveryCall) {
    const std::string procedure = JOB_CARD + doubling_sets() + "//P PROC V=&A6\n//S EXEC PGM=IEFBR14\n// PEND\n";
    const ExplodeOptions options{.max_expanded_size = 10'000,
                                 .system_provider = std::make_shared<MockSystemSymbolProvider>()};
    auto overridden = parse_jcl(procedure + numbered("EXEC P,V=X", 3, "C"));
    EXPECT_NO_THROW(explode_job(*overridden, options));
    auto defaulted = parse_jcl(procedure + numbered("EXEC P", 3, "C"));
    EXPECT_THROW(explode_job(*defaulted, options), JCLStructureError);
}

// Each undefined symbol is reported with the whole text that holds it, so a
// few texts full of them, expanded often, write far more warnings than the
// steps they make: the warnings count too. Fifty items of twenty references
// each, in fifty invocations, stay under a limit when the symbol is defined
// (as empty) and pass it when it is not.
TEST(SubstitutionBudget, WarningsCount) {
    const std::string body = "//P PROC\n//S EXEC PGM=IEFBR14\n//D DD " + continued_list("DCB", references_of("U", 20), 50) +
                             "// PEND\n//Q PROC\n" + numbered("EXEC P", 10, "C") + "// PEND\n" +
                             numbered("EXEC Q", 5, "J");
    const ExplodeOptions options{.max_expanded_size = 1 << 20,
                                 .system_provider = std::make_shared<MockSystemSymbolProvider>()};
    auto defined = parse_jcl(JOB_CARD + "// SET U=\n" + body);
    EXPECT_NO_THROW(explode_job(*defined, options));
    auto undefined = parse_jcl(JOB_CARD + body);
    EXPECT_THROW(explode_job(*undefined, options), JCLStructureError);
}

// ---------------------------------------------------------------------------
// Memory exhausted anywhere is a typed error.

class ExhaustedLoader : public ProcedureLoader {
public:
    std::shared_ptr<Procedure> load_procedure(std::string_view, const std::vector<std::string>& = {}, WorkBudget* = nullptr) override {
        throw std::bad_alloc();
    }
};

TEST(SubstitutionBudget, MemoryExhaustedInExpansionIsATypedError) {
    auto job = parse_jcl(JOB_CARD + "//C EXEC SOMEPROC\n");
    try {
        explode_job(*job, {.proc_source = std::make_shared<ExhaustedLoader>()});
        FAIL() << "no error";
    } catch (const JCLStructureError& error) {
        EXPECT_STREQ(error.what(), "Not enough memory to expand the job");
    }
}

// The parse logs its library search: an allocation that fails there stands
// for one that fails anywhere in the parse.
TEST(SubstitutionBudget, MemoryExhaustedInTheParseIsATypedError) {
    struct FailingHandler {
        FailingHandler() { set_log_handler([](std::string_view, LogLevel, std::string_view) { throw std::bad_alloc(); }); }
        ~FailingHandler() { set_log_handler({}); }
    } failing;
    try {
        parse_jcl(JOB_CARD + "//LIBS JCLLIB ORDER=MY.PROCS\n//C EXEC SOMEPROC\n");
        ADD_FAILURE() << "no error";
    } catch (const JCLStructureError& error) {
        EXPECT_STREQ(error.what(), "Not enough memory to parse the job");
    }
}

}  // namespace
// IF blocks that calls copy count toward the step cap like the steps in them.
TEST(SubstitutionBudget, CopiedIfBlocksCountAsSteps) {
    std::string text = JOB_CARD + "//P PROC\n";
    for (int i = 0; i < 3; ++i) text += "// IF (RC = 0) THEN\n//T EXEC PGM=IEFBR14\n// ENDIF\n";
    text += "// PEND\n//C1 EXEC P\n//C2 EXEC P\n";
    const auto job = parse_jcl(text);
    EXPECT_NO_THROW(explode_job(*job, {.max_steps = 12}));
    try {
        explode_job(*job, {.max_steps = 10});
        ADD_FAILURE() << "no JCLStructureError";
    } catch (const JCLStructureError& e) {
        EXPECT_STREQ(e.what(), "Procedure explosion produced more than 10 steps (currently 11). Use max_steps= to "
                               "raise the limit or check for runaway PROC expansion.");
    }
}

}  // namespace tarnwick
