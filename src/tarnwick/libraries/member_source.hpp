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

#include "tarnwick/model/errors.hpp"
#include "tarnwick/support/work_budget.hpp"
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
    // The base as detail::library_base makes it. Without listings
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
// looked up and read once however often it is included (two threads asking
// for it at once may both read it). The disk is not seen again for a name
// already answered. Safe to share between threads: the
// lock is held to look an answer up and to keep one, never while the wrapped
// loader reads; when two threads read one member at once, the answer kept
// first is the one both are given.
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
    // Receives one warning per INCLUDE line left as written: its member not
    // found, or nested deeper than max_depth ("Line N" of the given text,
    // "Line N of NAME" of a member). Null discards them.
    std::vector<std::string>* warnings = nullptr;
    // A member that is not found throws JCLSyntaxError, and an INCLUDE nested
    // deeper than max_depth JCLStructureError, instead of a warning.
    bool strict = false;
};

// The member text spliced in by one call is bounded by MAX_INCLUDE_LINES and
// MAX_INCLUDE_BYTES (assembly/job_assembly.hpp).
// Deepest nesting of spliced members whatever max_depth allows; deeper
// nesting throws JCLStructureError.
inline constexpr int MAX_INCLUDE_NESTING = 100;

namespace detail {

// The longest names of a library member and of a library (a data set name),
// in characters.
inline constexpr std::size_t MAX_MEMBER_NAME = 8;
inline constexpr std::size_t MAX_LIBRARY_NAME = 44;

// Whether `name` (upper-cased) can name a library member: 1 to 8
// characters, the first A-Z or a national character (@ # $), the others also
// 0-9. A name that still holds a symbol ("&") needs only its 1 to 8
// characters: it is looked up as written and reported when not found.
bool is_valid_member_name(std::string_view name);

// `name` cut to its first INVALID_NAME_SHOWN characters and "..." when it
// is longer (no valid member name then).
inline constexpr std::size_t INVALID_NAME_SHOWN = 16;
std::string cut_short(std::string name);
// `name` as a member name is kept once read: a name that is not valid is cut
// short, so that no long value is copied on or kept.
std::string member_name_as_read(std::string name);

// What every splice of INCLUDE members into one source shares: the budget
// that the member text spliced is charged to, and the reports of INCLUDE
// statements left as written.
class IncludeSplice {
public:
    IncludeSplice(bool strict, std::vector<std::string>* warnings, WorkBudget& budget)
        : strict_(strict), warnings_(warnings), budget_(budget) {}

    // Charges spliced member text; past either cap, JCLStructureError.
    void count(std::size_t line_count, std::size_t byte_count);
    // A member that no library holds, named by an INCLUDE at `where` ("Line
    // N" or "Line N of NAME", line `line_number` of its text; `in_member`
    // when that text is a member): a warning, or JCLSyntaxError in strict mode.
    void not_found(const std::string& member, const std::string& where, int line_number, bool in_member,
                   const std::vector<std::string>& searched) const;
    // A member name that no library can hold (see is_valid_member_name),
    // named by an INCLUDE at `where`: a warning, or JCLSyntaxError in strict
    // mode; `member` as member_name_as_read leaves it.
    void invalid_name(const std::string& member, const std::string& where, int line_number, bool in_member) const;
    // An INCLUDE at `where` nested deeper than `max_depth`: a warning, or
    // JCLStructureError in strict mode.
    void too_deep(const std::string& member, const std::string& where, int max_depth) const;
    // The error of an INCLUDE nested deeper than `limit` levels.
    static JCLStructureError nested_too_deep(int limit, const std::string& member);

private:
    bool strict_;
    std::vector<std::string>* warnings_;
    WorkBudget& budget_;
};

}  // namespace detail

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

// The base directory of a directory loader: without one given,
// JCL_PROCLIB_PATH when set and not empty, else the working directory (read
// now); a given empty base is the working directory ("."), a non-empty one is
// kept as given.
std::filesystem::path library_base(std::optional<std::filesystem::path> base_path);

// Whether a member or procedure name may be joined to a directory: not empty,
// no path separator, no "..", no NUL, not absolute.
bool is_plain_member_name(std::string_view name);

// `candidate` resolved (absolute, ".." and symbolic links resolved) when it
// names an existing regular file inside `directory`, itself resolved (as
// resolve_library_directory answers it); nullopt otherwise, including on any
// OS error. Read the answered path, not the candidate.
std::optional<std::filesystem::path> resolve_member_file(const std::filesystem::path& candidate,
                                                         const std::filesystem::path& directory);

// `directory` resolved (absolute, ".." and symbolic links resolved) when it
// names an existing directory inside `base`; nullopt otherwise, including on
// any OS error and for a path holding a NUL.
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
