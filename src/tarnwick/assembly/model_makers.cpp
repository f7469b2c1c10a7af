/*
 * Turns parsed statements into job model objects and substitutes symbols in SET values. The job,
 * step and DD makers each take a statement's operands, lift the ones with a field of their own
 * into that field and hand the rest on as the object's parameters. The step and DD makers move
 * from the statement, so its name, operands and operand text must not be read afterwards; the job
 * maker copies. SET substitution walks a value once from left to right and charges its growth to a
 * budget when the caller passes one.
 */
#include "tarnwick/assembly/model_makers.hpp"

#include <optional>
#include <string>

#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/utilities.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

const std::string& first_positional_key() {
    static const std::string key = positional_key(0);
    return key;
}

}  // namespace

// Accepts a positional operand at whatever index, not just the first.
bool _exec_has_program_spec(const ParamMap& parameters) {
    if (parameters.contains("PGM") || parameters.contains("PROC")) return true;
    for (const auto& [key, value] : parameters)
        if (is_positional_key(key)) return true;
    return false;
}

std::shared_ptr<Job> _create_job_from_statement(const Statement& stmt) {
    ParamMap parameters = stmt.parameters;
    std::optional<std::string> accounting_info;
    if (const ParamValue* value = parameters.find(first_positional_key())) {
        accounting_info = std::string(text::trim_chars(param_to_jcl(*value), "()"));
        // Erased only after rendering, because value points into this map.
        parameters.erase(first_positional_key());
    }
    auto job = std::make_shared<Job>();
    job->name = stmt.name;
    job->parameters = std::move(parameters);
    job->accounting_info = std::move(accounting_info);
    job->line_number = stmt.line_number;
    return job;
}

// PGM wins over PROC, and PROC over the first positional operand; only the winner is erased, so
// with both keywords coded PROC stays in the parameters. With none of the three, program and
// procedure both stay unset. A positional MY.PROG becomes the program, PAYPROC the procedure.
std::shared_ptr<Step> _create_step_from_statement(Statement& stmt) {
    ParamMap& parameters = stmt.parameters;
    std::optional<std::string> program;
    std::optional<std::string> procedure;
    if (const ParamValue* pgm = parameters.find("PGM")) {
        program = param_to_jcl(*pgm);
        parameters.erase("PGM");
    } else if (const ParamValue* proc = parameters.find("PROC")) {
        procedure = param_to_jcl(*proc);
        parameters.erase("PROC");
    } else if (const ParamValue* first = parameters.find(first_positional_key())) {
        std::string name = param_to_jcl(*first);
        parameters.erase(first_positional_key());
        // A dataset-style or path-style name is a program, anything else a procedure.
        if (name.find_first_of("./") != std::string::npos)
            program = std::move(name);
        else
            procedure = std::move(name);
    }
    auto step = std::make_shared<Step>();
    step->name = std::move(stmt.name);
    step->program = std::move(program);
    step->procedure = std::move(procedure);
    step->parameters = std::move(parameters);
    step->line_number = stmt.line_number;
    step->operand_text = std::move(stmt.operand_text);
    return step;
}

std::shared_ptr<DDStatement> _create_dd_from_statement(Statement& stmt) {
    auto dd = std::make_shared<DDStatement>();
    dd->name = std::move(stmt.name);
    _read_dd_operands(*dd, std::move(stmt.parameters));
    // A separate copy, so later changes to dataset_name leave it alone.
    dd->dataset_name_as_written = dd->dataset_name;
    dd->line_number = stmt.line_number;
    dd->operand_text = std::move(stmt.operand_text);
    return dd;
}

// DSN wins over DSNAME. Both fields are assigned even when their operand is absent, so reading new
// operands into a used DD clears the old values. The operands also stay in the parameters.
void _read_dd_operands(DDStatement& dd, ParamMap&& parameters) {
    const ParamValue* dsn = parameters.find("DSN");
    if (!dsn) dsn = parameters.find("DSNAME");
    dd.dataset_name = dsn ? std::optional<std::string>(param_to_jcl(*dsn)) : std::nullopt;
    const ParamValue* disp = parameters.find("DISP");
    dd.disposition = disp ? std::optional<ParamValue>(*disp) : std::nullopt;
    // Must come last: dsn and disp point into the map being moved.
    dd.parameters = std::move(parameters);
}

namespace detail {

// True for "&SYSUID" and "A&&&B"; false for "&&TEMP" (an even run), "&U." (no name at the end) and
// empty text.
bool ends_in_open_reference(std::string_view text) {
    std::size_t name_start = text.size();
    while (name_start > 0 && is_name_char(text[name_start - 1])) --name_start;
    // The size test comes first, as it keeps the index in range.
    if (name_start == text.size() || !is_name_start(text[name_start])) return false;
    // Ampersands pair up from the left: an odd run leaves one that starts the name.
    std::size_t amps = 0;
    while (amps < name_start && text[name_start - 1 - amps] == '&') ++amps;
    return amps % 2 == 1;
}

// Shrinking earns no credit: going from 3 bytes to 7 charges 4, from 7 to 3 nothing.
void charge_set_growth(WorkBudget& budget, std::size_t before, std::size_t after) {
    if (after > before && !budget.try_charge(Work::SET_GROWTH_BYTES, after - before))
        throw JCLStructureError("SET symbol substitution grew the job by more than " +
                                std::to_string(budget.cap(Work::SET_GROWTH_BYTES)) + " bytes");
}

}  // namespace detail

// Undefined names and ampersand pairs are copied as written. A null budget means growth is not
// counted.
std::string _resolve_set_value(std::string_view value, const OrderedMap<std::string, std::string>& known_symbols,
                               WorkBudget* budget) {
    std::string out;
    out.reserve(value.size());
    std::size_t pos = 0;
    while (const auto match = detail::next_symbol_match(value, pos)) {
        out.append(value.substr(pos, match->start - pos));
        const std::string_view written = value.substr(match->start, match->end - match->start);
        // A name holds only A-Z, digits, "@", "#" and "$": it is its own upper-case form.
        const std::string* stored = match->is_pair() ? nullptr : known_symbols.find(std::string(match->name));
        if (stored) {
            // Charged before appending, so a refused value never reaches the output.
            if (budget) detail::charge_set_growth(*budget, written.size(), stored->size());
            out += *stored;
            // A value ending in a reference left for later keeps the period
            // that ended it: "&U..TEST" with U=&SYSUID is "&SYSUID..TEST".
            if (written.ends_with('.') && detail::ends_in_open_reference(*stored)) out += '.';
        } else {
            out += written;
        }
        // Resumes after the reference in the source text, so references inside a substituted value
        // are not resolved here.
        pos = match->end;
    }
    out.append(value.substr(pos));
    return out;
}

}  // namespace tarnwick
