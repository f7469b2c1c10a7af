#include "tarnwick/model/parse_jcl.hpp"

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
// the procedure libraries.
std::string splice_includes(std::string content, const ParseOptions& options) {
    if (!_has_include_statement(content)) return content;
    const JCLLIBMemberLoader loader(options.proc_base_path);
    return resolve_includes(content, loader, _extract_jcllib_order(content));
}

// Feeds every merged line to one builder in source order and finishes the job.
std::shared_ptr<Job> build_job(std::string_view content) {
    const std::vector<std::string_view> records = text::splitlines(content);
    const std::vector<NumberedLine> lines = ContinuationLineHandler().merge_continuation_lines(records);

    JobBuilder builder;
    for (const auto& [line, line_number] : lines) {
        if (builder.consume_inline_data(line)) continue;
        if (line.starts_with("//*")) {
            builder.handle_comment_line(line, line_number);
        } else if (auto statement = parse_statement(line, line_number)) {
            builder.handle_statement(std::move(*statement), line_number);
        }
    }
    return builder.finish();
}

}  // namespace

std::shared_ptr<Job> parse_jcl(std::string_view content, const ParseOptions& options) {
    const std::string source = splice_includes(text::repair_utf8(content), options);
    std::shared_ptr<Job> job = build_job(source);

    load_external_procedures(*job, options.strict_mode, options.proc_base_path, options.enable_external_procs);
    _resolve_output_refs(job.get());
    resolve_set_symbols(*job);
    // A procedure-only source has no steps of its own; its DD statements
    // belong to the procedures' steps.
    if (options.strict_mode && job->steps.empty() && job->procedures.empty()) enforce_strict_dd_structure(source);
    return job;
}

}  // namespace tarnwick
