// Every real job of the shared corpus goes through the parse entry point. A
// typed library error is an accepted outcome (the corpus holds fragments and
// members that are not jobs); anything else, or a crash, fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <string>

#include "support/test_paths.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/parse_jcl.hpp"
#include "tarnwick/model/utilities.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

TEST(CorpusAssembly, EveryFileParsesOrFailsWithATypedError) {
    const fs::path corpus = testing::corpus_dir();
    if (!fs::is_directory(corpus)) GTEST_SKIP() << "corpus not found at " << corpus;

    int parsed = 0;
    std::map<std::string, int> typed_errors;  // message -> count
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (!entry.is_regular_file() || entry.path().filename() == "SOURCES.md") continue;
        const std::string content = _read_file_with_fallback(entry.path());
        try {
            auto job = parse_jcl(content);
            ASSERT_NE(job, nullptr) << entry.path();
            ++parsed;
        } catch (const JCLError& e) {
            ++typed_errors[error_class_name(e) + ": " + e.what()];
            std::cout << "[typed error] " << fs::relative(entry.path(), corpus).string() << ": " << e.what() << "\n";
        } catch (const std::exception& e) {
            ADD_FAILURE() << entry.path() << " threw an untyped error: " << e.what();
        }
    }
    int failed = 0;
    for (const auto& [message, count] : typed_errors) failed += count;
    std::cout << "[corpus] parsed " << parsed << ", typed errors " << failed << "\n";
    for (const auto& [message, count] : typed_errors) std::cout << "  " << count << " x " << message << "\n";
    RecordProperty("parsed", parsed);
    RecordProperty("typed_errors", failed);
    EXPECT_GT(parsed, 0);
}

}  // namespace
}  // namespace tarnwick
