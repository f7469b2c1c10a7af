#pragma once
// File and path utilities. Files are read only through these; nothing is held open.
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>

namespace tarnwick {

// Whether `path` lies inside `directory` (or is it) once both are made absolute
// and ".." and symbolic links are resolved. Never throws; false when either
// cannot be resolved.
bool is_within_directory(const std::filesystem::path& path, const std::filesystem::path& directory);

// The whole file as UTF-8 text: its bytes when they are valid UTF-8, else read
// as Latin-1. A missing or unreadable file throws std::system_error
// (std::filesystem::filesystem_error), a missing one with no_such_file_or_directory.
std::string _read_file_with_fallback(const std::filesystem::path& path);

// The whole text of a source. A text is always content, never a file name:
// only a path object names a file.
std::string read_source(std::string_view content);
std::string read_source(const std::filesystem::path& path);
std::string read_source(std::istream& stream);

namespace detail {

// Where a warning or error text places a line: "Line N" of the job's own
// text, or "Line N of NAME" of a member.
std::string line_place(int line_number, std::string_view source_name);

// Whether `resolved_path` lies inside `resolved_directory` (or is it), both
// already absolute with ".." and symbolic links resolved: compared part by
// part, with no system call.
bool lies_within(const std::filesystem::path& resolved_path, const std::filesystem::path& resolved_directory);

// Whether `c` may begin a name of JCL (a symbol, a member, a dataset
// qualifier): an upper-case letter or a national character (@ # $).
constexpr bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || c == '@' || c == '#' || c == '$'; }
// Whether `c` may follow in such a name: the same, or a digit.
constexpr bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

}  // namespace detail

}  // namespace tarnwick
