/*
 * Builds and recognises the keys of positional operands, and writes operand values as JCL text or
 * searches them for an ampersand.
 */
#include "tarnwick/model/statement.hpp"

namespace tarnwick {

std::string positional_key(std::size_t index) {
    std::string key(POSITIONAL_PARAM_PREFIX);
    key += std::to_string(index);
    return key;
}

bool is_positional_key(std::string_view key) {
    if (!key.starts_with(POSITIONAL_PARAM_PREFIX)) return false;
    std::string_view digits = key.substr(POSITIONAL_PARAM_PREFIX.size());
    // At most 19 digits, so an accepted index fits in 64 unsigned bits.
    if (digits.empty() || digits.size() > 19) return false;
    // Keeps one spelling per index, the one positional_key writes: "_pos0" and "_pos10" pass,
    // "_pos01" does not.
    if (digits.size() > 1 && digits.front() == '0') return false;
    for (char c : digits)
        if (c < '0' || c > '9') return false;
    return true;
}

const std::string* param_text(const ParamValue& value) { return std::get_if<std::string>(&value); }

std::string param_to_jcl(const ParamValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* items = std::get_if<std::vector<std::string>>(&value)) {
        // The parentheses stay whatever the count: an empty list gives "()", one item "(A)".
        std::string out = "(";
        for (std::size_t i = 0; i < items->size(); ++i) {
            if (i) out += ',';
            out += (*items)[i];
        }
        out += ')';
        return out;
    }
    return {};
}

bool detail::holds_ampersand(const ParamValue& value) {
    bool found = false;
    each_text(value, [&found](const std::string& text) { found = found || text.find('&') != std::string::npos; });
    return found;
}

}  // namespace tarnwick
