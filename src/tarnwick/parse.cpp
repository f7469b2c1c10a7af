#include "tarnwick/parse.hpp"

#include <new>

#include "tarnwick/assembly/job_assembly.hpp"
#include "tarnwick/expansion/source_road.hpp"
#include "tarnwick/model/errors.hpp"

namespace tarnwick {

// Whatever the input, running out of memory is a typed error, never a
// std::bad_alloc the caller must know of.
std::shared_ptr<Job> parse_jcl(std::string_view content, const ParseOptions& options) {
    // The job and the library members read while it is parsed share one budget.
    WorkBudget budget = detail::parse_budget(options.max_parsed_model_size);
    try {
        return detail::read_source_road(content,
                                        detail::RoadOptions{.strict_mode = options.strict_mode,
                                                            .proc_base_path = options.proc_base_path,
                                                            .enable_external_procs = options.enable_external_procs},
                                        budget);
    } catch (const std::bad_alloc&) {
        throw JCLStructureError("Not enough memory to parse the job");
    }
}

}  // namespace tarnwick
