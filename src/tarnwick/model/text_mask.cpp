// The mask of secret values and the matcher that finds them in texts.
#include "tarnwick/model/text_mask.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "tarnwick/model/utilities.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick::detail {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether a blank or the start of the text stands right before `at`.
bool after_blank(std::string_view text, std::size_t at) { return at == 0 || text[at - 1] == ' '; }

// Whether a run of digits that begins at `begin` (outside apostrophes) may
// be a number as this system writes it: after a blank, the start of the
// text, or a parenthesis that opens after one.
bool begins_a_number(std::string_view text, std::size_t begin) {
    return after_blank(text, begin) || (text[begin - 1] == '(' && after_blank(text, begin - 1));
}

// Whether a run of digits that ends before `end` may be a number as this
// system writes it: before a blank, the end of the text, or ":", ",", ";", ")".
bool ends_a_number(std::string_view text, std::size_t end) {
    return end == text.size() || text[end] == ' ' || text[end] == ':' || text[end] == ',' || text[end] == ';' ||
           text[end] == ')';
}

// The length of the prefix two texts share.
std::size_t shared_prefix(std::string_view a, std::string_view b) {
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first -
                                    a.begin());
}

// What a short value takes in the set that holds it, beyond its bytes.
constexpr std::size_t SHORT_ENTRY_COST = sizeof(std::string) + 2 * sizeof(void*);

// Adds [begin, end), which starts no earlier than the spans before the
// last, merging it with those it overlaps or touches.
void add(std::vector<ValueMatcher::Span>& spans, std::size_t begin, std::size_t end) {
    while (!spans.empty() && spans.back().end >= begin) {
        begin = std::min(begin, spans.back().begin);
        end = std::max(end, spans.back().end);
        spans.pop_back();
    }
    spans.push_back(ValueMatcher::Span{begin, end});
}

// Whether a byte may stand inside a word or a name: an ASCII letter or
// digit, "@", "#", "$", or a byte of a character outside ASCII.
bool is_word_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || is_name_char(static_cast<char>(byte >= 'a' && byte <= 'z' ? byte - ('a' - 'A') : byte));
}

// Whether a span of `text` stands whole: no word byte right before or after it.
bool stands_whole(std::string_view text, const ValueMatcher::Span& span) {
    return (span.begin == 0 || !is_word_byte(text[span.begin - 1])) &&
           (span.end == text.size() || !is_word_byte(text[span.end]));
}

// The mask of a fixed list of values, which it owns.
class ValuesMask : public TextMask {
public:
    ValuesMask(std::vector<std::string> values, Standing standing)
        : values_(std::move(values)),
          matcher_(std::vector<std::string_view>(values_.begin(), values_.end()), {}),
          standing_(standing) {}

    void mask(std::string& text) const override {
        std::vector<ValueMatcher::Span> spans = matcher_.spans(text);
        if (standing_ == Standing::WHOLE)
            std::erase_if(spans, [&text](const ValueMatcher::Span& span) { return !stands_whole(text, span); });
        if (!spans.empty()) text = with_spans_masked(text, spans);
    }

private:
    std::vector<std::string> values_;
    ValueMatcher matcher_;
    Standing standing_;
};

}  // namespace

bool is_short(std::string_view value) {
    return value.size() < SHORT_VALUE || (value.size() < 4 * SHORT_VALUE && text::cp_length(value) < SHORT_VALUE);
}

ValueMatcher::ValueMatcher(const std::vector<std::string_view>& values, const Charge& charge) {
    std::vector<std::string_view> long_values;
    for (const std::string_view value : values) {
        if (value.empty()) continue;
        if (!is_short(value)) {
            long_values.push_back(value);
        } else if (!short_.contains(std::string(value))) {
            if (charge) charge(SHORT_ENTRY_COST + value.size());
            short_.emplace(value);
        }
    }
    std::sort(long_values.begin(), long_values.end());
    long_values.erase(std::unique(long_values.begin(), long_values.end()), long_values.end());
    // A node for each byte of a value beyond the prefix it shares with the one before it.
    std::size_t nodes = 0;
    for (std::size_t i = 0; i < long_values.size(); ++i)
        nodes += long_values[i].size() - (i == 0 ? 0 : shared_prefix(long_values[i - 1], long_values[i]));
    if (charge) charge(nodes * sizeof(Node) + long_values.size() * 2 * sizeof(std::string_view));
    nodes_.reserve(nodes + 1);
    build(std::move(long_values));
}

// The trie of `values` (sorted, distinct), level by level: the values that
// share a node's path are a range of them, its children the ranges that
// agree on the next byte. A node's failure link leads to a shallower node,
// whose children are already made.
void ValueMatcher::build(std::vector<std::string_view> values) {
    struct Pending {
        std::uint32_t node;
        std::size_t begin;
        std::size_t end;
    };
    std::vector<Pending> level{Pending{0, 0, values.size()}};
    std::vector<Pending> deeper;
    for (std::size_t depth = 0; !level.empty(); ++depth, level.swap(deeper)) {
        deeper.clear();
        for (const Pending& pending : level) {
            std::size_t i = pending.begin;
            while (i < pending.end && values[i].size() == depth) ++i;  // ends at this node
            nodes_[pending.node].first_child = static_cast<std::uint32_t>(nodes_.size());
            while (i < pending.end) {
                const auto c = static_cast<unsigned char>(values[i][depth]);
                std::size_t j = i + 1;
                while (j < pending.end && static_cast<unsigned char>(values[j][depth]) == c) ++j;
                const auto child = static_cast<std::uint32_t>(nodes_.size());
                const std::uint32_t fail = depth == 0 ? 0 : next(nodes_[pending.node].fail, c);
                const std::uint32_t own = values[i].size() == depth + 1 ? static_cast<std::uint32_t>(depth + 1) : 0;
                nodes_.push_back(Node{.fail = fail, .longest = std::max(own, nodes_[fail].longest), .byte = c});
                ++nodes_[pending.node].children;
                if (depth == 0) root_children_[c] = child;
                deeper.push_back(Pending{child, i, j});
                i = j;
            }
        }
    }
}

std::uint32_t ValueMatcher::next(std::uint32_t state, unsigned char c) const {
    for (; state != 0; state = nodes_[state].fail) {
        const Node& node = nodes_[state];
        const auto first = nodes_.begin() + node.first_child;
        const auto last = first + node.children;
        const auto found = std::lower_bound(first, last, c, [](const Node& child, unsigned char byte) {
            return child.byte < byte;
        });
        if (found != last && found->byte == c) return static_cast<std::uint32_t>(found - nodes_.begin());
    }
    return root_children_[c];
}

bool ValueMatcher::shows(std::string_view value) const {
    if (is_short(value)) return short_.contains(std::string(value));
    std::uint32_t state = 0;
    for (const char c : value) {
        state = next(state, static_cast<unsigned char>(c));
        if (nodes_[state].longest != 0) return true;
    }
    return false;
}

std::vector<ValueMatcher::Span> ValueMatcher::spans(std::string_view text) const {
    std::vector<Span> spans;
    if (nodes_.size() == 1) return spans;
    std::uint32_t state = 0;
    bool quoted = false;
    // The run of digits the text is in: where it began, whether it may be a
    // number of this system's, and the values of digits alone found in it.
    std::size_t run = std::string_view::npos;
    bool may_be_number = false;
    std::optional<Span> found_in_run;
    const auto end_run = [&](std::size_t end) {
        if (found_in_run && !(may_be_number && ends_a_number(text, end)))
            add(spans, found_in_run->begin, found_in_run->end);
        found_in_run.reset();
        run = std::string_view::npos;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!is_digit(c)) {
            end_run(i);
        } else if (run == std::string_view::npos) {
            run = i;
            may_be_number = !quoted && begins_a_number(text, i);
        }
        if (c == '\'') quoted = !quoted;
        state = next(state, static_cast<unsigned char>(c));
        const std::size_t longest = nodes_[state].longest;
        if (longest == 0) continue;
        const std::size_t begin = i + 1 - longest;
        if (run == std::string_view::npos || begin < run) add(spans, begin, i + 1);
        else found_in_run = Span{found_in_run ? std::min(found_in_run->begin, begin) : begin, i + 1};
    }
    end_run(text.size());
    return spans;
}

std::string with_spans_masked(std::string_view text, const std::vector<ValueMatcher::Span>& spans) {
    std::string masked;
    std::size_t at = 0;
    for (const auto& span : spans) {
        masked.append(text, at, span.begin - at).append(MASK);
        at = span.end;
    }
    return masked.append(text, at);
}

std::shared_ptr<const TextMask> make_text_mask(const std::vector<std::string>& values, Standing standing) {
    return std::make_shared<ValuesMask>(values, standing);
}

}  // namespace tarnwick::detail
