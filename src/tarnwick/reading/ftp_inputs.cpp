#include "tarnwick/reading/ftp_inputs.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "tarnwick/reading/program_names.hpp"
#include "tarnwick/reading/step_texts.hpp"
#include "tarnwick/reading/symbol_syntax.hpp"
#include "tarnwick/support/regex.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick::detail {

namespace {

template <class Names>
bool named_in(const Names& names, std::string_view program) {
    return std::ranges::find(names, program) != std::ranges::end(names);
}

// What a step's program is to the reader: the FTP client, TSO (which may
// start it), a program the job does not name (a symbol, or a backward
// reference "*.STEP.DD" to the DD of its load module), which may be either,
// a call of a procedure, or any other program.
enum class Role { CLIENT, TSO, UNKNOWN, CALL, OTHER };

Role role_of(const Step& step) {
    if (step.is_procedure()) return Role::CALL;
    const std::string program = text::upper(step.program.value_or(""));
    if (named_in(FTP_PROGRAM_NAMES, program)) return Role::CLIENT;
    if (named_in(TSO_PROGRAM_NAMES, program)) return Role::TSO;
    if (program.find('&') != std::string::npos || program.starts_with("*.")) return Role::UNKNOWN;
    return Role::OTHER;
}

// The programs whose control statements hold constants that they write into
// their output.
bool writes_constants(std::string_view program) {
    return named_in(IEBGENER_PROGRAM_NAMES, program) || named_in(ICEGENER_PROGRAM_NAMES, program) ||
           named_in(SORT_PROGRAM_NAMES, program) || named_in(ICETOOL_PROGRAM_NAMES, program) ||
           named_in(IEBDG_PROGRAM_NAMES, program) || named_in(IEBPTPCH_PROGRAM_NAMES, program);
}

// Whether a DD (by its upper-case label) holds the program's control
// statements rather than data it copies.
bool holds_control_statements(std::string_view label) {
    static const std::string_view CONTROL_DDS[] = {"SYSIN", "SYSTSIN", "TOOLIN", "SYSLIN", "DFSPARM", "$ORTPARM"};
    return label.ends_with("CNTL") || named_in(CONTROL_DDS, label);
}

// The upper-case ddname that PARMDD= names; "" when none.
std::string parmdd_label(const Step& step) {
    const ParamValue* parmdd = step.parameters.find("PARMDD");
    const auto* name = parmdd ? std::get_if<std::string>(parmdd) : nullptr;
    return name ? text::upper(*name) : std::string();
}

// Whether the step may run the client, so that its parameters may hold a login.
bool may_run_client(const Step& step, Role role, bool client_may_run) {
    switch (role) {
        case Role::CLIENT:
        case Role::UNKNOWN: return true;
        case Role::TSO: return read_tso_input(step, _step_parm(step, ",")).may_run_ftp;
        case Role::CALL: return client_may_run;
        default: return false;
    }
}

// The parts of control statements that are constants: the content between
// apostrophes ('' stands for one) of each, record by record ("\n" ends a
// record); a constant left open at the end of a record goes on in the next,
// whatever the record's length (a record kept outside z/OS may have lost its
// trailing blanks). A comment record ("*" in column 1) holds none.
std::vector<MaskedPart> constant_parts(std::string_view text) {
    std::vector<MaskedPart> parts;
    bool open = false;
    for (const std::string_view record : text::split_records(text)) {
        if (!open && record.starts_with('*')) continue;
        for (std::size_t pos = 0; pos < record.size();) {
            if (!open) {
                const std::size_t quote = record.find('\'', pos);
                if (quote == std::string_view::npos) break;
                open = true;
                pos = quote + 1;
                continue;
            }
            std::size_t close = record.find('\'', pos);
            while (close != std::string_view::npos && close + 1 < record.size() && record[close + 1] == '\'')
                close = record.find('\'', close + 2);
            const std::size_t end = close == std::string_view::npos ? record.size() : close;
            const std::string_view content = record.substr(pos, end - pos);
            if (!text::trim(content).empty()) {
                const std::size_t begin = static_cast<std::size_t>(text::ltrim(content).data() - text.data());
                parts.push_back({.begin = begin, .end = begin + text::trim(content).size()});
            }
            if (close == std::string_view::npos) break;
            open = false;
            pos = close + 1;
        }
    }
    return parts;
}

// The masked parts of IEBUPDTE input: of the data records of each member
// (those between its control statements, which begin "./" in column 1), each
// member's data read as written text.
std::vector<MaskedPart> member_data_parts(std::string_view text) {
    std::vector<MaskedPart> parts;
    std::optional<std::size_t> data_start;
    const auto read_data = [&](std::size_t end) {
        if (!data_start) return;
        for (const MaskedPart& part : written_parts(text.substr(*data_start, end - *data_start)))
            parts.push_back({.begin = *data_start + part.begin, .end = *data_start + part.end});
        data_start.reset();
    };
    for (const std::string_view record : text::split_records(text)) {
        const std::size_t start = static_cast<std::size_t>(record.data() - text.data());
        if (!record.starts_with("./")) {
            if (!data_start) data_start = start;
            continue;
        }
        read_data(start ? start - 1 : 0);
    }
    read_data(text.size());
    return parts;
}

// The whole text as one masked part; none when it is blank.
std::vector<MaskedPart> whole(std::string_view text) {
    if (text::trim(text).empty()) return {};
    return {MaskedPart{.begin = 0, .end = text.size()}};
}

// The in-stream data of a DD as written, valid UTF-8.
std::string data_as_written(const DDStatement& dd) { return text::repair_utf8(*dd.inline_data); }

// How the step's program reads an in-stream DD that it does not read through
// the reader, in a job that may run the client: written text, member data,
// constants, or nothing (the control statements of another program).
std::optional<ReadText> written_text(const DDStatement& dd, std::string_view label, Role role,
                                     std::string_view program) {
    if (role != Role::OTHER || !holds_control_statements(label)) {
        std::string text = data_as_written(dd);
        std::vector<MaskedPart> masked = written_parts(text);
        return ReadText{.dd = &dd, .text = std::move(text), .masked = std::move(masked)};
    }
    std::string text = _instream_records(dd);
    if (named_in(IEBUPDTE_PROGRAM_NAMES, program) && label == "SYSIN") {
        std::vector<MaskedPart> masked = member_data_parts(text);
        return ReadText{.dd = &dd, .text = std::move(text), .masked = std::move(masked)};
    }
    if (!writes_constants(program)) return std::nullopt;
    std::vector<MaskedPart> masked = constant_parts(text);
    return ReadText{.dd = &dd, .text = std::move(text), .masked = std::move(masked)};
}

// The in-stream DD the step reads through the reader itself: the client's
// input (INPUT when the step has that DD, else SYSIN) as the client reads
// it, the first SYSTSIN DD of TSO.
std::optional<ReadText> reader_text(const Step& step, const DDStatement& dd, Role role) {
    if (role == Role::CLIENT && &dd == step.get_dd(step.get_dd("INPUT") ? "INPUT" : "SYSIN").get()) {
        std::string text = _instream_records(dd);
        const auto parm = step_parameters(step, " ");
        const auto host_named = parm ? ftp_names_host(text::repair_utf8(*parm)) : std::nullopt;
        FtpInput input = read_ftp_input(text, host_named);
        return ReadText{.dd = &dd,
                        .text = std::move(text),
                        .masked = std::move(input.masked_parts),
                        .login_lines = std::move(input.login_lines),
                        .masked_by_profile = true};
    }
    if (role == Role::TSO && &dd == step.get_dd("SYSTSIN").get()) {
        TsoInput tso = read_tso_input(step, step_parameters(step, ","));
        return ReadText{.dd = &dd,
                        .text = _inline_text(step, "SYSTSIN"),
                        .masked = std::move(tso.masked_parts),
                        .login_lines = std::move(tso.login_lines),
                        .masked_by_profile = true};
    }
    return std::nullopt;
}

// Adds the name of every symbol referenced in `text` (not the "&&" pairs)
// that overlaps one of `parts` (in order).
void add_references(std::string_view text, const std::vector<MaskedPart>& parts, std::vector<std::string>& names) {
    auto part = parts.begin();
    for (auto match = next_symbol_match(text, 0); match && part != parts.end();
         match = next_symbol_match(text, match->end)) {
        while (part != parts.end() && part->end <= match->start) ++part;
        if (!match->is_pair() && part != parts.end() && part->begin < match->end) names.emplace_back(match->name);
    }
}

// DFSORT's symbol JPn and the value PARM gives it: JPn"value"; group 1 the
// digit, group 2 the value.
const Regex& re_jp_parameter() {
    static const Regex re(R"re(\bJP([0-9])"([^"]*)")re", Regex::IGNORECASE);
    return re;
}

// Whether a byte may stand inside a word: an ASCII letter, digit or "_", or
// a byte of a character outside ASCII.
bool is_word_byte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || byte == '_' || (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= 'a' && byte <= 'z');
}

// Whether `text` holds `word` as a word of its own.
bool holds_word(std::string_view text, std::string_view word) {
    for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1))
        if ((at == 0 || !is_word_byte(text[at - 1])) &&
            (at + word.size() == text.size() || !is_word_byte(text[at + word.size()])))
            return true;
    return false;
}

// Whether the control statements of the step use DFSORT's symbol JPn.
bool uses_jp_symbol(const std::vector<ReadText>& texts, std::string_view digit) {
    const std::string symbol = "JP" + std::string(digit);
    return std::ranges::any_of(texts, [&symbol](const ReadText& read) { return holds_word(read.text, symbol); });
}

// Adds the symbols of each JPn value in PARM that the step's control
// statements use: DFSORT makes a constant of it, which is written text.
void add_jp_references(const Step& step, std::vector<std::string>& names) {
    const std::string program = text::upper(step.program.value_or(""));
    if (!named_in(SORT_PROGRAM_NAMES, program) && !named_in(ICETOOL_PROGRAM_NAMES, program)) return;
    const ParamValue* parm = step.parameters.find("PARM");
    if (!parm || !holds_ampersand(*parm)) return;
    std::vector<ReadText> controls;
    for (const auto& dd : step.dd_statements)
        if (dd && dd->inline_data) controls.push_back(ReadText{.dd = dd.get(), .text = _instream_records(*dd)});
    each_text(*parm, [&](const std::string& parameters) {
        for (const Match& jp : re_jp_parameter().finditer(parameters))
            if (uses_jp_symbol(controls, jp.group(1))) add_referenced_names(jp.group(2), names);
    });
}

// Which in-stream DDs of a step are read: every one, or only those where a
// symbol may stand, under SYMBOLS= with "&" in their data (a text read from
// data without one references no symbol).
enum class Texts { ALL, SYMBOLIC };

bool is_read(const DDStatement& dd, Texts which) {
    return which == Texts::ALL ||
           (dd.parameters.contains("SYMBOLS") && dd.inline_data->find('&') != std::string::npos);
}

// read_instream_texts of the DDs `which` names. A concatenation's members
// belong to the DD that names it.
std::vector<ReadText> read_texts(const Step& step, bool client_may_run, Texts which) {
    if (std::ranges::none_of(step.dd_statements,
                             [which](const auto& dd) { return dd && dd->inline_data && is_read(*dd, which); }))
        return {};
    const Role role = role_of(step);
    const std::string program = text::upper(step.program.value_or(""));
    const std::string parmdd = parmdd_label(step);
    std::optional<bool> runs_client;  // read once, when a PARMDD DD asks
    std::vector<ReadText> texts;
    std::string_view name;  // the DD's label as written: a concatenation's members have none of their own
    for (const auto& dd : step.dd_statements) {
        if (!dd) continue;
        if (!dd->name.empty()) name = dd->name;
        if (!dd->inline_data || !is_read(*dd, which)) continue;
        const std::string label = text::upper(name);
        if (auto read = reader_text(step, *dd, role)) {
            texts.push_back(std::move(*read));
        } else if (!parmdd.empty() && label == parmdd) {
            if (!runs_client) runs_client = may_run_client(step, role, client_may_run);
            if (!*runs_client) continue;
            std::string text = data_as_written(*dd);
            std::vector<MaskedPart> masked = whole(text);
            texts.push_back(
                ReadText{.dd = dd.get(), .text = std::move(text), .masked = std::move(masked), .masked_by_profile = true});
        } else if (client_may_run) {
            if (auto written = written_text(*dd, label, role, program)) texts.push_back(std::move(*written));
        }
    }
    return texts;
}

// Adds the symbols in the masked parts and on the login lines of the
// in-stream data that is read under SYMBOLS= (where they are substituted).
void add_instream_references(const Step& step, bool client_may_run, std::vector<std::string>& names) {
    for (const ReadText& read : read_texts(step, client_may_run, Texts::SYMBOLIC)) {
        add_references(read.text, read.masked, names);
        add_references(read.text, read.login_lines, names);
    }
}

}  // namespace

// The job's steps and the steps of each procedure a call names, each
// procedure once (a work list, however deep the calls nest). The TSO steps'
// commands are read only when nothing cheaper has answered.
bool may_run_ftp_client(const Job& job) {
    if (!job.includes.empty()) return true;
    std::vector<const StepList*> lists{&job.steps};
    std::unordered_set<std::string> called;
    std::vector<const Step*> tso_steps;
    bool may_run = false;
    const auto visit = [&](const std::shared_ptr<Step>& step) {
        if (may_run || !step) return;
        const Role role = role_of(*step);
        if (role == Role::TSO) tso_steps.push_back(step.get());
        else if (role == Role::CLIENT || role == Role::UNKNOWN) may_run = true;
        if (role != Role::CALL || !called.insert(text::upper(*step->procedure)).second) return;
        const auto procedure = job.get_procedure(*step->procedure);
        if (!procedure || (procedure->call_includes && !procedure->call_includes->includes.empty())) may_run = true;
        else lists.push_back(&procedure->steps);
    };
    while (!lists.empty() && !may_run) {
        const StepList* steps = lists.back();
        lists.pop_back();
        for_each_execution_step(*steps, visit);
    }
    if (may_run) return true;
    // A procedure's steps as the body writes them: a call's PARM.STEP= is not read here.
    return std::ranges::any_of(tso_steps,
                               [](const Step* step) { return read_tso_input(*step, _step_parm(*step, ",")).may_run_ftp; });
}

std::vector<ReadText> read_instream_texts(const Step& step, bool client_may_run) {
    return read_texts(step, client_may_run, Texts::ALL);
}

void add_login_symbols(const StepList& steps, bool client_may_run, std::vector<std::string>& names) {
    for_each_execution_step(steps, [&](const std::shared_ptr<Step>& step) {
        if (!step) return;
        const Role role = role_of(*step);
        std::optional<bool> whole_parm;  // read once, when a PARM that references a symbol asks
        for (const auto& [key, value] : step->parameters) {
            if (!holds_ampersand(value) || !is_parm_key(key)) continue;
            if (!whole_parm) whole_parm = may_run_client(*step, role, client_may_run);
            // TSO masks a password a command sets, whatever the command; a
            // call may lend its PARM.x to a TSO step.
            if (*whole_parm) each_text(value, [&names](const std::string& one) { add_referenced_names(one, names); });
            else if (role == Role::TSO || role == Role::CALL)
                each_text(value, [&names](const std::string& one) { add_references(one, password_parts(one), names); });
        }
        add_instream_references(*step, client_may_run, names);
        if (client_may_run) add_jp_references(*step, names);
        if (role != Role::CALL || !client_may_run) return;
        // What a call lends its procedure's steps is read as written text.
        const auto add_lent = [&names](const std::shared_ptr<DDStatement>& dd) {
            if (!dd || !dd->inline_data || !is_read(*dd, Texts::SYMBOLIC)) return;
            const std::string text = data_as_written(*dd);
            add_references(text, written_parts(text), names);
        };
        for (const auto& [label, dd] : step->dd_overrides) add_lent(dd);
        for (const auto& [label, members] : step->dd_override_members)
            for (const auto& dd : members) add_lent(dd);
    });
}

}  // namespace tarnwick::detail
