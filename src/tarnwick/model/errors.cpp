/*
 * Builds the message texts of the library's typed errors and turns errors and finding enums into
 * the names that callers print. Each constructor here hands its finished text to the JCLError
 * base, so what() is complete at the throw, and keeps the parts as fields for callers that need
 * them separately. Naming an error goes by its dynamic type, not by its message.
 */
#include "tarnwick/model/errors.hpp"

#include <system_error>

namespace tarnwick {
namespace {

// The separator goes before each item but the first: {"A", "B"} gives "A -> B", one name stands
// alone, and an empty chain gives an empty string.
std::string join_chain(const std::vector<std::string>& chain) {
    std::string out;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        if (i) out += " -> ";
        out += chain[i];
    }
    return out;
}

// Symbol X with source text A=&X gives: Undefined symbol: &X in 'A=&X'. A source text that is
// present but empty still adds the quotes; only nullopt leaves the suffix out.
std::string undefined_symbol_message(const std::string& symbol_name, const std::optional<std::string>& source_text) {
    std::string out = "Undefined symbol: &";
    out += symbol_name;
    if (source_text) {
        out += " in '";
        out += *source_text;
        out += '\'';
    }
    return out;
}

}  // namespace

// The base is initialised before the members, so it copies the message while it is still whole;
// only then is the string moved into message_.
JCLSyntaxError::JCLSyntaxError(std::string message, int line_number, std::optional<int> column_number)
    : JCLError(message),
      message_(std::move(message)),
      line_number_(line_number),
      column_number_(column_number) {}

// join_chain must read call_chain in the base initialiser, ahead of the move into call_chain_; the
// order of initialisation guarantees this.
ExplosionDepthError::ExplosionDepthError(int depth, int max_depth, std::vector<std::string> call_chain)
    : JCLError("Procedure expansion depth " + std::to_string(depth) + " exceeds the limit of " +
               std::to_string(max_depth) + " (call chain: " + join_chain(call_chain) + ")"),
      depth_(depth),
      max_depth_(max_depth),
      call_chain_(std::move(call_chain)) {}

// The text shows the chain alone; proc_name reaches callers only through its accessor.
CircularProcedureError::CircularProcedureError(std::string proc_name, std::vector<std::string> call_chain)
    : JCLError("Circular procedure reference: " + join_chain(call_chain)),
      proc_name_(std::move(proc_name)),
      call_chain_(std::move(call_chain)) {}

ProcedureNotFoundError::ProcedureNotFoundError(std::string proc_name, int line_number)
    : JCLError("Procedure '" + proc_name + "' not found (line " + std::to_string(line_number) + ")"),
      proc_name_(std::move(proc_name)),
      line_number_(line_number) {}

UndefinedSymbolError::UndefinedSymbolError(std::string symbol_name, std::optional<std::string> source_text)
    : JCLError(undefined_symbol_message(symbol_name, source_text)),
      symbol_name_(std::move(symbol_name)),
      source_text_(std::move(source_text)) {}

std::string error_class_name(const std::exception& error) {
    if (dynamic_cast<const JCLSyntaxError*>(&error)) return "JCLSyntaxError";
    if (dynamic_cast<const JCLStructureError*>(&error)) return "JCLStructureError";
    if (dynamic_cast<const JCLValidationError*>(&error)) return "JCLValidationError";
    if (dynamic_cast<const ExplosionDepthError*>(&error)) return "ExplosionDepthError";
    if (dynamic_cast<const CircularProcedureError*>(&error)) return "CircularProcedureError";
    if (dynamic_cast<const ProcedureNotFoundError*>(&error)) return "ProcedureNotFoundError";
    if (dynamic_cast<const UndefinedSymbolError*>(&error)) return "UndefinedSymbolError";
    // The base matches every subclass, so this test must stay below theirs; a new subclass tested
    // after it would be reported as "JCLError".
    if (dynamic_cast<const JCLError*>(&error)) return "JCLError";
    if (const auto* sys = dynamic_cast<const std::system_error*>(&error)) {
        // Comparing with std::errc tests for an equivalent condition, so a platform's own error
        // code that maps to it matches too.
        return sys->code() == std::errc::no_such_file_or_directory ? "FileNotFoundError" : "OSError";
    }
    if (dynamic_cast<const std::invalid_argument*>(&error)) return "ValueError";
    if (dynamic_cast<const std::out_of_range*>(&error)) return "IndexError";
    return "Exception";
}

std::string_view to_string(ErrorType type) {
    switch (type) {
        case ErrorType::VALIDATION_ERROR: return "VALIDATION_ERROR";
        case ErrorType::STRUCTURE_ERROR: return "STRUCTURE_ERROR";
        case ErrorType::SEMANTIC_ERROR: return "SEMANTIC_ERROR";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; it
    // answers with the default type of a ValidationError.
    return "VALIDATION_ERROR";
}

std::string_view to_string(ErrorSeverity severity) {
    switch (severity) {
        case ErrorSeverity::INFO: return "INFO";
        case ErrorSeverity::WARNING: return "WARNING";
        case ErrorSeverity::ERROR: return "ERROR";
    }
    return "ERROR";
}

}  // namespace tarnwick
