// Profiles and SQL detection over the shared corpus of real JCL: every file
// that parses is analysed as parsed and, where expansion succeeds, expanded.
// A typed JCLError from parsing or expanding just ends that file's road; the
// analyses themselves must not throw at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_paths.hpp"
#include "tarnwick/model/job_model.hpp"
#include "tarnwick/program_profiles/base.hpp"
#include "tarnwick/program_profiles/sql_scan.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

struct Tally {
    std::size_t jobs = 0, analyses = 0, sql_steps = 0;
};

void analyse(const Job& job, const std::string& name, Tally& tally) {
    ++tally.jobs;
    EXPECT_NO_THROW(tally.analyses += analyze_job(job).size()) << name;
    EXPECT_NO_THROW(tally.sql_steps += detect_sql_in_job(job).size()) << name;
}

TEST(ProfilesCorpus, EveryParsedAndExpandedJobIsAnalysed) {
    if (!fs::is_directory(testing::corpus_dir()))
        GTEST_SKIP() << "no corpus of real JCL at " << testing::corpus_dir() << "; skipping";
    Tally tally;
    testing::for_each_corpus_job(
        [&](const std::string& name, const std::shared_ptr<Job>& job, const std::shared_ptr<Job>& expanded) {
            analyse(*job, name, tally);
            if (expanded) analyse(*expanded, name + " (expanded)", tally);
        });
    EXPECT_GT(tally.jobs, 0u);
    EXPECT_GT(tally.analyses, 0u);
    std::cout << "[ corpus   ] " << tally.jobs << " jobs analysed: " << tally.analyses << " profile analyses, "
              << tally.sql_steps << " SQL steps\n";
}

}  // namespace
}  // namespace tarnwick
