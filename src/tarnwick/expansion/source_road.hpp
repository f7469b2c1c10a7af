#pragma once
// The road of one source text.
//
// A text is read by one job builder: its records are joined into statements
// and handed to the builder in order, and an INCLUDE statement that the
// builder would read (not a record of in-stream data) has its member spliced
// there, the member's statements read by the same builder. So an INCLUDE
// member name and the libraries searched take the SET and JCLLIB values in
// force where the statement stands, and in-stream data keeps its records as
// written. A member spliced so holds no PROC or PEND statement: z/OS rejects
// one, and here it is reported and left out (strict: JCLSyntaxError).
//
// Then the whole-job passes run, each on the job as the one before left it:
//   1. SET symbols are substituted into the job's statements, so that every
//      later pass reads the operands as z/OS does (EXEC &P names the
//      procedure that P's value names);
//   2. the procedures the steps call are loaded from the JCLLIB libraries
//      and the built-in texts;
//   3. OUTPUT=*.name references are linked to their OUTPUT statements;
//   4. in strict mode a source without steps or procedures gets the DD
//      structure check.
//
// An INCLUDE whose member name holds a symbol inside a procedure body (an
// in-stream procedure of the job's text, or a procedure library member) is
// left for the calls: the procedure is read again at each call, its member
// names substituted with the call's values (call_includes).
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

#include "tarnwick/assembly/job_assembly.hpp"
#include "tarnwick/model/job_model.hpp"

namespace tarnwick::detail {

struct RoadOptions {
    bool strict_mode = false;
    // Base of the procedure and INCLUDE libraries (see library_base).
    std::optional<std::filesystem::path> proc_base_path;
    bool enable_external_procs = true;
};

// `content` (repaired into UTF-8 first when it is not valid) read into a Job:
// INCLUDE members spliced from the libraries of its JCLLIB statements (its
// problems are the job's first warnings), then the whole-job passes in the
// order above. The parse and the library members it reads are charged to
// `budget`.
std::shared_ptr<Job> read_source_road(std::string_view content, const RoadOptions& options, WorkBudget& budget);

}  // namespace tarnwick::detail
