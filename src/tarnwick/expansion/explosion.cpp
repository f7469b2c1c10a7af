// Procedure expansion: cloning, procedure instantiation, the explosion of
// invocations (which lends DD overrides through dd_overrides and EXEC
// keywords through exec_overrides) and the job driver. Nests of IF blocks and
// of calls are walked with work lists, never one call frame per level.
#include "tarnwick/expansion/explosion.hpp"

#include <algorithm>
#include <iterator>
#include <map>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "tarnwick/assembly/model_makers.hpp"
#include "tarnwick/expansion/call_includes.hpp"
#include "tarnwick/expansion/dd_overrides.hpp"
#include "tarnwick/expansion/exec_overrides.hpp"
#include "tarnwick/expansion/lending.hpp"
#include "tarnwick/expansion/statement_substitution.hpp"
#include "tarnwick/expansion/symbol_providers.hpp"
#include "tarnwick/libraries/proc_source.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/support/log.hpp"
#include "tarnwick/support/repr.hpp"
#include "tarnwick/model/utilities.hpp"
#include "tarnwick/reading/statement_reader.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

constexpr Logger LOG("tarnwick.explosion");

using ChainSet = std::unordered_set<std::string>;
using detail::is_empty_value;
using detail::Lending;

// ---------------------------------------------------------------------------
// Cloning. A clone gets new operand maps, comment lists and DD objects; a DD
// clone refers to the same OUTPUT statements (and holds a copy of the
// in-stream data), and a block clone shares the condition tree.

std::shared_ptr<DDStatement> clone_dd_statement(const DDStatement& dd) { return std::make_shared<DDStatement>(dd); }

std::shared_ptr<Step> clone_step_for_explosion(const Step& step) {
    auto clone = std::make_shared<Step>(step);
    for (auto& dd : clone->dd_statements) dd = clone_dd_statement(*dd);
    if (clone->dd_overrides.empty()) return clone;
    // An override DD that the step lists too stays one object in both places.
    std::unordered_map<const DDStatement*, std::shared_ptr<DDStatement>> listed;
    for (std::size_t i = 0; i < step.dd_statements.size(); ++i)
        listed.emplace(step.dd_statements[i].get(), clone->dd_statements[i]);
    const auto clone_of = [&listed](const std::shared_ptr<DDStatement>& dd) {
        const auto found = listed.find(dd.get());
        return found != listed.end() ? found->second : clone_dd_statement(*dd);
    };
    for (auto& entry : clone->dd_overrides) entry.second = clone_of(entry.second);
    for (auto& entry : clone->dd_override_members)
        for (auto& dd : entry.second) dd = clone_of(dd);
    return clone;
}

// The override DDs of a step (each with its members) that its DD list does
// not hold: forwarded to it by an enclosing call, or set on a step built by hand.
std::vector<std::shared_ptr<DDStatement>> unlisted_overrides(const Step& step) {
    std::vector<std::shared_ptr<DDStatement>> unlisted;
    if (step.dd_overrides.empty()) return unlisted;
    std::unordered_set<const DDStatement*> listed;
    for (const auto& dd : step.dd_statements) listed.insert(dd.get());
    const auto add = [&](const std::shared_ptr<DDStatement>& dd) {
        if (!listed.contains(dd.get())) unlisted.push_back(dd);
    };
    for (const auto& [label, dd] : step.dd_overrides) {
        add(dd);
        if (const auto* members = step.dd_override_members.find(label))
            for (const auto& member : *members) add(member);
    }
    return unlisted;
}

// A new block with the same condition, which `substitute` then substitutes;
// its branches are left to the walk that made it.
template <class Substitute>
std::shared_ptr<ConditionalBlock> clone_conditional(const ConditionalBlock& block, const Substitute& substitute) {
    auto clone = std::make_shared<ConditionalBlock>();
    clone->condition = block.condition;
    clone->condition_ast = block.condition_ast;
    clone->line_number = block.line_number;
    clone->source_name = block.source_name;
    clone->set_position = block.set_position;
    substitute(*clone);
    return clone;
}

// A copy of `steps` and of the blocks nested in it at any depth:
// `copy_block` makes the copy of a block (branches empty) and `copy_step`
// appends to the list it is given what stands for a step. A block's
// branches are copied into its copy, the then branch first, before the
// entries after the block. The lists still to finish wait on a stack of the
// walk's own, so that a deep nest costs no call frame per level.
template <class CopyBlock, class CopyStep>
StepList copy_nest(const StepList& steps, const CopyBlock& copy_block, const CopyStep& copy_step) {
    struct Rest {
        const StepList* source;
        std::size_t next;
        StepList* copy;
    };
    StepList result;
    result.reserve(steps.size());
    std::vector<Rest> waiting;
    Rest list{&steps, 0, &result};
    for (;;) {
        if (list.next == list.source->size()) {
            if (waiting.empty()) return result;
            list = waiting.back();
            waiting.pop_back();
            continue;
        }
        const StepEntry& entry = (*list.source)[list.next++];
        if (const auto* block = std::get_if<std::shared_ptr<ConditionalBlock>>(&entry)) {
            std::shared_ptr<ConditionalBlock> copy = copy_block(**block);
            ConditionalBlock& made = *copy;
            list.copy->emplace_back(std::move(copy));
            waiting.push_back(list);
            waiting.push_back({&(*block)->else_steps, 0, &made.else_steps});
            list = {&(*block)->then_steps, 0, &made.then_steps};
            continue;
        }
        copy_step(*std::get<std::shared_ptr<Step>>(entry), *list.copy);
    }
}

// ---------------------------------------------------------------------------
// Procedure instantiation: one invocation, one level.

// Each statement of the body takes the body's SET assignments before it
// (`body_sets`, the procedure's set_history).
class Instantiation {
public:
    Instantiation(const Step& step, const detail::ScopeLayers& scope, const std::vector<SetAssignment>& body_sets,
                  std::string prefix, SubstitutionOptions options, WorkBudget* budget = nullptr)
        : step_(step),
          body_history_(body_sets),
          body_sets_(scope),
          prefix_(std::move(prefix)),
          options_(options),
          budget_(budget) {}

    // The layers of a statement of the body that stands after the first
    // `set_position` SET assignments of the body.
    const detail::ScopeLayers& layers_at(const std::optional<std::size_t>& set_position) const {
        return body_sets_.at(body_history_, detail::SetTimeline::position_of(set_position));
    }

    // The body `steps` cloned and substituted, its blocks at any depth too.
    StepList process(const StepList& steps) const {
        // A body's IF statement is read at each call, with its values.
        const auto substitute = [this](ConditionalBlock& clone) {
            detail::substitute_condition_in_place(clone, layers_at(clone.set_position), options_, true);
        };
        return copy_nest(
            steps,
            [&](const ConditionalBlock& block) {
                if (budget_ != nullptr) detail::charge_expanded(*budget_, block);
                return clone_conditional(block, substitute);
            },
            [this](const Step& step, StepList& copy) { copy.emplace_back(instantiate(step)); });
    }

private:
    std::shared_ptr<Step> instantiate(const Step& source) const {
        auto step = clone_step_for_explosion(source);
        step->name = step->name.empty() ? prefix_ : prefix_ + "." + step->name;
        step->is_exploded = true;
        step->original_proc_call = step_.name;
        detail::PlacedWarnings placed(options_);
        detail::substitute_step_in_place(*step, layers_at(source.set_position), placed.options());
        placed.flush(*step);
        if (budget_ != nullptr) detail::charge_expanded(*budget_, *step);
        // Overrides the body codes for a nested procedure are statements of
        // this procedure: they take its symbols, like the step's own DDs, and
        // are placed as they stand when the nested call is expanded.
        for (const auto& dd : step->dd_statements) substitute(*dd, dd->set_position);
        for (const auto& dd : unlisted_overrides(*step)) substitute(*dd, source.set_position);
        return step;
    }

    // Each DD is counted as soon as it is substituted: a body whose DDs grow
    // stops at the limit, not after all of them have grown.
    void substitute(DDStatement& dd, const std::optional<std::size_t>& set_position) const {
        detail::substitute_dd_in_place(dd, layers_at(set_position), options_);
        if (budget_ != nullptr) detail::charge_expanded(*budget_, dd);
    }

    const Step& step_;
    const std::vector<SetAssignment>& body_history_;
    mutable detail::BodySets body_sets_;
    const std::string prefix_;
    const SubstitutionOptions options_;
    WorkBudget* const budget_;
};

// The keys of a call's values, and of its procedure's defaults, that were
// written in apostrophes.
struct WrittenInApostrophes {
    std::unordered_set<std::string> values;
    std::unordered_set<std::string> defaults;

    WrittenInApostrophes(const Step& call, const Procedure& procedure)
        : values(detail::keys_in_apostrophes(call.operand_text)),
          defaults(detail::keys_in_apostrophes(procedure.operand_text)) {}
};

// The layers of one call: its values over its procedure's defaults, over
// the level that made it (`caller`, which must outlive them).
detail::ScopeLayers call_layers(const detail::ScopeLayers& caller, const ParamMap& defaults, const ParamMap& overrides,
                                const WrittenInApostrophes* quoted = nullptr) {
    return detail::ScopeLayers{.proc_params = &defaults,
                               .exec_overrides = &overrides,
                               .system_provider = caller.system_provider,
                               .caller = &caller,
                               .overrides_in_apostrophes = quoted ? &quoted->values : nullptr,
                               .params_in_apostrophes = quoted ? &quoted->defaults : nullptr,
                               .charges = caller.charges};
}

// A procedure's defaults as one call sees them, or nullopt when none that
// the call leaves in force holds a symbol. z/OS resolves the symbols of a
// PROC statement at the call, with the values current at the level that
// makes it (`caller`: down to the SET values in force there and the system
// symbols), and all at once: a default naming a
// parameter of the same procedure keeps that reference as written
// (TEMP3=TEMPNAME,SYM6=&TEMP3 gives SYM6 the text &TEMP3). Leniently, like the
// call's own values; "&&" stays ("OUT=&&TEMP" names a temporary). Warnings
// name the call: "Line <n>: Step <name>: defaults of procedure <proc>: ...".
std::optional<ParamMap> defaults_at_call(const Procedure& procedure, const Step& call, const ParamMap& overrides,
                                         const detail::ScopeLayers& caller, std::vector<std::string>* warnings) {
    const ParamMap& defaults = procedure.parameters;
    ParamMap pending;
    for (const auto& [key, value] : defaults)
        if (!overrides.contains(key) && detail::holds_ampersand(value))
            pending.insert_or_assign(key, value);
    if (pending.empty()) return std::nullopt;
    const detail::ScopeLayers layers{.system_provider = caller.system_provider,
                                     .caller = &caller,
                                     .names_as_written = &defaults,
                                     .charges = caller.charges};
    detail::PlacedWarnings placed({.warnings = warnings, .collapse_double_amp = false});
    detail::substitute_parameters_in_place(pending, layers, placed.options());
    placed.flush(call.line_number, call.source_name,
                 detail::statement_label(call) + ": defaults of procedure " + procedure.name);
    ParamMap resolved = defaults;
    for (auto& [key, value] : pending) resolved.insert_or_assign(key, std::move(value));
    return resolved;
}

// ---------------------------------------------------------------------------
// The walk of one job-level call: the calls under way, innermost last, and
// the lists of their expanded bodies still to walk.

// One call under expansion: its procedure's steps as the call substitutes
// them, kept while the calls nested in them are expanded (their layers read
// these).
struct Call {
    Call(int depth, const detail::ScopeLayers& caller) : depth(depth), caller(caller) {}
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    const int depth;
    // The layers of the level that made the call, at its EXEC.
    const detail::ScopeLayers caller;
    std::shared_ptr<Procedure> procedure;
    // The call's symbolic values (its operands without EXEC keywords), as
    // written and, for a job-level call, substituted.
    ParamMap symbolic;
    ParamMap values;
    std::optional<ParamMap> defaults;
    std::optional<WrittenInApostrophes> quoted;
    detail::ScopeLayers layers;
    std::shared_ptr<Procedure> body;
    std::optional<Instantiation> instantiation;
    std::string upper_name;
    // The steps the call made, its nested calls expanded, and where they go
    // once all are.
    StepList produced;
    StepList* deliver_to = nullptr;
};

// What happens when a list of a call's body is done: nothing, the block
// whose else branch it is counts, or the call is done.
enum class End { NOTHING, COUNT_BLOCK, CALL };

// A list of entries that the expansion owns (a call's expanded body or a
// branch of a block in it): each entry moved to `out`, each call in it
// replaced by its expansion.
struct BodyList {
    StepList entries;
    StepList* out = nullptr;
    // The call whose body holds the list.
    Call* level = nullptr;
    End end = End::NOTHING;
    std::size_t next = 0;
};

struct Walks {
    std::vector<std::unique_ptr<Call>> calls;
    std::vector<BodyList> lists;
};

// ---------------------------------------------------------------------------
// Explosion of one job: the working state of one explode_job call.

class Exploder {
public:
    Exploder(const Job& job, const ExplodeOptions& options)
        : job_(job),
          options_(options),
          // Without a source of the caller's, the job's own (the one that found its
          // library procedures, so that the calls in them are found alike).
          proc_source_(options.proc_source ? options.proc_source
                       : job._proc_source  ? job._proc_source
                                           : create_default_loader(job.procedures, job._member_parser)),
          system_provider_(options.system_provider ? options.system_provider : get_default_provider()),
          timeline_(job) {}

    // Substitutes a JOBLIB DD like the DDs of a job-level step.
    void substitute_job_dd(DDStatement& dd) {
        detail::substitute_dd_in_place(dd, layers_at(dd.set_position),
                                       {.strict = options_.strict_symbols, .warnings = &warnings});
    }

    // A new job-level step list: blocks cloned with their branches processed,
    // invocations exploded, program steps cloned and substituted.
    StepList process_steps(const StepList& steps) {
        return copy_nest(
            steps,
            [this](const ConditionalBlock& block) {
                return clone_conditional(block, [this](ConditionalBlock& clone) { substitute_condition(clone); });
            },
            [this](const Step& step, StepList& copy) {
                if (step.is_procedure()) {
                    // A call and all it expands see the SET values in effect at its EXEC.
                    StepList exploded = explode_call(step, layers_at(step.set_position));
                    check_dd_limit(exploded);
                    std::move(exploded.begin(), exploded.end(), std::back_inserter(copy));
                    return;
                }
                auto clone = substituted_clone(step);
                check_step_limit(1);
                check_dd_limit(clone->dd_statements.size());
                copy.emplace_back(std::move(clone));
            });
    }

    std::vector<ExplosionRecord> audit;
    // Cross-reference entries in the order made; the map is built from them
    // at the end (a later entry of a name replaces an earlier one in its
    // place), which keeps its index compact instead of scattered among the
    // expanded steps.
    std::vector<std::pair<std::string, ProcExpansionInfo>> expansion_entries;
    std::vector<std::string> warnings;

    // The procedures the calls named, each once, and the bodies read again for calls.
    std::vector<const Procedure*> procedures_read() const {
        std::vector<const Procedure*> read;
        for (const auto& [name, procedure] : procedures_) read.push_back(procedure.get());
        for (const auto& body : call_reads_.bodies()) read.push_back(body.get());
        return read;
    }

    WorkBudget& budget() { return budget_; }

private:
    // A job-level IF statement: the SET pass of the parse read it with the
    // SET values; the system symbols may change it still.
    void substitute_condition(ConditionalBlock& block) {
        detail::substitute_condition_in_place(block, layers_at(block.set_position), {.warnings = &warnings}, false);
    }

    // A job-level program step: program and DDs substituted with the call's
    // strictness, the operand map always leniently.
    std::shared_ptr<Step> substituted_clone(const Step& step) {
        auto clone = clone_step_for_explosion(step);
        const SubstitutionOptions strict{.strict = options_.strict_symbols, .warnings = &warnings};
        const detail::ScopeLayers layers = layers_at(step.set_position);
        {
            detail::PlacedWarnings placed(strict);
            detail::substitute_step_in_place(*clone, layers, placed.options(), true);
            placed.flush(*clone);
        }
        detail::charge_expanded(budget_, *clone);
        for (const auto& dd : clone->dd_statements) {
            detail::substitute_dd_in_place(*dd, layers_at(dd->set_position), strict);
            detail::charge_expanded(budget_, *dd);
        }
        return clone;
    }

    // A call whose procedure is not available, kept as it stands with every DD
    // coded under it (override DDs named as coded), for the analyses to read.
    // A nested call was substituted with the body that codes it.
    std::shared_ptr<Step> kept_call(const Step& step, int depth, const detail::ScopeLayers& caller,
                                    const std::optional<MemberFailure>& failure) {
        warnings.push_back(detail::line_place(step.line_number, step.source_name) + ": " +
                           detail::statement_label(step) + ": procedure " +
                           *step.procedure + " is not available; the call is not expanded" +
                           (failure ? " (" + failure->describe() + ")" : std::string()));
        auto kept = clone_step_for_explosion(step);
        for (auto& dd : unlisted_overrides(*kept)) kept->dd_statements.push_back(std::move(dd));
        if (depth == 0) substitute_kept_call(*kept, caller);
        check_step_limit(1);
        return kept;
    }

    // A job-level call kept as it stands: its values substituted like those of
    // an expanded call, and the DDs it lends to its procedure with those values
    // first, as they would be placed; a symbol that only the procedure could
    // define stays as written.
    void substitute_kept_call(Step& call, const detail::ScopeLayers& caller) {
        call.parameters = substituted_call_values(call, call.parameters, caller);
        detail::charge_expanded(budget_, call);
        const ParamMap values = detail::symbolic_overrides(call.parameters);
        const ParamMap no_defaults;
        const detail::ScopeLayers layers = call_layers(caller, no_defaults, values);
        for (const auto& dd : call.dd_statements) {
            detail::substitute_dd_in_place(*dd, layers, {.allow_undefined = true});
            detail::charge_expanded(budget_, *dd);
        }
    }

    // The job-level layers for a statement: the SET values in effect where it
    // stands, then the provider.
    detail::ScopeLayers layers_at(const std::optional<std::size_t>& set_position) {
        return detail::ScopeLayers{.system_provider = system_provider_.get(),
                                   .shared_set_values = &set_values_,
                                   .set_timeline = &timeline_,
                                   .set_position = detail::SetTimeline::position_of(set_position),
                                   .charges = detail::SubstitutionCharges::of_expansion(budget_)};
    }

    // A job-level call's symbolic values as its procedure sees them: with the
    // SET values in effect at the EXEC and the system symbols put in,
    // leniently, like the operands of a job-level step. A "&&" stays: the
    // value is put into the body as it is ("OUTDSN=&&TEMP" names a temporary).
    ParamMap substituted_call_values(const Step& call, const ParamMap& values, const detail::ScopeLayers& caller) {
        ParamMap substituted = values;
        detail::PlacedWarnings placed({.warnings = &warnings, .collapse_double_amp = false});
        detail::substitute_parameters_in_place(substituted, caller, placed.options());
        placed.flush(call);
        return substituted;
    }

    // The expansion of the job-level call `step`, whose layers at its EXEC
    // are `caller`, with the calls nested in its procedure at any depth. The
    // calls under way and the lists of their bodies still to walk wait on
    // stacks of the walk's own, so that neither a deep nest of IF blocks nor
    // a long chain of calls costs a call frame per level.
    StepList explode_call(const Step& step, const detail::ScopeLayers& caller) {
        StepList result;
        Walks walks;
        begin_call(step, 0, caller, result, walks);
        while (!walks.lists.empty()) {
            BodyList& list = walks.lists.back();
            if (list.next == list.entries.size()) {
                end_list(walks);
                continue;
            }
            StepEntry& entry = list.entries[list.next++];
            if (auto* block = std::get_if<std::shared_ptr<ConditionalBlock>>(&entry)) {
                // The block's branches are walked into it, then branch first;
                // the block counts once both are done.
                ConditionalBlock& made = **block;
                Call* const level = list.level;
                list.out->push_back(std::move(entry));
                StepList then_steps = std::exchange(made.then_steps, {});
                StepList else_steps = std::exchange(made.else_steps, {});
                walks.lists.push_back(BodyList{std::move(else_steps), &made.else_steps, level, End::COUNT_BLOCK});
                walks.lists.push_back(BodyList{std::move(then_steps), &made.then_steps, level});
                continue;
            }
            const Step& nested = *std::get<std::shared_ptr<Step>>(entry);
            if (!nested.is_procedure()) {
                check_step_limit(1);
                list.out->push_back(std::move(entry));
                continue;
            }
            // A nested call takes the values current where it stands in the
            // body of the call that made it.
            const Call& level = *list.level;
            begin_call(nested, level.depth + 1, level.instantiation->layers_at(nested.set_position), *list.out,
                       walks);
        }
        return result;
    }

    // Starts the call `step` made at nesting `depth` by the level whose
    // layers, at the call's EXEC, are `caller`: its procedure's steps
    // instantiated, with what the call lends them and its records, wait on
    // `walks` for their nested calls; what the call makes goes to `out`.
    // A call whose procedure is not available goes to `out` at once.
    void begin_call(const Step& step, int depth, const detail::ScopeLayers& caller, StepList& out, Walks& walks) {
        if (depth > options_.max_depth) {
            if (LOG.enabled(LogLevel::DEBUG))
                LOG.debug("explosion depth limit exceeded: depth %d > max %d (chain=%s)", depth, options_.max_depth,
                          repr(chain_).c_str());
            throw ExplosionDepthError(depth, options_.max_depth, chain_);
        }
        check_invocation_limit();
        auto call = std::make_unique<Call>(depth, caller);
        const std::string& proc_name = *step.procedure;
        LOG.debug("expanding PROC %s at depth %d", proc_name.c_str(), depth);
        call->upper_name = text::upper(proc_name);
        if (chain_upper_.contains(call->upper_name) && LOG.enabled(LogLevel::DEBUG))
            LOG.debug("circular PROC reference detected: %s already in chain %s", proc_name.c_str(),
                      repr(chain_).c_str());
        detect_circular_refs(proc_name, chain_, &chain_upper_);

        call->procedure = procedure_named(proc_name);
        // A member that was found but does not parse is reported as such.
        if (!call->procedure) {
            out.emplace_back(
                unavailable_call(step, depth, call->caller, proc_source_->member_failure(proc_name, job_.jcllib_order)));
            return;
        }
        const Procedure& procedure = *call->procedure;

        // The step's EXEC operands, unsubstituted, are the overrides; its EXEC
        // keywords (PARM, PARM.COB, ...) set no symbol.
        const bool has_keywords = detail::has_exec_keywords(step.parameters);
        if (has_keywords) call->symbolic = detail::symbolic_overrides(step.parameters);
        const ParamMap& overrides = has_keywords ? call->symbolic : step.parameters;
        // A nested call's values were substituted with the body that codes them.
        if (depth == 0) {
            call->values = substituted_call_values(step, overrides, call->caller);
            detail::charge_expanded(budget_, call->values);
        }
        call->defaults = defaults_at_call(procedure, step, overrides, call->caller, &warnings);
        if (call->defaults) detail::charge_expanded(budget_, *call->defaults);
        call->quoted.emplace(step, procedure);
        call->layers = call_layers(call->caller, call->defaults ? *call->defaults : procedure.parameters,
                                   depth == 0 ? call->values : overrides, &*call->quoted);
        std::optional<MemberFailure> failure;
        call->body = read_for_call(call->procedure, call->layers, failure);
        if (!call->body) {
            out.emplace_back(unavailable_call(step, depth, call->caller, failure));
            return;
        }
        const Instantiation& instantiation = call->instantiation.emplace(
            step, call->layers, call->body->set_history, step.name.empty() ? std::string(UNNAMED_PREFIX) : step.name,
            SubstitutionOptions{.strict = options_.strict_symbols, .warnings = &warnings}, &budget_);
        StepList expanded = instantiation.process(call->body->steps);

        // What the invoking step lends to the procedure's steps. A job-level
        // step's values stand as written, so they are substituted with the
        // call's scope as they are placed; a nested invoking step was
        // substituted with its own procedure's body, and is not again.
        const Lending lending{.proc_name = proc_name,
                              .warnings = &warnings,
                              .scope = depth == 0 ? &call->layers : nullptr,
                              .substitution = {.strict = options_.strict_symbols,
                                               .warnings = &warnings,
                                               .collapse_double_amp = false},
                              .budget = &budget_};
        const std::string_view prefix = step.name.empty() ? UNNAMED_PREFIX : std::string_view(step.name);
        if (has_keywords) detail::apply_exec_keyword_overrides(expanded, step, prefix, lending);
        if (!step.dd_overrides.empty())
            detail::place_dd_overrides(expanded, step.dd_overrides, step.dd_override_members, prefix, lending);
        if (!step.dd_statements.empty())
            detail::place_unqualified_dd_overrides(expanded, detail::unqualified_dds(step), lending);
        record(step, procedure, overrides, expanded, depth);

        // The chain grows for the nested invocations and shrinks back once
        // the call is done (end_list), so that siblings start from the same
        // chain. Every other step of the body counts toward the cap as the
        // walk meets it (an IF block as one, besides the steps in it), before
        // the calls after it are expanded: a runaway expansion stops once the
        // cap is passed, having made no more steps than the cap and the
        // procedure bodies under way.
        chain_.push_back(proc_name);
        chain_upper_.insert(call->upper_name);
        call->deliver_to = &out;
        Call* const level = call.get();
        walks.calls.push_back(std::move(call));
        walks.lists.push_back(BodyList{std::move(expanded), &level->produced, level, End::CALL});
    }

    // The list on top of `walks` is done: a block whose else branch it was
    // counts, and a call whose body it was hands what it made to its level.
    void end_list(Walks& walks) {
        const End end = walks.lists.back().end;
        walks.lists.pop_back();
        if (end == End::COUNT_BLOCK) check_step_limit(1);
        if (end != End::CALL) return;
        Call& call = *walks.calls.back();
        chain_.pop_back();
        chain_upper_.erase(call.upper_name);
        std::move(call.produced.begin(), call.produced.end(), std::back_inserter(*call.deliver_to));
        walks.calls.pop_back();
    }

    // The procedure a call names, asked of the source once per name as written:
    // the job's library list stays the same for the whole expansion, so a long
    // JCLLIB list costs once for each name, not once for each call. A miss is
    // not kept (it ends the expansion).
    std::shared_ptr<Procedure> procedure_named(const std::string& proc_name) {
        if (auto found = procedures_.find(proc_name); found != procedures_.end()) return found->second;
        std::shared_ptr<Procedure> procedure = proc_source_->load_procedure(proc_name, job_.jcllib_order, &budget_);
        if (!procedure) return nullptr;
        procedures_.emplace(proc_name, procedure);
        // What reading a library procedure reported; the job's warnings hold
        // it already for the procedures the job holds.
        if (!procedure->warnings.empty() && job_.get_procedure(proc_name) != procedure &&
            reported_procedures_.insert(procedure.get()).second)
            warnings.insert(warnings.end(), procedure->warnings.begin(), procedure->warnings.end());
        return procedure;
    }

    // A call whose procedure is found nowhere or cannot be read (`failure`):
    // kept as it stands with a warning, else ProcedureNotFoundError or the
    // failure's error.
    std::shared_ptr<Step> unavailable_call(const Step& step, int depth, const detail::ScopeLayers& caller,
                                           const std::optional<MemberFailure>& failure) {
        if (!options_.keep_unavailable_calls) {
            if (failure) throw failure->error_for_call(*step.procedure, step.line_number);
            throw ProcedureNotFoundError(*step.procedure, step.line_number);
        }
        return kept_call(step, depth, caller, failure);
    }

    // The procedure as a call with the symbol layers `layers` reads it (see
    // CallReads); what reading it reports is told once. Null when the read
    // fails (`failure`).
    std::shared_ptr<Procedure> read_for_call(const std::shared_ptr<Procedure>& procedure,
                                             const detail::ScopeLayers& layers,
                                             std::optional<MemberFailure>& failure) {
        return call_reads_.read_for_call(
            procedure, layers, options_.strict_symbols, [this](std::string warning) { report_once(std::move(warning)); },
            budget_, failure);
    }

    // Adds a warning that neither the job nor this expansion holds yet.
    void report_once(std::string warning) {
        if (reported_.empty()) reported_.insert(job_.warnings.begin(), job_.warnings.end());
        reported_.insert(warnings.begin() + static_cast<std::ptrdiff_t>(reported_count_), warnings.end());
        reported_count_ = warnings.size();
        if (reported_.insert(warning).second) {
            warnings.push_back(std::move(warning));
            ++reported_count_;
        }
    }

    // The audit record and the cross-reference entry of one invocation. Both
    // list every step it made, those inside the procedure's IF blocks too (a
    // nested invoking step under its own name).
    void record(const Step& step, const Procedure& procedure, const ParamMap& overrides, const StepList& expanded,
                int depth) {
        std::vector<std::string> names;
        for_each_execution_step(expanded, [&names](const std::shared_ptr<Step>& produced) {
            if (!produced->name.empty()) names.push_back(produced->name);
        });
        if (options_.audit) {
            detail::charge_expanded(budget_, step.parameters);
            audit.push_back(ExplosionRecord{.step_name = step.name.empty() ? std::string("UNNAMED") : step.name,
                                            .proc_name = *step.procedure,
                                            .parameters = step.parameters,
                                            .depth = depth,
                                            .timestamp = detail::local_now(),
                                            .expanded_steps = names});
        }
        if (step.name.empty()) return;
        ParamMap resolved = procedure.parameters;
        for (const auto& [key, value] : overrides) resolved.insert_or_assign(key, value);
        detail::charge_expanded(budget_, resolved);
        expansion_entries.emplace_back(step.name, ProcExpansionInfo{.original_statement = "EXEC " + *step.procedure,
                                                                    .proc_definition = procedure.name,
                                                                    .resolved_parameters = std::move(resolved),
                                                                    .source_line_numbers = {step.line_number},
                                                                    .expanded_step_names = std::move(names)});
    }

    void check_step_limit(std::size_t new_steps) {
        if (!budget_.try_charge(Work::EXPANDED_STEPS, new_steps))
            throw JCLStructureError("Procedure explosion produced more than " + std::to_string(options_.max_steps) +
                                    " steps (currently " + std::to_string(budget_.spent(Work::EXPANDED_STEPS)) +
                                    "). Use max_steps= to raise the limit or check for runaway PROC expansion.");
    }

    void check_invocation_limit() {
        if (!budget_.try_charge(Work::EXPANDED_CALLS, 1))
            throw JCLStructureError("Procedure explosion expanded more than " +
                                    std::to_string(budget_.cap(Work::EXPANDED_CALLS)) +
                                    " procedure invocations; check for runaway PROC expansion.");
    }

    // The step cap bounds the steps produced, not their DD statements: a
    // procedure with thousands of DDs invoked thousands of times would clone
    // millions of them before the cap trips. This bound holds whatever the cap.
    void check_dd_limit(const StepList& produced) {
        std::size_t dds = 0;
        for_each_execution_step(produced, [&dds](const std::shared_ptr<Step>& step) { dds += step->dd_statements.size(); });
        check_dd_limit(dds);
    }

    void check_dd_limit(std::size_t dds) {
        if (!budget_.try_charge(Work::EXPANDED_DDS, dds))
            throw JCLStructureError("Procedure explosion produced more than " +
                                    std::to_string(MAX_EXPANDED_DD_STATEMENTS) +
                                    " DD statements; check for runaway PROC expansion.");
    }

    const Job& job_;
    const ExplodeOptions& options_;
    std::shared_ptr<ProcedureLoader> proc_source_;
    // The procedures found so far, by name as written in the call.
    std::unordered_map<std::string, std::shared_ptr<Procedure>> procedures_;
    std::unordered_set<const Procedure*> reported_procedures_;
    // The procedures read again for calls, by procedure and members read.
    detail::CallReads call_reads_;
    // The warnings of the job and of warnings[0 .. reported_count_), once
    // read_for_call has reported one.
    std::unordered_set<std::string> reported_;
    std::size_t reported_count_ = 0;
    std::shared_ptr<SystemSymbolProvider> system_provider_;
    // The job's SET values at each point, and those that name symbols resolved
    // once for each point where they are used.
    const detail::SetTimeline timeline_;
    detail::ResolvedSetValuesSlot set_values_;
    WorkBudget budget_ = detail::expansion_budget(options_);
    // The procedures whose expansion is under way, outermost first, as
    // written, and their upper-cased names.
    std::vector<std::string> chain_;
    ChainSet chain_upper_;
};

}  // namespace

// ---------------------------------------------------------------------------

namespace detail {
std::vector<std::shared_ptr<DDStatement>> unqualified_dds(const Step& step) {
    std::vector<std::shared_ptr<DDStatement>> dds;
    dds.reserve(step.dd_statements.size());
    // An unnamed DD belongs to the named one before it.
    bool qualified = false;
    for (const auto& dd : step.dd_statements) {
        if (dd && !dd->name.empty()) qualified = dd->name.find('.') != std::string::npos;
        if (!qualified) dds.push_back(dd);
    }
    return dds;
}

}  // namespace detail

StepList expand_proc_invocation(const Step& step, const Procedure& procedure, const ParamMap& overrides,
                                const SymbolScope& scope, std::optional<std::string> step_prefix, bool strict,
                                std::vector<std::string>* warnings) {
    WorkBudget budget = detail::assembly_budget();
    const detail::ScopeLayers base = detail::ScopeLayers::of(scope, budget);
    const std::optional<ParamMap> defaults = defaults_at_call(procedure, step, overrides, base, warnings);
    const WrittenInApostrophes quoted(step, procedure);
    const detail::ScopeLayers layers =
        call_layers(base, defaults ? *defaults : procedure.parameters, overrides, &quoted);
    std::string prefix = step_prefix && !step_prefix->empty() ? std::move(*step_prefix)
                         : !step.name.empty()                 ? step.name
                                                              : std::string(UNNAMED_PREFIX);
    const Instantiation instantiation(step, layers, procedure.set_history, std::move(prefix),
                                      {.strict = strict, .warnings = warnings});
    return instantiation.process(procedure.steps);
}

void detect_circular_refs(std::string_view proc_name, const std::vector<std::string>& call_chain,
                          const std::unordered_set<std::string>* call_chain_upper) {
    ChainSet built;
    if (call_chain_upper == nullptr) {
        for (const auto& name : call_chain) built.insert(text::upper(name));
        call_chain_upper = &built;
    }
    if (!call_chain_upper->contains(text::upper(proc_name))) return;
    std::vector<std::string> chain = call_chain;
    chain.emplace_back(proc_name);
    throw CircularProcedureError(std::string(proc_name), std::move(chain));
}

namespace {

std::shared_ptr<Job> exploded_job(const Job& job, const ExplodeOptions& options, Exploder& exploder) {
    StepList new_steps = exploder.process_steps(job.steps);

    // The expanded job says what the job says, with the expanded steps, its
    // own OUTPUT and JOBLIB statements, and the records of this expansion;
    // it keeps no procedure source of the job's.
    auto exploded = std::make_shared<Job>(job);
    exploded->steps = std::move(new_steps);
    exploded->output_statements.clear();
    for (const auto& output : job.output_statements)
        exploded->output_statements.push_back(output ? std::make_shared<OutputStatement>(*output) : nullptr);
    exploded->joblib_dds.clear();
    for (const auto& dd : job.joblib_dds) {
        exploded->joblib_dds.push_back(dd ? dd->deep_copy() : nullptr);
        if (dd) exploder.substitute_job_dd(*exploded->joblib_dds.back());
    }
    exploded->_proc_source = nullptr;
    exploded->explosion_audit.reset();
    exploded->explosion_map.clear();
    exploded->warnings.insert(exploded->warnings.end(), exploder.warnings.begin(), exploder.warnings.end());
    if (options.audit) exploded->explosion_audit = std::move(exploder.audit);
    for (auto& [name, info] : exploder.expansion_entries) exploded->explosion_map.insert_or_assign(name, std::move(info));

    detail::mask_secrets(*exploded, job, exploder.procedures_read(), exploder.budget());
    LOG.info("exploded job %s: %d steps expanded from %d PROC invocation(s)",
             job.name.empty() ? "(unnamed)" : job.name.c_str(), static_cast<int>(exploded->steps.size()),
             static_cast<int>(exploded->explosion_map.size()));
    return exploded;
}

// No output of the expansion, its errors included, shows a secret value.
std::shared_ptr<Job> explode(const Job& job, const ExplodeOptions& options) {
    Exploder exploder(job, options);
    try {
        return exploded_job(job, options, exploder);
    } catch (const JCLError&) {
        detail::rethrow_with_secrets_masked(job, exploder.procedures_read(), exploder.audit,
                                            exploder.expansion_entries, exploder.budget());
    }
}

}  // namespace

// Whatever the job, running out of memory is a typed error, never a
// std::bad_alloc the caller must know of.
std::shared_ptr<Job> explode_job(const Job& job, const ExplodeOptions& options) {
    try {
        return explode(job, options);
    } catch (const std::bad_alloc&) {
        throw JCLStructureError("Not enough memory to expand the job");
    }
}

}  // namespace tarnwick
