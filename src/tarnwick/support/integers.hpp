#pragma once
// Reading whole numbers from text without ever wrapping on overflow.
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarnwick {

enum class DigitRule {
    Ascii,    // only 0-9
    Unicode,  // any Unicode decimal digit, by its digit value
};

struct IntegerRead {
    enum class Status { Ok, NotANumber, Overflow };
    Status status = Status::NotANumber;
    std::int64_t value = 0;
    bool ok() const { return status == Status::Ok; }
};

// Reads a whole text made only of digits (no sign, no white space) under `rule`.
// An empty text is NotANumber; a value above INT64_MAX is Overflow.
IntegerRead read_digits(std::string_view s, DigitRule rule = DigitRule::Ascii);
// Like read_digits, with one optional leading "+" or "-".
IntegerRead read_signed(std::string_view s, DigitRule rule = DigitRule::Ascii);
// True when every code point of a non-empty text is a digit under `rule`.
bool all_digits(std::string_view s, DigitRule rule = DigitRule::Ascii);

}  // namespace tarnwick
