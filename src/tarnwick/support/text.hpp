#pragma once
// Unicode text helpers. Text is UTF-8; positions, columns and lengths count code
// points. Every function takes an ASCII fast path.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarnwick::text {

inline constexpr std::size_t npos = static_cast<std::size_t>(-1);

namespace detail {
char32_t decode_non_ascii_at(std::string_view s, std::size_t& pos);
bool is_non_ascii_space(char32_t cp);
}  // namespace detail

// Decodes the code point that starts at byte offset `pos` and advances `pos`
// past it. The text must be valid UTF-8 (see repair_utf8).
inline char32_t decode_at(std::string_view s, std::size_t& pos) {
    if (pos < s.size() && static_cast<unsigned char>(s[pos]) < 0x80) return static_cast<unsigned char>(s[pos++]);
    return detail::decode_non_ascii_at(s, pos);
}
// Appends the UTF-8 form of `cp` to `out`.
void append_utf8(std::string& out, char32_t cp);
std::string to_utf8(char32_t cp);

// Code-point length, slicing and indexing. Indexes past the end are clamped
// (slice) or answered with nullopt (at).
std::size_t cp_length(std::string_view s);
std::string_view cp_slice(std::string_view s, std::size_t start, std::size_t stop = npos);
std::optional<char32_t> cp_at(std::string_view s, std::size_t index);
// Byte offset of the code point with the given index (s.size() when past the end).
std::size_t byte_offset(std::string_view s, std::size_t cp_index);
// Code-point index of the given byte offset (which must be a code-point boundary).
std::size_t cp_index(std::string_view s, std::size_t byte_offset);
std::vector<char32_t> to_code_points(std::string_view s);

// The 29-code-point white-space set; a blank is U+0020 alone.
constexpr bool is_space(char32_t cp) {
    // Tab, LF, VT, FF, CR, U+001C-U+001F and the blank.
    if (cp < 0x80) return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20);
    return detail::is_non_ascii_space(cp);
}
inline bool is_blank(char32_t cp) { return cp == U' '; }

namespace detail {
// The trims from the first non-ASCII byte that the inline ASCII scans meet on.
std::string_view ltrim_from_non_ascii(std::string_view s, std::size_t pos);
std::string_view rtrim_from_non_ascii(std::string_view s, std::size_t end);
}  // namespace detail

inline std::string_view ltrim(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= 0x80) return detail::ltrim_from_non_ascii(s, i);
        if (!is_space(b)) return s.substr(i);
    }
    return s.substr(s.size());
}
inline std::string_view rtrim(std::string_view s) {
    // Records padded with blanks to their length end in runs of them: eight
    // bytes at a time.
    constexpr std::uint64_t EIGHT_BLANKS = 0x2020202020202020ull;
    std::size_t end = s.size();
    for (std::uint64_t chunk; end >= 8; end -= 8) {
        std::memcpy(&chunk, s.data() + end - 8, 8);
        if (chunk != EIGHT_BLANKS) break;
    }
    for (; end > 0; --end) {
        const auto b = static_cast<unsigned char>(s[end - 1]);
        if (b >= 0x80) return detail::rtrim_from_non_ascii(s, end);
        if (!is_space(b)) return s.substr(0, end);
    }
    return s.substr(0, 0);
}
inline std::string_view trim(std::string_view s) { return rtrim(ltrim(s)); }

// Whether `s` begins with `prefix`, as std::string_view::starts_with answers;
// written out so that a test of a short literal prefix stays inline on the
// paths that read every record, where the library's own is a call.
inline bool begins_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// Trims the given characters (ASCII only) from the ends.
std::string_view trim_chars(std::string_view s, std::string_view chars);
// Cuts at every run of white space and drops empty pieces. With `maxsplit` >= 0
// at most that many cuts are made; the rest (left-trimmed) is the last piece.
std::vector<std::string_view> split_words(std::string_view s, int maxsplit = -1);
// Lines cut at LF, VT, FF, CR, CRLF (one break), U+001C, U+001D, U+001E, U+0085,
// U+2028 and U+2029; the breaks are dropped unless `keepends`.
std::vector<std::string_view> splitlines(std::string_view s, bool keepends = false);
// The records of a text cut at the line breaks of splitlines, breaks dropped;
// unlike splitlines, a break at the end leaves an empty last record and the
// empty text is one empty record (the records that a join with "\n" was made of).
std::vector<std::string_view> split_records(std::string_view s);
// How many times the byte `c` occurs in `s`.
std::size_t count_byte(std::string_view s, char c);
// Whether `b` continues a UTF-8 sequence (10xxxxxx) rather than starting a character.
inline bool is_continuation_byte(unsigned char b) { return (b & 0xC0) == 0x80; }

// Full Unicode upper-casing with the root locale (ß -> SS).
std::string upper(std::string_view s);
// Full Unicode lower-casing with the root locale.
std::string lower(std::string_view s);
bool is_ascii(std::string_view s);
bool starts_with_ci_ascii(std::string_view s, std::string_view upper_prefix);

// Character classes.
bool is_alpha(char32_t cp);          // a letter (category L) in any script
bool is_numeric(char32_t cp);        // numeric in any script (digits, ½, Ⅰ, ...)
bool is_alnum(char32_t cp);          // alphabetic or numeric in any script
bool is_decimal(char32_t cp);        // Unicode decimal digit (Nd)
int decimal_value(char32_t cp);      // value 0-9 of a decimal digit, -1 otherwise
bool is_printable(char32_t cp);      // not Cc, Cf, Cs, Co, Cn, Zl, Zp, or Zs other than the blank

// Makes arbitrary bytes valid UTF-8: the bytes themselves when they already are,
// else every byte read as Latin-1.
std::string repair_utf8(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

// The text without a DOS end-of-file mark (U+001A, possibly repeated) at its
// end, alone on a last line or after the last record (a file moved through a
// PC). The white space before the mark stays.
std::string_view without_eof_mark(std::string_view content);

}  // namespace tarnwick::text
