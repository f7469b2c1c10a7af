/*
 * Splits the text of DCB and SPACE parameters into maps of subparameters, then reads typed values
 * and error messages back out of those maps. Parsing rejects nothing: it stores the pieces as text
 * or as flags, and a caller who wants them judged calls validate() afterwards. The typed getters
 * convert the stored text again on each call, so they follow a change to the map. Numbers are kept
 * as decimal text beside an optional 64-bit value, which lets validate() compare and print a
 * number that the getters can only answer with nullopt.
 */
#include "tarnwick/reading/param_tree.hpp"

#include <algorithm>
#include <array>

#include "tarnwick/support/integers.hpp"
#include "tarnwick/support/log.hpp"

namespace tarnwick {

namespace {

constexpr Logger logger("tarnwick.param_tree");

// Matching against these lists is exact, case included. parse_dcb stores values as written, so a
// lower-case "fb" is reported as invalid.
constexpr std::array<std::string_view, 13> VALID_RECFM = {"F",  "FB",  "FBA", "FBM", "FBS", "V", "VB",
                                                          "VBA", "VBM", "VBS", "U",   "D",   "DB"};
constexpr std::array<std::string_view, 5> VALID_DSORG = {"PS", "PO", "DA", "IS", "VS"};
constexpr std::array<std::string_view, 2> VALID_UNITS = {"TRK", "CYL"};
// The upper bound for both LRECL and BLKSIZE. The messages in DCBParameter::validate spell the
// range out as text, so they have to change together with it.
constexpr std::int64_t MAX_RECORD_LENGTH = 32760;

template <std::size_t N>
bool member_of(const std::array<std::string_view, N>& set, std::string_view value) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

// A whole number read from a subparameter. `digits` holds its magnitude in
// ASCII decimal without leading zeros, so a value beyond 64 bits is still
// compared and shown exactly; `value` is set when it fits in 64 bits.
struct Number {
    bool negative = false;
    std::string digits;
    std::optional<std::int64_t> value;

    // Prints the normalised number and not the text as written: "0080" comes out as "80".
    std::string to_string() const { return negative ? "-" + digits : digits; }
    bool less_than(std::int64_t bound) const {
        if (value) return *value < bound;
        return negative;  // beyond 64 bits: below every bound when negative, above it otherwise
    }
    // Mirrors less_than: without a 64-bit value the sign alone decides, since such a magnitude
    // exceeds every possible bound.
    bool greater_than(std::int64_t bound) const { return value ? *value > bound : !negative; }
    // Relies on ascii_magnitude giving zero exactly one form, "0", however many zeros were
    // written.
    bool is_zero() const { return digits == "0"; }
};

// The magnitude of a text of decimal digits (any script) in ASCII decimal
// without leading zeros: "0" for zero.
std::string ascii_magnitude(std::string_view digits) {
    // Expects text already accepted as digits, with no sign. A zero is dropped while nothing has
    // been kept yet, so "0080" becomes "80" and "000" stays empty until the final test turns it
    // into "0".
    std::string magnitude;
    magnitude.reserve(digits.size());
    for (std::size_t pos = 0; pos < digits.size();) {
        // decode_at moves `pos` past the whole code point, which is why the loop header has no
        // increment: a digit of another script can take several bytes.
        const int digit = text::decimal_value(text::decode_at(digits, pos));
        if (digit > 0 || !magnitude.empty()) magnitude += static_cast<char>('0' + digit);
    }
    if (magnitude.empty()) return "0";
    return magnitude;
}

// `s` is an optional sign (when `signed_text`) and digits under `rule`.
std::optional<Number> read_number(std::string_view s, DigitRule rule, bool signed_text) {
    // The full text is checked first, sign included. Only then is the sign cut off, because
    // ascii_magnitude takes bare digits.
    const IntegerRead read = signed_text ? read_signed(s, rule) : read_digits(s, rule);
    if (read.status == IntegerRead::Status::NotANumber) return std::nullopt;
    bool negative = false;
    if (signed_text && (s.starts_with('-') || s.starts_with('+'))) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    Number number;
    number.digits = ascii_magnitude(s);
    // "-0" is stored as plain zero, so it is never shown with a sign.
    number.negative = negative && !number.is_zero();
    // A number too large for 64 bits still comes back, with `digits` filled and `value` unset.
    // Only text that is no number gives nullopt.
    if (read.ok()) number.value = read.value;
    return number;
}

// The stored text of a key that is present with a value other than the empty
// text; nullopt for an absent, empty or flag value.
const std::string* stored_text(const SubparamMap& subparameters, const std::string& key) {
    const SubparamValue* value = subparameters.find(key);
    if (!value) return nullptr;
    const std::string* text_value = std::get_if<std::string>(value);
    return text_value && !text_value->empty() ? text_value : nullptr;
}

// Only decimal digits of any script, leading zeros allowed.
std::optional<Number> digits_only(const SubparamMap& subparameters, const std::string& key) {
    const std::string* value = stored_text(subparameters, key);
    if (!value) return std::nullopt;
    return read_number(*value, DigitRule::Unicode, false);
}

// Apart from white space at either end, an optional sign and decimal digits of any script.
std::optional<Number> integer_conversion(const SubparamMap& subparameters, const std::string& key) {
    const std::string* value = stored_text(subparameters, key);
    if (!value) return std::nullopt;
    return read_number(text::trim(*value), DigitRule::Unicode, true);
}

// Merges two cases into nullopt: no number at all, and a number beyond 64 bits. validate() works
// on the Number itself to keep them apart.
std::optional<std::int64_t> value_of(const std::optional<Number>& number) {
    return number ? number->value : std::nullopt;
}

// Unlike stored_text, this hands back an empty text as a present value, so callers test for
// emptiness themselves.
std::optional<std::string> text_of(const SubparamMap& subparameters, const std::string& key) {
    const SubparamValue* value = subparameters.find(key);
    if (!value) return std::nullopt;
    if (const std::string* text_value = std::get_if<std::string>(value)) return *text_value;
    return std::nullopt;
}

// A stored bool answers for itself; a stored text counts as set when it is not empty.
bool flag(const SubparamMap& subparameters, const std::string& key) {
    const SubparamValue* value = subparameters.find(key);
    if (!value) return false;
    if (const bool* set = std::get_if<bool>(value)) return *set;
    return !std::get<std::string>(*value).empty();
}

// Compares two magnitudes in ASCII decimal without leading zeros.
int compare_magnitudes(std::string_view x, std::string_view y) {
    // Without leading zeros the longer number is the larger one, and at equal length character
    // order is numeric order.
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    return x.compare(y);
}

// x -= y for magnitudes with x >= y; x stays without leading zeros.
void subtract_magnitude(std::string& x, std::string_view y) {
    // Works from the last digit to the first, as on paper. For "103" minus "7" the digits become
    // 6, 9 and 0, giving "096", which is then trimmed to "96".
    int borrow = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const std::size_t xi = x.size() - 1 - i;
        int d = (x[xi] - '0') - borrow - (i < y.size() ? y[y.size() - 1 - i] - '0' : 0);
        borrow = d < 0 ? 1 : 0;
        x[xi] = static_cast<char>('0' + d + 10 * borrow);
    }
    const std::size_t first = x.find_first_not_of('0');
    // When all digits are zero the last one is kept, so the result is "0" and not an empty text.
    x.erase(0, first == std::string::npos ? x.size() - 1 : first);
}

// Whether the magnitude `a` is a multiple of the magnitude `b` (not zero),
// both ASCII decimal without leading zeros, of any length.
bool is_multiple(std::string_view a, std::string_view b) {
    constexpr std::size_t SMALL = 18;  // remainder * 10 + 9 stays below 2^64
    if (b.size() <= SMALL) {
        std::uint64_t divisor = 0;
        for (char c : b) divisor = divisor * 10 + static_cast<std::uint64_t>(c - '0');
        std::uint64_t remainder = 0;
        // Only the running remainder is kept, so `a` may have any length. For 27920 and 80 it goes
        // 2, 27, 39, 72, 0, hence a multiple.
        for (char c : a) remainder = (remainder * 10 + static_cast<std::uint64_t>(c - '0')) % divisor;
        return remainder == 0;
    }
    // A number smaller than the divisor is a multiple of it only when it is zero.
    if (compare_magnitudes(a, b) < 0) return a == "0";
    // Long division one digit at a time: remainder * 10 + digit < 10 * b, so at
    // most nine subtractions per digit.
    std::string remainder = "0";
    for (char c : a) {
        // Clearing a zero remainder before the next digit is added avoids a leading zero, which
        // would mislead the length test in compare_magnitudes.
        if (remainder == "0") remainder.clear();
        remainder.push_back(c);
        while (compare_magnitudes(remainder, b) >= 0) subtract_magnitude(remainder, b);
    }
    return remainder == "0";
}

// The value text without its white space and one pair of outer parentheses.
std::string_view outer_value(std::string_view s) {
    // Trimming comes first so that blanks outside the parentheses don't hide them. The length test
    // keeps a lone "(" from counting as both ends, which would make the length passed to substr
    // wrap around.
    s = text::trim(s);
    if (s.size() >= 2 && s.front() == '(' && s.back() == ')') s = s.substr(1, s.size() - 2);
    return s;
}

}  // namespace

// ---- DCB -----------------------------------------------------------------

std::optional<std::string> DCBParameter::recfm() const { return text_of(subparameters, "RECFM"); }
// Read as unsigned digits, so a signed text such as "-5" gives nullopt here, whereas the SPACE
// quantities accept a sign.
std::optional<std::int64_t> DCBParameter::lrecl() const { return value_of(digits_only(subparameters, "LRECL")); }
std::optional<std::int64_t> DCBParameter::blksize() const {
    return value_of(digits_only(subparameters, "BLKSIZE"));
}
std::optional<std::int64_t> DCBParameter::bufno() const { return value_of(digits_only(subparameters, "BUFNO")); }
std::optional<std::string> DCBParameter::dsorg() const { return text_of(subparameters, "DSORG"); }

std::vector<std::string> DCBParameter::validate() const {
    std::vector<std::string> errors;
    const std::optional<std::string> format = recfm();
    // Also protects the later format->front(), which needs a non-empty text.
    const bool has_format = format && !format->empty();
    const std::optional<Number> record_length = digits_only(subparameters, "LRECL");
    const std::optional<Number> block_size = digits_only(subparameters, "BLKSIZE");
    const std::optional<std::string> organisation = dsorg();

    if (has_format && !member_of(VALID_RECFM, *format)) errors.push_back("Invalid RECFM value: " + *format);
    // An absent LRECL, or one that is not made of digits, yields no message; the range is checked
    // only for a number that was read.
    if (record_length && (record_length->less_than(1) || record_length->greater_than(MAX_RECORD_LENGTH)))
        errors.push_back("LRECL out of range (1-32760): " + record_length->to_string());
    if (block_size && (block_size->less_than(1) || block_size->greater_than(MAX_RECORD_LENGTH)))
        errors.push_back("BLKSIZE out of range (1-32760): " + block_size->to_string());
    // The test for zero keeps is_multiple from dividing by zero. With RECFM=FB and LRECL=80, a
    // BLKSIZE of 800 passes and 810 is reported. These checks are independent, so one call can
    // return several messages.
    if (block_size && record_length && !record_length->is_zero() && has_format && format->front() == 'F' &&
        !is_multiple(block_size->digits, record_length->digits))
        errors.push_back("BLKSIZE (" + block_size->to_string() + ") should be multiple of LRECL (" +
                         record_length->to_string() + ") for fixed-length records");
    if (organisation && !organisation->empty() && !member_of(VALID_DSORG, *organisation))
        errors.push_back("Invalid DSORG value: " + *organisation);
    return errors;
}

// ---- SPACE ---------------------------------------------------------------

std::optional<std::string> SPACEParameter::unit() const { return text_of(subparameters, "_unit"); }
// The quantities keep their sign when read, so that validate() can report a negative one with its
// value.
std::optional<std::int64_t> SPACEParameter::primary() const {
    return value_of(integer_conversion(subparameters, "_primary"));
}
std::optional<std::int64_t> SPACEParameter::secondary() const {
    return value_of(integer_conversion(subparameters, "_secondary"));
}
std::optional<std::int64_t> SPACEParameter::directory() const {
    return value_of(integer_conversion(subparameters, "_directory"));
}
bool SPACEParameter::rlse() const { return flag(subparameters, "RLSE"); }
bool SPACEParameter::contig() const { return flag(subparameters, "CONTIG"); }
bool SPACEParameter::round() const { return flag(subparameters, "ROUND"); }

std::vector<std::string> SPACEParameter::validate() const {
    std::vector<std::string> errors;
    const std::optional<std::string> space_unit = unit();
    // An all-digit unit such as "4096" is accepted besides TRK and CYL.
    if (space_unit && !space_unit->empty() && !member_of(VALID_UNITS, *space_unit) &&
        !all_digits(*space_unit, DigitRule::Unicode))
        errors.push_back("Invalid SPACE unit: " + *space_unit);
    // The primary quantity must be at least 1, while zero is allowed for the secondary quantity
    // and the directory blocks. Quantities left out are not reported.
    if (const auto first = integer_conversion(subparameters, "_primary"); first && first->less_than(1))
        errors.push_back("Primary space must be > 0: " + first->to_string());
    if (const auto second = integer_conversion(subparameters, "_secondary"); second && second->less_than(0))
        errors.push_back("Secondary space cannot be negative: " + second->to_string());
    if (const auto blocks = integer_conversion(subparameters, "_directory"); blocks && blocks->less_than(0))
        errors.push_back("Directory blocks cannot be negative: " + blocks->to_string());
    return errors;
}

// ---- parser --------------------------------------------------------------

std::vector<std::string> ParameterParser::_split_parameters(std::string_view param_string) const {
    std::vector<std::string> parts;
    // Each part is copied into a string of its own, so the result does not depend on the lifetime
    // of `param_string`.
    for_each_parameter(param_string, [&](std::string_view part) { parts.emplace_back(part); });
    return parts;
}

DCBParameter ParameterParser::parse_dcb(std::string_view dcb_string, int line_number) const {
    DCBParameter dcb;
    dcb.key = "DCB";
    dcb.line_number = line_number;
    const std::string_view value = outer_value(dcb_string);
    dcb.raw_value = std::string(value);
    for_each_parameter(value, [&](std::string_view part) {
        const std::size_t eq = part.find('=');
        // A part without "=" gets no entry in the map and survives only in raw_value.
        if (eq == std::string_view::npos) return;
        // Splits at the first "=", so a later one stays in the value. The key is put in upper case
        // to match the getters' lookups, and the last of several equal keys wins.
        dcb.subparameters.insert_or_assign(text::upper(text::trim(part.substr(0, eq))),
                                           std::string(text::trim(part.substr(eq + 1))));
    });
    logger.debug("parsed DCB at line %d into %d subparameter(s)", line_number,
                 static_cast<int>(dcb.subparameters.size()));
    return dcb;
}

SPACEParameter ParameterParser::parse_space(std::string_view space_string, int line_number) const {
    // Listed in positional order. Keywords are stored in upper case, so none of them can collide
    // with these lower-case keys in the shared map.
    static const std::array<std::string, 3> QUANTITY_KEYS = {"_primary", "_secondary", "_directory"};
    SPACEParameter space;
    space.key = "SPACE";
    space.line_number = line_number;
    const std::string_view value = outer_value(space_string);
    space.raw_value = std::string(value);
    std::size_t index = 0;
    for_each_parameter(value, [&](std::string_view part) {
        if (index == 0) {
            space.subparameters.insert_or_assign("_unit", text::upper(part));
        } else if (index == 1) {
            // The parentheses are optional here: "(10,5)" and a bare "10" both work.
            if (part.size() >= 2 && part.front() == '(' && part.back() == ')') part = part.substr(1, part.size() - 2);
            std::size_t start = 0;
            for (const std::string& key : QUANTITY_KEYS) {
                const std::size_t comma = part.find(',', start);
                // Without a further comma the length is huge and substr stops at the end of the
                // part. "(10,,5)" stores "10", "" and "5"; the empty text later reads as an absent
                // secondary quantity. "(10,5)" leaves _directory out of the map, and anything
                // after a third comma is ignored.
                space.subparameters.insert_or_assign(key, std::string(text::trim(part.substr(start, comma - start))));
                if (comma == std::string_view::npos) break;
                start = comma + 1;
            }
        } else {
            // Everything from the third part on is stored as a flag under its own upper-case name,
            // which is where rlse(), contig() and round() look.
            space.subparameters.insert_or_assign(text::upper(part), true);
        }
        ++index;
    });
    logger.debug("parsed SPACE at line %d into %d subparameter(s)", line_number,
                 static_cast<int>(space.subparameters.size()));
    return space;
}

}  // namespace tarnwick
