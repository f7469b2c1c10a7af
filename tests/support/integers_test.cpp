/*
 * Runs read_digits and read_signed over tables of texts and compares both status and value. The
 * digit rule decides whether digits outside ASCII count, and all_digits is checked against the
 * same rows as read_digits.
 */
#include "tarnwick/support/integers.hpp"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

using Status = IntegerRead::Status;

// One table row; value is 0 wherever status is not Ok, so failed reads are checked for a zero
// result too.
struct IntCase {
    std::string_view text;
    DigitRule rule;
    Status status;
    std::int64_t value;
};

TEST(Integers, ReadDigits) {
    // Leading zeros do not count towards overflow: 23 characters ending in 9 read as 9. A stray
    // character outranks overflow, so twenty nines and an x are NotANumber. Fractions and
    // superscripts are not decimal digits even under the Unicode rule.
    const IntCase cases[] = {
        {"0", DigitRule::Ascii, Status::Ok, 0},
        {"0080", DigitRule::Ascii, Status::Ok, 80},
        {"", DigitRule::Ascii, Status::NotANumber, 0},
        {"12a", DigitRule::Ascii, Status::NotANumber, 0},
        {"+5", DigitRule::Ascii, Status::NotANumber, 0},
        {" 5", DigitRule::Ascii, Status::NotANumber, 0},
        {"9223372036854775807", DigitRule::Ascii, Status::Ok, INT64_MAX},
        {"9223372036854775808", DigitRule::Ascii, Status::Overflow, 0},
        {"00000000000000000000009", DigitRule::Ascii, Status::Ok, 9},
        {"184467440737095516160", DigitRule::Ascii, Status::Overflow, 0},  // 2^64 * 10 must not wrap
        {"99999999999999999999x", DigitRule::Ascii, Status::NotANumber, 0},
        {"٣٤", DigitRule::Ascii, Status::NotANumber, 0},
        {"٣٤", DigitRule::Unicode, Status::Ok, 34},
        {"１2", DigitRule::Unicode, Status::Ok, 12},  // full-width one
        {"½", DigitRule::Unicode, Status::NotANumber, 0},
        {"²", DigitRule::Unicode, Status::NotANumber, 0},
        {"٩٩٩٩٩٩٩٩٩٩٩٩٩٩٩٩٩٩٩٩", DigitRule::Unicode, Status::Overflow, 0},
    };
    for (const auto& c : cases) {
        const IntegerRead r = read_digits(c.text, c.rule);
        EXPECT_EQ(r.status, c.status) << c.text;
        EXPECT_EQ(r.value, c.value) << c.text;
        // An overflowing text still consists of digits, so all_digits is true for Overflow as well
        // as Ok.
        EXPECT_EQ(all_digits(c.text, c.rule), c.status != Status::NotANumber) << c.text;
    }
}

TEST(Integers, ReadSigned) {
    // The range is lopsided: 9223372036854775808 fits with a minus sign as INT64_MIN but overflows
    // with a plus. One sign at most is accepted, and it needs a digit after it.
    const IntCase cases[] = {
        {"-5", DigitRule::Ascii, Status::Ok, -5},
        {"+5", DigitRule::Ascii, Status::Ok, 5},
        {"007", DigitRule::Ascii, Status::Ok, 7},
        {"-0", DigitRule::Ascii, Status::Ok, 0},
        {"-9223372036854775808", DigitRule::Ascii, Status::Ok, INT64_MIN},
        {"-9223372036854775809", DigitRule::Ascii, Status::Overflow, 0},
        {"+9223372036854775808", DigitRule::Ascii, Status::Overflow, 0},
        {"-", DigitRule::Ascii, Status::NotANumber, 0},
        {"+-1", DigitRule::Ascii, Status::NotANumber, 0},
        {"1.5", DigitRule::Ascii, Status::NotANumber, 0},
        {"-٣", DigitRule::Unicode, Status::Ok, -3},
    };
    for (const auto& c : cases) {
        const IntegerRead r = read_signed(c.text, c.rule);
        EXPECT_EQ(r.status, c.status) << c.text;
        EXPECT_EQ(r.value, c.value) << c.text;
        EXPECT_EQ(r.ok(), c.status == Status::Ok) << c.text;
    }
}

}  // namespace
}  // namespace tarnwick
