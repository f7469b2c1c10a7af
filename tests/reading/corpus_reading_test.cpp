// Every file of the shared corpus of real JCL goes through continuation merging
// and statement parsing without a crash. A typed JCLError is allowed; the test
// counts the lines that raise one, by message, and prints the tally.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "support/test_paths.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/utilities.hpp"
#include "tarnwick/reading/line_joiner.hpp"
#include "tarnwick/reading/statement_reader.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// The in-stream data block a DD statement opens, as the job builder reads it:
// DD * ends at "/*" or at the next "//" record, DD DATA only at "/*"; DLM= names
// another delimiter. Enough to keep data records away from the statement parser.
struct InStream {
    bool open = false;
    std::string delimiter = "/*";
    bool ends_at_slashes = false;

    void start(const Statement& dd) {
        const bool star = dd.parameters.contains("*") || has_positional(dd, "*");
        const bool data = dd.parameters.contains("DATA") || has_positional(dd, "DATA");
        if (!star && !data) return;
        open = true;
        const ParamValue* dlm = dd.parameters.find("DLM");
        delimiter = dlm && param_text(*dlm) ? *param_text(*dlm) : "/*";
        ends_at_slashes = star && !dlm;
    }
    // Whether the record is data (or the delimiter that closes the block).
    bool consume(std::string_view line) {
        if (!open) return false;
        if (text::trim(line).starts_with(delimiter)) {
            open = false;
            return true;
        }
        if (ends_at_slashes && line.starts_with("//")) {
            open = false;
            return false;
        }
        return true;
    }
    static bool has_positional(const Statement& dd, std::string_view value) {
        return std::any_of(dd.parameters.begin(), dd.parameters.end(), [&](const auto& entry) {
            const std::string* text = param_text(entry.second);
            return is_positional_key(entry.first) && text && *text == value;
        });
    }
};

TEST(CorpusReading, EveryFileMergesAndParses) {
    if (!fs::is_directory(testing::corpus_dir())) GTEST_SKIP() << "no corpus at " << testing::corpus_dir();
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(testing::corpus_dir()))
        if (entry.is_regular_file() && entry.path().filename() != "SOURCES.md") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    const ContinuationLineHandler handler;
    std::map<std::string, int> errors_by_reason;
    std::map<std::string, int> statements_by_type;
    std::vector<std::string> failing_files;  // each with its error count and first error
    int data_records = 0;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        const std::string content = read_source(path);
        const std::vector<std::string_view> lines = text::splitlines(content);
        std::string first_error;
        int file_errors = 0;
        InStream in_stream;
        for (const auto& [line, number] : handler.merge_continuation_lines(lines)) {
            if (in_stream.consume(line)) {
                ++data_records;
                continue;
            }
            if (text::trim(line).starts_with("//*")) continue;  // the comment-line road
            try {
                const std::optional<Statement> statement = parse_statement(line, number);
                if (!statement) continue;
                ++statements_by_type[statement->type];
                if (statement->type == "DD") in_stream.start(*statement);
            } catch (const JCLError& e) {
                const std::string message = e.what();
                ++errors_by_reason[message.substr(0, message.find(':'))];
                if (file_errors++ == 0) first_error = "line " + std::to_string(number) + ": " + message.substr(0, 100);
            }
        }
        if (!first_error.empty())
            failing_files.push_back(fs::relative(path, testing::corpus_dir()).string() + " (" +
                                    std::to_string(file_errors) + " lines; first " + first_error + ")");
    }

    std::string summary = std::to_string(files.size()) + " files, " + std::to_string(failing_files.size()) +
                          " with errors, " + std::to_string(data_records) + " in-stream records skipped;";
    for (const auto& [type, count] : statements_by_type) summary += " " + type + "=" + std::to_string(count);
    for (const auto& [reason, count] : errors_by_reason) summary += "; '" + reason + "' x" + std::to_string(count);
    std::cout << "[ corpus   ] " << summary << "\n";
    for (const std::string& failing : failing_files) std::cout << "[ corpus   ]   " << failing << "\n";
    RecordProperty("reading", summary);
    EXPECT_GT(statements_by_type["EXEC"], 0);
    EXPECT_GT(statements_by_type["DD"], 0);
}

}  // namespace
}  // namespace tarnwick
