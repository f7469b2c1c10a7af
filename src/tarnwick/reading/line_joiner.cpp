#include "tarnwick/reading/line_joiner.hpp"

#include <array>
#include <optional>
#include <string>

#include "tarnwick/reading/statement_reader.hpp"
#include "tarnwick/support/log.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

constexpr Logger logger("tarnwick.line_joiner");

// Counts the white-space code points from byte offset `pos` and moves `pos` past them.
std::size_t space_run(std::string_view s, std::size_t& pos) {
    std::size_t count = 0;
    while (pos < s.size()) {
        std::size_t next = pos;
        if (!text::is_space(text::decode_at(s, next))) break;
        pos = next;
        ++count;
    }
    return count;
}

// "^//\s+,": "//", at least one white-space character, then a comma.
bool matches_alt_continuation_pattern(std::string_view line) {
    if (!line.starts_with("//")) return false;
    std::size_t pos = 2;
    return space_run(line, pos) >= 1 && pos < line.size() && line[pos] == ',';
}

// The content of a continuation record: without a leading "//", left-trimmed,
// then without one leading comma (reported in `had_comma`) and the white space after it.
std::string_view continuation_content(std::string_view line, bool& had_comma) {
    if (line.starts_with("//")) line.remove_prefix(2);
    line = text::ltrim(line);
    had_comma = line.starts_with(',');
    if (had_comma) line = text::ltrim(line.substr(1));
    return line;
}

bool is_comment_record(std::string_view trimmed) { return trimmed.starts_with("//*"); }

// A "//" record without its identification field; any other record unchanged.
std::string_view statement_record(std::string_view record) {
    return record.starts_with("//") ? detail::without_identification_field(record) : record;
}

// The record begins with "//" and its third character is not white space.
bool has_name_field(std::string_view record) {
    if (!record.starts_with("//") || record.size() == 2) return false;
    std::size_t third = 2;
    return !text::is_space(text::decode_at(record, third));
}

// Whether a record that is neither blank nor a comment continues a statement:
// "//", white space and a comma always do; otherwise only a statement that is
// `pending` (its operands end with a comma, leave a quote or a parenthesis
// open, or an IF condition has not reached THEN) is continued, by a "//"
// record (blanks before it allowed) with a blank name field. A record after a
// finished statement is a statement of its own, whatever its first word.
bool continues_statement(std::string_view record, std::string_view trimmed, bool pending) {
    if (pending && trimmed.starts_with("//") && !has_name_field(record)) return true;
    return matches_alt_continuation_pattern(record);
}

// Whether a "//" text is an IF statement whose condition has not reached THEN.
bool condition_waits_for_then(std::string_view text) {
    if (!text.starts_with("//") || text.starts_with("//*")) return false;
    const detail::StatementText statement = detail::statement_text(text);
    return statement.shape == detail::OperandShape::Then && !detail::reaches_then(statement.text);
}

// Whether a record begins with "//" and a name field (an ASCII character other
// than white space and "*"): it starts a statement of its own, whatever its
// identification field. Read from its first three bytes.
bool opens_named_statement(std::string_view record) {
    if (record.size() < 3 || !text::begins_with(record, "//")) return false;
    const auto third = static_cast<unsigned char>(record[2]);
    return third < 0x80 && third != '*' && !text::is_space(third);
}

// Whether a record (neither blank nor a comment) is no continuation whatever
// the text before it: it is no "//" record even once trimmed, or it begins with
// "//" and a name field. The record then starts something of its own.
bool starts_no_continuation(std::string_view record, std::string_view trimmed) {
    return !trimmed.starts_with("//") || has_name_field(record);
}

// The last column of a statement record: a quoted value continued on the next
// record runs through it. Column 72 is never part of a value.
constexpr std::size_t LAST_STATEMENT_COLUMN = 71;

// The 1-based column (in code points) at which `operands`, right-trimmed, end
// in `record`; `operands` is a view into `record`.
std::size_t end_column(std::string_view record, std::string_view operands) {
    const std::string_view kept = text::rtrim(operands);
    return text::cp_length(record.substr(0, static_cast<std::size_t>(kept.data() - record.data()) + kept.size()));
}

// Brings `joined`, whose last character stands in column `column` of its
// record, to the record's last statement column: a short record stands for an
// 80-column card and gets blanks, a longer one loses what lies beyond.
void extend_to_last_column(std::string& joined, std::size_t column) {
    if (column <= LAST_STATEMENT_COLUMN) {
        joined.append(LAST_STATEMENT_COLUMN - column, ' ');
        return;
    }
    for (; column > LAST_STATEMENT_COLUMN && !joined.empty(); --column) {
        std::size_t start = joined.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(joined[start]) & 0xC0) == 0x80) --start;
        joined.resize(start);
    }
}

// The operands of a text that comes before a record: the statement part of a
// "//" text, else the text read as the content of a continuation record.
std::string_view operands_of(std::string_view text) {
    if (text.starts_with("//") && !text.starts_with("//*")) return detail::statement_text(text).text;
    bool in_quotes = false;
    return detail::operand_field(text, detail::OperandShape::Blank, in_quotes);
}

}  // namespace

bool ContinuationLineHandler::_has_implicit_continuation(std::string_view previous_line) const {
    return text::rtrim(operands_of(previous_line)).ends_with(',');
}

bool ContinuationLineHandler::_has_unclosed_context(std::string_view previous_line) const {
    if (previous_line.empty()) return false;
    const ContinuationContext ctx = _analyze_line_context(operands_of(previous_line));
    return ctx.paren_depth > 0 || ctx.in_quotes;
}

bool ContinuationLineHandler::is_continuation_line(std::string_view line, std::string_view previous_line) const {
    const std::string_view trimmed = text::trim(line);
    if (trimmed.empty() || is_comment_record(trimmed)) return false;

    const bool pending = _has_implicit_continuation(previous_line) || _has_unclosed_context(previous_line) ||
                         condition_waits_for_then(previous_line);
    return continues_statement(line, trimmed, pending);
}

std::vector<NumberedLine> ContinuationLineHandler::merge_continuation_lines(
    std::span<const std::string_view> lines) const {
    std::vector<NumberedLine> result;
    result.reserve(lines.size());
    for_each_merged_line(lines, [&result](std::string_view line, int line_number) {
        result.emplace_back(std::string(line), line_number);
    });
    return result;
}

void ContinuationLineHandler::for_each_merged_line(std::span<const std::string_view> lines,
                                                   const MergedLineSink& on_line,
                                                   const DataProbe& reads_statements_as_data) const {
    // A statement of one record is handed out as a view of that record; the
    // operands of a continued one are joined in a buffer reused for every statement.
    std::string joined;
    std::vector<std::size_t> held_comments;  // indexes of comment records inside a statement
    const std::size_t count = lines.size();

    std::size_t i = 0;
    while (i < count) {
        const std::string_view line = lines[i];
        // Only a "//" record that is no comment can begin a statement.
        if (!line.starts_with("//") || is_comment_record(line) ||
            (reads_statements_as_data && reads_statements_as_data())) {
            on_line(line, static_cast<int>(i + 1));
            ++i;
            continue;
        }

        const std::string_view first_record = text::rtrim(line);
        // The operands of the first record and the state at their end are read
        // only when a record after it could continue the statement.
        std::optional<detail::StatementText> statement;
        ContinuationContext cached_ctx;
        bool in_quotes = false;  // the operand field so far ends inside a quoted string
        // The last record read and its operands: a quoted value open at their
        // end runs on through column 71 of that record.
        std::string_view last_record;
        std::string_view last_operands;
        // An IF condition runs on over records until the word THEN.
        bool waits_for_then = false;
        auto read_operands = [&] {
            if (statement) return;
            last_record = statement_record(first_record);
            statement = detail::statement_text(last_record);
            last_operands = statement->text;
            in_quotes = statement->in_quotes;
            cached_ctx = _analyze_line_context(statement->text);
            waits_for_then = statement->shape == detail::OperandShape::Then && !detail::reaches_then(statement->text);
        };
        bool is_joined = false;  // `joined` holds the statement's operands
        auto operands_so_far = [&] { return is_joined ? std::string_view(joined) : statement->text; };
        auto pending = [&] {
            return text::rtrim(operands_so_far()).ends_with(',') || cached_ctx.paren_depth > 0 ||
                   cached_ctx.in_quotes || waits_for_then;
        };
        held_comments.clear();
        std::size_t j = i + 1;
        while (j < count) {
            // A record with a name field starts a statement of its own.
            if (opens_named_statement(lines[j])) break;
            const std::string_view next_line = statement_record(lines[j]);
            const std::string_view next_stripped = text::trim(next_line);
            if (is_comment_record(next_stripped)) {
                read_operands();
                if (!pending()) break;
                held_comments.push_back(j);
                ++j;
                continue;
            }
            if (next_stripped.empty() || starts_no_continuation(next_line, next_stripped)) break;
            read_operands();
            if (!continues_statement(next_line, next_stripped, pending())) break;

            const bool value_open = in_quotes;
            bool had_leading_comma = false;
            const std::string_view cont_content = detail::operand_field(
                continuation_content(next_line, had_leading_comma), statement->shape, in_quotes);
            if (!is_joined) {
                joined.assign(statement->text);
                is_joined = true;
            }
            joined.resize(text::rtrim(joined).size());
            if (value_open) {
                extend_to_last_column(joined, end_column(last_record, last_operands));
            } else if (statement->shape == detail::OperandShape::Then && !had_leading_comma &&
                       !joined.ends_with(',')) {
                joined.push_back(' ');  // an IF condition is broken at a blank
            }
            if (had_leading_comma && !joined.ends_with(',')) joined.push_back(',');
            joined.append(cont_content);
            last_record = next_line;
            last_operands = cont_content;
            if (waits_for_then) waits_for_then = !detail::reaches_then(cont_content);
            cached_ctx = _analyze_line_context(cont_content, &cached_ctx);
            ++j;
        }

        const std::size_t continued = j - i - 1;
        if (continued != 0) {
            logger.debug("merged %zu continuation line(s) into statement at line %zu", continued, i + 1);
        }
        on_line(is_joined ? std::string_view(joined) : first_record, static_cast<int>(i + 1));
        for (const std::size_t k : held_comments) on_line(lines[k], static_cast<int>(k + 1));
        i = j;
    }
}

std::string_view ContinuationLineHandler::_extract_continuation_content(std::string_view line) const {
    bool had_comma = false;
    return continuation_content(line, had_comma);
}

ContinuationContext ContinuationLineHandler::_analyze_line_context(std::string_view line,
                                                                   const ContinuationContext* starting_ctx) const {
    ContinuationContext ctx;
    if (starting_ctx != nullptr) {
        ctx.in_quotes = starting_ctx->in_quotes;
        ctx.paren_depth = starting_ctx->paren_depth;
        ctx.bracket_depth = starting_ctx->bracket_depth;
        ctx.last_char = starting_ctx->last_char;
    }
    // The bytes that can change the state; every other byte only becomes the
    // last character when it starts one.
    static constexpr std::array<bool, 256> SIGNIFICANT = [] {
        std::array<bool, 256> table{};
        for (const unsigned char c : std::string_view("'()[]\\")) table[c] = true;
        return table;
    }();
    bool after_backslash = ctx.last_char == "\\";
    std::size_t last_start = std::string_view::npos;  // byte offset of the last character recorded
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t run_start = i;
        while (i < n && !SIGNIFICANT[static_cast<unsigned char>(line[i])]) ++i;
        // Only the first byte of a UTF-8 sequence starts a character; the
        // significant bytes are ASCII, so each of them starts one.
        for (std::size_t k = i; k > run_start; --k) {
            if ((static_cast<unsigned char>(line[k - 1]) & 0xC0) != 0x80) {
                last_start = k - 1;
                after_backslash = false;
                break;
            }
        }
        if (i == n) break;
        const char c = line[i];
        if (c == '\'' && !after_backslash) {
            if (i + 1 < n && line[i + 1] == '\'') {
                ++i;  // a doubled apostrophe changes neither the quote state nor the last character
                continue;
            }
            ctx.in_quotes = !ctx.in_quotes;
        } else if (!ctx.in_quotes) {
            switch (c) {
                case '(': ++ctx.paren_depth; break;
                case ')': --ctx.paren_depth; break;
                case '[': ++ctx.bracket_depth; break;
                case ']': --ctx.bracket_depth; break;
                default: break;
            }
        }
        last_start = i;
        after_backslash = c == '\\';
    }
    if (last_start != std::string_view::npos) {
        std::size_t end = last_start;
        text::decode_at(line, end);
        ctx.last_char.assign(line.substr(last_start, end - last_start));
    }
    ctx.is_complete = !ctx.in_quotes && ctx.paren_depth == 0 && ctx.bracket_depth == 0;
    return ctx;
}

}  // namespace tarnwick
