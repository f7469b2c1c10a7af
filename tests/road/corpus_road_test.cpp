// The whole road over the shared corpus of real JCL: every file is parsed with
// its own directory as the library base, then expanded. A typed JCLError is an
// answer (the file is no job, or holds a real fault); anything else is ours.
// The job that expansion gives (or the parsed job, when expansion fails) is
// then analysed, and the counts of validation findings, lint findings,
// lifecycle datasets, SQL steps and profiled steps join the outcome. Each
// file's outcome is compared with tests/data/corpus/expectations.txt, so any
// change in behaviour shows. Set TARNWICK_UPDATE_CORPUS_EXPECTATIONS=1 to
// write the file anew from the current outcomes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/test_paths.hpp"
#include "tarnwick/tarnwick.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

const fs::path EXPECTATIONS = testing::test_data_dir() / "corpus" / "expectations.txt";

std::string typed_error(const char* stage, const JCLError& error) {
    return std::string(stage) + " " + error_class_name(error) + ": " + error.what();
}

// The counts of what the analyses find in a job.
std::string analysis_counts(const std::shared_ptr<const Job>& job) {
    std::size_t sql_steps = 0;
    for (const auto& result : detect_sql_in_job(*job)) sql_steps += result.has_sql();
    return std::to_string(validate_job_structure(*job).size()) + " validation, " +
           std::to_string(LintRunner().run(job).size()) + " lint, " +
           std::to_string(analyze_dataset_timeline(*job).size()) + " datasets, " + std::to_string(sql_steps) +
           " SQL steps, " + std::to_string(analyze_job(*job).size()) + " profiled";
}

// One line per file: the parse and expansion figures, or the first typed
// error, then the analysis counts.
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
    std::shared_ptr<const Job> analysed = job;
    try {
        auto expanded = explode_job(
            *job, {.proc_source = create_default_loader(job->procedures, job->_member_parser, base), .max_steps = 100000});
        outcome += "expanded " + std::to_string(iter_execution_steps(expanded->steps).size()) + " steps, " +
                   std::to_string(expanded->explosion_map.size()) + " invocations";
        analysed = expanded;
    } catch (const JCLError& error) {
        outcome += typed_error("expand", error);
    }
    return outcome + "; " + analysis_counts(analysed);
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
    for (const auto& file : testing::corpus_files()) {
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
