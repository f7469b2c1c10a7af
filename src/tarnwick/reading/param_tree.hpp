#pragma once
// The operand tokenizer, and structured DCB and SPACE operand values that
// validate themselves.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarnwick/support/ordered_map.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

// A subparameter value: a text, or true for a SPACE flag word (RLSE, CONTIG, ...).
using SubparamValue = std::variant<std::string, bool>;
using SubparamMap = OrderedMap<std::string, SubparamValue>;

struct ParameterNode {
    std::string raw_value;
    int line_number = 0;

    friend bool operator==(const ParameterNode&, const ParameterNode&) = default;
};

// A parameter of the form KEY=(SUB1=val1,SUB2=val2).
struct NestedParameter : ParameterNode {
    std::string key;
    SubparamMap subparameters;

    friend bool operator==(const NestedParameter&, const NestedParameter&) = default;
};

// A DCB operand. The properties read `subparameters` at every call.
//
// Numbers: lrecl, blksize and bufno read a value made only of decimal digits
// of any script (leading zeros allowed); anything else, an empty value and a
// value beyond 64 bits read as nullopt. validate() still judges a value beyond
// 64 bits by its digits.
struct DCBParameter : NestedParameter {
    std::optional<std::string> recfm() const;
    std::optional<std::int64_t> lrecl() const;
    std::optional<std::int64_t> blksize() const;
    std::optional<std::int64_t> bufno() const;
    std::optional<std::string> dsorg() const;

    // Messages about values outside the accepted sets and ranges, in a fixed
    // order; empty when nothing is wrong. Never throws.
    std::vector<std::string> validate() const;

    friend bool operator==(const DCBParameter&, const DCBParameter&) = default;
};

// A SPACE operand: (unit,(primary,secondary,directory),RLSE,CONTIG or ROUND).
//
// Numbers: primary, secondary and directory read a value that is, apart from
// white space at either end, an optional sign and decimal digits (any script);
// anything else, an empty value and a value beyond 64 bits read as nullopt.
// validate() still judges a value beyond 64 bits by its digits.
struct SPACEParameter : NestedParameter {
    std::optional<std::string> unit() const;
    std::optional<std::int64_t> primary() const;
    std::optional<std::int64_t> secondary() const;
    std::optional<std::int64_t> directory() const;
    // True when the flag is stored with the value true or a non-empty text.
    bool rlse() const;
    bool contig() const;
    bool round() const;

    std::vector<std::string> validate() const;

    friend bool operator==(const SPACEParameter&, const SPACEParameter&) = default;
};

// Stateless: one object serves any number of callers.
class ParameterParser {
public:
    // Cuts an operand text at every comma outside apostrophe quotes (a doubled
    // apostrophe stays inside) and at parenthesis depth 0. Parts keep their
    // characters as written and are stripped of white space at both ends;
    // empty parts keep their place, trailing empty parts are dropped.
    std::vector<std::string> _split_parameters(std::string_view param_string) const;

    // What cutting an operand text found wrong with its quotes and
    // parentheses, as byte offsets (npos where there is none): the first ")"
    // that closes nothing; else the apostrophe that opens a quoted string
    // left open at the end, and the outermost "(" left open at the end (the
    // last one opened at depth 0). Past a stray ")" only that one counts.
    struct Balance {
        std::size_t stray_close = std::string_view::npos;
        std::size_t open_quote = std::string_view::npos;
        std::size_t open_paren = std::string_view::npos;
    };

    // The same parts as _split_parameters, as views into `param_string`, handed
    // one by one to `on_part` without allocating; answers the balance of the
    // text, read in the same pass.
    template <class OnPart>
    Balance for_each_parameter(std::string_view param_string, OnPart&& on_part) const;

    // DCB value text, with or without its parentheses; keyword subparameters
    // are stored under their upper-cased keyword, positional ones are dropped.
    DCBParameter parse_dcb(std::string_view dcb_string, int line_number = 0) const;
    // SPACE value text, with or without its parentheses.
    SPACEParameter parse_space(std::string_view space_string, int line_number = 0) const;
};

namespace detail {

// A set of bytes: member b when element b is true.
using ByteSet = std::array<bool, 256>;
constexpr ByteSet byte_set(std::string_view bytes) {
    ByteSet set{};
    for (const char c : bytes) set[static_cast<unsigned char>(c)] = true;
    return set;
}
inline constexpr ByteSet ALL_BYTES = [] {
    ByteSet set{};
    set.fill(true);
    return set;
}();
inline constexpr ByteSet COMMA = byte_set(",");
inline constexpr ByteSet COMMA_AND_PARENTHESES = byte_set(",()");

// Walks a text as the operand tokenizer reads it: an apostrophe opens a quoted
// string wherever it stands and a doubled apostrophe inside one stays inside;
// outside quotes "(" and ")" move a depth that may fall below zero. Calls
// `on_byte(i, depth)` for every byte of `Wanted` outside quotes other than an
// apostrophe (after a parenthesis has moved the depth); the other bytes are
// passed over quickly. Answers the first i at which `on_byte` answers true,
// else the text's size. When the text ends inside a quoted string,
// `open_quote` (when given) receives the offset of the apostrophe that opened it.
template <const ByteSet& Wanted = ALL_BYTES, class OnByte>
std::size_t scan_outside_quotes(std::string_view s, OnByte&& on_byte, std::size_t* open_quote = nullptr) {
    static constexpr ByteSet STOPS = [] {
        ByteSet stops = Wanted;
        stops['\''] = stops['('] = stops[')'] = true;
        return stops;
    }();
    std::ptrdiff_t depth = 0;
    bool in_quotes = false;
    std::size_t quote_start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (in_quotes) {
            i = s.find('\'', i);
            if (i == std::string_view::npos) break;
            if (i + 1 < s.size() && s[i + 1] == '\'')
                ++i;
            else
                in_quotes = false;
            continue;
        }
        while (i < s.size() && !STOPS[static_cast<unsigned char>(s[i])]) ++i;
        if (i == s.size()) break;
        const char c = s[i];
        if (c == '\'') {
            in_quotes = true;
            quote_start = i;
            continue;
        }
        if (c == '(')
            ++depth;
        else if (c == ')')
            --depth;
        if (Wanted[static_cast<unsigned char>(c)] && on_byte(i, depth)) return i;
    }
    if (in_quotes && open_quote) *open_quote = quote_start;
    return s.size();
}

}  // namespace detail

template <class OnPart>
ParameterParser::Balance ParameterParser::for_each_parameter(std::string_view s, OnPart&& on_part) const {
    // Empty parts are held back until a non-empty part follows, so trailing
    // empty parts are never handed out.
    std::size_t held_empty = 0;
    auto end_part = [&](std::size_t begin, std::size_t end) {
        std::string_view part = text::trim(s.substr(begin, end - begin));
        if (part.empty()) {
            ++held_empty;
            return;
        }
        for (; held_empty > 0; --held_empty) on_part(std::string_view{});
        on_part(part);
    };
    Balance balance;
    std::size_t start = 0;
    detail::scan_outside_quotes<detail::COMMA_AND_PARENTHESES>(
        s,
        [&](std::size_t i, std::ptrdiff_t depth) {
            if (s[i] == ',') {
                if (depth == 0) {
                    end_part(start, i);
                    start = i + 1;
                }
            } else if (s[i] == '(') {
                if (depth == 1) balance.open_paren = i;
            } else if (depth == 0) {
                balance.open_paren = std::string_view::npos;
            } else if (depth < 0 && balance.stray_close == std::string_view::npos) {
                balance.stray_close = i;
            }
            return false;
        },
        &balance.open_quote);
    end_part(start, s.size());
    return balance;
}

}  // namespace tarnwick
