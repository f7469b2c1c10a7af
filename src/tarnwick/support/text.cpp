#include "tarnwick/support/text.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

namespace tarnwick::text {
namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

inline char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

// Length of the well-formed UTF-8 sequence at s[pos], 0 when it is not one
// (overlong forms, surrogates and code points above U+10FFFF are not).
std::size_t valid_sequence_length(std::string_view s, std::size_t pos) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
    const std::size_t left = s.size() - pos;
    const unsigned char b0 = p[0];
    if (b0 < 0x80) return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF) return left >= 2 && is_continuation_byte(p[1]) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (left < 3 || !is_continuation_byte(p[1]) || !is_continuation_byte(p[2])) return 0;
        if (b0 == 0xE0 && p[1] < 0xA0) return 0;   // overlong
        if (b0 == 0xED && p[1] >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (left < 4 || !is_continuation_byte(p[1]) || !is_continuation_byte(p[2]) || !is_continuation_byte(p[3]))
            return 0;
        if (b0 == 0xF0 && p[1] < 0x90) return 0;   // overlong
        if (b0 == 0xF4 && p[1] >= 0x90) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

// Byte offset of the first code point at or after `from` that is not white space.
std::size_t skip_space(std::string_view s, std::size_t from) {
    std::size_t i = from;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if (!is_space(b)) break;
            ++i;
            continue;
        }
        std::size_t next = i;
        if (!is_space(decode_at(s, next))) break;
        i = next;
    }
    return i;
}

// Byte offset of the first white-space code point at or after `from`.
std::size_t find_space(std::string_view s, std::size_t from) {
    std::size_t i = from;
    while (i < s.size()) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            if (is_space(b)) break;
            ++i;
            continue;
        }
        std::size_t next = i;
        if (is_space(decode_at(s, next))) break;
        i = next;
    }
    return i;
}

// Length in bytes of the line break at s[i], 0 when there is none.
std::size_t line_break_length(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    switch (b) {
        case '\n': case '\v': case '\f': case 0x1C: case 0x1D: case 0x1E:
            return 1;
        case '\r':
            return i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
        case 0xC2:  // U+0085
            return i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85 ? 2 : 0;
        case 0xE2: {  // U+2028, U+2029
            if (i + 2 >= s.size() || static_cast<unsigned char>(s[i + 1]) != 0x80) return 0;
            const auto b2 = static_cast<unsigned char>(s[i + 2]);
            return b2 == 0xA8 || b2 == 0xA9 ? 3 : 0;
        }
        default:
            return 0;
    }
}

// Eight bytes at a time: a one in each byte, and each byte's high bit.
constexpr std::uint64_t ONES = 0x0101010101010101ull;
constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ull;

// Byte offset of the first byte at or after `from` that is not ASCII
// (s.size() when there is none), testing eight bytes at a time.
std::size_t ascii_run_end(std::string_view s, std::size_t from) {
    std::size_t i = from;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, s.data() + i, 8);
        if (chunk & HIGH_BITS) break;
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

// Byte offset of the first byte at or after `from` that is below U+0020 or not
// ASCII (s.size() when there is none): only such a byte can begin a line break.
// Eight bytes are tested at a time.
std::size_t next_control_or_non_ascii(std::string_view s, std::size_t from) {
    std::size_t i = from;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= s.size(); i += 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, s.data() + i, 8);
            // A byte below 0x20 borrows into its high bit, a byte above 0x7F
            // has it set; a borrow only spoils the bytes above a true hit.
            const std::uint64_t hits = ((chunk - ONES * 0x20) | chunk) & HIGH_BITS;
            if (hits != 0) return i + static_cast<std::size_t>(std::countr_zero(hits)) / 8;
        }
    }
    while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

}  // namespace

namespace detail {

char32_t decode_non_ascii_at(std::string_view s, std::size_t& pos) {
    if (pos >= s.size()) return REPLACEMENT;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
    const unsigned char b0 = p[0];
    // Defensive: a broken sequence reads as U+FFFD and moves one byte on.
    const std::size_t len = valid_sequence_length(s, pos);
    switch (len) {
        case 2:
            pos += 2;
            return (char32_t{b0 & 0x1Fu} << 6) | (p[1] & 0x3Fu);
        case 3:
            pos += 3;
            return (char32_t{b0 & 0x0Fu} << 12) | (char32_t{p[1] & 0x3Fu} << 6) | (p[2] & 0x3Fu);
        case 4:
            pos += 4;
            return (char32_t{b0 & 0x07u} << 18) | (char32_t{p[1] & 0x3Fu} << 12) | (char32_t{p[2] & 0x3Fu} << 6) |
                   (p[3] & 0x3Fu);
        default:
            ++pos;
            return REPLACEMENT;
    }
}

bool is_non_ascii_space(char32_t cp) {
    switch (cp) {
        case 0x0085: case 0x00A0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return cp >= 0x2000 && cp <= 0x200A;
    }
}

}  // namespace detail

void append_utf8(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = REPLACEMENT;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string to_utf8(char32_t cp) {
    std::string out;
    append_utf8(out, cp);
    return out;
}

std::size_t cp_length(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) n += !is_continuation_byte(static_cast<unsigned char>(c));
    return n;
}

std::size_t byte_offset(std::string_view s, std::size_t cp_index) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (is_continuation_byte(static_cast<unsigned char>(s[i]))) continue;
        if (n == cp_index) return i;
        ++n;
    }
    return s.size();
}

std::size_t cp_index(std::string_view s, std::size_t byte_offset) {
    return cp_length(s.substr(0, std::min(byte_offset, s.size())));
}

std::string_view cp_slice(std::string_view s, std::size_t start, std::size_t stop) {
    if (stop <= start) return {};
    const std::size_t from = byte_offset(s, start);
    const std::string_view rest = s.substr(from);
    return rest.substr(0, stop == npos ? npos : byte_offset(rest, stop - start));
}

std::optional<char32_t> cp_at(std::string_view s, std::size_t index) {
    std::size_t pos = byte_offset(s, index);
    if (pos >= s.size()) return std::nullopt;
    return decode_at(s, pos);
}

std::vector<char32_t> to_code_points(std::string_view s) {
    std::vector<char32_t> out;
    out.reserve(s.size());
    for (std::size_t pos = 0; pos < s.size();) out.push_back(decode_at(s, pos));
    return out;
}

namespace detail {

std::string_view ltrim_from_non_ascii(std::string_view s, std::size_t pos) { return s.substr(skip_space(s, pos)); }

std::string_view rtrim_from_non_ascii(std::string_view s, std::size_t end) {
    while (end > 0) {
        const auto b = static_cast<unsigned char>(s[end - 1]);
        if (b < 0x80) {
            if (!is_space(b)) break;
            --end;
            continue;
        }
        std::size_t start = end - 1;
        while (start > 0 && is_continuation_byte(static_cast<unsigned char>(s[start]))) --start;
        std::size_t pos = start;
        if (!is_space(decode_at(s, pos)) || pos != end) break;
        end = start;
    }
    return s.substr(0, end);
}

}  // namespace detail

std::string_view trim_chars(std::string_view s, std::string_view chars) {
    const std::size_t first = s.find_first_not_of(chars);
    if (first == std::string_view::npos) return s.substr(s.size());
    return s.substr(first, s.find_last_not_of(chars) - first + 1);
}

std::vector<std::string_view> split_words(std::string_view s, int maxsplit) {
    std::vector<std::string_view> words;
    std::size_t pos = skip_space(s, 0);
    while (pos < s.size()) {
        if (maxsplit >= 0 && words.size() == static_cast<std::size_t>(maxsplit)) {
            words.push_back(s.substr(pos));
            break;
        }
        const std::size_t end = find_space(s, pos);
        words.push_back(s.substr(pos, end - pos));
        pos = skip_space(s, end);
    }
    return words;
}

namespace {

// Calls cut(end of the piece, start of the next) at every line break of `s`
// and returns where the last piece starts.
template <class Cut>
std::size_t cut_at_line_breaks(std::string_view s, Cut cut) {
    std::size_t start = 0;
    std::size_t i = 0;
    while ((i = next_control_or_non_ascii(s, i)) < s.size()) {
        const std::size_t len = line_break_length(s, i);
        if (len == 0) {
            ++i;
            continue;
        }
        cut(start, i, i + len);
        i += len;
        start = i;
    }
    return start;
}

// Sized once for the usual line feeds: growing by doubling would leave up to
// half the list unused, and a large text has millions of lines.
std::vector<std::string_view> line_list(std::string_view s) {
    std::vector<std::string_view> lines;
    lines.reserve(count_byte(s, '\n') + 1);
    return lines;
}

}  // namespace

// Found by memchr, which scans many bytes at a time.
std::size_t count_byte(std::string_view s, char c) {
    std::size_t count = 0;
    const char* const end = s.data() + s.size();
    for (const char* at = s.data(); at != end && (at = static_cast<const char*>(std::memchr(at, c, end - at))); ++at)
        ++count;
    return count;
}

std::vector<std::string_view> splitlines(std::string_view s, bool keepends) {
    std::vector<std::string_view> lines = line_list(s);
    const std::size_t start = cut_at_line_breaks(s, [&](std::size_t from, std::size_t end, std::size_t next) {
        lines.push_back(s.substr(from, (keepends ? next : end) - from));
    });
    if (start < s.size()) lines.push_back(s.substr(start));
    return lines;
}

std::vector<std::string_view> split_records(std::string_view s) {
    std::vector<std::string_view> records = line_list(s);
    const std::size_t start = cut_at_line_breaks(
        s, [&](std::size_t from, std::size_t end, std::size_t) { records.push_back(s.substr(from, end - from)); });
    records.push_back(s.substr(start));
    return records;
}

bool is_ascii(std::string_view s) { return ascii_run_end(s, 0) == s.size(); }

namespace {

// Full case mapping with ICU's root locale ("": no language-specific rules, no
// Turkish dotted I); ASCII text is mapped byte by byte without ICU.
using IcuCaseMap = void (*)(const char*, std::uint32_t, icu::StringPiece, icu::ByteSink&, icu::Edits*, UErrorCode&);

// Flips the case of the ASCII letters from `First` to `Last` (one case's
// A-Z) in place, eight bytes at a time; false, with `text` partly mapped,
// when it is not ASCII.
template <char First, char Last>
bool map_ascii_case(std::string& text) {
    constexpr char CASE_BIT = 0x20;
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 8 <= text.size(); i += 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, text.data() + i, 8);
            if (chunk & HIGH_BITS) return false;
            // With every byte below 0x80 no sum carries into the next byte:
            // the high bit of a byte's sum tells it is at least First, or above Last.
            const std::uint64_t from_first = chunk + ONES * (0x80 - First);
            const std::uint64_t past_last = chunk + ONES * (0x80 - Last - 1);
            chunk ^= ((from_first & ~past_last) & HIGH_BITS) >> 2;  // 0x80 >> 2 is the case bit
            std::memcpy(text.data() + i, &chunk, 8);
        }
    }
    for (; i < text.size(); ++i) {
        char& c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80) return false;
        if (c >= First && c <= Last) c ^= CASE_BIT;
    }
    return true;
}

// ASCII text is mapped by map_ascii_case, any other text by ICU.
template <char First, char Last>
std::string map_case(std::string_view s, IcuCaseMap icu_map, const char* what) {
    std::string out(s);
    if (map_ascii_case<First, Last>(out)) return out;
    out.clear();
    out.reserve(s.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    icu_map("", 0, icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())), sink, nullptr, status);
    if (U_FAILURE(status)) throw std::runtime_error(std::string(what) + " failed: " + u_errorName(status));
    return out;
}

}  // namespace

std::string upper(std::string_view s) { return map_case<'a', 'z'>(s, icu::CaseMap::utf8ToUpper, "upper-casing"); }

std::string lower(std::string_view s) { return map_case<'A', 'Z'>(s, icu::CaseMap::utf8ToLower, "lower-casing"); }

bool starts_with_ci_ascii(std::string_view s, std::string_view upper_prefix) {
    if (s.size() < upper_prefix.size()) return false;
    for (std::size_t i = 0; i < upper_prefix.size(); ++i)
        if (ascii_upper(s[i]) != upper_prefix[i]) return false;
    return true;
}

bool is_alpha(char32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') || (cp >= 'a' && cp <= 'z');
    // A letter: general category L. The wider Alphabetic property would also
    // take combining marks (Hebrew points, Indic vowel signs) and circled letters.
    return u_isalpha(static_cast<UChar32>(cp));
}

bool is_numeric(char32_t cp) {
    if (cp < 0x80) return cp >= '0' && cp <= '9';
    return u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool is_alnum(char32_t cp) { return is_alpha(cp) || is_numeric(cp); }

bool is_decimal(char32_t cp) {
    if (cp < 0x80) return cp >= '0' && cp <= '9';
    return u_charType(static_cast<UChar32>(cp)) == U_DECIMAL_DIGIT_NUMBER;
}

int decimal_value(char32_t cp) {
    if (cp < 0x80) return cp >= '0' && cp <= '9' ? static_cast<int>(cp - '0') : -1;
    if (!is_decimal(cp)) return -1;
    return u_charDigitValue(static_cast<UChar32>(cp));
}

bool is_printable(char32_t cp) {
    if (cp < 0x80) return cp >= 0x20 && cp < 0x7F;
    if (cp > 0x10FFFF) return false;
    switch (u_charType(static_cast<UChar32>(cp))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_SURROGATE:
        case U_PRIVATE_USE_CHAR:
        case U_UNASSIGNED:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SPACE_SEPARATOR:  // the blank, the one printable separator, is ASCII
            return false;
        default:
            return true;
    }
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t i = ascii_run_end(bytes, 0); i < bytes.size(); i = ascii_run_end(bytes, i)) {
        const std::size_t len = valid_sequence_length(bytes, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string repair_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
    return out;
}

std::string_view without_eof_mark(std::string_view content) {
    for (std::string_view kept = rtrim(content); kept.ends_with('\x1a'); kept = rtrim(content))
        content = kept.substr(0, kept.size() - 1);
    return content;
}

}  // namespace tarnwick::text
