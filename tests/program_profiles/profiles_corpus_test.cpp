// Profiles and SQL detection over the shared corpus of real JCL: every file
// that parses is analysed as parsed and, where expansion succeeds, expanded.
// A typed JCLError from parsing or expanding just ends that file's road; the
// analyses themselves must not throw at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_paths.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/libraries/proc_source.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/utilities.hpp"
#include "tarnwick/parse.hpp"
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
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(testing::corpus_dir()))
        if (entry.is_regular_file() && entry.path().filename() != "SOURCES.md") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    Tally tally;
    for (const auto& file : files) {
        const std::string name = fs::relative(file, testing::corpus_dir()).generic_string();
        const fs::path base = file.parent_path();
        std::shared_ptr<Job> job;
        try {
            job = parse_jcl(_read_file_with_fallback(file), ParseOptions{.proc_base_path = base});
        } catch (const JCLError&) {
            continue;
        }
        analyse(*job, name, tally);
        std::shared_ptr<Job> expanded;
        try {
            expanded = explode_job(*job, {.proc_source = create_default_loader(job->procedures, job->_member_parser, base),
                                          .max_steps = 100000});
        } catch (const JCLError&) {
            continue;
        }
        analyse(*expanded, name + " (expanded)", tally);
    }
    EXPECT_GT(tally.jobs, 0u);
    EXPECT_GT(tally.analyses, 0u);
    std::cout << "[ corpus   ] " << tally.jobs << " jobs analysed: " << tally.analyses << " profile analyses, "
              << tally.sql_steps << " SQL steps\n";
}

}  // namespace
}  // namespace tarnwick
