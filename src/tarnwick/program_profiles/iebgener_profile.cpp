#include "tarnwick/program_profiles/iebgener_profile.hpp"

#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

namespace detail {

// The reported program is the profile's own name, never the step's.
ProgramAnalysis _copy_utility_analysis(const Step& step, std::string_view program) {
    std::vector<DatasetEvent> events;
    std::vector<std::string> notes;
    if (auto input = _sysut1_event(step)) {
        events.push_back(std::move(*input));
        notes.push_back("reads " + std::string(_dd_dataset(step, "SYSUT1")));
    }
    if (auto output = _sysut2_event(step)) {
        events.push_back(std::move(*output));
        notes.push_back("writes " + std::string(_dd_dataset(step, "SYSUT2")));
    }
    std::string summary = _summary(program, !events.empty(), "copy SYSUT1 -> SYSUT2", "(no SYSUT1/SYSUT2)");
    return {.program = std::string(program),
            .step_name = _step_name(step),
            .summary = std::move(summary),
            .dataset_events = std::move(events),
            .notes = std::move(notes)};
}

}  // namespace detail

ProgramAnalysis IEBGENERProfile::analyze(const Step& step) const {
    return detail::_copy_utility_analysis(step, "IEBGENER");
}

ProgramAnalysis IEBCOPYProfile::analyze(const Step& step) const {
    return detail::_copy_utility_analysis(step, "IEBCOPY");
}

ProgramAnalysis ICEGENERProfile::analyze(const Step& step) const {
    return detail::_copy_utility_analysis(step, "ICEGENER");
}

}  // namespace tarnwick
