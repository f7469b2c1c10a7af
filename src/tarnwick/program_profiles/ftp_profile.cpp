#include "tarnwick/program_profiles/ftp_profile.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "tarnwick/reading/statement_reader.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

constexpr std::string_view MASK = "********";

// Subcommands: the first word of a line; caseless and multi-line, so the white
// space before a keyword and between a keyword and its operand may cross line ends.
const Regex& re_transfer() {
    static const Regex re("^\\s*(PUT|GET|MPUT|MGET)\\s+(\\S+)", Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}
const Regex& re_mode() {
    static const Regex re("^\\s*(ASCII|BINARY)\\b", Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}

// A subcommand of the z/OS FTP client and the fewest leading letters taken for
// it here (STATUS as STAT, DELETE as DELE, BINARY as BIN or BI). Apart from BI,
// no abbreviation shorter than three letters is taken: right after a login a
// short word is more likely an account or a secret than a subcommand, and a
// line there that is no subcommand is masked.
struct Subcommand {
    std::string_view name;
    std::size_t shortest;
};

constexpr Subcommand SUBCOMMANDS[] = {
    {"!", 1}, {"?", 1}, {"ACCOUNT", 3}, {"APPEND", 3}, {"ASCII", 3}, {"BIG5", 3},
    {"BINARY", 2}, {"BLOCK", 3}, {"BYE", 3}, {"CD", 2}, {"CDUP", 3}, {"CLEAR", 3},
    {"CLOSE", 3}, {"COMPRESS", 3}, {"CWD", 3}, {"DEBUG", 3}, {"DELETE", 4}, {"DELIMIT", 4},
    {"DIR", 3}, {"DISCONNECT", 4}, {"DUMP", 3}, {"EBCDIC", 3}, {"EUCKANJI", 3}, {"EXIT", 3},
    {"FEATURE", 3}, {"FILE", 3}, {"GET", 3}, {"GLOB", 3}, {"HANGEUL", 3}, {"HELP", 3},
    {"IBMKANJI", 3}, {"JIS78KJ", 5}, {"JIS83KJ", 5}, {"KSC5601", 3}, {"LANGUAGE", 3}, {"LCD", 3},
    {"LMKDIR", 3}, {"LOCSITE", 5}, {"LOCSTAT", 5}, {"LPWD", 3}, {"LS", 2}, {"MDELETE", 3},
    {"MGET", 3}, {"MKDIR", 3}, {"MKFIFO", 3}, {"MKFM", 4}, {"MODE", 3}, {"MPUT", 3},
    {"NOOP", 3}, {"OPEN", 3}, {"PASS", 3}, {"PASSIVE", 5}, {"PRIVATE", 3}, {"PROMPT", 4},
    {"PROTECT", 4}, {"PROXY", 4}, {"PUT", 3}, {"PWD", 3}, {"QUIT", 3}, {"QUOTE", 3},
    {"RECORD", 3}, {"REINITIALIZE", 3}, {"RENAME", 3}, {"RESTART", 3}, {"RMDIR", 3}, {"SAFE", 3},
    {"SCHINESE", 3}, {"SENDPORT", 5}, {"SENDSITE", 5}, {"SITE", 3}, {"SIZE", 4}, {"SJISKANJI", 3},
    {"SRESTART", 3}, {"STATUS", 3}, {"STREAM", 4}, {"STRUCTURE", 3}, {"SUNIQUE", 3}, {"SYSTEM", 3},
    {"TCHINESE", 3}, {"TSO", 3}, {"TYPE", 3}, {"UCS2", 3}, {"USER", 3}, {"VERBOSE", 3}};

// The subcommand that a word names, whole or abbreviated, in any letter case;
// "" when it names none.
std::string_view subcommand_named(std::string_view word) {
    std::string upper;
    if (!text::is_ascii(word)) {  // "ſite" upper-cases to SITE
        upper = text::upper(word);
        word = upper;
    }
    for (const auto& [name, shortest] : SUBCOMMANDS)
        if (word.size() >= shortest && word.size() <= name.size() &&
            text::starts_with_ci_ascii(word, name.substr(0, word.size())))
            return name;
    return {};
}

// The first word of `s` and the rest of `s` after it.
std::pair<std::string_view, std::string_view> first_word(std::string_view s) {
    s = text::ltrim(s);
    const std::size_t end = detail::end_of_word(s, 0);
    return {s.substr(0, end), s.substr(end)};
}

// Whether `s`, after its leading white space, is empty or a comment: nothing
// that the client reads as a value.
bool holds_no_value(std::string_view s) {
    s = text::ltrim(s);
    return s.empty() || s.front() == ';';
}

// The part of a line before its comment (a ";" that begins a word).
std::string_view without_comment(std::string_view line) {
    for (std::size_t pos = 0;;) {
        const auto [word, rest] = first_word(line.substr(pos));
        if (word.empty()) return line;
        if (word.front() == ';') return line.substr(0, static_cast<std::size_t>(word.data() - line.data()));
        pos = static_cast<std::size_t>(rest.data() - line.data());
    }
}

// What the client reads from the next line: the host, the user line, the
// password line, then subcommands. A line after the login that is no
// subcommand (an account, a misplaced secret) is masked until the first
// subcommand; later ones are operands and shown.
enum class Expect { HOST, USER_LINE, PASSWORD_LINE, AFTER_LOGIN, COMMANDS };

// Reads an FTP input line by line and records where its passwords are.
class FtpReader {
public:
    FtpReader(std::string_view text, bool host_named, bool stops_at_quit)
        : text_(text), expect_(host_named ? Expect::USER_LINE : Expect::HOST), stops_at_quit_(stops_at_quit) {}

    detail::FtpInput run() {
        detail::FtpInput input{.end = text_.size()};
        const std::vector<std::string_view> lines = text::split_records(text_);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i) input.commands += '\n';
            if (read(lines[i])) input.commands += lines[i];
            if (!ended_) continue;
            if (i + 1 < lines.size()) input.end = offset(lines[i + 1]);
            break;
        }
        input.masked = masked(input.end);
        input.host = std::move(host_);
        input.user = std::move(user_);
        return input;
    }

private:
    // Reads one line; true when it is a subcommand line or its operands.
    bool read(std::string_view line) {
        const std::string_view content = without_comment(line);
        const auto [word, rest] = first_word(content);
        if (word.empty()) {
            if (text::trim(line).empty()) blank_line();  // a comment line is not read at all
            return false;
        }
        switch (expect_) {
            case Expect::USER_LINE: user_line(word, rest, line); return false;
            case Expect::PASSWORD_LINE: password(line); return false;
            default: break;
        }
        if (const std::string_view subcommand = subcommand_named(word); !subcommand.empty()) {
            expect_ = subcommand_line(subcommand, rest, line);
            return true;
        }
        switch (expect_) {
            case Expect::HOST:  // "host [port]": all but the host is masked
                remember(host_, word);
                mask_to_end(rest, line);
                expect_ = Expect::USER_LINE;
                return false;
            case Expect::AFTER_LOGIN: mask_to_end(content, line); return false;
            default: return true;
        }
    }

    // A blank user or password line leaves the value to NETRC.
    void blank_line() {
        if (expect_ == Expect::USER_LINE || expect_ == Expect::PASSWORD_LINE) expect_ = Expect::AFTER_LOGIN;
    }

    // "userid [password [account]]", whatever the words spell.
    void user_line(std::string_view id, std::string_view rest, std::string_view line) {
        remember(user_, id);
        expect_ = mask_to_end(rest, line) ? Expect::AFTER_LOGIN : Expect::PASSWORD_LINE;
    }
    void password(std::string_view line) {
        mask_to_end(line, line);
        expect_ = Expect::AFTER_LOGIN;
    }

    Expect subcommand_line(std::string_view subcommand, std::string_view operands, std::string_view line) {
        if (subcommand == "OPEN") {
            const auto [host, port] = first_word(operands);
            if (host.empty()) return Expect::HOST;
            remember(host_, host);
            return Expect::USER_LINE;
        }
        if (subcommand == "USER") return user_subcommand(operands, line);
        if (subcommand == "PASS") return pass_subcommand(operands, line);
        if (subcommand == "QUOTE") {  // the server's own USER and PASS commands
            const auto [command, rest] = first_word(operands);
            const std::string upper = text::upper(command);
            if (upper == "USER") {
                user_subcommand(rest, line);
                return Expect::AFTER_LOGIN;
            }
            if (upper == "PASS") return pass_subcommand(rest, line);
        }
        ended_ = stops_at_quit_ && (subcommand == "QUIT" || subcommand == "BYE");
        return Expect::COMMANDS;
    }
    // USER id [password]: without an id, the next line is the user line.
    Expect user_subcommand(std::string_view operands, std::string_view line) {
        const auto [id, rest] = first_word(operands);
        if (id.empty()) return Expect::USER_LINE;
        remember(user_, id);
        return mask_to_end(rest, line) ? Expect::AFTER_LOGIN : Expect::PASSWORD_LINE;
    }
    // PASS [password]: without one, the next line is the password line.
    Expect pass_subcommand(std::string_view operands, std::string_view line) {
        return mask_to_end(operands, line) ? Expect::AFTER_LOGIN : Expect::PASSWORD_LINE;
    }

    std::size_t offset(std::string_view part) const { return static_cast<std::size_t>(part.data() - text_.data()); }

    static void remember(std::string& first, std::string_view value) {
        if (first.empty()) first = value;
    }

    // Masks `part` (a view into `line`) from its first non-blank character to
    // the last non-blank character of the line, unless it holds no value.
    bool mask_to_end(std::string_view part, std::string_view line) {
        if (holds_no_value(part)) return false;
        const std::string_view value = text::trim(line.substr(static_cast<std::size_t>(part.data() - line.data())));
        const std::size_t start = offset(value);
        ranges_.emplace_back(start, start + value.size());
        return true;
    }

    std::string masked(std::size_t end) const {
        std::string out;
        out.reserve(end);
        std::size_t done = 0;
        for (const auto& [start, stop] : ranges_) {  // in text order, never overlapping
            out.append(text_.substr(done, start - done));
            out.append(MASK);
            done = stop;
        }
        out.append(text_.substr(done, end - done));
        return out;
    }

    std::string_view text_;
    Expect expect_;
    bool stops_at_quit_;
    bool ended_ = false;
    std::string host_, user_;
    std::vector<std::pair<std::size_t, std::size_t>> ranges_;
};

// The FTP client's commands: the in-stream data of INPUT when the step has an
// INPUT DD, else of SYSIN.
std::string ftp_input(const Step& step) {
    return step.get_dd("INPUT") ? _inline_text(step, "INPUT") : _sysin_text(step);
}

}  // namespace

namespace detail {

FtpInput read_ftp_input(std::string_view input, bool host_named, bool stops_at_quit) {
    return FtpReader(input, host_named, stops_at_quit).run();
}

std::string mask_ftp_passwords(std::string_view control, bool host_named) {
    if (!text::is_valid_utf8(control)) return mask_ftp_passwords(text::repair_utf8(control), host_named);
    return read_ftp_input(control, host_named, false).masked;
}

bool ftp_names_host(std::string_view parameters) {
    // Language Environment options end at the first "/" outside quotes and
    // parentheses (ENVAR("_CEE_ENVFILE=/etc/ftp.env")/host).
    char quote = 0;
    int depth = 0;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const char c = parameters[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            depth = std::max(depth - 1, 0);
        } else if (c == '/' && depth == 0) {
            parameters = parameters.substr(i + 1);
            break;
        }
    }
    // Options ("-d", "-p") come before the host, "(EXIT" and the like after it.
    // A word after an option that takes an argument counts as the host: taking
    // the host as named is the safe side (the first line is then read as the
    // user line).
    for (std::string_view word : text::split_words(parameters)) {
        if (word.front() == '(') return false;
        if (word.front() != '-') return true;
    }
    return false;
}

}  // namespace detail

// Notes by kind: the first host the input opens, the first user id, every
// transfer, the first mode; the transfers and the mode only from the lines
// read as subcommands, so no login line gives a note. raw_control shows no
// password.
ProgramAnalysis FTPProfile::analyze(const Step& step) const {
    const std::string control = ftp_input(step);
    const bool host_named = detail::ftp_names_host(text::repair_utf8(_parm_text(step, " ")));
    detail::FtpInput input = detail::read_ftp_input(control, host_named, false);
    std::vector<std::string> notes;
    if (!input.host.empty()) notes.push_back("OPEN " + input.host);
    if (!input.user.empty()) notes.push_back("USER " + input.user);
    _note_each(notes, re_transfer(), input.commands,
               [](const Match& m) { return text::upper(m.group(1)) + " " + std::string(m.group(2)); });
    _note_first(notes, re_mode(), input.commands, [](const Match& m) { return text::upper(m.group(1)); });
    return {.program = "FTP",
            .step_name = _step_name(step),
            .summary = _counted_summary("FTP", notes.size(), "subcommand(s)", "with no recognised SYSIN subcommands"),
            .notes = std::move(notes),
            .raw_control = _control_or_none(std::move(input.masked))};
}

}  // namespace tarnwick
