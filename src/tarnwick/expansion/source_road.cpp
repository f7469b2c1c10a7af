#include "tarnwick/expansion/source_road.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tarnwick/assembly/job_assembly.hpp"
#include "tarnwick/expansion/call_includes.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/expansion/post_passes.hpp"
#include "tarnwick/expansion/symbol_providers.hpp"
#include "tarnwick/libraries/member_source.hpp"
#include "tarnwick/libraries/proc_source.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/utilities.hpp"
#include "tarnwick/reading/line_joiner.hpp"
#include "tarnwick/reading/statement_reader.hpp"
#include "tarnwick/support/repr.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick::detail {
namespace {

using MemberNamer = CallIncludes::MemberNamer;

// Where one parse, and the parses of the procedure library members it reads,
// find INCLUDE members: the directory loader over the base of the procedure
// libraries, and its answers kept so that each member is looked up and read
// once, however often it is included.
struct IncludeLibraries {
    std::shared_ptr<const JCLLIBMemberLoader> directory;
    CachingMemberLoader members;

    explicit IncludeLibraries(const std::optional<std::filesystem::path>& base)
        : directory(std::make_shared<const JCLLIBMemberLoader>(base)), members(directory) {}
};

// How one text is read.
struct Road {
    std::shared_ptr<const IncludeLibraries> libraries;
    // The procedure library member the text is; null for a job's own text.
    const LibraryMember* member = nullptr;
    // The JCLLIB libraries searched: those of the job that reads a library
    // member or whose in-stream procedure is read again; null for a job's own
    // text, which names its own.
    const std::vector<std::string>* order = nullptr;
    // Set when a procedure is read again for a call.
    const MemberNamer* namer = nullptr;
    // The job's line where the text begins, less one.
    int line_offset = 0;
    // The strictness of the parse that reads the text (for a procedure read
    // again, of the parse that read it first).
    bool strict = false;
    // Receives what the INCLUDE statements report.
    std::vector<std::string>* warnings = nullptr;
    // The budget of the call that reads the text (never null).
    WorkBudget* budget = nullptr;
};

// A procedure whose INCLUDE statements named with a symbol are left for its
// calls: an in-stream one (its text from `begin` to `end`, or to the end of
// the job's text when no PEND ends it; its PROC statement at the job's line
// `first_line`), or a whole library member (`procedure` null).
struct HeldProcedure {
    std::shared_ptr<Procedure> procedure;
    int first_line = 0;
    const char* begin = nullptr;
    const char* end = nullptr;
    std::vector<CallIncludes::Include> includes;
};

// Has `builder` read each JCLLIB library name: its symbols resolved with the
// SET values it holds and the system symbols, those that nothing defines
// reported to the job's warnings, their growth charged to `budget`. A library
// is a data set: a name longer than a data set name can be is reported and
// kept cut short, so that no long value is searched or copied on; a name
// holding a NUL is reported too (no library directory is found for it).
void read_library_names(JobBuilder& builder, WorkBudget& budget) {
    builder.read_library_name = [&builder, &budget](std::string_view name, int line_number) {
        std::string library(name);
        if (name.find('&') != std::string_view::npos) {
            const std::shared_ptr<SystemSymbolProvider> provider = get_default_provider();
            const ScopeLayers layers{
                .set_symbols = &builder.job->set_statements,
                .system_provider = provider.get(),
                .charges = SubstitutionCharges::of_parse(&budget)};
            library = substitute_name(name, layers, line_place(line_number, builder.source_name),
                                      &builder.job->warnings);
        }
        const bool too_long = library.size() > MAX_LIBRARY_NAME && text::cp_length(library) > MAX_LIBRARY_NAME;
        if (!too_long && library.find('\0') == std::string::npos) return library;
        if (too_long) library = cut_short(std::move(library));
        builder.job->warnings.push_back(line_place(line_number, builder.source_name) + ": JCLLIB library " +
                                        repr(library) + " is not a valid library name");
        return library;
    };
}

// Reads one text into a job with one builder, splicing INCLUDE members where
// the builder meets their statements.
class TextReader {
public:
    TextReader(std::string_view source, const Road& road)
        : source_(source), road_(road), splice_(road.strict, road.warnings, *road.budget), builder_(*road.budget) {
        read_library_names(builder_, *road.budget);
        if (road.member && !road.namer) held_.emplace_back();
    }

    std::shared_ptr<Job> read() {
        try {
            read_text(source_, {}, 0);
        } catch (const JCLSyntaxError& error) {
            raise_in_member(error);
        }
        return builder_.finish();
    }

    std::vector<HeldProcedure>& held() { return held_; }

private:
    // Feeds the statements of `text` (the member `member`, "" for the source)
    // at nesting depth `depth` to the builder.
    void read_text(std::string_view text, std::string_view member, int depth) {
        const std::vector<std::string_view> records = text::splitlines(text);
        if (!member.empty()) splice_.count(records.size(), text.size());
        ContinuationLineHandler().for_each_merged_line(
            records,
            [&](std::string_view line, int number) {
                const auto [line_number, source_name] = place(number, member);
                if (builder_.source_name != source_name) builder_.source_name = source_name;
                if (builder_.consume_inline_data(line, line_number)) return;
                if (line.starts_with("//*")) {
                    builder_.handle_comment_line(line, line_number);
                    return;
                }
                std::optional<Statement> statement = parse_statement(line, line_number);
                if (!statement) return;
                if (statement->type == "INCLUDE" && splice(*statement, line_number, source_name, depth)) return;
                if (depth > 0 && (statement->type == "PROC" || statement->type == "PEND")) {
                    procedure_bound_in_member(statement->type, line_number, source_name);
                    return;
                }
                const std::shared_ptr<Procedure> open = builder_.current_procedure;
                builder_.handle_statement(std::move(*statement), line_number);
                if (builder_.current_procedure != open && !road_.member && !road_.namer)
                    note_procedure(open != nullptr, records[static_cast<std::size_t>(number) - 1], line_number);
            },
            [this] { return builder_.reads_statements_as_data(); });
    }

    // Line `number` of the text read now (`member`, "" for the source) as
    // warnings and records name it: a library member's lines after those put
    // in front of it count in the member.
    std::pair<int, std::string_view> place(int number, std::string_view member) const {
        if (!member.empty()) return {number, member};
        if (road_.member && number > road_.member->lines_before)
            return {number - road_.member->lines_before, road_.member->name};
        return {number + road_.line_offset, {}};
    }

    // Splices the member of an INCLUDE statement; false leaves the statement
    // to the builder (member not found, nested too deep, or left for calls).
    bool splice(const Statement& statement, int line_number, std::string_view source_name, int depth) {
        std::string member = text::upper(include_member(statement));
        if (member.empty()) return false;
        const std::string where = line_place(line_number, source_name);
        if (depth >= DEFAULT_INCLUDE_DEPTH) {
            splice_.too_deep(member, where, DEFAULT_INCLUDE_DEPTH);
            return false;
        }
        if (member.find('&') != std::string::npos) {
            std::optional<std::string> named = member_named(member, where);
            if (!named) return false;
            member = std::move(*named);
        }
        member = member_name_as_read(std::move(member));
        if (!is_valid_member_name(member)) {
            // A syntax error is named after its member on its way out.
            splice_.invalid_name(member, where, line_number, false);
            return false;
        }
        const std::vector<std::string>& searched = libraries();
        const std::optional<std::string> text = road_.libraries->members.load_member(member, searched);
        if (!text) {
            // A syntax error is named after its member on its way out.
            splice_.not_found(member, where, line_number, false, searched);
            return false;
        }
        read_text(text::without_eof_mark(*text), member, depth + 1);
        return true;
    }

    // The upper-cased member that an INCLUDE naming `member` (holding "&")
    // reads; nullopt leaves the statement for the procedure's calls.
    std::optional<std::string> member_named(const std::string& member, const std::string& where) {
        const std::vector<SetAssignment>& sets = body_sets();
        if (road_.namer) return text::upper((*road_.namer)(member, where, sets, sets.size()));
        if (road_.member || builder_.current_procedure) {
            held_.back().includes.push_back(
                CallIncludes::Include{.member = member, .where = where, .set_position = sets.size()});
            return std::nullopt;
        }
        return member_with_values(member, set_layers(), where, road_.warnings);
    }

    // The SET assignments of the procedure body read now: those of the open
    // procedure, or of a library member without a PROC statement.
    const std::vector<SetAssignment>& body_sets() const {
        if (builder_.current_procedure) return builder_.current_procedure->set_history;
        if (road_.member && builder_.job) return builder_.job->set_history;
        return no_sets_;
    }

    // Where the in-stream procedures of the job's text begin and end, as the
    // statement of `record` (at `line_number`) opened or closed one: a PEND
    // ends the open procedure after its record, a PROC before its own.
    void note_procedure(bool closed_one, std::string_view record, int line_number) {
        if (closed_one)
            held_.back().end = builder_.current_procedure ? record.data() : record.data() + record.size();
        if (builder_.current_procedure)
            held_.push_back(HeldProcedure{
                .procedure = builder_.current_procedure, .first_line = line_number, .begin = record.data()});
    }

    // A PROC or PEND statement in a spliced INCLUDE member, which z/OS
    // rejects: it opens or closes no procedure. Strict: JCLSyntaxError (named
    // after its member on its way out); else a warning.
    void procedure_bound_in_member(std::string_view type, int line_number, std::string_view member) const {
        const std::string message = std::string(type) + " statement is not allowed in an INCLUDE member";
        if (road_.strict) throw JCLSyntaxError(message, line_number);
        if (road_.warnings) road_.warnings->push_back(line_place(line_number, member) + ": " + message + "; ignored");
    }

    // The libraries searched for the INCLUDE read now: the road's, else those
    // of the JCLLIB statements read so far, else (above them all) those the
    // text's JCLLIB statements name, with the values in force now. Only the
    // libraries that exist are searched: a long JCLLIB list must not multiply
    // the work of every INCLUDE.
    const std::vector<std::string>& libraries() {
        const std::vector<std::string>* order = road_.order;
        if (!order && builder_.job && !builder_.job->jcllib_order.empty()) order = &builder_.job->jcllib_order;
        if (!order) order = &order_written_below();
        if (*order != searched_for_) {
            searched_for_ = *order;
            searched_ = road_.libraries->directory->searched_libraries(*order);
        }
        return searched_;
    }

    const std::vector<std::string>& order_written_below() {
        if (!written_order_) written_order_ = _extract_jcllib_order(source_);
        order_below_.clear();
        for (const std::string& library : *written_order_)
            order_below_.push_back(substitute_name(library, set_layers(), {}, nullptr));
        return order_below_;
    }

    ScopeLayers set_layers() {
        provider_ = get_default_provider();
        return ScopeLayers{.set_symbols = builder_.job ? &builder_.job->set_statements : &no_symbols_,
                           .system_provider = provider_.get(),
                           .charges = SubstitutionCharges::of_parse(road_.budget)};
    }

    // A syntax error of a line that a library member holds, named after the
    // member ("Line 2 of MEMBER: ..."). Called while `error` is being handled.
    [[noreturn]] void raise_in_member(const JCLSyntaxError& error) const {
        if (builder_.source_name.empty()) throw;
        throw JCLSyntaxError(line_place(error.line_number(), builder_.source_name) + ": " + error.message(),
                             error.line_number(), error.column_number());
    }

    std::string_view source_;
    const Road& road_;
    IncludeSplice splice_;
    JobBuilder builder_;
    std::vector<HeldProcedure> held_;
    std::shared_ptr<SystemSymbolProvider> provider_;
    const OrderedMap<std::string, std::string> no_symbols_;
    const std::vector<SetAssignment> no_sets_;
    std::optional<std::vector<std::string>> written_order_;
    std::vector<std::string> order_below_;
    std::vector<std::string> searched_for_;
    std::vector<std::string> searched_;
};

std::shared_ptr<Job> read_road(std::string_view content, const RoadOptions& options, const Road& road,
                               WorkBudget& budget);

// How the procedure loaders parse a library member: the whole road again, not
// strict, over the same libraries. An INCLUDE in a procedure is searched for
// in the JCLLIB libraries of the job that calls it; `namer`, when given, names
// the members of a call and must outlive the parses.
MemberParser member_parser(std::shared_ptr<const IncludeLibraries> libraries, std::vector<std::string> order,
                           const MemberNamer* namer = nullptr) {
    return [libraries = std::move(libraries), order = std::move(order), namer](std::string_view content,
                                                                               const LibraryMember& member) {
        if (!member.budget) throw std::invalid_argument("a library member is read with the budget of its call");
        return read_road(content, RoadOptions{.proc_base_path = libraries->directory->base()},
                         Road{.libraries = libraries, .member = &member, .order = &order, .namer = namer},
                         *member.budget);
    };
}

// An in-stream procedure read again from its text (`first_line` the job's
// line of its PROC statement), with the members a call names, as strictly as
// the parse of its job read it.
std::shared_ptr<Procedure> read_in_stream_procedure(std::string_view text, int first_line,
                                                    const std::shared_ptr<const IncludeLibraries>& libraries,
                                                    const std::vector<std::string>& order, bool strict,
                                                    const MemberNamer& namer, WorkBudget& budget) {
    std::vector<std::string> warnings;
    const Road road{.libraries = libraries,
                    .order = &order,
                    .namer = &namer,
                    .line_offset = first_line - 1,
                    .strict = strict,
                    .warnings = &warnings,
                    .budget = &budget};
    std::shared_ptr<Job> job = TextReader(text, road).read();
    if (job->procedures.empty()) return nullptr;
    std::shared_ptr<Procedure> procedure = job->procedures.front();
    procedure->warnings = std::move(warnings);
    return procedure;
}

// Gives the in-stream procedures of `job` their INCLUDE statements left for
// the calls, read again from their text in `source` as strictly as `strict`
// (the parse's strictness).
void hold_in_stream_includes(Job& job, std::string_view source, std::vector<HeldProcedure>& held,
                             const std::shared_ptr<const IncludeLibraries>& libraries, bool strict) {
    for (auto& procedure : held) {
        if (procedure.includes.empty() || !procedure.procedure) continue;
        auto includes = std::make_shared<CallIncludes>();
        includes->includes = std::move(procedure.includes);
        const char* end = procedure.end ? procedure.end : source.data() + source.size();
        includes->read_with = [text = std::string(procedure.begin, end), first_line = procedure.first_line,
                               libraries, order = job.jcllib_order, strict](const MemberNamer& namer,
                                                                            WorkBudget& budget) {
            return read_in_stream_procedure(text, first_line, libraries, order, strict, namer, budget);
        };
        procedure.procedure->call_includes = std::move(includes);
    }
}

// Gives the procedures of a library member's `job` its INCLUDE statements
// left for the calls: the member is read again, as the loaders read it, with
// the members a call names. A member without a PROC statement has its steps
// made the procedure of its name here, which the loader then answers.
void hold_member_includes(Job& job, std::string_view content, std::vector<HeldProcedure>& held, const Road& road) {
    if (held.empty() || held.front().includes.empty()) return;
    auto includes = std::make_shared<CallIncludes>();
    includes->includes = std::move(held.front().includes);
    // The member's own text, without the lines put in front of it.
    std::string_view member_text = content;
    for (int i = 0; i < road.member->lines_before; ++i)
        member_text.remove_prefix(std::min(member_text.size(), member_text.find('\n') + 1));
    includes->read_with = [text = std::string(member_text), name = std::string(road.member->name),
                           libraries = road.libraries, order = *road.order](const MemberNamer& namer, WorkBudget& budget) {
        return _build_procedure_from_content(text, name, member_parser(libraries, order, &namer), budget);
    };
    if (job.procedures.empty() && !job.steps.empty())
        job.add_procedure(std::make_shared<Procedure>(Procedure{.name = std::string(road.member->name),
                                                                .steps = std::move(job.steps),
                                                                .line_number = 0,
                                                                .set_history = std::move(job.set_history)}));
    for (const auto& procedure : job.procedures) procedure->call_includes = includes;
}

// The road of one text. A library member (`road.member` set) searches the
// libraries `road.order` of the job that reads it for its INCLUDE members and
// reports their problems to member->warnings; a job's own text searches the
// libraries that its JCLLIB statements name, and its problems are the job's
// first warnings.
std::shared_ptr<Job> read_road(std::string_view content, const RoadOptions& options, const Road& road,
                               WorkBudget& budget) {
    // The text is copied only when it must be repaired into UTF-8.
    std::string repaired;
    std::string_view source = content;
    if (!text::is_valid_utf8(source)) {
        repaired = text::repair_utf8(source);
        source = repaired;
    }
    source = text::without_eof_mark(source);
    std::vector<std::string> include_warnings;
    Road text_road = road;
    text_road.budget = &budget;
    text_road.strict = options.strict_mode;
    text_road.warnings = road.member ? road.member->warnings : &include_warnings;
    TextReader reader(source, text_road);
    std::shared_ptr<Job> job = reader.read();
    job->warnings.insert(job->warnings.begin(), std::make_move_iterator(include_warnings.begin()),
                         std::make_move_iterator(include_warnings.end()));
    if (road.member)
        hold_member_includes(*job, source, reader.held(), road);
    else
        hold_in_stream_includes(*job, source, reader.held(), road.libraries, options.strict_mode);
    job->_member_parser = member_parser(road.libraries, road.member ? *road.order : job->jcllib_order);

    // Every pass reads the statements as substituted: the procedures that the
    // steps call, then OUTPUT references. The override DDs of a call whose
    // procedure is available stay as written for its expansion.
    resolve_set_symbols_in_steps(*job, budget);
    load_external_procedures(*job, options.strict_mode, options.proc_base_path, options.enable_external_procs,
                             road.libraries->directory->listings(), &budget);
    resolve_set_symbols_in_dds(*job, budget);
    _resolve_output_refs(job.get());
    // A procedure-only source has no steps of its own; its DD statements
    // belong to the procedures' steps.
    if (options.strict_mode && job->steps.empty() && job->procedures.empty()) enforce_strict_dd_structure(source);
    return job;
}

}  // namespace

std::shared_ptr<Job> read_source_road(std::string_view content, const RoadOptions& options, WorkBudget& budget) {
    std::shared_ptr<Job> job = read_road(
        content, options, Road{.libraries = std::make_shared<const IncludeLibraries>(options.proc_base_path)}, budget);
    mask_secret_warnings(*job, budget);
    return job;
}

}  // namespace tarnwick::detail
