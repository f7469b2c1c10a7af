#pragma once
// The road of one source text, and the procedures read again at each call.
//
// A text is read by one job builder: its records are joined into statements
// and handed to the builder in order, and an INCLUDE statement that the
// builder would read (not a record of in-stream data) has its member spliced
// there, the member's statements read by the same builder. So an INCLUDE
// member name and the libraries searched take the SET and JCLLIB values in
// force where the statement stands, and in-stream data keeps its records as
// written. Then the post-parse passes run.
//
// An INCLUDE whose member name holds a symbol inside a procedure body (an
// in-stream procedure of the job's text, or a procedure library member) is
// left for the calls: the procedure is read again at each call, its member
// names substituted with the call's values (CallReads).
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick/assembly/job_assembly.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/expansion/statement_substitution.hpp"
#include "tarnwick/model/job_model.hpp"

namespace tarnwick::detail {

struct RoadOptions {
    bool strict_mode = false;
    // Base of the procedure and INCLUDE libraries (see library_base).
    std::optional<std::filesystem::path> proc_base_path;
    bool enable_external_procs = true;
};

// A budget with the caps of a parse: those of assembly_budget(model_size)
// and of the INCLUDE splice (cap_splicing).
WorkBudget parse_budget(std::size_t model_size = MAX_PARSED_MODEL_SIZE);

// `content` (repaired into UTF-8 first when it is not valid) read into a Job:
// INCLUDE members spliced from the libraries of its JCLLIB statements (its
// problems are the job's first warnings), then the post-parse passes. The
// parse and the library members it reads are charged to `budget`.
std::shared_ptr<Job> read_source_road(std::string_view content, const RoadOptions& options, WorkBudget& budget);

// The procedures one expansion reads again for its calls: each is read once
// for every distinct set of members that the calls' values name.
class CallReads {
public:
    // `procedure` as a call with the symbol layers `layers` reads it: with the
    // members of its INCLUDE statements that hold symbols named by the call's
    // values; the procedure itself when it holds none or cannot be read
    // again. Symbols that nothing defines, and what reading it reports, go to
    // `report`; `strict` raises UndefinedSymbolError for such symbols instead.
    // Each read (not a read served from the cache) is charged to `budget`,
    // and so is each member name substituted for the call, those checked
    // again to serve a read from the cache included.
    std::shared_ptr<Procedure> read_for_call(const std::shared_ptr<Procedure>& procedure, const ScopeLayers& layers,
                                             bool strict, const std::function<void(std::string)>& report,
                                             WorkBudget& budget);

    // One reading of a procedure for calls.
    struct Read {
        std::shared_ptr<Procedure> procedure;
        // Every member name asked while reading, as written, with its answer.
        // Every member name asked while reading, by the name as written and
        // the body's SET assignments before it, with its answer.
        std::map<std::pair<std::string, std::size_t>, std::string> named;
    };

private:
    // By procedure and the members its own INCLUDE statements name.
    std::map<std::pair<const Procedure*, std::vector<std::string>>, Read> reads_;
};

}  // namespace tarnwick::detail
