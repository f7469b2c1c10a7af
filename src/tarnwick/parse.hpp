#pragma once
// The parse entry point. The road of one source:
//   1. INCLUDE pre-pass: when the text holds an INCLUDE statement, members are
//      spliced in from the JCLLIB libraries it names (resolve_includes);
//   2. continuation records are merged into logical statements;
//   3. each merged line goes to the job builder: in-stream data first, then
//      comment lines, then parsed statements;
//   4. finish() builds the Job;
//   5. the member parser (this road again, not strict) is recorded on the Job
//      for the procedure sources built for it;
//   6. post-parse passes: external procedures are loaded, OUTPUT references
//      resolved and SET symbols substituted; in strict mode a source without
//      steps or procedures gets the DD structure check.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick/model/job_model.hpp"

namespace tarnwick {

struct ParseOptions {
    bool strict_mode = false;
    // Base directory of the procedure and INCLUDE libraries; unset means
    // JCL_PROCLIB_PATH, else the working directory.
    std::optional<std::filesystem::path> proc_base_path;
    bool enable_external_procs = true;
};

std::shared_ptr<Job> parse_jcl(std::string_view content, const ParseOptions& options = {});
inline std::shared_ptr<Job> parse_jcl(std::string_view content, bool strict_mode) {
    ParseOptions options;
    options.strict_mode = strict_mode;
    return parse_jcl(content, options);
}

}  // namespace tarnwick
