#include "tarnwick/parse.hpp"

#include <optional>
#include <string>
#include <vector>

#include "tarnwick/assembly/job_assembly.hpp"
#include "tarnwick/expansion/post_passes.hpp"
#include "tarnwick/libraries/member_source.hpp"
#include "tarnwick/reading/line_joiner.hpp"
#include "tarnwick/reading/statement_reader.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

// The text with every INCLUDE member that the JCLLIB libraries (or the base
// itself) hold spliced in; the member directories hang under the same base as
// the procedure libraries. Only then is a new text made.
// `spans` receives where the lines of the new text come from.
std::optional<std::string> splice_includes(std::string_view content, const ParseOptions& options,
                                           std::vector<SourceSpan>& spans) {
    if (!_has_include_statement(content)) return std::nullopt;
    const JCLLIBMemberLoader loader(options.proc_base_path);
    // Only the libraries that exist are searched: a long JCLLIB list must not
    // multiply the work of every INCLUDE.
    return resolve_includes(content, loader, loader.searched_libraries(_extract_jcllib_order(content)),
                            {.source_spans = &spans});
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

// Feeds every merged line to one builder in source order and finishes the job.
std::shared_ptr<Job> build_job(std::string_view content, const std::vector<SourceSpan>& spans) {
    const std::vector<std::string_view> records = text::splitlines(content);
    JobBuilder builder;
    SourceLines sources(spans);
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
    return builder.finish();
}

// How the procedure loaders parse a library member: the whole road again, not
// strict, with the default options.
std::shared_ptr<Job> parse_member(std::string_view content) { return parse_jcl(content); }

}  // namespace

std::shared_ptr<Job> parse_jcl(std::string_view content, const ParseOptions& options) {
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
    const std::optional<std::string> spliced = splice_includes(source, options, spans);
    if (spliced) source = *spliced;
    std::shared_ptr<Job> job = build_job(source, spans);
    job->_member_parser = parse_member;

    load_external_procedures(*job, options.strict_mode, options.proc_base_path, options.enable_external_procs);
    _resolve_output_refs(job.get());
    resolve_set_symbols(*job);
    // A procedure-only source has no steps of its own; its DD statements
    // belong to the procedures' steps.
    if (options.strict_mode && job->steps.empty() && job->procedures.empty()) enforce_strict_dd_structure(source);
    return job;
}

}  // namespace tarnwick
