/*
 * Replaces INCLUDE statements in job text with the text of the members they name, and finds those
 * members in a map, behind a cache or in library directories. resolve_includes sets up the state
 * of one call, and expand_into walks the text line by line, asks the loader for each member found
 * and calls itself on the member's text, writing into one shared output. The directory loader
 * turns a library list into an ordered plan of directory listings, and a listing checks a file's
 * resolved path before the file is read. Listings, search plans and cached answers are kept once
 * made, misses included, so later changes on disk may go unseen. A statement that cannot be
 * resolved stays in the text with an optional warning, or raises an error in strict mode; the size
 * bound and the fixed nesting bound throw in both modes.
 */
#include "tarnwick/libraries/member_source.hpp"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <system_error>
#include <utility>

#include "tarnwick/assembly/job_assembly.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/utilities.hpp"
#include "tarnwick/support/log.hpp"
#include "tarnwick/support/repr.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace fs = std::filesystem;

namespace {

constexpr Logger LOG("tarnwick.member_source");

// File names tried for a member in one directory, in order.
constexpr std::string_view MEMBER_EXTENSIONS[] = {".jcl", ".JCL", ""};

// What one resolve_includes call shares across its depths: the fixed
// arguments, the reports and the running size of the spliced member text.
struct Splice {
    // The references borrow the arguments of resolve_includes, so a Splice must not outlive that
    // call.
    const IncludeMemberLoader& loader;
    const std::vector<std::string>& libraries;
    const IncludeOptions& options;
    // Members are initialised in declaration order and the initialiser of reports uses the budget,
    // so the budget has to stay declared ahead of it.
    WorkBudget budget = WorkBudget();
    detail::IncludeSplice reports{options.strict, options.warnings, detail::cap_splicing(budget)};
};

// The first word of a text that begins with a non-white-space character, and
// the rest after the white space that follows it (empty when none).
std::pair<std::string_view, std::string_view> split_first_word(std::string_view s) {
    // Callers trim leading white space first; otherwise the first word would come back empty.
    // "INC1 INCLUDE MEMBER=A" splits into "INC1" and "INCLUDE MEMBER=A".
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t start = pos;
        // decode_at moves pos past the character it reads, so the word ends at start, the position
        // before the white space.
        if (text::is_space(text::decode_at(s, pos))) return {s.substr(0, start), text::ltrim(s.substr(start))};
    }
    return {s, {}};
}

// Whether a word upper-cases to INCLUDE.
bool is_include_word(std::string_view word) {
    // A word with non-ASCII characters needs the full upper-casing, since such a character may
    // have an ASCII capital, as the dotless i does in Unicode.
    if (!text::is_ascii(word)) return text::upper(word) == "INCLUDE";
    // The length test keeps out longer words that merely begin with INCLUDE.
    return word.size() == 7 && text::starts_with_ci_ascii(word, "INCLUDE");
}

// A library name with its dots as directory levels: "SYS1.JCLLIB" is "SYS1/JCLLIB".
std::string library_levels(std::string_view library) {
    std::string levels(library);
    for (char& c : levels)
        if (c == '.') c = '/';
    return levels;
}

std::string_view strip_crlf(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    return line;
}

// Appends `content` with its INCLUDE lines resolved to `out`; `depth` is its
// nesting depth and `source_name` names it in warnings ("" for the text
// given, whose member text is not counted against the bounds). Every level
// writes into the one output text.
void expand_into(std::string& out, std::string_view content, Splice& splice, int depth,
                 std::string_view source_name) {
    const IncludeOptions& options = splice.options;
    // With a max_depth of 1, the text given (depth 0) has its INCLUDE lines spliced, while those
    // inside the spliced members (depth 1) are reported and left in place.
    const bool splices = depth < options.max_depth;
    // Past the limit INCLUDE lines are only looked for to be reported.
    const bool looks = splices || options.warnings || options.strict;
    // An extracted member name is never empty, so an empty source name can stand for the outer
    // text alone.
    const bool in_member = !source_name.empty();
    // Lines are counted afresh for each text, so a reported number is a place within that member,
    // not within the output.
    int line_number = 0;
    for (std::string_view line : text::splitlines(content, true)) {
        ++line_number;
        std::optional<std::string> member;
        // The line ending is removed just for reading the statement; the line itself is copied
        // with its ending when it stays.
        if (looks) member = _extract_include_member(strip_crlf(line));
        std::optional<std::string> member_text;
        if (member && splices) {
            // This bound holds whatever max_depth allows and throws even when not strict, before
            // the member is loaded. It ends the recursion of a member that includes itself when
            // max_depth would not.
            if (depth >= MAX_INCLUDE_NESTING) throw detail::IncludeSplice::nested_too_deep(MAX_INCLUDE_NESTING, *member);
            member_text = splice.loader.load_member(*member, splice.libraries);
            // In strict mode this call throws. Otherwise member_text stays empty and the INCLUDE
            // line is copied like an ordinary line below.
            if (!member_text)
                splice.reports.not_found(*member, detail::line_place(line_number, source_name), line_number,
                                         in_member, splice.libraries);
        } else if (member) {
            splice.reports.too_deep(*member, detail::line_place(line_number, source_name), options.max_depth);
        }
        if (!member_text) {
            // The charge comes before the append, so the output does not grow by a line that
            // exceeds the bounds. An INCLUDE line that is replaced costs nothing itself; the lines
            // of its member are charged in the nested call.
            if (in_member) splice.reports.count(1, line.size());
            out += line;
            continue;
        }
        // Recorded before the member's own text is expanded, so an outer member precedes those
        // nested in it, and a member included twice is pushed twice.
        if (options._collected) options._collected->push_back(*member);
        if (LOG.enabled(LogLevel::DEBUG))
            LOG.debug("resolved INCLUDE member %s (depth %d)", repr(*member).c_str(), depth);
        // Remembered to tell whether the member added anything: after an empty member the last
        // character of out belongs to earlier text.
        const std::size_t start = out.size();
        expand_into(out, text::without_eof_mark(*member_text), splice, depth + 1, *member);
        // Without this newline the last line of a member would run into the line after the
        // INCLUDE. An empty member leaves one blank line. If that happened in a nested member, the
        // outer level finds the newline already there and adds no second one.
        if (out.size() == start || out.back() != '\n') {
            splice.reports.count(1, 1);
            out += '\n';
        }
    }
}

}  // namespace

// ---- loaders ---------------------------------------------------------------

DictMemberLoader::DictMemberLoader(const OrderedMap<std::string, std::string>& members) {
    // Keys are upper-cased to match load_member. Of two names that differ only in case, the later
    // one in the order of members wins.
    for (const auto& [name, member_text] : members) _members.insert_or_assign(text::upper(name), member_text);
}

// The map has no notion of libraries, so the library list is ignored and a name gives the same
// text for every list.
std::optional<std::string> DictMemberLoader::load_member(std::string_view member_name,
                                                         const std::vector<std::string>&) const {
    auto it = _members.find(text::upper(member_name));
    if (it == _members.end()) return std::nullopt;
    return it->second;
}

CachingMemberLoader::CachingMemberLoader(std::shared_ptr<const IncludeMemberLoader> loader)
    : loader_(std::move(loader)) {}

std::optional<std::string> CachingMemberLoader::load_member(std::string_view member_name,
                                                            const std::vector<std::string>& libraries) const {
    // Upper-casing first lets "abc" and "ABC" share one answer, and it is the upper-case name that
    // the wrapped loader receives.
    std::string name = text::upper(member_name);
    std::size_t list = 0;
    {
        const std::lock_guard lock(mutex_);
        // Each distinct library list gets a number that indexes answers_, as one member name may
        // have different text under another list. number_of changes its own state, so it must be
        // called under the lock.
        list = lists_.number_of(libraries);
        if (list >= answers_.size()) answers_.resize(list + 1);
        // An entry may hold nullopt, which means that the member was looked for and not found;
        // that answer is reused as well.
        if (auto it = answers_[list].find(name); it != answers_[list].end()) return it->second;
    }
    // Read without the lock: other members are read meanwhile, and a loader
    // that asks this cache again does not wait on itself. Of two reads of one
    // member at once, the answer kept first is the one both give.
    std::optional<std::string> text = loader_->load_member(name, libraries);
    // The slot is looked up again by number, because another thread may have resized answers_
    // while the lock was free. If the loader throws, this point is not reached and nothing is
    // cached.
    const std::lock_guard lock(mutex_);
    return answers_[list].emplace(std::move(name), std::move(text)).first->second;
}

// Loaders given the same listings share the directories already read; a loader given null makes
// its own.
JCLLIBMemberLoader::JCLLIBMemberLoader(std::optional<fs::path> base_path,
                                       std::shared_ptr<detail::LibraryListings> listings)
    : _base(detail::library_base(std::move(base_path))),
      listings_(listings ? std::move(listings) : std::make_shared<detail::LibraryListings>()) {}

// The order is the search order: for each library the dotted name as directory levels, then the
// name as written, and last the base itself. "SYS1.JCLLIB" gives base/SYS1/JCLLIB,
// base/SYS1.JCLLIB and base.
std::vector<fs::path> JCLLIBMemberLoader::search_directories(const std::vector<std::string>& libraries) const {
    std::vector<fs::path> directories;
    directories.reserve(2 * libraries.size() + 1);
    for (const std::string& library : libraries) {
        directories.push_back(_base / library_levels(library));
        directories.push_back(_base / library);
    }
    directories.push_back(_base);
    return directories;
}

std::vector<JCLLIBMemberLoader::Candidate> JCLLIBMemberLoader::_candidate_paths(
    std::string_view member_name, const std::vector<std::string>& libraries) const {
    const std::string name = text::upper(member_name);
    std::vector<Candidate> candidates;
    // Two directories per library times three extensions, plus three names in the base: two
    // libraries make 15 candidates.
    candidates.reserve(6 * libraries.size() + 3);
    for (const fs::path& directory : search_directories(libraries))
        for (std::string_view extension : MEMBER_EXTENSIONS)
            candidates.push_back({directory / (name + std::string(extension)), directory});
    return candidates;
}

std::vector<const JCLLIBMemberLoader::Listing*> JCLLIBMemberLoader::search_listings(
    const std::vector<std::string>& libraries) const {
    // The lock is held while listing() takes the mutex of the listings, so code running under that
    // mutex must not call back into this method.
    const std::lock_guard lock(plan_mutex_);
    // Just the plan of the latest library list is kept, which serves the usual run of lookups
    // against one list. A different list replaces it.
    if (plan_libraries_ == libraries) return plan_;
    // A directory reached twice (a library without dots names one directory
    // both ways) answers the same the second time: it is searched once.
    std::vector<const Listing*> plan;
    // Identity is that of the listing object, which is keyed by path text. Two different paths
    // that lead to one directory through a link remain two entries.
    std::unordered_set<const Listing*> seen;
    for (const fs::path& directory : search_directories(libraries)) {
        // Null means that the path is no directory or lies outside the base; it then drops out of
        // the plan.
        const Listing* listing = listings_->listing(directory, _base);
        if (listing && seen.insert(listing).second) plan.push_back(listing);
    }
    plan_libraries_ = libraries;
    plan_ = plan;
    return plan;
}

// Gives the libraries, in their order, that reach at least one directory, leaving out those that
// resolve to the same pair of directories as an earlier one.
std::vector<std::string> JCLLIBMemberLoader::searched_libraries(const std::vector<std::string>& libraries) const {
    using Directories = std::pair<std::optional<fs::path>, std::optional<fs::path>>;
    std::set<Directories> seen;
    std::vector<std::string> kept;
    auto resolved = [this](const fs::path& directory) -> std::optional<fs::path> {
        const Listing* listing = listings_->listing(directory, _base);
        return listing ? std::optional<fs::path>(listing->resolved()) : std::nullopt;
    };
    for (const std::string& library : libraries) {
        Directories directories{resolved(_base / library_levels(library)), resolved(_base / library)};
        if (!directories.first && !directories.second) continue;
        // Both directories must match for a library to count as a repeat. If base/A/B exists and
        // base/A.B does not, "A.B" gives (A/B, none) and "A/B" gives (A/B, A/B), so both are kept.
        if (seen.insert(std::move(directories)).second) kept.push_back(library);
    }
    return kept;
}

std::optional<std::string> JCLLIBMemberLoader::load_member(std::string_view member_name,
                                                           const std::vector<std::string>& libraries) const {
    // A name holding path parts could point out of the library, so it is refused before file names
    // are built from it.
    if (!detail::is_plain_member_name(member_name)) return std::nullopt;
    const std::string name = text::upper(member_name);
    std::vector<std::string> file_names;
    for (std::string_view extension : MEMBER_EXTENSIONS) file_names.push_back(name + std::string(extension));
    // The extensions are tried inside each directory before the next directory, so the library
    // order outranks the extension order: a bare file in the first library wins over a .jcl file
    // in the second.
    for (const Listing* listing : search_listings(libraries)) {
        for (const std::string& file_name : file_names) {
            std::optional<fs::path> resolved = listing->member_file(file_name);
            if (!resolved) continue;
            try {
                return _read_file_with_fallback(*resolved);
            } catch (const std::system_error&) {
                continue;  // unreadable (permission denied, vanished): try the next candidate
            }
        }
    }
    return std::nullopt;
}

// ---- splicing --------------------------------------------------------------

std::string resolve_includes(std::string_view content, const IncludeMemberLoader& loader,
                             const std::vector<std::string>& libraries, const IncludeOptions& options) {
    // Made anew for each call, so the size bounds apply to one resolve_includes call and are
    // shared by its nesting levels.
    Splice splice{loader, libraries, options};
    std::string out;
    out.reserve(content.size());
    // The empty source name marks the text given, whose own lines are not charged.
    expand_into(out, content, splice, options._depth, {});
    return out;
}

// Returns the member name in upper case, or nullopt for a line to be left as it is. The statement
// may come with or without a name field: "//INC1 INCLUDE MEMBER=A" and "// INCLUDE MEMBER=A" both
// give "A".
std::optional<std::string> _extract_include_member(std::string_view line) {
    if (!line.starts_with("//") || line.starts_with("//*")) return std::nullopt;
    const std::string_view statement = text::ltrim(line.substr(2));
    if (statement.empty()) return std::nullopt;

    // If the first word is not INCLUDE it is taken as the name field, and the second word must
    // then be INCLUDE.
    auto [first, rest] = split_first_word(statement);
    std::string_view operands;
    if (is_include_word(first)) {
        operands = rest;
    } else {
        if (rest.empty()) return std::nullopt;
        auto [second, remainder] = split_first_word(rest);
        if (!is_include_word(second)) return std::nullopt;
        operands = remainder;
    }

    // The name is taken from the upper-cased operand text (upper-casing may
    // change lengths, so positions of one are not positions of the other).
    const std::string upper_operands = text::upper(operands);
    const std::size_t keyword = upper_operands.find("MEMBER=");
    if (keyword == std::string::npos) return std::nullopt;
    // 7 is the length of "MEMBER=". For "member=(abc) text" the value is "(ABC) TEXT" here, "ABC)
    // TEXT" without the parenthesis, and "ABC" once cut at the closing one.
    std::string_view value = text::trim(std::string_view(upper_operands).substr(keyword + 7));
    if (value.starts_with('(')) value.remove_prefix(1);
    value = value.substr(0, value.find_first_of(" \t),"));
    // An operand such as "MEMBER=," names nothing, so the line is passed through without a report.
    if (value.empty()) return std::nullopt;
    return std::string(value);
}

// ---- shared directory helpers ----------------------------------------------

namespace detail {

// Both accounts are charged before either result is tested, so a failing line count does not skip
// the byte charge. Exceeding either cap throws, strict or not.
void IncludeSplice::count(std::size_t line_count, std::size_t byte_count) {
    const bool lines_fit = budget_.try_charge(Work::SPLICED_LINES, line_count);
    if (!budget_.try_charge(Work::SPLICED_BYTES, byte_count) || !lines_fit)
        throw JCLStructureError("INCLUDE expansion too large: spliced members exceed " +
                                std::to_string(budget_.cap(Work::SPLICED_LINES)) + " lines or " +
                                std::to_string(budget_.cap(Work::SPLICED_BYTES)) + " bytes");
}

// z/OS fails a job whose INCLUDE member no library holds; here the statement
// stays and is reported.
void IncludeSplice::not_found(const std::string& member, const std::string& where, int line_number, bool in_member,
                              const std::vector<std::string>& searched) const {
    if (LOG.enabled(LogLevel::DEBUG))
        LOG.debug("INCLUDE member %s not found; leaving statement intact", repr(member).c_str());
    // The error carries the line number separately, so the place is added to the message just when
    // the line is in a member, where a bare number would not tell which text it counts in.
    if (strict_)
        throw JCLSyntaxError((in_member ? where + ": " : std::string()) + "INCLUDE member " + repr(member) +
                                 " not found. Searched in: libraries=" + repr(searched),
                             line_number);
    if (warnings_) warnings_->push_back(where + ": INCLUDE member " + repr(member) + " not found");
}

void IncludeSplice::invalid_name(const std::string& member, const std::string& where, int line_number,
                                 bool in_member) const {
    const std::string message = "INCLUDE member " + repr(member) + " is not a valid member name";
    if (strict_) throw JCLSyntaxError((in_member ? where + ": " : std::string()) + message, line_number);
    if (warnings_) warnings_->push_back(where + ": " + message);
}

void IncludeSplice::too_deep(const std::string& member, const std::string& where, int max_depth) const {
    // Strict mode raises the same error as the fixed nesting bound, with max_depth as the limit it
    // names.
    if (strict_) throw nested_too_deep(max_depth, member);
    if (warnings_)
        warnings_->push_back(where + ": INCLUDE member " + repr(member) + " nested more than " +
                             std::to_string(max_depth) + " levels deep; not included");
}

JCLStructureError IncludeSplice::nested_too_deep(int limit, const std::string& member) {
    return JCLStructureError("INCLUDE members nested more than " + std::to_string(limit) + " levels deep at member " +
                             repr(member));
}

bool is_valid_member_name(std::string_view name) {
    // A UTF-8 character takes at most four bytes, so a name beyond four times the limit is
    // rejected without counting its characters.
    if (name.empty() || name.size() > 4 * MAX_MEMBER_NAME || text::cp_length(name) > MAX_MEMBER_NAME) return false;
    // A name with a symbol reference is accepted as it stands, since its characters and length can
    // change once the symbol is replaced.
    if (name.find('&') != std::string_view::npos) return true;
    return is_name_start(name.front()) && std::all_of(name.begin() + 1, name.end(), is_name_char);
}

std::string cut_short(std::string name) {
    // A text has no more characters than bytes, so a name this short in bytes needs no counting.
    if (name.size() <= INVALID_NAME_SHOWN) return name;
    // The cut is made by characters, not bytes, so a multi-byte character is not split. Equal
    // sizes below mean that the name had many bytes but few enough characters.
    const std::string_view shown = text::cp_slice(name, 0, INVALID_NAME_SHOWN);
    if (shown.size() == name.size()) return name;
    return std::string(shown) + "...";
}

std::string member_name_as_read(std::string name) {
    return is_valid_member_name(name) ? name : cut_short(std::move(name));
}

std::size_t LibraryListNumbers::number_of(const std::vector<std::string>& libraries) {
    // Repeated calls with the same list are answered by one comparison, without a lookup in
    // numbers_.
    if (last_ != nullptr && *last_ == libraries) return last_number_;
    // The size is read before the insertion, so new lists are numbered 0, 1, 2 and so on, while a
    // known list keeps its number.
    const auto entry = numbers_.try_emplace(libraries, numbers_.size()).first;
    // Points at the key inside numbers_, so that container must keep its elements in place as it
    // grows.
    last_ = &entry->first;
    last_number_ = entry->second;
    return last_number_;
}

// An explicit path wins, then a non-empty JCL_PROCLIB_PATH, then the current directory. An
// explicit but empty path means "." and does not fall through to the environment.
fs::path library_base(std::optional<fs::path> base_path) {
    if (base_path) return base_path->empty() ? fs::path(".") : std::move(*base_path);
    const char* env = std::getenv("JCL_PROCLIB_PATH");
    if (env && *env) return fs::path(env);
    return fs::current_path();
}

bool is_plain_member_name(std::string_view name) {
    // The explicit length 3 is needed because the NUL is one of the characters sought and would
    // otherwise end the literal. Two dots in a row are refused anywhere, so "A..B" is not plain
    // either.
    return !name.empty() && name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos &&
           name.find("..") == std::string_view::npos && !fs::path(name).is_absolute();
}

std::optional<fs::path> resolve_member_file(const fs::path& candidate, const fs::path& directory) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(candidate, ec);
    if (ec) return std::nullopt;
    fs::path resolved = fs::weakly_canonical(absolute, ec);
    // The comparison uses the path after links are followed, so a link inside the directory that
    // points elsewhere is refused. The directory passed in must be resolved too, as
    // resolve_library_member does.
    if (ec || !lies_within(resolved, directory)) return std::nullopt;
    // weakly_canonical accepts paths that do not exist, so existence and file type are tested
    // separately.
    if (!fs::is_regular_file(resolved, ec) || ec) return std::nullopt;
    return resolved;
}

std::optional<fs::path> resolve_library_directory(const fs::path& directory, const fs::path& base) {
    // The system reads a path only up to a NUL: a name holding one names no directory.
    if (directory.native().find('\0') != fs::path::string_type::npos) return std::nullopt;
    std::error_code ec;
    if (!fs::is_directory(directory, ec) || ec) return std::nullopt;
    fs::path resolved = fs::weakly_canonical(fs::absolute(directory, ec), ec);
    if (ec) return std::nullopt;
    const fs::path resolved_base = fs::weakly_canonical(fs::absolute(base, ec), ec);
    // Both sides are resolved before they are compared, so a base reached through a link still
    // contains its own libraries.
    if (ec || !lies_within(resolved, resolved_base)) return std::nullopt;
    return resolved;
}

std::optional<fs::path> resolve_library_member(const fs::path& directory, const fs::path& file_name,
                                               const fs::path& base) {
    const std::optional<fs::path> resolved = resolve_library_directory(directory, base);
    if (!resolved) return std::nullopt;
    return resolve_member_file(*resolved / file_name, *resolved);
}

const LibraryListings::Listing* LibraryListings::listing(const fs::path& directory, const fs::path& base) {
    std::string key = directory.native();
    // The NUL between the two paths keeps pairs apart that would join to the same text, such as
    // "a" with "bc" and "ab" with "c".
    key.append(1, '\0').append(base.native());
    // Held during the directory read as well, so one path is read once and other callers wait for
    // it.
    const std::lock_guard lock(mutex_);
    auto [it, added] = listings_.try_emplace(std::move(key));
    // The entry goes in before the directory is examined and stays null if that fails, so a
    // missing directory is remembered as missing even if it is created later.
    if (!added) return it->second.get();
    std::optional<fs::path> resolved = resolve_library_directory(directory, base);
    if (!resolved) return nullptr;
    auto listing = std::make_unique<Listing>();
    listing->directory_ = directory;
    listing->base_ = base;
    listing->resolved_ = std::move(*resolved);
    std::error_code ec;
    decltype(listing->names_)::value_type names;
    for (fs::directory_iterator entries(directory, ec), end; !ec && entries != end; entries.increment(ec))
        names.insert(entries->path().filename().native());
    // The names are stored only after a complete read. After an error they stay unset, and
    // member_file then tests each file on disk instead of trusting a partial list.
    if (!ec) listing->names_ = std::move(names);
    // The listing is held through a pointer of its own, so the address handed out stays valid as
    // the map grows, for as long as this object lives.
    it->second = std::move(listing);
    return it->second.get();
}

std::optional<fs::path> LibraryListings::Listing::member_file(std::string_view file_name) const {
    // The names kept from the read rule out absent files without touching the disk, so a file
    // added after the listing was made is not found.
    if (names_ && !names_->contains(file_name)) return std::nullopt;
    // A listed name may still be a link that leaves the directory, or no
    // regular file, and the directory may have been swapped for a link since
    // it was listed: both are checked as for any candidate.
    return resolve_library_member(directory_, file_name, base_);
}

}  // namespace detail

}  // namespace tarnwick
