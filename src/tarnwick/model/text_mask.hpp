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
#include <unordered_set>
#include <vector>

namespace tarnwick {

// Shown in place of a secret value.
inline constexpr std::string_view MASK = "********";

// Hides secret values in a text (those of the job that made it, or the parts
// of a text a step writes that the FTP reader masks): each becomes MASK.
class TextMask {
public:
    virtual ~TextMask() = default;
    virtual void mask(std::string& text) const = 0;
};

namespace detail {

// A value shorter than this (in characters) is masked only where it stands as
// a whole operand value; it is never searched in free text (a warning, a
// message, a summary), where it would hide the text's own words and numbers.
inline constexpr std::size_t SHORT_VALUE = 3;

// Whether a value is short (see SHORT_VALUE).
bool is_short(std::string_view value);

// Gets the bytes of work about to be done, and may throw to stop it.
using Charge = std::function<void(std::size_t bytes)>;

// Finds secret values in texts, all of them in one left-to-right pass over a
// text, through one automaton (Aho-Corasick: a trie of the values that are
// not short, each node knowing where the longest suffix of its path that is
// in the trie leads). The trie is laid out breadth first, so that a node's
// children stand together, sorted by byte: it takes one small node per byte
// of the values that no other value shares as its prefix.
//
// In free text a value is found wherever it stands, except that a value of
// digits alone is not found inside a number as this system writes its own
// (a line number, a count, a size): a run of digits outside apostrophes, with
// a blank, the start of the text or " (" before it and a blank, the end of
// the text, ":", ",", ";" or ")" after it. Digits in echoed JCL text stay
// masked: in apostrophes, inside a name, or after "=", "(", ",", "&" ...
class ValueMatcher {
public:
    // A byte range of a text that shows secret values.
    struct Span {
        std::size_t begin = 0;
        std::size_t end = 0;
    };

    // `charge`, when set, gets the bytes the matcher takes before it builds them.
    ValueMatcher(const std::vector<std::string_view>& values, const Charge& charge);

    // Whether an operand value shows a secret value: holds one that is not
    // short anywhere, or is a short one whole.
    bool shows(std::string_view value) const;

    // The ranges of `text`, a free text, that show secret values, in order,
    // those that overlap or touch merged.
    std::vector<Span> spans(std::string_view text) const;

private:
    struct Node {
        std::uint32_t first_child = 0;
        std::uint32_t fail = 0;
        // The length of the longest value that ends here (in bytes), 0 for none.
        std::uint32_t longest = 0;
        std::uint16_t children = 0;
        unsigned char byte = 0;
    };

    void build(std::vector<std::string_view> values);
    std::uint32_t next(std::uint32_t state, unsigned char c) const;

    std::vector<Node> nodes_{1};
    std::vector<std::uint32_t> root_children_ = std::vector<std::uint32_t>(256);
    std::unordered_set<std::string> short_;
};

// `text` with each span (in order, apart) replaced by MASK.
std::string with_spans_masked(std::string_view text, const std::vector<ValueMatcher::Span>& spans);

// Where a value is hidden: wherever the matcher finds it, or only where it
// stands whole, with no letter, digit, "@", "#", "$" or character outside
// ASCII right before or after it (a part of a text a step writes is hidden
// where what is said of the step repeats it, not inside a name that happens
// to hold it: "&&ROLEOUT" shows, though "&ROLE" is masked).
enum class Standing { ANYWHERE, WHOLE };

// A mask that hides each of `values` in a free text (see ValueMatcher).
std::shared_ptr<const TextMask> make_text_mask(const std::vector<std::string>& values,
                                               Standing standing = Standing::ANYWHERE);

}  // namespace detail
}  // namespace tarnwick
