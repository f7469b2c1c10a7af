#include "tarnwick/reading/step_texts.hpp"

#include <variant>

#include "tarnwick/reading/statement_reader.hpp"
#include "tarnwick/reading/symbol_syntax.hpp"
#include "tarnwick/support/repr.hpp"

namespace tarnwick {

namespace {

// The DD's in-stream data (which it must have) as valid UTF-8: a hand-built
// model may hold bytes that are not, read as the parse entry point reads its
// input; `repaired` holds the repaired text when one is needed.
std::string_view instream_text(const DDStatement& dd, std::string& repaired) {
    const std::string_view data = *dd.inline_data;
    if (text::is_valid_utf8(data)) return data;
    repaired = text::repair_utf8(data);
    return repaired;
}

}  // namespace

std::string _inline_text(const Step& step, std::string_view dd_name) {
    const auto dd = step.get_dd(dd_name);
    if (!dd || !dd->inline_data) return {};
    return _instream_records(*dd);
}

std::string _instream_records(const DDStatement& dd) {
    std::string repaired;
    return _kept_records(instream_text(dd, repaired), detail::without_identification_field);
}

std::vector<const DDStatement*> _concatenation(const Step& step, std::string_view dd_name) {
    std::vector<const DDStatement*> members;
    for (const auto& dd : step.dd_statements) {
        if (!dd) continue;
        if (members.empty() ? text::upper(dd->name) == dd_name : dd->name.empty()) members.push_back(dd.get());
        else if (!members.empty()) break;
    }
    return members;
}

namespace {

// Appends the records of one data set of the PARMDD concatenation to the
// parameter string, as z/OS builds it: each record without its sequence
// number (the identification field of an 80-column record) and its trailing
// blanks, nothing between records, so a blank record adds nothing. Symbols are
// not substituted here. False when that part cannot be known: data that is not
// in-stream, or in-stream data under SYMBOLS= (JCLONLY, EXECSYS, CNVTSYS)
// holding a symbol, whose value (an exported JCL symbol or a system symbol of
// the system that runs the job) a step does not hold.
bool append_parm_records(std::string& parm, const DDStatement& dd) {
    if (!dd.inline_data) return false;
    const bool substituted = dd.parameters.contains("SYMBOLS");
    std::string repaired;
    for (const std::string_view record : text::split_records(instream_text(dd, repaired))) {
        const std::string_view kept = text::rtrim(detail::without_identification_field(record));
        if (substituted && _has_unresolved_symbol_ref(kept)) return false;
        parm += kept;
    }
    return true;
}

// The parameter string built from every data set of the concatenation that
// PARMDD= names; none when the step has no such DD or a part of it cannot be
// known.
std::optional<std::string> parmdd_text(const Step& step, std::string_view ddname) {
    const std::vector<const DDStatement*> members = _concatenation(step, text::upper(ddname));
    if (members.empty()) return std::nullopt;
    std::string parm;
    for (const DDStatement* dd : members)
        if (!append_parm_records(parm, *dd)) return std::nullopt;
    return parm;
}

// The parameter string as the step holds it: the PARMDD data, else PARM.
std::optional<std::string> coded_parm(const Step& step, std::string_view list_separator) {
    if (const ParamValue* parmdd = step.parameters.find("PARMDD")) {
        if (const auto* ddname = std::get_if<std::string>(parmdd); ddname && !ddname->empty())
            return parmdd_text(step, *ddname);
    }
    const ParamValue* parm = step.parameters.find("PARM");
    if (!parm) return std::string();
    if (const auto* value = std::get_if<std::string>(parm)) return *value;
    if (const auto* items = std::get_if<std::vector<std::string>>(parm)) return _join(*items, list_separator);
    // Only the operands "*" and "DATA" are ever true; its text form, should a PARM be one.
    return std::get<bool>(*parm) ? repr(true) : std::string();
}

// Each "&&" made one "&", left to right; an "&" alone stays.
std::string one_ampersand_per_pair(std::string parm) {
    if (parm.find("&&") == std::string::npos) return parm;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < parm.size(); ++i) {
        parm[kept++] = parm[i];
        if (parm[i] == '&' && i + 1 < parm.size() && parm[i + 1] == '&') ++i;
    }
    parm.resize(kept);
    return parm;
}

}  // namespace

std::optional<std::string> _step_parm(const Step& step, std::string_view list_separator) {
    std::optional<std::string> parm = coded_parm(step, list_separator);
    if (parm) *parm = one_ampersand_per_pair(std::move(*parm));
    return parm;
}

std::string _parm_text(const Step& step, std::string_view list_separator) {
    return _step_parm(step, list_separator).value_or(std::string());
}

std::string _join(const std::vector<std::string>& items, std::string_view separator) {
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) joined += separator;
        joined += items[i];
    }
    return joined;
}

bool detail::is_parm_key(std::string_view key) {
    const std::string upper = text::upper(key);
    const std::string_view name = std::string_view(upper).substr(0, upper.find('.'));
    return name == "PARM" || name == "PARMDD";
}

}  // namespace tarnwick
