#pragma once
// Reads one logical JCL statement line into a Statement with its operand
// dictionary, and pre-scans a whole source for INCLUDE and JCLLIB statements.
//
// Statements are read as z/OS reads them: the operand field ends at its first
// blank outside apostrophe quotes and the rest of the record is a comment (an
// IF condition runs to the word THEN; ELSE, ENDIF, PEND, THEN and ENDCNTL take
// no operands), and columns 73-80 of a sequence-numbered record are its
// identification field, not statement text.
//
// Positions and columns count code points; white space is the 29-code-point
// set of support/text, a blank is U+0020 alone.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "tarnwick/model/statement.hpp"

namespace tarnwick {

// The twenty recognised operations, upper-case, in this order. A word is looked
// up after upper-casing. Holds neither "JES" nor "UNKNOWN".
inline constexpr std::array<std::string_view, 20> STATEMENT_TYPES = {
    "JOB",    "EXEC",   "DD",       "PROC", "PEND",    "JCLLIB", "INCLUDE",
    "SET",    "EXPORT", "IF",       "THEN", "ELSE",    "ENDIF",  "XMIT",
    "OUTPUT", "SCHEDULE", "NULL",   "COMMAND", "CNTL", "ENDCNTL",
};

// Parses one logical statement line (its records already joined).
//
// The statement plug-ins are asked first, with the line as received; a plug-in
// that claims the line answers for it, nullopt included. Otherwise the line
// loses its identification field (columns 73-80 of a "//" or "/*" record, when
// they hold a sequence field and column 72 is not inside a quoted operand) and
// the comment field after its operands, then parse_statement answers
// nullopt for an empty line, a "//*" comment and a "/*" delimiter; a "JES"
// statement for "/*" followed directly by a verb (name = the verb, parameters
// {"_raw": operands}); "NULL" for "//" alone; "UNKNOWN" for an operation
// outside STATEMENT_TYPES (parameters "_raw" and "_statement_type"), among them
// a record with a blank name field whose first word is no operation (such a
// record continues nothing once the records are joined: "// LIST X" has no
// label and the operation LIST); else the operation with its operand
// dictionary and the warnings that reading it produced.
//
// Throws JCLSyntaxError for a line that begins neither with "//" nor with "/*"
// ("Invalid JCL statement (must start with //): " and the trimmed line), and
// for unbalanced quotes or parentheses in the operand text.
std::optional<Statement> parse_statement(std::string_view line, int line_number = 0);

// Whether the source text holds at least one INCLUDE statement (one search,
// no per-line work).
bool _has_include_statement(std::string_view content);

// The library names that JCLLIB statements list after ORDER=, in source order,
// case and quotes kept, duplicates kept; comment fields are not read. A
// parenthesised list that is not closed on its record is read on into the
// continuation records that follow until its ")".
std::vector<std::string> _extract_jcllib_order(std::string_view content);

namespace detail {

// True when `upper_word` is a member of STATEMENT_TYPES.
bool is_statement_type(std::string_view upper_word);

// The operation of a "//" statement line, read as parse_statement reads it
// (label rule included) but without its operands: "NULL" for "//" alone, a
// member of STATEMENT_TYPES, or nullopt for a comment, a stray continuation
// record, an unknown operation or a line that is no "//" statement.
std::optional<std::string_view> statement_operation(std::string_view line);

// DD * in either spelling: "*" as a flag, or a positional operand "*".
bool is_star_dd(const ParamMap& parameters);

// An "=" directly after one of these characters belongs to a relational
// operator and does not end a keyword.
inline constexpr std::u32string_view OPERATOR_PREFIXES = U"\u00AC^~!<>";

// The operand dictionary of an operand text: "*" and "DATA" flags, keyword
// entries (upper-cased keys; a value in parentheses becomes a list) and
// positional entries keyed by positional_key(index over all operands).
// Duplicate keywords append a warning to `warnings` (when given) and the later
// value wins. Throws JCLSyntaxError for unbalanced quotes or parentheses.
ParamMap _parse_parameters(std::string_view param_string, int line_number = 0,
                           std::vector<std::string>* warnings = nullptr);

// The keyword and positional entries of an operand text, without the flag
// cases, the balance check or the log line: what _parse_parameters does once
// it has a text to split. Never throws for text input.
ParamMap _read_operands(std::string_view operand_text, int line_number = 0,
                        std::vector<std::string>* warnings = nullptr);

// The keywords (upper-cased) of an operand text whose value is one text
// enclosed in apostrophes (SYM='X&&Y'): z/OS keeps "&&" in such a symbolic
// value and makes it "&" in one written without them.
std::unordered_set<std::string> keys_in_apostrophes(std::string_view operand_text);

// Code-point index of the "=" that ends the keyword of one operand: the first
// "=" not directly preceded by one of `operator_prefixes`; nullopt when none.
std::optional<std::size_t> _find_keyword_eq(std::string_view part,
                                            std::u32string_view operator_prefixes = OPERATOR_PREFIXES);

// Splits the content of a parenthesised keyword value at top-level commas
// outside quotes; items stripped and unquoted, trailing empty items dropped.
std::vector<std::string> _parse_list_parameter(std::string_view list_content);

// Drops the first and last character and turns every "''" into "'".
std::string unquote(std::string_view quoted);

// Throws JCLSyntaxError (with a 1-based code-point column) at the first stray
// ")", or at the end for an unclosed quote or an unclosed "(".
void _check_param_balance(std::string_view param_string, int line_number);

// Byte offset of the end of the first run of non-white-space code points at
// or after byte offset `from`.
std::size_t end_of_word(std::string_view s, std::size_t from);

// ---- the statement part of a record ----

// Where the operand field of a statement ends, by its operation.
enum class OperandShape {
    Blank,  // at its first blank outside apostrophe quotes
    Then,   // IF: just after the word THEN, blanks before it included
    None,   // ELSE, ENDIF, PEND, THEN, ENDCNTL: no operands at all
};

// The record without its identification field: when the record, right-trimmed,
// is 73 to 80 characters long, its column 72 is a blank and columns 73 onward
// hold no white space, the record's first 71 columns; else the record unchanged.
// The caller decides which records have one ("//" and "/*" records, not data).
std::string_view cut_identification_field(std::string_view record);
inline std::string_view without_identification_field(std::string_view record) {
    constexpr std::size_t SHORTEST_NUMBERED_RECORD = 73;  // bytes; most records are shorter
    return record.size() < SHORTEST_NUMBERED_RECORD ? record : cut_identification_field(record);
}

// The statement part of a "//" text (a record, or records already joined): the
// text up to the end of its operand field, right-trimmed, so without the
// comment field. Its fields are read as parse_statement reads them: a text
// whose first word after "//" and a blank is no operation has that word as
// its operation.
struct StatementText {
    std::string_view text;
    OperandShape shape = OperandShape::Blank;
    bool in_quotes = false;  // the operand field ends inside an open quoted string
};
StatementText statement_text(std::string_view line);

// Whether an operand field of IF shape (as operand_field cuts it, of the
// statement or of one of its continuation records) ends with the word THEN,
// which finishes the condition: THEN at its start or after white space or ")".
bool reaches_then(std::string_view field);

// The operand field at the start of `operands` (white space before it
// included): the operands of a statement of that shape, or the content of one of
// its continuation records. With `in_quotes` the text begins inside a quoted
// string; `in_quotes` is left as it stands at the end of the field.
std::string_view operand_field(std::string_view operands, OperandShape shape, bool& in_quotes);

}  // namespace detail

}  // namespace tarnwick
