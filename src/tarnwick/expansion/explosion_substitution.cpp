// Symbol scopes and the substitution of "&NAME" references in texts, operand
// maps and DD statements.
#include <string>

#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/expansion/symbol_providers.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/support/log.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

constexpr Logger LOG("tarnwick.explosion");

bool is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' || c == '#' || c == '$';
}

// Throws once a substituted text has grown past the limit.
void check_length(const std::string& out) {
    if (out.size() > MAX_SUBSTITUTED_LENGTH)
        throw JCLStructureError("Symbol substitution produced a text longer than " +
                                std::to_string(MAX_SUBSTITUTED_LENGTH) + " bytes");
}

std::string dd_label(const DDStatement& dd) { return dd.name.empty() ? std::string("(unnamed)") : dd.name; }

// The size of the warnings written for one text. Each warning quotes the
// whole text, so a long text full of undefined references would ask for its
// length times their number; past MAX_SUBSTITUTED_LENGTH bytes of warnings for
// one text, further references of it are replaced without a warning.
struct TextWarnings {
    std::size_t bytes = 0;

    bool admit(std::size_t size) {
        if (bytes + size > MAX_SUBSTITUTED_LENGTH) return false;
        bytes += size;
        return true;
    }
};

// Appends what the reference `match` (ampersand, `name`, optional period)
// of `text` stands for.
void append_reference(std::string& out, std::string_view text, std::string_view match, const std::string& name,
                      const detail::ScopeLayers& scope, const SubstitutionOptions& options, TextWarnings& written) {
    std::optional<std::string> value = scope.lookup(name);
    if (value) {
        if (LOG.enabled(LogLevel::DEBUG)) LOG.debug("resolved &%s -> %s", name.c_str(), value->c_str());
        out += *value;
    } else if (options.allow_undefined) {
        out += match;
    } else if (options.strict) {
        throw UndefinedSymbolError(name, std::string(text));
    } else if (options.warnings != nullptr && written.admit(text.size() + name.size())) {
        options.warnings->push_back("unresolved symbol &" + name + " in '" + std::string(text) +
                                    "' resolved to empty string");
    }
}

}  // namespace

namespace detail {

std::string substitute_symbols(std::string_view text, const ScopeLayers& scope, const SubstitutionOptions& options) {
    std::string out;
    std::size_t amp = text.find('&');
    if (amp == std::string_view::npos) {
        out.assign(text);
        check_length(out);
        return out;
    }
    out.reserve(text.size());
    std::size_t pos = 0;
    TextWarnings written;
    while (amp != std::string_view::npos) {
        out.append(text, pos, amp - pos);
        if (amp + 1 < text.size() && text[amp + 1] == '&') {
            out += options.collapse_double_amp ? "&" : "&&";
            pos = amp + 2;
        } else {
            std::size_t end = amp + 1;
            while (end < text.size() && is_name_char(text[end])) ++end;
            if (end == amp + 1) {
                out += '&';
                pos = amp + 1;
            } else {
                const std::string name(text.substr(amp + 1, end - amp - 1));
                if (end < text.size() && text[end] == '.') ++end;
                append_reference(out, text, text.substr(amp, end - amp), name, scope, options, written);
                pos = end;
            }
        }
        check_length(out);
        amp = text.find('&', pos);
    }
    out.append(text, pos);
    check_length(out);
    return out;
}

std::optional<std::string> ScopeLayers::lookup(const std::string& name) const {
    if (exec_overrides != nullptr)
        if (const ParamValue* value = exec_overrides->find(name)) return param_to_jcl(*value);
    if (proc_params != nullptr)
        if (const ParamValue* value = proc_params->find(name)) return param_to_jcl(*value);
    if (set_symbols != nullptr)
        if (const std::string* value = set_symbols->find(name)) return *value;
    if (system_provider != nullptr) return system_provider->get_symbol(name);
    return std::nullopt;
}

ScopeLayers ScopeLayers::of(const SymbolScope& scope) {
    return ScopeLayers{.set_symbols = &scope.set_symbols,
                       .proc_params = &scope.proc_params,
                       .exec_overrides = &scope.exec_overrides,
                       .system_provider = scope.system_provider.get()};
}

void substitute_text_in_place(std::string& text, const ScopeLayers& scope, const SubstitutionOptions& options) {
    if (text.find('&') == std::string::npos) {
        check_length(text);
        return;
    }
    text = substitute_symbols(text, scope, options);
}

void substitute_parameters_in_place(ParamMap& parameters, const ScopeLayers& scope, const SubstitutionOptions& options) {
    for (auto& entry : parameters) {
        if (auto* text = std::get_if<std::string>(&entry.second)) {
            substitute_text_in_place(*text, scope, options);
        } else if (auto* items = std::get_if<std::vector<std::string>>(&entry.second)) {
            for (auto& item : *items) substitute_text_in_place(item, scope, options);
        }
    }
}

}  // namespace detail

namespace {

// The dataset name (then cut before an empty member), the disposition and the
// operand map. `in_place` substitutes the disposition list and operand map
// where they are; otherwise each is replaced only once it is fully done.
void substitute_dd(DDStatement& dd, const detail::ScopeLayers& scope, const SubstitutionOptions& options,
                   bool in_place) {
    std::vector<std::string> local_warnings;
    SubstitutionOptions local = options;
    local.warnings = options.warnings != nullptr ? &local_warnings : nullptr;

    if (dd.dataset_name && !dd.dataset_name->empty()) {
        detail::substitute_text_in_place(*dd.dataset_name, scope, local);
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

    SubstitutionOptions silent = options;
    silent.warnings = nullptr;
    if (in_place) {
        detail::substitute_parameters_in_place(dd.parameters, scope, silent);
    } else {
        ParamMap substituted = dd.parameters;
        detail::substitute_parameters_in_place(substituted, scope, silent);
        dd.parameters = std::move(substituted);
    }

    if (options.warnings != nullptr)
        for (const auto& message : local_warnings)
            options.warnings->push_back("Line " + std::to_string(dd.line_number) + ": DD " + dd_label(dd) + ": " +
                                        message);
}

}  // namespace

namespace detail {

void substitute_dd_in_place(DDStatement& dd, const ScopeLayers& scope, const SubstitutionOptions& options) {
    substitute_dd(dd, scope, options, true);
}

std::string_view _strip_empty_member(std::string_view dataset_name) {
    if (!dataset_name.ends_with(')')) return dataset_name;
    std::size_t open = dataset_name.rfind('(');
    if (open == std::string_view::npos) return dataset_name;
    std::string_view member = dataset_name.substr(open + 1, dataset_name.size() - open - 2);
    if (!text::trim(member).empty()) return dataset_name;
    return dataset_name.substr(0, open);
}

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
