#include "tarnwick/reading/ftp_inputs.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "tarnwick/reading/ftp_reader.hpp"
#include "tarnwick/reading/step_texts.hpp"
#include "tarnwick/reading/program_names.hpp"
#include "tarnwick/reading/symbol_syntax.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick::detail {

namespace {

template <class Names>
bool named_in(const Names& names, std::string_view program) {
    return std::ranges::find(names, program) != std::ranges::end(names);
}

// Whether the step's program reads FTP input of its own, so that its text is
// not written input: the client, TSO (which may start it), a program named by
// a symbol.
bool reads_ftp_input(const std::string& program) {
    return program.find('&') != std::string::npos || named_in(FTP_PROGRAM_NAMES, program) ||
           named_in(TSO_PROGRAM_NAMES, program);
}

// The programs whose control statements hold constants that they write into
// their output: the copy and sort programs, the test-data generator and the
// print-and-punch utility.
bool writes_constants(std::string_view program) {
    return named_in(IEBGENER_PROGRAM_NAMES, program) || named_in(ICEGENER_PROGRAM_NAMES, program) ||
           named_in(SORT_PROGRAM_NAMES, program) || named_in(ICETOOL_PROGRAM_NAMES, program) ||
           named_in(IEBDG_PROGRAM_NAMES, program) || named_in(IEBPTPCH_PROGRAM_NAMES, program);
}

// Whether a DD (by its upper-case label) holds the program's control
// statements or its parameters rather than data it copies.
bool holds_control_statements(std::string_view label, std::string_view parmdd) {
    static const std::string_view CONTROL_DDS[] = {"SYSIN", "SYSTSIN", "TOOLIN", "SYSLIN", "DFSPARM", "$ORTPARM"};
    return label == parmdd || label.ends_with("CNTL") || named_in(CONTROL_DDS, label);
}

// The upper-case ddname that PARMDD= names; "" when none.
std::string parmdd_label(const Step& step) {
    const ParamValue* parmdd = step.parameters.find("PARMDD");
    const auto* name = parmdd ? std::get_if<std::string>(parmdd) : nullptr;
    return name ? text::upper(*name) : std::string();
}

// The column a constant must reach to go on in the next record.
constexpr std::size_t CONTINUED_CONSTANT_COLUMN = 71;

// Appends `record` to `masked` with the content of each constant between
// apostrophes ('' stands for one) replaced by the mask; `open` tells that a
// constant goes on from the record before, and after the record that one
// goes on in the next (it runs to column 71).
void append_masked_constants(std::string_view record, std::string& masked, bool& open) {
    for (std::size_t pos = 0; pos < record.size();) {
        if (!open) {
            const std::size_t quote = record.find('\'', pos);
            const std::size_t end = quote == std::string_view::npos ? record.size() : quote + 1;
            masked += record.substr(pos, end - pos);
            open = quote != std::string_view::npos;
            pos = end;
            continue;
        }
        std::size_t close = record.find('\'', pos);
        while (close != std::string_view::npos && close + 1 < record.size() && record[close + 1] == '\'')
            close = record.find('\'', close + 2);
        const std::size_t end = close == std::string_view::npos ? record.size() : close;
        if (!text::trim(record.substr(pos, end - pos)).empty()) masked += FTP_MASK;
        if (close == std::string_view::npos) break;
        masked += '\'';
        open = false;
        pos = close + 1;
    }
    open = open && text::cp_length(record) >= CONTINUED_CONSTANT_COLUMN;
}

// The control statements with every constant masked; a comment record ("*"
// in column 1) holds none. Records are joined by "\n".
std::string masked_constants(std::string_view text) {
    if (!text::is_valid_utf8(text)) return masked_constants(text::repair_utf8(text));
    std::string masked;
    masked.reserve(text.size());
    bool open = false;
    bool first = true;
    for (const std::string_view record : text::split_records(text)) {
        if (!first) masked += '\n';
        first = false;
        if (!open && record.starts_with('*')) masked += record;
        else append_masked_constants(record, masked, open);
    }
    return masked;
}

// Adds the name of every symbol that `text` references (not the "&&" pairs).
void add_references(std::string_view text, std::vector<std::string>& names) {
    for (auto match = next_symbol_match(text, 0); match; match = next_symbol_match(text, match->end))
        if (!match->is_pair()) names.emplace_back(match->name);
}

// A PARM or PARMDD operand, of the step or (on a call) of one of its procedure's steps.
bool is_parm_key(std::string_view key) {
    const std::string upper = text::upper(key);
    const std::string_view name = std::string_view(upper).substr(0, upper.find('.'));
    return name == "PARM" || name == "PARMDD";
}

// Whether the step's parameters may take part in a login: those of a
// program that reads FTP input of its own, and those a call lends to its
// procedure's steps.
bool parameters_may_reach_a_login(const Step& step) {
    return step.is_procedure() || reads_ftp_input(text::upper(step.program.value_or("")));
}

// Adds the symbols referenced in the DD's in-stream data when it is read under SYMBOLS=.
void add_instream_references(const std::shared_ptr<DDStatement>& dd, std::vector<std::string>& names) {
    if (dd && dd->inline_data && dd->parameters.contains("SYMBOLS")) add_references(*dd->inline_data, names);
}

}  // namespace

// The job's steps and the steps of each procedure a call names, each
// procedure once (a work list, however deep the calls nest). The TSO steps'
// commands are read only when nothing cheaper has answered.
bool may_run_ftp_client(const Job& job) {
    std::vector<const StepList*> lists{&job.steps};
    std::unordered_set<std::string> called;
    std::vector<const Step*> tso_steps;
    while (!lists.empty()) {
        const StepList* steps = lists.back();
        lists.pop_back();
        for (const auto& step : iter_execution_steps(*steps)) {
            if (!step->is_procedure()) {
                const std::string program = text::upper(step->program.value_or(""));
                if (named_in(TSO_PROGRAM_NAMES, program)) tso_steps.push_back(step.get());
                else if (reads_ftp_input(program)) return true;
                continue;
            }
            if (!called.insert(text::upper(*step->procedure)).second) continue;
            const auto procedure = job.get_procedure(*step->procedure);
            if (!procedure) return true;
            lists.push_back(&procedure->steps);
        }
    }
    // A procedure's steps as the body writes them: a call's PARM.STEP= is not read here.
    return std::ranges::any_of(tso_steps,
                               [](const Step* step) { return read_tso_input(*step, _step_parm(*step, ",")).may_run_ftp; });
}

std::shared_ptr<Step> with_written_text_masked(const Step& step) {
    const std::string program = text::upper(step.program.value_or(""));
    if (step.is_procedure() || reads_ftp_input(program)) return nullptr;
    const std::string parmdd = parmdd_label(step);
    const bool iebupdte = named_in(IEBUPDTE_PROGRAM_NAMES, program);
    const bool constants = writes_constants(program);
    std::shared_ptr<Step> masked;
    std::string label;  // a concatenation's members belong to the DD that names it
    for (std::size_t i = 0; i < step.dd_statements.size(); ++i) {
        const auto& dd = step.dd_statements[i];
        if (!dd) continue;
        if (!dd->name.empty()) label = text::upper(dd->name);
        if (!dd->inline_data) continue;
        std::string data;
        if (!holds_control_statements(label, parmdd)) data = mask_written_ftp_input(*dd->inline_data);
        else if (iebupdte && label == "SYSIN") data = with_member_data_replaced(*dd->inline_data, mask_written_ftp_input);
        else if (constants) data = masked_constants(*dd->inline_data);
        else continue;
        if (!masked) masked = std::make_shared<Step>(step);
        auto copy = std::make_shared<DDStatement>(*dd);
        copy->inline_data = std::move(data);
        masked->dd_statements[i] = std::move(copy);
    }
    return masked;
}

std::string with_member_data_replaced(std::string_view input,
                                      const std::function<std::string(std::string_view)>& replace) {
    std::string out;
    std::string data;  // the member's data records so far
    bool in_data = false, first = true;
    const auto append = [&out, &first](std::string_view part) {
        if (!first) out += '\n';
        first = false;
        out += part;
    };
    for (const std::string_view record : text::split_records(input)) {
        if (!record.starts_with("./")) {
            if (in_data) data += '\n';
            data += record;
            in_data = true;
            continue;
        }
        if (in_data) append(replace(data));
        data.clear();
        in_data = false;
        append(record);
    }
    if (in_data) append(replace(data));
    return out;
}

void add_login_symbols(const StepList& steps, bool /*client_may_run*/, std::vector<std::string>& names) {
    for_each_execution_step(steps, [&names](const std::shared_ptr<Step>& step) {
        if (!step) return;
        if (parameters_may_reach_a_login(*step)) {
            for (const auto& [key, value] : step->parameters) {
                if (!is_parm_key(key)) continue;
                if (const auto* one = std::get_if<std::string>(&value)) add_references(*one, names);
                else if (const auto* items = std::get_if<std::vector<std::string>>(&value))
                    for (const auto& item : *items) add_references(item, names);
            }
        }
        for (const auto& dd : step->dd_statements) add_instream_references(dd, names);
        for (const auto& [label, dd] : step->dd_overrides) add_instream_references(dd, names);
        for (const auto& [label, members] : step->dd_override_members)
            for (const auto& dd : members) add_instream_references(dd, names);
    });
}

}  // namespace tarnwick::detail
