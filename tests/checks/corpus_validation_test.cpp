// Structural validation over the shared corpus of real JCL: every file that
// parses is validated as parsed and, where expansion succeeds, as expanded.
// Validation must answer with findings, never throw or crash. The finding
// counts of each file are printed ("<file>: parsed N, expanded M").
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "support/test_paths.hpp"
#include "tarnwick/model/job_model.hpp"
#include "tarnwick/checks/validators.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// The finding count of a job, or "-" when validation threw (a test failure).
std::string validated(const Job& job, const std::string& name) {
    try {
        return std::to_string(validate_job_structure(job).size());
    } catch (const std::exception& error) {
        ADD_FAILURE() << name << ": validation threw " << error.what();
        return "-";
    }
}

TEST(CorpusValidation, EveryParsedOrExpandedFileValidatesWithoutThrowing) {
    if (!fs::is_directory(testing::corpus_dir()))
        GTEST_SKIP() << "no corpus of real JCL at " << testing::corpus_dir() << "; skipping";
    const int validated_jobs = testing::for_each_corpus_job(
        [](const std::string& name, const std::shared_ptr<Job>& job, const std::shared_ptr<Job>& expanded) {
            std::string line = name + ": parsed " + validated(*job, name);
            line += expanded ? ", expanded " + validated(*expanded, name) : std::string(", not expanded");
            std::cout << line << '\n';
        });
    EXPECT_GT(validated_jobs, 0);
}

}  // namespace
}  // namespace tarnwick
