#include "tarnwick/program_profiles/iefbr14_profile.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnwick {

namespace {

// What a DD's disposition does to its dataset, as a note: "deletes" for an
// existing dataset (OLD or MOD) deleted at the end of the step, "allocates" for
// a new one catalogued; none otherwise. The abnormal disposition plays no part.
std::optional<std::string> disposition_note(const DatasetEvent& event, const std::string& dataset) {
    const std::string& status = event.disp_status;
    const std::string& normal = event.disp_normal;
    if (normal == "DELETE" && (status == "OLD" || status == "MOD")) return "deletes " + dataset;
    if ((normal == "CATLG" || normal == "CATALOG") && status == "NEW") return "allocates " + dataset;
    return std::nullopt;
}

}  // namespace

// Every DD that names a data set has its DISP applied, in DD order: the
// summary counts them and the notes name them (_dataset_shown); the event of
// its DISP, filed under its DDLabel, is kept for a dataset the lifecycle
// tracks (DDStatement::names_dataset). An omitted status (no DISP, or
// DISP=(,CATLG)) reads as NEW, as z/OS reads it.
ProgramAnalysis IEFBR14Profile::analyze(const Step& step) const {
    std::vector<DatasetEvent> events;
    std::vector<std::string> notes;
    std::size_t applied = 0;
    DDLabeller labeller;
    for (const auto& dd : step.dd_statements) {
        if (!dd) continue;
        const DDLabel label = labeller.label(*dd);
        const std::string dataset = _dataset_shown(*dd);
        if (dataset.empty()) continue;
        ++applied;
        DatasetEvent event = _disp_event(step, *dd, label.text());
        if (auto note = disposition_note(event, dataset)) notes.push_back(std::move(*note));
        if (dd->names_dataset()) events.push_back(std::move(event));
    }
    std::string summary = _counted_summary("IEFBR14", applied, "DD dispositions applied", "with no DD allocations");
    return {.program = "IEFBR14",
            .step_name = _step_name(step),
            .summary = std::move(summary),
            .dataset_events = std::move(events),
            .notes = std::move(notes)};
}

}  // namespace tarnwick
