#include "tarnwick/reading/statement_reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <unordered_set>
#include <utility>

#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/plugin_registry.hpp"
#include "tarnwick/model/text_mask.hpp"
#include "tarnwick/reading/param_tree.hpp"
#include "tarnwick/support/log.hpp"
#include "tarnwick/support/repr.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

constexpr Logger logger("tarnwick.statement_reader");

constexpr std::size_t LONGEST_STATEMENT_TYPE = 8;  // "SCHEDULE", "ENDCNTL"

constexpr std::string_view TRUNCATION_HINT =
    " (statement may have been truncated at column 71 \u2014 use JCL continuation lines to break long "
    "statements across multiple records)";

// The one tokenizer every statement shares; it holds no state.
const ParameterParser& parameter_parser() {
    static const ParameterParser parser;
    return parser;
}

bool is_ascii_char(char c) { return static_cast<unsigned char>(c) < 0x80; }

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

// The first word of a text that does not begin with white space, and what
// follows the white-space run after it (empty when nothing but white space follows).
std::pair<std::string_view, std::string_view> split_first_word(std::string_view s) {
    const std::size_t end = detail::end_of_word(s, 0);
    return {s.substr(0, end), text::ltrim(s.substr(end))};
}

std::string_view first_word(std::string_view s) { return split_first_word(text::ltrim(s)).first; }

// Up to eight ASCII characters packed into an integer, the first in the
// lowest byte: two such texts of one length compare in one step.
constexpr std::uint64_t packed(std::string_view chars) {
    std::uint64_t packed_chars = 0;
    for (std::size_t i = 0; i < chars.size(); ++i)
        packed_chars |= std::uint64_t{static_cast<unsigned char>(chars[i])} << (8 * i);
    return packed_chars;
}

// The member of STATEMENT_TYPES that `word` upper-cases to, if any.
std::optional<std::string_view> statement_type_of(std::string_view word) {
    if (word.empty()) return std::nullopt;
    std::uint64_t upper = 0;
    std::size_t n = 0;
    for (; n < word.size() && n < LONGEST_STATEMENT_TYPE && is_ascii_char(word[n]); ++n)
        upper |= std::uint64_t{static_cast<unsigned char>(ascii_upper(word[n]))} << (8 * n);
    if (n == word.size()) {
        // Bit i of a letter's mask: STATEMENT_TYPES[i] begins with that letter.
        static constexpr std::array<std::uint32_t, 26> BY_FIRST_LETTER = [] {
            std::array<std::uint32_t, 26> masks{};
            for (std::size_t i = 0; i < STATEMENT_TYPES.size(); ++i)
                masks[static_cast<std::size_t>(STATEMENT_TYPES[i].front() - 'A')] |= std::uint32_t{1} << i;
            return masks;
        }();
        static constexpr std::array<std::uint64_t, STATEMENT_TYPES.size()> PACKED_TYPES = [] {
            std::array<std::uint64_t, STATEMENT_TYPES.size()> types{};
            for (std::size_t i = 0; i < STATEMENT_TYPES.size(); ++i) types[i] = packed(STATEMENT_TYPES[i]);
            return types;
        }();
        const char first = ascii_upper(word.front());
        if (first < 'A' || first > 'Z') return std::nullopt;
        for (std::uint32_t m = BY_FIRST_LETTER[static_cast<std::size_t>(first - 'A')]; m != 0; m &= m - 1) {
            const auto i = static_cast<std::size_t>(std::countr_zero(m));
            if (PACKED_TYPES[i] == upper && STATEMENT_TYPES[i].size() == n) return STATEMENT_TYPES[i];
        }
        return std::nullopt;
    }
    // An ASCII word longer than every type is none.
    if (text::is_ascii(word.substr(n))) return std::nullopt;
    // A few non-ASCII letters upper-case to ASCII ones (the long s, the dotless i).
    const std::string upper_word = text::upper(word);
    for (std::string_view type : STATEMENT_TYPES)
        if (type == upper_word) return type;
    return std::nullopt;
}

// Whether the text upper-cased begins with "SET ".
bool upper_starts_with_set(std::string_view s) {
    // Four ASCII bytes are the first four characters.
    if (s.size() >= 4 && is_ascii_char(s[0]) && is_ascii_char(s[1]) && is_ascii_char(s[2]) && is_ascii_char(s[3]))
        return text::starts_with_ci_ascii(s, "SET ");
    const std::string_view head = text::cp_slice(s, 0, 4);
    if (text::is_ascii(head)) return text::starts_with_ci_ascii(head, "SET ");
    return text::upper(head).starts_with("SET ");
}

bool quoted(std::string_view s) { return !s.empty() && s.front() == '\'' && s.back() == '\''; }

std::string unquote_if_quoted(std::string_view s) { return quoted(s) ? detail::unquote(s) : std::string(s); }

std::string display_form(const ParamValue& value) {
    return std::visit([](const auto& v) { return repr(v); }, value);
}

std::string duplicate_warning(int line_number, const std::string& key, const ParamValue& previous,
                              std::string_view new_value) {
    const bool secret = key == "PASSWORD" || key == "NEWPASS";
    std::string warning = "Line " + std::to_string(line_number) + ": duplicate parameter '" + key +
                          "' (previous value " + (secret ? repr(MASK) : display_form(previous)) +
                          " overwritten by '";
    warning += secret ? MASK : new_value;
    warning += "')";
    return warning;
}

// Byte offset of the "=" that ends the keyword of one operand (see _find_keyword_eq).
std::optional<std::size_t> keyword_eq_offset(std::string_view part, std::u32string_view operator_prefixes) {
    for (std::size_t eq = part.find('='); eq != std::string_view::npos; eq = part.find('=', eq + 1)) {
        if (eq == 0) return eq;
        std::size_t before = eq - 1;
        while (before > 0 && (static_cast<unsigned char>(part[before]) & 0xC0) == 0x80) --before;
        const char32_t previous = text::decode_at(part, before);
        if (operator_prefixes.find(previous) == std::u32string_view::npos) return eq;
    }
    return std::nullopt;
}

// Stores one operand (the index-th of its text) in the dictionary.
void store_operand(ParamMap& params, std::string_view operand, std::size_t index, int line_number,
                   std::vector<std::string>* warnings) {
    const std::optional<std::size_t> eq = keyword_eq_offset(operand, detail::OPERATOR_PREFIXES);
    if (!eq || operand.starts_with('(')) {
        params.insert_or_assign(positional_key(index), unquote_if_quoted(operand));
        return;
    }
    std::string key = text::upper(text::trim(operand.substr(0, *eq)));
    const std::string_view value = text::trim(operand.substr(*eq + 1));
    if (warnings) {
        if (const ParamValue* previous = params.find(key))
            warnings->push_back(duplicate_warning(line_number, key, *previous, value));
    }
    if (value.size() >= 2 && value.front() == '(' && value.back() == ')')
        params.insert_or_assign(std::move(key), detail::_parse_list_parameter(value.substr(1, value.size() - 2)));
    else
        params.insert_or_assign(std::move(key), unquote_if_quoted(value));
}

// Cuts an operand or list text with the shared tokenizer into `buffer`, a
// buffer of the calling thread that the next call reuses (cutting first lets
// the caller size its container once, with no heap traffic per statement);
// answers the balance of the text.
ParameterParser::Balance cut_parts(std::string_view text, std::vector<std::string_view>& buffer) {
    buffer.clear();
    return parameter_parser().for_each_parameter(text, [&buffer](std::string_view part) { buffer.push_back(part); });
}

[[noreturn]] void raise_imbalance(std::string_view fixed, std::string_view text, std::size_t byte_pos,
                                  int line_number, bool with_hint = false) {
    std::string message(fixed);
    message += text;
    if (with_hint) message += TRUNCATION_HINT;
    const int column = static_cast<int>(text::cp_index(text, byte_pos)) + 1;
    throw JCLSyntaxError(std::move(message), line_number, column);
}

// Throws JCLSyntaxError at the first imbalance of `text` that `balance`
// reports: a stray ")", else an unclosed quote, else an unclosed "(".
void raise_on_imbalance(const ParameterParser::Balance& balance, std::string_view text, int line_number) {
    constexpr std::string_view PARENTHESES = "Unmatched parentheses in parameter: ";
    if (balance.stray_close != std::string_view::npos)
        raise_imbalance(PARENTHESES, text, balance.stray_close, line_number);
    if (balance.open_quote != std::string_view::npos)
        raise_imbalance("Unclosed quote in parameter: ", text, balance.open_quote, line_number);
    if (balance.open_paren != std::string_view::npos)
        raise_imbalance(PARENTHESES, text, balance.open_paren, line_number, true);
}

// Reads the operands of `operand_text` into `params`. With `checked`, a text
// whose quotes or parentheses do not balance throws first (raise_on_imbalance).
void read_operands_into(ParamMap& params, std::string_view operand_text, int line_number,
                        std::vector<std::string>* warnings, bool checked) {
    thread_local std::vector<std::string_view> buffer;
    const ParameterParser::Balance balance = cut_parts(operand_text, buffer);
    if (checked) raise_on_imbalance(balance, operand_text, line_number);
    params.reserve(params.size() + buffer.size());
    for (std::size_t index = 0; index < buffer.size(); ++index)
        store_operand(params, buffer[index], index, line_number, warnings);
}

Statement jes_statement(std::string_view line, int line_number) {
    const auto [verb, operands] = split_first_word(line.substr(2));
    ParamMap params;
    params.insert_or_assign("_raw", std::string(operands));
    return Statement{.type = "JES", .name = std::string(verb), .parameters = std::move(params),
                     .line_number = line_number, .warnings = {}};
}

Statement unknown_statement(std::string_view label, std::string_view operation, std::string_view operand_text,
                            int line_number) {
    ParamMap params;
    params.insert_or_assign("_raw", std::string(operand_text));
    params.insert_or_assign("_statement_type", text::upper(operation));
    return Statement{.type = "UNKNOWN", .name = std::string(label), .parameters = std::move(params),
                     .line_number = line_number, .warnings = {}};
}

// The fields of a statement after "//".
struct Fields {
    std::string_view label;
    std::string_view operation;     // as written
    std::string_view operand_text;  // untrimmed, with its comment; always a view into the content
    std::optional<std::string_view> type;
};

// Whether `word`, the first word of a statement's content (trimmed), is its
// label: it is no operation, or it stands in the name field (`in_name_field`:
// column 3) and the word after it (the first of `rest`) is an operation.
bool is_label(std::string_view word, std::string_view rest, bool in_name_field) {
    if (!statement_type_of(word)) return true;
    return in_name_field && statement_type_of(first_word(rest)).has_value();
}

// Operation and operand text of a statement's content after its label (or of
// the whole content when it has none); no label.
Fields operation_fields(std::string_view remainder) {
    Fields fields;
    fields.operation = remainder;
    fields.operand_text = remainder.substr(remainder.size());
    if (const std::size_t blank = remainder.find(' '); blank != std::string_view::npos) {
        if (upper_starts_with_set(remainder)) {
            fields.operation = "SET";
            fields.operand_text = text::trim(remainder.substr(text::byte_offset(remainder, 4)));
        } else {
            fields.operation = remainder.substr(0, blank);
            fields.operand_text = remainder.substr(blank + 1);
        }
    }
    fields.type = statement_type_of(fields.operation);
    return fields;
}

// Label, operation and operand text of the content after "//" (not all white
// space). A first word that is an operation is the operation, not a label,
// unless it stands in column 3 and an operation follows it: //OUTPUT DD and
// //DD DD are labelled DD statements, while // DD DD=X has no label.
Fields split_fields(std::string_view after_slashes) {
    const std::string_view content = text::trim(after_slashes);
    const auto [word, rest] = split_first_word(content);
    if (!is_label(word, rest, content.data() == after_slashes.data())) return operation_fields(content);
    // The label runs to the first blank, most often the one that ends the word.
    const std::size_t blank =
        word.size() < content.size() && content[word.size()] == ' ' ? word.size() : content.find(' ');
    Fields fields = operation_fields(blank == std::string_view::npos ? content.substr(content.size())
                                                                     : text::trim(content.substr(blank + 1)));
    fields.label = content.substr(0, blank);
    return fields;
}

detail::OperandShape shape_of(std::optional<std::string_view> type) {
    if (!type) return detail::OperandShape::Blank;
    if (*type == "IF") return detail::OperandShape::Then;
    if (*type == "ELSE" || *type == "ENDIF" || *type == "PEND" || *type == "THEN" || *type == "ENDCNTL")
        return detail::OperandShape::None;
    return detail::OperandShape::Blank;
}

// The statement of the given fields, built in the caller's optional (no
// statement is moved on the way).
std::optional<Statement> named_statement(const Fields& fields, int line_number) {
    bool in_quotes = false;
    const std::string_view operand_text =
        detail::operand_field(fields.operand_text, shape_of(fields.type), in_quotes);
    if (!fields.type) return unknown_statement(fields.label, fields.operation, operand_text, line_number);

    std::optional<Statement> statement(std::in_place);
    statement->type = std::string(*fields.type);
    statement->name = std::string(fields.label);
    statement->line_number = line_number;
    // A field without "&" holds no symbol and is never read again: only one
    // with it is kept.
    if (operand_text.find('&') != std::string_view::npos)
        statement->operand_text = std::string(text::ltrim(operand_text));
    if (!operand_text.empty())
        statement->parameters = detail::_parse_parameters(operand_text, line_number, &statement->warnings);
    return statement;
}

// Whether the content after "//" has a blank name field and a first word that
// is no operation: the record continues an unfinished statement, or else is a
// statement without a label whose operation is that (unknown) word.
bool has_blank_name_and_unknown_word(std::string_view content) {
    if (!content.starts_with(' ')) return false;
    const std::string_view trimmed = text::trim(content);
    return !trimmed.empty() && !statement_type_of(first_word(trimmed));
}

// The fields of a statement's content after "//" (not all white space). With
// a blank name field, a first word that is no operation is the operation: "//
// LIST X" has no label.
Fields statement_fields(std::string_view content) {
    if (has_blank_name_and_unknown_word(content)) return operation_fields(text::trim(content));
    return split_fields(content);
}

// ---- comment and identification fields ------------------------------------

// Byte offset of the first blank at or after `pos` outside apostrophe quotes
// (a doubled apostrophe inside quotes stays inside), or the text's size.
// `in_quotes` is the state at `pos` on entry and at the answer on return.
// Every search starts where the last one stopped, so the text is read once.
std::size_t first_blank_outside_quotes(std::string_view s, std::size_t pos, bool& in_quotes) {
    std::size_t blank = s.find(' ', pos);
    while (pos < s.size()) {
        if (in_quotes) {
            const std::size_t quote = s.find('\'', pos);
            if (quote == std::string_view::npos) return s.size();
            const bool doubled = quote + 1 < s.size() && s[quote + 1] == '\'';
            in_quotes = doubled;
            pos = quote + (doubled ? 2 : 1);
            continue;
        }
        if (blank < pos) blank = s.find(' ', pos);
        const std::size_t quote = s.find('\'', pos);
        if (quote == std::string_view::npos || blank < quote) return std::min(blank, s.size());
        in_quotes = true;
        pos = quote + 1;
    }
    return s.size();
}

// The code point that ends just before byte offset `pos` (> 0).
char32_t code_point_before(std::string_view s, std::size_t pos) {
    std::size_t start = pos - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    return text::decode_at(s, start);
}

// Byte offset just after the first word THEN (any letter case) at or after
// `from` that begins there or after white space or ")" and ends at white space
// or the end of the text; the text's size when there is none.
std::size_t end_after_then(std::string_view s, std::size_t from) {
    constexpr std::string_view THEN = "THEN";
    for (std::size_t i = from; i + THEN.size() <= s.size(); ++i) {
        if (ascii_upper(s[i]) != 'T' || !text::starts_with_ci_ascii(s.substr(i), THEN)) continue;
        const std::size_t end = i + THEN.size();
        if (i > from) {
            const char32_t before = code_point_before(s, i);
            if (before != U')' && !text::is_space(before)) continue;
        }
        std::size_t after = end;
        if (end == s.size() || text::is_space(text::decode_at(s, after))) return end;
    }
    return s.size();
}

// Whether the identification field of a "//" line may be cut: column 72 does
// not lie inside a quoted operand that runs on to the end of the record.
bool identification_field_is_free(std::string_view cut) { return !detail::statement_text(cut).in_quotes; }

// ---- INCLUDE pre-scan ----------------------------------------------------

bool is_word_char(char32_t cp) { return cp == U'_' || text::is_alnum(cp); }

// Byte offset after the white-space run at `pos` (pos itself when there is none).
std::size_t skip_spaces(std::string_view s, std::size_t pos) {
    return s.size() - text::ltrim(s.substr(pos)).size();
}

// Byte offset of the first code point at or after `pos` that is a line feed
// or not white space.
std::size_t skip_spaces_within_line(std::string_view s, std::size_t pos) {
    while (pos < s.size() && s[pos] != '\n') {
        std::size_t next = pos;
        if (!text::is_space(text::decode_at(s, next))) break;
        pos = next;
    }
    return pos;
}

// The byte offset after "INCLUDE" in any letter case at `pos`, when a word
// boundary follows it; nullopt when there is none.
std::optional<std::size_t> include_word_end(std::string_view s, std::size_t pos) {
    constexpr std::string_view word = "INCLUDE";
    for (char expected : word) {
        if (pos >= s.size()) return std::nullopt;
        const char32_t cp = text::decode_at(s, pos);
        const bool same = cp < 0x80 ? ascii_upper(static_cast<char>(cp)) == expected
                                    : expected == 'I' && (cp == U'\u0130' || cp == U'\u0131');
        if (!same) return std::nullopt;
    }
    std::size_t after = pos;
    if (pos < s.size() && is_word_char(text::decode_at(s, after))) return std::nullopt;
    return pos;
}

// Whether the text holds "NCLUDE" in any letter case (a Horspool search).
// Every INCLUDE word does, since only its "I" may be written outside ASCII, so
// a text without it needs no closer look.
bool holds_nclude(std::string_view s) {
    static constexpr std::string_view NEEDLE = "NCLUDE";
    static constexpr std::array<std::uint8_t, 256> SHIFT = [] {
        std::array<std::uint8_t, 256> shift{};
        shift.fill(static_cast<std::uint8_t>(NEEDLE.size()));
        for (std::size_t i = 0; i + 1 < NEEDLE.size(); ++i) {
            const auto distance = static_cast<std::uint8_t>(NEEDLE.size() - 1 - i);
            shift[static_cast<unsigned char>(NEEDLE[i])] = distance;
            shift[static_cast<unsigned char>(NEEDLE[i] - 'A' + 'a')] = distance;
        }
        return shift;
    }();
    for (std::size_t end = NEEDLE.size() - 1; end < s.size(); end += SHIFT[static_cast<unsigned char>(s[end])])
        if (ascii_upper(s[end]) == NEEDLE.back() &&
            text::starts_with_ci_ascii(s.substr(end + 1 - NEEDLE.size()), NEEDLE))
            return true;
    return false;
}

// What may follow "//" on an INCLUDE line: INCLUDE at once, white space and
// INCLUDE, or a label (not beginning with "*" or "/"), white space and INCLUDE.
// White space may run over line breaks. INCLUDE right after "//" stands in the
// name field: followed on its line by another operation, it is that
// statement's label.
bool include_follows(std::string_view s, std::size_t pos) {
    if (const std::optional<std::size_t> end = include_word_end(s, pos)) {
        const std::size_t next = skip_spaces_within_line(s, *end);
        const std::optional<std::string_view> operation =
            statement_type_of(s.substr(next, detail::end_of_word(s, next) - next));
        return !operation || *operation == "INCLUDE";
    }
    if (pos >= s.size()) return false;
    std::size_t after_label = pos;
    if (s[pos] != '*' && s[pos] != '/') after_label = detail::end_of_word(s, pos);
    const std::size_t after_space = skip_spaces(s, after_label);
    return after_space > after_label && include_word_end(s, after_space).has_value();
}

// ---- JCLLIB pre-scan -----------------------------------------------------

bool word_is_jcllib(std::string_view word) {
    if (text::is_ascii(word)) return word.size() == 6 && text::starts_with_ci_ascii(word, "JCLLIB");
    return text::upper(word) == "JCLLIB";
}

// The operand text of a JCLLIB statement record, or nullopt for any other record.
// JCLLIB in column 3 followed by an operation is that statement's label.
std::optional<std::string_view> jcllib_operands(std::string_view line) {
    line = text::ltrim(line);
    if (!line.starts_with("//") || line.starts_with("//*")) return std::nullopt;
    const std::string_view statement = text::ltrim(line.substr(2));
    if (statement.empty()) return std::nullopt;
    const auto [word, rest] = split_first_word(statement);
    if (word_is_jcllib(word) && !is_label(word, rest, statement.data() == line.data() + 2)) return rest;
    if (rest.empty()) return std::nullopt;
    const auto [second, operands] = split_first_word(rest);
    if (word_is_jcllib(second)) return operands;
    return std::nullopt;
}

// Byte offset of "ORDER=" in any letter case, searched in the text as written.
std::size_t find_order_keyword(std::string_view operands) {
    constexpr std::string_view keyword = "ORDER=";
    for (std::size_t i = 0; i + keyword.size() <= operands.size(); ++i)
        if (text::starts_with_ci_ascii(operands.substr(i), keyword)) return i;
    return std::string_view::npos;
}

void append_names(std::vector<std::string>& names, std::string_view list) {
    for (std::size_t start = 0;;) {
        const std::size_t comma = list.find(',', start);
        const std::string_view name = text::trim(list.substr(start, comma - start));
        if (!name.empty()) names.emplace_back(name);
        if (comma == std::string_view::npos) return;
        start = comma + 1;
    }
}

// The list text of a continuation record of an open ORDER=( list, or nullopt
// when the record does not continue it.
std::optional<std::string_view> order_continuation(std::string_view line) {
    line = text::ltrim(line);
    if (!line.starts_with("//")) return std::nullopt;
    const std::string_view content = line.substr(2);
    if (!has_blank_name_and_unknown_word(content)) return std::nullopt;
    return text::trim(content);
}

}  // namespace

// ---- statements ----------------------------------------------------------

std::optional<Statement> parse_statement(std::string_view raw_line, int line_number) {
    if (auto plugin = get_plugin_registry().get_parser_for_line(raw_line))
        return plugin->parse_statement(raw_line, line_number);

    std::string_view record = raw_line;
    if (text::begins_with(record, "/*") || text::begins_with(record, "//")) {
        const std::string_view cut = detail::without_identification_field(record);
        if (cut.size() != record.size() && (text::begins_with(record, "/*") || identification_field_is_free(cut)))
            record = cut;
    }
    const std::string_view line = text::trim(record);
    if (line.empty() || text::begins_with(line, "//*")) return std::nullopt;
    if (text::begins_with(line, "/*")) {
        if (line.size() == 2) return std::nullopt;
        std::size_t third = 2;
        if (text::is_space(text::decode_at(line, third))) return std::nullopt;
        return jes_statement(line, line_number);
    }
    if (!text::begins_with(line, "//"))
        throw JCLSyntaxError("Invalid JCL statement (must start with //): " + std::string(line), line_number);

    const std::string_view content = line.substr(2);
    if (text::trim(content).empty())
        return Statement{.type = "NULL", .name = {}, .parameters = {}, .line_number = line_number, .warnings = {}};
    return named_statement(statement_fields(content), line_number);
}

// ---- pre-scans -----------------------------------------------------------

bool _has_include_statement(std::string_view content) {
    if (!holds_nclude(content)) return false;
    // Only the first character after the white space that opens the text or
    // follows a line feed can begin the statement; past it, the rest of the
    // line is skipped.
    for (std::size_t i = 0; i < content.size();) {
        const std::size_t first = skip_spaces_within_line(content, i);
        if (first < content.size() && content[first] != '\n' && content.substr(first).starts_with("//") &&
            include_follows(content, first + 2))
            return true;
        const std::size_t line_feed = content.find('\n', first);
        if (line_feed == std::string_view::npos) break;
        i = line_feed + 1;
    }
    return false;
}

std::vector<std::string> _extract_jcllib_order(std::string_view content) {
    std::vector<std::string> names;
    const std::vector<std::string_view> lines = text::splitlines(content);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::optional<std::string_view> operands = jcllib_operands(lines[i]);
        if (!operands) continue;
        const std::size_t order = find_order_keyword(*operands);
        if (order == std::string_view::npos) continue;
        std::string_view value = text::trim(operands->substr(order + 6));
        // A value that is not a list closed on its record ends at the comment field.
        bool in_quotes = false;
        if (!value.starts_with('(')) {
            append_names(names, detail::operand_field(value, detail::OperandShape::Blank, in_quotes));
            continue;
        }
        std::size_t close = value.find(')');
        if (close == std::string_view::npos)
            value = detail::operand_field(value, detail::OperandShape::Blank, in_quotes);
        append_names(names, value.substr(1, close == std::string_view::npos ? close : close - 1));
        // A list left open on its record goes on in the continuation records;
        // comment records among them are passed over.
        while (close == std::string_view::npos && i + 1 < lines.size()) {
            if (text::ltrim(lines[i + 1]).starts_with("//*")) {
                ++i;
                continue;
            }
            const std::optional<std::string_view> more = order_continuation(lines[i + 1]);
            if (!more) break;
            ++i;
            const std::string_view list = detail::operand_field(*more, detail::OperandShape::Blank, in_quotes);
            close = list.find(')');
            append_names(names, list.substr(0, close));
        }
    }
    return names;
}

// ---- operand dictionary --------------------------------------------------

namespace detail {

bool is_statement_type(std::string_view upper_word) {
    return std::find(STATEMENT_TYPES.begin(), STATEMENT_TYPES.end(), upper_word) != STATEMENT_TYPES.end();
}

std::optional<std::string_view> statement_operation(std::string_view line) {
    line = text::trim(line);
    if (!line.starts_with("//") || line.starts_with("//*")) return std::nullopt;
    const std::string_view content = line.substr(2);
    if (has_blank_name_and_unknown_word(content)) return std::nullopt;
    if (text::trim(content).empty()) return "NULL";
    return split_fields(content).type;
}

bool is_star_dd(const ParamMap& parameters) {
    for (const auto& [key, value] : parameters) {
        if (key == "*" && std::holds_alternative<bool>(value) && std::get<bool>(value)) return true;
        if (is_positional_key(key)) {
            const std::string* text = param_text(value);
            if (text && *text == "*") return true;
        }
    }
    return false;
}

ParamMap _parse_parameters(std::string_view param_string, int line_number, std::vector<std::string>* warnings) {
    ParamMap params;
    const std::string_view test = text::trim(param_string);
    if (test.empty()) return params;
    if (test == "*") {
        params.insert_or_assign("*", true);
        return params;
    }
    // Only ASCII letters upper-case to "DATA,", so an ASCII comparison is exact.
    if ((test.size() == 4 && text::starts_with_ci_ascii(test, "DATA")) || text::starts_with_ci_ascii(test, "DATA,")) {
        params.insert_or_assign("DATA", true);
        const std::size_t comma = param_string.find(',');
        if (comma == std::string_view::npos) return params;
        param_string = param_string.substr(comma + 1);
    }
    read_operands_into(params, param_string, line_number, warnings, true);
    logger.debug("parsed %d parameter(s) at line %d", static_cast<int>(params.size()), line_number);
    return params;
}

ParamMap _read_operands(std::string_view operand_text, int line_number, std::vector<std::string>* warnings) {
    ParamMap params;
    read_operands_into(params, operand_text, line_number, warnings, false);
    return params;
}

std::unordered_set<std::string> keys_in_apostrophes(std::string_view operand_text) {
    std::unordered_set<std::string> keys;
    if (operand_text.find('\'') == std::string_view::npos) return keys;
    std::vector<std::string_view> operands;
    cut_parts(operand_text, operands);
    for (std::string_view operand : operands) {
        const std::optional<std::size_t> eq = keyword_eq_offset(operand, detail::OPERATOR_PREFIXES);
        if (!eq || operand.starts_with('(')) continue;
        if (quoted(text::trim(operand.substr(*eq + 1)))) keys.insert(text::upper(text::trim(operand.substr(0, *eq))));
    }
    return keys;
}

std::optional<std::size_t> _find_keyword_eq(std::string_view part, std::u32string_view operator_prefixes) {
    const std::optional<std::size_t> offset = keyword_eq_offset(part, operator_prefixes);
    if (!offset) return std::nullopt;
    return text::cp_index(part, *offset);
}

std::vector<std::string> _parse_list_parameter(std::string_view list_content) {
    // Items are cut like operands; an item that unquotes to the empty text at
    // the end is dropped as well.
    thread_local std::vector<std::string_view> parts;
    cut_parts(list_content, parts);
    std::vector<std::string> items;
    items.reserve(parts.size());
    for (std::string_view item : parts) items.push_back(unquote_if_quoted(item));
    while (!items.empty() && items.back().empty()) items.pop_back();
    return items;
}

std::string unquote(std::string_view quoted_text) {
    if (quoted_text.empty()) return {};
    std::size_t first_end = 0;
    text::decode_at(quoted_text, first_end);
    std::size_t last_start = quoted_text.size() - 1;
    while (last_start > 0 && (static_cast<unsigned char>(quoted_text[last_start]) & 0xC0) == 0x80) --last_start;
    if (last_start <= first_end) return {};
    const std::string_view inner = quoted_text.substr(first_end, last_start - first_end);
    std::string out;
    out.reserve(inner.size());
    for (std::size_t i = 0; i < inner.size(); ++i) {
        out += inner[i];
        if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
    }
    return out;
}

void _check_param_balance(std::string_view param_string, int line_number) {
    std::vector<std::string_view> parts;
    raise_on_imbalance(cut_parts(param_string, parts), param_string, line_number);
}

std::size_t end_of_word(std::string_view s, std::size_t from) {
    // The bytes that continue a word without a closer look: ASCII other than white space.
    static constexpr std::array<bool, 256> PLAIN = [] {
        std::array<bool, 256> table{};
        for (std::size_t b = 0; b < 0x80; ++b) table[b] = !text::is_space(static_cast<char32_t>(b));
        return table;
    }();
    std::size_t i = from;
    for (;;) {
        while (i < s.size() && PLAIN[static_cast<unsigned char>(s[i])]) ++i;
        if (i == s.size() || is_ascii_char(s[i])) return i;
        std::size_t next = i;
        if (text::is_space(text::decode_at(s, next))) return i;
        i = next;
    }
}

// ---- the statement part of a record ----------------------------------------

std::string_view cut_identification_field(std::string_view record) {
    constexpr std::size_t FIRST_COLUMN = 73;
    constexpr std::size_t LAST_COLUMN = 80;
    const std::string_view trimmed = text::rtrim(record);
    // A code point takes one to four bytes.
    if (trimmed.size() < FIRST_COLUMN || trimmed.size() > 4 * LAST_COLUMN) return record;
    std::size_t column_72 = FIRST_COLUMN - 2;  // byte offset
    if (text::is_ascii(trimmed)) {
        if (trimmed.size() > LAST_COLUMN) return record;
    } else {
        const std::size_t columns = text::cp_length(trimmed);
        if (columns < FIRST_COLUMN || columns > LAST_COLUMN) return record;
        column_72 = text::byte_offset(trimmed, FIRST_COLUMN - 2);
    }
    if (trimmed[column_72] != ' ') return record;
    for (std::size_t pos = column_72 + 1; pos < trimmed.size();)
        if (text::is_space(text::decode_at(trimmed, pos))) return record;
    return record.substr(0, column_72);
}

StatementText statement_text(std::string_view line) {
    StatementText result;
    const std::string_view content = line.substr(2);
    if (text::trim(content).empty()) {
        result.text = text::rtrim(line);
        return result;
    }
    const Fields fields = statement_fields(content);
    result.shape = shape_of(fields.type);
    const std::string_view field = operand_field(fields.operand_text, result.shape, result.in_quotes);
    result.text = text::rtrim(line.substr(0, static_cast<std::size_t>(field.data() - line.data()) + field.size()));
    return result;
}

bool reaches_then(std::string_view field) {
    constexpr std::string_view THEN = "THEN";
    field = text::rtrim(field);
    if (field.size() < THEN.size() || !text::starts_with_ci_ascii(field.substr(field.size() - THEN.size()), THEN))
        return false;
    const std::size_t start = field.size() - THEN.size();
    if (start == 0) return true;
    const char32_t before = code_point_before(field, start);
    return before == U')' || text::is_space(before);
}

std::string_view operand_field(std::string_view operands, OperandShape shape, bool& in_quotes) {
    if (shape == OperandShape::None) return operands.substr(0, 0);
    const std::size_t start = operands.size() - text::ltrim(operands).size();
    if (shape == OperandShape::Then) return operands.substr(0, end_after_then(operands, start));
    return operands.substr(0, first_blank_outside_quotes(operands, start, in_quotes));
}

}  // namespace detail

}  // namespace tarnwick
