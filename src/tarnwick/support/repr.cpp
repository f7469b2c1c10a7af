/*
 * Builds quoted, escaped display text one code point at a time, using the text helpers to decode
 * and to judge what is printable. The list and optional forms delegate each text to the
 * string_view overload, so quoting is decided separately for every item.
 */
#include "tarnwick/support/repr.hpp"

#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

void append_hex_escape(std::string& out, char prefix, char32_t cp, int digits) {
    static constexpr char HEX[] = "0123456789abcdef";
    out.push_back('\\');
    out.push_back(prefix);
    // Writes the highest digit first, padded with zeros: cp 0x1B with 2 digits uses shifts 4 and 0
    // and gives "1b".
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(HEX[(cp >> shift) & 0xF]);
}

}  // namespace

std::string repr(std::string_view s) {
    const bool has_apostrophe = s.find('\'') != std::string_view::npos;
    // Double quotes are chosen only when they avoid escaping: O'HARE gets them, but a text holding
    // both kinds keeps apostrophes outside and escapes those within.
    const char quote = has_apostrophe && s.find('"') == std::string_view::npos ? '"' : '\'';
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back(quote);
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t from = pos;
        const char32_t cp = text::decode_at(s, pos);
        if (cp == '\\' || cp == static_cast<char32_t>(quote)) {
            out.push_back('\\');
            out.push_back(static_cast<char>(cp));
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (text::is_printable(cp)) {
            // decode_at has moved pos past the code point, so this copies its original bytes.
            out.append(s.substr(from, pos - from));
        } else if (cp <= 0xFF) {
            append_hex_escape(out, 'x', cp, 2);
        } else if (cp <= 0xFFFF) {
            append_hex_escape(out, 'u', cp, 4);
        } else {
            append_hex_escape(out, 'U', cp, 8);
        }
    }
    out.push_back(quote);
    return out;
}

std::string repr(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ", ";
        out += repr(std::string_view(items[i]));
    }
    out.push_back(']');
    return out;
}

std::string repr(bool value) { return value ? "True" : "False"; }

std::string repr(const std::optional<std::string>& s) { return s ? repr(std::string_view(*s)) : "None"; }

}  // namespace tarnwick
