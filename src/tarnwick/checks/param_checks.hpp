#pragma once
// Validators of single parameter values: a DISP operand and a dataset name.
// Neither throws nor logs; every problem is a text in the returned result, and
// warnings never make a value invalid.
//
// The keyword sets and patterns of the two validators are static tables behind
// static functions: there is no subclassing to read them through.
#include <array>
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The answer of a parameter validator.
struct ValidationResult {
    bool is_valid = false;
    std::vector<std::string> errors;    // in the order found
    std::vector<std::string> warnings;  // advice; never affects is_valid

    static ValidationResult valid(std::vector<std::string> warnings = {});
    // Invalid even when `errors` is empty.
    static ValidationResult invalid(std::vector<std::string> errors, std::vector<std::string> warnings = {});
    // Valid exactly when `errors` is empty.
    static ValidationResult from_errors(std::vector<std::string> errors, std::vector<std::string> warnings = {});

    friend bool operator==(const ValidationResult&, const ValidationResult&) = default;
};

using KeywordSet = std::set<std::string, std::less<>>;

class DISPValidator {
public:
    static const KeywordSet& VALID_STATUS();         // NEW, OLD, SHR, MOD
    static const KeywordSet& VALID_NORMAL_TERM();    // DELETE, KEEP, CATLG, UNCATLG, PASS
    static const KeywordSet& VALID_ABNORMAL_TERM();  // DELETE, KEEP, CATLG, UNCATLG
    // Each set's members in ascending order joined with ", ", as the error texts show them.
    static const std::string& VALID_STATUS_STR();
    static const std::string& VALID_NORMAL_TERM_STR();
    static const std::string& VALID_ABNORMAL_TERM_STR();

    // A DISP operand with or without its parentheses ("NEW,CATLG,DELETE",
    // "(SHR)"); the empty text is an omitted DISP and valid.
    static ValidationResult validate(std::string_view disp_value);
};

class DatasetNameValidator {
public:
    // Whether a whole text is one qualifier: A-Z, $, # or @, then at most
    // seven of A-Z, 0-9, $, #, @ and -.
    static bool QUALIFIER_PATTERN(std::string_view text);
    // Whether a whole text is a relative generation: "(", an optional sign,
    // decimal digits, ")".
    static bool GDG_PATTERN(std::string_view text);
    // Whether a whole text is a member name in parentheses: "(", A-Z, $, # or
    // @, then at most seven of those or 0-9, ")".
    static bool MEMBER_PATTERN(std::string_view text);

    // A dataset name as written in a DSN operand: qualifiers separated by
    // periods, optionally after the temporary marker "&&" and before a
    // relative generation or a member name in parentheses.
    static ValidationResult validate(std::string_view dsn, bool allow_temporary = true, bool allow_gdg = true);
};

namespace detail {
// Whether upper-casing may change the text: it holds an ASCII lower-case
// letter or a byte outside ASCII.
bool changes_when_upper_cased(std::string_view s);
// The text upper-cased: a view of `s` itself when it has nothing to change
// (plain ASCII without lower-case letters), else of `storage`, which receives
// the full upper-casing.
std::string_view upper_view(std::string_view s, std::string& storage);

// The parts of a DISP text: trimmed, one outer pair of parentheses dropped,
// cut at every comma. The first three, trimmed and upper-cased, are put in
// `parts` (the rest of it is left as it was): views of the text itself, or of
// `storage` where upper-casing changes them. The others are only counted.
// Answers how many parts there are.
std::size_t split_disp_text(std::string_view value, std::array<std::string_view, 3>& parts,
                            std::array<std::string, 3>& storage);
}  // namespace detail

// The 40 characters a qualifier may hold.
inline constexpr std::string_view _VALID_QUALIFIER_CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789$#@-";

}  // namespace tarnwick
