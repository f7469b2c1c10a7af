#include "tarnwick/program_profiles/ftp_profile.hpp"

#include <algorithm>

#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

constexpr std::string_view MASK = "********";
constexpr std::size_t NPOS = std::string_view::npos;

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

// The z/OS FTP client's subcommands (and the usual abbreviations and
// synonyms). A line that begins with one is a command, never a password.
bool is_subcommand(std::string_view word) {
    static constexpr std::string_view SUBCOMMANDS[] = {
        "!",        "?",        "ACCOUNT",  "APPEND",   "ASCII",    "BIG5",     "BINARY",   "BLOCK",
        "BYE",      "CD",       "CDUP",     "CLEAR",    "CLOSE",    "COMPRESS", "CWD",      "DEBUG",
        "DELETE",   "DELIMIT",  "DIR",      "DISCONNECT", "DUMP",   "EBCDIC",   "EUCKANJI", "EXIT",
        "FEATURE",  "FILE",     "GET",      "GLOB",     "HANGEUL",  "HELP",     "IBMKANJI", "JIS78KJ",
        "JIS83KJ",  "KSC5601",  "LANGUAGE", "LCD",      "LMKDIR",   "LOCSITE",  "LOCSTAT",  "LPWD",
        "LS",       "MDELETE",  "MGET",     "MKDIR",    "MKFM",     "MODE",     "MPUT",     "NOOP",
        "OPEN",     "PASS",     "PASSIVE",  "PRIVATE",  "PROMPT",   "PROTECT",  "PROXY",    "PUT",
        "PWD",      "QUIT",     "QUOTE",    "RECORD",   "REINITIALIZE", "RENAME", "RESTART", "RMDIR",
        "SENDPORT", "SENDSITE", "SITE",     "SIZE",     "SJISKANJI", "SRESTART", "STATUS",  "STREAM",
        "STRUCTURE", "SUNIQUE", "SYSTEM",   "TCHINESE", "TSO",      "TYPE",     "UCS2",     "USER",
        "VERBOSE"};
    if (word.empty() || word.size() > 16) return false;
    if (!text::is_ascii(word)) {  // "ſite" upper-cases to SITE
        const std::string upper = text::upper(word);
        return std::find(std::begin(SUBCOMMANDS), std::end(SUBCOMMANDS), upper) != std::end(SUBCOMMANDS);
    }
    return std::any_of(std::begin(SUBCOMMANDS), std::end(SUBCOMMANDS), [word](std::string_view subcommand) {
        return subcommand.size() == word.size() && text::starts_with_ci_ascii(word, subcommand);
    });
}

// Finds the passwords of a control text (positions are byte offsets; lines end
// at line feeds) and puts the mask in their place.
class PasswordMasker {
public:
    explicit PasswordMasker(std::string_view text) : text_(text) {}

    // USER id pw, or USER id with the password on the next line. When the id
    // is not on the USER line (a lone USER line) and its line begins with a
    // subcommand, it is no id: nothing is masked.
    void user_subcommand(const Match& match) {
        const std::size_t keyword = first_non_space(match.start(0), text_.size());
        const std::size_t id = match.start(1);
        if (line_start(keyword) != line_start(id) && is_subcommand(match.group(1))) return;
        after_user_id(match.end(1));
    }

    // Lines led by PASS, and the layout without USER: the line after the host
    // line (the first line, unless PARM names the host; an OPEN line, or the
    // line after a lone OPEN) holds the user id and maybe the password.
    void scan_lines(bool host_in_parm) {
        bool first = true;
        for (std::size_t start = 0; start != NPOS; start = next_line(start)) {
            const auto [word_start, word_end] = first_word(start);
            if (word_start == word_end) continue;  // blank line
            const std::string_view word = text_.substr(word_start, word_end - word_start);
            if (first) {
                first = false;
                if (host_in_parm) user_line(start);
                else if (!is_subcommand(word)) user_line(next_nonblank_line(next_line(start)));
            }
            if (word.size() == 4 && text::upper(word) == "PASS") {
                after_user_id(word_end);
            } else if (word.size() == 4 && text::upper(word) == "OPEN") {
                const std::size_t host_line = blank(word_end, line_end(word_end)) ? next_nonblank_line(next_line(start)) : start;
                if (host_line != NPOS) user_line(next_nonblank_line(next_line(host_line)));
            }
        }
    }

    std::string apply() {
        std::sort(ranges_.begin(), ranges_.end());
        std::string out;
        out.reserve(text_.size());
        std::size_t done = 0;
        for (const auto& [start, end] : ranges_) {
            if (start < done) continue;  // found twice
            out.append(text_.substr(done, start - done));
            out.append(MASK);
            done = end;
        }
        out.append(text_.substr(done));
        return out;
    }

private:
    std::size_t line_start(std::size_t pos) const {
        if (pos == 0) return 0;
        const std::size_t lf = text_.rfind('\n', pos - 1);
        return lf == NPOS ? 0 : lf + 1;
    }
    std::size_t line_end(std::size_t pos) const {
        const std::size_t lf = text_.find('\n', pos);
        return lf == NPOS ? text_.size() : lf;
    }
    // The start of the line after the one holding `pos`; NPOS when there is none.
    std::size_t next_line(std::size_t pos) const {
        const std::size_t lf = text_.find('\n', pos);
        return lf == NPOS ? NPOS : lf + 1;
    }
    std::size_t next_nonblank_line(std::size_t start) const {
        for (; start != NPOS; start = next_line(start))
            if (!blank(start, line_end(start))) return start;
        return NPOS;
    }
    std::size_t first_non_space(std::size_t from, std::size_t to) const {
        return static_cast<std::size_t>(text::ltrim(text_.substr(from, to - from)).data() - text_.data());
    }
    bool blank(std::size_t from, std::size_t to) const { return first_non_space(from, to) == to; }
    // The first word of the line that starts at `start`: [begin, end).
    std::pair<std::size_t, std::size_t> first_word(std::size_t start) const {
        const std::size_t end = line_end(start);
        const std::size_t begin = first_non_space(start, end);
        std::size_t stop = begin;
        while (stop < end) {
            std::size_t next = stop;
            if (text::is_space(text::decode_at(text_, next))) break;
            stop = next;
        }
        return {begin, stop};
    }
    // Masks the non-blank part of [from, to); whether there was one.
    bool mask_nonblank(std::size_t from, std::size_t to) {
        const std::string_view part = text::trim(text_.substr(from, to - from));
        if (part.empty()) return false;
        const auto start = static_cast<std::size_t>(part.data() - text_.data());
        ranges_.emplace_back(start, start + part.size());
        return true;
    }
    // A password line: present, not blank, not led by a subcommand.
    void password_line(std::size_t start) {
        if (start == NPOS) return;
        const auto [word_start, word_end] = first_word(start);
        if (word_start == word_end || is_subcommand(text_.substr(word_start, word_end - word_start))) return;
        mask_nonblank(start, line_end(start));
    }
    // After a user id (or PASS) ending at `id_end`: the rest of its line, else the next line.
    void after_user_id(std::size_t id_end) {
        if (!mask_nonblank(id_end, line_end(id_end))) password_line(next_line(id_end));
    }
    // A line that holds a user id as its first word, unless led by a subcommand.
    void user_line(std::size_t start) {
        if (start == NPOS) return;
        const auto [word_start, word_end] = first_word(start);
        if (word_start == word_end || is_subcommand(text_.substr(word_start, word_end - word_start))) return;
        after_user_id(word_end);
    }

    std::string_view text_;
    std::vector<std::pair<std::size_t, std::size_t>> ranges_;
};

// Whether PARM names the host: after the Language Environment options (up to
// the first "/", when there is one), its first word is no option ("(EXIT", "-d").
bool parm_names_host(const Step& step) {
    const std::string parm = _parm_text(step, " ");
    const std::size_t slash = parm.find('/');
    const std::string_view first = text::ltrim(std::string_view(parm).substr(slash == std::string::npos ? 0 : slash + 1));
    return !first.empty() && first.front() != '(' && first.front() != '-';
}

// The control text masked, given the matches of the USER pattern in it.
std::string mask_passwords(std::string_view control, const std::vector<Match>& user_matches, bool host_in_parm) {
    PasswordMasker masker(control);
    for (const Match& match : user_matches) masker.user_subcommand(match);
    masker.scan_lines(host_in_parm);
    return masker.apply();
}

}  // namespace

namespace detail {

std::string mask_ftp_passwords(std::string_view control, bool host_in_parm) {
    return mask_passwords(control, re_user().finditer(control), host_in_parm);
}

}  // namespace detail

// Notes by kind: the first OPEN, the first USER (the id alone), every
// transfer, the first mode. raw_control shows no password.
ProgramAnalysis FTPProfile::analyze(const Step& step) const {
    const std::string control = _sysin_text(step);
    std::vector<std::string> notes;
    _note_first(notes, re_open(), control, [](const Match& m) { return "OPEN " + std::string(m.group(1)); });
    // Every USER line is needed for the passwords; the first gives the note.
    const std::vector<Match> users = re_user().finditer(control);
    if (!users.empty()) notes.push_back("USER " + std::string(users.front().group(1)));
    _note_each(notes, re_transfer(), control,
               [](const Match& m) { return text::upper(m.group(1)) + " " + std::string(m.group(2)); });
    _note_first(notes, re_mode(), control, [](const Match& m) { return text::upper(m.group(1)); });
    return {.program = "FTP",
            .step_name = _step_name(step),
            .summary = _counted_summary("FTP", notes.size(), "subcommand(s)", "with no recognised SYSIN subcommands"),
            .notes = std::move(notes),
            .raw_control = control.empty() ? std::nullopt
                                           : std::optional(mask_passwords(control, users, parm_names_host(step)))};
}

}  // namespace tarnwick
