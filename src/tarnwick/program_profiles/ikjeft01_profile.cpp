#include "tarnwick/program_profiles/ikjeft01_profile.hpp"

#include <optional>
#include <string>

#include "tarnwick/program_profiles/ftp_profile.hpp"
#include "tarnwick/program_profiles/invoked.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

// DSN SYSTEM(ssid); group 1 is the subsystem name.
const Regex& re_dsn() {
    static const Regex re("\\bDSN\\s+SYSTEM\\s*\\(\\s*([A-Z0-9]+)\\s*\\)", Regex::IGNORECASE);
    return re;
}

// BIND PACKAGE or BIND PLAN (not REBIND, not BIND PACKAGES).
const Regex& re_bind() {
    static const Regex re("\\bBIND\\s+(?:PACKAGE|PLAN)\\b", Regex::IGNORECASE);
    return re;
}

// CALL of a load module and its parameter string: group 1 the module in
// apostrophes, else group 2 the bare module; group 3 the parameters between
// apostrophes ('' stands for one).
const Regex& re_call_with_parameters() {
    static const Regex re(R"(^\s*CALL\s+(?:'([^']*)'|([^\s']+))(?:\s*'((?:[^']|'')*)')?)", Regex::IGNORECASE);
    return re;
}

// The parameters of the FTP client when the TSO command starts it (FTP
// [parameters], or CALL of the load module FTP with its parameter string);
// none for any other command.
std::optional<std::string> ftp_parameters(std::string_view command) {
    const auto words = text::split_words(command, 1);
    if (words.empty()) return std::nullopt;
    if (text::upper(words[0]) == "FTP") return std::string(words.size() > 1 ? words[1] : std::string_view());
    const auto call = re_call_with_parameters().match(command);
    if (!call) return std::nullopt;
    const auto module = detail::_resolve_call_target(call->matched(1) ? call->group(1) : call->group(2));
    if (module != "FTP") return std::nullopt;
    return std::string(call->group(3));
}

// SYSTSIN with the passwords of the FTP sessions it holds masked. The FTP
// client, started by the PARM command or by a command in SYSTSIN, reads its
// own input from SYSTSIN (when the step has no INPUT DD) from the line after
// that command up to its QUIT; TSO then reads its commands again.
std::string mask_ftp_sessions(const Step& step, std::string_view systsin) {
    if (step.get_dd("INPUT")) return std::string(systsin);
    std::string masked;
    masked.reserve(systsin.size());
    std::size_t pos = 0;
    const auto session = [&](const std::string& parameters) {
        const detail::FtpInput input =
            detail::read_ftp_input(systsin.substr(pos), detail::ftp_names_host(parameters), true);
        masked += input.masked;
        pos += input.end;
    };
    if (const auto parameters = ftp_parameters(text::repair_utf8(_parm_text(step, ",")))) session(*parameters);
    while (pos < systsin.size()) {  // the text's records are joined by "\n" (_inline_text)
        const std::size_t lf = systsin.find('\n', pos);
        const std::size_t next = lf == std::string_view::npos ? systsin.size() : lf + 1;
        const auto parameters = ftp_parameters(systsin.substr(pos, next - pos));
        masked += systsin.substr(pos, next - pos);
        pos = next;
        if (parameters) session(*parameters);
    }
    return masked;
}

}  // namespace

// Notes by kind: DSN SYSTEM notes in text order, the bind note, the invoked
// programs, the embedded-SQL note last; every scan runs over SYSTSIN and SYSIN
// joined, the passwords of FTP sessions masked first.
ProgramAnalysis IKJEFT01Profile::analyze(const Step& step) const {
    std::string control =
        detail::join_control_text(mask_ftp_sessions(step, _inline_text(step, "SYSTSIN")), _inline_text(step, "SYSIN"));
    std::vector<std::string> notes;
    _note_each(notes, re_dsn(), control,
               [](const Match& m) { return "DSN SYSTEM(" + text::upper(m.group(1)) + ")"; });
    _note_if_found(notes, re_bind(), control, "BIND PACKAGE/PLAN");
    return detail::control_text_analysis(step, std::move(control), std::move(notes), "IKJEFT01", "TSO/DSN commands",
                                         "with no recognised TSO commands");
}

}  // namespace tarnwick
