// A job of everyday idioms that the checks must read as valid: DUMMY and
// NULLFILE DDs, backward references to passed temporaries, a step run on an
// unusual return code, utilities with control statements, TSO batch.
// Parsed and expanded through the public API, then analysed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/test_paths.hpp"
#include "tarnwick/tarnwick.hpp"

namespace tarnwick {
namespace {

using Texts = std::vector<std::string>;

Texts messages(const std::vector<ValidationError>& findings) {
    Texts out;
    for (const auto& finding : findings) out.push_back(finding.message);
    return out;
}

// "STEP.DD" for each event.
Texts places(const std::vector<DatasetEvent>& events) {
    Texts out;
    for (const auto& event : events) out.push_back(event.step_name + "." + event.dd_name);
    return out;
}

class EverydayJob : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        parsed_ = parse_jcl(testing::read_test_data("checks/valid2/chk2.jcl"));
        expanded_ = explode_job(*parsed_);
    }
    static void TearDownTestSuite() {
        parsed_.reset();
        expanded_.reset();
    }

    // The job as parsed and as expanded: the checks read either.
    static std::vector<std::shared_ptr<Job>> both() { return {parsed_, expanded_}; }
    static const Job& expanded() { return *expanded_; }

private:
    static inline std::shared_ptr<Job> parsed_;
    static inline std::shared_ptr<Job> expanded_;
};

TEST_F(EverydayJob, ValidationFindsNothing) {
    for (const auto& job : both()) {
        EXPECT_EQ(messages(validate_job_structure(*job)), Texts{});
        EXPECT_EQ(messages(validate_dataset_timeline(*job)), Texts{});
    }
}

TEST_F(EverydayJob, DummyAndNullfileAllocateNothing) {
    const DatasetLifecycle lifecycle = analyze_dataset_timeline(expanded());
    EXPECT_FALSE(lifecycle.contains("A.PROD.INPUT"));
    EXPECT_FALSE(lifecycle.contains("NULLFILE"));
    // The DUMMY OUT of S1 catalogs nothing: S2's (NEW,CATLG) is the first.
    ASSERT_TRUE(lifecycle.contains("A.NEW.OUTPUT"));
    EXPECT_EQ(places(*lifecycle.find("A.NEW.OUTPUT")), Texts{"S2.OUT"});
}

TEST_F(EverydayJob, BackwardReferencesNameTheTemporary) {
    const DatasetLifecycle lifecycle = analyze_dataset_timeline(expanded());
    ASSERT_TRUE(lifecycle.contains("&&WORK"));
    EXPECT_EQ(places(*lifecycle.find("&&WORK")), (Texts{"S1.WORK", "S2.IN", "S3.WORK", "S4.IN"}));
    // S2 deletes &&WORK through *.S1.WORK, so S3 may create it again.
    EXPECT_EQ(messages(validate_data_dependencies(expanded())), Texts{});
}

TEST_F(EverydayJob, AStepRunOnAnyReturnCodeIsReachable) {
    for (const auto& job : both()) EXPECT_TRUE(compute_feasible_paths(*job).is_empty());
}

TEST_F(EverydayJob, SqlOnlyWhereSqlRuns) {
    // DFHCSDUP and DSPURX00 DELETEs are no SQL, and TSO without a DSN session
    // runs no DB2 program.
    for (const auto& job : both()) EXPECT_TRUE(detect_sql_in_job(*job).empty());
}

TEST_F(EverydayJob, AnUnknownStatementIsReportedOnce) {
    for (const auto& job : both()) {
        EXPECT_EQ(job->warnings, Texts{"Line 29: unrecognized statement type 'LIST' ignored"});
        // The job reads on after it: the TSO step keeps its DDs.
        const auto steps = iter_execution_steps(job->steps);
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back()->name, "TSO");
        EXPECT_EQ(steps.back()->dd_statements.size(), 2U);
    }
}

}  // namespace
}  // namespace tarnwick
