#pragma once
// Regular expressions over UTF-8 text (PCRE2, UTF and Unicode properties, JIT
// when available). Patterns are written in the design's syntax: \s and \S mean
// the 29-code-point white-space set and its complement, \Z the very end of the
// text; they are translated once when the pattern is compiled. Compile each
// pattern once (a function-local static const) and share it: matching is
// thread-safe. Positions are byte offsets into the subject; convert with
// text::cp_index where a code-point column is needed. A matching error other
// than "no match" throws std::runtime_error, never reads as no match.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

class Regex;

// One match. It refers to the subject text and to its Regex without owning
// them: both must outlive it (do not search a temporary string and keep the Match).
class Match {
public:
    // Groups are asked by number or name; one the pattern lacks throws std::out_of_range.
    // Whether group g took part in the match (an empty group did; an unset one did not).
    bool matched(int g) const;
    bool matched(std::string_view name) const;
    // The text of group g; the empty text when it took no part.
    std::string_view group(int g = 0) const;
    std::string_view group(std::string_view name) const;
    // The text of group g, nullopt when it took no part.
    std::optional<std::string_view> group_opt(int g) const;
    std::optional<std::string_view> group_opt(std::string_view name) const;
    // Byte offsets; npos for a group that took no part.
    std::size_t start(int g = 0) const;
    std::size_t end(int g = 0) const;
    int group_count() const { return static_cast<int>(spans_.size()) - 1; }
    std::string_view subject() const { return subject_; }

private:
    friend class Regex;
    Match(const Regex* re, std::string_view subject) : re_(re), subject_(subject) {}
    int index_of(std::string_view name) const;
    const std::pair<std::size_t, std::size_t>& span(int g) const;
    const Regex* re_;
    std::string_view subject_;
    // The spans of group 0 and the groups: the first four held in place (most
    // patterns have no more), so a match usually allocates nothing.
    class Spans {
    public:
        using Span = std::pair<std::size_t, std::size_t>;
        void push_back(Span span) {
            if (size_ < INLINE) inline_[size_] = span;
            else more_.push_back(span);
            ++size_;
        }
        std::size_t size() const { return size_; }
        const Span& operator[](std::size_t i) const { return i < INLINE ? inline_[i] : more_[i - INLINE]; }

    private:
        static constexpr std::size_t INLINE = 4;
        std::array<Span, INLINE> inline_{};
        std::vector<Span> more_;
        std::size_t size_ = 0;
    };
    Spans spans_;
};

class Regex {
public:
    enum Flag : unsigned { NONE = 0, IGNORECASE = 1, MULTILINE = 2, DOTALL = 4 };

    // Throws std::invalid_argument when the pattern does not compile.
    explicit Regex(std::string_view pattern, unsigned flags = NONE);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // First match at or after byte offset pos.
    std::optional<Match> search(std::string_view subject, std::size_t pos = 0) const;
    // A match that starts exactly at byte offset pos.
    std::optional<Match> match(std::string_view subject, std::size_t pos = 0) const;
    // A match that covers the whole subject.
    std::optional<Match> fullmatch(std::string_view subject) const;
    // Every non-overlapping match, left to right. A match may touch the one
    // before it, even when empty ("x*" in "abxd" matches at 0, 1, 2-3, 3 and 4).
    std::vector<Match> finditer(std::string_view subject) const;
    // Like the dynamic language's findall: the whole match when the pattern has
    // no group, group 1 (empty when unset) when it has one; with more groups it
    // throws std::logic_error: use finditer.
    std::vector<std::string> findall(std::string_view subject) const;
    // Replaces every non-overlapping match (at most `count` when count > 0) by
    // what `repl` answers; replacement text is not scanned again.
    std::string sub(std::string_view subject, const std::function<std::string(const Match&)>& repl,
                    std::size_t count = 0) const;
    // Replaces every match by a literal text.
    std::string sub_literal(std::string_view subject, std::string_view replacement, std::size_t count = 0) const;
    // Whether the pattern matches anywhere.
    bool contains(std::string_view subject) const { return search(subject).has_value(); }

    int group_index(std::string_view name) const;  // -1 when the pattern has no such group
    int group_count() const;
    const std::string& pattern() const { return pattern_; }

private:
    enum class Anchor { None, Start, Full };
    std::optional<Match> exec(std::string_view subject, std::size_t pos, Anchor anchor,
                              std::uint32_t match_options = 0) const;
    // The first `limit` matches of finditer (all when limit is 0).
    std::vector<Match> find_matches(std::string_view subject, std::size_t limit) const;
    struct Impl;
    std::string pattern_;
    std::unique_ptr<Impl> impl_;
};

// Translates the design's pattern syntax into PCRE2's (exposed for tests):
// \s and \S become the white-space class and its complement, inside a
// character class too ([\s,] and [^\S] work); \Z becomes \z; \v becomes the
// vertical tab alone. Every other escape, "\\" included, is kept as written.
namespace detail {
std::string translate_pattern(std::string_view pattern);
}

}  // namespace tarnwick
