/*
 * Gives the tests their fixture files, a walk over the corpus and scratch directories. The corpus
 * walk takes the sorted file list, parses each file, tries to expand the job and hands both
 * results to the visitor. A typed parse error drops the file, whereas a typed expansion error
 * still leads to a visit, with a null expanded job. Other exceptions pass through to the caller.
 */
#include "support/test_paths.hpp"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/libraries/proc_source.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/utilities.hpp"
#include "tarnwick/parse.hpp"

namespace tarnwick::testing {

std::filesystem::path test_data_dir() { return TARNWICK_TEST_DATA; }

std::filesystem::path corpus_dir() { return TARNWICK_CORPUS_DIR; }

std::vector<std::filesystem::path> corpus_files() {
    std::vector<std::filesystem::path> files;
    // The iterator throws when the directory does not exist, so a caller has to check corpus_dir()
    // first.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus_dir()))
        if (entry.is_regular_file() && entry.path().filename() != "SOURCES.md") files.push_back(entry.path());
    // Directory iteration has no specified order; sorting makes runs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

int for_each_corpus_job(const CorpusJobVisitor& visit) {
    int visited = 0;
    for (const auto& file : corpus_files()) {
        const std::filesystem::path base = file.parent_path();
        std::shared_ptr<Job> job;
        try {
            job = parse_jcl(_read_file_with_fallback(file), ParseOptions{.proc_base_path = base});
        } catch (const JCLError&) {
            continue;  // no job, or a real fault that the parse reports
        }
        std::shared_ptr<Job> expanded;
        try {
            expanded = explode_job(*job, {.proc_source = create_default_loader(job->procedures, job->_member_parser, base),
                                          .max_steps = 100000});
        } catch (const JCLError&) {
        }
        ++visited;
        visit(std::filesystem::relative(file, corpus_dir()).generic_string(), job, expanded);
    }
    return visited;
}

std::string read_test_data(const std::string& relative) {
    std::ifstream in(test_data_dir() / relative, std::ios::binary);
    if (!in) throw std::runtime_error("missing test data: " + relative);
    std::ostringstream out;
    // For an empty file this sets the fail bit on `out`, yet str() still answers the empty string.
    out << in.rdbuf();
    return out.str();
}

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        // The process id separates concurrent test programs and the counter separates objects
        // within one.
        auto candidate = base / ("tarnwick-test-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(counter++) + "-" + std::to_string(rd()));
        // False means that the name is already taken, so the loop tries another; other failures
        // throw.
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(const std::filesystem::path& relative, const std::string& content) const {
    auto full = path_ / relative;
    std::filesystem::create_directories(full.parent_path());
    std::ofstream out(full, std::ios::binary);
    out << content;
    return full;
}

}  // namespace tarnwick::testing
