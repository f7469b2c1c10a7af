#include "tarnwick/support/integers.hpp"

#include <limits>

#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

constexpr std::uint64_t INT64_MAX_MAGNITUDE = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

// Digit value of the code point at s[pos] under `rule` (advancing pos), -1 when it is none.
int next_digit(std::string_view s, std::size_t& pos, DigitRule rule) {
    const char c = s[pos];
    if (c >= '0' && c <= '9') {
        ++pos;
        return c - '0';
    }
    if (rule == DigitRule::Ascii) return -1;
    return text::decimal_value(text::decode_at(s, pos));
}

// Reads the digits of s as a magnitude no larger than `limit`. A non-digit
// anywhere makes the text NotANumber, even after the value has overflowed.
IntegerRead read_magnitude(std::string_view s, DigitRule rule, std::uint64_t limit, bool negative) {
    if (s.empty()) return {};
    std::uint64_t magnitude = 0;
    bool overflow = false;
    for (std::size_t pos = 0; pos < s.size();) {
        const int d = next_digit(s, pos, rule);
        if (d < 0) return {};
        if (overflow) continue;
        if (magnitude > (limit - static_cast<std::uint64_t>(d)) / 10) {
            overflow = true;
            continue;
        }
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(d);
    }
    if (overflow) return {IntegerRead::Status::Overflow, 0};
    if (!negative) return {IntegerRead::Status::Ok, static_cast<std::int64_t>(magnitude)};
    // -(2^63) has no positive counterpart: negate through magnitude - 1.
    if (magnitude == 0) return {IntegerRead::Status::Ok, 0};
    return {IntegerRead::Status::Ok, -static_cast<std::int64_t>(magnitude - 1) - 1};
}

}  // namespace

IntegerRead read_digits(std::string_view s, DigitRule rule) {
    return read_magnitude(s, rule, INT64_MAX_MAGNITUDE, false);
}

IntegerRead read_signed(std::string_view s, DigitRule rule) {
    const bool negative = !s.empty() && s.front() == '-';
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    return read_magnitude(s, rule, negative ? INT64_MAX_MAGNITUDE + 1 : INT64_MAX_MAGNITUDE, negative);
}

bool all_digits(std::string_view s, DigitRule rule) {
    if (s.empty()) return false;
    for (std::size_t pos = 0; pos < s.size();)
        if (next_digit(s, pos, rule) < 0) return false;
    return true;
}

}  // namespace tarnwick
