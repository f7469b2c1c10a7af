#include "tarnwick/expansion/post_passes.hpp"

#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "tarnwick/assembly/job_assembly.hpp"
#include "tarnwick/assembly/model_makers.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/expansion/statement_substitution.hpp"
#include "tarnwick/libraries/proc_source.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/support/log.hpp"
#include "tarnwick/support/repr.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

constexpr Logger LOG("tarnwick.post_passes");

// How the SET pass substitutes: a symbol that no SET value resolves stays as
// written, and so does "&&".
constexpr SubstitutionOptions SET_PASS_SUBSTITUTION{.allow_undefined = true, .collapse_double_amp = false};

// One OUTPUT= item: the reference after "*.", upper-cased ("(*.STEP.OUT1)"
// gives "STEP.OUT1"); nullopt when the item names no OUTPUT statement.
std::optional<std::string> output_reference(std::string_view item) {
    item = text::trim_chars(text::trim(item), "()");
    if (!item.starts_with("*.")) return std::nullopt;
    std::string_view rest = text::trim(item.substr(2));
    if (rest.empty()) return std::nullopt;
    return text::upper(rest);
}

// The references of one OUTPUT= operand value, in order: the text, or every
// element of a list.
std::vector<std::string> output_references(const ParamValue& value) {
    std::vector<std::string> references;
    auto add = [&references](std::string_view item) {
        if (auto reference = output_reference(item)) references.push_back(std::move(*reference));
    };
    if (const auto* text_value = std::get_if<std::string>(&value)) {
        add(*text_value);
    } else if (const auto* items = std::get_if<std::vector<std::string>>(&value)) {
        for (const auto& item : *items) add(item);
    }
    return references;
}

// The OUTPUT statement's name in a reference: the part after its last ".".
std::string_view referenced_name(std::string_view reference) {
    const std::size_t dot = reference.rfind('.');
    return dot == std::string_view::npos ? reference : reference.substr(dot + 1);
}

using OutputIndex = std::unordered_map<std::string, std::shared_ptr<OutputStatement>>;

// OUTPUT statements by upper-cased label; a later one replaces an earlier one.
OutputIndex index_outputs(const std::vector<std::shared_ptr<OutputStatement>>& outputs) {
    OutputIndex by_name;
    for (const auto& output : outputs)
        if (output && !output->name.empty()) by_name[text::upper(output->name)] = output;
    return by_name;
}

// Where the references of a job's DDs look for OUTPUT statements. *.NAME and
// *.STEP.NAME name the job's own; *.STEP.PROCSTEP.NAME names one of the
// procedure that STEP calls, in-stream or from a library. A reference into a
// procedure that the job does not hold cannot be judged: it is neither linked
// nor recorded.
class OutputScopes {
public:
    explicit OutputScopes(const Job& job) : job_(job), job_outputs_(index_outputs(job.output_statements)) {}

    // A step met by the walk: the steps that references name are these.
    void met(const Step& step) {
        if (!step.name.empty()) steps_[text::upper(step.name)] = &step;
    }

    // The index that a reference looks in; null when it cannot be judged.
    const OutputIndex* scope_of(std::string_view reference) {
        const std::size_t first = reference.find('.');
        const std::size_t last = reference.rfind('.');
        if (first == std::string_view::npos || first == last || reference.find('.', first + 1) != last)
            return &job_outputs_;
        const auto step = steps_.find(std::string(reference.substr(0, first)));
        if (step == steps_.end() || !step->second->is_procedure()) return &job_outputs_;
        const std::shared_ptr<Procedure> procedure = job_.get_procedure(*step->second->procedure);
        if (!procedure) return nullptr;
        auto [it, added] = procedure_outputs_.try_emplace(procedure.get());
        if (added) it->second = index_outputs(procedure->output_statements);
        return &it->second;
    }

private:
    const Job& job_;
    OutputIndex job_outputs_;
    std::unordered_map<std::string, const Step*> steps_;  // by upper-cased name; the latest
    std::unordered_map<const Procedure*, OutputIndex> procedure_outputs_;
};

}  // namespace

void load_external_procedures(Job& job, bool strict_mode, const std::optional<std::filesystem::path>& proc_base_path,
                              bool enable_external_procs, std::shared_ptr<detail::LibraryListings> listings,
                              WorkBudget* budget) {
    const bool loading = enable_external_procs && !job.jcllib_order.empty();
    if (!loading && !strict_mode) return;

    std::shared_ptr<CompositeProcedureLoader> source;
    if (loading) {
        if (LOG.enabled(LogLevel::DEBUG))
            LOG.debug("loading external PROCs via JCLLIB order: %s", repr(job.jcllib_order).c_str());
        source = create_default_loader(job.procedures, job._member_parser, proc_base_path, true, true,
                                       std::move(listings));
        job._proc_source = source;
    }

    // Steps inside IF/THEN/ELSE blocks invoke procedures like top-level ones.
    for (const auto& step : iter_execution_steps(job.steps)) {
        if (!step->is_procedure() || job.get_procedure(*step->procedure)) continue;
        const std::string& name = *step->procedure;
        if (!source) {
            const char* reason =
                enable_external_procs ? "no JCLLIB ORDER specified" : "external PROC loading is disabled";
            throw JCLSyntaxError("Procedure '" + name + "' not found (" + reason + "). Searched in: inline=" +
                                     std::to_string(job.procedures.size()) + " procedures",
                                 step->line_number);
        }
        if (auto procedure = source->load_procedure(name, job.jcllib_order, budget)) {
            job.warnings.insert(job.warnings.end(), procedure->warnings.begin(), procedure->warnings.end());
            job.add_procedure(std::move(procedure));
        } else if (strict_mode) {
            if (std::optional<MemberFailure> failure = source->member_failure(name, job.jcllib_order))
                throw failure->error_for_call(name, step->line_number);
            throw JCLSyntaxError("Procedure '" + name + "' not found. Searched in: inline=" +
                                     std::to_string(job.procedures.size()) +
                                     " procedures, libraries=" + repr(job.jcllib_order),
                                 step->line_number);
        }
    }
}

std::vector<std::string> _extract_output_ref_names(const ParamValue& value) {
    std::vector<std::string> names = output_references(value);
    for (auto& name : names) name.erase(0, name.size() - referenced_name(name).size());
    return names;
}

void _resolve_output_refs(Job* job) {
    if (!job) return;
    OutputScopes scopes(*job);
    static const std::string OUTPUT_KEY = "OUTPUT";
    for_each_execution_step(job->steps, [&](const std::shared_ptr<Step>& step) {
        scopes.met(*step);
        for (const auto& dd : step->dd_statements) {
            const ParamValue* value = dd->parameters.find(OUTPUT_KEY);
            if (!value) continue;
            for (auto& reference : output_references(*value)) {
                const OutputIndex* scope = scopes.scope_of(reference);
                if (!scope) continue;
                if (auto it = scope->find(std::string(referenced_name(reference))); it != scope->end())
                    dd->output_refs.push_back(it->second);
                else
                    job->unresolved_output_refs.push_back(UnresolvedOutputRef{
                        .step_name = step->name, .ref_name = std::move(reference), .line_number = dd->line_number});
            }
        }
    });
}

namespace detail {

// Each statement takes the SET values in effect where it stands. A value
// that still names symbols (one set later) is resolved there through the
// SET values; one that names a system symbol, an undefined symbol or itself
// (a cycle) is not used: its reference stays as written for expansion to
// resolve or report. "&&" stays. The job's own DDs and steps are rewritten
// where they are: a text without "&" is not copied. The growth is charged
// text by text, as each is made.
void resolve_set_symbols_in_steps(Job& job, WorkBudget& budget) {
    const detail::SetTimeline timeline(job);
    detail::ScopeLayers layers{.set_timeline = &timeline,
                               .charges = detail::SubstitutionCharges::of_parse(&budget)};
    for_each_execution_step(job.steps, [&](const std::shared_ptr<Step>& step) {
        layers.set_position = detail::SetTimeline::position_of(step->set_position);
        detail::substitute_step_in_place(*step, layers, SET_PASS_SUBSTITUTION);
    });
    // IF statements are substituted like the others, then read; one that
    // cannot be read is reported.
    const SubstitutionOptions reported{.allow_undefined = true, .warnings = &job.warnings};
    // In source order: the lists under way, each with its next entry.
    std::vector<std::pair<const StepList*, std::size_t>> walk{{&job.steps, 0}};
    while (!walk.empty()) {
        auto& [steps, next] = walk.back();
        if (next == steps->size()) {
            walk.pop_back();
            continue;
        }
        const auto* block = std::get_if<std::shared_ptr<ConditionalBlock>>(&(*steps)[next++]);
        if (block == nullptr) continue;
        layers.set_position = detail::SetTimeline::position_of((*block)->set_position);
        detail::substitute_condition_in_place(**block, layers, reported, true);
        walk.emplace_back(&(*block)->else_steps, 0);
        walk.emplace_back(&(*block)->then_steps, 0);
    }
}

void resolve_set_symbols_in_dds(Job& job, WorkBudget& budget) {
    // The override DDs that a call lends to its procedure take the call's
    // symbols when it is expanded: they stay as written here. Those of a call
    // whose procedure is not available take the SET values like any DD.
    std::unordered_set<const DDStatement*> lent;
    for_each_execution_step(job.steps, [&lent, &job](const std::shared_ptr<Step>& step) {
        if (!step->is_procedure() || !job.get_procedure(*step->procedure)) return;
        for (const auto& entry : step->dd_overrides) lent.insert(entry.second.get());
        for (const auto& entry : step->dd_override_members)
            for (const auto& member : entry.second) lent.insert(member.get());
    });
    const detail::SetTimeline timeline(job);
    detail::ScopeLayers layers{.set_timeline = &timeline,
                               .charges = detail::SubstitutionCharges::of_parse(&budget)};
    for (const auto& dd : job.get_dd_statements()) {
        if (lent.contains(dd.get())) continue;
        layers.set_position = detail::SetTimeline::position_of(dd->set_position);
        detail::substitute_dd_in_place(*dd, layers, SET_PASS_SUBSTITUTION);
    }
}

}  // namespace detail

void resolve_set_symbols(Job& job) {
    WorkBudget budget = detail::assembly_budget();
    detail::resolve_set_symbols_in_steps(job, budget);
    detail::resolve_set_symbols_in_dds(job, budget);
}

void enforce_strict_dd_structure(std::string_view content) {
    for (std::string_view line : text::splitlines(content)) {
        line = text::trim(line);
        if (!line.starts_with("//") || line.starts_with("//*")) continue;
        auto words = text::split_words(line, 2);
        if (words.size() >= 2 && text::upper(words[1]) == "DD")
            throw JCLStructureError("DD statement found before any EXEC step. Each DD must belong to a step.");
    }
}

}  // namespace tarnwick
