#include "tarnwick/program_profiles/ikjeft01_profile.hpp"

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

// The control text with the passwords of the FTP sessions it holds masked:
// the TSO command FTP (its operands may name the host) is followed by the
// lines that the FTP client reads, up to the next FTP command.
std::string mask_ftp_sessions(std::string_view control) {
    std::string masked;
    std::size_t copied = 0;
    bool in_session = false;
    bool host_named = false;
    const auto copy_to = [&](std::size_t end) {
        const std::string_view part = control.substr(copied, end - copied);
        masked += in_session ? detail::mask_ftp_passwords(part, host_named) : std::string(part);
        copied = end;
    };
    for (std::size_t start = 0; start < control.size();) {
        const std::size_t lf = control.find('\n', start);
        const std::size_t next = lf == std::string_view::npos ? control.size() : lf + 1;
        const auto words = text::split_words(control.substr(start, next - start), 1);
        if (!words.empty() && text::upper(words[0]) == "FTP") {
            copy_to(start);
            in_session = false;
            copy_to(next);
            in_session = true;
            host_named = words.size() > 1 && detail::ftp_names_host(words[1]);
        }
        start = next;
    }
    copy_to(control.size());
    return masked;
}

}  // namespace

// Notes by kind: DSN SYSTEM notes in text order, the bind note, the invoked
// programs, the embedded-SQL note last; every scan runs over SYSTSIN and SYSIN
// joined. raw_control shows no password of an FTP session.
ProgramAnalysis IKJEFT01Profile::analyze(const Step& step) const {
    std::string control = collect_control_text(step);
    std::vector<std::string> notes;
    _note_each(notes, re_dsn(), control,
               [](const Match& m) { return "DSN SYSTEM(" + text::upper(m.group(1)) + ")"; });
    _note_if_found(notes, re_bind(), control, "BIND PACKAGE/PLAN");
    ProgramAnalysis analysis = detail::control_text_analysis(step, std::move(control), std::move(notes), "IKJEFT01",
                                                             "TSO/DSN commands", "with no recognised TSO commands");
    if (analysis.raw_control) analysis.raw_control = mask_ftp_sessions(*analysis.raw_control);
    return analysis;
}

}  // namespace tarnwick
