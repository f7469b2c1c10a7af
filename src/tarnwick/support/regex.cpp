/*
 * Wraps PCRE2. A pattern is first rewritten by translate_pattern, then compiled for unanchored
 * searching, with anchored variants compiled when first asked for. Matching runs through exec,
 * which checks the subject, picks the compiled code, matches into a per-thread block and copies
 * the offsets into a Match. find_matches repeats exec to collect successive matches, and findall
 * and sub build on it. A Match holds offsets rather than text, so its accessors cut views out of
 * the caller's subject on request.
 */
#include "tarnwick/support/regex.hpp"

// Must come before pcre2.h: it maps the unsuffixed names to the 8-bit library, so offsets count
// bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <mutex>
#include <new>
#include <stdexcept>

#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

// The 29 white-space code points as the body of a character class, and the
// complement of that set as ranges (usable inside another class, where a
// negated class cannot be nested).
constexpr std::string_view SPACE_CLASS_BODY =
    "\\t-\\r\\x{1c}-\\x{20}\\x{85}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}"
    "\\x{3000}";
// Must stay the exact complement of SPACE_CLASS_BODY: each gap here is an entry there. The gap
// between \x{8} and \x{e}, for instance, is \t-\r.
constexpr std::string_view NON_SPACE_CLASS_BODY =
    "\\x{0}-\\x{8}\\x{e}-\\x{1b}\\x{21}-\\x{84}\\x{86}-\\x{9f}\\x{a1}-\\x{167f}\\x{1681}-\\x{1fff}"
    "\\x{200b}-\\x{2027}\\x{202a}-\\x{202e}\\x{2030}-\\x{205e}\\x{2060}-\\x{2fff}\\x{3001}-\\x{10ffff}";

// Serves compile and match errors alike; when PCRE2 has no text for the code, the bare number is
// reported.
std::string pcre2_message(int code) {
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "error " + std::to_string(code);
    return reinterpret_cast<const char*>(buffer);
}

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using CodePtr = std::unique_ptr<pcre2_code, CodeDeleter>;

// Only `translated` is compiled; `original` appears in the error message, where the offset counts
// bytes of the translation and may not fit the pattern the caller wrote.
CodePtr compile(const std::string& translated, std::string_view original, std::uint32_t options) {
    std::unique_ptr<pcre2_compile_context, decltype(&pcre2_compile_context_free)> context(
        pcre2_compile_context_create(nullptr), &pcre2_compile_context_free);
    if (!context) throw std::bad_alloc();
    // PCRE2's default newline is chosen when the library is built; fixing it here keeps ".", "^"
    // and "$" the same everywhere.
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_LF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    CodePtr code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translated.data()), translated.size(), options, &error,
                               &offset, context.get()));
    if (!code)
        throw std::invalid_argument("invalid regular expression '" + std::string(original) + "': " +
                                    pcre2_message(error) + " at offset " + std::to_string(offset) +
                                    " of its translation");
    pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);  // without JIT the interpreter runs
    return code;
}

// One reusable match block per thread, large enough for the pattern at hand.
pcre2_match_data* thread_match_data(std::uint32_t pairs) {
    struct Cache {
        pcre2_match_data* data = nullptr;
        std::uint32_t pairs = 0;
        ~Cache() { pcre2_match_data_free(data); }
    };
    thread_local Cache cache;
    // The block only grows: after a pattern needing 3 pairs, one needing 2 reuses the same block.
    // Its contents last until the thread's next match, so callers must copy what they keep.
    if (cache.pairs < pairs) {
        pcre2_match_data_free(cache.data);
        cache.data = pcre2_match_data_create(pairs, nullptr);
        // Recording 0 after a failed allocation makes the next call try again instead of handing
        // out a null block.
        cache.pairs = cache.data ? pairs : 0;
        if (!cache.data) throw std::bad_alloc();
    }
    return cache.data;
}

}  // namespace

namespace detail {

// One pass that tracks whether it is inside a character class, since a class body needs its own
// brackets outside one and none inside. For "[^\S]" the "[^" is copied, \S becomes the non-space
// ranges, and "]" closes the class. A lone backslash at the end is copied and left for PCRE2 to
// reject.
std::string translate_pattern(std::string_view pattern) {
    std::string out;
    out.reserve(pattern.size() + 16);
    bool in_class = false;
    std::size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\\' && i + 1 < pattern.size()) {
            const char next = pattern[i + 1];
            i += 2;
            if (next == 's') {
                if (!in_class) out += '[';
                out += SPACE_CLASS_BODY;
                if (!in_class) out += ']';
            } else if (next == 'S') {
                if (in_class) {
                    out += NON_SPACE_CLASS_BODY;
                } else {
                    out += "[^";
                    out += SPACE_CLASS_BODY;
                    out += ']';
                }
            } else if (next == 'Z' && !in_class) {
                // PCRE2's own \Z would also match before a final line feed; \z matches at the very
                // end alone.
                out += "\\z";
            } else if (next == 'v') {
                out += "\\x{0b}";  // the vertical tab alone, not PCRE2's vertical-space class
            } else {
                // Taking both characters together keeps "\[" and "\]" from changing in_class, and
                // keeps the "s" after an escaped backslash from reading as \s.
                out += c;  // any other escape, an escaped backslash included, stands as written
                out += next;
            }
            continue;
        }
        out += c;
        ++i;
        if (in_class) {
            if (c == ']') in_class = false;
        } else if (c == '[') {
            in_class = true;
            // A "]" first in the class (after an optional "^") is a literal.
            if (i < pattern.size() && pattern[i] == '^') out += pattern[i++];
            if (i < pattern.size() && pattern[i] == ']') out += pattern[i++];
        }
    }
    return out;
}

}  // namespace detail

// Lives behind a pointer because once_flag cannot be moved, while Regex can. The translation and
// options are kept so that the anchored variants can be compiled later.
struct Regex::Impl {
    std::string translated;
    std::uint32_t options = 0;
    CodePtr search_code;
    // Compiled on first use: anchored at the start, and at both ends.
    mutable CodePtr start_code;
    mutable CodePtr full_code;
    mutable std::once_flag start_once;
    mutable std::once_flag full_once;
    std::uint32_t capture_count = 0;
    std::vector<std::pair<std::string, int>> names;

    // call_once lets threads sharing a const Regex race to the first anchored use: one compiles,
    // the others wait. If compile throws, the flag stays unset and a later call tries again.
    const pcre2_code* code_for(Anchor anchor, std::string_view original) const {
        switch (anchor) {
            case Anchor::Start:
                std::call_once(start_once, [&] { start_code = compile(translated, original, options | PCRE2_ANCHORED); });
                return start_code.get();
            case Anchor::Full:
                std::call_once(full_once, [&] {
                    // ENDANCHORED makes PCRE2 backtrack until a match ends at the subject's end:
                    // "a|ab" on "ab" gives "ab", where start anchoring alone would settle for "a".
                    full_code = compile(translated, original, options | PCRE2_ANCHORED | PCRE2_ENDANCHORED);
                });
                return full_code.get();
            case Anchor::None:
                break;
        }
        return search_code.get();
    }
};

Regex::Regex(std::string_view pattern, unsigned flags) : pattern_(pattern), impl_(std::make_unique<Impl>()) {
    impl_->translated = detail::translate_pattern(pattern);
    // ALT_CIRCUMFLEX: in multi-line mode "^" also matches after a final line feed.
    std::uint32_t options = PCRE2_UTF | PCRE2_UCP | PCRE2_ALT_CIRCUMFLEX;
    if (flags & IGNORECASE) options |= PCRE2_CASELESS;
    if (flags & MULTILINE) options |= PCRE2_MULTILINE;
    if (flags & DOTALL) options |= PCRE2_DOTALL;
    impl_->options = options;
    // Compiled eagerly, so a bad pattern throws from the constructor and not at the first match.
    impl_->search_code = compile(impl_->translated, pattern, options);
    const pcre2_code* code = impl_->search_code.get();
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &impl_->capture_count);
    std::uint32_t name_count = 0;
    std::uint32_t entry_size = 0;
    PCRE2_SPTR table = nullptr;
    pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &name_count);
    pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &entry_size);
    pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
    for (std::uint32_t n = 0; n < name_count; ++n) {
        const PCRE2_SPTR entry = table + n * entry_size;
        // Each table entry is the group number in two bytes, high byte first, then the
        // zero-terminated name: bytes 1 and 2 mean group 258.
        const int number = (entry[0] << 8) | entry[1];
        impl_->names.emplace_back(reinterpret_cast<const char*>(entry + 2), number);
    }
}

// Defaulted here, where Impl is complete, as unique_ptr needs to delete it. A Match points to the
// Regex object itself, so do not move a Regex whose matches are still asked for groups by name.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

int Regex::group_count() const { return static_cast<int>(impl_->capture_count); }

int Regex::group_index(std::string_view name) const {
    for (const auto& [group_name, number] : impl_->names)
        if (group_name == name) return number;
    return -1;
}

std::optional<Match> Regex::exec(std::string_view subject, std::size_t pos, Anchor anchor,
                                 std::uint32_t match_options) const {
    // pos equal to the size is allowed, so that an empty match at the end can be found.
    if (pos > subject.size()) return std::nullopt;
    // The subject's UTF-8 is checked here, with the ASCII fast path of the
    // text helpers, rather than by PCRE2's byte-by-byte check: the same
    // answer at a fraction of the cost on the many short searches the
    // profiles make.
    if (!(match_options & PCRE2_NO_UTF_CHECK)) {
        if (!text::is_valid_utf8(subject))
            throw std::runtime_error("regular expression '" + pattern_ +
                                     "' failed to match: the subject is not valid UTF-8");
        // This also turns off PCRE2's check of the start offset, so pos must fall on the first
        // byte of a code point.
        match_options |= PCRE2_NO_UTF_CHECK;
    }
    const pcre2_code* code = impl_->code_for(anchor, pattern_);
    // One pair more than the groups, for the whole match. With that much room rc is never 0,
    // PCRE2's sign of too small a block.
    const std::uint32_t pairs = impl_->capture_count + 1;
    pcre2_match_data* data = thread_match_data(pairs);
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), pos, match_options,
                               data, nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) return std::nullopt;
    if (rc < 0)
        throw std::runtime_error("regular expression '" + pattern_ + "' failed to match: " + pcre2_message(rc));
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
    Match m(this, subject);
    // Groups past the highest one that matched are unset (PCRE2 leaves their slots untouched).
    for (std::uint32_t g = 0; g < pairs; ++g) {
        // rc is one more than the highest group set. For "(a)|(b)", subject "a" gives rc 2, so
        // group 2 fails the first test; subject "b" gives rc 3, and group 1 is caught by
        // PCRE2_UNSET.
        if (g < static_cast<std::uint32_t>(rc) && ovector[2 * g] != PCRE2_UNSET)
            m.spans_.push_back({ovector[2 * g], ovector[2 * g + 1]});
        else
            m.spans_.push_back({std::string_view::npos, std::string_view::npos});
    }
    return m;
}

std::optional<Match> Regex::search(std::string_view subject, std::size_t pos) const {
    return exec(subject, pos, Anchor::None);
}

std::optional<Match> Regex::match(std::string_view subject, std::size_t pos) const {
    // The whole subject is still passed, so a lookbehind sees the text before pos, and "^" does
    // not match at pos merely because matching starts there.
    return exec(subject, pos, Anchor::Start);
}

std::optional<Match> Regex::fullmatch(std::string_view subject) const { return exec(subject, 0, Anchor::Full); }

std::vector<Match> Regex::find_matches(std::string_view subject, std::size_t limit) const {
    std::vector<Match> found;
    std::size_t pos = 0;
    // Zero for the first round only: exec then checks the UTF-8 once, and later rounds skip it.
    std::uint32_t options = 0;
    while (limit == 0 || found.size() < limit) {
        std::optional<Match> m = exec(subject, pos, Anchor::None, options);
        if (!m) break;
        const std::size_t start = m->start();
        const std::size_t end = m->end();
        found.push_back(std::move(*m));
        if (end < pos) break;  // cannot happen without \K in a lookbehind, which PCRE2 refuses
        // The next match may touch this one, but an empty match right where
        // an empty match just was is skipped (the search moves on instead).
        options = PCRE2_NO_UTF_CHECK | (end == start ? PCRE2_NOTEMPTY_ATSTART : 0u);
        pos = end;
    }
    return found;
}

std::vector<Match> Regex::finditer(std::string_view subject) const { return find_matches(subject, 0); }

std::vector<std::string> Regex::findall(std::string_view subject) const {
    if (group_count() > 1)
        throw std::logic_error("findall on a pattern with several groups: use finditer ('" + pattern_ + "')");
    // At most 1 here, so the count doubles as the group to return: 0 is the whole match, 1 the
    // only group.
    const int g = group_count();
    std::vector<std::string> out;
    for (const Match& m : find_matches(subject, 0)) out.emplace_back(m.group(g));
    return out;
}

std::string Regex::sub(std::string_view subject, const std::function<std::string(const Match&)>& repl,
                       std::size_t count) const {
    std::string out;
    std::size_t last = 0;
    // The matches are all collected before repl first runs. Being in order and disjoint, they keep
    // m.start() - last from wrapping. Replacing "\d+" by "#" in "a1b22" uses spans 1-2 and 3-5 and
    // yields "a#b#".
    for (const Match& m : find_matches(subject, count)) {
        out.append(subject.substr(last, m.start() - last));
        out += repl(m);
        last = m.end();
    }
    out.append(subject.substr(last));
    return out;
}

std::string Regex::sub_literal(std::string_view subject, std::string_view replacement, std::size_t count) const {
    // The text goes in unparsed, so backslashes and dollar signs in it have no special meaning.
    return sub(subject, [replacement](const Match&) { return std::string(replacement); }, count);
}

// ---- Match ----

namespace {
// Must equal the value exec stores for groups that took no part.
constexpr std::size_t UNSET = std::string_view::npos;
}

int Match::index_of(std::string_view name) const {
    const int g = re_->group_index(name);
    if (g < 0) throw std::out_of_range("no such group: " + std::string(name));
    return g;
}

// The numbered accessors come through here, so this one range check covers them. The reference
// points into this Match.
const std::pair<std::size_t, std::size_t>& Match::span(int g) const {
    if (g < 0 || static_cast<std::size_t>(g) >= spans_.size())
        throw std::out_of_range("no such group: " + std::to_string(g));
    return spans_[static_cast<std::size_t>(g)];
}

// exec sets both offsets of a span to npos together, so testing the first is enough.
bool Match::matched(int g) const { return span(g).first != UNSET; }
bool Match::matched(std::string_view name) const { return matched(index_of(name)); }

std::optional<std::string_view> Match::group_opt(int g) const {
    const auto& [start, end] = span(g);
    if (start == UNSET) return std::nullopt;
    return subject_.substr(start, end - start);
}
std::optional<std::string_view> Match::group_opt(std::string_view name) const { return group_opt(index_of(name)); }

// Merges an unset group with an empty one; use matched or group_opt to tell them apart.
std::string_view Match::group(int g) const { return group_opt(g).value_or(std::string_view()); }
std::string_view Match::group(std::string_view name) const { return group(index_of(name)); }

std::size_t Match::start(int g) const { return span(g).first; }
std::size_t Match::end(int g) const { return span(g).second; }

}  // namespace tarnwick
