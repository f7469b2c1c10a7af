#include "tarnwick/parse.hpp"

#include <new>
#include <optional>
#include <string>
#include <vector>

#include "tarnwick/assembly/job_assembly.hpp"
#include "tarnwick/expansion/post_passes.hpp"
#include "tarnwick/libraries/member_source.hpp"
#include "tarnwick/model/errors.hpp"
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

// How one text has its INCLUDE statements spliced.
struct IncludeRequest {
    const IncludeLibraries& libraries;
    // The JCLLIB libraries searched, as written.
    const std::vector<std::string>& order;
    bool strict = false;
    std::vector<std::string>* warnings = nullptr;
    // The library member the text is, or null for a job's own text.
    const LibraryMember* member = nullptr;
};

// The text with every INCLUDE member found spliced in, or nullopt when it
// holds no INCLUDE statement. `spans` receives where the lines of the new
// text come from.
std::optional<std::string> splice_includes(std::string_view content, const IncludeRequest& request,
                                           std::vector<SourceSpan>& spans) {
    if (!_has_include_statement(content)) return std::nullopt;
    // Only the libraries that exist are searched: a long JCLLIB list must not
    // multiply the work of every INCLUDE.
    IncludeOptions options{.source_spans = &spans, .warnings = request.warnings, .strict = request.strict};
    if (request.member) {
        options.text_name = request.member->name;
        options.lines_before = request.member->lines_before;
    }
    return resolve_includes(content, request.libraries.members,
                            request.libraries.directory->searched_libraries(request.order), options);
}

// Maps the lines of a spliced text, asked in increasing order, to their line
// in the job or member they come from; without spans every line is the job's.
class SourceLines {
public:
    explicit SourceLines(const std::vector<SourceSpan>& spans) : spans_(spans) {}

    // The source line of spliced line `line`; `builder` is told its source.
    int locate(int line, JobBuilder& builder) {
        if (spans_.empty()) return line;
        const auto spliced = static_cast<std::size_t>(line);
        while (next_ < spans_.size() && spans_[next_].first_line <= spliced) ++next_;
        const SourceSpan& span = spans_[next_ - 1];
        if (builder.source_name != span.source_name) builder.source_name = span.source_name;
        return span.source_line + static_cast<int>(spliced - span.first_line);
    }

private:
    const std::vector<SourceSpan>& spans_;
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
    throw JCLSyntaxError("Line " + std::to_string(line) + " of " + std::string(name) + ": " + error.message(), line,
                         error.column_number());
}

// Feeds every merged line to one builder in source order and finishes the job.
std::shared_ptr<Job> build_job(std::string_view content, const std::vector<SourceSpan>& spans,
                               const LibraryMember* member) {
    const std::vector<std::string_view> records = text::splitlines(content);
    JobBuilder builder;
    SourceLines sources(spans);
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

std::shared_ptr<Job> parse_road(std::string_view content, const ParseOptions& options,
                                const std::shared_ptr<const IncludeLibraries>& libraries,
                                const LibraryMember* member, const std::vector<std::string>* member_order);

// How the procedure loaders parse a library member: the whole road again, not
// strict, over the same libraries. An INCLUDE in a procedure is searched for
// in the JCLLIB libraries of the job that calls it.
MemberParser member_parser(std::shared_ptr<const IncludeLibraries> libraries, std::vector<std::string> order) {
    return [libraries = std::move(libraries), order = std::move(order)](std::string_view content,
                                                                       const LibraryMember& member) {
        return parse_road(content, ParseOptions{.proc_base_path = libraries->directory->base()}, libraries, &member,
                          &order);
    };
}

// The road of one text. A library member (`member` set) searches the
// libraries `member_order` of the job that reads it for its INCLUDE members
// and reports their problems to member->warnings; a job's own text searches
// the libraries that its JCLLIB statements name, and its problems are the
// job's first warnings.
std::shared_ptr<Job> parse_road(std::string_view content, const ParseOptions& options,
                                const std::shared_ptr<const IncludeLibraries>& libraries,
                                const LibraryMember* member, const std::vector<std::string>* member_order) {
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
    const std::vector<std::string> own_order = member ? std::vector<std::string>{} : _extract_jcllib_order(source);
    const IncludeRequest request{.libraries = *libraries,
                                 .order = member ? *member_order : own_order,
                                 .strict = options.strict_mode,
                                 .warnings = member ? member->warnings : &include_warnings,
                                 .member = member};
    const std::optional<std::string> spliced = splice_includes(source, request, spans);
    if (spliced) source = *spliced;
    std::shared_ptr<Job> job = build_job(source, spans, member);
    job->warnings.insert(job->warnings.begin(), std::make_move_iterator(include_warnings.begin()),
                         std::make_move_iterator(include_warnings.end()));
    job->_member_parser = member_parser(libraries, member ? *member_order : job->jcllib_order);

    load_external_procedures(*job, options.strict_mode, options.proc_base_path, options.enable_external_procs,
                             libraries->directory->listings());
    _resolve_output_refs(job.get());
    resolve_set_symbols(*job);
    // A procedure-only source has no steps of its own; its DD statements
    // belong to the procedures' steps.
    if (options.strict_mode && job->steps.empty() && job->procedures.empty()) enforce_strict_dd_structure(source);
    return job;
}

}  // namespace

// Whatever the input, running out of memory is a typed error, never a
// std::bad_alloc the caller must know of.
std::shared_ptr<Job> parse_jcl(std::string_view content, const ParseOptions& options) {
    // The job and the library members read while it is parsed share one model budget.
    const detail::ModelBudgetScope model_budget;
    try {
        return parse_road(content, options, std::make_shared<const IncludeLibraries>(options.proc_base_path),
                          nullptr, nullptr);
    } catch (const std::bad_alloc&) {
        throw JCLStructureError("Not enough memory to parse the job");
    }
}

}  // namespace tarnwick
