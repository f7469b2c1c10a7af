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
const Regex& re_open() {
    static const Regex re("^\\s*OPEN\\s+(\\S+)", Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}
const Regex& re_user() {
    static const Regex re("^\\s*USER\\s+(\\S+)", Regex::IGNORECASE | Regex::MULTILINE);
    return re;
}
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
// no abbreviation shorter than three letters is taken: on a login line a short
// word is more likely a user id or a password than a subcommand, and a
// subcommand word is never masked.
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

// What the client reads from the next line that is no subcommand: the host, a
// user id (and maybe a password after it), or, once the user id is given, a
// password or account (the secret lines); outside the login, subcommand operands.
enum class Expect { HOST, USER_ID, SECRET, COMMANDS };

// Finds the passwords of a control text, line by line (lines end at line
// feeds), and puts the mask in their place. Fail safe: on the login lines
// (from the host line up to the first recognised subcommand, and after OPEN,
// USER and PASS) only the host and the user id are shown. Subcommand lines are
// never masked, except the operands after the user id of USER and the
// password of PASS and QUOTE PASS. Comment lines (";") are shown.
class PasswordMasker {
public:
    explicit PasswordMasker(std::string_view text) : text_(text) {}

    std::string run(bool host_named) {
        Expect expect = host_named ? Expect::USER_ID : Expect::HOST;
        for (std::size_t start = 0; start <= text_.size();) {
            const std::size_t lf = text_.find('\n', start);
            const std::size_t end = lf == std::string_view::npos ? text_.size() : lf;
            expect = line(text_.substr(start, end - start), expect);
            start = end + 1;
        }
        return apply();
    }

private:
    Expect line(std::string_view line, Expect expect) {
        const auto [word, rest] = first_word(line);
        if (word.empty() || word.front() == ';') return expect;
        if (const std::string_view subcommand = subcommand_named(word); !subcommand.empty())
            return subcommand_line(subcommand, rest);
        switch (expect) {
            case Expect::HOST: mask(rest); return Expect::USER_ID;
            case Expect::USER_ID: mask(rest); return Expect::SECRET;
            case Expect::SECRET: mask(line); return Expect::SECRET;
            case Expect::COMMANDS: break;
        }
        return Expect::COMMANDS;
    }

    Expect subcommand_line(std::string_view subcommand, std::string_view operands) {
        if (subcommand == "OPEN") return text::trim(operands).empty() ? Expect::HOST : Expect::USER_ID;
        if (subcommand == "USER") return user_id_and_secret(operands);
        if (subcommand == "PASS") return secret(operands);
        if (subcommand == "QUOTE") {  // the server's own USER and PASS commands
            const auto [command, rest] = first_word(operands);
            const std::string upper = text::upper(command);
            if (upper == "USER") return user_id_and_secret(rest);
            if (upper == "PASS") return secret(rest);
        }
        return Expect::COMMANDS;
    }
    // A user id and what follows it on its line (masked); without one, the
    // next line gives it.
    Expect user_id_and_secret(std::string_view operands) {
        const auto [id, rest] = first_word(operands);
        if (id.empty()) return Expect::USER_ID;
        mask(rest);
        return Expect::SECRET;
    }
    Expect secret(std::string_view operands) {
        mask(operands);
        return Expect::SECRET;
    }

    // Masks the non-blank part of `part` (a view into the text).
    void mask(std::string_view part) {
        part = text::trim(part);
        if (part.empty()) return;
        const auto start = static_cast<std::size_t>(part.data() - text_.data());
        ranges_.emplace_back(start, start + part.size());
    }

    std::string apply() const {
        std::string out;
        out.reserve(text_.size());
        std::size_t done = 0;
        for (const auto& [start, end] : ranges_) {  // in text order, never overlapping
            out.append(text_.substr(done, start - done));
            out.append(MASK);
            done = end;
        }
        out.append(text_.substr(done));
        return out;
    }

    std::string_view text_;
    std::vector<std::pair<std::size_t, std::size_t>> ranges_;
};

// The FTP client's commands: the in-stream data of INPUT when the step has an
// INPUT DD, else of SYSIN.
std::string ftp_input(const Step& step) {
    return step.get_dd("INPUT") ? _inline_text(step, "INPUT") : _sysin_text(step);
}

}  // namespace

namespace detail {

std::string mask_ftp_passwords(std::string_view control, bool host_named) {
    if (!text::is_valid_utf8(control)) return mask_ftp_passwords(text::repair_utf8(control), host_named);
    return PasswordMasker(control).run(host_named);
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

// Notes by kind: the first OPEN, the first USER (the id alone), every
// transfer, the first mode. raw_control shows no password.
ProgramAnalysis FTPProfile::analyze(const Step& step) const {
    const std::string control = ftp_input(step);
    std::vector<std::string> notes;
    _note_first(notes, re_open(), control, [](const Match& m) { return "OPEN " + std::string(m.group(1)); });
    _note_first(notes, re_user(), control, [](const Match& m) { return "USER " + std::string(m.group(1)); });
    _note_each(notes, re_transfer(), control,
               [](const Match& m) { return text::upper(m.group(1)) + " " + std::string(m.group(2)); });
    _note_first(notes, re_mode(), control, [](const Match& m) { return text::upper(m.group(1)); });
    const bool host_named = detail::ftp_names_host(text::repair_utf8(_parm_text(step, " ")));
    return {.program = "FTP",
            .step_name = _step_name(step),
            .summary = _counted_summary("FTP", notes.size(), "subcommand(s)", "with no recognised SYSIN subcommands"),
            .notes = std::move(notes),
            .raw_control = _control_or_none(detail::mask_ftp_passwords(control, host_named))};
}

}  // namespace tarnwick
