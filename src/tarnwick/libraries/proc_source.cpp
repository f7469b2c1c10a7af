/*
 * Finds the procedure a job calls by name and returns it parsed, taking it from in-stream
 * procedures, library directories or texts held in memory; a chain asks its loaders in order and
 * takes the first answer. The directory and in-memory loaders pass member text to
 * _build_procedure_from_content, which calls the supplied parser and picks the procedure out of
 * the resulting job. Answers are cached together with the work they cost, and a cache hit charges
 * that work to the budget of the call asking. A member that does not parse is logged, remembered
 * and treated as a miss, so member_failure can explain a miss only after load_procedure has been
 * called. No mutex is held while a member is read or parsed.
 */
#include "tarnwick/libraries/proc_source.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <typeinfo>

#include "tarnwick/assembly/job_assembly.hpp"
#include "tarnwick/libraries/member_source.hpp"
#include "tarnwick/libraries/stock_procs.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/utilities.hpp"
#include "tarnwick/reading/source_kind.hpp"
#include "tarnwick/support/log.hpp"
#include "tarnwick/support/repr.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace fs = std::filesystem;

namespace {

constexpr Logger LOG("tarnwick.proc_source");

// The line put in front of a procedure member so that it parses as a job.
constexpr std::string_view DUMMY_JOB_LINE = "//DUMMYJOB JOB\n";

// One member parse of a call, counted in the call's budget while it runs (a
// member whose parse loads a member ...): nesting deeper than
// MAX_MEMBER_PARSE_DEPTH throws.
class MemberParseScope {
public:
    // Charges one level, then checks the total: exactly MAX_MEMBER_PARSE_DEPTH open levels pass,
    // one more throws.
    MemberParseScope(WorkBudget& budget, std::string_view proc_name) : budget_(budget) {
        if (!budget_.try_charge(Work::MEMBER_PARSES, 1) ||
            budget_.spent(Work::MEMBER_PARSES) > static_cast<std::uint64_t>(MAX_MEMBER_PARSE_DEPTH)) {
            // The destructor does not run for an object whose constructor throws, so the level is
            // given back by hand before the throw.
            budget_.release(Work::MEMBER_PARSES, 1);
            throw JCLStructureError("Procedure members nested more than " + std::to_string(MAX_MEMBER_PARSE_DEPTH) +
                                    " levels deep while loading " + repr(proc_name));
        }
    }
    // Gives the level back on return and on exception alike, so the total counts parses now open
    // and not parses made: two members parsed one after the other reach 1, one inside the other
    // reaches 2.
    ~MemberParseScope() { budget_.release(Work::MEMBER_PARSES, 1); }
    // A copy would release the same level a second time.
    MemberParseScope(const MemberParseScope&) = delete;
    MemberParseScope& operator=(const MemberParseScope&) = delete;

private:
    // Held by reference, so the budget must outlive the scope.
    WorkBudget& budget_;
};

// The class name of a loader as log lines show it, without namespaces.
std::string class_name(const ProcedureLoader& loader) {
    // Applied to a reference to a polymorphic object, typeid gives the class of the object itself,
    // not ProcedureLoader.
    const char* mangled = typeid(loader).name();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter; on failure
    // the mangled name is used instead.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                      std::free);
    std::string name = status == 0 && demangled ? demangled.get() : mangled;
    // The qualifier is searched for only up to the first '<', so that a "::" inside template
    // arguments is not taken for it: "ns::Box<ns::Item>" becomes "Box<ns::Item>".
    const std::size_t end = std::min(name.find('<'), name.size());
    const std::size_t qualifier = name.rfind("::", end);
    return qualifier == std::string::npos ? name : name.substr(qualifier + 2);
}

// The extension as the loader understands it: from the last dot, unless that
// dot is the name's first character ("dot." has the extension ".").
std::string_view file_extension(std::string_view file_name) {
    // The answer is a view into file_name, which must outlive it. "A.B.jcl" gives ".jcl", while
    // ".jcl" and "MYPROC" give an empty extension.
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return file_name.substr(dot);
}

// Setting bit 0x20 lower-cases an ASCII letter ('J' 0x4A becomes 'j' 0x6A), so every mix of cases
// is accepted, and no other byte maps to these three letters.
bool is_jcl_extension(std::string_view extension) {
    return extension.size() == 4 && extension[0] == '.' && (extension[1] | 0x20) == 'j' &&
           (extension[2] | 0x20) == 'c' && (extension[3] | 0x20) == 'l';
}

// The entries of a directory sorted by name.
std::vector<fs::directory_entry> sorted_entries(const fs::path& directory) {
    // The order in which a directory iterator yields entries is unspecified, so they are sorted to
    // give a repeatable listing. This constructor throws filesystem_error when the directory
    // cannot be opened.
    std::vector<fs::directory_entry> entries{fs::directory_iterator(directory), fs::directory_iterator()};
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.path().filename().native() < b.path().filename().native();
    });
    return entries;
}

// The budget a load charges: the caller's, else (a load asked from outside
// the library) one with the caps of a parse, made in `own`.
WorkBudget& load_budget(WorkBudget* given, std::optional<WorkBudget>& own) {
    // The new budget lives inside `own`, so the caller's optional must stay in scope as long as
    // the reference is used.
    return given ? *given : own.emplace(detail::parse_budget());
}

}  // namespace

namespace detail {

// ---- member failures ---------------------------------------------------------

std::optional<MemberFailure> failure_of(const std::exception& error, std::string_view proc_name,
                                        std::string_view library, bool read_errors) {
    // Only these errors count as a fault of the member itself. For anything else the answer is
    // nullopt, on which the callers rethrow. read_errors adds std::system_error, the base of
    // filesystem_error, for loaders that read from disk.
    if (!dynamic_cast<const JCLSyntaxError*>(&error) && !dynamic_cast<const JCLValidationError*>(&error) &&
        !dynamic_cast<const std::invalid_argument*>(&error) &&
        !(read_errors && dynamic_cast<const std::system_error*>(&error)))
        return std::nullopt;
    MemberFailure failure{.member = text::upper(proc_name),
                          .library = std::string(library),
                          .error_class = error_class_name(error),
                          .message = error.what()};
    // Only a syntax error carries a position; for the other classes line and column keep their
    // defaults.
    if (const auto* syntax = dynamic_cast<const JCLSyntaxError*>(&error)) {
        failure.line_number = syntax->line_number();
        failure.column_number = syntax->column_number();
    }
    return failure;
}

}  // namespace detail

// An empty library marks a text held in memory. The error class is named unless it is
// JCLSyntaxError, the class error_for_call itself answers with.
std::string MemberFailure::describe() const {
    std::string out = library.empty() ? "procedure text " + repr(member)
                                      : "member " + repr(member) + " of library " + repr(library);
    out += " does not parse: ";
    if (error_class != "JCLSyntaxError") out += error_class + ": ";
    return out + message;
}

// The error is returned, not thrown. Its line and column are those inside the member; the line of
// the call appears in the message only.
JCLSyntaxError MemberFailure::error_for_call(std::string_view proc_name, int call_line) const {
    return JCLSyntaxError("Procedure '" + std::string(proc_name) + "' called at line " + std::to_string(call_line) +
                              " cannot be used: " + describe(),
                          line_number, column_number);
}

// ---- interface and in-stream procedures --------------------------------------

bool ProcedureLoader::has_procedure(std::string_view name, const std::vector<std::string>& libraries) {
    // Answers by really loading the procedure, so a member that does not parse counts as absent,
    // and the loaders' caches are filled on the way.
    return load_procedure(name, libraries) != nullptr;
}

// A loader that does not override this gives no reason for its misses.
std::optional<MemberFailure> ProcedureLoader::member_failure(std::string_view, const std::vector<std::string>&) {
    return std::nullopt;
}

// Null entries are skipped, and of two procedures whose names differ only in case the later one
// wins.
InlineProcedureLoader::InlineProcedureLoader(const std::vector<std::shared_ptr<Procedure>>& procedures) {
    for (const auto& procedure : procedures)
        if (procedure) _procedures.insert_or_assign(text::upper(procedure->name), procedure);
}

// The procedures are already parsed, so the library list plays no part and nothing is charged.
// Callers share the one Procedure object; it is not copied.
std::shared_ptr<Procedure> InlineProcedureLoader::load_procedure(std::string_view name,
                                                                 const std::vector<std::string>&, WorkBudget*) {
    auto it = _procedures.find(text::upper(name));
    return it == _procedures.end() ? nullptr : it->second;
}

// ---- fallback chain --------------------------------------------------------

CompositeProcedureLoader::CompositeProcedureLoader(std::vector<std::shared_ptr<ProcedureLoader>> loaders_)
    : loaders(std::move(loaders_)) {}

// Searches in two stages. In-stream procedures come first and are cached by name alone, since no
// library list changes them; the rest of the chain follows, cached by name and list number. An
// exception from a loader passes through and leaves nothing cached.
std::shared_ptr<Procedure> CompositeProcedureLoader::load_procedure(std::string_view name,
                                                                    const std::vector<std::string>& libraries,
                                                                    WorkBudget* budget) {
    std::string upper_name = text::upper(name);
    bool listed = false;
    {
        std::lock_guard lock(mutex_);
        if (auto it = _in_stream_cache.find(upper_name); it != _in_stream_cache.end()) return it->second;
        listed = _listed_names.contains(upper_name);
    }
    // A name once found further down the chain is no in-stream procedure:
    // it is looked up with its list at once.
    std::size_t next_loader = 0;
    if (!listed) {
        if (std::shared_ptr<Procedure> procedure = load_in_stream(name, next_loader)) {
            std::lock_guard lock(mutex_);
            // emplace keeps an entry that is already there, so two threads that found the name at
            // the same time are both given the same object.
            return _in_stream_cache.emplace(std::move(upper_name), procedure).first->second;
        }
    }
    std::optional<WorkBudget> own_budget;
    WorkBudget& charged = load_budget(budget, own_budget);
    ProcedureCacheKey key;
    {
        std::lock_guard lock(mutex_);
        // number_of updates library_lists_, so it needs the lock as much as the cache lookup does.
        key = ProcedureCacheKey{upper_name, library_lists_.number_of(libraries)};
        // An answer the call's budget cannot take is read again below, to
        // fail as its first read would have.
        if (auto it = _cache.find(key); it != _cache.end() && charged.charge_if_fits(it->second.charge))
            return it->second.procedure;
    }
    // A snapshot, so that only the work of this load is kept with the answer: if the call had
    // spent 40 of some kind before and 55 after, the entry records 15, however much the call had
    // used earlier.
    const WorkBudget::Totals before = charged.totals();
    // After an in-stream miss this starts at the first loader that is not in-stream, so those are
    // not asked twice. For a listed name next_loader is still 0 and the whole chain is walked.
    for (std::size_t i = next_loader; i < loaders.size(); ++i) {
        const auto& loader = loaders[i];
        if (!loader) continue;
        std::shared_ptr<Procedure> procedure = loader->load_procedure(name, libraries, &charged);
        if (!procedure) continue;
        log_resolved(name, *loader);
        std::lock_guard lock(mutex_);
        // Recorded under the same lock as the cache entry; from now on this name skips the
        // in-stream stage, whatever list it is asked with.
        _listed_names.insert(std::move(upper_name));
        return _cache.try_emplace(std::move(key), detail::CachedProcedure{procedure, charged.charged_since(before)})
            .first->second.procedure;
    }
    // A miss is not cached at this level: the next call for the name asks the loaders again, and
    // they may remember it themselves.
    if (LOG.enabled(LogLevel::DEBUG))
        LOG.debug("procedure %s not found in any loader (libraries=%s)", repr(name).c_str(),
                  libraries.empty() ? "None" : repr(libraries).c_str());
    return nullptr;
}

// Asks the in-stream loaders at the head of the chain and stops at the first loader of another
// kind, leaving next_loader there for the caller to go on from. With an in-stream loader followed
// by a directory loader, a miss leaves it at 1.
std::shared_ptr<Procedure> CompositeProcedureLoader::load_in_stream(std::string_view name,
                                                                    std::size_t& next_loader) const {
    for (; next_loader < loaders.size(); ++next_loader) {
        const ProcedureLoader* loader = loaders[next_loader].get();
        if (loader == nullptr) continue;
        // Compares the exact class: a loader derived from InlineProcedureLoader ends the in-stream
        // stage, since it might depend on the library list.
        if (typeid(*loader) != typeid(InlineProcedureLoader)) return nullptr;
        if (std::shared_ptr<Procedure> procedure = loaders[next_loader]->load_procedure(name)) {
            log_resolved(name, *loader);
            return procedure;
        }
    }
    return nullptr;
}

// Asks the loaders for failures they have already recorded and answers the first in chain order.
// Pass the name spelled as it was loaded, because the directory loader records misses by exact
// spelling.
std::optional<MemberFailure> CompositeProcedureLoader::member_failure(std::string_view name,
                                                                     const std::vector<std::string>& libraries) {
    for (const auto& loader : loaders)
        if (loader)
            if (std::optional<MemberFailure> failure = loader->member_failure(name, libraries)) return failure;
    return std::nullopt;
}

// The level is tested first so that the name is quoted and the class demangled only when the line
// is really logged.
void CompositeProcedureLoader::log_resolved(std::string_view name, const ProcedureLoader& loader) const {
    if (LOG.enabled(LogLevel::DEBUG))
        LOG.debug("resolved procedure %s via %s", repr(name).c_str(), class_name(loader).c_str());
}

// ---- library directories ---------------------------------------------------

JCLLIBProcedureLoader::JCLLIBProcedureLoader(std::optional<fs::path> base_path, MemberParser parse_member,
                                             std::shared_ptr<detail::LibraryListings> listings)
    : base_path_(detail::library_base(std::move(base_path))),
      parse_member_(std::move(parse_member)),
      listings_(listings ? std::move(listings) : std::make_shared<detail::LibraryListings>()) {}

// Looks in the caches of hits and misses, then searches the libraries in list order. Hits are
// keyed by upper-cased name and misses by the name as written, each together with the number of
// the list.
std::shared_ptr<Procedure> JCLLIBProcedureLoader::load_procedure(std::string_view name,
                                                                 const std::vector<std::string>& libraries,
                                                                 WorkBudget* budget) {
    std::optional<WorkBudget> own_budget;
    WorkBudget& charged = load_budget(budget, own_budget);
    ProcedureCacheKey hit_key;
    // A miss is remembered under the name as written: the file search tells
    // case apart, so MYPROC missing says nothing about MyProc.
    ProcedureCacheKey miss_key;
    const std::vector<std::string>* searched = nullptr;
    {
        std::lock_guard lock(mutex_);
        const std::size_t list = library_lists_.number_of(libraries);
        hit_key = ProcedureCacheKey{text::upper(name), list};
        miss_key = ProcedureCacheKey{std::string(name), list};
        // An answer the call's budget cannot take is searched for again, to
        // fail as its first search would have.
        if (auto hit = _cache.find(hit_key); hit != _cache.end()) {
            // A hit that does not fit the budget goes on to the search below; because of the else,
            // the misses are not consulted for it.
            if (charged.charge_if_fits(hit->second.charge)) return hit->second.procedure;
        } else if (auto missed = _missed.find(miss_key);
                   missed != _missed.end() && charged.charge_if_fits(missed->second.charge)) {
            // A remembered miss is charged as well, since members that failed to parse may have
            // cost work before the search gave up.
            return nullptr;
        }
        // Only the libraries that can change an answer are searched, worked
        // out once per list: a long JCLLIB list must not multiply the work of
        // every lookup. The entry stays where it is, unchanged, once made.
        auto it = _searched.find(list);
        // mutex_ stays held during this call, so threads that arrive with the same new list wait
        // and the list is worked out once.
        if (it == _searched.end()) it = _searched.emplace(list, searched_libraries(libraries)).first;
        searched = &it->second;
    }
    const WorkBudget::Totals before = charged.totals();
    std::optional<MemberFailure> failure;
    for (const std::string& library : *searched) {
        // A member that fails does not end the search: if the first library's copy does not parse
        // and the second's does, the second is answered and the failure dropped. Once a failure is
        // held, null is passed, so the first one is what a final miss reports.
        if (std::shared_ptr<Procedure> procedure =
                _load_from_library(name, library, charged, failure ? nullptr : &failure)) {
            std::lock_guard lock(mutex_);
            return _cache.try_emplace(std::move(hit_key), detail::CachedProcedure{procedure, charged.charged_since(before)})
                .first->second.procedure;
        }
    }
    std::lock_guard lock(mutex_);
    // The failure is empty when no library held the member or its text held no procedure. An
    // earlier entry for the same key is kept.
    _missed.try_emplace(std::move(miss_key), Missed{std::move(failure), charged.charged_since(before)});
    return nullptr;
}

// Reads the remembered misses and searches nothing: nullopt if the name was not asked for with an
// equal list, or if it was missed without an error.
std::optional<MemberFailure> JCLLIBProcedureLoader::member_failure(std::string_view name,
                                                                   const std::vector<std::string>& libraries) {
    std::lock_guard lock(mutex_);
    auto missed = _missed.find(ProcedureCacheKey{std::string(name), library_lists_.number_of(libraries)});
    return missed == _missed.end() ? std::nullopt : missed->second.failure;
}

// Keeps the first library for each resolved directory, in the order given. {"A", "GONE", "A", "B"}
// becomes {"A", "B"} when GONE does not exist, and just {"A"} when B is also a link to A.
std::vector<std::string> JCLLIBProcedureLoader::searched_libraries(const std::vector<std::string>& libraries) const {
    std::set<fs::path> seen;
    std::vector<std::string> kept;
    for (const std::string& library : libraries) {
        const detail::LibraryListings::Listing* listing = listings_->listing(base_path_ / library, base_path_);
        if (listing && seen.insert(listing->resolved()).second) kept.push_back(library);
    }
    return kept;
}

// The first file name the directory holds decides: if that file does not parse, the other
// spellings are not tried here. `failure`, when given, must be empty on entry.
std::shared_ptr<Procedure> JCLLIBProcedureLoader::_load_from_library(std::string_view name, std::string_view library,
                                                                     WorkBudget& budget,
                                                                     std::optional<MemberFailure>* failure) const {
    // The name is about to be joined to a directory, so one with a path separator or ".." is a
    // miss before any path is built from it.
    if (!detail::is_plain_member_name(name)) return nullptr;
    const fs::path library_dir = base_path_ / library;
    const detail::LibraryListings::Listing* listing = listings_->listing(library_dir, base_path_);
    if (!listing) return nullptr;

    const std::string upper_name = text::upper(name);
    const std::string lower_name = text::lower(name);
    const std::string as_written(name);
    // For MyProc the order is MYPROC.jcl, MYPROC.JCL, MyProc.jcl, MyProc.JCL, myproc.jcl,
    // myproc.JCL, myproc, MYPROC: names with an extension come before bare ones. Repeats, as when
    // the name is already upper case, do no harm.
    const std::string file_names[] = {
        upper_name + ".jcl", upper_name + ".JCL", as_written + ".jcl", as_written + ".JCL",
        lower_name + ".jcl", lower_name + ".JCL", lower_name,         upper_name,
    };
    for (const std::string& file_name : file_names) {
        const std::optional<fs::path> resolved = listing->member_file(file_name);
        if (!resolved) continue;
        std::shared_ptr<Procedure> procedure = read_member_file(library_dir / file_name, *resolved, name, budget, failure);
        // read_member_file knows only the last component of the directory path; the library as
        // named in the list replaces it.
        if (failure && *failure) (*failure)->library = library;
        return procedure;
    }
    return nullptr;
}

// For a caller that has a path rather than a name: the file is checked on disk at each call,
// without a directory listing. A path that does not pass is a plain miss, with no failure
// recorded.
std::shared_ptr<Procedure> JCLLIBProcedureLoader::_parse_procedure_file(const fs::path& file_path,
                                                                        std::string_view proc_name,
                                                                        WorkBudget& budget,
                                                                        std::optional<MemberFailure>* failure) const {
    // It must lie inside the directory that holds it, and that directory
    // inside the base.
    const std::optional<fs::path> resolved =
        detail::resolve_library_member(file_path.parent_path(), file_path.filename(), base_path_);
    if (!resolved) return nullptr;
    return read_member_file(file_path, *resolved, proc_name, budget, failure);
}

// Opens `resolved`, the path the directory check was made on; `file_path` serves only the log line
// and the library name. Reading and parsing share one try block, so an I/O error becomes a member
// failure too.
std::shared_ptr<Procedure> JCLLIBProcedureLoader::read_member_file(const fs::path& file_path, const fs::path& resolved,
                                                                   std::string_view proc_name, WorkBudget& budget,
                                                                   std::optional<MemberFailure>* failure) const {
    try {
        return _build_procedure_from_content(_read_file_with_fallback(resolved), proc_name, parse_member_, budget);
    } catch (const std::exception& error) {
        std::optional<MemberFailure> read_failure =
            detail::failure_of(error, proc_name, file_path.parent_path().filename().string(), true);
        // A bare throw passes the original exception on with its own class, so an error that is
        // not the member's fault ends the whole load.
        if (!read_failure) throw;
        LOG.warning("Failed to load procedure %s from %s: %s: %s", repr(proc_name).c_str(), file_path.c_str(),
                    error_class_name(error).c_str(), error.what());
        if (failure) *failure = std::move(read_failure);
        return nullptr;
    }
}

// Maps each directory directly under the base to its sorted, upper-cased member names, without
// parsing any file. Libraries come in name order, those without members are left out, and a
// missing base gives an empty result.
OrderedMap<std::string, std::vector<std::string>> JCLLIBProcedureLoader::list_all_procedures() const {
    OrderedMap<std::string, std::vector<std::string>> result;
    std::error_code ec;
    if (!fs::is_directory(base_path_, ec)) return result;
    for (const fs::directory_entry& library : sorted_entries(base_path_)) {
        // is_directory follows symbolic links, so a linked directory gets this far too; the second
        // test then decides whether it belongs to the base. Member files are treated alike below.
        if (!library.is_directory(ec) || !is_within_directory(library.path(), base_path_)) continue;
        std::vector<std::string> names;
        for (const fs::directory_entry& member : sorted_entries(library.path())) {
            if (!member.is_regular_file(ec) || !is_within_directory(member.path(), library.path())) continue;
            const std::string file_name = member.path().filename().string();
            const std::string_view extension = file_extension(file_name);
            // A file with no extension or with .jcl in any case is a member; "NOTES.txt" is not.
            if (!extension.empty() && !is_jcl_extension(extension)) continue;
            // For "payroll.jcl" the length is 11 - 4 = 7, giving PAYROLL. "A.jcl" and "A.JCL" side
            // by side list A twice, as duplicates are kept.
            names.push_back(text::upper(std::string_view(file_name).substr(0, file_name.size() - extension.size())));
        }
        if (names.empty()) continue;
        std::sort(names.begin(), names.end());
        result.insert_or_assign(library.path().filename().string(), std::move(names));
    }
    return result;
}

// ---- in-memory texts -------------------------------------------------------

std::shared_ptr<const DictProcedureLoader::Texts> DictProcedureLoader::index(
    const OrderedMap<std::string, std::string>& data) {
    // Keys are upper-cased, so "Abc" and "ABC" fall together and the later text wins.
    auto texts = std::make_shared<Texts>();
    for (const auto& [name, content] : data) texts->insert_or_assign(text::upper(name), content);
    return texts;
}

DictProcedureLoader::DictProcedureLoader(const OrderedMap<std::string, std::string>& data,
                                         MemberParser parse_member)
    : DictProcedureLoader(index(data), std::move(parse_member)) {}

// Shares texts already indexed instead of copying them. The pointer must not be null and the keys
// must be upper case, because lookups use the upper-cased name.
DictProcedureLoader::DictProcedureLoader(std::shared_ptr<const Texts> texts, MemberParser parse_member)
    : parse_member_(std::move(parse_member)), _content(std::move(texts)) {}

// Parses a text when it is first asked for and keeps the result by upper-cased name. The library
// list is ignored.
std::shared_ptr<Procedure> DictProcedureLoader::load_procedure(std::string_view name,
                                                               const std::vector<std::string>&, WorkBudget* budget) {
    if (name.empty()) return nullptr;
    std::optional<WorkBudget> own_budget;
    WorkBudget& charged = load_budget(budget, own_budget);
    std::string key = text::upper(name);
    {
        // An answer the call's budget cannot take is parsed again below, to
        // fail as its first parse would have.
        std::lock_guard lock(mutex_);
        if (auto it = _parsed.find(key); it != _parsed.end() && charged.charge_if_fits(it->second.charge))
            return it->second.procedure;
    }
    auto content = _content->find(key);
    if (content == _content->end()) return nullptr;
    const WorkBudget::Totals before = charged.totals();
    std::optional<MemberFailure> failure;
    // Runs without the lock: parsing a member may load further members, and coming back to this
    // loader with the non-recursive mutex held would deadlock.
    std::shared_ptr<Procedure> procedure = _parse_proc_content(content->second, key, charged, &failure);
    std::lock_guard lock(mutex_);
    if (procedure)
        return _parsed.try_emplace(std::move(key), detail::CachedProcedure{procedure, charged.charged_since(before)})
            .first->second.procedure;
    // Kept only for member_failure. load_procedure does not look here, so a text that failed is
    // parsed again, and charged again, the next time it is asked for.
    if (failure) _failed.insert_or_assign(std::move(key), std::move(*failure));
    return nullptr;
}

// Looks up by upper-cased name, unlike the directory loader, because in-memory texts have no file
// spelling to tell apart.
std::optional<MemberFailure> DictProcedureLoader::member_failure(std::string_view name,
                                                                 const std::vector<std::string>&) {
    std::lock_guard lock(mutex_);
    auto failed = _failed.find(text::upper(name));
    return failed == _failed.end() ? std::nullopt : std::optional<MemberFailure>(failed->second);
}

std::shared_ptr<Procedure> DictProcedureLoader::_parse_proc_content(std::string_view content,
                                                                    std::string_view proc_name, WorkBudget& budget,
                                                                    std::optional<MemberFailure>* failure) const {
    try {
        return _build_procedure_from_content(content, proc_name, parse_member_, budget);
    } catch (const std::exception& error) {
        // The empty library makes describe() speak of a procedure text. No file is read here, so a
        // system_error is not the member's failure and passes through.
        std::optional<MemberFailure> read_failure = detail::failure_of(error, proc_name, {}, false);
        if (!read_failure) throw;
        LOG.warning("Failed to parse in-memory procedure %s: %s: %s", repr(proc_name).c_str(),
                    error_class_name(error).c_str(), error.what());
        if (failure) *failure = std::move(read_failure);
        return nullptr;
    }
}

// ---- member parsing --------------------------------------------------------

std::shared_ptr<Procedure> _build_procedure_from_content(std::string_view content, std::string_view proc_name,
                                                         const MemberParser& parse_member) {
    // Without a caller's budget the member gets a fresh one with the caps of a parse, which lasts
    // for this call only.
    WorkBudget budget = detail::parse_budget();
    return _build_procedure_from_content(content, proc_name, parse_member, budget);
}

// Null without an exception means that there is no parser, that the text is a whole job, or that
// it holds neither the wanted procedure nor any step. Errors of the parser pass through to the
// caller.
std::shared_ptr<Procedure> _build_procedure_from_content(std::string_view content, std::string_view proc_name,
                                                         const MemberParser& parse_member, WorkBudget& budget) {
    if (!parse_member) return nullptr;
    const FileType kind = detect_file_type_from_content(content);
    if (kind == FileType::JCL) return nullptr;
    std::string source;
    if (kind == FileType::PROC) {
        source.reserve(DUMMY_JOB_LINE.size() + content.size());
        source.append(DUMMY_JOB_LINE).append(content);
    } else {
        source.assign(content);
    }

    // The parse counts the member's lines in the member and names them after
    // it; what its INCLUDE statements report comes first, then the rest.
    const std::string wanted = text::upper(proc_name);
    std::vector<std::string> warnings;
    std::shared_ptr<Job> job;
    {
        // The inner block closes the nesting level as soon as the parse is done, or when it
        // throws.
        MemberParseScope scope(budget, proc_name);
        job = parse_member(source, LibraryMember{.name = wanted,
                                                 .lines_before = kind == FileType::PROC ? 1 : 0,
                                                 .warnings = &warnings,
                                                 .budget = &budget});
    }
    warnings.insert(warnings.end(), job->warnings.begin(), job->warnings.end());

    // A member may define several procedures; the first whose name matches, ignoring case, is
    // taken. If none matches, the code below falls back to the steps that stand outside any
    // procedure.
    for (const auto& procedure : job->procedures) {
        if (procedure && text::upper(procedure->name) == wanted) {
            procedure->is_external = true;
            procedure->warnings = std::move(warnings);
            // A member without a PROC statement: its OUTPUT statements are the procedure's.
            if (procedure->output_statements.empty()) procedure->output_statements = std::move(job->output_statements);
            return procedure;
        }
    }
    if (job->steps.empty()) return nullptr;
    // A member without a PROC statement: its steps are the procedure's body.
    for_each_execution_step(job->steps, [](const std::shared_ptr<Step>& step) { step->in_procedure_body = true; });
    // The job was parsed only for this member, so its contents are moved out. line_number is 0
    // because there is no PROC statement to point to, and the name stays as the caller wrote it.
    return std::make_shared<Procedure>(Procedure{
        .name = std::string(proc_name),
        .parameters = {},
        .steps = std::move(job->steps),
        .line_number = 0,
        .is_external = true,
        .warnings = std::move(warnings),
        .set_history = std::move(job->set_history),
        .output_statements = std::move(job->output_statements),
    });
}

// ---- the standard chain ----------------------------------------------------

std::shared_ptr<CompositeProcedureLoader> create_default_loader(
    const std::vector<std::shared_ptr<Procedure>>& inline_procedures, const MemberParser& parse_member,
    const std::optional<fs::path>& base_path, bool include_jcllib, bool include_builtins,
    std::shared_ptr<detail::LibraryListings> listings) {
    // The order sets precedence: an in-stream procedure hides a library member of the same name,
    // which hides a built-in one. The in-stream loader must come first, since
    // CompositeProcedureLoader looks for such loaders only at the head of the chain.
    std::vector<std::shared_ptr<ProcedureLoader>> loaders;
    loaders.push_back(std::make_shared<InlineProcedureLoader>(inline_procedures));
    if (include_jcllib)
        loaders.push_back(std::make_shared<JCLLIBProcedureLoader>(base_path, parse_member, std::move(listings)));
    if (include_builtins) loaders.push_back(create_builtin_proc_source(parse_member));
    return std::make_shared<CompositeProcedureLoader>(std::move(loaders));
}

}  // namespace tarnwick
