// Every file of the shared corpus of real JCL goes through source-kind
// detection and continuation merging.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "support/test_paths.hpp"
#include "tarnwick/model/utilities.hpp"
#include "tarnwick/reading/line_joiner.hpp"
#include "tarnwick/reading/source_kind.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// Classes and merges each corpus file in one pass, checking the line numbers as it goes and
// tallying for the summary. A missing corpus directory skips the test, but a directory that yields
// no files fails it.
TEST(CorpusKindTest, EveryFileIsClassedAndMerged) {
    if (!fs::is_directory(testing::corpus_dir())) GTEST_SKIP() << "no corpus at " << testing::corpus_dir();
    const std::vector<fs::path> files = testing::corpus_files();
    ASSERT_FALSE(files.empty());

    const ContinuationLineHandler handler;
    std::map<std::string, int> kinds;
    std::size_t records = 0;
    std::size_t logical_lines = 0;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        const FileType kind = detect_file_type(path);
        ++kinds[std::string(to_string(kind))];

        // The views in `lines` point into `content`, so it must stay a named variable that
        // outlives them.
        const std::string content = read_source(path);
        const std::vector<std::string_view> lines = text::splitlines(content);
        const std::vector<NumberedLine> merged = handler.merge_continuation_lines(lines);
        // Statements come in order, each followed by its held-back comments, so the
        // numbers rise strictly and never leave the source.
        int previous = 0;
        for (const auto& [text, number] : merged) {
            // With `previous` starting at 0, the first number must be at least 1; 1, 4, 5 passes,
            // while 1, 4, 4 stops the whole test at the repeat, before any summary is printed.
            ASSERT_GT(number, previous);
            ASSERT_LE(number, static_cast<int>(lines.size()));
            previous = number;
        }
        records += lines.size();
        logical_lines += merged.size();
    }

    std::string summary = std::to_string(files.size()) + " files:";
    for (const auto& [kind, count] : kinds) summary += " " + kind + "=" + std::to_string(count);
    summary += "; " + std::to_string(records) + " records -> " + std::to_string(logical_lines) + " logical lines";
    std::cout << "[ corpus   ] " << summary << "\n";
    RecordProperty("kinds", summary);
    // Indexing inserts a zero count for a kind that never occurred, so the check fails cleanly;
    // done before the summary loop, it would add "JCL=0" to the text.
    EXPECT_GT(kinds["JCL"], 0);
    EXPECT_GT(kinds["PROC"], 0);
}

}  // namespace
}  // namespace tarnwick
