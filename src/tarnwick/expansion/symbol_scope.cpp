// Symbol layers: the SET timeline of a job, the SET assignments of a
// procedure body at a call, and the SET values that refer to symbols,
// resolved once for the layers that hold them.
#include "tarnwick/expansion/symbol_scope.hpp"

#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "tarnwick/assembly/job_assembly.hpp"
#include "tarnwick/assembly/model_makers.hpp"
#include "tarnwick/expansion/statement_substitution.hpp"
#include "tarnwick/expansion/symbol_providers.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

// SET values that refer to symbols. The job builder resolves a SET value
// against the SET statements before it; what is left (a symbol set later, a
// system symbol) is resolved here, where the value is used, through the SET
// symbols and then the provider, never the procedure layers. Inserted values
// are not scanned again and "&&" pairs stay, as when the value was stored.
// A reference that nothing defines stays in the value as written, as z/OS
// leaves it, and the value records its name so that a use can report it; a
// cycle (a value that reaches itself) leaves the value unknown, so that a use
// of it is reported like an undefined symbol. Each value is resolved once per layers
// object, or once for every layers object that shares them, and again only
// where a SET value it reached has changed, by an explicit stack (chains of
// SET statements may be as long as the job), so the work is the size of the
// values reached plus what they make.

namespace detail {

class ResolvedSetValues {
public:
    // The value of the SET symbol `name`, stored as `stored`, resolved.
    // `undefined` receives the names the value keeps as written.
    std::optional<std::string> resolve(const std::string& name, const std::string& stored, const ScopeLayers& layers,
                                       std::vector<std::string>* undefined) {
        move_to(layers);
        if (const auto found = current_entry(name); found != entries_.end()) return answer(found->second, undefined);
        std::vector<Frame> stack;
        start(stack, name, stored);
        try {
            while (!stack.empty()) {
                const std::size_t top = stack.size() - 1;
                const Progress progress = advance(stack, layers);
                if (progress == Progress::suspended) continue;
                Frame& frame = stack[top];
                Entry& entry = entries_.at(frame.name);
                if (progress == Progress::finished) {
                    // Each resolution is charged.
                    layers.charges.growth(frame.text.size(), frame.out.size());
                    layers.charges.model(MODEL_OPERAND_ALLOWANCE + frame.out.size(), 0, {});
                    entry.value = std::move(frame.out);
                    entry.undefined = std::move(frame.undefined);
                }
                entry.span = frame.span;
                entry.done = true;
                stack.pop_back();
            }
        } catch (...) {
            // Values left half done are forgotten, not taken for unknown ones.
            for (const Frame& frame : stack) entries_.erase(frame.name);
            throw;
        }
        return answer(entries_.at(name), undefined);
    }

private:
    struct Entry {
        bool done = false;  // false while the value is being resolved
        std::optional<std::string> value;
        std::vector<std::string> undefined;  // each once, in the order met
        // The positions at which every SET value the value reached is the
        // same: where it may be answered again.
        SetTimeline::Span span;
    };
    struct Frame {
        std::string name;
        std::string_view text;
        std::size_t pos = 0;
        std::string out;
        std::vector<std::string> undefined;
        std::unordered_set<std::string> undefined_seen;
        SetTimeline::Span span;

        void add_undefined(const std::string& symbol) {
            if (undefined_seen.insert(symbol).second) undefined.push_back(symbol);
        }
    };

    static std::optional<std::string> answer(const Entry& entry, std::vector<std::string>* undefined) {
        if (undefined != nullptr && entry.value)
            undefined->insert(undefined->end(), entry.undefined.begin(), entry.undefined.end());
        return entry.value;
    }
    enum class Progress { finished, failed, suspended };

    // Goes to the point of the job where `layers` read. Between lookups of
    // one scope only one position moves: that of the body's SET assignments
    // at a call, else that of the job's. Values resolved elsewhere are
    // forgotten; those of the same scope are kept, each answered again
    // wherever the values it reached are unchanged.
    void move_to(const ScopeLayers& layers) {
        const std::size_t fixed = layers.body_sets != nullptr ? layers.set_position : SetTimeline::END;
        if (layers.set_timeline != timeline_ || layers.body_sets != body_sets_ || fixed != fixed_position_) {
            entries_.clear();
            timeline_ = layers.set_timeline;
            body_sets_ = layers.body_sets;
            fixed_position_ = fixed;
        }
        moving_ = body_sets_ != nullptr ? body_sets_ : timeline_;
        position_ = body_sets_ != nullptr ? layers.body_position : layers.set_position;
    }

    // Where the value `name` has at the current position holds.
    SetTimeline::Span span_of(const std::string& name) const {
        return moving_ != nullptr ? moving_->span(name, position_) : SetTimeline::Span{};
    }

    // The entry of `name`; none when there is none or when it was resolved
    // where a value it reached differs from the one at the current position
    // (then forgotten).
    std::unordered_map<std::string, Entry>::iterator current_entry(const std::string& name) {
        const auto found = entries_.find(name);
        if (found == entries_.end() || !found->second.done || found->second.span.holds(position_)) return found;
        entries_.erase(found);
        return entries_.end();
    }

    void start(std::vector<Frame>& stack, const std::string& name, std::string_view stored) {
        entries_.emplace(name, Entry{});
        stack.push_back(Frame{.name = name, .text = stored, .span = span_of(name)});
    }

    // Goes on with the top frame until its value is done, cannot be had, or
    // needs a SET value not resolved yet (pushed on the stack; the frame then
    // takes up the same reference again when that one is done).
    Progress advance(std::vector<Frame>& stack, const ScopeLayers& layers) {
        const std::size_t top = stack.size() - 1;
        while (const auto match = next_symbol_match(stack[top].text, stack[top].pos)) {
            Frame& frame = stack[top];
            frame.out.append(frame.text.substr(frame.pos, match->start - frame.pos));
            if (match->is_pair()) {
                frame.out += "&&";
            } else {
                const std::string name(match->name);
                frame.span.narrow(span_of(name));
                const std::string* stored = layers.set_value(name);
                if (stored && stored->find('&') != std::string::npos) {
                    const auto found = current_entry(name);
                    if (found == entries_.end()) {
                        start(stack, name, *stored);
                        return Progress::suspended;
                    }
                    if (!found->second.done || !found->second.value) {
                        if (found->second.done) frame.span.narrow(found->second.span);
                        return Progress::failed;
                    }
                    frame.out += *found->second.value;
                    frame.span.narrow(found->second.span);
                    for (const auto& symbol : found->second.undefined) frame.add_undefined(symbol);
                } else if (stored) {
                    frame.out += *stored;
                } else if (auto value = layers.system_provider ? layers.system_provider->get_symbol(name)
                                                               : std::nullopt) {
                    frame.out += *value;
                } else {
                    frame.out += frame.text.substr(match->start, match->end - match->start);
                    frame.add_undefined(name);
                }
            }
            frame.pos = match->end;
            check_substituted_length(frame.out, frame.text.size());
        }
        Frame& frame = stack[top];
        frame.out.append(frame.text.substr(frame.pos));
        return Progress::finished;
    }

    std::unordered_map<std::string, Entry> entries_;
    const SetTimeline* timeline_ = nullptr;
    const SetTimeline* body_sets_ = nullptr;
    std::size_t fixed_position_ = SetTimeline::END;
    // The timeline whose position moves between lookups, and that position.
    const SetTimeline* moving_ = nullptr;
    std::size_t position_ = SetTimeline::END;
};

SetTimeline::SetTimeline(const Job& job) : positional_(!job.set_history.empty()) {
    if (positional_) {
        for (const SetAssignment& assignment : job.set_history) add(assignment);
        return;
    }
    for (std::size_t i = 0; i < job.set_statements.size(); ++i) {
        const auto& [name, value] = job.set_statements.entry(i);
        by_name_[name].push_back(Assignment{.value = &value});
    }
}

void SetTimeline::add(const SetAssignment& assignment) {
    by_name_[assignment.name].push_back(
        Assignment{.index = size_++, .value = &assignment.value, .in_apostrophes = assignment.in_apostrophes});
}

const SetTimeline::Assignment* SetTimeline::at(const std::string& name, std::size_t position) const {
    const auto found = by_name_.find(name);
    if (found == by_name_.end()) return nullptr;
    const auto& assignments = found->second;
    if (!positional_) return &assignments.back();
    const auto after = first_after(assignments, position);
    return after == assignments.begin() ? nullptr : &*std::prev(after);
}

std::vector<SetTimeline::Assignment>::const_iterator SetTimeline::first_after(
    const std::vector<Assignment>& assignments, std::size_t position) {
    // The first assignment not made before `position`.
    return std::partition_point(assignments.begin(), assignments.end(),
                                [position](const Assignment& assignment) { return assignment.index < position; });
}

SetTimeline::Span SetTimeline::span(const std::string& name, std::size_t position) const {
    if (!positional_) return {};
    // An assignment takes effect at the position after its own. Past the
    // assignments known, one added later may change the value, except at
    // END, which is after every assignment there will be.
    const std::size_t open_end = position == END ? END : size_ + 1;
    const auto found = by_name_.find(name);
    if (found == by_name_.end()) return Span{.first = 0, .end = open_end};
    const auto& assignments = found->second;
    const auto after = first_after(assignments, position);
    return Span{.first = after == assignments.begin() ? 0 : std::prev(after)->index + 1,
                .end = after == assignments.end() ? open_end : after->index + 1};
}

const std::string* SetTimeline::find(const std::string& name, std::size_t position) const {
    const Assignment* assignment = at(name, position);
    return assignment != nullptr ? assignment->value : nullptr;
}

bool SetTimeline::in_apostrophes(const std::string& name, std::size_t position) const {
    const Assignment* assignment = at(name, position);
    return assignment != nullptr && assignment->in_apostrophes;
}

const ScopeLayers& BodySets::at(const std::vector<SetAssignment>& history, std::size_t position) {
    if (history.empty()) return call_;
    layers_ = call_;
    layers_.shared_set_values = &set_values_;
    layers_.body_sets = &timeline_;
    const SubstitutionOptions as_written{.allow_undefined = true, .collapse_double_amp = false};
    for (std::size_t i = resolved_.size(); i < std::min(position, history.size()); ++i) {
        layers_.body_position = i;
        SetAssignment assignment = history[i];
        substitute_text_in_place(assignment.value, layers_, as_written);
        // Resolved at each call: charged at each call.
        layers_.charges.model(MODEL_OPERAND_ALLOWANCE + assignment.value.size(), assignment.line_number, {});
        resolved_.push_back(std::move(assignment));
        timeline_.add(resolved_.back());
    }
    layers_.body_position = position;
    return layers_;
}

ResolvedSetValuesSlot::ResolvedSetValuesSlot() = default;
ResolvedSetValuesSlot::ResolvedSetValuesSlot(const ResolvedSetValuesSlot&) {}
ResolvedSetValuesSlot& ResolvedSetValuesSlot::operator=(const ResolvedSetValuesSlot&) {
    values_.reset();
    return *this;
}
ResolvedSetValuesSlot::~ResolvedSetValuesSlot() = default;

ResolvedSetValues& ResolvedSetValuesSlot::get() const {
    if (!values_) values_ = std::make_unique<ResolvedSetValues>();
    return *values_;
}

// The levels of nested calls are followed by a loop, however deep they nest.
std::optional<std::string> ScopeLayers::lookup(const std::string& name, std::vector<std::string>* undefined,
                                               bool* in_apostrophes) const {
    const auto answer = [in_apostrophes, &name](const ParamValue& value, const std::unordered_set<std::string>* quoted) {
        if (in_apostrophes != nullptr) *in_apostrophes = quoted != nullptr && quoted->contains(name);
        return param_to_jcl(value);
    };
    const ScopeLayers* level = this;
    for (;;) {
        if (level->exec_overrides != nullptr)
            if (const ParamValue* value = level->exec_overrides->find(name))
                return answer(*value, level->overrides_in_apostrophes);
        if (level->proc_params != nullptr)
            if (const ParamValue* value = level->proc_params->find(name))
                return answer(*value, level->params_in_apostrophes);
        if (const std::string* value = level->own_set_value(name)) {
            if (in_apostrophes != nullptr) *in_apostrophes = level->set_value_in_apostrophes(name);
            if (value->find('&') == std::string::npos) return *value;
            const ResolvedSetValuesSlot& kept =
                level->shared_set_values != nullptr ? *level->shared_set_values : level->own_set_values;
            return kept.get().resolve(name, *value, *level, undefined);
        }
        if (level->caller == nullptr) break;
        level = level->caller;
    }
    if (level->system_provider != nullptr) return level->system_provider->get_symbol(name);
    return std::nullopt;
}

bool ScopeLayers::holds(const std::string& name) const {
    const ScopeLayers* level = this;
    for (;;) {
        if ((level->exec_overrides != nullptr && level->exec_overrides->contains(name)) ||
            (level->proc_params != nullptr && level->proc_params->contains(name)) ||
            level->own_set_value(name) != nullptr)
            return true;
        if (level->caller == nullptr) break;
        level = level->caller;
    }
    return level->system_provider != nullptr && level->system_provider->get_symbol(name);
}

const std::string* ScopeLayers::own_set_value(const std::string& name) const {
    if (body_sets != nullptr)
        if (const std::string* value = body_sets->find(name, body_position)) return value;
    if (caller != nullptr) return nullptr;
    if (set_timeline != nullptr) return set_timeline->find(name, set_position);
    return set_symbols != nullptr ? set_symbols->find(name) : nullptr;
}

const std::string* ScopeLayers::set_value(const std::string& name) const {
    for (const ScopeLayers* level = this; level != nullptr; level = level->caller)
        if (const std::string* value = level->own_set_value(name)) return value;
    return nullptr;
}

bool ScopeLayers::set_value_in_apostrophes(const std::string& name) const {
    const ScopeLayers* level = this;
    for (;;) {
        if (level->body_sets != nullptr && level->body_sets->find(name, level->body_position) != nullptr)
            return level->body_sets->in_apostrophes(name, level->body_position);
        if (level->caller == nullptr) break;
        level = level->caller;
    }
    return level->set_timeline != nullptr && level->set_timeline->in_apostrophes(name, level->set_position);
}

ScopeLayers ScopeLayers::of(const SymbolScope& scope, WorkBudget& budget) {
    return ScopeLayers{.set_symbols = &scope.set_symbols,
                       .proc_params = &scope.proc_params,
                       .exec_overrides = &scope.exec_overrides,
                       .system_provider = scope.system_provider.get(),
                       .charges = SubstitutionCharges::of_parse(&budget)};
}

struct SubstitutionCharges::Accounts {
    void (*growth)(WorkBudget& budget, std::size_t before, std::size_t after);
    void (*model)(WorkBudget& budget, std::size_t bytes, int line_number, std::string_view source_name);
    void (*warning)(WorkBudget& budget, std::size_t bytes);
};

SubstitutionCharges SubstitutionCharges::of_parse(WorkBudget* budget) {
    static constexpr Accounts PARSE{.growth = charge_set_growth,
                                    .model = charge_model,
                                    .warning = [](WorkBudget&, std::size_t) {}};
    return SubstitutionCharges(budget, PARSE);
}

SubstitutionCharges SubstitutionCharges::of_expansion(WorkBudget& budget) {
    static constexpr Accounts EXPANSION{
        .growth = [](WorkBudget& budget, std::size_t before, std::size_t after) { charge_expanded(budget, after - before); },
        .model = [](WorkBudget& budget, std::size_t bytes, int, std::string_view) { charge_expanded(budget, bytes); },
        .warning = [](WorkBudget& budget, std::size_t bytes) { charge_expanded(budget, bytes); }};
    return SubstitutionCharges(&budget, EXPANSION);
}

void SubstitutionCharges::growth(std::size_t before, std::size_t after) const {
    if (budget_ != nullptr && after > before) accounts_->growth(*budget_, before, after);
}

void SubstitutionCharges::model(std::size_t bytes, int line_number, std::string_view source_name) const {
    if (budget_ != nullptr) accounts_->model(*budget_, bytes, line_number, source_name);
}

void SubstitutionCharges::warning(std::size_t bytes) const {
    if (budget_ != nullptr) accounts_->warning(*budget_, bytes);
}

}  // namespace detail

std::optional<std::string> SymbolScope::resolve(std::string_view symbol_name, bool strict) const {
    WorkBudget budget = detail::assembly_budget();
    std::optional<std::string> value = detail::ScopeLayers::of(*this, budget).lookup(text::upper(symbol_name));
    if (!value && strict) throw UndefinedSymbolError(std::string(symbol_name));
    return value;
}

}  // namespace tarnwick
