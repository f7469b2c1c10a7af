// The whole road over the shared corpus of real JCL: every file is parsed with
// its own directory as the library base, then expanded. A typed JCLError is an
// answer (the file is no job, or holds a real fault); anything else is ours.
// Each file's outcome is compared with tests/data/corpus/expectations.txt, so
// any change in behaviour shows. Set TARNWICK_UPDATE_CORPUS_EXPECTATIONS=1 to
// write the file anew from the current outcomes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "support/test_paths.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/libraries/proc_source.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/parse_jcl.hpp"
#include "tarnwick/model/utilities.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

const fs::path EXPECTATIONS = testing::test_data_dir() / "corpus" / "expectations.txt";

std::vector<fs::path> corpus_files() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(testing::corpus_dir()))
        if (entry.is_regular_file() && entry.path().filename() != "SOURCES.md") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string typed_error(const char* stage, const JCLError& error) {
    return std::string(stage) + " " + error_class_name(error) + ": " + error.what();
}

// One line per file: the parse and expansion figures, or the first typed error.
std::string road_outcome(const fs::path& file) {
    const fs::path base = file.parent_path();
    std::shared_ptr<Job> job;
    try {
        job = parse_jcl(_read_file_with_fallback(file), ParseOptions{.proc_base_path = base});
    } catch (const JCLError& error) {
        return typed_error("parse", error);
    }
    std::string outcome = "parsed " + std::to_string(iter_execution_steps(job->steps).size()) + " steps, " +
                          std::to_string(job->procedures.size()) + " procedures, " +
                          std::to_string(job->warnings.size()) + " warnings; ";
    try {
        auto expanded = explode_job(*job, {.proc_source = create_default_loader(job->procedures, base),
                                           .max_steps = 100000});
        outcome += "expanded " + std::to_string(iter_execution_steps(expanded->steps).size()) + " steps, " +
                   std::to_string(expanded->explosion_map.size()) + " invocations";
    } catch (const JCLError& error) {
        outcome += typed_error("expand", error);
    }
    return outcome;
}

std::map<std::string, std::string> read_expectations() {
    std::map<std::string, std::string> expected;
    std::ifstream in(EXPECTATIONS);
    std::string line;
    while (std::getline(in, line)) {
        auto tab = line.find('\t');
        if (tab != std::string::npos) expected[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return expected;
}

TEST(CorpusRoad, EveryFileParsesAndExpandsAsExpected) {
    if (!fs::is_directory(testing::corpus_dir()))
        GTEST_SKIP() << "no corpus of real JCL at " << testing::corpus_dir() << "; skipping";
    std::map<std::string, std::string> actual;
    for (const auto& file : corpus_files()) {
        const std::string name = fs::relative(file, testing::corpus_dir()).generic_string();
        EXPECT_NO_THROW(actual[name] = road_outcome(file)) << name << " raised an untyped error";
    }
    if (const char* update = std::getenv("TARNWICK_UPDATE_CORPUS_EXPECTATIONS"); update && *update == '1') {
        std::ofstream out(EXPECTATIONS);
        for (const auto& [name, outcome] : actual) out << name << '\t' << outcome << '\n';
        GTEST_SKIP() << "wrote " << actual.size() << " expectations to " << EXPECTATIONS;
    }
    const auto expected = read_expectations();
    for (const auto& [name, outcome] : actual) {
        auto it = expected.find(name);
        if (it == expected.end()) ADD_FAILURE() << name << ": no expectation; outcome: " << outcome;
        else EXPECT_EQ(outcome, it->second) << name;
    }
    for (const auto& [name, outcome] : expected)
        if (!actual.count(name)) ADD_FAILURE() << name << ": expected in the corpus but missing";
}

}  // namespace
}  // namespace tarnwick
