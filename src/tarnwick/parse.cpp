#include "tarnwick/parse.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "tarnwick/assembly/job_assembly.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/expansion/post_passes.hpp"
#include "tarnwick/expansion/symbol_providers.hpp"
#include "tarnwick/libraries/member_source.hpp"
#include "tarnwick/libraries/proc_source.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/utilities.hpp"
#include "tarnwick/reading/line_joiner.hpp"
#include "tarnwick/reading/statement_reader.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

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

// The member that a call's values name for each INCLUDE member name of its
// procedure that holds a symbol, by that name as written.
using CallMembers = std::map<std::string, std::string, std::less<>>;

// How one text has its INCLUDE statements spliced.
struct IncludeRequest {
    const IncludeLibraries& libraries;
    // The JCLLIB libraries searched by a library member or a procedure read
    // again for a call; null for a job's own text, which names its own.
    const std::vector<std::string>* order = nullptr;
    bool strict = false;
    std::vector<std::string>* warnings = nullptr;
    // The library member the text is, or null for a job's own text.
    const LibraryMember* member = nullptr;
    // Set when a procedure is read again for a call.
    const CallMembers* call_members = nullptr;
    // The line of the job where the text begins, less one.
    int line_offset = 0;
};

// Has `builder` resolve the symbols of JCLLIB library names with the SET
// values it holds and the system symbols, reporting to the job's warnings
// those that nothing defines when `report`.
void resolve_library_symbols(JobBuilder& builder, bool report) {
    builder.resolve_library_symbols = [&builder, report](std::string_view name, int line_number) {
        const std::shared_ptr<SystemSymbolProvider> provider = get_default_provider();
        const detail::ScopeLayers layers{.set_symbols = &builder.job->set_statements,
                                         .system_provider = provider.get()};
        return detail::substitute_name(name, layers, detail::line_place(line_number, builder.source_name),
                                       report ? &builder.job->warnings : nullptr);
    };
}

// Whether a record may be a SET, JCLLIB, PROC or PEND statement: a "//"
// record that holds one of these words in any case. Most records are not, and
// are passed over without being read as statements.
bool may_set_or_hold(std::string_view record) {
    static constexpr std::string_view WORDS[] = {"SET", "JCLLIB", "PROC", "PEND"};
    if (!record.starts_with("//") || record.starts_with("//*")) return false;
    for (std::size_t i = 2; i < record.size(); ++i) {
        const char c = static_cast<char>(record[i] & ~0x20);
        if (c != 'S' && c != 'J' && c != 'P') continue;
        for (std::string_view word : WORDS)
            if (text::starts_with_ci_ascii(record.substr(i), word)) return true;
    }
    return false;
}

// The symbols of INCLUDE member names, read as the splice goes.
//   A job's own text: SET and JCLLIB statements are read as the splice keeps
//   them, by a builder of their own, so that the values are those the job's
//   builder will hold there; an INCLUDE takes the values in force where it
//   stands, and searches the libraries of the JCLLIB statements above it (or,
//   above them all, those of the text's JCLLIB statements as written). An
//   INCLUDE inside an in-stream procedure is left for the procedure's calls.
//   A procedure library member: every INCLUDE named with a symbol is left for
//   the calls. A procedure read again for a call: the call's members.
class SpliceSymbols final : public IncludeSymbols {
public:
    // A procedure whose INCLUDE statements named with a symbol are left for
    // its calls: an in-stream one (its PROC statement at `first_line` of the
    // job's text, its text from `begin` to `end`, or to the end of the text
    // when no PEND ends it) or a whole library member.
    struct HeldProcedure {
        int first_line = 0;
        const char* begin = nullptr;
        const char* end = nullptr;
        std::vector<CallIncludes::Include> includes;
    };

    SpliceSymbols(const IncludeRequest& request, std::string_view source) : request_(request), source_(source) {
        if (request.member && !request.call_members) held_.emplace_back();
        if (request.order) return;
        scratch_.handle_statement(Statement{.type = "JOB", .name = {}, .parameters = {}, .line_number = 0, .warnings = {}},
                                  0);
        resolve_library_symbols(scratch_, false);
    }

    void line_kept(std::string_view line, int line_number, std::string_view source_name) override {
        // Only a job's own text sets the values its INCLUDE statements take.
        if (request_.order) return;
        std::string_view record = line;
        while (record.ends_with('\n') || record.ends_with('\r')) record.remove_suffix(1);
        if (!pending_.empty()) {
            if (record.starts_with("//*")) return;
            if (ContinuationLineHandler().is_continuation_line(record, pending_.back())) {
                pending_.emplace_back(record);
                return;
            }
            flush();
        }
        if (!may_set_or_hold(record)) return;
        const std::optional<std::string_view> operation = detail::statement_operation(record);
        if (!operation) return;
        if (*operation == "SET" || *operation == "JCLLIB") pending_.emplace_back(record);
        if (!source_name.empty()) return;
        if (*operation == "PROC") {
            if (in_procedure_) held_.back().end = line.data();
            held_.push_back(HeldProcedure{.first_line = line_number + request_.line_offset, .begin = line.data()});
            in_procedure_ = true;
        } else if (*operation == "PEND" && in_procedure_) {
            held_.back().end = line.data() + line.size();
            in_procedure_ = false;
        }
    }

    std::optional<std::string> member_named(const std::string& member, const std::string& where) override {
        if (request_.call_members) {
            const auto found = request_.call_members->find(member);
            return found != request_.call_members->end() ? found->second : member;
        }
        if (request_.member || in_procedure_) {
            held_.back().includes.push_back(CallIncludes::Include{.member = member, .where = where});
            return std::nullopt;
        }
        flush();
        return text::upper(detail::substitute_name(member, set_layers(), where, request_.warnings));
    }

    const std::vector<std::string>& libraries() override {
        flush();
        const std::vector<std::string>* order = request_.order;
        if (!order && !scratch_.job->jcllib_order.empty()) order = &scratch_.job->jcllib_order;
        if (!order) order = &order_written_below();
        if (*order != searched_for_) {
            searched_for_ = *order;
            searched_ = request_.libraries.directory->searched_libraries(*order);
        }
        return searched_;
    }

    std::vector<HeldProcedure>& held() { return held_; }

private:
    // Hands the SET or JCLLIB statement whose records are pending to the
    // builder of the values. A statement that does not parse is left to the
    // job's builder to report.
    void flush() {
        if (pending_.empty()) return;
        const std::vector<std::string_view> records(pending_.begin(), pending_.end());
        try {
            for (auto& [line, number] : ContinuationLineHandler().merge_continuation_lines(records))
                if (auto statement = parse_statement(line, number)) scratch_.handle_statement(std::move(*statement), number);
        } catch (const JCLError&) {
        }
        pending_.clear();
    }

    detail::ScopeLayers set_layers() {
        provider_ = get_default_provider();
        return detail::ScopeLayers{.set_symbols = &scratch_.job->set_statements, .system_provider = provider_.get()};
    }

    // The libraries of the text's JCLLIB statements as written, with the
    // values in force now: searched by an INCLUDE above them all.
    const std::vector<std::string>& order_written_below() {
        if (!written_order_) written_order_ = _extract_jcllib_order(source_);
        order_below_.clear();
        for (const std::string& library : *written_order_)
            order_below_.push_back(detail::substitute_name(library, set_layers(), {}, nullptr));
        return order_below_;
    }

    const IncludeRequest& request_;
    std::string_view source_;
    JobBuilder scratch_;
    std::vector<std::string> pending_;
    bool in_procedure_ = false;
    std::vector<HeldProcedure> held_;
    std::shared_ptr<SystemSymbolProvider> provider_;
    std::optional<std::vector<std::string>> written_order_;
    std::vector<std::string> order_below_;
    std::vector<std::string> searched_for_;
    std::vector<std::string> searched_;
};

// The text with every INCLUDE member found spliced in, or nullopt when it
// holds no INCLUDE statement. `spans` receives where the lines of the new
// text come from.
std::optional<std::string> splice_includes(std::string_view content, const IncludeRequest& request,
                                           SpliceSymbols& symbols, std::vector<SourceSpan>& spans) {
    if (!_has_include_statement(content)) return std::nullopt;
    // Only the libraries that exist are searched: a long JCLLIB list must not
    // multiply the work of every INCLUDE.
    IncludeOptions options{.source_spans = &spans,
                           .warnings = request.warnings,
                           .strict = request.strict,
                           .line_offset = request.line_offset,
                           .symbols = &symbols};
    if (request.member) {
        options.text_name = request.member->name;
        options.lines_before = request.member->lines_before;
    }
    return resolve_includes(content, request.libraries.members, {}, options);
}

// Maps the lines of a spliced text, asked in increasing order, to their line
// in the job or member they come from; without spans every line is the
// job's, `offset` lines on.
class SourceLines {
public:
    SourceLines(const std::vector<SourceSpan>& spans, int offset) : spans_(spans), offset_(offset) {}

    // The source line of spliced line `line`; `builder` is told its source.
    int locate(int line, JobBuilder& builder) {
        if (spans_.empty()) return line + offset_;
        const auto spliced = static_cast<std::size_t>(line);
        while (next_ < spans_.size() && spans_[next_].first_line <= spliced) ++next_;
        const SourceSpan& span = spans_[next_ - 1];
        if (builder.source_name != span.source_name) builder.source_name = span.source_name;
        return span.source_line + static_cast<int>(spliced - span.first_line);
    }

private:
    const std::vector<SourceSpan>& spans_;
    const int offset_;
    std::size_t next_ = 0;
};

// A syntax error of a line that a library member holds, named after the
// member ("Line 2 of MEMBER: ..."), with its line counted in the member: the
// INCLUDE member the line comes from, else the procedure member being read
// (`member`, less the lines put in front of it). A line of a job's own text
// keeps its error as raised. Called while `error` is being handled.
[[noreturn]] void raise_in_member(const JCLSyntaxError& error, std::string_view source_name,
                                  const LibraryMember* member) {
    if (source_name.empty() && !member) throw;
    const int line = source_name.empty() ? error.line_number() - member->lines_before : error.line_number();
    const std::string_view name = source_name.empty() ? member->name : source_name;
    throw JCLSyntaxError(detail::line_place(line, name) + ": " + error.message(), line, error.column_number());
}

// Feeds every merged line to one builder in source order and finishes the job.
std::shared_ptr<Job> build_job(std::string_view content, const std::vector<SourceSpan>& spans,
                               const LibraryMember* member, int line_offset = 0) {
    const std::vector<std::string_view> records = text::splitlines(content);
    JobBuilder builder;
    resolve_library_symbols(builder, true);
    SourceLines sources(spans, line_offset);
    try {
        ContinuationLineHandler().for_each_merged_line(
            records,
            [&builder, &sources](std::string_view line, int spliced_line) {
                const int line_number = sources.locate(spliced_line, builder);
                if (builder.consume_inline_data(line, line_number)) return;
                if (line.starts_with("//*")) {
                    builder.handle_comment_line(line, line_number);
                } else if (auto statement = parse_statement(line, line_number)) {
                    builder.handle_statement(std::move(*statement), line_number);
                }
            },
            [&builder] { return builder.reads_statements_as_data(); });
    } catch (const JCLSyntaxError& error) {
        raise_in_member(error, builder.source_name, member);
    }
    return builder.finish();
}

// Where the road of one text reads: the libraries, and for a procedure
// library member the member, the JCLLIB libraries of the job that reads it
// and, when it is read again for a call, the call's members.
struct Road {
    std::shared_ptr<const IncludeLibraries> libraries;
    const LibraryMember* member = nullptr;
    const std::vector<std::string>* member_order = nullptr;
    const CallMembers* call_members = nullptr;
};

std::shared_ptr<Job> parse_road(std::string_view content, const ParseOptions& options, const Road& road);

// How the procedure loaders parse a library member: the whole road again, not
// strict, over the same libraries. An INCLUDE in a procedure is searched for
// in the JCLLIB libraries of the job that calls it.
MemberParser member_parser(std::shared_ptr<const IncludeLibraries> libraries, std::vector<std::string> order,
                           std::optional<CallMembers> call_members = std::nullopt) {
    return [libraries = std::move(libraries), order = std::move(order), call_members = std::move(call_members)](
               std::string_view content, const LibraryMember& member) {
        return parse_road(content, ParseOptions{.proc_base_path = libraries->directory->base()},
                          Road{.libraries = libraries,
                               .member = &member,
                               .member_order = &order,
                               .call_members = call_members ? &*call_members : nullptr});
    };
}

// The members a call names, by the member names of `includes` as written.
CallMembers call_members_of(const std::vector<CallIncludes::Include>& includes,
                            const std::vector<std::string>& members) {
    CallMembers named;
    for (std::size_t i = 0; i < includes.size() && i < members.size(); ++i)
        named.emplace(includes[i].member, members[i]);
    return named;
}

// An in-stream procedure read again from its text (`first_line` the job's
// line of its PROC statement), with the members a call names.
std::shared_ptr<Procedure> read_in_stream_procedure(std::string_view text, int first_line,
                                                    const IncludeLibraries& libraries,
                                                    const std::vector<std::string>& order,
                                                    const CallMembers& members) {
    std::vector<std::string> warnings;
    const IncludeRequest request{.libraries = libraries,
                                 .order = &order,
                                 .warnings = &warnings,
                                 .call_members = &members,
                                 .line_offset = first_line - 1};
    SpliceSymbols symbols(request, text);
    std::vector<SourceSpan> spans;
    const std::optional<std::string> spliced = splice_includes(text, request, symbols, spans);
    std::shared_ptr<Job> job = build_job(spliced ? std::string_view(*spliced) : text, spans, nullptr, first_line - 1);
    if (job->procedures.empty()) return nullptr;
    std::shared_ptr<Procedure> procedure = job->procedures.front();
    procedure->warnings = std::move(warnings);
    return procedure;
}

// Gives the in-stream procedures of `job` that `symbols` holds their
// INCLUDE statements left for the calls, read again from their text.
void hold_in_stream_includes(Job& job, std::string_view source, SpliceSymbols& symbols,
                             const std::shared_ptr<const IncludeLibraries>& libraries) {
    for (auto& held : symbols.held()) {
        if (held.includes.empty()) continue;
        auto includes = std::make_shared<CallIncludes>();
        includes->includes = std::move(held.includes);
        const char* end = held.end ? held.end : source.data() + source.size();
        includes->read_with = [text = std::string(held.begin, end), first_line = held.first_line, libraries,
                               order = job.jcllib_order,
                               includes = includes.get()](const std::vector<std::string>& members) {
            return read_in_stream_procedure(text, first_line, *libraries, order,
                                            call_members_of(includes->includes, members));
        };
        for (const auto& procedure : job.procedures)
            if (procedure->line_number == held.first_line && !procedure->is_external) procedure->call_includes = includes;
    }
}

// Gives the procedures of a library member's `job` its INCLUDE statements
// left for the calls: the member is read again, as the loaders read it, with
// the members a call names. A member without a PROC statement has its steps
// made the procedure of its name here, which the loader then answers.
void hold_member_includes(Job& job, std::string_view content, SpliceSymbols& symbols, const Road& road) {
    if (symbols.held().empty() || symbols.held().front().includes.empty()) return;
    auto includes = std::make_shared<CallIncludes>();
    includes->includes = std::move(symbols.held().front().includes);
    // The member's own text, without the lines put in front of it.
    std::string_view member_text = content;
    for (int i = 0; i < road.member->lines_before; ++i)
        member_text.remove_prefix(std::min(member_text.size(), member_text.find('\n') + 1));
    includes->read_with = [text = std::string(member_text), name = std::string(road.member->name),
                           libraries = road.libraries, order = *road.member_order,
                           includes = includes.get()](const std::vector<std::string>& members) {
        return _build_procedure_from_content(
            text, name, member_parser(libraries, order, call_members_of(includes->includes, members)));
    };
    if (job.procedures.empty() && !job.steps.empty())
        job.add_procedure(std::make_shared<Procedure>(Procedure{.name = std::string(road.member->name),
                                                                .steps = std::move(job.steps),
                                                                .line_number = road.member->lines_before}));
    for (const auto& procedure : job.procedures) procedure->call_includes = includes;
}

// The road of one text. A library member (`road.member` set) searches the
// libraries `road.member_order` of the job that reads it for its INCLUDE
// members and reports their problems to member->warnings; a job's own text
// searches the libraries that its JCLLIB statements name, and its problems
// are the job's first warnings.
std::shared_ptr<Job> parse_road(std::string_view content, const ParseOptions& options, const Road& road) {
    // The text is copied only when it must change: repaired into UTF-8 or
    // with INCLUDE members spliced in.
    std::string repaired;
    std::string_view source = content;
    if (!text::is_valid_utf8(source)) {
        repaired = text::repair_utf8(source);
        source = repaired;
    }
    source = text::without_eof_mark(source);
    std::vector<SourceSpan> spans;
    std::vector<std::string> include_warnings;
    const LibraryMember* member = road.member;
    const IncludeRequest request{.libraries = *road.libraries,
                                 .order = member ? road.member_order : nullptr,
                                 .strict = options.strict_mode,
                                 .warnings = member ? member->warnings : &include_warnings,
                                 .member = member,
                                 .call_members = road.call_members};
    SpliceSymbols symbols(request, source);
    const std::optional<std::string> spliced = splice_includes(source, request, symbols, spans);
    std::shared_ptr<Job> job = build_job(spliced ? std::string_view(*spliced) : source, spans, member);
    job->warnings.insert(job->warnings.begin(), std::make_move_iterator(include_warnings.begin()),
                         std::make_move_iterator(include_warnings.end()));
    if (member)
        hold_member_includes(*job, source, symbols, road);
    else
        hold_in_stream_includes(*job, source, symbols, road.libraries);
    job->_member_parser = member_parser(road.libraries, member ? *road.member_order : job->jcllib_order);

    load_external_procedures(*job, options.strict_mode, options.proc_base_path, options.enable_external_procs,
                             road.libraries->directory->listings());
    _resolve_output_refs(job.get());
    resolve_set_symbols(*job);
    // A procedure-only source has no steps of its own; its DD statements
    // belong to the procedures' steps.
    if (options.strict_mode && job->steps.empty() && job->procedures.empty())
        enforce_strict_dd_structure(spliced ? std::string_view(*spliced) : source);
    return job;
}

}  // namespace

// Whatever the input, running out of memory is a typed error, never a
// std::bad_alloc the caller must know of.
std::shared_ptr<Job> parse_jcl(std::string_view content, const ParseOptions& options) {
    // The job and the library members read while it is parsed share one model budget.
    const detail::ModelBudgetScope model_budget;
    try {
        return parse_road(content, options,
                          Road{.libraries = std::make_shared<const IncludeLibraries>(options.proc_base_path)});
    } catch (const std::bad_alloc&) {
        throw JCLStructureError("Not enough memory to parse the job");
    }
}

}  // namespace tarnwick
