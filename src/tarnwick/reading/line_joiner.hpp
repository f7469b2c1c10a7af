#pragma once
// Joins the physical records of a JCL source into logical statements, and
// decides for one record whether it continues the text before it.
//
// Records are read as z/OS reads them: a "//" record loses its identification
// field (columns 73-80 holding a sequence field) and, record by record, the
// comment field after its operands (statement_reader's operand_field: the
// operands end at the first blank outside quotes, an IF runs to THEN). The
// continuation tests look at the operands alone, and a joined statement is
// made of its records' operands. A statement of one record is handed out as
// written, so a "//" record that turns out to be in-stream data keeps every
// column. Positions count code points; white space is the 29-code-point set of
// support/text.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick {

// The quote and parenthesis state at the end of a scanned text.
struct ContinuationContext {
    bool in_quotes = false;          // an apostrophe-quoted string is open
    std::int64_t paren_depth = 0;    // "(" minus ")" outside quotes; may be negative
    std::int64_t bracket_depth = 0;  // "[" minus "]" outside quotes; may be negative
    std::string last_char{};         // the last character scanned (empty when none)
    bool is_complete = false;        // no quote open and both depths 0

    friend bool operator==(const ContinuationContext&, const ContinuationContext&) = default;
};

// One logical line of a source: its text and the 1-based number of its first record.
using NumberedLine = std::pair<std::string, int>;

class ContinuationLineHandler {
public:
    ContinuationLineHandler() = default;

    // Set at construction; nothing reads or changes it.
    ContinuationContext context;

    // The text's operands, right-trimmed, end with ",". The operands of a "//"
    // text are its statement part (statement_text); any other text is read as
    // the content of a continuation record (operand_field).
    bool _has_implicit_continuation(std::string_view previous_line) const;
    // The text's operands, scanned alone, leave a parenthesis open (depth > 0)
    // or a quote open.
    bool _has_unclosed_context(std::string_view previous_line) const;

    // Whether `line` continues `previous_line`: a record of "//", white space
    // and a comma always does; else, when the text before it is unfinished
    // (its operands end with a comma, leave a quote or a parenthesis open, or
    // it is an IF statement whose condition has not reached THEN), a "//"
    // record with a blank name field does. A record after a finished
    // statement never continues it, whatever its first word. The operands of
    // `previous_line` are scanned on their own.
    bool is_continuation_line(std::string_view line, std::string_view previous_line = {}) const;

    // Joins the records of each statement into one text paired with the number of
    // its first record: the operands of its records, without comment and
    // identification fields (a statement of one record comes back as written,
    // right-trimmed). The parts are glued with nothing between them, except
    // that the records of an IF condition are joined with one blank and a
    // quoted value left open at the end of a record keeps that record's
    // columns through 71 (a short record read as padded with blanks). Blank records,
    // comment records and records that do not begin with "//" come back
    // unchanged with their own numbers. A comment record met inside an
    // unfinished statement follows that statement. Every record occurs exactly
    // once in the result. One pass; each record is read a fixed number of times
    // and the joined text is never scanned again.
    std::vector<NumberedLine> merge_continuation_lines(std::span<const std::string_view> lines) const;

    // Receives one logical line: its text, valid only during the call, and the
    // number of its first record.
    using MergedLineSink = std::function<void(std::string_view line, int line_number)>;
    // Answers, between two lines, whether the "//" records that come next are
    // in-stream data (a DD DATA block, say), which the reader of the lines knows.
    using DataProbe = std::function<bool()>;
    // The lines of merge_continuation_lines, in the same order, handed to
    // `on_line` one at a time without building the list. While
    // `reads_statements_as_data` (when given) answers true, a "//" record is
    // handed on unchanged, never joined with another.
    void for_each_merged_line(std::span<const std::string_view> lines, const MergedLineSink& on_line,
                              const DataProbe& reads_statements_as_data = {}) const;

    // The record without a leading "//", left-trimmed, then without one leading
    // comma and the white space after it; trailing white space stays. A view into `line`.
    std::string_view _extract_continuation_content(std::string_view line) const;

    // Scans `line` for apostrophe quotes (a doubled apostrophe is skipped, an
    // apostrophe after a backslash is ordinary), parentheses and brackets, starting
    // from `starting_ctx` when given (it is not changed). Answers a new record.
    ContinuationContext _analyze_line_context(std::string_view line,
                                              const ContinuationContext* starting_ctx = nullptr) const;
};

}  // namespace tarnwick
