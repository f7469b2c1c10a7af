#pragma once
// Where the tests find their fixtures and the shared corpus of real JCL.
#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick::testing {

// tests/data in the source tree.
std::filesystem::path test_data_dir();
// The shared corpus of real JCL beside the project; may not exist.
std::filesystem::path corpus_dir();
// Every file of the corpus (its SOURCES.md left out), sorted by path.
std::vector<std::filesystem::path> corpus_files();
// The contents of a file under tests/data.
std::string read_test_data(const std::string& relative);

// A fresh temporary directory, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Writes a file (creating parent directories) and answers its path.
    std::filesystem::path write(const std::filesystem::path& relative, const std::string& content) const;

private:
    std::filesystem::path path_;
};

}  // namespace tarnwick::testing
