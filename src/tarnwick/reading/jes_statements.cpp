#include "tarnwick/reading/jes_statements.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "tarnwick/reading/param_tree.hpp"
#include "tarnwick/reading/statement_reader.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

// How the operand text of a verb is laid out: the number of blank-separated
// fields that hold operands (anything after them is a comment), or the whole
// text as one free-text operand.
constexpr int FREE_TEXT = -1;

struct VerbLayout {
    std::string_view verb;
    int fields;
};

// SIGNON keeps only its first field, the remote name: the fields after it are
// passwords and are never kept.
constexpr std::array<VerbLayout, 12> JES2_VERBS = {{
    {"JOBPARM", 1}, {"ROUTE", 2}, {"OUTPUT", 2}, {"PRIORITY", 1}, {"MESSAGE", FREE_TEXT}, {"NOTIFY", 1},
    {"SETUP", 1},   {"XEQ", 1},   {"XMIT", 2},   {"NETACCT", 1},  {"SIGNON", 1},          {"SIGNOFF", 0},
}};

// Byte offset of the end of the field at `pos`: the first white space outside
// apostrophe quotes and parentheses.
std::size_t field_end(std::string_view s, std::size_t pos) {
    const std::string_view rest = s.substr(pos);
    return pos + detail::scan_outside_quotes(rest, [&](std::size_t i, std::ptrdiff_t depth) {
        if (depth > 0 || (static_cast<unsigned char>(rest[i]) & 0xC0) == 0x80) return false;
        std::size_t next = i;
        return text::is_space(text::decode_at(rest, next));
    });
}

// The first `count` fields of the operand text, joined by commas, and the
// text they cover.
std::pair<std::string, std::string_view> leading_fields(std::string_view operands, int count) {
    std::string joined;
    std::size_t pos = 0;
    std::size_t covered = 0;
    for (int field = 0; field < count; ++field) {
        pos = operands.size() - text::ltrim(operands.substr(pos)).size();
        if (pos >= operands.size()) break;
        const std::size_t end = field_end(operands, pos);
        if (!joined.empty()) joined += ',';
        joined += operands.substr(pos, end - pos);
        pos = covered = end;
    }
    return {std::move(joined), text::trim(operands.substr(0, covered))};
}

JESStatement make_record(std::string verb, std::string_view operands, int fields, int line_number) {
    const std::string_view trimmed = text::trim(operands);
    JESStatement record{.verb = std::move(verb), .operands = {}, .raw = std::string(operands),
                        .line_number = line_number};
    if (fields == FREE_TEXT) {
        if (!trimmed.empty()) record.operands.insert_or_assign(positional_key(0), std::string(trimmed));
        return record;
    }
    auto [joined, covered] = leading_fields(trimmed, fields);
    record.operands = detail::_read_operands(joined, line_number);
    if (record.verb == "SIGNON") record.raw = std::string(covered);
    return record;
}

// The text after `keyword` (ASCII, any letter case) at the start of `s` when a
// white space or the end follows it; else nullopt. No other letter upper-cases
// to those of ROUTE or XEQ, so the ASCII comparison is exact.
std::optional<std::string_view> after_keyword(std::string_view s, std::string_view keyword) {
    if (!text::starts_with_ci_ascii(s, keyword)) return std::nullopt;
    s.remove_prefix(keyword.size());
    std::size_t next = 0;
    if (!s.empty() && !text::is_space(text::decode_at(s, next))) return std::nullopt;
    return s;
}

}  // namespace

std::optional<JESStatement> parse_jes_control(std::string_view verb, std::string_view raw, int line_number) {
    std::string upper_verb = text::upper(verb);
    const auto layout = std::find_if(JES2_VERBS.begin(), JES2_VERBS.end(),
                                     [&](const VerbLayout& known) { return known.verb == upper_verb; });
    if (layout == JES2_VERBS.end()) return std::nullopt;
    return make_record(std::move(upper_verb), raw, layout->fields, line_number);
}

std::optional<JESStatement> parse_jes3_route_xeq(std::string_view line, int line_num) {
    const std::string_view trimmed = text::trim(line);
    if (!text::begins_with(trimmed, "//*")) return std::nullopt;
    const std::optional<std::string_view> after_route = after_keyword(trimmed.substr(3), "ROUTE");
    if (!after_route) return std::nullopt;
    const std::optional<std::string_view> node = after_keyword(text::ltrim(*after_route), "XEQ");
    if (!node) return std::nullopt;
    return make_record("ROUTE XEQ", text::trim(*node), 1, line_num);
}

}  // namespace tarnwick
