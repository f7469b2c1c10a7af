#include "tarnwick/program_profiles/db2batch_profile.hpp"

#include "tarnwick/program_profiles/invoked.hpp"

namespace tarnwick {

// The notes are those of the invoked programs and of the embedded SQL; the
// summary counts notes, not statements.
ProgramAnalysis DB2BatchProfile::analyze(const Step& step) const {
    return detail::control_text_analysis(step, collect_control_text(step), {}, "DSNTEP2", "DB2 batch operations",
                                         "with no recognised SYSIN content");
}

}  // namespace tarnwick
