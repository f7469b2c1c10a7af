#pragma once
// Tells, without parsing, whether a JCL source is a job, a procedure or neither,
// from the operation of its first significant statement. SET, JCLLIB, INCLUDE
// and IF/THEN/ELSE/ENDIF statements before it are passed over.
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

// The kind of a file or a stream, read through read_source. Errors of reading
// (a missing file: std::system_error with no_such_file_or_directory) pass through.
FileType detect_file_type(const std::filesystem::path& source);
FileType detect_file_type(std::istream& source);

// Whether the source is of kind JCL (PROC). A value error or an OS error while
// reading answers false and leaves one debug log line.
bool is_jcl_file(const std::filesystem::path& source);
bool is_jcl_file(std::istream& source);
bool is_proc_file(const std::filesystem::path& source);
bool is_proc_file(std::istream& source);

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
