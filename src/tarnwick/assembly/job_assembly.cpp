#include "tarnwick/assembly/job_assembly.hpp"

#include <string>
#include <unordered_set>

#include "tarnwick/conditions/cond_logic.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/utilities.hpp"
#include "tarnwick/reading/jes_statements.hpp"
#include "tarnwick/reading/statement_reader.hpp"
#include "tarnwick/support/log.hpp"
#include "tarnwick/support/repr.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

constexpr Logger LOG{"tarnwick.job_assembly"};

// The text of an operand that names one thing (a member, a delimiter). A
// one-element list such as MEMBER=(X) names its element, as a JCL user means
// it; any other list keeps its JCL form "(A,B)"; true gives the empty text.
std::string single_value_text(const ParamValue& value) {
    if (const auto* items = std::get_if<std::vector<std::string>>(&value); items && items->size() == 1)
        return items->front();
    return param_to_jcl(value);
}

// The pieces of a text list written "(A,B,C)" or "A,B,C": surrounding "(" and
// ")" removed, cut at every comma, each piece trimmed; empty pieces included.
std::vector<std::string_view> split_text_list(std::string_view value) {
    std::vector<std::string_view> pieces;
    std::string_view rest = text::trim_chars(value, "()");
    for (;;) {
        std::size_t comma = rest.find(',');
        pieces.push_back(text::trim(rest.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return pieces;
}

// The delimiter of an in-stream block opened by a statement with these
// operands: the DLM value with one pair of surrounding apostrophes removed, or
// "/*" without DLM.
std::string block_delimiter(const ParamMap& parameters) {
    const ParamValue* dlm = parameters.find("DLM");
    if (!dlm) return "/*";
    std::string delimiter = single_value_text(*dlm);
    if (!delimiter.empty() && delimiter.front() == '\'' && delimiter.back() == '\'')
        delimiter = delimiter.size() >= 2 ? delimiter.substr(1, delimiter.size() - 2) : std::string();
    return delimiter;
}

// Whether an unnamed DD coded now is a further member of `override`: the
// last named DD, a qualified override of this very step.
bool continues_override(const Step& step, const std::shared_ptr<DDStatement>& override) {
    if (!override) return false;
    const auto* coded = step.dd_overrides.find(override->name);
    return coded != nullptr && *coded == override;
}

// The condition text of an IF statement: its operands in order, a positional
// one as its value alone, a keyword one as KEY=value (a list value in its JCL
// form, a flag as the key alone), joined by single blanks, without a trailing
// " THEN" in any case. The label takes no part.
std::string condition_text(const ParamMap& parameters) {
    std::string condition;
    bool first = true;
    for (const auto& [key, value] : parameters) {
        if (!first) condition += ' ';
        first = false;
        if (key.starts_with('_')) {
            condition += param_to_jcl(value);
        } else {
            condition += key;
            if (!std::holds_alternative<bool>(value)) {
                condition += '=';
                condition += param_to_jcl(value);
            }
        }
    }
    constexpr std::string_view THEN_SUFFIX = " THEN";
    if (condition.size() >= THEN_SUFFIX.size() &&
        text::starts_with_ci_ascii(std::string_view(condition).substr(condition.size() - THEN_SUFFIX.size()),
                                   THEN_SUFFIX))
        condition.resize(condition.size() - THEN_SUFFIX.size());
    return condition;
}

// A warning or error about line `line_num` of the text `source_name` ("" for the job's own).
std::string line_message(int line_num, std::string_view source_name, std::string_view message) {
    return detail::line_place(line_num, source_name) + ": " + std::string(message);
}

// A record that is no statement, delimiter or comment: in-stream data. Blank
// records are not data.
bool is_data_record(std::string_view line) {
    const std::string_view content = text::ltrim(line);
    return !content.empty() && !text::begins_with(content, "//") && !text::begins_with(content, "/*");
}

// A record that means nothing wherever it stands: a blank record, a comment
// or a null statement.
bool carries_nothing(std::string_view line) {
    const std::string_view trimmed = text::trim(detail::without_identification_field(line));
    return trimmed.empty() || trimmed.starts_with("//*") ||
           (trimmed.starts_with("//") && text::trim(trimmed.substr(2)).empty());
}

// What reading a line may build, as MAX_PARSED_MODEL_SIZE counts it: a
// statement line as detail::statement_model_size; any other line its bytes.
std::size_t model_estimate(std::string_view line) {
    const std::string_view trimmed = text::ltrim(line);
    if (!text::begins_with(trimmed, "//") || text::begins_with(trimmed, "//*")) return line.size();
    return detail::statement_model_size(line);
}

const std::string& dd_display_name(const DDStatement& dd) {
    static const std::string UNNAMED = "(unnamed)";
    return dd.name.empty() ? UNNAMED : dd.name;
}

}  // namespace

// --- the model budget ---

namespace detail {

WorkBudget assembly_budget(std::size_t model_size) {
    WorkBudget budget;
    budget.set_cap(Work::MODEL_BYTES, model_size)
        .set_cap(Work::SET_GROWTH_BYTES, MAX_GROWTH_BYTES)
        .set_cap(Work::TEXT_WARNINGS, MAX_TEXT_WARNING_BYTES);
    return budget;
}

WorkBudget& cap_splicing(WorkBudget& budget) {
    return budget.set_cap(Work::SPLICED_LINES, MAX_INCLUDE_LINES).set_cap(Work::SPLICED_BYTES, MAX_INCLUDE_BYTES);
}

WorkBudget parse_budget(std::size_t model_size) {
    WorkBudget budget = assembly_budget(model_size);
    cap_splicing(budget);
    return budget;
}

void charge_model(WorkBudget& budget, std::size_t bytes, int line_number, std::string_view source_name) {
    if (!budget.try_charge(Work::MODEL_BYTES, bytes)) {
        throw JCLStructureError(line_place(line_number, source_name) + ": the parse built more than " +
                                std::to_string(budget.cap(Work::MODEL_BYTES)) +
                                " bytes of statements, operands and in-stream data (MAX_PARSED_MODEL_SIZE); check "
                                "for INCLUDE members that multiply");
    }
}

std::size_t statement_model_size(std::string_view text) {
    return text.size() + MODEL_STATEMENT_ALLOWANCE + text::count_byte(text, ',') * MODEL_OPERAND_ALLOWANCE;
}

std::size_t condition_model_size(std::string_view condition) {
    return _tokenize(text::trim(condition)).size() * MODEL_OPERAND_ALLOWANCE;
}

void read_condition(ConditionalBlock& block, std::vector<std::string>* warnings) {
    block.condition_ast = parse_condition(block.condition);
    if (block.condition_ast || warnings == nullptr) return;
    warnings->push_back(line_message(block.line_number, block.source_name,
                                     "IF condition " + repr(block.condition) +
                                         " cannot be read; the return-code check takes both branches as possible"));
}

}  // namespace detail

JobBuilder::JobBuilder() : own_budget(detail::assembly_budget()), budget(&own_budget) {}

JobBuilder::JobBuilder(WorkBudget& budget) : budget(&budget) {}

// --- per-line protocol ---

bool JobBuilder::consume_inline_data(std::string_view line, int line_num) {
    detail::charge_model(*budget, model_estimate(line), line_num, source_name);
    return _consume_line(line, line_num);
}

bool JobBuilder::_consume_line(std::string_view line, int line_num) {
    if (!in_inline_data) return _consume_loose_line(line, line_num);
    // The delimiter counts only from column 1: an indented "/*" (a REXX or
    // control-card comment) is data.
    if (text::begins_with(line, current_delimiter)) {
        _flush_inline_data();
        return true;
    }
    if (current_terminates_on_slash && text::begins_with(line, "//")) {
        _flush_inline_data();
        return false;
    }
    if (inline_data_count++ > 0) inline_data_lines += '\n';
    inline_data_lines += line;
    return true;
}

bool JobBuilder::_consume_loose_line(std::string_view line, int line_num) {
    if (job_end_line != 0) {
        // z/OS reads nothing more of the job; a JOB statement starts another one.
        if (detail::statement_operation(line) == "JOB") return false;
        if (!ignored_records_reported && !carries_nothing(line)) {
            ignored_records_reported = true;
            job->warnings.push_back(line_message(job_end_line, source_name, "null statement ends the job; records from line " +
                                                                   std::to_string(line_num) + " on ignored"));
        }
        return true;
    }
    if (!current_step || !is_data_record(line)) return false;
    _supply_sysin(line_num);
    return _consume_line(line, line_num);
}

void JobBuilder::_supply_sysin(int line_num) {
    Statement sysin{.type = "DD", .name = "SYSIN", .parameters = {}, .line_number = line_num, .warnings = {}};
    sysin.parameters.insert_or_assign("*", true);
    std::shared_ptr<DDStatement> dd = _create_dd_from_statement(sysin);
    current_dd = dd;
    current_step->add_dd(dd);
    const std::string step = current_step->name.empty() ? "(unnamed)" : current_step->name;
    _warnings_sink().push_back(
        line_message(line_num, source_name, "in-stream data without a DD statement; SYSIN DD * supplied for step " + step));
    _open_inline_data("/*", true);
}

void JobBuilder::handle_comment_line(std::string_view line, int line_num) {
    if (!job || !text::begins_with(text::trim(line), "//*")) return;
    if (std::optional<JESStatement> typed = parse_jes3_route_xeq(line, line_num))
        job->jes_typed_statements.push_back(std::move(*typed));
}

void JobBuilder::handle_statement(Statement&& stmt, int line_num) {
    if (!stmt.warnings.empty()) {
        std::vector<std::string>& sink = _warnings_sink();
        sink.insert(sink.end(), stmt.warnings.begin(), stmt.warnings.end());
    }
    const std::string_view type = stmt.type;
    if (in_control_group) {
        // Between CNTL and ENDCNTL the statements are the program's control
        // statements, kept with their group; any JCL statement ends the group.
        if (type == "UNKNOWN") return;
        in_control_group = false;
    }
    if (type == "JOB") _on_job(stmt, line_num);
    else if (type == "EXEC") _on_exec(stmt, line_num);
    else if (type == "DD") _on_dd(stmt, line_num);
    else if (type == "PROC") _on_proc(stmt);
    else if (type == "PEND") _on_pend();
    else if (type == "SET") _on_set(stmt);
    else if (type == "EXPORT") _on_export(stmt);
    else if (type == "JCLLIB") _on_jcllib(stmt);
    else if (type == "INCLUDE") _on_include(stmt);
    else if (type == "IF" || type == "THEN" || type == "ELSE" || type == "ENDIF") _on_conditional(stmt, line_num);
    else if (type == "JES") _on_jes(stmt);
    else if (type == "OUTPUT") _on_output(stmt);
    else if (type == "UNKNOWN") _on_unknown(stmt, line_num);
    else if (type == "XMIT") _on_xmit(stmt);
    else if (type == "NULL") _on_null(stmt, line_num);
    else if (type == "CNTL") in_control_group = true;
    // COMMAND, ENDCNTL, SCHEDULE and anything else: nothing.
}

std::vector<std::string>& JobBuilder::_warnings_sink() { return job ? job->warnings : pending_warnings; }

void JobBuilder::_flush_inline_data() {
    // The records are copied at their size; the buffer keeps its room for the next block.
    if (current_dd) current_dd->inline_data = inline_data_lines;
    inline_data_lines.clear();
    inline_data_count = 0;
    in_inline_data = false;
}

void JobBuilder::_open_inline_data(std::string delimiter, bool terminates_on_slash) {
    in_inline_data = true;
    inline_data_lines.clear();
    inline_data_count = 0;
    current_delimiter = std::move(delimiter);
    current_terminates_on_slash = terminates_on_slash;
}

template <class Statement_>
void JobBuilder::_mark_source(Statement_& built) const {
    built.source_name = source_name;
    if (current_procedure)
        built.set_position = current_procedure->set_history.size();
    else if (job)
        built.set_position = job->set_history.size();
}

void JobBuilder::_place(StepEntry entry) {
    if (!conditional_stack.empty()) {
        auto& [block, branch] = conditional_stack.back();
        if (branch == Branch::THEN)
            block->add_then_step(std::move(entry));
        else
            block->add_else_step(std::move(entry));
    } else if (current_procedure) {
        current_procedure->steps.push_back(std::move(entry));
    } else {
        job->add_step(std::move(entry));
    }
}

// --- finishing ---

std::shared_ptr<Job> JobBuilder::finish() {
    // An unterminated block keeps its records; one without records leaves the DD untouched.
    if (in_inline_data && current_dd && inline_data_count > 0) current_dd->inline_data = std::move(inline_data_lines);

    std::shared_ptr<Job> result = job;
    if (!result) {
        if (pending_procedures.empty()) throw JCLSyntaxError("No JOB statement found", 0);
        result = std::make_shared<Job>();  // container of a procedure-only source: name "", line 0
        for (const auto& procedure : pending_procedures) result->add_procedure(procedure);
    } else {
        // Procedures defined before the JOB statement stay with the job, ahead of its own.
        result->procedures.insert(result->procedures.begin(), pending_procedures.begin(), pending_procedures.end());
    }

    result->warnings.insert(result->warnings.end(), pending_warnings.begin(), pending_warnings.end());
    result->jes_statements.insert(result->jes_statements.end(), pending_jes_statements.begin(),
                                  pending_jes_statements.end());
    result->jes_typed_statements.insert(result->jes_typed_statements.end(), pending_jes_typed.begin(),
                                        pending_jes_typed.end());

    if (!orphaned_dds.empty()) {
        std::string warning = std::to_string(orphaned_dds.size());
        warning += " DD statement(s) found with no EXEC step anywhere in the job; discarded: ";
        for (std::size_t i = 0; i < orphaned_dds.size(); ++i) {
            if (i) warning += ", ";
            warning += dd_display_name(*orphaned_dds[i]);
        }
        result->warnings.push_back(std::move(warning));
    }
    for (const auto& [block, branch] : conditional_stack)
        result->warnings.push_back(line_message(block->line_number, block->source_name, "IF block has no matching ENDIF"));
    return result;
}

// --- JOB, EXEC, DD ---

void JobBuilder::_on_job(Statement& stmt, int line_num) {
    if (job) throw JCLSyntaxError("Multiple JOB statements found", line_num);
    job = _create_job_from_statement(stmt);
}

void JobBuilder::_on_exec(Statement& stmt, int line_num) {
    if (!job && !current_procedure) throw JCLSyntaxError("EXEC statement before JOB statement", line_num);
    if (!_exec_has_program_spec(stmt.parameters))
        throw JCLSyntaxError("EXEC statement missing program or procedure", line_num);
    current_step = _create_step_from_statement(stmt);
    _mark_source(*current_step);
    current_step->in_procedure_body = current_procedure != nullptr;
    in_joblib_concat = false;
    for (auto& dd : orphaned_dds) current_step->add_dd(std::move(dd));
    orphaned_dds.clear();
    _place(current_step);
}

void JobBuilder::_on_dd(Statement& stmt, int line_num) {
    std::shared_ptr<DDStatement> dd = _create_dd_from_statement(stmt);
    _mark_source(*dd);
    current_dd = dd;
    if (!current_step) {
        if (dd->name == "JOBLIB" && job) {
            job->joblib_dds.push_back(dd);
            in_joblib_concat = true;
        } else if (dd->name.empty() && in_joblib_concat && job) {
            job->joblib_dds.push_back(dd);
        } else {
            in_joblib_concat = false;
            orphaned_dds.push_back(dd);
        }
    } else if (dd->name.find('.') != std::string::npos && !_reads_as_own_dd(*dd, line_num)) {
        // An override DD is listed with the step's own DDs too, named as
        // coded, so that the step as coded shows every DD under it.
        current_step->dd_overrides.insert_or_assign(dd->name, dd);
        if (auto* members = current_step->dd_override_members.find(dd->name)) members->clear();
        concatenated_override = dd;
        current_step->add_dd(dd);
    } else if (dd->name.empty() && continues_override(*current_step, concatenated_override)) {
        current_step->dd_override_members[concatenated_override->name].push_back(dd);
        current_step->add_dd(dd);
    } else {
        if (!dd->name.empty()) concatenated_override = nullptr;
        current_step->add_dd(dd);
    }

    const bool star = detail::is_star_dd(dd->parameters);
    if (!star && !dd->parameters.contains("DATA")) return;
    LOG.debug("inline-data block started at DD %s (line %d)", dd_display_name(*dd).c_str(), line_num);
    const bool has_dlm = dd->parameters.contains("DLM");
    _open_inline_data(block_delimiter(dd->parameters), star && !has_dlm);
}

bool JobBuilder::_reads_as_own_dd(DDStatement& dd, int line_num) {
    if (current_step->is_procedure()) return false;
    const std::size_t period = dd.name.find('.');
    if (text::upper(std::string_view(dd.name).substr(0, period)) == text::upper(current_step->name)) {
        dd.name.erase(0, period + 1);
        return true;
    }
    if (current_procedure) {
        _warnings_sink().push_back(line_message(
            line_num, source_name, "DD " + dd.name + ": qualified DD name in procedure " + current_procedure->name +
                          " after step " + (current_step->name.empty() ? "(unnamed)" : current_step->name) +
                          ", which calls no procedure; kept as written"));
    }
    return false;
}

// --- PROC and PEND ---

void JobBuilder::_on_proc(Statement& stmt) {
    auto procedure = std::make_shared<Procedure>();
    procedure->name = stmt.name.empty() ? "UNNAMED" : stmt.name;
    procedure->parameters = std::move(stmt.parameters);
    procedure->line_number = stmt.line_number;
    procedure->operand_text = stmt.operand_text;
    current_procedure = procedure;
    if (job)
        job->add_procedure(procedure);
    else
        pending_procedures.push_back(procedure);
    current_step = nullptr;
}

void JobBuilder::_on_pend() {
    current_procedure = nullptr;
    current_step = nullptr;
}

// --- SET, EXPORT, JCLLIB, INCLUDE ---

void JobBuilder::_on_set(const Statement& stmt) {
    // In a procedure body the assignments are the procedure's: z/OS processes
    // them at each call, so their values are kept as written.
    if (!job && !current_procedure) return;
    const std::unordered_set<std::string> quoted = detail::keys_in_apostrophes(stmt.operand_text);
    // Each assignment is also kept in order, for the statements that follow it.
    auto assign = [this, &stmt](std::string name, std::string_view written, bool in_apostrophes) {
        SetAssignment assignment{.name = std::move(name), .line_number = stmt.line_number, .in_apostrophes = in_apostrophes};
        if (current_procedure) {
            assignment.value = written;
            current_procedure->set_history.push_back(std::move(assignment));
            return;
        }
        assignment.value = _resolve_set_value(written, job->set_statements, budget);
        job->add_set(assignment.name, assignment.value);
        job->set_history.push_back(std::move(assignment));
    };
    for (const auto& [key, value] : stmt.parameters) {
        if (!is_positional_key(key)) {
            // A parenthesised value is stored in its JCL form, "(A,B)".
            assign(key, param_to_jcl(value), quoted.contains(key));
            continue;
        }
        const std::string* entry = param_text(value);
        if (!entry) continue;
        std::size_t eq = entry->find('=');
        if (eq == std::string::npos) continue;
        std::string_view entry_view(*entry);
        assign(std::string(text::trim(entry_view.substr(0, eq))), text::trim(entry_view.substr(eq + 1)), false);
    }
}

void JobBuilder::_on_export(const Statement& stmt) {
    if (!job) return;
    const ParamValue* symlist = stmt.parameters.find("SYMLIST");
    if (!symlist) return;
    if (const auto* items = std::get_if<std::vector<std::string>>(symlist)) {
        for (const std::string& item : *items)
            if (!item.empty()) job->add_exported_symbol(text::upper(text::trim(item)));
    } else if (const std::string* list = param_text(*symlist)) {
        for (std::string_view piece : split_text_list(*list))
            if (!piece.empty()) job->add_exported_symbol(text::upper(piece));
    }
}

void JobBuilder::_on_jcllib(const Statement& stmt) {
    if (!job) return;
    const ParamValue* order = stmt.parameters.find("ORDER");
    if (!order) return;
    const std::size_t first = job->jcllib_order.size();
    if (const auto* items = std::get_if<std::vector<std::string>>(order)) {
        job->jcllib_order.insert(job->jcllib_order.end(), items->begin(), items->end());
    } else if (const std::string* list = param_text(*order)) {
        for (std::string_view piece : split_text_list(*list)) job->jcllib_order.emplace_back(piece);
    }
    if (!read_library_name) return;
    for (std::size_t i = first; i < job->jcllib_order.size(); ++i)
        job->jcllib_order[i] = read_library_name(job->jcllib_order[i], stmt.line_number);
}

std::string include_member(const Statement& stmt) {
    std::string member;
    if (const ParamValue* value = stmt.parameters.find("MEMBER")) member = single_value_text(*value);
    if (member.empty())
        if (const ParamValue* value = stmt.parameters.find(positional_key(0))) member = single_value_text(*value);
    return member;
}

void JobBuilder::_on_include(const Statement& stmt) {
    if (!job) return;
    if (std::string member = include_member(stmt); !member.empty()) job->includes.push_back(std::move(member));
}

// --- IF, THEN, ELSE, ENDIF ---

void JobBuilder::_on_conditional(const Statement& stmt, int line_num) {
    const std::string& type = stmt.type;
    if (type == "IF") {
        if (!job) return;
        if (conditional_stack.size() >= MAX_IF_NESTING_DEPTH)
            throw JCLStructureError(line_message(line_num, source_name, "IF blocks nested more than " +
                                                               std::to_string(MAX_IF_NESTING_DEPTH) +
                                                               " levels deep"));
        auto block = std::make_shared<ConditionalBlock>();
        block->condition = condition_text(stmt.parameters);
        block->line_number = stmt.line_number;
        _mark_source(*block);
        // A condition that holds a symbol is read once it is substituted:
        // by the SET pass at job level, at each call in a procedure.
        if (block->condition.find('&') == std::string::npos) {
            detail::charge_model(*budget, detail::condition_model_size(block->condition), line_num, source_name);
            detail::read_condition(*block, &_warnings_sink());
        }
        job->add_conditional(block);
        _place(block);
        conditional_stack.emplace_back(std::move(block), Branch::THEN);
        return;
    }
    if (type == "THEN" || type == "ELSE") {
        if (conditional_stack.empty()) {
            _warnings_sink().push_back(line_message(line_num, source_name, type + " with no matching IF; ignored"));
            return;
        }
        conditional_stack.back().second = type == "THEN" ? Branch::THEN : Branch::ELSE;
        return;
    }
    if (type == "ENDIF") {
        if (conditional_stack.empty()) {
            _warnings_sink().push_back(line_message(line_num, source_name, "ENDIF with no matching IF; ignored"));
            return;
        }
        conditional_stack.pop_back();
    }
}

// --- JES, OUTPUT, XMIT, unrecognised ---

void JobBuilder::_on_jes(const Statement& stmt) {
    std::string raw;
    if (const ParamValue* value = stmt.parameters.find("_raw")) raw = param_to_jcl(*value);
    std::string jes_text(text::trim("/*" + stmt.name + " " + raw));
    std::optional<JESStatement> typed = parse_jes_control(stmt.name, raw, stmt.line_number);
    std::vector<std::string>& texts = job ? job->jes_statements : pending_jes_statements;
    std::vector<JESStatement>& typed_list = job ? job->jes_typed_statements : pending_jes_typed;
    texts.push_back(std::move(jes_text));
    if (typed) typed_list.push_back(std::move(*typed));
}

void JobBuilder::_on_output(const Statement& stmt) {
    auto output = OutputStatement::from_statement(stmt);
    if (current_procedure) current_procedure->output_statements.push_back(output);
    if (job) job->output_statements.push_back(std::move(output));
}

void JobBuilder::_on_xmit(Statement& stmt) {
    // The transmitted records run to the XMIT statement's own delimiter (DLM,
    // else "/*"); lines beginning "//" are records too, since an XMIT block
    // usually carries a whole job.
    std::string delimiter = block_delimiter(stmt.parameters);
    if (current_step) {
        auto record = std::make_shared<DDStatement>();
        record->name = stmt.name.empty() ? "XMIT" : stmt.name;
        record->parameters = std::move(stmt.parameters);
        record->line_number = stmt.line_number;
        _mark_source(*record);
        current_dd = record;
        current_step->add_dd(std::move(record));
    } else {
        current_dd = nullptr;  // the block is read and dropped
    }
    _open_inline_data(std::move(delimiter), false);
}

void JobBuilder::_on_null(const Statement& stmt, int line_num) {
    // "//" alone ends the job; before the JOB statement it changes nothing.
    if (job && stmt.name.empty() && stmt.parameters.empty()) job_end_line = line_num;
}

void JobBuilder::_on_unknown(const Statement& stmt, int line_num) {
    std::string name;
    if (const ParamValue* value = stmt.parameters.find("_statement_type")) name = param_to_jcl(*value);
    if (LOG.enabled(LogLevel::DEBUG))
        LOG.debug("unknown statement type %s at line %d; ignoring", repr(name).c_str(), line_num);
    _warnings_sink().push_back(line_message(line_num, source_name, "unrecognized statement type '" + name + "' ignored"));
}

}  // namespace tarnwick
