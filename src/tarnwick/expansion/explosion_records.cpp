// Audit records of an expansion: their timestamps, JSON and display forms;
// and the values that no output of a parse or an expansion may show.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/expansion/statement_substitution.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/text_mask.hpp"
#include "tarnwick/model/utilities.hpp"
#include "tarnwick/reading/ftp_inputs.hpp"
#include "tarnwick/reading/step_texts.hpp"
#include "tarnwick/reading/symbol_syntax.hpp"
#include "tarnwick/support/repr.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

void append_json_string(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void append_json_list(std::string& out, const std::vector<std::string>& items) {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        append_json_string(out, items[i]);
    }
    out += ']';
}

std::string repr_value(const ParamValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return repr(*text);
    if (const auto* items = std::get_if<std::vector<std::string>>(&value)) return repr(*items);
    return repr(std::get<bool>(value));
}

std::string repr_params(const ParamMap& parameters) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : parameters) {
        if (!first) out += ", ";
        first = false;
        out += repr(key) + ": " + repr_value(value);
    }
    return out + "}";
}

// ---- secret values -------------------------------------------------------------
//
// A symbol whose value may reach a login is secret, and no output of a parse
// or an expansion shows its value. The symbols are found in what the call
// read (the job and the procedure bodies its calls read, the members spliced
// for them included); the values are those given to them anywhere (a SET, a
// procedure default, a call's value, an audit or cross-reference entry), each
// kept once; one pass over a text finds every value in it.

using detail::Charge;
using detail::is_short;
using detail::ValueMatcher;

bool references_any(std::string_view text, const std::unordered_set<std::string>& names) {
    for (auto match = detail::next_symbol_match(text, 0); match; match = detail::next_symbol_match(text, match->end))
        if (!match->is_pair() && names.contains(std::string(match->name))) return true;
    return false;
}

using detail::each_text;
using detail::is_parm_key;

void add_value_references(const ParamValue& value, std::vector<std::string>& names) {
    each_text(value, [&names](const std::string& text) { detail::add_referenced_names(text, names); });
}

// A value given to a symbol (by name as written): a SET assignment, a
// procedure default or a call's value, borrowed from the job or the
// procedure that holds it.
struct GivenValue {
    std::string_view name;
    std::string_view value;
};

// The symbols of a job and of the procedures read for it whose values may
// reach a login, by name (upper case), whatever level defines them: those
// the login reader names (referenced where it masks the text they stand in;
// `client_may_run`: whether the job may run the FTP client) and, from them,
// every symbol referenced in a value given to one of those (a SET, a
// procedure default, a call's value). A name is taken for every symbol of
// that name, so that no level's value of it is missed. Also every value
// given to a symbol there.
class SecretSymbols {
public:
    SecretSymbols(const Job& job, const std::vector<const Procedure*>& procedures, bool client_may_run)
        : client_may_run_(client_may_run) {
        scan(job.steps, job.set_history);
        for (const auto& procedure : job.procedures)
            if (procedure) scan(*procedure);
        for (const Procedure* procedure : procedures)
            if (procedure) scan(*procedure);
    }

    std::unordered_set<std::string> names() const {
        std::unordered_set<std::string> secret;
        std::vector<std::string> pending = seeds_;
        while (!pending.empty()) {
            std::string name = std::move(pending.back());
            pending.pop_back();
            if (!secret.insert(name).second) continue;
            if (const auto found = values_.find(name); found != values_.end())
                pending.insert(pending.end(), found->second.begin(), found->second.end());
        }
        return secret;
    }

    const std::vector<GivenValue>& given() const { return given_; }

    // Whether any symbol is secret: one at least is named where a login may be.
    bool any() const { return !seeds_.empty(); }

private:
    void scan(const Procedure& procedure) {
        // A procedure that the job holds and its calls read is scanned once.
        if (!scanned_.insert(&procedure).second) return;
        for (const auto& [key, value] : procedure.parameters) give(key, value);
        scan(procedure.steps, procedure.set_history);
    }
    void scan(const StepList& steps, const std::vector<SetAssignment>& sets) {
        detail::add_login_symbols(steps, client_may_run_, seeds_);
        for (const SetAssignment& set : sets) {
            if (set.value.find('&') != std::string::npos) detail::add_referenced_names(set.value, values_[text::upper(set.name)]);
            given_.push_back(GivenValue{set.name, set.value});
        }
        for_each_execution_step(steps, [this](const std::shared_ptr<Step>& step) {
            if (!step || !step->is_procedure()) return;
            for (const auto& [key, value] : step->parameters)
                if (!is_parm_key(key)) give(key, value);
        });
    }
    // A value given to `name`, and the symbols it references.
    void give(std::string_view name, const ParamValue& value) {
        if (detail::holds_ampersand(value)) add_value_references(value, values_[text::upper(name)]);
        each_text(value, [&](const std::string& text) { given_.push_back(GivenValue{name, text}); });
    }

    bool client_may_run_;
    std::vector<std::string> seeds_;
    std::unordered_map<std::string, std::vector<std::string>> values_;  // name -> the symbols its values name
    std::vector<GivenValue> given_;
    std::unordered_set<const Procedure*> scanned_;
};

// Whether a value is to be kept (see SecretValues).
using Wanted = std::function<bool(std::string_view value)>;

// The values given to secret symbols, each kept once, in the forms an output
// may show them: as given; without enclosing apostrophes, with "''" made "'";
// with "&&" made "&"; and, of a value that references symbols, the parts
// between the references that are not short. Only those `wanted` accepts
// are kept, when it is set. Borrowed from the job, the procedures and the
// records, which must not change while these are used; the forms made here
// are owned.
class SecretValues {
public:
    SecretValues(const Charge& charge, const Wanted& wanted) : charge_(charge), wanted_(wanted) {}

    void learn(std::string_view value) {
        if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
            const std::string_view inner = value.substr(1, value.size() - 2);
            learn_text(inner);
            if (inner.find("''") != std::string_view::npos) learn_text(own(replaced(inner, "''", "'")));
        }
        learn_text(value);
    }

    const std::vector<std::string_view>& values() const { return values_; }

private:
    void learn_text(std::string_view value) {
        std::size_t at = 0;
        bool references = false;
        for (auto match = detail::next_symbol_match(value, 0); match;
             match = detail::next_symbol_match(value, match->end)) {
            if (match->is_pair()) continue;
            references = true;
            keep(value.substr(at, match->start - at), false);
            at = match->end;
        }
        keep(value.substr(at), !references);
    }
    void keep(std::string_view part, bool whole) {
        if (part.empty() || part == MASK || (!whole && is_short(part))) return;
        if (!add(part)) return;
        if (part.find("&&") != std::string_view::npos) add(own(replaced(part, "&&", "&")));
    }
    // Keeps a form not seen before if it is wanted; whether it was new.
    bool add(std::string_view form) {
        if (!seen_.insert(form).second) return false;
        if (!wanted_ || wanted_(form)) values_.push_back(form);
        return true;
    }
    std::string_view own(std::string text) {
        if (charge_) charge_(text.size());
        return made_.emplace_back(std::move(text));
    }

    static std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
        std::string out;
        std::size_t at = 0;
        for (std::size_t found; (found = text.find(from, at)) != std::string_view::npos; at = found + from.size())
            out.append(text.substr(at, found - at)).append(to);
        return out.append(text.substr(at));
    }

    const Charge& charge_;
    const Wanted& wanted_;
    std::unordered_set<std::string_view> seen_;
    std::vector<std::string_view> values_;
    std::deque<std::string> made_;
};

// The one mask of a parse or an expansion: the secret symbols of what it
// read (the job and `procedures`), every value given to them there and in
// `records` (the operand maps of its audit and cross-reference entries), and
// a matcher of those values (only those `wanted` accepts, when it is set).
// What it builds (the matcher, the forms of values it makes, the texts it
// rewrites) is charged to `charge_work`, when set; it reads each value and
// each text it masks once.
class SecretMask : public TextMask {
public:
    SecretMask(const SecretSymbols& symbols, const std::vector<const ParamMap*>& records, Charge charge_work,
               const Wanted& wanted = {})
        : names_(symbols.names()), charge_(std::move(charge_work)) {
        if (names_.empty()) return;
        SecretValues values(charge_, wanted);
        for (const GivenValue& given : symbols.given())
            if (names_.contains(text::upper(given.name))) values.learn(given.value);
        for (const ParamMap* parameters : records)
            for (const auto& [key, value] : *parameters)
                if (names_.contains(text::upper(key)))
                    each_text(value, [&values](const std::string& text) { values.learn(text); });
        const auto charge_node = [this](std::size_t cost) { charge(cost); };
        matcher_.emplace(values.values(), charge_node);
    }

    bool has_secrets() const { return !names_.empty(); }

    // Masks every operand value that may show a secret: the value of a secret
    // symbol, one that names a secret symbol, and one that shows a secret value.
    void mask(ParamMap& parameters) const {
        if (!has_secrets()) return;
        for (auto& [key, value] : parameters) {
            bool secret = names_.contains(text::upper(key));
            each_text(value, [&](const std::string& text) {
                secret = secret || references_any(text, names_) || matcher_->shows(text);
            });
            if (secret) value = std::string(MASK);
        }
    }

    // Masks each secret value in a text.
    void mask(std::string& text) const override {
        if (!has_secrets()) return;
        const std::vector<ValueMatcher::Span> spans = matcher_->spans(text);
        if (spans.empty()) return;
        charge(text.size());
        text = detail::with_spans_masked(text, spans);
    }

    std::string masked(std::string text) const {
        mask(text);
        return text;
    }

    std::vector<std::string> masked(std::vector<std::string> texts) const {
        for (auto& text : texts) mask(text);
        return texts;
    }

    // The mask, to be kept with the job once its call has ended: what it
    // masks later is charged to no budget (one pass over each text).
    static std::shared_ptr<const TextMask> kept(std::shared_ptr<SecretMask> mask) {
        if (!mask->has_secrets()) return nullptr;
        mask->charge_ = {};
        return mask;
    }

private:
    void charge(std::size_t bytes) const {
        if (charge_) charge_(bytes);
    }

    std::unordered_set<std::string> names_;
    Charge charge_;
    std::optional<ValueMatcher> matcher_;
};

// The texts that the error being handled shows: its message and the fields
// it is made of.
std::vector<std::string> error_texts() {
    try {
        throw;
    } catch (const UndefinedSymbolError& error) {
        return {error.what(), error.source_text().value_or("")};
    } catch (const ExplosionDepthError& error) {
        std::vector<std::string> texts = error.call_chain();
        texts.emplace_back(error.what());
        return texts;
    } catch (const CircularProcedureError& error) {
        std::vector<std::string> texts = error.call_chain();
        texts.push_back(error.proc_name());
        texts.emplace_back(error.what());
        return texts;
    } catch (const std::exception& error) {
        return {error.what()};
    }
}

// The mask of the secret values of a job's own statements and the procedures
// it holds (no records), what it builds charged to `charge`, when set.
std::shared_ptr<SecretMask> own_mask(const Job& job, bool client_may_run, Charge charge) {
    return std::make_shared<SecretMask>(SecretSymbols(job, {}, client_may_run), std::vector<const ParamMap*>{},
                                        std::move(charge));
}

}  // namespace

namespace detail {

void mask_secrets(Job& expanded, const Job& job, const std::vector<const Procedure*>& procedures, WorkBudget& budget) {
    std::vector<const ParamMap*> records;
    if (expanded.explosion_audit)
        for (const auto& record : *expanded.explosion_audit) records.push_back(&record.parameters);
    for (const auto& [name, info] : expanded.explosion_map) records.push_back(&info.resolved_parameters);
    auto mask = std::make_shared<SecretMask>(SecretSymbols(job, procedures, detail::may_run_ftp_client(expanded)),
                                             records,
                                             [&budget](std::size_t bytes) { charge_expanded(budget, bytes); });
    if (mask->has_secrets()) {
        if (expanded.explosion_audit)
            for (auto& record : *expanded.explosion_audit) mask->mask(record.parameters);
        for (auto& [name, info] : expanded.explosion_map) mask->mask(info.resolved_parameters);
        for (auto& warning : expanded.warnings) mask->mask(warning);
    }
    expanded._secret_mask = SecretMask::kept(std::move(mask));
    expanded._secrets_unread = false;
}

void rethrow_with_secrets_masked(const Job& job, const std::vector<const Procedure*>& procedures,
                                 const std::vector<ExplosionRecord>& audit,
                                 const std::vector<std::pair<std::string, ProcExpansionInfo>>& cross_reference,
                                 WorkBudget& budget) {
    const SecretSymbols symbols(job, procedures, detail::may_run_ftp_client(job));
    if (!symbols.any()) throw;
    std::vector<const ParamMap*> records;
    for (const auto& record : audit) records.push_back(&record.parameters);
    for (const auto& [name, info] : cross_reference) records.push_back(&info.resolved_parameters);
    // Only the values that the error's texts hold are matched: a search of
    // those few texts for each value, charged as it reads them, in place of
    // a matcher of every value.
    const std::vector<std::string> texts = error_texts();
    const Charge charge = [&budget](std::size_t bytes) { charge_expanded(budget, bytes); };
    const Wanted in_texts = [&texts, &charge](std::string_view value) {
        for (const std::string& text : texts) {
            charge(text.size());
            if (text.find(value) != std::string::npos) return true;
        }
        return false;
    };
    const SecretMask mask(symbols, records, charge, in_texts);
    if (!mask.has_secrets()) throw;
    try {
        throw;
    } catch (const JCLSyntaxError& error) {
        throw JCLSyntaxError(mask.masked(error.message()), error.line_number(), error.column_number());
    } catch (const UndefinedSymbolError& error) {
        if (!error.source_text()) throw;
        throw UndefinedSymbolError(error.symbol_name(), mask.masked(*error.source_text()));
    } catch (const ExplosionDepthError& error) {
        throw ExplosionDepthError(error.depth(), error.max_depth(), mask.masked(error.call_chain()));
    } catch (const CircularProcedureError& error) {
        throw CircularProcedureError(mask.masked(error.proc_name()), mask.masked(error.call_chain()));
    } catch (const ProcedureNotFoundError& error) {
        throw ProcedureNotFoundError(mask.masked(error.proc_name()), error.line_number());
    } catch (const JCLStructureError& error) {
        throw JCLStructureError(mask.masked(error.what()));
    } catch (const JCLValidationError& error) {
        throw JCLValidationError(mask.masked(error.what()));
    } catch (const JCLError& error) {
        throw JCLError(mask.masked(error.what()));
    }
}

void mask_secret_warnings(Job& job, WorkBudget& budget) {
    if (job.warnings.empty()) {
        job._secrets_unread = true;
        return;
    }
    auto mask = own_mask(job, detail::may_run_ftp_client(job), [&budget](std::size_t bytes) {
        if (!budget.try_charge(Work::MODEL_BYTES, bytes))
            throw JCLStructureError("Masking secret values took the parse past " +
                                    std::to_string(budget.cap(Work::MODEL_BYTES)) +
                                    " bytes of work (MAX_PARSED_MODEL_SIZE)");
    });
    for (auto& warning : job.warnings) mask->mask(warning);
    job._secret_mask = SecretMask::kept(std::move(mask));
}

std::shared_ptr<const TextMask> secret_mask_of(const Job& job, bool client_may_run) {
    return SecretMask::kept(own_mask(job, client_may_run, {}));
}

LocalTimestamp local_now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds_now = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds_now, &local);
    return LocalTimestamp{floor<microseconds>(now.time_since_epoch()) + seconds(local.tm_gmtoff)};
}

}  // namespace detail

std::string iso_timestamp(LocalTimestamp timestamp) {
    using namespace std::chrono;
    const auto day = floor<days>(timestamp);
    const year_month_day date{day};
    const hh_mm_ss time{timestamp - day};
    char buffer[48];
    int n = std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                          static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                          static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                          static_cast<int>(time.seconds().count()));
    std::string out(buffer, static_cast<std::size_t>(n));
    if (const auto micros = time.subseconds().count(); micros != 0) {
        std::snprintf(buffer, sizeof buffer, ".%06lld", static_cast<long long>(micros));
        out += buffer;
    }
    return out;
}

std::string to_json(const ExplosionRecord& record) {
    std::string out = "{\"step_name\": ";
    append_json_string(out, record.step_name);
    out += ", \"proc_name\": ";
    append_json_string(out, record.proc_name);
    out += ", \"parameters\": {";
    bool first = true;
    for (const auto& [key, value] : record.parameters) {
        if (!first) out += ", ";
        first = false;
        append_json_string(out, key);
        out += ": ";
        if (const auto* text = std::get_if<std::string>(&value))
            append_json_string(out, *text);
        else if (const auto* items = std::get_if<std::vector<std::string>>(&value))
            append_json_list(out, *items);
        else
            out += std::get<bool>(value) ? "true" : "false";
    }
    out += "}, \"depth\": " + std::to_string(record.depth) + ", \"timestamp\": ";
    append_json_string(out, iso_timestamp(record.timestamp));
    out += ", \"expanded_steps\": ";
    append_json_list(out, record.expanded_steps);
    return out + "}";
}

std::string to_string(const ExplosionRecord& record) {
    return "ExplosionRecord(step_name=" + repr(record.step_name) + ", proc_name=" + repr(record.proc_name) +
           ", parameters=" + repr_params(record.parameters) + ", depth=" + std::to_string(record.depth) +
           ", timestamp=" + iso_timestamp(record.timestamp) + ", expanded_steps=" + repr(record.expanded_steps) + ")";
}

std::string to_string(const ProcExpansionInfo& info) {
    std::string lines = "[";
    for (std::size_t i = 0; i < info.source_line_numbers.size(); ++i) {
        if (i) lines += ", ";
        lines += std::to_string(info.source_line_numbers[i]);
    }
    lines += "]";
    return "ProcExpansionInfo(original_statement=" + repr(info.original_statement) +
           ", proc_definition=" + repr(info.proc_definition) +
           ", resolved_parameters=" + repr_params(info.resolved_parameters) + ", source_line_numbers=" + lines +
           ", expanded_step_names=" + repr(info.expanded_step_names) + ")";
}

}  // namespace tarnwick
