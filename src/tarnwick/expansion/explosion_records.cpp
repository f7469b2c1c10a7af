// Audit records of an expansion: their timestamps, JSON and display forms,
// and the values they must not show.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/expansion/statement_substitution.hpp"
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

// ---- symbols whose values may reach a login -----------------------------------

constexpr std::string_view MASK = "********";

void add_references(std::string_view text, std::vector<std::string>& names) {
    for (auto match = detail::next_symbol_match(text, 0); match; match = detail::next_symbol_match(text, match->end))
        if (!match->is_pair()) names.emplace_back(match->name);
}

// The texts of a value.
template <class Visit>
void each_text(const ParamValue& value, Visit visit) {
    if (const auto* text = std::get_if<std::string>(&value)) visit(*text);
    else if (const auto* items = std::get_if<std::vector<std::string>>(&value))
        for (const auto& item : *items) visit(item);
}

void add_value_references(const ParamValue& value, std::vector<std::string>& names) {
    each_text(value, [&names](const std::string& text) { add_references(text, names); });
}

// A PARM or PARMDD operand, of the step or (on a call) of one of its procedure's steps.
bool is_parm_key(std::string_view key) {
    const std::string upper = text::upper(key);
    const std::string_view name = std::string_view(upper).substr(0, upper.find('.'));
    return name == "PARM" || name == "PARMDD";
}

// Whether the step's parameters may take part in a login: those of the FTP
// client and of TSO (which may run it), of a program a symbol names, and
// those a call lends to its procedure's steps.
bool parameters_may_reach_a_login(const Step& step) {
    if (step.is_procedure()) return true;
    const std::string program = text::upper(step.program.value_or(""));
    return program == "FTP" || program == "IKJEFT01" || program == "IKJEFT1A" || program == "IKJEFT1B" ||
           program.find('&') != std::string::npos;
}

// The symbols of a job and of the procedures its calls read whose values may
// reach a login, by name (upper case), whatever level defines them: those
// referenced in in-stream data under SYMBOLS= (where FTP input and the
// parameters of a login may stand) or in a PARM or PARMDD operand of a step
// whose parameters may take part in a login, and, from them,
// every symbol referenced in a value given to one of those (a SET, a
// procedure default, a call's value). A name is taken for every symbol of
// that name, so that no level's value of it is missed.
class SecretSymbols {
public:
    SecretSymbols(const Job& job, const std::vector<const Procedure*>& procedures) {
        scan(job.steps, job.set_history);
        for (const auto& procedure : job.procedures)
            if (procedure) scan(*procedure);
        for (const Procedure* procedure : procedures) scan(*procedure);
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

private:
    void scan(const Procedure& procedure) {
        for (const auto& [key, value] : procedure.parameters) note_references(key, value);
        scan(procedure.steps, procedure.set_history);
    }
    void scan(const StepList& steps, const std::vector<SetAssignment>& sets) {
        for (const SetAssignment& set : sets)
            if (set.value.find('&') != std::string::npos) add_references(set.value, values_[text::upper(set.name)]);
        for_each_execution_step(steps, [this](const std::shared_ptr<Step>& step) {
            if (!step) return;
            // Only a call or a step whose parameters may take part in a login has operands to scan.
            if (parameters_may_reach_a_login(*step)) {
                for (const auto& [key, value] : step->parameters) {
                    if (!is_parm_key(key)) {
                        if (step->is_procedure()) note_references(key, value);
                    } else {
                        add_value_references(value, seeds_);
                    }
                }
            }
            for (const auto& dd : step->dd_statements) scan(dd);
            for (const auto& [label, dd] : step->dd_overrides) scan(dd);
            for (const auto& [label, members] : step->dd_override_members)
                for (const auto& dd : members) scan(dd);
        });
    }
    // The symbols a value given to `name` references, if it references any.
    void note_references(std::string_view name, const ParamValue& value) {
        if (detail::holds_ampersand(value)) add_value_references(value, values_[text::upper(name)]);
    }
    void scan(const std::shared_ptr<DDStatement>& dd) {
        if (dd && dd->inline_data && dd->parameters.contains("SYMBOLS")) add_references(*dd->inline_data, seeds_);
    }

    std::vector<std::string> seeds_;
    std::unordered_map<std::string, std::vector<std::string>> values_;  // name -> the symbols its values name
};

// Masks, in the operand maps of an expansion's records, every value that may
// show a secret symbol's value: the value of a secret symbol, one that names
// a secret symbol, and one that holds the text of a secret symbol's value.
class SecretValues {
public:
    SecretValues(std::unordered_set<std::string> names, const Job& job) : names_(std::move(names)) {
        for (const auto& [name, value] : job.set_statements)
            if (names_.contains(text::upper(name))) add(value);
    }
    // Learns the values that `parameters` gives secret symbols.
    void learn(const ParamMap& parameters) {
        for (const auto& [key, value] : parameters)
            if (names_.contains(text::upper(key))) each_text(value, [this](const std::string& text) { add(text); });
    }
    void mask(ParamMap& parameters) const {
        for (auto& [key, value] : parameters)
            if (shows_secret(key, value)) value = std::string(MASK);
    }

private:
    void add(const std::string& value) {
        if (!value.empty() && value != MASK) values_.push_back(value);
    }
    bool shows_secret(const std::string& key, const ParamValue& value) const {
        if (names_.contains(text::upper(key))) return true;
        bool secret = false;
        each_text(value, [&](const std::string& text) {
            std::vector<std::string> named;
            add_references(text, named);
            for (const auto& name : named) secret = secret || names_.contains(name);
            for (const auto& shown : values_) secret = secret || holds(text, shown);
        });
        return secret;
    }

    // A value of fewer than three characters is looked for as a whole value only.
    static bool holds(std::string_view text, std::string_view shown) {
        return text == shown || (shown.size() >= 3 && text.find(shown) != std::string_view::npos);
    }

    std::unordered_set<std::string> names_;
    std::vector<std::string> values_;
};

}  // namespace

namespace detail {

void mask_secret_symbols(const Job& job, const std::vector<const Procedure*>& procedures,
                         std::vector<ExplosionRecord>& audit,
                         std::vector<std::pair<std::string, ProcExpansionInfo>>& cross_reference) {
    std::unordered_set<std::string> names = SecretSymbols(job, procedures).names();
    if (names.empty()) return;
    SecretValues values(std::move(names), job);
    for (const auto& record : audit) values.learn(record.parameters);
    for (const auto& [name, info] : cross_reference) values.learn(info.resolved_parameters);
    for (auto& record : audit) values.mask(record.parameters);
    for (auto& [name, info] : cross_reference) values.mask(info.resolved_parameters);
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
