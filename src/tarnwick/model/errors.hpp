#pragma once
// The library's typed errors and the validation finding record.
//
// Built-in error kinds map as follows: a value error is std::invalid_argument,
// an OS error std::system_error (std::filesystem::filesystem_error is one; a
// missing file carries std::errc::no_such_file_or_directory), an index error
// std::out_of_range.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

class JCLError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// what() is the message exactly as raised; line 0 means no line is known.
class JCLSyntaxError : public JCLError {
public:
    JCLSyntaxError(std::string message, int line_number, std::optional<int> column_number = std::nullopt);
    const std::string& message() const { return message_; }
    int line_number() const { return line_number_; }
    std::optional<int> column_number() const { return column_number_; }

private:
    std::string message_;
    int line_number_;
    std::optional<int> column_number_;
};

class JCLStructureError : public JCLError {
public:
    using JCLError::JCLError;
};

class JCLValidationError : public JCLError {
public:
    using JCLError::JCLError;
};

class ExplosionDepthError : public JCLError {
public:
    ExplosionDepthError(int depth, int max_depth, std::vector<std::string> call_chain);
    int depth() const { return depth_; }
    int max_depth() const { return max_depth_; }
    const std::vector<std::string>& call_chain() const { return call_chain_; }

private:
    int depth_;
    int max_depth_;
    std::vector<std::string> call_chain_;
};

class CircularProcedureError : public JCLError {
public:
    CircularProcedureError(std::string proc_name, std::vector<std::string> call_chain);
    const std::string& proc_name() const { return proc_name_; }
    const std::vector<std::string>& call_chain() const { return call_chain_; }

private:
    std::string proc_name_;
    std::vector<std::string> call_chain_;
};

class ProcedureNotFoundError : public JCLError {
public:
    ProcedureNotFoundError(std::string proc_name, int line_number);
    const std::string& proc_name() const { return proc_name_; }
    int line_number() const { return line_number_; }

private:
    std::string proc_name_;
    int line_number_;
};

class UndefinedSymbolError : public JCLError {
public:
    explicit UndefinedSymbolError(std::string symbol_name, std::optional<std::string> source_text = std::nullopt);
    const std::string& symbol_name() const { return symbol_name_; }
    const std::optional<std::string>& source_text() const { return source_text_; }

private:
    std::string symbol_name_;
    std::optional<std::string> source_text_;
};

// The class name of a library or built-in error, as log lines show it
// ("JCLSyntaxError", "ValueError", "OSError", ...).
std::string error_class_name(const std::exception& error);

enum class ErrorType { VALIDATION_ERROR, STRUCTURE_ERROR, SEMANTIC_ERROR };
enum class ErrorSeverity { INFO, WARNING, ERROR };

std::string_view to_string(ErrorType type);
std::string_view to_string(ErrorSeverity severity);

// One validation finding; returned in lists, never thrown.
struct ValidationError {
    std::string message;
    ErrorType error_type = ErrorType::VALIDATION_ERROR;
    ErrorSeverity severity = ErrorSeverity::ERROR;
    std::optional<int> line_number;
    // The member (INCLUDE or procedure library) the line counts in; empty for
    // the job's own text.
    std::string source_name;
    // The name of the step the finding belongs to; empty for a step without a
    // name and for a finding on no step.
    std::string step_name;

    friend bool operator==(const ValidationError&, const ValidationError&) = default;
};

}  // namespace tarnwick
