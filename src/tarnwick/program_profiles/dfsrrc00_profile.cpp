#include "tarnwick/program_profiles/dfsrrc00_profile.hpp"

#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

// Position `n` (from 1) of the comma-cut PARM, trimmed and upper-cased; "" when
// absent. Commas inside quotes or parentheses are cut like any other.
std::string parm_position(std::string_view parm, int n) {
    std::size_t start = 0;
    for (int i = 1; i < n; ++i) {
        const std::size_t comma = parm.find(',', start);
        if (comma == std::string_view::npos) return {};
        start = comma + 1;
    }
    const std::size_t comma = parm.find(',', start);
    return text::upper(text::trim(parm.substr(start, comma == std::string_view::npos ? parm.npos : comma - start)));
}

}  // namespace

// PARM='type,program,psb' (a list form joined with commas, so that it reads as
// the quoted form); positions 4 and later are not read. A message region
// (MSG) names its message classes in position 2 and runs whatever programs
// the scheduled transactions need; a utility region (ULU) names a DBD in
// position 3. Text that is not valid UTF-8 is read as Latin-1.
ProgramAnalysis DFSRRC00Profile::analyze(const Step& step) const {
    std::string parm = text::repair_utf8(_parm_text(step, ","));
    const std::string region = parm_position(parm, 1);
    const bool message_region = region == "MSG";
    const std::string application = message_region ? std::string() : parm_position(parm, 2);
    std::vector<std::string> notes;
    if (!region.empty()) notes.push_back("IMS region type: " + region);
    if (message_region) {
        if (const std::string classes = parm_position(parm, 2); !classes.empty())
            notes.push_back("message classes: " + classes);
    } else {
        if (!application.empty()) notes.push_back("application program: " + application);
        if (const std::string third = parm_position(parm, 3); !third.empty())
            notes.push_back((region == "ULU" ? "DBD: " : "PSB: ") + third);
    }
    std::string program = _program_or(step, "DFSRRC00");
    std::string summary;
    if (!application.empty())
        // An empty region type (PARM=',PROG,PSB') leaves no gap: "IMS step running PROG".
        summary = (region.empty() ? "IMS" : "IMS " + region) + " step running " + application;
    else if (!region.empty())
        summary = "IMS " + region + " region (" + program + ") with no application program in PARM";
    else
        summary = "IMS region controller (" + program + ") with unparseable PARM";
    return {.program = std::move(program),
            .step_name = _step_name(step),
            .summary = std::move(summary),
            .notes = std::move(notes),
            .raw_control = _control_or_none(std::move(parm))};
}

}  // namespace tarnwick
