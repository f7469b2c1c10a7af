/*
 * Judges DISP operands and dataset names and gathers what is wrong with them as texts. Both
 * validate functions trim and upper-case the input through detail::upper_view, cut it at its
 * separators and hand the pieces to helpers that append to one shared errors list.
 * ValidationResult::from_errors then turns that list into the verdict, while warnings travel
 * beside it. The pieces are views into the caller's text or into local storage strings, so that
 * storage has to stay alive and unchanged until the last check. Dataset names can also end early
 * with a single error when a marker or suffix is refused.
 */
#include "tarnwick/checks/param_checks.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>

#include "tarnwick/model/utilities.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

// Applies to the name without its && marker and its parenthesised suffix. The error text spells
// out 44 itself, so the two have to change together.
constexpr std::size_t MAX_NAME_LENGTH = 44;
// Also bounds member names in MEMBER_PATTERN. The "max 8" in the qualifier error is a literal of
// its own.
constexpr std::size_t MAX_QUALIFIER_LENGTH = 8;
// The warning starts at 23. Even one-character qualifiers then need 23 + 22 periods = 45
// characters, so such a name without empty qualifiers is also too long; 22 of them take 43 and
// fit.
constexpr std::size_t UNUSUAL_QUALIFIER_COUNT = 22;

std::vector<std::string> non_empty_or_new(std::vector<std::string> warnings) {
    return warnings.empty() ? std::vector<std::string>{} : std::move(warnings);
}

// The order is that of the set, not of the word arrays: the status words come out as "MOD, NEW,
// OLD, SHR".
std::string joined_members(const KeywordSet& set) {
    std::string out;
    for (const auto& member : set) {
        if (!out.empty()) out += ", ";
        out += member;
    }
    return out;
}

// The keywords of each DISP position, which its keyword set holds.
constexpr std::array<std::string_view, 4> STATUS_WORDS{"NEW", "OLD", "SHR", "MOD"};
// PASS is accepted as a normal disposition only; (OLD,KEEP,PASS) gets an error for its third
// position.
constexpr std::array<std::string_view, 5> NORMAL_TERM_WORDS{"DELETE", "KEEP", "CATLG", "UNCATLG", "PASS"};
constexpr std::array<std::string_view, 4> ABNORMAL_TERM_WORDS{"DELETE", "KEEP", "CATLG", "UNCATLG"};

KeywordSet keyword_set(std::span<const std::string_view> words) {
    KeywordSet set;
    for (const std::string_view word : words) set.emplace(word);
    return set;
}

// A token is looked up in its short keyword list; the text of the valid
// values is fetched only for an error.
void check_token(std::string_view kind, std::string_view token, std::span<const std::string_view> valid,
                 const std::string& (*valid_text)(), std::vector<std::string>& errors) {
    // An empty token is an omitted position and passes. The comparison is exact, so callers must
    // hand in upper-cased text.
    if (token.empty() || std::find(valid.begin(), valid.end(), token) != valid.end()) return;
    errors.push_back("Invalid DISP " + std::string(kind) + ": " + std::string(token) + ". Valid values: " + valid_text());
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_qualifier_char(char c) { return detail::is_name_start(c) || is_digit(c) || c == '-'; }

// The characters of a qualifier outside _VALID_QUALIFIER_CHARS, each once, in
// ascending code-point order, joined with ", ".
std::string invalid_characters(std::string_view qualifier) {
    // The set gives both the single mention and the ascending order.
    std::set<char32_t> found;
    for (std::size_t pos = 0; pos < qualifier.size();) {
        // decode_at moves pos past the character it reads; the loop has no other step forward.
        const char32_t cp = text::decode_at(qualifier, pos);
        // The range test must come before the narrowing cast: U+0141 cut down to one byte would be
        // 0x41, an "A", and slip through.
        if (cp >= 0x80 || !is_qualifier_char(static_cast<char>(cp))) found.insert(cp);
    }
    std::string out;
    for (const char32_t cp : found) {
        if (!out.empty()) out += ", ";
        text::append_utf8(out, cp);
    }
    return out;
}

// One qualifier can earn two errors: being too long does not end the checks, but a bad first
// character does. "1ABCDEFGH" is reported as 9 characters long and as starting wrongly, with no
// list of invalid characters.
void check_qualifier(std::string_view qualifier, std::size_t position, std::vector<std::string>& errors) {
    if (DatasetNameValidator::QUALIFIER_PATTERN(qualifier)) return;  // neither empty nor too long
    if (qualifier.empty()) {
        errors.push_back("Empty qualifier at position " + std::to_string(position));
        return;
    }
    // Counted in characters, whereas QUALIFIER_PATTERN counts bytes: five two-byte characters fail
    // the pattern at 10 bytes but are not called too long.
    const std::size_t length = text::cp_length(qualifier);
    if (length > MAX_QUALIFIER_LENGTH)
        errors.push_back("Qualifier '" + std::string(qualifier) + "' too long: " + std::to_string(length) +
                         " characters (max 8)");
    std::size_t pos = 0;
    const char32_t first = text::decode_at(qualifier, pos);
    if (!text::is_alpha(first) && first != U'$' && first != U'#' && first != U'@') {
        errors.push_back("Qualifier '" + std::string(qualifier) + "' must start with A-Z, $, #, or @");
        return;
    }
    // Comes back empty when length was the only fault, as for "ABCDEFGHI".
    std::string invalid = invalid_characters(qualifier);
    if (!invalid.empty())
        errors.push_back("Qualifier '" + std::string(qualifier) + "' contains invalid characters: " + invalid);
}

}  // namespace

bool detail::changes_when_upper_cased(std::string_view s) {
    // Every byte is looked at, without an early exit: the compiler then reads
    // many bytes at a time.
    unsigned char found = 0;
    for (const char c : s) {
        const auto byte = static_cast<unsigned char>(c);
        // The subtraction wraps within a byte, so one comparison tests both ends of a-z: "z" gives
        // 25, while "A" gives 65 - 97 = -32, which becomes 224. The shift yields 1 for bytes from
        // 0x80 up.
        found |= static_cast<unsigned char>(static_cast<unsigned char>(byte - 'a') < 26) | (byte >> 7);
    }
    return found != 0;
}

// The result is valid only as long as both `s` and `storage` stay alive and unmodified, since the
// caller cannot tell which one it views.
std::string_view detail::upper_view(std::string_view s, std::string& storage) {
    if (!changes_when_upper_cased(s)) return s;
    storage = text::upper(s);
    return storage;
}

std::size_t detail::split_disp_text(std::string_view value, std::array<std::string_view, 3>& parts,
                                    std::array<std::string, 3>& storage) {
    std::string_view inner = text::trim(value);
    // The size test also keeps front() and back() off a text trimmed to nothing. An unpaired
    // parenthesis stays in its part, so "(SHR" later fails as a status.
    if (inner.size() >= 2 && inner.front() == '(' && inner.back() == ')') inner = inner.substr(1, inner.size() - 2);
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        const std::size_t cut = inner.find(',', start);
        // Parts beyond the third have no slot, but counting goes on so that validate can warn:
        // "NEW,CATLG,DELETE,X" answers 4.
        if (count < parts.size()) {
            const std::string_view piece = inner.substr(start, cut == std::string_view::npos ? cut : cut - start);
            parts[count] = upper_view(text::trim(piece), storage[count]);
        }
        ++count;
        if (cut == std::string_view::npos) return count;
        // After a trailing comma this equals the text's size, which find and substr both accept:
        // "SHR," has two parts, the second empty. Even an empty text counts as one part.
        start = cut + 1;
    }
}

// ---- ValidationResult ---------------------------------------------------------

ValidationResult ValidationResult::valid(std::vector<std::string> warnings) {
    return {.is_valid = true, .errors = {}, .warnings = non_empty_or_new(std::move(warnings))};
}

ValidationResult ValidationResult::invalid(std::vector<std::string> errors, std::vector<std::string> warnings) {
    return {.is_valid = false, .errors = std::move(errors), .warnings = non_empty_or_new(std::move(warnings))};
}

ValidationResult ValidationResult::from_errors(std::vector<std::string> errors, std::vector<std::string> warnings) {
    // Read before the list is moved into the result, after which its emptiness would tell nothing.
    const bool ok = errors.empty();
    return {.is_valid = ok, .errors = std::move(errors), .warnings = non_empty_or_new(std::move(warnings))};
}

// ---- DISPValidator ------------------------------------------------------------

const KeywordSet& DISPValidator::VALID_STATUS() {
    // Built on the first call and kept from then on, so the returned reference can be held; the
    // other sets and their texts work the same way.
    static const KeywordSet set = keyword_set(STATUS_WORDS);
    return set;
}

const KeywordSet& DISPValidator::VALID_NORMAL_TERM() {
    static const KeywordSet set = keyword_set(NORMAL_TERM_WORDS);
    return set;
}

const KeywordSet& DISPValidator::VALID_ABNORMAL_TERM() {
    static const KeywordSet set = keyword_set(ABNORMAL_TERM_WORDS);
    return set;
}

const std::string& DISPValidator::VALID_STATUS_STR() {
    static const std::string text = joined_members(VALID_STATUS());
    return text;
}

const std::string& DISPValidator::VALID_NORMAL_TERM_STR() {
    static const std::string text = joined_members(VALID_NORMAL_TERM());
    return text;
}

const std::string& DISPValidator::VALID_ABNORMAL_TERM_STR() {
    static const std::string text = joined_members(VALID_ABNORMAL_TERM());
    return text;
}

ValidationResult DISPValidator::validate(std::string_view disp_value) {
    // A blank text or "()" also comes out valid, as one empty status; valid_disposition_text turns
    // away empty parentheses before it calls here.
    if (disp_value.empty()) return ValidationResult::valid();
    std::array<std::string_view, 3> parts;
    std::array<std::string, 3> storage;
    const std::size_t count = detail::split_disp_text(disp_value, parts, storage);

    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    check_token("status", parts[0], STATUS_WORDS, VALID_STATUS_STR, errors);
    if (count >= 2 && !parts[1].empty()) {
        check_token("normal termination", parts[1], NORMAL_TERM_WORDS, VALID_NORMAL_TERM_STR, errors);
        if (parts[0] == "NEW" && parts[1] == "PASS")
            warnings.emplace_back("DISP=(NEW,PASS) - consider using CATLG or KEEP for permanent datasets");
    }
    if (count >= 3)
        check_token("abnormal termination", parts[2], ABNORMAL_TERM_WORDS, VALID_ABNORMAL_TERM_STR, errors);
    // Only a warning: the fourth and later parts are never compared with a keyword list.
    if (count > 3)
        warnings.push_back("DISP has " + std::to_string(count) +
                           " parameters, expected 1-3. Extra parameters will be ignored.");
    return ValidationResult::from_errors(std::move(errors), std::move(warnings));
}

// ---- DatasetNameValidator -----------------------------------------------------

bool DatasetNameValidator::QUALIFIER_PATTERN(std::string_view text) {
    // Emptiness is tested first because front() needs a character. Bytes can stand for characters
    // here, as every accepted character is one byte long.
    if (text.empty() || text.size() > MAX_QUALIFIER_LENGTH || !detail::is_name_start(text.front())) return false;
    for (const char c : text.substr(1))
        if (!is_qualifier_char(c)) return false;
    return true;
}

bool DatasetNameValidator::GDG_PATTERN(std::string_view text) {
    // Three characters are the least that leave something between the parentheses, which the
    // front() call below relies on.
    if (text.size() < 3 || text.front() != '(' || text.back() != ')') return false;
    std::string_view digits = text.substr(1, text.size() - 2);
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    // A sign alone, as in "(+)", is no generation.
    if (digits.empty()) return false;
    for (std::size_t pos = 0; pos < digits.size();)
        if (!text::is_decimal(text::decode_at(digits, pos))) return false;
    return true;
}

bool DatasetNameValidator::MEMBER_PATTERN(std::string_view text) {
    if (text.size() < 3 || text.front() != '(' || text.back() != ')') return false;
    const std::string_view member = text.substr(1, text.size() - 2);
    if (member.size() > MAX_QUALIFIER_LENGTH || !detail::is_name_start(member.front())) return false;
    return std::all_of(member.begin() + 1, member.end(), detail::is_name_char);
}

ValidationResult DatasetNameValidator::validate(std::string_view dsn, bool allow_temporary, bool allow_gdg) {
    // Catches only the empty text; blanks, a bare "&&" or a lone "(MEM)" are reduced to nothing
    // further down and reported as having no qualifiers.
    if (dsn.empty()) return ValidationResult::invalid({"Dataset name is empty"});
    std::string storage;
    // Errors about a qualifier or suffix therefore quote upper-cased text, while messages that
    // quote `dsn` show it as it was passed.
    std::string_view working = detail::upper_view(text::trim(dsn), storage);

    const bool temporary = working.starts_with("&&");
    if (temporary) {
        if (!allow_temporary) return ValidationResult::invalid({"Temporary datasets (&&) not allowed: " + std::string(dsn)});
        working.remove_prefix(2);
    }

    // Only the last parenthesis opens the suffix. In "A.B(1)(2)" the "(2)" is dropped as a
    // generation, and the qualifier "B(1)" is then reported for its parentheses.
    if (const std::size_t open = working.rfind('('); open != std::string_view::npos) {
        const std::string_view suffix = working.substr(open);
        if (GDG_PATTERN(suffix)) {
            if (!allow_gdg) return ValidationResult::invalid({"GDG datasets not allowed: " + std::string(dsn)});
            working = working.substr(0, open);
        } else if (MEMBER_PATTERN(suffix)) {
            working = working.substr(0, open);
        } else {
            // Ends the validation for any other suffix, a member name of more than eight
            // characters included, so the qualifiers are not examined.
            return ValidationResult::invalid({"Invalid GDG generation: " + std::string(suffix)});
        }
    }

    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    // A name of at most 44 bytes has at most 44 characters: only a longer one is counted.
    if (working.size() > MAX_NAME_LENGTH)
        if (const std::size_t length = text::cp_length(working); length > MAX_NAME_LENGTH)
            errors.push_back("Dataset name too long: " + std::to_string(length) + " characters (max 44)");
    // Without this return the loop would report an empty qualifier at position 1 instead.
    if (working.empty()) return ValidationResult::invalid({"Dataset name has no qualifiers"});

    std::size_t qualifiers = 0;
    for (std::size_t start = 0;;) {
        const std::size_t dot = working.find('.', start);
        // The count is raised before the call, so positions start at 1: "A..B" has its empty
        // qualifier at position 2, and so has "A.".
        check_qualifier(working.substr(start, dot == std::string_view::npos ? dot : dot - start), ++qualifiers, errors);
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }

    // A temporary such as &&TEMP is exempt from the advice to use several levels.
    if (qualifiers == 1 && !temporary)
        warnings.push_back("Single-level dataset name: " + std::string(dsn) + ". Consider using multi-level names.");
    if (qualifiers > UNUSUAL_QUALIFIER_COUNT)
        warnings.push_back("Dataset has " + std::to_string(qualifiers) +
                           " qualifiers. This is unusual (typical: 2-5).");
    return ValidationResult::from_errors(std::move(errors), std::move(warnings));
}

}  // namespace tarnwick
