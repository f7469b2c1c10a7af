#include "tarnwick/lint/rules.hpp"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tarnwick/assembly/model_makers.hpp"
#include "tarnwick/checks/dataset_timeline.hpp"
#include "tarnwick/checks/param_checks.hpp"
#include "tarnwick/model/utilities.hpp"
#include "tarnwick/checks/validators.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

// The pieces joined, built with one allocation.
std::string concat(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (const std::string_view piece : pieces) size += piece.size();
    std::string out;
    out.reserve(size);
    for (const std::string_view piece : pieces) out += piece;
    return out;
}

const Job& examined(const std::shared_ptr<const Job>& job) {
    if (!job) throw std::invalid_argument("lint rule given no job to examine");
    return *job;
}

// One DD statement of an executed step, with the label messages name it by.
struct ExecutedDD {
    const Step& step;
    const DDStatement& dd;
    DDLabel label;
};

// The DD statements of the executed steps that the analyses judge (see
// detail::judged_dds), step by step, each step's in order.
Generator<ExecutedDD> executed_dds(const Job& job) {
    const detail::ExecutionWalk walk(job.steps);
    std::vector<std::shared_ptr<DDStatement>> storage;
    for (const detail::ExecutionStep& at : walk.steps()) {
        DDLabeller labeller;
        for (const auto& dd : detail::judged_dds(job, *at.step, storage))
            if (dd) co_yield ExecutedDD{*at.step, *dd, labeller.label(*dd)};
    }
}

// "DD 'SYSLIB'", then the member note of a concatenation member.
std::string dd_phrase(const DDLabel& label) { return concat({"DD '", label.name, "'", label.member_note()}); }

// ---- JCL-LINT-001 ----

// The parts of an operand field that no symbol wrote: the text between its
// symbol references ("&&" is text), each with where it ends in the field.
struct WrittenPart {
    std::string_view text;
    bool ends_field = false;  // no reference follows it
};

std::vector<WrittenPart> written_parts(std::string_view field) {
    std::vector<WrittenPart> parts;
    std::size_t start = 0;
    for (auto match = detail::next_symbol_match(field, 0); match; match = detail::next_symbol_match(field, match->end)) {
        if (match->is_pair()) continue;
        parts.push_back({field.substr(start, match->start - start)});
        start = match->end;
    }
    parts.push_back({field.substr(start), true});
    return parts;
}

bool ends_value(std::string_view rest, bool ends_field) {
    return rest.empty() ? ends_field : rest.front() == ',' || rest.front() == ')' || rest.front() == ' ';
}

// Whether `part` holds `name` whole as the value of a DSN= or DSNAME= keyword
// (the name may stand in apostrophes), the keyword and the name all in it.
bool holds_dataset_operand(const WrittenPart& part, std::string_view name) {
    std::string storage;
    const std::string_view upper = detail::upper_view(part.text, storage);
    for (const std::string_view keyword : {std::string_view("DSN="), std::string_view("DSNAME=")}) {
        for (std::size_t at = upper.find(keyword); at != std::string::npos; at = upper.find(keyword, at + 1)) {
            if (at > 0 && detail::is_name_char(upper[at - 1])) continue;
            std::string_view value = part.text.substr(at + keyword.size());
            const bool quoted = value.starts_with('\'');
            if (quoted) value.remove_prefix(1);
            if (!value.starts_with(name)) continue;
            value.remove_prefix(name.size());
            if (quoted ? value.starts_with('\'') : ends_value(value, part.ends_field)) return true;
        }
    }
    return false;
}

// The DSN as the statement wrote it. A DD that keeps its operand field gives
// its DSN only when no symbol wrote any of it: the name stands whole in the
// field, after a DSN= or DSNAME= keyword, with no symbol in the way, wherever
// the field's symbols stand ("&SW.DSN=PROD.DATA" writes PROD.DATA; "DSN=&HLQ..DATA",
// "DSN=&DS" and "&DSNOPS" write no name). A name that the DD read as it was
// written (no symbol in its DSN= operand) is its own, also after an override
// lent it. A DD built without an operand field gives its DSN as written.
std::optional<std::string_view> written_dataset_name(const DDStatement& dd) {
    const std::string& name = *dd.dataset_name;
    if (dd.operand_text.empty()) return dd.dataset_name_as_written ? *dd.dataset_name_as_written : name;
    if (dd.dataset_name_as_written == name) return name;
    for (const WrittenPart& part : written_parts(dd.operand_text))
        if (holds_dataset_operand(part, name)) return name;
    return std::nullopt;
}

// A name written with a literal first qualifier: it has a "." and no "&"
// (neither a temporary nor a symbolic name), and it is no backward reference
// (*.STEP.DD, *.STEP.PROCSTEP.DD), which names no dataset of its own. The name
// is judged as the statement wrote it (written_dataset_name): a name that a
// symbol wrote in part or whole has no literal qualifier.
bool uses_literal_hlq(const DDStatement& dd) {
    if (!dd.dataset_name || dd.dataset_name->empty()) return false;
    const std::optional<std::string_view> name = written_dataset_name(dd);
    return name && name->find('&') == std::string_view::npos && name->find('.') != std::string_view::npos &&
           !name->starts_with("*.");
}

std::string literal_hlq_message(const ExecutedDD& executed) {
    return concat({dd_phrase(executed.label), " in step '", executed.step.name, "' uses literal HLQ in dataset '",
                   *executed.dd.dataset_name, "' \u2014 consider &HLQ"});
}

// ---- JCL-LINT-002 ----

bool is_sysda(std::string_view unit) { return text::upper(unit) == "SYSDA"; }

// UNIT=SYSDA in any case; a list value counts joined with "," (so (SYSDA,2)
// reads SYSDA,2). The value true has no text.
bool uses_unit_sysda(const DDStatement& dd) {
    static const std::string UNIT = "UNIT";
    const ParamValue* unit = dd.parameters.find(UNIT);
    if (!unit) return false;
    if (const auto* text = std::get_if<std::string>(unit)) return is_sysda(*text);
    if (const auto* items = std::get_if<std::vector<std::string>>(unit)) {
        std::string joined;
        for (std::size_t i = 0; i < items->size(); ++i) joined += (i ? "," : "") + (*items)[i];
        return is_sysda(joined);
    }
    return false;
}

std::string sysda_message(const ExecutedDD& executed) {
    return concat({dd_phrase(executed.label), " in step '", executed.step.name, "' uses UNIT=SYSDA"});
}

// ---- JCL-LINT-003 ----

// Whether one of the upper-cased patterns occurs in the upper-cased name. A
// name already in upper case (the usual one) is searched without a copy.
bool is_critical(const std::string& dataset_name, const std::vector<std::string>& upper_patterns) {
    std::string storage;
    const std::string_view name = detail::upper_view(dataset_name, storage);
    return std::any_of(upper_patterns.begin(), upper_patterns.end(),
                       [name](const std::string& pattern) { return name.find(pattern) != std::string_view::npos; });
}

// The message for a critical dataset allocated NEW with DELETE as its
// abnormal disposition, else none.
std::optional<std::string> critical_delete_message(const DDStatement& dd,
                                                   const std::vector<std::string>& upper_patterns) {
    // Without DISP= there are no tokens: the name need not be looked at.
    if (!dd.disposition || !dd.dataset_name || dd.dataset_name->empty() ||
        !is_critical(*dd.dataset_name, upper_patterns))
        return std::nullopt;
    const std::vector<std::string> tokens = dd._disp_tokens();
    if (tokens.size() < 3 || tokens[0] != "NEW" || tokens[2] != "DELETE") return std::nullopt;
    const std::string_view normal = tokens[1].empty() ? std::string_view("CATLG") : std::string_view(tokens[1]);
    return concat({"Critical dataset '", *dd.dataset_name, "' has DISP=(NEW,", normal, ",DELETE)"});
}

// ---- JCL-LINT-004, JCL-LINT-005 ----

// The message for a JOB statement without the operand, else none; a source
// without a JOB statement (a procedure member) has none.
std::optional<std::string> missing_job_operand(const Job& job, std::string_view key) {
    if (detail::is_procedure_only_source(job) || job.parameters.contains(std::string(key))) return std::nullopt;
    return concat({"JOB '", job.name, "' has no ", key, "= parameter"});
}

// ---- JCL-LINT-007 ----

std::string duplicate_step_message(const Step& step) { return concat({"Duplicate step name '", step.name, "'"}); }

// ---- JCL-LINT-008 ----

std::string undefined_output_ref_message(const UnresolvedOutputRef& ref) {
    const std::string step_label = ref.step_name.empty() ? std::string() : concat({" in step '", ref.step_name, "'"});
    return concat({"OUTPUT=*.", ref.ref_name, step_label, " does not match any OUTPUT statement"});
}

}  // namespace

Generator<LintFinding> HardcodedHLQRule::examine(std::shared_ptr<const Job> job, LintConfig) const {
    for (const ExecutedDD& executed : executed_dds(examined(job)))
        if (uses_literal_hlq(executed.dd))
            co_yield _err(literal_hlq_message(executed), executed.dd.finding_line_number(),
                          executed.dd.finding_source_name());
}

Generator<LintFinding> LiteralSysdaUnitRule::examine(std::shared_ptr<const Job> job, LintConfig) const {
    for (const ExecutedDD& executed : executed_dds(examined(job)))
        if (uses_unit_sysda(executed.dd))
            co_yield _err(sysda_message(executed), executed.dd.finding_line_number(),
                          executed.dd.finding_source_name());
}

Generator<LintFinding> CriticalDatasetDeleteRule::examine(std::shared_ptr<const Job> job, LintConfig config) const {
    std::vector<std::string> upper_patterns;
    for (const std::string& pattern : config.critical_dataset_patterns) upper_patterns.push_back(text::upper(pattern));
    if (upper_patterns.empty()) co_return;
    for (const auto& [step, dd, label] : executed_dds(examined(job)))
        if (std::optional<std::string> message = critical_delete_message(dd, upper_patterns))
            co_yield _err(std::move(*message), dd.finding_line_number(), dd.finding_source_name());
}

Generator<LintFinding> MissingJobTimeRule::examine(std::shared_ptr<const Job> job, LintConfig) const {
    const Job& examined_job = examined(job);
    if (std::optional<std::string> message = missing_job_operand(examined_job, "TIME"))
        co_yield _err(std::move(*message), examined_job.line_number);
}

Generator<LintFinding> MissingJobRegionRule::examine(std::shared_ptr<const Job> job, LintConfig) const {
    const Job& examined_job = examined(job);
    if (std::optional<std::string> message = missing_job_operand(examined_job, "REGION"))
        co_yield _err(std::move(*message), examined_job.line_number);
}

Generator<LintFinding> DuplicateStepNameRule::examine(std::shared_ptr<const Job> job, LintConfig) const {
    detail::NameIndex seen;  // views of the step names
    const detail::ExecutionWalk walk(examined(job).steps);
    for (const detail::ExecutionStep& at : walk.steps())
        if (detail::has_distinct_step_name(*at.step) && !seen.insert(at.step->name).second)
            co_yield _err(duplicate_step_message(*at.step), at.step->line_number, at.step->source_name);
}

Generator<LintFinding> UndefinedOutputRefRule::examine(std::shared_ptr<const Job> job, LintConfig) const {
    for (const UnresolvedOutputRef& ref : examined(job).unresolved_output_refs)
        co_yield _err(undefined_output_ref_message(ref), ref.line_number);
}

const LintRuleList& BUILTIN_RULES() {
    static const LintRuleList rules{
        std::make_shared<const HardcodedHLQRule>(),
        std::make_shared<const LiteralSysdaUnitRule>(),
        std::make_shared<const CriticalDatasetDeleteRule>(),
        std::make_shared<const MissingJobTimeRule>(),
        std::make_shared<const MissingJobRegionRule>(),
        std::make_shared<const DuplicateStepNameRule>(),
        std::make_shared<const UndefinedOutputRefRule>(),
    };
    return rules;
}

}  // namespace tarnwick
