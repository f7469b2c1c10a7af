// No FTP password shows in any analysis of a job, nor in its expansion's
// audit trail and cross-reference: the layouts users reported, and generated
// jobs (seeded, so a failure repeats).
#include <gtest/gtest.h>

#include <string>

#include "ftp_login_jobs.hpp"
#include "support/case_name.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/model/job_model.hpp"
#include "tarnwick/parse.hpp"
#include "tarnwick/program_profiles/base.hpp"

namespace tarnwick::testing {
namespace {

// Every analysis of each step of a list, one by one.
std::string each_step_analysis(const StepList& steps) {
    std::string all;
    for (const auto& step : iter_execution_steps(steps))
        if (const auto analysis = analyze_step(*step)) all += analysis_text(*analysis) + "\n";
    return all;
}

// The job's warnings, the analyses of the job as parsed, and of the steps of
// each procedure it defines as written (their symbols not substituted); the
// expanded job's warnings and analyses, its audit trail and cross-reference;
// and every step of each analysed one by one.
std::string every_analysis(const Job& job) {
    std::string all;
    for (const auto& warning : job.warnings) all += warning + "\n";
    for (const auto& analysis : analyze_job(job)) all += analysis_text(analysis) + "\n";
    all += each_step_analysis(job.steps);
    for (const auto& procedure : job.procedures) {
        for (const auto& analysis : analyze_steps(procedure->steps)) all += analysis_text(analysis) + "\n";
        all += each_step_analysis(procedure->steps);
    }
    const auto expanded = explode_job(job, {.keep_unavailable_calls = true});
    for (const auto& warning : expanded->warnings) all += warning + "\n";
    for (const auto& analysis : analyze_job(*expanded)) all += analysis_text(analysis) + "\n";
    all += each_step_analysis(expanded->steps);
    for (const auto& record : expanded->explosion_audit.value_or(std::vector<ExplosionRecord>{}))
        all += to_json(record) + "\n" + to_string(record) + "\n";
    for (const auto& [name, info] : expanded->explosion_map) all += to_string(info) + "\n";
    return all;
}

void expect_no_password(const FtpLoginJob& login_job) {
    const auto job = parse_jcl(login_job.jcl);
    ASSERT_TRUE(job);
    const std::string all = every_analysis(*job);
    ASSERT_FALSE(all.empty());
    for (const auto& password : login_job.passwords)
        EXPECT_FALSE(shows_password(all, password)) << password << " in\n" << all << "\nof\n" << login_job.jcl;
}

class FtpReportedLayouts : public ::testing::TestWithParam<FtpLoginJob> {};

TEST_P(FtpReportedLayouts, NoPasswordInAnyAnalysis) { expect_no_password(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Jobs, FtpReportedLayouts, ::testing::ValuesIn(ftp_reported_layouts()), CaseName{});

class FtpGeneratedJobs : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(FtpGeneratedJobs, NoPasswordInAnyAnalysis) { expect_no_password(generated_ftp_job(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Seeds, FtpGeneratedJobs, ::testing::Values(1u, 7u, 42u, 1009u, 65537u, 2718281u));

}  // namespace
}  // namespace tarnwick::testing
