#include "tarnwick/program_profiles/iebgener_profile.hpp"

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tarnwick/support/regex.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

// A copy statement of IEBCOPY: COPY (or its abbreviation C), COPYMOD or
// COPYGRP, after an optional label; its operands run to the next copy
// statement, so INDD= statements that follow it belong to it.
const Regex& RE_COPY() {
    static const Regex re(R"(^\s*(?:[A-Z@#$][A-Z0-9@#$]*\s+)?(?:COPY|C|COPYMOD|COPYGRP)\s)",
                          Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}
// OUTDD=name (or O=name).
const Regex& RE_OUTDD() {
    static const Regex re(R"(\b(?:OUTDD|O)\s*=\s*([A-Z@#$][A-Z0-9@#$]*))", Regex::IGNORECASE);
    return re;
}
// INDD=name or INDD=(name,(name,R),...) (or I=): group 1 is the value.
const Regex& RE_INDD() {
    static const Regex re(R"(\b(?:INDD|I)\s*=\s*(\((?:[^()]|\([^()]*\))*\)|[A-Z@#$][A-Z0-9@#$]*))",
                          Regex::IGNORECASE);
    return re;
}
// A DD name at the start of an INDD item.
const Regex& RE_DD_NAME() {
    static const Regex re(R"(\s*([A-Z@#$][A-Z0-9@#$]*))", Regex::IGNORECASE);
    return re;
}

// One copy operation of IEBCOPY: the DDs it reads and the DD it writes.
struct CopyOperation {
    std::vector<std::string> inputs;
    std::string output;
};

// The DD names of an INDD value: the name itself, or the first name of each
// item of the list.
void add_inputs(std::vector<std::string>& inputs, std::string_view value) {
    if (value.front() != '(') {
        inputs.emplace_back(value);
        return;
    }
    // The items are cut at the commas outside an item's own parentheses: (IN1,R) is one item.
    int depth = 0;
    for (std::size_t pos = 0; pos < value.size(); ++pos) {
        const char c = value[pos];
        depth += c == '(' ? 1 : c == ')' ? -1 : 0;
        const bool item_starts = depth == 1 ? c == ',' || c == '(' : depth == 2 && c == '(';
        if (!item_starts) continue;
        if (const auto item = RE_DD_NAME().match(value.substr(pos + 1))) inputs.emplace_back(item->group(1));
    }
}

// The copy operations of the COPY statements that name a DD.
std::vector<CopyOperation> copy_operations(std::string_view control) {
    std::vector<CopyOperation> operations;
    for (const std::string_view operands : _text_after_each(control, RE_COPY().finditer(control))) {
        CopyOperation operation;
        for (const Match& indd : RE_INDD().finditer(operands)) add_inputs(operation.inputs, indd.group(1));
        if (const auto outdd = RE_OUTDD().search(operands)) operation.output = text::upper(outdd->group(1));
        for (std::string& input : operation.inputs) input = text::upper(input);
        if (!operation.inputs.empty() || !operation.output.empty()) operations.push_back(std::move(operation));
    }
    return operations;
}

// The events and notes of a copy, once per DD read and once per DD written:
// the "reads "/"writes " note of a DD that names a data set (_dataset_shown,
// a name holding a symbol included), with the event of a dataset the
// lifecycle tracks (_dataset_event).
class CopyReport {
public:
    explicit CopyReport(const Step& step) : step_(step) {}

    // The DD read: its data set, else its in-stream data.
    void input(const std::string& dd_name) {
        if (!read_.insert(dd_name).second) return;
        add_event(dd_name);
        if (_note_dataset(notes, step_, dd_name, "reads ")) return;
        if (const auto dd = step_.get_dd(dd_name); dd && dd->has_inline_data())
            notes.emplace_back("reads in-stream data");
    }
    // The DD written: its data set, else SYSOUT.
    void output(const std::string& dd_name) {
        if (!written_.insert(dd_name).second) return;
        add_event(dd_name);
        if (_note_dataset(notes, step_, dd_name, "writes ")) return;
        if (const auto dd = step_.get_dd(dd_name); dd && dd->parameters.find("SYSOUT"))
            notes.emplace_back("writes SYSOUT");
    }
    bool empty() const { return notes.empty(); }  // every event has its note

    std::vector<DatasetEvent> events;
    std::vector<std::string> notes;

private:
    void add_event(const std::string& dd_name) {
        if (auto event = _dataset_event(step_, dd_name)) events.push_back(std::move(*event));
    }

    const Step& step_;
    std::unordered_set<std::string> read_, written_;  // the DDs reported
};

// "<program>: <detail>" when `recognised`, else "<program> (no SYSUT1/SYSUT2)".
ProgramAnalysis copy_analysis(const Step& step, std::string_view program, CopyReport report, bool recognised,
                              std::string_view detail) {
    std::string summary = _summary(program, recognised, detail, "(no SYSUT1/SYSUT2)");
    return {.program = std::string(program),
            .step_name = _step_name(step),
            .summary = std::move(summary),
            .dataset_events = std::move(report.events),
            .notes = std::move(report.notes)};
}

}  // namespace

namespace detail {

// The reported program is the profile's own name, never the step's.
ProgramAnalysis _copy_utility_analysis(const Step& step, std::string_view program) {
    CopyReport report(step);
    report.input("SYSUT1");
    report.output("SYSUT2");
    const bool recognised = !report.empty();
    return copy_analysis(step, program, std::move(report), recognised, "copy SYSUT1 -> SYSUT2");
}

}  // namespace detail

ProgramAnalysis IEBGENERProfile::analyze(const Step& step) const {
    return detail::_copy_utility_analysis(step, "IEBGENER");
}

// The DDs that the COPY statements name, else SYSUT1 and SYSUT2.
ProgramAnalysis IEBCOPYProfile::analyze(const Step& step) const {
    std::string control = _sysin_text(step);
    const std::vector<CopyOperation> operations = copy_operations(control);
    ProgramAnalysis analysis;
    if (operations.empty()) {
        analysis = detail::_copy_utility_analysis(step, "IEBCOPY");
    } else {
        CopyReport report(step);
        std::vector<std::string> copies;  // each copy once, in order
        std::unordered_set<std::string> named;
        for (const CopyOperation& operation : operations) {
            for (const std::string& input : operation.inputs) report.input(input);
            if (!operation.output.empty()) report.output(operation.output);
            const std::string inputs = operation.inputs.empty() ? "(no INDD)" : _join(operation.inputs, ",");
            std::string copy = "copy " + inputs + " -> " + (operation.output.empty() ? "(no OUTDD)" : operation.output);
            if (named.insert(copy).second) copies.push_back(std::move(copy));
        }
        analysis = copy_analysis(step, "IEBCOPY", std::move(report), true, _join(copies, ", "));
    }
    analysis.raw_control = _control_or_none(std::move(control));
    return analysis;
}

ProgramAnalysis ICEGENERProfile::analyze(const Step& step) const {
    return detail::_copy_utility_analysis(step, "ICEGENER");
}

}  // namespace tarnwick
