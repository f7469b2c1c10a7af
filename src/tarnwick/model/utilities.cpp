/*
 * Reads sources into repaired UTF-8 text and tests whether one path lies under another. The
 * read_source overloads for content, path and stream all end in text::repair_utf8. The directory
 * test first resolves both paths, then leaves the comparison to lies_within.
 */
#include "tarnwick/model/utilities.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace fs = std::filesystem;

bool is_within_directory(const fs::path& path, const fs::path& directory) {
    std::error_code ec;
    // weakly_canonical accepts a path whose last parts do not exist, so a file not yet created can
    // be tested too.
    fs::path resolved_path = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return false;
    fs::path resolved_dir = fs::weakly_canonical(fs::absolute(directory, ec), ec);
    if (ec) return false;
    return detail::lies_within(resolved_path, resolved_dir);
}

std::string _read_file_with_fallback(const fs::path& path) {
    // Binary mode keeps the bytes as stored, with no line-end translation on Windows.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // A failed open need not set errno; ENOENT then stands in, so that the exception does not
        // carry a success code.
        int err = errno ? errno : ENOENT;
        std::error_code ec(err, std::generic_category());
        if (!fs::exists(path)) ec = std::make_error_code(std::errc::no_such_file_or_directory);
        throw fs::filesystem_error("cannot read file", path, ec);
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw fs::filesystem_error("cannot read file", path, std::make_error_code(std::errc::io_error));
    return text::repair_utf8(bytes);
}

std::string read_source(std::string_view content) { return text::repair_utf8(content); }

std::string read_source(const fs::path& path) { return _read_file_with_fallback(path); }

std::string read_source(std::istream& stream) {
    std::ostringstream out;
    out << stream.rdbuf();
    return text::repair_utf8(out.str());
}

namespace detail {

std::string line_place(int line_number, std::string_view source_name) {
    std::string place = "Line " + std::to_string(line_number);
    if (!source_name.empty()) place.append(" of ").append(source_name);
    return place;
}

// Whole parts are compared, not characters: "/a/bc" is not within "/a/b", though its text begins
// the same way.
bool lies_within(const fs::path& resolved_path, const fs::path& resolved_directory) {
    auto path_it = resolved_path.begin();
    for (auto dir_it = resolved_directory.begin(); dir_it != resolved_directory.end(); ++dir_it, ++path_it) {
        if (dir_it->empty()) continue;  // a trailing separator
        if (path_it == resolved_path.end() || *path_it != *dir_it) return false;
    }
    return true;
}

}  // namespace detail

}  // namespace tarnwick
