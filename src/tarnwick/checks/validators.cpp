#include "tarnwick/checks/validators.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "tarnwick/checks/dataset_timeline.hpp"
#include "tarnwick/checks/param_checks.hpp"
#include "tarnwick/support/log.hpp"
#include "tarnwick/support/repr.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

constexpr Logger logger("tarnwick.validators");
constexpr std::size_t MAX_JCL_NAME_LENGTH = 8;

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_national(char c) { return c == '@' || c == '#' || c == '$'; }

ValidationError finding(std::string message, ErrorType type = ErrorType::VALIDATION_ERROR) {
    return {.message = std::move(message), .error_type = type};
}

ValidationError warning(std::string message) {
    return {.message = std::move(message), .error_type = ErrorType::VALIDATION_ERROR, .severity = ErrorSeverity::WARNING};
}

// A step or DD label: one name, or names joined by "." (an override label
// STEP.DD, an expanded step CALL.PROCSTEP), each of them valid.
bool valid_label(std::string_view label) {
    for (std::size_t start = 0;;) {
        const std::size_t dot = label.find('.', start);
        if (!validate_jcl_identifier(label.substr(start, dot == std::string_view::npos ? dot : dot - start)))
            return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

// Names seen so far: searched in a short inline list until it grows long.
class NameSet {
public:
    // Adds the name; false when it was there already.
    bool insert(std::string_view name) {
        if (count_ > SMALL_LIMIT) return large_.insert(name).second;
        if (std::find(small_.begin(), small_.begin() + static_cast<std::ptrdiff_t>(count_), name) !=
            small_.begin() + static_cast<std::ptrdiff_t>(count_))
            return false;
        if (count_ < SMALL_LIMIT) {
            small_[count_++] = name;
        } else {
            large_.insert(small_.begin(), small_.end());
            large_.insert(name);
            ++count_;
        }
        return true;
    }

private:
    static constexpr std::size_t SMALL_LIMIT = 16;
    std::array<std::string_view, SMALL_LIMIT> small_;
    std::size_t count_ = 0;
    std::unordered_set<std::string_view> large_;
};

bool is_present(const std::optional<std::string>& value) { return value && !value->empty(); }

std::string display_form(const ParamValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* items = std::get_if<std::vector<std::string>>(&value)) return repr(*items);
    return repr(std::get<bool>(value));
}

bool is_empty_value(const ParamValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return text->empty();
    if (const auto* items = std::get_if<std::vector<std::string>>(&value)) return items->empty();
    return false;
}

// How many data sources a DD names. DUMMY with a dataset name is one source
// (the name is ignored); a new allocation without a name (SPACE= given) is a
// nameless temporary.
int data_source_count(const DDStatement& dd) {
    bool dummy = false;
    bool space = false;
    int count = 0;
    for (const auto& [key, value] : dd.parameters) {
        if (is_positional_key(key)) {
            if (const std::string* text = param_text(value); text && text->size() == 5 && text::upper(*text) == "DUMMY")
                dummy = true;
        } else if (key == "DUMMY") {
            dummy = true;
        } else if (key == "SYSOUT" || key == "DDNAME" || key == "PATH" || key == "SUBSYS") {
            ++count;
        } else if (key == "SPACE") {
            space = true;
        }
    }
    if (dummy) ++count;
    if (dd.dataset_name ? !dummy : space) ++count;
    if (dd.has_inline_data()) ++count;
    return count;
}

bool is_temporary(const std::optional<std::string>& dsn) { return dsn && dsn->starts_with("&&"); }

// A source without a JOB statement that holds procedures only: the parse
// gives it a container job without name, line or steps.
bool is_procedure_only_source(const Job& job) {
    return job.name.empty() && job.line_number == 0 && job.steps.empty() && !job.procedures.empty();
}

const char* display_name(const Job& job) { return job.name.empty() ? "(unnamed)" : job.name.c_str(); }

void append(std::vector<ValidationError>& out, std::vector<ValidationError> more) {
    out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// The temporaries of one job, followed step by step.
class TemporaryTracker {
public:
    explicit TemporaryTracker(const detail::ExecutionWalk& walk) : walk_(walk) {
        const auto& steps = walk_.steps();
        for (std::size_t i = 0; i < steps.size(); ++i) {
            for (const auto& dd : steps[i].step->dd_statements) {
                if (!dd || !is_temporary(dd->dataset_name)) continue;
                // A DD that creates its dataset is not asked whether it reads one.
                if (dd->is_output()) {
                    temporaries_.push_back({i, *dd->dataset_name, true});
                    ever_created_.insert(*dd->dataset_name);
                } else if (dd->is_input()) {
                    temporaries_.push_back({i, *dd->dataset_name, false});
                }
            }
        }
    }

    std::vector<ValidationError> run() {
        for (const TemporaryDd& dd : temporaries_) {
            if (dd.step != current_step_) finish_step(dd.step);
            if (dd.creates) on_creation(dd.name);
            else on_use(dd.name);
        }
        finish_step(current_step_);
        for (const std::string_view name : used_)
            if (!created_.count(name))
                findings_.push_back(warning("Temporary dataset " + std::string(name) + " used but never created"));
        return std::move(findings_);
    }

private:
    struct TemporaryDd {
        std::size_t step;  // position in execution order
        std::string_view name;
        bool creates;      // else the DD reads it
    };

    // An unnamed step is labelled by its 1-based position in execution order.
    std::string label(std::size_t step) const {
        const std::string& name = walk_.steps()[step].step->name;
        return name.empty() ? "Step" + std::to_string(step + 1) : name;
    }
    const detail::BranchContext* branch(std::size_t step) const { return walk_.steps()[step].branch; }

    // The creations of a step count for the steps after it.
    void finish_step(std::size_t next) {
        for (const std::string_view name : created_here_) created_[name].push_back(current_step_);
        created_here_.clear();
        reported_here_.clear();
        current_step_ = next;
    }

    void on_use(std::string_view name) {
        if (used_seen_.insert(name).second) used_.push_back(name);
        const bool created_before = created_.count(name) || contains(created_here_, name);
        if (created_before || !ever_created_.count(name) || contains(reported_here_, name)) return;
        reported_here_.push_back(name);
        findings_.push_back(warning("Temporary dataset " + std::string(name) + " used before it is created in step " +
                                    label(current_step_)));
    }

    void on_creation(std::string_view name) {
        if (contains(created_here_, name)) {
            findings_.push_back(
                finding("Temporary dataset " + std::string(name) + " created twice in step " + label(current_step_)));
            return;
        }
        created_here_.push_back(name);
        auto it = created_.find(name);
        if (it == created_.end()) return;
        // The latest earlier creator that can run in the same execution.
        for (auto creator = it->second.rbegin(); creator != it->second.rend(); ++creator) {
            if (detail::in_opposite_branches(branch(*creator), branch(current_step_))) continue;
            findings_.push_back(finding("Temporary dataset " + std::string(name) + " created in multiple steps: " +
                                        label(*creator) + " and " + label(current_step_)));
            return;
        }
    }

    static bool contains(const std::vector<std::string_view>& names, std::string_view name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }

    const detail::ExecutionWalk& walk_;
    std::vector<TemporaryDd> temporaries_;
    std::unordered_set<std::string_view> ever_created_;
    std::unordered_map<std::string_view, std::vector<std::size_t>> created_;  // name -> creating steps
    std::vector<std::string_view> used_;
    std::unordered_set<std::string_view> used_seen_;
    std::size_t current_step_ = 0;
    std::vector<std::string_view> created_here_;
    std::vector<std::string_view> reported_here_;
    std::vector<ValidationError> findings_;
};

}  // namespace

bool validate_jcl_identifier(std::string_view name) {
    if (name.empty() || name.size() > MAX_JCL_NAME_LENGTH) return false;  // a non-ASCII name fails below anyway
    if (!is_ascii_letter(name.front()) && !is_national(name.front())) return false;
    for (const char c : name.substr(1))
        if (!is_ascii_letter(c) && !is_national(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

bool validate_dataset_name(std::string_view dsn) {
    if (dsn.starts_with("*.")) return true;  // a backward reference names a DD, not a dataset
    const std::string_view after_marker = dsn.starts_with("&&") ? dsn.substr(2) : dsn;
    if (after_marker.find('&') != std::string_view::npos) return true;  // a symbol still to be resolved
    return DatasetNameValidator::validate(dsn).is_valid;
}

bool validate_disposition(const std::optional<ParamValue>& disp) {
    if (!disp || is_empty_value(*disp)) return false;
    std::string value;
    if (const auto* items = std::get_if<std::vector<std::string>>(&*disp)) {
        if (items->front().empty()) return false;
        value = param_to_jcl(*disp);
    } else if (const auto* text = std::get_if<std::string>(&*disp)) {
        value = *text;
    } else {
        return false;  // a flag is no DISP value
    }
    const std::string_view trimmed = text::trim(value);
    if (trimmed.size() >= 2 && trimmed.front() == '(' && trimmed.back() == ')') {
        const std::string_view inner = trimmed.substr(1, trimmed.size() - 2);
        if (text::trim(inner.substr(0, inner.find(','))).empty()) return false;
    }
    return DISPValidator::validate(value).is_valid;
}

std::vector<ValidationError> validate_dd_statement(const DDStatement& dd) {
    std::vector<ValidationError> findings;
    if (!dd.name.empty() && !valid_label(dd.name))
        findings.push_back(finding("Invalid DD name '" + dd.name + "': " + std::string(JCL_NAME_FORMAT)));
    if (is_present(dd.dataset_name) && !validate_dataset_name(*dd.dataset_name))
        findings.push_back(finding("Invalid dataset name '" + *dd.dataset_name + "'"));
    if (dd.disposition && !is_empty_value(*dd.disposition) && !validate_disposition(dd.disposition))
        findings.push_back(
            finding("Invalid DISP parameter '" + display_form(*dd.disposition) + "' on DD " + dd.name));
    const int sources = data_source_count(dd);
    if (sources >= 2)
        findings.push_back(finding("DD " + dd.name + " has conflicting data source specifications"));
    else if (sources == 0)
        findings.push_back(
            finding("DD " + dd.name + " must specify a data source (DSN, SYSOUT, DUMMY, or inline data)"));
    return findings;
}

std::vector<ValidationError> validate_step_structure(const Step& step) {
    std::vector<ValidationError> findings;
    const std::string label = step.name.empty() ? "(unnamed)" : step.name;
    if (!step.name.empty() && !valid_label(step.name))
        findings.push_back(finding("Invalid step name '" + step.name + "': " + std::string(JCL_NAME_FORMAT)));
    const bool program = is_present(step.program);
    const bool procedure = is_present(step.procedure);
    if (!program && !procedure)
        findings.push_back(finding("Step " + label + " must specify a program (PGM=) or procedure"));
    else if (program && procedure)
        findings.push_back(finding("Step " + label + " cannot specify both program and procedure"));

    NameSet seen;
    for (const auto& dd : step.dd_statements) {
        if (!dd || dd->name.empty()) continue;
        if (!seen.insert(dd->name))
            findings.push_back(warning("Duplicate DD name in step " + label + ": " + dd->name));
    }
    for (const auto& dd : step.dd_statements)
        if (dd) append(findings, validate_dd_statement(*dd));
    return findings;
}

std::vector<ValidationError> validate_data_dependencies(const Job& job) {
    return TemporaryTracker(detail::ExecutionWalk(job.steps)).run();
}

std::vector<ValidationError> validate_output_references(const Job& job) {
    std::vector<ValidationError> findings;
    findings.reserve(job.unresolved_output_refs.size());
    for (const auto& ref : job.unresolved_output_refs) {
        const std::string in_step = ref.step_name.empty() ? std::string() : " in step '" + ref.step_name + "'";
        findings.push_back({.message = "OUTPUT=*." + ref.ref_name + in_step + " references an undefined OUTPUT statement",
                            .error_type = ErrorType::SEMANTIC_ERROR,
                            .severity = ErrorSeverity::WARNING,
                            .line_number = ref.line_number});
    }
    return findings;
}

std::vector<ValidationError> validate_job_structure(const Job& job) {
    logger.debug("validating structure of job %s", display_name(job));
    std::vector<ValidationError> findings;
    const bool procedure_only = is_procedure_only_source(job);
    if (!procedure_only) {
        if (!validate_jcl_identifier(job.name))
            findings.push_back(finding("Invalid job name '" + job.name + "': " + std::string(JCL_NAME_FORMAT)));
        if (job.steps.empty())
            findings.push_back(finding("Job must contain at least one execution step", ErrorType::STRUCTURE_ERROR));
    }

    const detail::ExecutionWalk walk(job.steps);
    NameSet seen;
    for (const auto& at : walk.steps())
        if (!at.step->name.empty() && !seen.insert(at.step->name))
            findings.push_back(finding("Duplicate step name: " + at.step->name));
    for (const auto& at : walk.steps()) append(findings, validate_step_structure(*at.step));
    if (procedure_only)
        for (const auto& procedure : job.procedures)
            if (procedure)
                for (const auto& step : iter_execution_steps(procedure->steps))
                    append(findings, validate_step_structure(*step));

    append(findings, TemporaryTracker(walk).run());
    append(findings, detail::lifecycle_findings(walk));
    append(findings, validate_output_references(job));
    logger.debug("validation of job %s produced %zu finding(s)", display_name(job), findings.size());
    return findings;
}

}  // namespace tarnwick
