#pragma once
// The syntax of symbol references in JCL text: "&NAME", its ending period,
// and the "&&" pair; read without knowing any symbol's value.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

namespace detail {

// One match of the symbol syntax: an escaped "&&" pair, or a reference "&NAME"
// (NAME of A-Z, 0-9, "@", "#" and "$", beginning with no digit, so never lower
// case) together with the one "." right after it that ends it, if there is
// one. An "&" before any other character is text ("&10", "& ", "&(").
struct SymbolMatch {
    std::size_t start = 0;  // the first "&"
    std::size_t end = 0;    // one past the match
    std::string_view name;  // the reference's name; empty for an "&&" pair

    bool is_pair() const { return name.empty(); }
};

// The first match at or after `pos`. Matches are taken left to right without
// overlap, a pair before a reference ("&&A" is a pair, then plain "A"); an
// "&" that starts neither is plain text. Every character is looked at once, so
// scanning a whole text match by match is linear in its length.
std::optional<SymbolMatch> next_symbol_match(std::string_view text, std::size_t pos);

// Adds to `names` the name of every symbol that `text` references (not the
// "&&" pairs), in order, each time it is referenced.
void add_referenced_names(std::string_view text, std::vector<std::string>& names);

}  // namespace detail

// Whether `value` holds a symbol reference other than an "&&" pair.
bool _has_unresolved_symbol_ref(std::string_view value);

}  // namespace tarnwick
