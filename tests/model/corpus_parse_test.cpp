// Every file of the shared corpus of real JCL goes through the whole parse
// road with its own directory as the library base. A typed JCLError is an
// answer (the file is no job, or holds a real fault); anything else is ours.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "support/test_paths.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/parse_jcl.hpp"
#include "tarnwick/model/utilities.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> corpus_files() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(testing::corpus_dir()))
        if (entry.is_regular_file() && entry.path().filename() != "SOURCES.md") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// One line per file: "ok <steps> steps, <procedures> procedures" or the error.
std::string parse_outcome(const fs::path& file) {
    ParseOptions options;
    options.proc_base_path = file.parent_path();
    try {
        auto job = parse_jcl(_read_file_with_fallback(file), options);
        return "ok " + std::to_string(iter_execution_steps(job->steps).size()) + " steps, " +
               std::to_string(job->procedures.size()) + " procedures, " + std::to_string(job->warnings.size()) +
               " warnings";
    } catch (const JCLError& error) {
        return error_class_name(error) + ": " + error.what();
    }
}

TEST(CorpusParseTest, EveryFileParsesOrRaisesATypedError) {
    if (!fs::is_directory(testing::corpus_dir())) GTEST_SKIP() << "no corpus at " << testing::corpus_dir();
    const auto files = corpus_files();
    ASSERT_FALSE(files.empty());
    int raised = 0;
    for (const auto& file : files) {
        std::string outcome;
        EXPECT_NO_THROW(outcome = parse_outcome(file)) << file;
        if (!outcome.starts_with("ok ")) ++raised;
        std::cout << fs::relative(file, testing::corpus_dir()).string() << ": " << outcome << "\n";
    }
    std::cout << files.size() << " files, " << raised << " raised a typed error\n";
}

}  // namespace
}  // namespace tarnwick
