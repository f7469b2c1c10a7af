// Structural validation over the shared corpus of real JCL: every file that
// parses is validated as parsed and, where expansion succeeds, as expanded.
// Validation must answer with findings, never throw or crash. The finding
// counts of each file are printed ("<file>: parsed N, expanded M").
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "support/test_paths.hpp"
#include "tarnwick/checks/validators.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/utilities.hpp"
#include "tarnwick/parse.hpp"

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
    int validated_jobs = 0;
    for (const auto& file : testing::corpus_files()) {
        const std::string name = fs::relative(file, testing::corpus_dir()).generic_string();
        std::shared_ptr<Job> job;
        try {
            job = parse_jcl(_read_file_with_fallback(file), ParseOptions{.proc_base_path = file.parent_path()});
        } catch (const JCLError&) {
            continue;  // no job, or a real fault the parse reports
        }
        std::string line = name + ": parsed " + validated(*job, name);
        ++validated_jobs;
        try {
            const auto expanded = explode_job(*job, {.max_steps = 100000});
            line += ", expanded " + validated(*expanded, name);
        } catch (const JCLError&) {
            line += ", not expanded";
        }
        std::cout << line << '\n';
    }
    EXPECT_GT(validated_jobs, 0);
}

}  // namespace
}  // namespace tarnwick
