// The built-in rules over the shared corpus of real JCL: every file that
// parses is linted as parsed and, when it expands, as expanded. A typed
// JCLError from parsing or expansion skips that stage; lint itself must give
// well-formed findings and never fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <string>

#include "support/test_paths.hpp"
#include "tarnwick/model/job_model.hpp"
#include "tarnwick/lint/framework.hpp"
#include "tarnwick/lint/rules.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

void expect_well_formed(const std::vector<LintFinding>& findings, const std::string& file, const char* stage) {
    std::set<std::string> codes;
    for (const auto& rule : BUILTIN_RULES()) codes.insert(std::string(rule->code()));
    for (const auto& finding : findings) {
        EXPECT_TRUE(codes.contains(finding.code)) << stage << " " << file << ": " << finding.code;
        EXPECT_FALSE(finding.message.empty()) << stage << " " << file;
        EXPECT_TRUE(finding.line_number.has_value()) << stage << " " << file;
    }
}

TEST(CorpusLint, EveryParsedAndExpandedJobIsLintedWithoutFailure) {
    if (!fs::is_directory(testing::corpus_dir()))
        GTEST_SKIP() << "no corpus of real JCL at " << testing::corpus_dir() << "; skipping";
    const LintRunner runner;
    int expanded = 0;
    const int parsed = testing::for_each_corpus_job(
        [&](const std::string& name, const std::shared_ptr<Job>& job, const std::shared_ptr<Job>& exploded) {
            expect_well_formed(runner.run(job), name, "parsed");
            if (!exploded) return;
            ++expanded;
            expect_well_formed(runner.run(exploded), name, "expanded");
        });
    EXPECT_GT(parsed, 0);
    std::cout << "linted " << parsed << " parsed and " << expanded << " expanded corpus jobs\n";
}

}  // namespace
}  // namespace tarnwick
