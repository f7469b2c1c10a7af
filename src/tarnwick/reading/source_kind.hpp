#pragma once
// Tells, without parsing, whether a JCL source is a job, a procedure or neither,
// from the operation of its first significant statement. SET, JCLLIB, INCLUDE
// and IF/THEN/ELSE/ENDIF statements before it are passed over.
#include <concepts>
#include <filesystem>
#include <istream>
#include <optional>
#include <string_view>

namespace tarnwick {

// JCL: the first significant statement is a JOB statement; PROC: it is any other
// statement (PROC, EXEC, DD, PEND); UNKNOWN: there is none.
enum class FileType { JCL, PROC, UNKNOWN };

// The member's name: "JCL", "PROC" or "UNKNOWN".
std::string_view to_string(FileType type);

// The kind of a whole source text. Reads no file, raises nothing.
FileType detect_file_type_from_content(std::string_view content);

namespace detail {
FileType detect_file_type_of_file(const std::filesystem::path& source);
bool is_jcl_file_at(const std::filesystem::path& source);
bool is_proc_file_at(const std::filesystem::path& source);
}  // namespace detail

// The kind of a source, read through read_source. A source is JCL content as
// text, a file named by a std::filesystem::path, or an open stream, each with
// its own overload: a text (std::string, std::string_view, a C string) is
// always content and never names a file, and only a path object does. Errors of
// reading (a missing file: std::system_error with no_such_file_or_directory)
// pass through.
FileType detect_file_type(std::string_view content);
FileType detect_file_type(std::istream& source);
template <std::same_as<std::filesystem::path> Path>
FileType detect_file_type(const Path& source) {
    return detail::detect_file_type_of_file(source);
}

// Whether the source is of kind JCL (PROC), with the same three overloads. A
// value error or an OS error while reading answers false and leaves one debug
// log line.
bool is_jcl_file(std::string_view content);
bool is_jcl_file(std::istream& source);
template <std::same_as<std::filesystem::path> Path>
bool is_jcl_file(const Path& source) {
    return detail::is_jcl_file_at(source);
}
bool is_proc_file(std::string_view content);
bool is_proc_file(std::istream& source);
template <std::same_as<std::filesystem::path> Path>
bool is_proc_file(const Path& source) {
    return detail::is_proc_file_at(source);
}

namespace detail {

// The upper-case type of the first line of `content` that yields a type other
// than SET, JCLLIB, IF, THEN, ELSE, ENDIF or INCLUDE; nullopt when none does.
std::optional<std::string_view> _find_first_statement_type(std::string_view content);

// The upper-case operation of one line ("JOB", "EXEC", "DD", "PROC", "PEND",
// "JCLLIB", "INCLUDE", "SET", "IF", "THEN", "ELSE", "ENDIF"), or nullopt. The
// views point into static storage.
std::optional<std::string_view> _extract_statement_type(std::string_view line);

}  // namespace detail

}  // namespace tarnwick
