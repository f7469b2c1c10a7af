#pragma once
// One parsed logical statement and its operand dictionary.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarnwick/support/ordered_map.hpp"

namespace tarnwick {

// An operand value: a text, a list of texts (a keyword value written in
// parentheses), or true (only for the keys "*" and "DATA").
using ParamValue = std::variant<std::string, std::vector<std::string>, bool>;
// The operand dictionary: keyword keys upper-cased, positional keys built with
// POSITIONAL_PARAM_PREFIX, in the order the operands were written.
using ParamMap = OrderedMap<std::string, ParamValue>;

// Begins every positional operand key; lower-case, so that no upper-cased
// keyword key can ever equal a positional key.
inline constexpr std::string_view POSITIONAL_PARAM_PREFIX = "_pos";

// The key of the positional operand with the given 0-based index.
std::string positional_key(std::size_t index);
// True exactly for POSITIONAL_PARAM_PREFIX followed by a decimal index without leading zeros.
bool is_positional_key(std::string_view key);

// The text of a value when it is one, else nullptr.
const std::string* param_text(const ParamValue& value);
// A value in JCL form: a text as it is, a list as "(A,B)", true as the empty text.
std::string param_to_jcl(const ParamValue& value);

namespace detail {

// Calls visit(text) for the text of a value, or for each item of a list.
template <class Visit>
void each_text(const ParamValue& value, Visit visit) {
    if (const auto* text = std::get_if<std::string>(&value)) visit(*text);
    else if (const auto* items = std::get_if<std::vector<std::string>>(&value))
        for (const auto& item : *items) visit(item);
}

// Whether a value (a text or any item of a list) holds an "&".
bool holds_ampersand(const ParamValue& value);

}  // namespace detail

struct Statement {
    std::string type;  // upper-case operation, "JES" or "UNKNOWN"
    std::string name;  // label as written (the JES verb for "JES"); empty when unlabelled
    ParamMap parameters;
    int line_number = 0;
    std::vector<std::string> warnings;
    // The operand field as read (records joined, comment fields and
    // identification columns cut) when it holds an "&": the text that symbol
    // substitution reads again. Empty when it holds none.
    std::string operand_text;

    friend bool operator==(const Statement&, const Statement&) = default;
};

}  // namespace tarnwick
