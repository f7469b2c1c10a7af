#pragma once
// The parse entry point. The road of one source (expansion/source_road):
//   1. continuation records are merged into logical statements;
//   2. each merged line goes to the job builder: in-stream data first, then
//      comment lines, then parsed statements; an INCLUDE statement has its
//      member, found in the JCLLIB libraries named above it, read there by
//      the same builder (records of in-stream data are never statements);
//   3. finish() builds the Job;
//   4. the member parser (this road again, not strict) is recorded on the Job
//      for the procedure sources built for it;
//   5. post-parse passes, each on the substituted job: SET symbols are
//      substituted, the procedures the steps call loaded and OUTPUT
//      references resolved; in strict mode a source without steps or
//      procedures gets the DD structure check.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick/assembly/job_assembly.hpp"
#include "tarnwick/model/job_model.hpp"

namespace tarnwick {

struct ParseOptions {
    bool strict_mode = false;
    // Base directory of the procedure and INCLUDE libraries; unset means
    // JCL_PROCLIB_PATH, else the working directory. An empty path is the
    // working directory, as ".".
    std::optional<std::filesystem::path> proc_base_path;
    bool enable_external_procs = true;
    // Cap on the model that the parse and the library members it reads
    // build (see MAX_PARSED_MODEL_SIZE).
    std::size_t max_parsed_model_size = MAX_PARSED_MODEL_SIZE;
};

std::shared_ptr<Job> parse_jcl(std::string_view content, const ParseOptions& options = {});
inline std::shared_ptr<Job> parse_jcl(std::string_view content, bool strict_mode) {
    ParseOptions options;
    options.strict_mode = strict_mode;
    return parse_jcl(content, options);
}

}  // namespace tarnwick
