// The built-in rules over the shared corpus of real JCL: every file that
// parses is linted as parsed and, when it expands, as expanded. A typed
// JCLError from parsing or expansion skips that stage; lint itself must give
// well-formed findings and never fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/test_paths.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/libraries/proc_source.hpp"
#include "tarnwick/lint/framework.hpp"
#include "tarnwick/lint/rules.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/utilities.hpp"
#include "tarnwick/parse.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

void expect_well_formed(const std::vector<LintFinding>& findings, const fs::path& file, const char* stage) {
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
    int parsed = 0;
    int expanded = 0;
    for (const fs::path& file : testing::corpus_files()) {
        const fs::path base = file.parent_path();
        std::shared_ptr<Job> job;
        try {
            job = parse_jcl(_read_file_with_fallback(file), ParseOptions{.proc_base_path = base});
        } catch (const JCLError&) {
            continue;
        }
        ++parsed;
        expect_well_formed(runner.run(job), file, "parsed");
        std::shared_ptr<Job> exploded;
        try {
            exploded = explode_job(*job, {.proc_source = create_default_loader(job->procedures, job->_member_parser, base),
                                          .max_steps = 100000});
        } catch (const JCLError&) {
            continue;
        }
        ++expanded;
        expect_well_formed(runner.run(exploded), file, "expanded");
    }
    EXPECT_GT(parsed, 0);
    std::cout << "linted " << parsed << " parsed and " << expanded << " expanded corpus jobs\n";
}

}  // namespace
}  // namespace tarnwick
