/*
 * Exercises path containment, file decoding and the choice between text, path and stream sources,
 * using real files in a temporary directory. Each test makes its own TempDir, so it does not rely
 * on files left by another.
 */
#include "tarnwick/model/utilities.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "support/test_paths.hpp"

namespace tarnwick {
namespace {
namespace fs = std::filesystem;
using testing::TempDir;

TEST(IsWithinDirectory, ResolvesDotDotAndLinks) {
    TempDir tmp;
    fs::create_directories(tmp.path() / "lib" / "sub");
    tmp.write("outside.jcl", "//X JOB\n");
    // Both links stand inside lib but lead out of it, so a check of the written path alone would
    // accept them.
    fs::create_symlink(tmp.path() / "outside.jcl", tmp.path() / "lib" / "escape.jcl");
    fs::create_directory_symlink(tmp.path(), tmp.path() / "lib" / "up");
    const fs::path lib = tmp.path() / "lib";

    EXPECT_TRUE(is_within_directory(lib / "member.jcl", lib));
    EXPECT_TRUE(is_within_directory(lib / "sub" / ".." / "member.jcl", lib));
    EXPECT_TRUE(is_within_directory(lib, lib));
    EXPECT_FALSE(is_within_directory(lib / ".." / "outside.jcl", lib));
    EXPECT_FALSE(is_within_directory(lib / "escape.jcl", lib));
    EXPECT_FALSE(is_within_directory(lib / "up" / "outside.jcl", lib));
    // lib2 begins with the same characters as lib but is its sibling, so a plain string prefix
    // test would accept it.
    EXPECT_FALSE(is_within_directory(tmp.path() / "lib2", lib));
    EXPECT_FALSE(is_within_directory("/etc/passwd", lib));
}

TEST(ReadFile, RepairsLatin1AndReportsMissingFiles) {
    TempDir tmp;
    auto utf8 = tmp.write("a.jcl", "//A JOB \xC2\xAC\n");
    // A lone AC byte is not valid UTF-8; read as Latin-1 it is U+00AC, which UTF-8 writes as C2
    // AC.
    auto latin1 = tmp.write("b.jcl", "//B JOB \xAC\n");
    EXPECT_EQ(_read_file_with_fallback(utf8), "//A JOB \xC2\xAC\n");
    EXPECT_EQ(_read_file_with_fallback(latin1), "//B JOB \xC2\xAC\n");
    try {
        _read_file_with_fallback(tmp.path() / "missing.jcl");
        FAIL() << "expected an OS error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::no_such_file_or_directory);
    }
}

TEST(ReadSource, TextIsContentNeverAPath) {
    TempDir tmp;
    auto file = tmp.write("job.jcl", "//J JOB\n");
    EXPECT_EQ(read_source(std::string_view(file.string())), file.string());
    EXPECT_EQ(read_source(file), "//J JOB\n");
    std::istringstream stream("//S JOB\n");
    EXPECT_EQ(read_source(stream), "//S JOB\n");
}

}  // namespace
}  // namespace tarnwick
