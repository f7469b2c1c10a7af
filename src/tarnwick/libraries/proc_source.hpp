#pragma once
// Procedure sources: where a procedure definition is found by name.
//
//   InlineProcedureLoader     a job's in-stream procedures
//   JCLLIBProcedureLoader     member files in library directories under a base
//   DictProcedureLoader       procedure texts held in memory (the built-in texts)
//   CompositeProcedureLoader  an ordered fallback chain with a cache of hits
//
// A miss answers null, never an error. Procedures handed out are shared by
// reference and cached; callers treat them as read-only.
//
// The loaders that read member texts (directory and in-memory) parse them with
// the MemberParser they are given (job_model.hpp): the parse road hands its own
// down, so that a member goes through the whole road. Without one every member
// is a miss.
//
// Threads: the loaders here may be asked from several threads at once (the
// expansions of one parsed job share its source). Their caches are filled
// under a lock of their own, which is never held while a member is read or
// parsed or another loader is asked; when two threads read the same member at
// once, the answer cached first is the one both are given. A loader of the
// caller's own that is shared so must be as safe.
//
// Budgets: a member parsed for an answer is charged to the budget of the call
// that asks, and a cached answer charges every later call that it serves as
// much as reading it did (a call whose budget cannot take that much reads
// the member afresh, and fails as a first read fails): an answer never
// depends on which calls ran before.
//
// Logger: "tarnwick.proc_source".
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tarnwick/assembly/job_assembly.hpp"
#include "tarnwick/libraries/member_source.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/job_model.hpp"
#include "tarnwick/support/ordered_map.hpp"

namespace tarnwick {

// Cache key of the chain and directory loaders: (procedure name, number of
// the library list, in the order given).
using ProcedureCacheKey = std::pair<std::string, std::size_t>;

// Why a procedure was not served although a member of its name was found:
// the member could not be read as a procedure (a syntax, validation or value
// error, or for a member file a read error).
struct MemberFailure {
    std::string member;   // the procedure name upper-cased
    std::string library;  // the library that holds it; empty for a text held in memory
    // Of a syntax error: its line ("Line 2 of BADP: ..." in the message when
    // the member was read by the parse road) and column; 0 and none otherwise.
    int line_number = 0;
    std::optional<int> column_number;
    std::string error_class;  // "JCLSyntaxError", "JCLValidationError", ...
    std::string message;

    // "member 'BADP' of library 'PROCS' does not parse: <message>", the
    // message after its class name when it is no syntax error.
    std::string describe() const;
    // The error a strict reader raises for the call of the procedure at line
    // `call_line`: it names the call, the member, its line and the error, and
    // carries the member's line and column.
    JCLSyntaxError error_for_call(std::string_view proc_name, int call_line) const;
};

namespace detail {

// A procedure as a source's cache keeps it, with what reading it charged to
// the budget of the call that read it.
struct CachedProcedure {
    std::shared_ptr<Procedure> procedure;
    WorkCharge charge;
};

// What makes reading the procedure `proc_name` (from `library`, empty for a
// text held in memory) a miss when it threw `error`: a syntax, validation or
// value error, and with `read_errors` an OS error; nullopt for any other
// error, which passes through.
std::optional<MemberFailure> failure_of(const std::exception& error, std::string_view proc_name,
                                        std::string_view library, bool read_errors);

}  // namespace detail

class ProcedureLoader {
public:
    virtual ~ProcedureLoader() = default;

    // The procedure named `name`, or null when this source does not have it.
    // `libraries`: library names in search order (JCLLIB ORDER), empty for
    // none; sources without libraries ignore them. A member parsed for the
    // answer, or the answer served from a cache, is charged to `budget`, the
    // budget of the call that asks (null: a budget with the caps of a parse,
    // detail::parse_budget).
    virtual std::shared_ptr<Procedure> load_procedure(std::string_view name, const std::vector<std::string>& libraries = {},
                                                      WorkBudget* budget = nullptr) = 0;

    // Whether load_procedure(name, libraries) answers a procedure. A full load:
    // whatever the source parses, caches or logs on a load happens here too.
    virtual bool has_procedure(std::string_view name, const std::vector<std::string>& libraries = {});

    // After load_procedure(name, libraries) answered null: the member of that
    // name that was found and could not be read, or nullopt for a plain miss.
    // Sources that read no members answer nullopt.
    virtual std::optional<MemberFailure> member_failure(std::string_view name,
                                                        const std::vector<std::string>& libraries = {});
};

// A job's in-stream procedures, indexed once by upper-cased name (a later
// namesake replaces an earlier one). The very Procedure objects are served.
class InlineProcedureLoader : public ProcedureLoader {
public:
    explicit InlineProcedureLoader(const std::vector<std::shared_ptr<Procedure>>& procedures);
    // `libraries` is ignored.
    std::shared_ptr<Procedure> load_procedure(std::string_view name, const std::vector<std::string>& libraries = {},
                                              WorkBudget* budget = nullptr) override;

private:
    std::unordered_map<std::string, std::shared_ptr<Procedure>> _procedures;
};

// Asks its loaders in order; the first answer is cached under (upper-cased
// name, libraries) and served from the cache from then on. An answer of an
// in-stream loader at the head of the chain, the same for every list, is
// cached under the name alone and found without reading the list: a long
// JCLLIB list does not weigh on every in-stream procedure. Misses are not
// cached. Errors a loader lets through pass out unchanged. The chain is fixed
// at construction, so that it may be shared between threads.
class CompositeProcedureLoader : public ProcedureLoader {
public:
    explicit CompositeProcedureLoader(std::vector<std::shared_ptr<ProcedureLoader>> loaders);
    std::shared_ptr<Procedure> load_procedure(std::string_view name, const std::vector<std::string>& libraries = {},
                                              WorkBudget* budget = nullptr) override;
    // The first failure that a loader of the chain, in order, reports.
    std::optional<MemberFailure> member_failure(std::string_view name,
                                                const std::vector<std::string>& libraries = {}) override;

    // The chain, consulted in order.
    const std::vector<std::shared_ptr<ProcedureLoader>> loaders;

private:
    // The answer of the in-stream loaders that lead the chain, asked before
    // the list is read; null when another loader comes first or none answers.
    std::shared_ptr<Procedure> load_in_stream(std::string_view name, std::size_t& next_loader) const;
    void log_resolved(std::string_view name, const ProcedureLoader& loader) const;

    std::mutex mutex_;  // guards the members below
    detail::LibraryListNumbers library_lists_;
    std::map<ProcedureCacheKey, detail::CachedProcedure> _cache;
    std::unordered_map<std::string, std::shared_ptr<Procedure>> _in_stream_cache;  // by upper-cased name
    std::set<std::string> _listed_names;  // upper-cased names of _cache
};

// Procedure members in library directories under a base directory: library L
// is the directory base/L (name as written), and procedure NAME the first
// regular file among NAME.jcl, NAME.JCL, Name.jcl, Name.JCL, name.jcl,
// name.JCL, name, NAME (upper, as written, lower). The first existing file of a
// library decides for that library, even when it fails to parse.
//
// Every file opened lies inside its library directory, and every library
// directory inside the base, after ".." and symbolic links are resolved; a
// procedure name holding a path separator or "..", or an absolute one, is a
// miss.
//
// Answers are cached for the life of the loader: hits under the upper-cased
// name, misses (with the first member that failed, if any) under the name as
// written; so is, for each library list, which of its libraries are searched
// (searched_libraries). Each library directory is listed once, in the
// loader's LibraryListings, and member files are looked up in the listing.
class JCLLIBProcedureLoader : public ProcedureLoader {
public:
    // The base as detail::library_base makes it (not made absolute).
    // Member files are parsed with `parse_member`; without it each member file
    // found is a miss (listing and library filtering need no parser). Without
    // listings the loader takes listings of its own.
    explicit JCLLIBProcedureLoader(std::optional<std::filesystem::path> base_path = std::nullopt,
                                   MemberParser parse_member = {},
                                   std::shared_ptr<detail::LibraryListings> listings = nullptr);

    // Without libraries nothing is searched (a cached miss).
    std::shared_ptr<Procedure> load_procedure(std::string_view name, const std::vector<std::string>& libraries = {},
                                              WorkBudget* budget = nullptr) override;
    std::optional<MemberFailure> member_failure(std::string_view name,
                                                const std::vector<std::string>& libraries = {}) override;

    // Library directory name -> sorted upper-cased names of the member files
    // (extension ".jcl" in any case, or none) in it; libraries without such
    // files are left out. Neither reads nor fills the cache.
    OrderedMap<std::string, std::vector<std::string>> list_all_procedures() const;

    const std::filesystem::path& base_path() const { return base_path_; }

    // `libraries` in order less every library that cannot change an answer of
    // load_procedure: one that is no existing directory inside the base, and
    // one that resolves to the directory of an earlier library. Searching the
    // answer finds what searching `libraries` finds while the disk stays as it
    // is, at a cost per lookup that repeated, aliased or absent names in a
    // JCLLIB list cannot inflate.
    std::vector<std::string> searched_libraries(const std::vector<std::string>& libraries) const;

    // One library's answer (see the class comment), its member parse
    // charged to `budget`. A member found that cannot be read is described in
    // `failure` when given.
    std::shared_ptr<Procedure> _load_from_library(std::string_view name, std::string_view library,
                                                  WorkBudget& budget,
                                                  std::optional<MemberFailure>* failure = nullptr) const;
    // Reads and parses one member file, which must lie inside its library
    // directory and that directory inside the base, checked at this read (a
    // file outside them is a miss without a log line); a read or parse
    // failure (syntax, validation, OS or value error) is a miss with a warning
    // log line, and is described in `failure` when given.
    std::shared_ptr<Procedure> _parse_procedure_file(const std::filesystem::path& file_path,
                                                     std::string_view proc_name, WorkBudget& budget,
                                                     std::optional<MemberFailure>* failure = nullptr) const;

private:
    // A miss as the cache keeps it: the first member that failed, if any,
    // and what the search charged.
    struct Missed {
        std::optional<MemberFailure> failure;
        WorkCharge charge;
    };

    // _parse_procedure_file of the file `file_path` already resolved as
    // `resolved` (the path read).
    std::shared_ptr<Procedure> read_member_file(const std::filesystem::path& file_path,
                                                const std::filesystem::path& resolved, std::string_view proc_name,
                                                WorkBudget& budget, std::optional<MemberFailure>* failure) const;

    std::filesystem::path base_path_;
    MemberParser parse_member_;
    std::shared_ptr<detail::LibraryListings> listings_;
    std::mutex mutex_;  // guards the members below
    detail::LibraryListNumbers library_lists_;
    std::map<ProcedureCacheKey, detail::CachedProcedure> _cache;  // hits, by upper-cased name
    std::map<ProcedureCacheKey, Missed> _missed;                    // by name as written
    // searched_libraries, by list number; an entry does not change once made.
    std::map<std::size_t, std::vector<std::string>> _searched;
};

// Procedure texts held in memory (name -> whole member text), parsed on first
// request with `parse_member` and kept. Names are matched upper-cased.
class DictProcedureLoader : public ProcedureLoader {
public:
    // Upper-cased name -> text; a later namesake replaces an earlier one.
    using Texts = std::unordered_map<std::string, std::string>;

    // The texts indexed as Texts (a copy of `data`'s).
    static std::shared_ptr<const Texts> index(const OrderedMap<std::string, std::string>& data);

    // Over a copy of `data`'s texts.
    DictProcedureLoader(const OrderedMap<std::string, std::string>& data, MemberParser parse_member);
    // Over `texts`, shared and never changed: loaders over the same texts
    // (the built-in ones, made for every expansion) copy none of them.
    DictProcedureLoader(std::shared_ptr<const Texts> texts, MemberParser parse_member);
    // `libraries` is ignored. An empty name answers null.
    std::shared_ptr<Procedure> load_procedure(std::string_view name, const std::vector<std::string>& libraries = {},
                                              WorkBudget* budget = nullptr) override;
    std::optional<MemberFailure> member_failure(std::string_view name,
                                                const std::vector<std::string>& libraries = {}) override;

    // Parses one text, charged to `budget`; a syntax, validation or value
    // error is a miss with a warning log line, and is described in `failure`
    // when given.
    std::shared_ptr<Procedure> _parse_proc_content(std::string_view content, std::string_view proc_name,
                                                   WorkBudget& budget,
                                                   std::optional<MemberFailure>* failure = nullptr) const;

private:
    MemberParser parse_member_;
    std::shared_ptr<const Texts> _content;
    std::mutex mutex_;  // guards the members below
    std::unordered_map<std::string, detail::CachedProcedure> _parsed;
    std::unordered_map<std::string, MemberFailure> _failed;  // by upper-cased name
};

// Deepest nesting of member parses (a member whose parse loads a member ...).
inline constexpr int MAX_MEMBER_PARSE_DEPTH = 16;

// The procedure `proc_name` out of one member text, parsed with `parse_member`
// (the road's parse_jcl, strict mode off); a procedure member (first statement
// not JOB) gets the line "//DUMMYJOB JOB" in front. Answers the member's PROC whose name
// matches (upper-cased), else its top-level steps wrapped as a new procedure
// named `proc_name`, else null; a whole job is null without parsing. Every
// answer has is_external set and carries in its warnings what the member's
// INCLUDE statements reported, then the member parse's other warnings; an
// empty `parse_member` answers null. Errors of the parse pass through. The
// parse is charged to `budget`, and the member parses open in it (its
// Work::MEMBER_PARSES account, this one included) may not be more than
// MAX_MEMBER_PARSE_DEPTH: deeper, JCLStructureError.
std::shared_ptr<Procedure> _build_procedure_from_content(std::string_view content, std::string_view proc_name,
                                                         const MemberParser& parse_member, WorkBudget& budget);
// The same with a budget of its own, with the caps of a parse.
std::shared_ptr<Procedure> _build_procedure_from_content(std::string_view content, std::string_view proc_name,
                                                         const MemberParser& parse_member);

// The standard chain: the in-stream procedures, then (include_jcllib) a
// JCLLIBProcedureLoader over `base_path`, then (include_builtins) the built-in
// procedure texts; the last two parse members with `parse_member`. Every call
// builds new loaders with empty caches; the library directories are listed
// in `listings` when given (shared with the INCLUDE member loader of the same
// parse), else in listings of the chain's own.
std::shared_ptr<CompositeProcedureLoader> create_default_loader(
    const std::vector<std::shared_ptr<Procedure>>& inline_procedures, const MemberParser& parse_member,
    const std::optional<std::filesystem::path>& base_path = std::nullopt, bool include_jcllib = true,
    bool include_builtins = true, std::shared_ptr<detail::LibraryListings> listings = nullptr);

}  // namespace tarnwick
