// The mask of secret values and the matcher that finds them in texts.
#include "tarnwick/model/text_mask.hpp"

#include <algorithm>
#include <utility>

#include "tarnwick/model/utilities.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick::detail {
namespace {

// A byte that may stand inside a name or a word: an ASCII letter or digit,
// "@", "#", "$", or a byte of a character outside ASCII.
bool is_word_byte(unsigned char c) {
    return c >= 0x80 || is_name_char(static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c));
}

std::uint64_t edge(std::uint32_t node, unsigned char c) { return (std::uint64_t{node} << 8) | c; }

// Adds [begin, end) (`end` never before the last span's end), merging.
void add(std::vector<ValueMatcher::Span>& spans, std::size_t begin, std::size_t end) {
    while (!spans.empty() && spans.back().end >= begin) {
        begin = std::min(begin, spans.back().begin);
        end = std::max(end, spans.back().end);
        spans.pop_back();
    }
    spans.push_back(ValueMatcher::Span{begin, end});
}

// The mask of a fixed list of values, which it owns.
class ValuesMask : public TextMask {
public:
    explicit ValuesMask(std::vector<std::string> values)
        : values_(std::move(values)), matcher_(std::vector<std::string_view>(values_.begin(), values_.end()), {}) {}

    void mask(std::string& text) const override {
        const std::vector<ValueMatcher::Span> spans = matcher_.spans(text);
        if (!spans.empty()) text = with_spans_masked(text, spans);
    }

private:
    std::vector<std::string> values_;
    ValueMatcher matcher_;
};

}  // namespace

bool is_short(std::string_view value) {
    return value.size() < SHORT_VALUE || (value.size() < 4 * SHORT_VALUE && text::cp_length(value) < SHORT_VALUE);
}

ValueMatcher::ValueMatcher(const std::vector<std::string_view>& values, const Charge& charge) {
    for (const std::string_view value : values) {
        if (value.empty()) continue;
        if (is_short(value)) short_.emplace(value);
        else insert(value, charge);
    }
    link();
}

bool ValueMatcher::shows(std::string_view value) const {
    if (is_short(value) && short_.contains(std::string(value))) return true;
    std::uint32_t state = 0;
    for (const char c : value) {
        state = next(state, static_cast<unsigned char>(c));
        if (nodes_[state].longest != 0) return true;
    }
    return false;
}

std::vector<ValueMatcher::Span> ValueMatcher::spans(std::string_view text) const {
    std::vector<Span> spans;
    std::uint32_t state = 0;
    // Where the last two characters begin, and how many there were.
    std::size_t last = 0;
    std::size_t before_last = 0;
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!text::is_continuation_byte(c)) {
            before_last = last;
            last = i;
            ++characters;
        }
        state = next(state, c);
        if (const std::size_t longest = nodes_[state].longest; longest != 0) add(spans, i + 1 - longest, i + 1);
        const std::size_t end = i + 1;
        if (short_.empty() || (end < text.size() && text::is_continuation_byte(static_cast<unsigned char>(text[end]))))
            continue;
        if (characters >= 2 && shows_short(text, before_last, end)) add(spans, before_last, end);
        if (shows_short(text, last, end)) add(spans, last, end);
    }
    return spans;
}

void ValueMatcher::insert(std::string_view value, const Charge& charge) {
    std::uint32_t node = 0;
    for (const char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (const auto found = edges_.find(edge(node, c)); found != edges_.end()) {
            node = found->second;
            continue;
        }
        if (charge) charge(NODE_COST);
        const auto child = static_cast<std::uint32_t>(nodes_.size());
        nodes_.push_back(Node{.parent = node, .depth = nodes_[node].depth + 1, .byte = c});
        edges_.emplace(edge(node, c), child);
        node = child;
    }
    nodes_[node].longest = static_cast<std::uint32_t>(value.size());
}

// Each node's failure link and the longest value ending there, the shallower
// nodes first (a node's link leads to a shallower one).
void ValueMatcher::link() {
    std::vector<std::uint32_t> first_at_depth;
    for (const Node& node : nodes_) {
        if (node.depth + 1 >= first_at_depth.size()) first_at_depth.resize(node.depth + 2);
        ++first_at_depth[node.depth + 1];
    }
    for (std::size_t depth = 1; depth < first_at_depth.size(); ++depth)
        first_at_depth[depth] += first_at_depth[depth - 1];
    std::vector<std::uint32_t> order(nodes_.size());
    for (std::uint32_t i = 0; i < nodes_.size(); ++i) order[first_at_depth[nodes_[i].depth]++] = i;
    for (const std::uint32_t i : order) {
        Node& node = nodes_[i];
        if (node.depth < 2) continue;
        node.fail = next(nodes_[node.parent].fail, node.byte);
        node.longest = std::max(node.longest, nodes_[node.fail].longest);
    }
}

std::uint32_t ValueMatcher::next(std::uint32_t state, unsigned char c) const {
    for (;;) {
        if (const auto found = edges_.find(edge(state, c)); found != edges_.end()) return found->second;
        if (state == 0) return 0;
        state = nodes_[state].fail;
    }
}

// Whether text[begin, end) is a short value standing whole.
bool ValueMatcher::shows_short(std::string_view text, std::size_t begin, std::size_t end) const {
    return (begin == 0 || !is_word_byte(static_cast<unsigned char>(text[begin - 1]))) &&
           (end == text.size() || !is_word_byte(static_cast<unsigned char>(text[end]))) &&
           short_.contains(std::string(text.substr(begin, end - begin)));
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

std::shared_ptr<const TextMask> make_text_mask(const std::vector<std::string>& values) {
    return std::make_shared<ValuesMask>(values);
}

}  // namespace tarnwick::detail
