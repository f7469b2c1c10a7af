#include "tarnwick/checks/validators.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "tarnwick/checks/dataset_timeline.hpp"
#include "tarnwick/checks/param_checks.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/support/log.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

constexpr Logger logger("tarnwick.validators");
constexpr std::size_t MAX_JCL_NAME_LENGTH = 8;

// What each byte may be in a JCL name: its first character (a letter of
// either case, @, # or $), or a later one (those or a digit).
constexpr unsigned char NAME_START = 1;
constexpr unsigned char NAME_LATER = 2;
constexpr std::array<unsigned char, 256> NAME_BYTES = [] {
    std::array<unsigned char, 256> kinds{};
    for (char c = 'A'; c <= 'Z'; ++c) {
        kinds[static_cast<unsigned char>(c)] = NAME_START | NAME_LATER;
        kinds[static_cast<unsigned char>(c - 'A' + 'a')] = NAME_START | NAME_LATER;
    }
    for (const char c : {'@', '#', '$'}) kinds[static_cast<unsigned char>(c)] = NAME_START | NAME_LATER;
    for (char c = '0'; c <= '9'; ++c) kinds[static_cast<unsigned char>(c)] = NAME_LATER;
    return kinds;
}();

bool is_name_byte(char c, unsigned char kind) { return (NAME_BYTES[static_cast<unsigned char>(c)] & kind) != 0; }

ValidationError finding(std::string message, ErrorType type = ErrorType::VALIDATION_ERROR) {
    return {.message = std::move(message), .error_type = type};
}

ValidationError warning(std::string message) {
    return {.message = std::move(message), .error_type = ErrorType::VALIDATION_ERROR, .severity = ErrorSeverity::WARNING};
}

// A finding placed at the statement it is about: its line, counted in the
// member it was read from.
template <class Statement>
ValidationError placed(ValidationError finding, const Statement& statement) {
    finding.line_number = statement.line_number;
    finding.source_name = statement.source_name;
    return finding;
}

// A finding about a DD points at the override that changed it, else at the DD.
ValidationError placed(ValidationError finding, const DDStatement& dd) {
    finding.line_number = dd.finding_line_number();
    finding.source_name = dd.finding_source_name();
    return finding;
}

// A finding placed at a statement of a step (the EXEC itself, or a DD).
template <class Statement>
ValidationError placed(ValidationError finding, const Statement& statement, const Step& step) {
    finding = placed(std::move(finding), statement);
    finding.step_name = step.name;
    return finding;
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

bool is_empty_value(const ParamValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return text->empty();
    if (const auto* items = std::get_if<std::vector<std::string>>(&value)) return items->empty();
    return false;
}

// A DD that names a device but no dataset: a volume (UNIT= with VOL=SER= or
// VOL=REF=, as the volume utilities take it), or a new nameless allocation
// on tape or disk (UNIT= with status NEW or omitted).
bool is_device_dd(const DDStatement& dd) {
    if (!dd.parameters.contains("UNIT")) return false;
    const std::vector<std::string> disp = dd._disp_tokens();
    const bool creates = disp.empty() || disp[0].empty() || disp[0] == "NEW";
    if (creates) return true;
    const ParamValue* vol = dd.parameters.find("VOL");
    if (!vol) vol = dd.parameters.find("VOLUME");
    if (!vol) return false;
    const std::string text = text::upper(param_to_jcl(*vol));
    return text.find("SER=") != std::string::npos || text.find("REF=") != std::string::npos;
}

// What a DD operand tells of the DD's data sources.
enum class SourceOperand { OTHER, SOURCE, SUBSYS, SPACE };

// SYSOUT=, DDNAME= and PATH= each name a source; told apart by length first.
SourceOperand source_operand(std::string_view key) {
    switch (key.size()) {
        case 4: return key == "PATH" ? SourceOperand::SOURCE : SourceOperand::OTHER;
        case 5: return key == "SPACE" ? SourceOperand::SPACE : SourceOperand::OTHER;
        case 6:
            if (key == "SYSOUT" || key == "DDNAME") return SourceOperand::SOURCE;
            return key == "SUBSYS" ? SourceOperand::SUBSYS : SourceOperand::OTHER;
        default: return SourceOperand::OTHER;
    }
}

// How many data sources a DD names. DUMMY with a dataset name is one source
// (the name is ignored), and so is a dataset name with the subsystem that
// serves it. SPACE= (a nameless new dataset) and a device DD count only when
// nothing else is named.
int data_source_count(const DDStatement& dd) {
    const bool dummy = dd.is_dummy();
    bool space = false;
    bool subsystem = false;
    int count = 0;
    for (const auto& entry : dd.parameters) {
        switch (source_operand(entry.first)) {
            case SourceOperand::SOURCE: ++count; break;
            case SourceOperand::SUBSYS: subsystem = true; break;
            case SourceOperand::SPACE: space = true; break;
            case SourceOperand::OTHER: break;
        }
    }
    if (dummy) ++count;
    if ((dd.dataset_name && !dummy) || subsystem) ++count;
    if (dd.has_inline_data()) ++count;
    if (count == 0 && (space || is_device_dd(dd))) ++count;
    return count;
}

// Whether an operand of the DD is a symbol standing where operands stand
// ("&DUMMY.DSN=A.B", "DD &OUT"): until a call gives its value, the DD's data
// source is not known (DUMMY=, for one, makes the first DSN=A.B).
bool operands_by_symbol(const DDStatement& dd) {
    return std::any_of(dd.parameters.begin(), dd.parameters.end(), [](const auto& entry) {
        if (entry.first.starts_with('&')) return true;
        const std::string* text = is_positional_key(entry.first) ? param_text(entry.second) : nullptr;
        return text != nullptr && text->starts_with('&') && !text->starts_with("&&");
    });
}

bool is_temporary(const std::string* dsn) { return dsn && dsn->starts_with("&&"); }

const char* display_name(const Job& job) { return job.name.empty() ? "(unnamed)" : job.name.c_str(); }

void append(std::vector<ValidationError>& out, std::vector<ValidationError> more) {
    out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// Whether a temporary lives on after the step: on some path through the
// IF/THEN/ELSE blocks, and if so the latest step that created it there.
struct TemporaryState {
    bool alive = false;
    std::size_t creator = 0;  // position in execution order

    static TemporaryState join(const TemporaryState& a, const TemporaryState& b) {
        if (a.alive && b.alive) return {true, std::max(a.creator, b.creator)};
        return a.alive ? a : b;
    }
};

// One DD of a step that names a temporary, what it does with it.
struct TemporaryDd {
    std::string_view name;  // without a member name: &&LIB(MEM) is &&LIB
    bool creates = false;   // else the DD reads it
    bool creates_anew = false;  // status NEW or omitted: MOD extends a temporary that is there
    bool deletes = false;   // gone after the step
};

TemporaryDd temporary_dd(const DDStatement& dd, std::string_view name) {
    TemporaryDd out{.name = detail::without_member(name)};
    const std::vector<std::string> disp = dd._disp_tokens();
    const std::string_view status = disp.empty() ? std::string_view() : std::string_view(disp[0]);
    const std::string_view normal = disp.size() > 1 ? std::string_view(disp[1]) : std::string_view();
    // A DD that creates its dataset is not asked whether it reads one.
    out.creates = dd.is_output();
    if (!out.creates && !dd.is_input()) out.name = {};
    out.creates_anew = out.creates && status != "MOD";
    // A new dataset without a normal disposition is deleted at the step's end.
    out.deletes = normal == "DELETE" || (out.creates_anew && normal.empty());
    return out;
}

// The temporaries of one job, followed step by step. A temporary lives from
// the step that creates it until the step that deletes it; creating it anew
// while it may still live (on some path through the IF/THEN/ELSE blocks) is a
// repeated creation. Dispositions take effect at the end of their step. A
// backward reference to a DD that names a temporary names that temporary.
class TemporaryTracker {
public:
    // Every DD that names a temporary, with its record: the only lookups by name.
    explicit TemporaryTracker(const detail::DatasetNames& names) : walk_(names.walk()) {
        for (const auto& at : walk_.steps()) {
            const auto dds = names.dds(at.position);
            for (std::size_t i = 0; i < dds.size(); ++i)
                if (const std::string* dataset = names.of(at.position, i); is_temporary(dataset))
                    if (TemporaryDd t = temporary_dd(*dds[i], *dataset); !t.name.empty()) {
                        Record& record = records_[t.name];
                        record.ever_created = record.ever_created || t.creates;
                        dds_.push_back({&at, dds[i], t, &record});
                    }
        }
    }

    std::vector<ValidationError> run() {
        for (std::size_t first = 0; first < dds_.size();) {
            std::size_t end = first;
            while (end < dds_.size() && dds_[end].at == dds_[first].at) ++end;
            for (std::size_t i = first; i < end; ++i) {
                if (dds_[i].dd.creates) on_creation(dds_[i]);
                else on_use(dds_[i]);
            }
            finish_step(first, end);
            first = end;
        }
        for (const Entry* use : used_)
            if (!use->record->ever_created)
                findings_.push_back(
                    at_entry(warning("Temporary dataset " + std::string(use->dd.name) + " used but never created"), *use));
        return std::move(findings_);
    }

private:
    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

    // What one temporary has met so far; step positions in execution order.
    struct Record {
        bool ever_created = false;  // by some DD of the job
        bool used = false;
        bool created = false;       // by an earlier step or an earlier DD of this one
        std::size_t created_anew_in = NONE;
        std::size_t reported_in = NONE;
        detail::BranchTally<TemporaryState> tally;
    };

    // An unnamed step is labelled by its 1-based position in execution order.
    std::string label(std::size_t position) const {
        const std::string& name = walk_.steps()[position].step->name;
        return name.empty() ? "Step" + std::to_string(position + 1) : name;
    }

    struct Entry {
        const detail::ExecutionStep* at;
        const DDStatement* statement;
        TemporaryDd dd;
        Record* record;
    };

    ValidationError at_entry(ValidationError finding, const Entry& entry) const {
        return placed(std::move(finding), *entry.statement, *entry.at->step);
    }

    void on_use(const Entry& use) {
        Record& record = *use.record;
        const std::size_t position = use.at->position;
        if (!record.used) {
            record.used = true;
            used_.push_back(&use);
        }
        if (record.created || !record.ever_created || record.reported_in == position) return;
        record.reported_in = position;
        findings_.push_back(at_entry(
            warning("Temporary dataset " + std::string(use.dd.name) + " used before it is created in step " + label(position)),
            use));
    }

    void on_creation(const Entry& creation) {
        Record& record = *creation.record;
        const std::string_view name = creation.dd.name;
        const std::size_t position = creation.at->position;
        record.created = true;
        if (!creation.dd.creates_anew) return;
        if (record.created_anew_in == position) {
            findings_.push_back(at_entry(
                finding("Temporary dataset " + std::string(name) + " created twice in step " + label(position)), creation));
            return;
        }
        record.created_anew_in = position;
        record.tally.enter(*creation.at);
        if (const TemporaryState& state = record.tally.state; state.alive)
            findings_.push_back(at_entry(finding("Temporary dataset " + std::string(name) + " created in multiple steps: " +
                                                 label(state.creator) + " and " + label(position)),
                                         creation));
    }

    // The dispositions of one step's DDs, in DD order.
    void finish_step(std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) {
            const Entry& entry = dds_[i];
            if (!entry.dd.creates && !entry.dd.deletes) continue;
            auto& tally = entry.record->tally;
            tally.enter(*entry.at);
            tally.state = entry.dd.deletes ? TemporaryState{} : TemporaryState{true, entry.at->position};
        }
    }

    const detail::ExecutionWalk& walk_;
    std::unordered_map<std::string_view, Record> records_;
    std::vector<Entry> dds_;            // in execution order
    std::vector<const Entry*> used_;    // the first use of each name, in order
    std::vector<ValidationError> findings_;
};

}  // namespace

bool detail::has_distinct_step_name(const Step& step) {
    if (step.name.empty()) return false;
    if (!step.is_exploded) return true;
    const std::string_view first = std::string_view(step.name).substr(0, step.name.find('.'));
    return first != UNNAMED_PREFIX;  // the qualifier of an unnamed call's steps
}

bool detail::is_procedure_only_source(const Job& job) {
    return job.name.empty() && job.line_number == 0 && job.steps.empty() && !job.procedures.empty();
}

bool validate_jcl_identifier(std::string_view name) {
    if (name.empty() || name.size() > MAX_JCL_NAME_LENGTH) return false;  // a non-ASCII name fails below anyway
    if (!is_name_byte(name.front(), NAME_START)) return false;
    for (const char c : name.substr(1))
        if (!is_name_byte(c, NAME_LATER)) return false;
    return true;
}

bool validate_dataset_name(std::string_view dsn) {
    if (dsn.starts_with("*.")) return true;  // a backward reference names a DD, not a dataset
    const std::string_view after_marker = dsn.starts_with("&&") ? dsn.substr(2) : dsn;
    if (after_marker.find('&') != std::string_view::npos) return true;  // a symbol still to be resolved
    return DatasetNameValidator::validate(dsn).is_valid;
}

namespace {

// The text a DISP value is judged by; none for an absent or empty value and
// for a flag, which are no DISP.
std::optional<std::string> disposition_text(const std::optional<ParamValue>& disp) {
    if (!disp || is_empty_value(*disp) || std::holds_alternative<bool>(*disp)) return std::nullopt;
    return param_to_jcl(*disp);
}

bool valid_disposition_text(const std::string& value) {
    if (value.find('&') != std::string::npos) return true;  // a symbol still to be resolved
    // An omitted status is NEW; parentheses that hold nothing at all are no DISP.
    const std::string_view trimmed = text::trim(value);
    if (trimmed.size() >= 2 && trimmed.front() == '(' && trimmed.back() == ')' &&
        text::trim(trimmed.substr(1, trimmed.size() - 2)).empty())
        return false;
    return DISPValidator::validate(value).is_valid;
}

// What validate_disposition answers for the DISP values met so far: the DDs
// of a job repeat a few values (SHR, (NEW,CATLG,DELETE)), each judged once.
class DispositionVerdicts {
public:
    bool valid(const std::optional<ParamValue>& disp) {
        std::optional<std::string> value = disposition_text(disp);
        if (!value) return false;
        if (const auto known = verdicts_.find(*value); known != verdicts_.end()) return known->second;
        const bool verdict = valid_disposition_text(*value);
        verdicts_.emplace(std::move(*value), verdict);
        return verdict;
    }

private:
    std::unordered_map<std::string, bool> verdicts_;
};

}  // namespace

bool validate_disposition(const std::optional<ParamValue>& disp) {
    const std::optional<std::string> value = disposition_text(disp);
    return value && valid_disposition_text(*value);
}

namespace {

// The findings of one DD. A DD of a procedure call may only modify the
// procedure's DD of its name, so it needs no data source of its own.
std::vector<ValidationError> dd_findings(const DDStatement& dd, bool needs_source, DispositionVerdicts& verdicts) {
    std::vector<ValidationError> findings;
    const auto add = [&](std::string message) { findings.push_back(placed(finding(std::move(message)), dd)); };
    if (!dd.name.empty() && !valid_label(dd.name))
        add("Invalid DD name '" + dd.name + "': " + std::string(JCL_NAME_FORMAT));
    if (is_present(dd.dataset_name) && !validate_dataset_name(*dd.dataset_name))
        add("Invalid dataset name '" + *dd.dataset_name + "'");
    if (dd.disposition && !is_empty_value(*dd.disposition) && !verdicts.valid(dd.disposition))
        add("Invalid DISP parameter '" + param_to_jcl(*dd.disposition) + "' on DD " + dd.name);
    const int sources = data_source_count(dd);
    if (sources >= 2)
        add("DD " + dd.name + " has conflicting data source specifications");
    else if (sources == 0 && needs_source && !operands_by_symbol(dd))
        add("DD " + dd.name + " must specify a data source (DSN, SYSOUT, DUMMY, or inline data)");
    return findings;
}

}  // namespace

std::vector<ValidationError> validate_dd_statement(const DDStatement& dd) {
    DispositionVerdicts verdicts;
    return dd_findings(dd, true, verdicts);
}

namespace {

// The findings of a step whose DDs, in order, are `dds`.
std::vector<ValidationError> step_findings(const Step& step, std::span<const std::shared_ptr<DDStatement>> dds,
                                           DispositionVerdicts& verdicts) {
    std::vector<ValidationError> findings;
    const std::string_view label = step.name.empty() ? "(unnamed)" : std::string_view(step.name);
    if (!step.name.empty() && !valid_label(step.name))
        findings.push_back(
            placed(finding("Invalid step name '" + step.name + "': " + std::string(JCL_NAME_FORMAT)), step, step));
    const bool program = is_present(step.program);
    const bool procedure = is_present(step.procedure);
    if (!program && !procedure)
        findings.push_back(
            placed(finding("Step " + std::string(label) + " must specify a program (PGM=) or procedure"), step, step));
    else if (program && procedure)
        findings.push_back(placed(finding("Step " + std::string(label) + " cannot specify both program and procedure"), step, step));

    NameSet seen;
    for (const auto& dd : dds) {
        if (!dd || dd->name.empty()) continue;
        if (!seen.insert(dd->name))
            findings.push_back(placed(warning("Duplicate DD name in step " + std::string(label) + ": " + dd->name), *dd, step));
    }
    for (const auto& dd : dds)
        if (dd)
            for (ValidationError& found : dd_findings(*dd, !step.is_procedure(), verdicts)) {
                found.step_name = step.name;
                findings.push_back(std::move(found));
            }
    return findings;
}

// The findings of a step of `job`, with the DDs the job's analyses judge.
std::vector<ValidationError> step_findings(const Job& job, const Step& step, DispositionVerdicts& verdicts) {
    std::vector<std::shared_ptr<DDStatement>> storage;
    return step_findings(step, detail::judged_dds(job, step, storage), verdicts);
}

}  // namespace

std::vector<ValidationError> validate_step_structure(const Step& step) {
    DispositionVerdicts verdicts;
    return step_findings(step, step.dd_statements, verdicts);
}

std::vector<ValidationError> validate_data_dependencies(const Job& job) {
    const detail::ExecutionWalk walk(job.steps);
    return TemporaryTracker(detail::DatasetNames(job, walk)).run();
}

std::vector<ValidationError> validate_output_references(const Job& job) {
    std::vector<ValidationError> findings;
    findings.reserve(job.unresolved_output_refs.size());
    for (const auto& ref : job.unresolved_output_refs) {
        const std::string in_step = ref.step_name.empty() ? std::string() : " in step '" + ref.step_name + "'";
        findings.push_back({.message = "OUTPUT=*." + ref.ref_name + in_step + " references an undefined OUTPUT statement",
                            .error_type = ErrorType::SEMANTIC_ERROR,
                            .severity = ErrorSeverity::WARNING,
                            .line_number = ref.line_number,
                            .step_name = ref.step_name});
    }
    return findings;
}

std::vector<ValidationError> validate_job_structure(const Job& job) {
    logger.debug("validating structure of job %s", display_name(job));
    std::vector<ValidationError> findings;
    const bool procedure_only = detail::is_procedure_only_source(job);
    if (!procedure_only) {
        if (!validate_jcl_identifier(job.name))
            findings.push_back(finding("Invalid job name '" + job.name + "': " + std::string(JCL_NAME_FORMAT)));
        if (job.steps.empty())
            findings.push_back(finding("Job must contain at least one execution step", ErrorType::STRUCTURE_ERROR));
    }

    const detail::ExecutionWalk walk(job.steps);
    NameSet seen;
    for (const auto& at : walk.steps())
        if (detail::has_distinct_step_name(*at.step) && !seen.insert(at.step->name))
            findings.push_back(placed(finding("Duplicate step name: " + at.step->name), *at.step, *at.step));
    DispositionVerdicts verdicts;
    for (const auto& at : walk.steps()) append(findings, step_findings(job, *at.step, verdicts));
    if (procedure_only)
        for (const auto& procedure : job.procedures)
            if (procedure)
                for (const auto& step : iter_execution_steps(procedure->steps))
                    append(findings, step_findings(job, *step, verdicts));

    const detail::DatasetNames datasets(job, walk);
    append(findings, TemporaryTracker(datasets).run());
    append(findings, detail::lifecycle_findings(datasets));
    append(findings, validate_output_references(job));
    logger.debug("validation of job %s produced %zu finding(s)", display_name(job), findings.size());
    return findings;
}

}  // namespace tarnwick
