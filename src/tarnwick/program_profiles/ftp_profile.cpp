#include "tarnwick/program_profiles/ftp_profile.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "tarnwick/program_profiles/invoked.hpp"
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

// What the next line is read as: a TSO command (the client is not running),
// the host, the user line, the password line, then subcommands. A line after
// the login that is no subcommand (an account, a misplaced secret) is masked
// until the first subcommand; later ones are operands and shown. LOGIN is what
// follows a connection: the user line, or, when the step has a NETRC DD that
// may give the user id alone, the password line; it is never a reading of its
// own (see FtpReader::add).
enum class Expect { TSO, HOST, LOGIN, USER_LINE, PASSWORD_LINE, AFTER_LOGIN, COMMANDS };

// What the first line after the client is started may be: the host when the
// client was not given one, the login when it was, both when that is unknown.
std::vector<Expect> connection(std::optional<bool> host_named) {
    std::vector<Expect> start;
    if (host_named != true) start.push_back(Expect::HOST);
    if (host_named != false) start.push_back(Expect::LOGIN);
    return start;
}

// Options of the FTP client whose argument is known: those that take none,
// and those that take the next word (-p names the TCP/IP stack). Any other
// option may take the next word or not.
bool option_takes_no_argument(std::string_view option) {
    return option == "-d" || option == "-v" || option == "-n" || option == "-i";
}
bool option_takes_argument(std::string_view option) { return option == "-p"; }

// The parameters after the Language Environment options, which end at the
// first "/" outside quotes and parentheses (ENVAR("_CEE_ENVFILE=/etc/ftp.env")/host);
// all of them when there is no such "/".
std::string_view without_runtime_options(std::string_view parameters) {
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
            return parameters.substr(i + 1);
        }
    }
    return parameters;
}

// The TSO command CALL of a load module and its parameter string: group 1 the
// module in apostrophes, else group 2 the bare module; group 3 the parameters
// between apostrophes ('' stands for one).
const Regex& re_call_with_parameters() {
    static const Regex re(R"(^\s*CALL\s+(?:'([^']*)'|([^\s']+))(?:\s*'((?:[^']|'')*)')?)", Regex::IGNORECASE);
    return re;
}

// Reads an FTP input line by line and records where its passwords are. Where
// a line can be read two ways, both readings go on (a set of what the next
// line may be, each kind once), and a line is masked from where any reading
// masks it: a subcommand hidden this way is a small loss, a password shown is
// not. The notes come from the first reading (the one the layout most likely
// means), less anything that another reading masks.
class FtpReader {
public:
    // `start`: what the first line may be, the likely reading first.
    // `netrc`: the step has a NETRC DD, which may give the user id alone.
    FtpReader(std::string_view text, const std::vector<Expect>& start, bool under_tso, bool netrc)
        : text_(text), under_tso_(under_tso), netrc_(netrc) {
        for (const Expect expect : start) add(readings_, expect);
    }

    detail::FtpInput run() {
        detail::FtpInput input;
        input.masked.reserve(text_.size());
        const std::vector<std::string_view> lines = text::split_records(text_);
        std::size_t done = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string_view line = lines[i];
            const bool command = read(line);
            if (i) input.commands += '\n';
            if (command && mask_from_ == std::string_view::npos) input.commands += line;
            drop_masked(host_, line);
            drop_masked(user_, line);
            if (mask_from_ == std::string_view::npos) continue;
            const std::size_t start = offset(line) + mask_from_;
            input.masked.append(text_.substr(done, start - done));
            input.masked.append(MASK);
            done = offset(text::rtrim(line)) + text::rtrim(line).size();
        }
        input.masked.append(text_.substr(done));
        input.host = host_;
        input.user = user_;
        return input;
    }

private:
    // Reads one line in every reading; true when the first reading takes it
    // for a subcommand line or its operands.
    bool read(std::string_view line) {
        mask_from_ = std::string_view::npos;
        next_.clear();
        bool command = false;
        for (std::size_t r = 0; r < readings_.size(); ++r) {
            primary_ = r == 0;
            const bool taken = readings_[r] != Expect::TSO && read_as(readings_[r], line, next_);
            if (primary_) command = taken;
        }
        if (under_tso_) read_as_tso_command(line, next_);
        std::swap(readings_, next_);
        return command;
    }

    // Adds a reading of the next line, once of each kind; LOGIN adds the
    // user line and, with a NETRC DD, the password line.
    void add(std::vector<Expect>& next, Expect expect) const {
        if (expect == Expect::LOGIN) {
            add(next, Expect::USER_LINE);
            if (netrc_) add(next, Expect::PASSWORD_LINE);
            return;
        }
        if (std::find(next.begin(), next.end(), expect) == next.end()) next.push_back(expect);
    }

    // Reads `line` as `expect` (an FTP reading) says; adds what the next line may be.
    bool read_as(Expect expect, std::string_view line, std::vector<Expect>& next) {
        const std::string_view content = without_comment(line);
        const auto [word, rest] = first_word(content);
        if (!word.empty()) return read_ftp_line(expect, word, rest, content, line, next);
        blank_or_comment(expect, line, next);
        return false;
    }

    // Under TSO, a line that TSO may read (the client is not running, or its
    // input ended early) is a command; an FTP command starts a new login.
    void read_as_tso_command(std::string_view line, std::vector<Expect>& next) const {
        const bool tso = std::find(readings_.begin(), readings_.end(), Expect::TSO) != readings_.end();
        if (const auto parameters = detail::ftp_parameters(line)) {
            for (const Expect expect : connection(detail::ftp_names_host(*parameters))) add(next, expect);
        } else if (tso) {
            add(next, Expect::TSO);
        }
    }

    // A blank user or password line leaves the value to NETRC, or the client
    // asks for the password next; a comment line is not read at all.
    void blank_or_comment(Expect expect, std::string_view line, std::vector<Expect>& next) const {
        if (text::trim(line).empty() && (expect == Expect::USER_LINE || expect == Expect::PASSWORD_LINE)) {
            add(next, Expect::AFTER_LOGIN);
            add(next, Expect::PASSWORD_LINE);
            return;
        }
        add(next, expect);
    }

    bool read_ftp_line(Expect expect, std::string_view word, std::string_view rest, std::string_view content,
                       std::string_view line, std::vector<Expect>& next) {
        const std::string_view subcommand = subcommand_named(word);
        // In the login, a line is the user or password line whatever it
        // spells; one that spells a subcommand may be that subcommand too.
        if (expect == Expect::USER_LINE || expect == Expect::PASSWORD_LINE) {
            add(next, expect == Expect::USER_LINE ? user_line(word, rest, line) : password(line));
            if (!subcommand.empty()) {
                const bool primary = std::exchange(primary_, false);
                add(next, subcommand_line(subcommand, rest, line));
                primary_ = primary;
            }
            return false;
        }
        if (!subcommand.empty()) {
            add(next, subcommand_line(subcommand, rest, line));
            // The host line is the host whatever it spells (a host named
            // SITE, PROXY or APP): the login may follow it. A host so named is
            // rare, so the subcommand stays the likely reading; the host
            // reading puts no secret on the line itself.
            if (expect == Expect::HOST) add(next, Expect::LOGIN);
            return true;
        }
        switch (expect) {
            case Expect::HOST:  // "host [port]": all but the host is masked
                remember(host_, word);
                mask_to_end(rest, line);
                add(next, Expect::LOGIN);
                return false;
            case Expect::AFTER_LOGIN:
                mask_to_end(content, line);
                add(next, Expect::AFTER_LOGIN);
                return false;
            default: add(next, expect); return true;
        }
    }

    // "userid [password [account]]", whatever the words spell.
    Expect user_line(std::string_view id, std::string_view rest, std::string_view line) {
        remember(user_, id);
        return mask_to_end(rest, line) ? Expect::AFTER_LOGIN : Expect::PASSWORD_LINE;
    }
    Expect password(std::string_view line) {
        mask_to_end(line, line);
        return Expect::AFTER_LOGIN;
    }

    Expect subcommand_line(std::string_view subcommand, std::string_view operands, std::string_view line) {
        if (subcommand == "OPEN") {
            const auto [host, port] = first_word(operands);
            if (host.empty()) return Expect::HOST;
            remember(host_, host);
            return Expect::LOGIN;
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
        // The client ends at QUIT (or BYE), and TSO reads its own commands again.
        if (under_tso_ && (subcommand == "QUIT" || subcommand == "BYE")) return Expect::TSO;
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

    // The first reading's first host and user id, kept as views into the text.
    void remember(std::string_view& first, std::string_view value) const {
        if (primary_ && first.empty()) first = value;
    }
    // Forgets a value on `line` that some reading masks there (a later one may take its place).
    void drop_masked(std::string_view& value, std::string_view line) const {
        if (value.empty() || mask_from_ == std::string_view::npos) return;
        if (value.data() >= line.data() && value.data() < line.data() + line.size() &&
            value.data() + value.size() > line.data() + mask_from_)
            value = {};
    }

    // Masks `part` (a view into `line`) from its first non-blank character to
    // the last non-blank character of the line, unless it holds no value.
    // Every reading masks up to the line's end, so the line is masked from
    // the earliest start.
    bool mask_to_end(std::string_view part, std::string_view line) {
        if (holds_no_value(part)) return false;
        const std::size_t start = static_cast<std::size_t>(text::ltrim(part).data() - line.data());
        mask_from_ = std::min(mask_from_, start);
        return true;
    }

    std::string_view text_;
    std::vector<Expect> readings_;
    std::vector<Expect> next_;  // what the line after the one being read may be
    bool under_tso_;
    bool netrc_;
    bool primary_ = true;
    std::size_t mask_from_ = std::string_view::npos;
    std::string_view host_, user_;
};

// Whether the command's name (its first word, or the module that CALL runs)
// holds a symbol not yet substituted (a procedure read as written): it may
// then name any command, FTP too.
bool command_holds_symbol(std::string_view command) {
    const auto words = text::split_words(command, 2);
    const auto symbolic = [&words](std::size_t i) {
        return i < words.size() && words[i].find('&') != std::string_view::npos;
    };
    return symbolic(0) || (!words.empty() && text::upper(words[0]) == "CALL" && symbolic(1));
}

// The FTP client's commands: the in-stream data of INPUT when the step has an
// INPUT DD, else of SYSIN.
std::string ftp_input(const Step& step) {
    return step.get_dd("INPUT") ? _inline_text(step, "INPUT") : _sysin_text(step);
}

}  // namespace

namespace detail {

FtpInput read_ftp_input(std::string_view input, std::optional<bool> host_named, bool netrc) {
    return FtpReader(input, connection(host_named), false, netrc).run();
}

std::string mask_ftp_passwords(std::string_view control, std::optional<bool> host_named, bool netrc) {
    if (!text::is_valid_utf8(control)) return mask_ftp_passwords(text::repair_utf8(control), host_named, netrc);
    return read_ftp_input(control, host_named, netrc).masked;
}

std::string mask_tso_ftp_sessions(std::string_view systsin, std::optional<std::string_view> parm_command, bool netrc) {
    std::vector<Expect> start{Expect::TSO};
    if (const auto parameters = parm_command ? ftp_parameters(*parm_command) : std::nullopt) {
        start = connection(ftp_names_host(*parameters));
    } else if (!parm_command || command_holds_symbol(*parm_command)) {
        start = {Expect::TSO, Expect::HOST, Expect::LOGIN};  // FTP, with the host or without it, or another command
    }
    return FtpReader(systsin, start, true, netrc).run().masked;
}

std::optional<std::string> ftp_parameters(std::string_view command) {
    const auto words = text::split_words(command, 1);
    if (words.empty()) return std::nullopt;
    if (text::upper(words[0]) == "FTP") return std::string(words.size() > 1 ? words[1] : std::string_view());
    const auto call = re_call_with_parameters().match(command);
    if (!call) return std::nullopt;
    const auto module = _resolve_call_target(call->matched(1) ? call->group(1) : call->group(2));
    if (module != "FTP") return std::nullopt;
    return std::string(call->group(3));
}

std::optional<bool> ftp_names_host(std::string_view parameters) {
    // A symbol not yet substituted (a procedure read as written) may stand
    // for anything; a TSO command that ends with "-" or "+" goes on in the
    // next record, which this text does not hold.
    const std::string_view trimmed = text::rtrim(parameters);
    if (parameters.find('&') != std::string_view::npos || trimmed.ends_with('-') || trimmed.ends_with('+'))
        return std::nullopt;
    // Options ("-d", "-p stack") come before the host, "(EXIT" and the like after it.
    const auto words = text::split_words(without_runtime_options(parameters));
    const auto plain = [&](std::size_t i) { return i < words.size() && words[i].front() != '-' && words[i].front() != '('; };
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i].front() == '(') return false;
        if (plain(i)) return true;
        if (option_takes_argument(words[i])) ++i;
        else if (!option_takes_no_argument(words[i]) && plain(i + 1)) return std::nullopt;  // its argument, or the host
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
    const auto parm = _step_parm(step, " ");
    const auto host_named = parm ? detail::ftp_names_host(text::repair_utf8(*parm)) : std::nullopt;
    detail::FtpInput input = detail::read_ftp_input(control, host_named, step.get_dd("NETRC") != nullptr);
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
