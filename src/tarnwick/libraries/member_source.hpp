#pragma once
// INCLUDE members: where a member's text is found, and the splicing of members
// into a source text before it is parsed.
// Logger: "tarnwick.member_source" (the splicing only).
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarnwick/support/ordered_map.hpp"

namespace tarnwick {

namespace detail {

// Numbers the library lists that a loader is asked with, equal lists (same
// names, same order) alike, so that a cache key holds a number instead of a
// copy of its list. A list is copied once, when first seen; a list equal to
// the one asked with last is known again by one comparison.
class LibraryListNumbers {
public:
    std::size_t number_of(const std::vector<std::string>& libraries);

private:
    std::map<std::vector<std::string>, std::size_t> numbers_;
    const std::vector<std::string>* last_ = nullptr;  // a key of numbers_
    std::size_t last_number_ = 0;
};

// The library directories of one parse or one expansion, each resolved and
// listed once, shared by its member and procedure loaders: a member file is
// looked up by name in its directory's listing, so that only a name the
// directory holds costs system calls (to resolve and check it). A listing is
// taken when its directory is first asked for and kept: files added or
// removed afterwards are not seen. Safe to share between threads.
class LibraryListings {
public:
    // One library directory as listed; it does not change once taken.
    class Listing {
    public:
        // The directory resolved (absolute, ".." and symbolic links resolved).
        const std::filesystem::path& resolved() const { return resolved_; }
        // The file `file_name` of the directory, resolved (as
        // resolve_library_member), when the listing holds the name, the
        // directory still lies inside the base and the file is an existing
        // regular file inside the directory, ".." and symbolic links resolved
        // now; else nullopt. The listing spares the system calls of names the
        // directory does not hold, never the checks of the file read: a
        // directory swapped for a link that leaves the base after it was
        // listed is not followed. A directory that could not be listed has
        // each name checked on disk.
        std::optional<std::filesystem::path> member_file(std::string_view file_name) const;

    private:
        friend class LibraryListings;
        struct NameHash {
            using is_transparent = void;
            std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
        };
        std::filesystem::path directory_;  // as given
        std::filesystem::path base_;       // as given
        std::filesystem::path resolved_;
        // The names of its entries; nullopt when it could not be listed.
        std::optional<std::unordered_set<std::string, NameHash, std::equal_to<>>> names_;
    };

    // The listing of `directory`, taken when first asked for; null when
    // `directory` names no existing directory inside `base` (as
    // resolve_library_directory). The listing lives as long as these listings.
    const Listing* listing(const std::filesystem::path& directory, const std::filesystem::path& base);

private:
    std::mutex mutex_;
    // By directory and base as given, joined by a NUL; null for no directory.
    std::unordered_map<std::string, std::unique_ptr<const Listing>> listings_;
};

}  // namespace detail

class IncludeMemberLoader {
public:
    virtual ~IncludeMemberLoader() = default;
    // The member's raw text, or nullopt when no library has it (never an
    // error). An empty text is a hit.
    virtual std::optional<std::string> load_member(std::string_view member_name,
                                                   const std::vector<std::string>& libraries = {}) const = 0;
};

// Member texts supplied in memory, matched by upper-cased name (a later
// namesake wins). The loader copies the texts; `libraries` is ignored.
class DictMemberLoader : public IncludeMemberLoader {
public:
    explicit DictMemberLoader(const OrderedMap<std::string, std::string>& members);
    std::optional<std::string> load_member(std::string_view member_name,
                                           const std::vector<std::string>& libraries = {}) const override;

private:
    std::unordered_map<std::string, std::string> _members;
};

// Member files under a base directory. For each library L: the directory
// base/L with dots as directory levels, then base/L as one directory; after
// all libraries the base itself. In each, NAME.jcl, NAME.JCL, NAME (NAME
// upper-cased). The first regular file that can be read is answered; an OS
// error on one candidate passes over it. Each directory is listed once, in
// the loader's LibraryListings: a file added to a directory already listed
// is not seen.
//
// Every file read lies inside its library directory (the base for the
// base-level candidates), and every library directory inside the base, after
// ".." and symbolic links are resolved; the check is made on the resolved path
// that is read. A member name holding a path separator or "..", or an
// absolute one, is a miss.
class JCLLIBMemberLoader : public IncludeMemberLoader {
public:
    // No base: JCL_PROCLIB_PATH when set and not empty, else the working
    // directory, read now. A given base is kept as given. Without listings
    // the loader takes listings of its own.
    explicit JCLLIBMemberLoader(std::optional<std::filesystem::path> base_path = std::nullopt,
                                std::shared_ptr<detail::LibraryListings> listings = nullptr);
    std::optional<std::string> load_member(std::string_view member_name,
                                           const std::vector<std::string>& libraries = {}) const override;

    const std::filesystem::path& base() const { return _base; }
    // The listings the loader reads, to share with the procedure loader of
    // the same parse.
    const std::shared_ptr<detail::LibraryListings>& listings() const { return listings_; }

    // `libraries` in order less every library that cannot change an answer of
    // load_member: one none of whose directories is an existing directory
    // inside the base, and one whose directories resolve to those of an
    // earlier library. Searching the answer finds what searching `libraries`
    // finds while the disk stays as it is, at a cost per lookup that repeated,
    // aliased or absent names in a JCLLIB list cannot inflate.
    std::vector<std::string> searched_libraries(const std::vector<std::string>& libraries) const;

    // The candidate files in search order, each with the directory it must
    // stay inside (6 per library, then 3 in the base; duplicates kept).
    struct Candidate {
        std::filesystem::path path;
        std::filesystem::path directory;
    };
    std::vector<Candidate> _candidate_paths(std::string_view member_name, const std::vector<std::string>& libraries) const;

private:
    using Listing = detail::LibraryListings::Listing;
    // The directories searched, in order: per library its two, then the base.
    std::vector<std::filesystem::path> search_directories(const std::vector<std::string>& libraries) const;
    // The listings of the search directories that exist inside the base, in
    // order, each once; worked out once for the list last asked with.
    std::vector<const Listing*> search_listings(const std::vector<std::string>& libraries) const;

    std::filesystem::path _base;
    std::shared_ptr<detail::LibraryListings> listings_;
    mutable std::mutex plan_mutex_;
    mutable std::optional<std::vector<std::string>> plan_libraries_;
    mutable std::vector<const Listing*> plan_;
};

// The answers of another loader kept for the life of this one, hits and
// misses alike, by library list and upper-cased member name: each member is
// looked up and read once however often it is included. The disk is not seen
// again for a name already answered. Safe to share between threads.
class CachingMemberLoader : public IncludeMemberLoader {
public:
    explicit CachingMemberLoader(std::shared_ptr<const IncludeMemberLoader> loader);
    std::optional<std::string> load_member(std::string_view member_name,
                                           const std::vector<std::string>& libraries = {}) const override;

private:
    std::shared_ptr<const IncludeMemberLoader> loader_;
    mutable std::mutex mutex_;
    mutable detail::LibraryListNumbers lists_;
    // By list number, then upper-cased name.
    mutable std::vector<std::unordered_map<std::string, std::optional<std::string>>> answers_;
};

// Where a run of lines of a spliced text comes from: its line `first_line`
// (1-based) is line `source_line` of `source_name`, and the lines after it
// follow on there up to the next span. `source_name` is the member's
// upper-cased name, or empty for the text given to resolve_includes.
struct SourceSpan {
    std::size_t first_line = 1;
    int source_line = 1;
    std::string source_name;

    friend bool operator==(const SourceSpan&, const SourceSpan&) = default;
};

// Reads the symbols of INCLUDE statements while a text is spliced. The splice
// tells it every line that it keeps, in the order of the result, and asks it
// for the member of each INCLUDE statement whose member name holds "&" and
// for the libraries to search, so that each INCLUDE takes the values in force
// where it stands (a SET in a member spliced above it included).
class IncludeSymbols {
public:
    virtual ~IncludeSymbols() = default;
    // A line of the result that is no spliced INCLUDE statement (terminator
    // included), told before any line after it is read. `line_number` counts
    // in the text or member named `source_name` ("" for the given text).
    virtual void line_kept(std::string_view line, int line_number, std::string_view source_name) = 0;
    // The upper-cased member that an INCLUDE statement naming `member`
    // (upper-cased, holding "&") reads; nullopt leaves the statement as
    // written, unreported. `where` names its line for warnings ("Line N" or
    // "Line N of NAME").
    virtual std::optional<std::string> member_named(const std::string& member, const std::string& where) = 0;
    // The libraries searched for the member of the INCLUDE statement read now.
    virtual const std::vector<std::string>& libraries() = 0;
};

// Levels of INCLUDE members spliced by default: z/OS nests INCLUDE groups up
// to 15 levels.
inline constexpr int DEFAULT_INCLUDE_DEPTH = 15;

struct IncludeOptions {
    // Texts at depths 0 .. max_depth-1 have their INCLUDE lines replaced; an
    // INCLUDE line in a text at depth max_depth or deeper is left as written
    // and reported.
    int max_depth = DEFAULT_INCLUDE_DEPTH;
    // Nesting depth of the given text; callers leave it at 0.
    int _depth = 0;
    // When set, receives the upper-cased name of every member spliced in, in
    // order of resolution (a member before the members it includes).
    std::vector<std::string>* _collected = nullptr;
    // When set, receives the spans of the result in order, the first at line 1.
    std::vector<SourceSpan>* source_spans = nullptr;
    // Receives one warning per INCLUDE line left as written: its member not
    // found, or nested deeper than max_depth. Null discards them.
    std::vector<std::string>* warnings = nullptr;
    // A member that is not found throws JCLSyntaxError, and an INCLUDE nested
    // deeper than max_depth JCLStructureError, instead of a warning.
    bool strict = false;
    // How warnings name the lines of the given text: "Line N" for the first
    // `lines_before` lines (text put in front of it), then "Line M of NAME"
    // counting from its line lines_before+1 when `text_name` is set;
    // "Line N" throughout when it is empty. Lines of members are named after
    // their member.
    std::string_view text_name;
    int lines_before = 0;
    // Added to the line numbers of the given text (not of its members) in
    // warnings and spans: the text is a piece of a larger one.
    int line_offset = 0;
    // When set, reads the member names that hold symbols and chooses the
    // libraries searched (the `libraries` argument is then not used).
    IncludeSymbols* symbols = nullptr;
};

// Upper bounds of the member text spliced into one source (all depths
// together); beyond either, resolve_includes throws JCLStructureError.
inline constexpr std::size_t MAX_INCLUDE_LINES = 1'000'000;
inline constexpr std::size_t MAX_INCLUDE_BYTES = std::size_t{64} << 20;
// Deepest nesting of spliced members whatever max_depth allows; deeper
// nesting throws JCLStructureError.
inline constexpr int MAX_INCLUDE_NESTING = 100;

// `content` with every INCLUDE line whose member `loader` finds replaced by
// the member's text (itself resolved the same way, up to options.max_depth
// levels; a spliced text always ends with a line feed). Other lines, and
// INCLUDE lines whose member is not found or that stand deeper than the
// limit, are kept byte for byte; each of the latter is reported (see
// IncludeOptions). Errors of the loader pass through.
std::string resolve_includes(std::string_view content, const IncludeMemberLoader& loader,
                             const std::vector<std::string>& libraries = {}, const IncludeOptions& options = {});

// The upper-cased member name of an INCLUDE statement line (without its line
// terminator), or nullopt when the line is not one or names no member.
std::optional<std::string> _extract_include_member(std::string_view line);

namespace detail {

// Shared by the procedure and member directory loaders.

// The base directory of a loader built without one: JCL_PROCLIB_PATH when set
// and not empty, else the working directory.
std::filesystem::path default_library_base();

// Whether a member or procedure name may be joined to a directory: not empty,
// no path separator, no "..", no NUL, not absolute.
bool is_plain_member_name(std::string_view name);

// `candidate` resolved (absolute, ".." and symbolic links resolved) when it
// names an existing regular file inside `directory`; nullopt otherwise,
// including on any OS error. Read the answered path, not the candidate.
std::optional<std::filesystem::path> resolve_member_file(const std::filesystem::path& candidate,
                                                         const std::filesystem::path& directory);

// `directory` resolved (absolute, ".." and symbolic links resolved) when it
// names an existing directory inside `base`; nullopt otherwise, including on
// any OS error.
std::optional<std::filesystem::path> resolve_library_directory(const std::filesystem::path& directory,
                                                               const std::filesystem::path& base);

// The file `file_name` of the library `directory`, resolved, when the
// directory, resolved now, is an existing directory inside `base` and the
// file an existing regular file inside it (resolve_library_directory, then
// resolve_member_file); nullopt otherwise. Asked at every read, so that no
// earlier answer about the directory is trusted.
std::optional<std::filesystem::path> resolve_library_member(const std::filesystem::path& directory,
                                                            const std::filesystem::path& file_name,
                                                            const std::filesystem::path& base);

}  // namespace detail

}  // namespace tarnwick
