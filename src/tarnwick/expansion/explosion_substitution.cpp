// Symbol scopes and the substitution of "&NAME" references in texts, operand
// maps and DD statements.
#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "tarnwick/assembly/model_makers.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/expansion/symbol_providers.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/utilities.hpp"
#include "tarnwick/support/log.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

constexpr Logger LOG("tarnwick.explosion");

// Throws when substitution has made `out` longer than its source of
// `source_size` bytes and than the limit. `out` only grows while a text is
// substituted, so the check holds at every step, and a runaway text stops
// before it is built.
void check_length(const std::string& out, std::size_t source_size) {
    if (out.size() > std::max(MAX_SUBSTITUTED_LENGTH, source_size))
        throw JCLStructureError("Symbol substitution produced a text longer than " +
                                std::to_string(MAX_SUBSTITUTED_LENGTH) + " bytes");
}

std::string_view matched_text(std::string_view text, const detail::SymbolMatch& match) {
    return text.substr(match.start, match.end - match.start);
}

// A dataset name that begins with "&&" names a temporary dataset: the pair is
// the name's own, not an escaped ampersand. The count of leading characters
// that substitution leaves as they are.
std::size_t temporary_prefix(std::string_view dataset_name) { return dataset_name.starts_with("&&") ? 2 : 0; }

// A dataset name written as one reference "&NAME" (alone, or before a member
// in parentheses) that no layer holds is a temporary dataset name, as if
// written "&&NAME": it is rewritten so, instead of losing its name. Undefined
// references are left alone when the options keep them.
void mark_undefined_temporary(std::string& dataset_name, const detail::ScopeLayers& scope,
                              const SubstitutionOptions& options) {
    if (options.allow_undefined || !dataset_name.starts_with('&')) return;
    const auto match = detail::next_symbol_match(dataset_name, 0);
    if (!match || match->is_pair() || match->start != 0) return;
    if (match->end != dataset_name.size() && dataset_name[match->end] != '(') return;
    const std::string name(match->name);
    if (scope.holds(name)) return;
    dataset_name = "&&" + name + dataset_name.substr(match->end);
}

// Whether z/OS reads the values of an operand key inside apostrophes: PARM
// and ACCT (also as PARM.procstep), AMP, PATH and SUBSYS. The reader has taken
// the apostrophes off, so the key tells.
bool in_apostrophes(std::string_view key) {
    static const std::array<std::string_view, 5> QUOTED_KEYWORDS = {"PARM", "ACCT", "AMP", "PATH", "SUBSYS"};
    const std::string_view keyword = key.substr(0, key.find('.'));
    return std::find(QUOTED_KEYWORDS.begin(), QUOTED_KEYWORDS.end(), keyword) != QUOTED_KEYWORDS.end();
}

// One text under substitution: how it is read and what its warnings have
// cost. Each warning quotes the whole text, so a long text full of undefined
// references would ask for its length times their number; past
// MAX_SUBSTITUTED_LENGTH bytes of warnings for one text, further references
// of it are replaced without a warning.
struct TextSubstitution {
    std::string_view text;
    const detail::ScopeLayers& scope;
    const SubstitutionOptions& options;
    // Read inside apostrophes, where z/OS takes an undefined symbol for text.
    bool plain_text = false;
    std::size_t warning_bytes = 0;

    void warn(const std::string& name) {
        if (options.warnings == nullptr || plain_text) return;
        const std::size_t size = text.size() + name.size();
        if (warning_bytes + size > MAX_SUBSTITUTED_LENGTH) return;
        warning_bytes += size;
        std::string message = "unresolved symbol &" + name + " in '" + std::string(text) + "' left as written";
        if (scope.meter != nullptr) scope.meter->charge_warning(message.size());
        options.warnings->push_back(std::move(message));
    }
};

// The symbols that nothing defines, as one reference of the text meets them:
// raised in strict mode, else reported once each as left as written (unless
// kept without a word).
void report_undefined(const std::vector<std::string>& names, TextSubstitution& substitution) {
    if (substitution.options.allow_undefined || names.empty()) return;
    if (substitution.options.strict) throw UndefinedSymbolError(names.front(), std::string(substitution.text));
    for (const auto& name : names) substitution.warn(name);
}

// The references that a value put into the text still holds: kept as written
// on purpose (a procedure default naming a parameter of the same PROC) or
// carried in from a call's value that held one. The text still holds a
// symbol once substituted, which is reported, never raised.
void report_kept(std::string_view value, TextSubstitution& substitution) {
    if (substitution.options.allow_undefined || substitution.options.warnings == nullptr || substitution.plain_text)
        return;
    for (auto match = detail::next_symbol_match(value, 0); match; match = detail::next_symbol_match(value, match->end))
        if (!match->is_pair()) substitution.warn(std::string(match->name));
}

// Appends what the reference `match` (ampersand, `name`, optional period)
// stands for: its value, or the reference as written when nothing defines it
// (z/OS substitutes nothing for an undefined symbol).
void append_reference(std::string& out, std::string_view match, const std::string& name,
                      TextSubstitution& substitution) {
    const detail::ScopeLayers& scope = substitution.scope;
    if (scope.names_as_written != nullptr && scope.names_as_written->contains(name)) {
        out += match;
        return;
    }
    std::vector<std::string> undefined;
    std::optional<std::string> value = scope.lookup(name, &undefined);
    // Kept undefined symbols: a SET value holding one waits until all are known.
    if (value && !undefined.empty() && substitution.options.allow_undefined) value.reset();
    if (!value) {
        undefined.assign(1, name);
        report_undefined(undefined, substitution);
        out += match;
        return;
    }
    // A SET value keeps only the undefined symbols it names, reported as such.
    if (undefined.empty())
        report_kept(*value, substitution);
    else
        report_undefined(undefined, substitution);
    if (LOG.enabled(LogLevel::DEBUG)) LOG.debug("resolved &%s -> %s", name.c_str(), value->c_str());
    out += *value;
}

// `text` substituted from position `from` on; the characters before it are
// copied as they are. `plain_text`: the text stands inside apostrophes.
std::string substitute_from(std::string_view text, std::size_t from, const detail::ScopeLayers& scope,
                            const SubstitutionOptions& options, bool plain_text = false) {
    std::string out;
    out.reserve(text.size());
    out.append(text.substr(0, from));
    std::size_t pos = from;
    TextSubstitution substitution{.text = text, .scope = scope, .options = options, .plain_text = plain_text};
    while (const auto match = detail::next_symbol_match(text, pos)) {
        out.append(text.substr(pos, match->start - pos));
        if (match->is_pair())
            out += options.collapse_double_amp ? "&" : "&&";
        else
            append_reference(out, matched_text(text, *match), std::string(match->name), substitution);
        pos = match->end;
        check_length(out, text.size());
    }
    out.append(text.substr(pos));
    check_length(out, text.size());
    return out;
}

void substitute_from_in_place(std::string& text, std::size_t from, const detail::ScopeLayers& scope,
                              const SubstitutionOptions& options, bool plain_text = false) {
    if (text.find('&', from) == std::string::npos) return;
    const std::size_t before = text.size();
    text = substitute_from(text, from, scope, options, plain_text);
    if (scope.meter != nullptr) scope.meter->charge(before, text.size());
}

// Every text value and every text item of a list value of `parameters`, where
// it is. With `dd_operands`, a DSN or DSNAME text keeps the "&&" that begins
// a temporary dataset name, and DSN, DSNAME and DISP give no warning: the
// DD's dataset name and disposition give them.
void substitute_values(ParamMap& parameters, const detail::ScopeLayers& scope, const SubstitutionOptions& options,
                       bool dd_operands) {
    SubstitutionOptions silent = options;
    silent.warnings = nullptr;
    for (auto& entry : parameters) {
        const bool plain_text = in_apostrophes(entry.first);
        const bool dataset_name = dd_operands && detail::is_dataset_name_key(entry.first);
        const SubstitutionOptions& used = dataset_name || (dd_operands && entry.first == "DISP") ? silent : options;
        if (auto* text = std::get_if<std::string>(&entry.second)) {
            if (dataset_name) mark_undefined_temporary(*text, scope, used);
            substitute_from_in_place(*text, dataset_name ? temporary_prefix(*text) : 0, scope, used, plain_text);
        } else if (auto* items = std::get_if<std::vector<std::string>>(&entry.second)) {
            for (auto& item : *items) substitute_from_in_place(item, 0, scope, used, plain_text);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// SET values that refer to symbols. The job builder resolves a SET value
// against the SET statements before it; what is left (a symbol set later, a
// system symbol) is resolved here, where the value is used, through the SET
// symbols and then the provider, never the procedure layers. Inserted values
// are not scanned again and "&&" pairs stay, as when the value was stored.
// A reference that nothing defines stays in the value as written, as z/OS
// leaves it, and the value records its name so that a use can report it; a
// cycle (a value that reaches itself) leaves the value unknown, so that a use
// of it is reported like an undefined symbol. Each value is resolved once per layers
// object, or once for every layers object that shares them, by an explicit
// stack (chains of SET statements may be as long as the job), so the work is
// the size of the values reached plus what they make.

namespace detail {

class ResolvedSetValues {
public:
    // The value of the SET symbol `name`, stored as `stored`, resolved.
    // `undefined` receives the names the value keeps as written.
    std::optional<std::string> resolve(const std::string& name, const std::string& stored, const ScopeLayers& layers,
                                       std::vector<std::string>* undefined) {
        // Values resolved at one point of the job hold only there.
        if (layers.set_timeline != timeline_ || layers.set_position != position_) {
            entries_.clear();
            timeline_ = layers.set_timeline;
            position_ = layers.set_position;
        }
        if (const auto found = entries_.find(name); found != entries_.end()) return answer(found->second, undefined);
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
                    budget_.charge(frame.text.size(), frame.out.size());
                    entry.value = std::move(frame.out);
                    entry.undefined = std::move(frame.undefined);
                }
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
    };
    struct Frame {
        std::string name;
        std::string_view text;
        std::size_t pos = 0;
        std::string out;
        std::vector<std::string> undefined;
        std::unordered_set<std::string> undefined_seen;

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

    void start(std::vector<Frame>& stack, const std::string& name, std::string_view stored) {
        entries_.emplace(name, Entry{});
        stack.push_back(Frame{.name = name, .text = stored});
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
                const std::string* stored = layers.set_value(name);
                if (stored && stored->find('&') != std::string::npos) {
                    const auto found = entries_.find(name);
                    if (found == entries_.end()) {
                        start(stack, name, *stored);
                        return Progress::suspended;
                    }
                    if (!found->second.done || !found->second.value) return Progress::failed;
                    frame.out += *found->second.value;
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
            check_length(frame.out, frame.text.size());
        }
        Frame& frame = stack[top];
        frame.out.append(frame.text.substr(frame.pos));
        return Progress::finished;
    }

    std::unordered_map<std::string, Entry> entries_;
    const SetTimeline* timeline_ = nullptr;
    std::size_t position_ = SetTimeline::END;
    SetGrowthBudget budget_;
};

SetTimeline::SetTimeline(const Job& job) : positional_(!job.set_history.empty()) {
    if (!positional_) {
        for (std::size_t i = 0; i < job.set_statements.size(); ++i) {
            const auto& [name, value] = job.set_statements.entry(i);
            by_name_[name].emplace_back(0, &value);
        }
        return;
    }
    for (std::size_t i = 0; i < job.set_history.size(); ++i)
        by_name_[job.set_history[i].name].emplace_back(i, &job.set_history[i].value);
}

const std::string* SetTimeline::find(const std::string& name, std::size_t position) const {
    const auto found = by_name_.find(name);
    if (found == by_name_.end()) return nullptr;
    const auto& assignments = found->second;
    if (!positional_) return assignments.back().second;
    // The last assignment made before `position`.
    const auto after = std::partition_point(assignments.begin(), assignments.end(),
                                            [position](const auto& assignment) { return assignment.first < position; });
    return after == assignments.begin() ? nullptr : std::prev(after)->second;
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

std::string substitute_symbols(std::string_view text, const ScopeLayers& scope, const SubstitutionOptions& options) {
    return substitute_from(text, 0, scope, options);
}

std::optional<std::string> ScopeLayers::lookup(const std::string& name, std::vector<std::string>* undefined) const {
    if (exec_overrides != nullptr)
        if (const ParamValue* value = exec_overrides->find(name)) return param_to_jcl(*value);
    if (proc_params != nullptr)
        if (const ParamValue* value = proc_params->find(name)) return param_to_jcl(*value);
    if (const std::string* value = set_value(name)) {
        if (value->find('&') == std::string::npos) return *value;
        return (shared_set_values ? *shared_set_values : own_set_values).get().resolve(name, *value, *this, undefined);
    }
    if (system_provider != nullptr) return system_provider->get_symbol(name);
    return std::nullopt;
}

bool ScopeLayers::holds(const std::string& name) const {
    return (exec_overrides != nullptr && exec_overrides->contains(name)) ||
           (proc_params != nullptr && proc_params->contains(name)) || set_value(name) != nullptr ||
           (system_provider != nullptr && system_provider->get_symbol(name));
}

const std::string* ScopeLayers::set_value(const std::string& name) const {
    if (set_timeline != nullptr) return set_timeline->find(name, set_position);
    return set_symbols != nullptr ? set_symbols->find(name) : nullptr;
}

ScopeLayers ScopeLayers::of(const SymbolScope& scope) {
    return ScopeLayers{.set_symbols = &scope.set_symbols,
                       .proc_params = &scope.proc_params,
                       .exec_overrides = &scope.exec_overrides,
                       .system_provider = scope.system_provider.get(),
                       .shared_set_values = scope.resolved_set_values};
}

void substitute_text_in_place(std::string& text, const ScopeLayers& scope, const SubstitutionOptions& options) {
    substitute_from_in_place(text, 0, scope, options);
}

void substitute_parameters_in_place(ParamMap& parameters, const ScopeLayers& scope, const SubstitutionOptions& options) {
    substitute_values(parameters, scope, options, false);
}

}  // namespace detail

namespace {

// The dataset name (then cut before an empty member), the disposition and the
// operand map. `in_place` substitutes the disposition list and operand map
// where they are; otherwise each is replaced only once it is fully done.
void substitute_dd(DDStatement& dd, const detail::ScopeLayers& scope, const SubstitutionOptions& options,
                   bool in_place) {
    detail::PlacedWarnings placed(options);
    const SubstitutionOptions& local = placed.options();

    if (dd.dataset_name && !dd.dataset_name->empty()) {
        mark_undefined_temporary(*dd.dataset_name, scope, local);
        substitute_from_in_place(*dd.dataset_name, temporary_prefix(*dd.dataset_name), scope, local);
        dd.dataset_name->resize(detail::_strip_empty_member(*dd.dataset_name).size());
    }

    if (dd.disposition) {
        if (auto* items = std::get_if<std::vector<std::string>>(&*dd.disposition)) {
            if (in_place) {
                for (auto& item : *items) detail::substitute_text_in_place(item, scope, local);
            } else if (!items->empty()) {
                std::vector<std::string> substituted = *items;
                for (auto& item : substituted) detail::substitute_text_in_place(item, scope, local);
                dd.disposition = std::move(substituted);
            }
        } else if (auto* text = std::get_if<std::string>(&*dd.disposition)) {
            detail::substitute_text_in_place(*text, scope, local);
        }
    }

    if (in_place) {
        substitute_values(dd.parameters, scope, local, true);
    } else {
        ParamMap substituted = dd.parameters;
        substitute_values(substituted, scope, local, true);
        dd.parameters = std::move(substituted);
    }
    placed.flush(dd);
}

}  // namespace

namespace detail {

void substitute_dd_in_place(DDStatement& dd, const ScopeLayers& scope, const SubstitutionOptions& options) {
    substitute_dd(dd, scope, options, true);
}

PlacedWarnings::PlacedWarnings(const SubstitutionOptions& options) : target_(options.warnings), options_(options) {
    if (target_ != nullptr) options_.warnings = &gathered_;
}

void PlacedWarnings::flush(int line_number, std::string_view source_name, std::string_view label) {
    if (target_ == nullptr) return;
    for (auto& message : gathered_) {
        std::string placed = detail::line_place(line_number, source_name);
        placed.append(": ").append(label).append(": ").append(message);
        target_->push_back(std::move(placed));
    }
    gathered_.clear();
}

void PlacedWarnings::flush(const Step& step) {
    if (!gathered_.empty()) flush(step.line_number, step.source_name, statement_label(step));
}

void PlacedWarnings::flush(const DDStatement& dd) {
    if (!gathered_.empty()) flush(dd.line_number, dd.source_name, statement_label(dd));
}

std::string statement_label(const Step& step) { return "Step " + (step.name.empty() ? "(unnamed)" : step.name); }

std::string statement_label(const DDStatement& dd) { return "DD " + (dd.name.empty() ? "(unnamed)" : dd.name); }

std::string_view _strip_empty_member(std::string_view dataset_name) {
    if (!dataset_name.ends_with(')')) return dataset_name;
    std::size_t open = dataset_name.rfind('(');
    if (open == std::string_view::npos) return dataset_name;
    std::string_view member = dataset_name.substr(open + 1, dataset_name.size() - open - 2);
    if (!text::trim(member).empty()) return dataset_name;
    return dataset_name.substr(0, open);
}

bool is_dataset_name_key(std::string_view key) { return key == "DSN" || key == "DSNAME"; }

}  // namespace detail

std::optional<std::string> SymbolScope::resolve(std::string_view symbol_name, bool strict) const {
    std::optional<std::string> value = detail::ScopeLayers::of(*this).lookup(text::upper(symbol_name));
    if (!value && strict) throw UndefinedSymbolError(std::string(symbol_name));
    return value;
}

std::string substitute_symbols(std::string_view text, const SymbolScope& scope, const SubstitutionOptions& options) {
    return detail::substitute_symbols(text, detail::ScopeLayers::of(scope), options);
}

ParamMap substitute_parameters_dict(const ParamMap& parameters, const SymbolScope& scope,
                                    const SubstitutionOptions& options) {
    ParamMap result = parameters;
    detail::substitute_parameters_in_place(result, detail::ScopeLayers::of(scope), options);
    return result;
}

void substitute_dd_statement(DDStatement& dd, const SymbolScope& scope, const SubstitutionOptions& options) {
    substitute_dd(dd, detail::ScopeLayers::of(scope), options, false);
}

}  // namespace tarnwick
