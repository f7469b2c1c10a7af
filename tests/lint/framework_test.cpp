/*
 * Follows findings from a single rule to the caller of a LintRunner. A rule's check returns a
 * sequence that runs the examine coroutine as it is pulled, and the runner collects the built-in
 * rules' findings and then those of its registered rules in one vector. Three small rules defined
 * here report normally, throw after one finding, or run out of memory. Most tests feed them one
 * short job text, whose line numbers and dataset name decide the expected findings.
 */
#include "tarnwick/lint/framework.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tarnwick/lint/rules.hpp"
#include "tarnwick/parse.hpp"

namespace tarnwick {
namespace {

// A site's own rule, written outside the library: one finding per step that
// runs the program IEFBR14.
class NoIefbr14Rule final : public LintRule {
public:
    std::string_view code() const override { return "SITE-LINT-900"; }
    std::string_view description() const override { return "Steps should do some work."; }
    ErrorSeverity default_severity() const override { return ErrorSeverity::WARNING; }
protected:
    // The job and configuration are taken by value because the body is a coroutine: its frame
    // keeps its own copies, which stay valid between pulls after the caller's arguments are gone.
    Generator<LintFinding> examine(std::shared_ptr<const Job> job, LintConfig) const override {
        for (const auto& step : iter_execution_steps(job->steps))
            if (step->program == "IEFBR14") co_yield _err("Step '" + step->name + "' does nothing", step->line_number);
    }
};

// A rule whose examination breaks after its first finding.
class BreaksAfterOneRule final : public LintRule {
public:
    std::string_view code() const override { return "SITE-LINT-901"; }
    std::string_view description() const override { return "Breaks."; }
    ErrorSeverity default_severity() const override { return ErrorSeverity::INFO; }
protected:
    // The job is not looked at, so a test can pass a null one and still reach the throw.
    Generator<LintFinding> examine(std::shared_ptr<const Job>, LintConfig) const override {
        // The coroutine is suspended here once the finding is handed over; the throw below runs
        // only when the next one is asked for.
        co_yield _err("first", 1);
        throw std::out_of_range("model cannot answer");
    }
};

const char* const JOB_TEXT =
    "//PAYJOB   JOB (ACCT),'PAY'\n"
    "//STEP1    EXEC PGM=IEFBR14\n"
    "//NEW      DD DSN=PROD.PAY.MASTER,DISP=(NEW,CATLG,DELETE),UNIT=SYSDA\n";

// Keeps order and duplicates, so a comparison also checks the sequence in which rules ran.
std::vector<std::string> codes(const std::vector<LintFinding>& findings) {
    std::vector<std::string> out;
    for (const auto& finding : findings) out.push_back(finding.code);
    return out;
}

TEST(LintRule, ErrMakesAFindingWithTheRuleCodeSeverityAndLine) {
    const auto job = parse_jcl(JOB_TEXT);
    const NoIefbr14Rule rule;
    std::vector<LintFinding> own;
    for (LintFinding& finding : rule.check(job, {})) own.push_back(std::move(finding));
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0], (LintFinding{ValidationError{.message = "Step 'STEP1' does nothing",
                                                   .error_type = ErrorType::SEMANTIC_ERROR,
                                                   .severity = ErrorSeverity::WARNING,
                                                   .line_number = 2},
                                   "SITE-LINT-900"}));
}

TEST(LintRule, ASequenceOutlivesItsRule) {
    const auto job = parse_jcl(JOB_TEXT);
    // A temporary built-in rule.
    Generator<LintFinding> literal = HardcodedHLQRule{}.check(job, {});
    // The temporary rule was destroyed at the end of the statement above, so each pull here
    // happens without it.
    std::vector<std::string> found;
    for (LintFinding& finding : literal) found.push_back(finding.code + " " + finding.message);
    EXPECT_EQ(found, std::vector<std::string>{"JCL-LINT-001 DD 'NEW' in step 'STEP1' uses literal HLQ in dataset "
                                              "'PROD.PAY.MASTER' \u2014 consider &HLQ"});
    // A shared custom rule released before its sequence is pulled.
    auto rule = std::make_shared<const NoIefbr14Rule>();
    Generator<LintFinding> own = rule->check(job, {});
    // Drops the test's only reference before the first pull; the code and severity must still come
    // out right afterwards.
    rule.reset();
    std::vector<LintFinding> findings;
    for (LintFinding& finding : own) findings.push_back(std::move(finding));
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].code, "SITE-LINT-900");
    EXPECT_EQ(findings[0].severity, ErrorSeverity::WARNING);
}

TEST(LintConfig, StartsFromTheDocumentedCriticalPatterns) {
    EXPECT_EQ(LintConfig{}.critical_dataset_patterns, (std::vector<std::string>{"PROD.", "PRD.", ".MASTER"}));
}

TEST(LintRunner, RunsTheBuiltinRulesInOrderThenTheRegisteredOnes) {
    const auto job = parse_jcl(JOB_TEXT);
    LintRunner runner;
    const auto builtin = runner.run(job);
    EXPECT_EQ(codes(builtin), (std::vector<std::string>{"JCL-LINT-001", "JCL-LINT-002", "JCL-LINT-003",
                                                        "JCL-LINT-004", "JCL-LINT-005"}));
    // One DD statement gives a finding from each dataset rule, at its own line.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(builtin[i].line_number, 3);
    // The fourth finding points at the JOB statement, not at the DD statement.
    EXPECT_EQ(builtin[3].line_number, 1);

    runner.register_rule(std::make_shared<NoIefbr14Rule>());
    const auto all = runner.run(job);
    // Stops the test on a wrong size, because the next comparisons cut off the last element and
    // read it. With five built-in findings, the registered rule's single finding makes six.
    ASSERT_EQ(all.size(), builtin.size() + 1);
    EXPECT_EQ(std::vector<LintFinding>(all.begin(), all.end() - 1), builtin);
    EXPECT_EQ(all.back().code, "SITE-LINT-900");
    // Another runner is not changed by the registration.
    EXPECT_EQ(LintRunner().run(job), builtin);
}

TEST(LintRunner, TheConfigurationReachesTheRules) {
    const auto job = parse_jcl(JOB_TEXT);
    // The given list replaces the default patterns instead of adding to them. PROD.PAY.MASTER does
    // not match 'TEST.', so JCL-LINT-003 drops out and the other four codes stay.
    const auto findings = LintRunner().run(job, {.critical_dataset_patterns = {"TEST."}});
    EXPECT_EQ(codes(findings), (std::vector<std::string>{"JCL-LINT-001", "JCL-LINT-002", "JCL-LINT-004",
                                                         "JCL-LINT-005"}));
}

TEST(LintRunner, ARuleErrorReachesTheCallerUnchanged) {
    LintRunner runner;
    runner.register_rule(std::make_shared<BreaksAfterOneRule>());
    try {
        // The built-in findings and the rule's first one are lost to the caller here, since the
        // exception leaves run before it returns a vector.
        runner.run(parse_jcl(JOB_TEXT));
        FAIL() << "no error";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "model cannot answer");
    }
    // A null rule is refused at registration, not at the next run.
    EXPECT_THROW(runner.register_rule(nullptr), std::invalid_argument);
}

// A rule whose examination runs out of memory.
class ExhaustedRule final : public LintRule {
public:
    std::string_view code() const override { return "SITE-LINT-901"; }
    std::string_view description() const override { return "Runs out of memory."; }
    ErrorSeverity default_severity() const override { return ErrorSeverity::WARNING; }
protected:
    Generator<LintFinding> examine(std::shared_ptr<const Job>, LintConfig) const override {
        throw std::bad_alloc();
        // Never reached, but its presence makes this function a coroutine. Without it the throw
        // would happen in the plain call to examine instead of when the sequence is pulled.
        co_return;
    }
};

// Unlike the out_of_range error above, which passes through as it is, std::bad_alloc leaves run as
// a JCLStructureError with a fixed message.
TEST(LintRunner, MemoryExhaustedIsATypedError) {
    LintRunner runner;
    runner.register_rule(std::make_shared<ExhaustedRule>());
    try {
        runner.run(parse_jcl(JOB_TEXT));
        FAIL() << "no error";
    } catch (const JCLStructureError& error) {
        EXPECT_STREQ(error.what(), "Not enough memory to lint the job");
    }
}

TEST(LintRunner, AnErrorSurfacesAtThePullAndEndsTheSequence) {
    const BreaksAfterOneRule rule;
    Generator<LintFinding> sequence = rule.check(nullptr, {});
    // Runs the coroutine to its first finding, which can be read before anything fails. The
    // increment then resumes it into the throw, and afterwards the iterator equals end.
    auto it = sequence.begin();
    EXPECT_EQ(it->message, "first");
    EXPECT_THROW(++it, std::out_of_range);
    EXPECT_TRUE(it == sequence.end());
}

TEST(LintRunner, TheSharedRulesServeJobsOnSeveralThreadsAtOnce) {
    std::vector<std::shared_ptr<const Job>> jobs;
    std::vector<std::vector<LintFinding>> alone;
    for (int i = 0; i < 4; ++i) {
        std::string text = JOB_TEXT;
        // Job 0 gets one DUP step and job 3 gets four, so the threads work on different texts. The
        // results in alone, made one after another, are the reference.
        for (int s = 0; s <= i; ++s) text += "//DUP      EXEC PGM=PAYCOPY\n//OUT      DD DSN=PROD.COPY,UNIT=SYSDA\n";
        jobs.push_back(parse_jcl(text));
        alone.push_back(LintRunner().run(jobs.back()));
    }
    const LintRunner runner;
    // Sized before the threads start, so each one assigns to its own element and the vector itself
    // never grows under them.
    std::vector<std::vector<LintFinding>> together(jobs.size());
    {
        // The inner block matters: the jthread destructors join at its end, so all writes are
        // finished before the results are compared.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < jobs.size(); ++i)
            threads.emplace_back([&, i] {
                // Captures i by value because the loop goes on changing it. Each round overwrites
                // the slot, so the comparison sees the last round's findings.
                for (int round = 0; round < 20; ++round) together[i] = runner.run(jobs[i]);
            });
    }
    EXPECT_EQ(together, alone);
}

}  // namespace
}  // namespace tarnwick
