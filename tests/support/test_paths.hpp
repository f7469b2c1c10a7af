#pragma once
// Where the tests find their fixtures and the shared corpus of real JCL.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnwick {
struct Job;
}

namespace tarnwick::testing {

// tests/data in the source tree.
std::filesystem::path test_data_dir();
// The shared corpus of real JCL beside the project; may not exist.
std::filesystem::path corpus_dir();
// Every file of the corpus (its SOURCES.md left out), sorted by path.
std::vector<std::filesystem::path> corpus_files();
// Every corpus file that parses (its own directory as the library base), in
// path order: `visit` gets the file's name relative to the corpus, the parsed
// job and the expanded one (null when expansion raised a typed error). A file
// whose parse raises a typed error is passed over. Answers the number of
// files visited.
using CorpusJobVisitor = std::function<void(const std::string& name, const std::shared_ptr<Job>& parsed,
                                            const std::shared_ptr<Job>& expanded)>;
int for_each_corpus_job(const CorpusJobVisitor& visit);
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
