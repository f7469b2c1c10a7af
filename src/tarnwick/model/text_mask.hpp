#pragma once
// The mask of secret values: the one text shown in place of a secret, the
// interface through which what is said of a job is masked, and the matcher
// that finds a set of values in texts.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarnwick {

// Shown in place of a secret value.
inline constexpr std::string_view MASK = "********";

// Hides, in a text, the secret values of the job that made it (those that
// may reach an FTP login): each becomes MASK.
class TextMask {
public:
    virtual ~TextMask() = default;
    virtual void mask(std::string& text) const = 0;
};

namespace detail {

// A value shorter than this (in characters) is masked only where it stands
// whole: as an operand value of its own, or in a text with no name character
// right before or after it. Any longer value is masked wherever it appears.
inline constexpr std::size_t SHORT_VALUE = 3;

// Whether a value is short (see SHORT_VALUE).
bool is_short(std::string_view value);

// Gets the bytes of work about to be done, and may throw to stop it.
using Charge = std::function<void(std::size_t bytes)>;

// Finds secret values in texts, all of them in one left-to-right pass over a
// text: the values that are not short through one automaton (Aho-Corasick: a
// trie of the values whose every node also knows where the longest suffix of
// its path that is in the trie leads), the short ones by looking up the last
// one and two characters at each place.
class ValueMatcher {
public:
    // A byte range of a text that shows secret values.
    struct Span {
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    // What a node of the trie costs in memory, charged as it is made.
    static constexpr std::size_t NODE_COST = 64;

    // `charge`, when set, gets the cost of each node of the trie before it is made.
    ValueMatcher(const std::vector<std::string_view>& values, const Charge& charge);

    // Whether an operand value shows a secret value: holds a long one
    // anywhere, or is a short one whole.
    bool shows(std::string_view value) const;

    // The ranges of `text` that show secret values, in order, those that
    // overlap or touch merged: a long value anywhere, a short one standing
    // whole (no name character right before or after it).
    std::vector<Span> spans(std::string_view text) const;

private:
    struct Node {
        std::uint32_t parent = 0;
        std::uint32_t depth = 0;
        std::uint32_t fail = 0;
        // The length of the longest value that ends here (in bytes), 0 for none.
        std::uint32_t longest = 0;
        unsigned char byte = 0;
    };

    void insert(std::string_view value, const Charge& charge);
    void link();
    std::uint32_t next(std::uint32_t state, unsigned char c) const;
    bool shows_short(std::string_view text, std::size_t begin, std::size_t end) const;

    std::vector<Node> nodes_{1};
    std::unordered_map<std::uint64_t, std::uint32_t> edges_;
    std::unordered_set<std::string> short_;
};

// `text` with each span (in order, apart) replaced by MASK.
std::string with_spans_masked(std::string_view text, const std::vector<ValueMatcher::Span>& spans);

// A mask that hides each of `values` (the matcher's rules) in a text.
std::shared_ptr<const TextMask> make_text_mask(const std::vector<std::string>& values);

}  // namespace detail
}  // namespace tarnwick
