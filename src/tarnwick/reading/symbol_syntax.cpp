/*
 * Finds JCL symbol references by scanning text without copying it. One matcher returns the next
 * match from a position, and both callers loop by restarting it at the previous match's end, so
 * the second "&" of a pair never starts a reference.
 */
#include "tarnwick/reading/symbol_syntax.hpp"

#include "tarnwick/model/utilities.hpp"

namespace tarnwick {

namespace detail {

std::optional<SymbolMatch> next_symbol_match(std::string_view text, std::size_t pos) {
    for (std::size_t amp = text.find('&', pos); amp != std::string_view::npos; amp = text.find('&', amp + 1)) {
        if (amp + 1 < text.size() && text[amp + 1] == '&') return SymbolMatch{.start = amp, .end = amp + 2};
        // The size test comes first, so an "&" that ends the text is skipped before the character
        // after it is read.
        if (amp + 1 == text.size() || !is_name_start(text[amp + 1])) continue;
        std::size_t end = amp + 2;
        while (end < text.size() && is_name_char(text[end])) ++end;
        std::string_view name = text.substr(amp + 1, end - amp - 1);
        // "&A.B" gives the name "A" and end 3, so scanning resumes at "B".
        if (end < text.size() && text[end] == '.') ++end;
        return SymbolMatch{.start = amp, .end = end, .name = name};
    }
    return std::nullopt;
}

void add_referenced_names(std::string_view text, std::vector<std::string>& names) {
    for (auto match = next_symbol_match(text, 0); match; match = next_symbol_match(text, match->end))
        if (!match->is_pair()) names.emplace_back(match->name);
}

}  // namespace detail

bool _has_unresolved_symbol_ref(std::string_view value) {
    for (auto match = detail::next_symbol_match(value, 0); match; match = detail::next_symbol_match(value, match->end))
        if (!match->is_pair()) return true;
    return false;
}

}  // namespace tarnwick
