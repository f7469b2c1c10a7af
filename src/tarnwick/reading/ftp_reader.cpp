#include "tarnwick/reading/ftp_reader.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tarnwick/reading/statement_reader.hpp"
#include "tarnwick/reading/step_texts.hpp"
#include "tarnwick/support/integers.hpp"
#include "tarnwick/support/regex.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

// The subcommands of the z/OS FTP client that start or carry a login: OPEN,
// USER, PASS and ACCOUNT, and PROXY and QUOTE, which run another subcommand or
// a server command. Any leading part of such a name, down to one letter, is
// taken for it ("o", "u"), so that no abbreviation the client accepts passes
// for another subcommand.
constexpr std::string_view LOGIN_SUBCOMMANDS[] = {"ACCOUNT", "OPEN", "PASS", "PROXY", "QUOTE", "USER"};

// The subcommands that never start a login, each with the fewest leading
// letters taken for it (STATUS as STAT, DELETE as DELE, BINARY as BIN or BI).
// Apart from BI, no abbreviation shorter than three letters is taken: a word
// that names none of these nor a login subcommand is masked.
struct Subcommand {
    std::string_view name;
    std::size_t shortest;
};

constexpr Subcommand SAFE_SUBCOMMANDS[] = {
    {"!", 1}, {"?", 1}, {"APPEND", 3}, {"ASCII", 3}, {"BIG5", 3}, {"BINARY", 2},
    {"BLOCK", 3}, {"BYE", 3}, {"CD", 2}, {"CDUP", 3}, {"CLEAR", 3}, {"CLOSE", 3},
    {"COMPRESS", 3}, {"CWD", 3}, {"DEBUG", 3}, {"DELETE", 4}, {"DELIMIT", 4}, {"DIR", 3},
    {"DISCONNECT", 4}, {"DUMP", 3}, {"EBCDIC", 3}, {"EUCKANJI", 3}, {"EXIT", 3}, {"FEATURE", 3},
    {"FILE", 3}, {"GET", 3}, {"GLOB", 3}, {"HANGEUL", 3}, {"HELP", 3}, {"IBMKANJI", 3},
    {"JIS78KJ", 5}, {"JIS83KJ", 5}, {"KSC5601", 3}, {"LANGUAGE", 3}, {"LCD", 3}, {"LMKDIR", 3},
    {"LOCSITE", 5}, {"LOCSTAT", 5}, {"LPWD", 3}, {"LS", 2}, {"MDELETE", 3}, {"MGET", 3},
    {"MKDIR", 3}, {"MKFIFO", 3}, {"MKFM", 4}, {"MODE", 3}, {"MPUT", 3}, {"NOOP", 3},
    {"PASSIVE", 5}, {"PRIVATE", 3}, {"PROMPT", 4}, {"PROTECT", 4}, {"PUT", 3}, {"PWD", 3},
    {"QUIT", 3}, {"RECORD", 3}, {"REINITIALIZE", 3}, {"RENAME", 3}, {"RESTART", 3}, {"RMDIR", 3},
    {"SAFE", 3}, {"SCHINESE", 3}, {"SENDPORT", 5}, {"SENDSITE", 5}, {"SITE", 3}, {"SIZE", 4},
    {"SJISKANJI", 3}, {"SRESTART", 3}, {"STATUS", 3}, {"STREAM", 4}, {"STRUCTURE", 3}, {"SUNIQUE", 3},
    {"SYSTEM", 3}, {"TCHINESE", 3}, {"TSO", 3}, {"TYPE", 3}, {"UCS2", 3}, {"VERBOSE", 3}};

// The server commands that QUOTE may send without carrying a login.
constexpr std::string_view SAFE_SERVER_COMMANDS[] = {
    "ABOR", "ALLO", "CDUP", "CWD",  "DELE", "EPRT", "EPSV", "FEAT", "HELP", "LANG", "LIST", "MDTM",
    "MKD",  "MODE", "NLST", "NOOP", "OPTS", "PASV", "PORT", "PWD",  "QUIT", "REST", "RMD",  "RNFR",
    "RNTO", "SITE", "SIZE", "STAT", "STRU", "SYST", "TYPE", "XCUP", "XMKD", "XPWD", "XRMD"};

// Both tables are sorted, so that the names a word may abbreviate stand together.
static_assert(std::ranges::is_sorted(LOGIN_SUBCOMMANDS));
static_assert(std::ranges::is_sorted(SAFE_SUBCOMMANDS, {}, &Subcommand::name));

// The longest name of both tables.
constexpr std::size_t LONGEST_SUBCOMMAND = 12;

// A word upper-cased: in a small buffer when it is ASCII and no longer than
// `Size` bytes (the names compared with it are), else by text::upper.
template <std::size_t Size>
class UpperWord {
public:
    explicit UpperWord(std::string_view word) {
        if (word.size() <= Size && text::is_ascii(word)) {
            std::ranges::transform(word, buffer_.begin(), ascii_upper);
            view_ = std::string_view(buffer_.data(), word.size());
        } else {
            owned_ = text::upper(word);
            view_ = owned_;
        }
    }
    UpperWord(const UpperWord&) = delete;
    UpperWord& operator=(const UpperWord&) = delete;

    std::string_view view() const { return view_; }

private:
    static char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

    std::array<char, Size> buffer_{};
    std::string owned_;
    std::string_view view_;
};

// A table sorted by name (`name` of an entry), with where the names that
// begin with each byte stand, so that a lookup compares only those.
template <class Table, class Name>
class ByFirstByte {
public:
    constexpr ByFirstByte(const Table& table, Name name) : table_(table), name_(name) {
        std::size_t entry = 0;
        for (std::size_t byte = 0; byte < starts_.size(); ++byte) {
            while (entry < std::size(table) && first_byte(table[entry]) < byte) ++entry;
            starts_[byte] = static_cast<std::uint16_t>(entry);
        }
    }

    // The entries whose name begins with `word` (not empty), in order.
    auto beginning(std::string_view word) const {
        const auto same_first_byte = beginning_with(word.front());
        const auto first = std::ranges::lower_bound(same_first_byte, word, {}, name_);
        const auto last = std::find_if(first, same_first_byte.end(), [&](const auto& entry) {
            return !std::string_view(std::invoke(name_, entry)).starts_with(word);
        });
        return std::ranges::subrange(first, last);
    }
    // Whether an entry is named `word` (not empty).
    bool holds(std::string_view word) const {
        return std::ranges::binary_search(beginning_with(word.front()), word, {}, name_);
    }

private:
    constexpr std::size_t first_byte(const auto& entry) const {
        return static_cast<unsigned char>(std::string_view(std::invoke(name_, entry)).front());
    }
    auto beginning_with(char c) const {
        const auto byte = static_cast<unsigned char>(c);
        return std::ranges::subrange(std::begin(table_) + starts_[byte], std::begin(table_) + starts_[byte + 1]);
    }

    const Table& table_;
    Name name_;
    std::array<std::uint16_t, 257> starts_{};  // the entries beginning with byte b: from starts_[b] up to starts_[b + 1]
};

// The subcommand that a word names, whole or abbreviated, in any letter case;
// "" when it names none, or when it may name two login subcommands ("P":
// PASS or PROXY). A login subcommand wins over any other it may abbreviate.
std::string_view subcommand_named(std::string_view word) {
    if (word.empty() || (word.size() > LONGEST_SUBCOMMAND && text::is_ascii(word))) return {};
    const UpperWord<LONGEST_SUBCOMMAND> upper(word);  // "ſite" upper-cases to SITE
    static constexpr ByFirstByte LOGINS(LOGIN_SUBCOMMANDS, std::identity());
    static constexpr ByFirstByte SAFE(SAFE_SUBCOMMANDS, &Subcommand::name);
    const auto logins = LOGINS.beginning(upper.view());
    if (!logins.empty()) return logins.size() == 1 ? logins.front() : std::string_view();
    for (const auto& [name, shortest] : SAFE.beginning(upper.view()))
        if (upper.view().size() >= shortest) return name;
    return {};
}

bool is_transfer(std::string_view subcommand) {
    return subcommand == "GET" || subcommand == "PUT" || subcommand == "MGET" || subcommand == "MPUT";
}

// The first word of a text and the rest of the text after it.
using Words = std::pair<std::string_view, std::string_view>;

// The first word of `s` and the rest of `s` after it.
Words first_word(std::string_view s) {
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
    if (line.find(';') == std::string_view::npos) return line;
    for (std::size_t pos = 0;;) {
        const auto [word, rest] = first_word(line.substr(pos));
        if (word.empty()) return line;
        if (word.front() == ';') return line.substr(0, static_cast<std::size_t>(word.data() - line.data()));
        pos = static_cast<std::size_t>(rest.data() - line.data());
    }
}

// A TSO command record without its comments: TSO drops each "/*" up to its
// "*/" (or to the end of the record) outside apostrophes, as a blank. The
// record itself when it holds no "/*", else the record built in `kept`.
std::string_view without_tso_comments(std::string_view record, std::string& kept) {
    if (record.find("/*") == std::string_view::npos) return record;
    kept.clear();
    kept.reserve(record.size());
    bool quoted = false;
    for (std::size_t i = 0; i < record.size(); ++i) {
        if (record[i] == '\'') quoted = !quoted;
        if (quoted || !record.substr(i).starts_with("/*")) {
            kept += record[i];
            continue;
        }
        const std::size_t end = record.find("*/", i + 2);
        if (end == std::string_view::npos) break;
        kept += ' ';
        i = end + 1;
    }
    return kept;
}

// A TSO command whose last record ends with a continuation mark goes on in the next record.
bool continues(std::string_view record) {
    const std::string_view trimmed = text::rtrim(record);
    return trimmed.ends_with('-') || trimmed.ends_with('+');
}

// The TSO commands that run no other command nor program (the data set,
// session and job commands, the access method services and RACF commands,
// the z/OS UNIX file copies and the DFSMShsm user commands), by the names and
// abbreviations TSO takes. OSHELL and BPXBATCH run shell commands.
bool runs_nothing(std::string_view name) {
    static constexpr std::string_view NAMES[] = {
        "ADDGROUP", "ADDSD", "ADDUSER", "AG", "AD", "AU", "ALD", "ALG", "ALTDSD", "ALTER", "ALTGROUP", "ALTLIB",
        "ALTUSER", "ALU", "ATTR", "ATTRIB", "CO", "CONNECT", "DD", "DEF", "DEFINE", "DEL", "DELDSD", "DELETE",
        "DELGROUP", "DELUSER", "DG", "DU", "END", "EXPORT", "FREE", "H", "HELP", "IMPORT", "LD", "LG", "LISTA",
        "LISTALC", "LISTB", "LISTBC", "LISTC", "LISTCAT", "LISTD", "LISTDS", "LISTDSD", "LISTGRP", "LISTUSER", "LU",
        "OUT", "OUTPUT", "PE", "PERMIT", "PR", "PRINT", "PRINTDS", "PROF", "PROFILE", "PROT", "PROTECT", "RALT",
        "RALTER", "RDEF", "RDEFINE", "RDEL", "RDELETE", "RE", "REMOVE", "REN", "RENAME", "REPRO", "RL", "RLIST", "SE",
        "SEND", "SETR", "SETROPTS", "SR", "SEARCH", "ST", "STATUS", "SUB", "SUBMIT", "TERM", "TERMINAL", "TIME",
        "TRANSMIT", "VERIFY", "XMIT", "RECEIVE", "OCOPY", "OGET", "OGETX", "OPUT", "OPUTX", "HALTERDS", "HBACKDS",
        "HBDELETE", "HCANCEL", "HDELETE", "HLIST", "HMIGRATE", "HQUERY", "HRECALL", "HRECOVER"};
    static constexpr auto SORTED = [] {
        std::array<std::string_view, std::size(NAMES)> names{};
        std::ranges::copy(NAMES, names.begin());
        std::ranges::sort(names);
        return names;
    }();
    static constexpr ByFirstByte INDEX(SORTED, std::identity());
    return name.empty() || name.starts_with("ALLOC") || INDEX.holds(name);
}

// A TSO command (or DSN subcommand) and its name upper-cased, read once for
// every question asked of it.
struct TsoCommand {
    explicit TsoCommand(std::string_view command) : TsoCommand(command, first_word(command).first) {}
    // `name_as_written`: the first word of `command`.
    TsoCommand(std::string_view command, std::string_view name_as_written)
        : text(command), name(text::upper(name_as_written)), runs_nothing_else(runs_nothing(name)) {}

    std::string_view text;
    std::string name;
    bool runs_nothing_else;  // runs_nothing(name)
};

// The TSO command CALL of a load module and its parameter string: group 1 the
// module in apostrophes, else group 2 the bare module; group 3 the parameters
// between apostrophes ('' stands for one).
const Regex& re_call_with_parameters() {
    static const Regex re(R"(^\s*CALL\s+(?:'([^']*)'|([^\s']+))(?:\s*'((?:[^']|'')*)')?)", Regex::IGNORECASE);
    return re;
}

// A name directly inside parentheses; group 1 is the name.
const Regex& re_member() {
    static const Regex re("\\(([A-Za-z0-9@#$]+)\\)");
    return re;
}

// Whether a name is a member name: one to eight characters, the first no digit.
bool is_member_name(std::string_view name) {
    return !name.empty() && name.size() <= 8 && !(name.front() >= '0' && name.front() <= '9');
}

bool is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '@' || c == '#' ||
           c == '$';
}

// The whole text is name characters, one at least; nothing else (a trailing
// line feed included).
bool is_simple_name(std::string_view s) { return !s.empty() && std::all_of(s.begin(), s.end(), is_name_char); }

// The module that a match of re_call_with_parameters runs.
std::optional<std::string> called_module(const Match& call) {
    return detail::_resolve_call_target(call.matched(1) ? call.group(1) : call.group(2));
}

// The program of DSN's RUN subcommand: group 1 the name in PROGRAM(...).
const Regex& re_run_program() {
    static const Regex re(R"(\bPROG(?:RAM)?\s*\(\s*([^\s)]*)\s*\))", Regex::IGNORECASE);
    return re;
}

// Whether a named program is known not to be the FTP client: no symbol in its name.
bool names_another_program(std::optional<std::string> program) {
    return program && !program->empty() && *program != "FTP" && program->find('&') == std::string::npos;
}

// Whether a TSO command is shown harmless: it cannot start the FTP client.
// Those that run nothing else are; so are DSN (with its subcommands and the
// DB2 commands it passes on, "-DISPLAY ..."), RUN and CALL of a named program
// other than the client. Any other command may run any command, FTP too: WHEN,
// ISPSTART, TSOEXEC, EXEC, a CLIST or REXX exec, a name holding a symbol.
bool shown_harmless(const TsoCommand& command) {
    static const std::string_view DSN_COMMANDS[] = {"ABEND", "BIND", "DCLGEN", "DSN", "REBIND"};
    const std::string& name = command.name;
    if (command.runs_nothing_else || (name.size() > 1 && name.front() == '-') ||
        std::find(std::begin(DSN_COMMANDS), std::end(DSN_COMMANDS), name) != std::end(DSN_COMMANDS))
        return true;
    if (name == "RUN") {
        const std::string upper = text::upper(command.text);
        const auto program = re_run_program().search(upper);
        return program && names_another_program(std::string(program->group(1)));
    }
    if (name == "CALL") {
        const auto call = re_call_with_parameters().match(command.text);
        return call && names_another_program(called_module(*call));
    }
    return false;
}

// A part of a line: its first byte and the byte after its end.
using Span = std::pair<std::size_t, std::size_t>;

// Whether `name` (name characters) names a keyword that sets a password or
// a password phrase (RACF's PASSWORD and PHRASE), by any leading part of two
// letters or more, in any letter case: RACF takes every abbreviation that no
// other keyword of its command shares, and which those are depends on the
// command.
bool sets_a_password(std::string_view name) {
    static constexpr std::string_view KEYWORDS[] = {"PASSWORD", "PHRASE"};
    return name.size() >= 2 && std::any_of(std::begin(KEYWORDS), std::end(KEYWORDS), [name](std::string_view keyword) {
               return name.size() <= keyword.size() && text::starts_with_ci_ascii(name, keyword.substr(0, name.size()));
           });
}

// Whether a word of the record that sets a password stands before a "("
// (blanks and tabs between): where none does, the record holds no such value.
bool names_a_password_keyword(std::string_view record) {
    for (std::size_t paren = record.find('('); paren != std::string_view::npos; paren = record.find('(', paren + 1)) {
        std::size_t end = paren;
        while (end > 0 && (record[end - 1] == ' ' || record[end - 1] == '\t')) --end;
        std::size_t begin = end;
        while (begin > 0 && is_name_char(record[begin - 1])) --begin;
        if (sets_a_password(record.substr(begin, end - begin))) return true;
    }
    return false;
}

// The end of a keyword's value that starts at `from` (after its "("): its
// closing parenthesis, apostrophes and nested parentheses respected; npos
// when the record ends first.
std::size_t value_end(std::string_view record, std::size_t from) {
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = from; i < record.size(); ++i) {
        const char c = record[i];
        if (c == '\'') quoted = !quoted;
        else if (quoted) continue;
        else if (c == '(') ++depth;
        else if (c == ')' && depth-- == 0) return i;
    }
    return std::string_view::npos;
}

// The values of the keywords of a TSO command record that set a password or a
// phrase (PASSWORD(...), PHRASE('...') and their abbreviations, whatever the
// command), as parts of the record between the parentheses. `continued`: the
// record goes on with a value that the record before left open. `open` tells
// that the record leaves one open (to its end).
struct PasswordValues {
    std::vector<Span> spans;
    bool open = false;
};
PasswordValues password_values(std::string_view record, bool continued) {
    PasswordValues values;
    if (!continued && !names_a_password_keyword(record)) return values;
    const std::size_t last = text::rtrim(record).size();
    const auto take = [&](std::size_t from) {
        const std::size_t end = value_end(record, from);
        const std::size_t stop = end == std::string_view::npos ? last : end;
        if (from < stop && !text::trim(record.substr(from, stop - from)).empty()) values.spans.emplace_back(from, stop);
        values.open = end == std::string_view::npos;
        return end == std::string_view::npos ? record.size() : end + 1;
    };
    std::size_t pos = continued ? take(0) : 0;
    while (pos < record.size()) {
        if (!is_name_char(record[pos]) || (pos > 0 && is_name_char(record[pos - 1]))) {
            ++pos;
            continue;
        }
        std::size_t end = pos;
        while (end < record.size() && is_name_char(record[end])) ++end;
        const std::size_t paren = record.find_first_not_of(" \t", end);
        if (paren != std::string_view::npos && record[paren] == '(' && sets_a_password(record.substr(pos, end - pos)))
            end = take(paren + 1);
        pos = end;
    }
    return values;
}

// A TSO command with the values of its keywords that set a password masked.
std::string with_passwords_masked(std::string_view command) {
    std::string masked;
    std::size_t done = 0;
    for (const auto& [begin, end] : detail::password_parts(command)) {
        masked.append(command.substr(done, begin - done)).append(MASK);
        done = end;
    }
    return masked.append(command.substr(done));
}

// Whether a TSO command may leave the client without the step's INPUT DD, so
// that it reads SYSTSIN: FREE or ALLOCATE naming INPUT (or FREE ALL), and any
// command that runs other code (CALL, EXEC, a CLIST, DSN, a name not known
// here). Only commands known to leave the DD alone are passed over.
bool may_free_input(const TsoCommand& command) {
    const std::string& name = command.name;
    if (name == "FREE" || name.starts_with("ALLOC")) {
        const std::string upper = text::upper(first_word(command.text).second);
        return upper.find("INPUT") != std::string::npos || first_word(upper).first == "ALL";
    }
    return !command.runs_nothing_else;
}

// The parameters of the FTP client when the command starts it (see detail::ftp_parameters).
std::optional<std::string> client_parameters(const TsoCommand& command) {
    if (command.name == "FTP") {
        const auto words = text::split_words(command.text, 1);
        return std::string(words.size() > 1 ? words[1] : std::string_view());
    }
    if (command.name != "CALL") return std::nullopt;  // what the pattern below needs first
    const auto call = re_call_with_parameters().match(command.text);
    if (!call) return std::nullopt;
    if (called_module(*call) != "FTP") return std::nullopt;
    return std::string(call->group(3));
}

// What the next line may be read as: a TSO command (the client is not
// running), the reply RECEIVE prompts for (its restore parameters), a line
// of a DSN session (from DSN to its END every line is DSN's: one DSN does not
// know it rejects, and only RUN runs a program), the further records of a
// continued TSO command or DSN subcommand (one that may start the client, one
// after which DSN reads, or another), the host, the user line, the password line,
// a subcommand, or the operands a lone transfer subcommand asks for. LOGIN is
// what follows a connection: the user line, or, since a NETRC data set (the
// step's NETRC DD, or the user's own, which the job does not show) may give
// the user id alone, the password line; it is never a reading of its own (see
// FtpReader::add).
enum class Expect {
    TSO, RECEIVE_REPLY, DSN, TSO_CONTINUED, FTP_CONTINUED, DSN_CONTINUED, HOST, LOGIN, USER_LINE, PASSWORD_LINE,
    COMMANDS, OPERANDS
};
// How many kinds Expect has (OPERANDS is the last).
constexpr std::size_t EXPECT_KINDS = static_cast<std::size_t>(Expect::OPERANDS) + 1;
static_assert(EXPECT_KINDS <= 16);

// What a line may be read as: each kind once, in the order first added.
class Readings {
public:
    void add(Expect expect) {
        const auto bit = static_cast<std::uint16_t>(1U << static_cast<unsigned>(expect));
        if (held_ & bit) return;
        held_ |= bit;
        kinds_[size_++] = expect;
    }
    void clear() {
        size_ = 0;
        held_ = 0;
    }
    std::size_t size() const { return size_; }
    Expect operator[](std::size_t i) const { return kinds_[i]; }
    const Expect* begin() const { return kinds_.data(); }
    const Expect* end() const { return kinds_.data() + size_; }

private:
    std::array<Expect, EXPECT_KINDS> kinds_{};
    std::size_t size_ = 0;
    std::uint16_t held_ = 0;  // bit k: kind k is held
};

// What the first line after the client is started may be: the host when the
// client was not given one, the login when it was, both when that is unknown.
std::span<const Expect> connection(std::optional<bool> host_named) {
    static constexpr Expect HOST_AND_LOGIN[] = {Expect::HOST, Expect::LOGIN};
    if (host_named == true) return std::span(HOST_AND_LOGIN).subspan(1);
    if (host_named == false) return std::span(HOST_AND_LOGIN).first(1);
    return HOST_AND_LOGIN;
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


// The line being read, and the facts about it that its readings ask for,
// each worked out at the first asking: a line is read several ways at once,
// and the readings ask the same questions of it.
class LineFacts {
public:
    // Starts on `line`; `password_value_continues`: the line goes on with a
    // password value that the line before left open.
    void start(std::string_view line, bool password_value_continues) {
        text_ = line;
        password_value_continues_ = password_value_continues;
        end_.reset();
        uncommented_.reset();
        words_.reset();
        uncommented_words_.reset();
        command_.reset();
        passwords_.reset();
    }

    // Whether the line holds only white space.
    bool blank() { return words().first.empty(); }
    // The byte after the line's last non-blank character.
    std::size_t end() {
        if (!end_) end_ = text::rtrim(text_).size();
        return *end_;
    }
    // The line before its comment (without_comment).
    std::string_view uncommented() {
        if (!uncommented_) uncommented_ = without_comment(text_);
        return *uncommented_;
    }
    // The first word of the whole line, and the rest of the line.
    const Words& words() {
        if (!words_) words_ = first_word(text_);
        return *words_;
    }
    // The first word of the line before its comment, and the rest of that part.
    const Words& uncommented_words() {
        if (uncommented().size() == text_.size()) return words();
        if (!uncommented_words_) uncommented_words_ = first_word(uncommented());
        return *uncommented_words_;
    }
    // The line read as a TSO record: the command it holds without its comments.
    const TsoCommand& tso_command() {
        if (command_) return *command_;
        const std::string_view record = without_tso_comments(text_, record_);
        if (record.data() == text_.data()) command_.emplace(record, words().first);  // the record is the line
        else command_.emplace(record);
        return *command_;
    }
    // The values of the password keywords on the line read as a TSO record.
    const PasswordValues& tso_passwords() {
        if (!passwords_) passwords_ = password_values(text_, password_value_continues_);
        return *passwords_;
    }

private:
    std::string_view text_;
    bool password_value_continues_ = false;
    std::optional<std::size_t> end_;
    std::optional<std::string_view> uncommented_;
    std::optional<Words> words_, uncommented_words_;
    std::string record_;  // the TSO record, where dropping its comments changed the line
    std::optional<TsoCommand> command_;
    std::optional<PasswordValues> passwords_;
};

// Reads an FTP input line by line and records where its passwords are. Where
// a line can be read several ways, every reading goes on (a set of what the
// next line may be, each kind once). A line is shown only as far as every
// reading shows it: a reading shows a line only where it knows that no login
// prompt can be pending and the line is a subcommand that never starts one
// (or the host, the user id, a port, a TSO command); everything else is
// masked. A subcommand hidden this way is a small loss, a password shown is
// not. The notes come from the first reading (the one the layout most likely
// means), less anything that another reading masks.
class FtpReader {
public:
    // `start`: what the first line may be, the likely reading first.
    // `input_dd`: under TSO, the step has an INPUT DD, which the client reads
    // in place of SYSTSIN unless a command may have freed it.
    FtpReader(std::string_view text, std::span<const Expect> start, bool under_tso, bool input_dd = false)
        : text_(text), under_tso_(under_tso), input_dd_(input_dd) {
        for (const Expect expect : start) add(readings_, expect);
    }

    // Under TSO, the command that runs before SYSTSIN is read (the PARM
    // command): none when it cannot be known, so that it may be any command,
    // FTP with or without a host too.
    void start_with_command(std::optional<std::string_view> command) {
        readings_.clear();
        if (command) {
            std::string kept;
            tso_command(TsoCommand(without_tso_comments(*command, kept)), readings_);
            return;
        }
        input_may_be_gone_ = true;
        add(readings_, Expect::TSO);
        start_client(std::nullopt, readings_);
    }

    detail::FtpInput run() {
        detail::FtpInput input;
        input.masked.reserve(text_.size());
        input.commands.reserve(text_.size());
        const std::vector<std::string_view> lines = text::split_records(text_);
        std::size_t done = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string_view line = lines[i];
            const bool command = read(line);
            if (i) input.commands += '\n';
            if (command && masked_.empty()) input.commands += line;
            drop_masked(host_, line);
            drop_masked(user_, line);
            if (login_line_ && !line_.blank())
                input.login_lines.push_back({.begin = offset(line), .end = offset(line) + line.size()});
            if (masked_.empty()) continue;
            ++input.masked_lines;
            for (const auto& [start, end] : join_masked_parts()) {
                input.masked.append(text_.substr(done, offset(line) + start - done));
                input.masked.append(MASK);
                done = offset(line) + end;
                input.masked_parts.push_back({.begin = offset(line) + start, .end = done});
            }
        }
        input.masked.append(text_.substr(done));
        input.host = host_;
        input.user = user_;
        return input;
    }

    // Whether a reading may have started the client.
    bool client_may_start() const { return client_may_start_; }

private:
    // Reads one line in every reading; true when the first reading takes it
    // for a subcommand line or its operands.
    bool read(std::string_view line) {
        masked_.clear();
        line_.start(line, std::exchange(password_value_open_, false));
        host_line_only_ = std::all_of(readings_.begin(), readings_.end(), [](Expect e) { return e == Expect::HOST; });
        login_line_ = std::any_of(readings_.begin(), readings_.end(), [](Expect e) {
            return e == Expect::HOST || e == Expect::USER_LINE || e == Expect::PASSWORD_LINE;
        });
        next_.clear();
        bool command = false;
        for (std::size_t r = 0; r < readings_.size(); ++r) {
            primary_ = r == 0;
            const bool taken = read_as(readings_[r], line, next_);
            if (primary_) command = taken;
        }
        std::swap(readings_, next_);
        return command;
    }

    // Adds a reading of the next line, once of each kind; LOGIN adds the
    // user line and the password line.
    static void add(Readings& next, Expect expect) {
        if (expect == Expect::LOGIN) {
            next.add(Expect::USER_LINE);
            next.add(Expect::PASSWORD_LINE);
            return;
        }
        next.add(expect);
    }

    // Reads `line` as `expect` says; adds what the next line may be.
    bool read_as(Expect expect, std::string_view line, Readings& next) {
        switch (expect) {
            case Expect::TSO:
            case Expect::RECEIVE_REPLY:
            case Expect::DSN:
            case Expect::TSO_CONTINUED:
            case Expect::FTP_CONTINUED:
            case Expect::DSN_CONTINUED: tso_record(expect, line, next); return false;
            case Expect::USER_LINE:
            case Expect::PASSWORD_LINE: prompt_line(expect, line, next); return false;
            default: break;
        }
        const auto [word, rest] = line_.uncommented_words();
        if (word.empty()) {
            add(next, expect);  // a comment line is not read at all
            return false;
        }
        switch (expect) {
            case Expect::HOST: return host_line(word, rest, line, next);
            case Expect::OPERANDS: add(next, Expect::COMMANDS); return true;
            default: return subcommand_line(word, rest, line, next);
        }
    }

    // ---- TSO ----------------------------------------------------------------

    // A record that TSO or DSN reads: the values of the keywords that set a
    // password are masked, whatever the command; the record is read without
    // its comments.
    void tso_record(Expect expect, std::string_view line, Readings& next) {
        const PasswordValues& values = line_.tso_passwords();
        for (const auto& [start, end] : values.spans) mask(start, end);
        if (values.open && continues(line)) password_value_open_ = true;
        const TsoCommand& record = line_.tso_command();
        switch (expect) {
            case Expect::TSO:
                if (continues(record.text)) {
                    // Whether the command may free INPUT is told by its name, on its first record.
                    if (may_free_input(record)) input_may_be_gone_ = true;
                    add(next, continued(record, false));
                } else {
                    tso_command(record, next);
                }
                break;
            case Expect::DSN:
                if (continues(record.text)) add(next, continued(record, true));
                else dsn_subcommand(record, next);
                break;
            case Expect::RECEIVE_REPLY: add(next, Expect::TSO); break;
            default: continued_command(expect, record, next);
        }
    }
    // A TSO command: FTP (or CALL of the client) starts the client; DSN
    // starts a session, which reads the lines after it; a command whose name
    // holds a symbol may be FTP, or another command.
    void tso_command(const TsoCommand& command, Readings& next) {
        if (const auto parameters = client_parameters(command)) {
            start_client(detail::ftp_names_host(*parameters), next);
            return;
        }
        if (may_free_input(command)) input_may_be_gone_ = true;
        if (command.name == "DSN") {
            add(next, Expect::DSN);
            return;
        }
        // RECEIVE always prompts for its restore parameters, which TSO reads from the next line.
        add(next, command.name == "RECEIVE" ? Expect::RECEIVE_REPLY : Expect::TSO);
        if (!shown_harmless(command)) start_client(std::nullopt, next);
    }
    // A line of a DSN session: END ends it, and TSO reads its commands again;
    // RUN runs a program, which may be the client unless it names another;
    // DSN rejects any other line it does not know, and reads on.
    void dsn_subcommand(const TsoCommand& subcommand, Readings& next) {
        if (subcommand.name == "END") {
            add(next, Expect::TSO);
            return;
        }
        add(next, Expect::DSN);
        if (subcommand.name != "RUN") return;
        input_may_be_gone_ = true;  // the program run may free the INPUT DD
        if (!shown_harmless(subcommand)) start_client(std::nullopt, next);
    }
    // How the further records of a continued TSO command (or, in a DSN
    // session, of a DSN subcommand) are read: as a command that may start
    // the client when its name, on its first record, is FTP or CALL (the
    // module may be on a later record) or the record does not show it
    // harmless (in a session, only RUN may run a program; TSO's reading,
    // which shows less, is then taken after it); as one after which DSN reads
    // (DSN, or a subcommand of its session); else as one after which TSO
    // reads.
    static Expect continued(const TsoCommand& command, bool in_session) {
        const std::string& name = command.name;
        const bool may_start = in_session ? name == "RUN" && !shown_harmless(command)
                                          : name == "FTP" || name == "CALL" || !shown_harmless(command);
        if (may_start) return Expect::FTP_CONTINUED;
        return in_session || name == "DSN" ? Expect::DSN_CONTINUED : Expect::TSO_CONTINUED;
    }
    // A further record of a continued command; after its last record, the
    // client may run, its host given or not, or TSO (or DSN) reads its next
    // command.
    void continued_command(Expect expect, const TsoCommand& record, Readings& next) {
        if (continues(record.text)) {
            add(next, expect);
            return;
        }
        if (expect == Expect::DSN_CONTINUED) {
            add(next, Expect::DSN);
            return;
        }
        if (may_free_input(record)) input_may_be_gone_ = true;
        add(next, Expect::TSO);
        if (expect == Expect::FTP_CONTINUED) start_client(std::nullopt, next);
    }
    // The client starts: it reads INPUT when the step has that DD (TSO then
    // reads its next command), SYSTSIN when it has none or a command may have
    // freed it.
    void start_client(std::optional<bool> host_named, Readings& next) {
        client_may_start_ = true;
        if (input_dd_) add(next, Expect::TSO);
        if (!input_dd_ || input_may_be_gone_)
            for (const Expect expect : connection(host_named)) add(next, expect);
    }

    // ---- the client's input -------------------------------------------------

    // A line read at a pending user or password prompt. A blank one leaves
    // the value to NETRC, or the client asks for the password next. A line
    // that holds a comment (";" beginning a word) is read both ways: as the
    // value, the whole line, whatever it starts with; and without its comment,
    // the likely reading, after which a comment line leaves the prompt
    // pending for the next line.
    void prompt_line(Expect expect, std::string_view line, Readings& next) {
        if (line_.blank()) {
            add(next, Expect::COMMANDS);
            add(next, Expect::PASSWORD_LINE);
            return;
        }
        if (line_.uncommented().size() == line.size()) {
            login_line(expect, line_.words(), line, next);
            return;
        }
        const Words& uncommented = line_.uncommented_words();
        if (uncommented.first.empty()) add(next, expect);
        else login_line(expect, uncommented, line, next);
        const bool primary = std::exchange(primary_, false);
        login_line(expect, line_.words(), line, next);
        primary_ = primary;
    }

    // "host [port]": the host is shown, and a port of digits when every
    // reading takes the line for the host line (another may take the digits
    // for a password); anything else on the line is masked. The host line is
    // the host whatever it spells (a host named SITE, PROXY or APP): one that
    // spells a subcommand is read as that subcommand too, the likely reading,
    // which alone says what its line shows (no login is pending at a host
    // line).
    bool host_line(std::string_view word, std::string_view rest, std::string_view line, Readings& next) {
        add(next, Expect::LOGIN);
        if (!subcommand_of(word).empty()) return subcommand_line(word, rest, line, next);
        remember(host_, word);
        if (host_line_only_) after_port(rest, line);
        else mask_to_end(rest, line);
        return false;
    }

    // "userid [password [account]]", or the password, whatever the words
    // spell; a line that spells a subcommand may be that subcommand too (a
    // NETRC data set may have given the whole login). `value`: the first
    // word of the part of `line` read, and the rest of that part.
    void login_line(Expect expect, const Words& value, std::string_view line, Readings& next) {
        const auto [word, rest] = value;
        if (expect == Expect::USER_LINE) {
            remember(user_, word);
            add(next, mask_to_end(rest, line, false) ? Expect::COMMANDS : Expect::PASSWORD_LINE);
        } else {
            mask_to_end(line, line, false);
            add(next, Expect::COMMANDS);
        }
        if (subcommand_of(word).empty()) return;
        const bool primary = std::exchange(primary_, false);
        subcommand_line(word, rest, line, next);
        primary_ = primary;
    }

    // A line read as a subcommand; true when it is one (its line may still be
    // masked in part). A word that names no subcommand is masked with its
    // line: the client rejects it and reads the next line as a subcommand.
    bool subcommand_line(std::string_view word, std::string_view operands, std::string_view line,
                         Readings& next) {
        const std::string_view subcommand = subcommand_of(word);
        if (!subcommand.empty()) return named_subcommand(subcommand, operands, line, next, false);
        unknown_line(line, next);
        return false;
    }
    void unknown_line(std::string_view line, Readings& next) {
        mask_to_end(line, line);
        add(next, Expect::COMMANDS);
    }

    bool named_subcommand(std::string_view subcommand, std::string_view operands, std::string_view line,
                          Readings& next, bool proxied) {
        if (std::find(std::begin(LOGIN_SUBCOMMANDS), std::end(LOGIN_SUBCOMMANDS), subcommand) !=
            std::end(LOGIN_SUBCOMMANDS))
            login_line_ = true;
        if (subcommand == "OPEN") {
            open(operands, line, next, proxied);
        } else if (subcommand == "USER") {
            user(operands, line, next);
        } else if (subcommand == "PASS" || subcommand == "ACCOUNT") {
            add(next, mask_to_end(operands, line) ? Expect::COMMANDS : Expect::PASSWORD_LINE);
        } else if (subcommand == "PROXY") {  // PROXY runs a subcommand on a second connection
            const auto [word, rest] = first_word(operands);
            const std::string_view proxied_subcommand = proxied ? std::string_view() : subcommand_of(word);
            if (!proxied_subcommand.empty()) return named_subcommand(proxied_subcommand, rest, line, next, true);
            unknown_line(line, next);
            return false;
        } else if (subcommand == "QUOTE") {
            quote(operands, line, next);
        } else if (under_tso_ && (subcommand == "QUIT" || subcommand == "BYE")) {
            add(next, Expect::TSO);  // the client ends, and TSO reads its own commands again
        } else {
            add(next, is_transfer(subcommand) && holds_no_value(operands) ? Expect::OPERANDS : Expect::COMMANDS);
        }
        return true;
    }

    // OPEN host [port]: the login follows; without a host, the host line.
    void open(std::string_view operands, std::string_view line, Readings& next, bool proxied) {
        const auto [host, rest] = first_word(operands);
        if (holds_no_value(host)) {
            add(next, Expect::HOST);
            return;
        }
        if (!proxied) remember(host_, host);
        after_port(rest, line);
        add(next, Expect::LOGIN);
    }
    // USER id [password [account]]: without an id, the next line is the user
    // line; without a password, the password line.
    void user(std::string_view operands, std::string_view line, Readings& next) {
        const auto [id, rest] = first_word(operands);
        if (holds_no_value(id)) {
            add(next, Expect::USER_LINE);
            return;
        }
        remember(user_, id);
        add(next, mask_to_end(rest, line) ? Expect::COMMANDS : Expect::PASSWORD_LINE);
    }
    // QUOTE sends a server command: USER shows the user id alone, PASS and
    // ACCT nothing after them; one not known to carry no login is masked, and
    // QUOTE alone may read the command from the next line.
    void quote(std::string_view operands, std::string_view line, Readings& next) {
        const auto [command, rest] = first_word(operands);
        const std::string upper = text::upper(command);
        if (upper == "USER") {
            const auto [id, secret] = first_word(rest);
            if (!holds_no_value(id)) remember(user_, id);
            mask_to_end(secret, line);
            add(next, Expect::COMMANDS);
        } else if (holds_no_value(command) || upper == "PASS" || upper == "ACCT") {
            add(next, mask_to_end(upper == "PASS" || upper == "ACCT" ? rest : operands, line) ? Expect::COMMANDS
                                                                                               : Expect::PASSWORD_LINE);
        } else {
            if (std::find(std::begin(SAFE_SERVER_COMMANDS), std::end(SAFE_SERVER_COMMANDS), upper) ==
                std::end(SAFE_SERVER_COMMANDS))
                mask_to_end(operands, line);
            add(next, Expect::COMMANDS);
        }
    }

    // Shows a port of digits at the start of `rest`; masks what follows.
    void after_port(std::string_view rest, std::string_view line) {
        const auto [port, after] = first_word(rest);
        mask_to_end(all_digits(port) ? after : rest, line);
    }

    std::size_t offset(std::string_view part) const { return static_cast<std::size_t>(part.data() - text_.data()); }

    // subcommand_named of a word of the text, kept for the word last asked
    // about: each reading of a line asks about the same first word.
    std::string_view subcommand_of(std::string_view word) {
        if (word.data() != named_word_.data() || word.size() != named_word_.size()) {
            named_word_ = word;
            named_ = subcommand_named(word);
        }
        return named_;
    }

    // The first reading's first host and user id, kept as views into the text.
    void remember(std::string_view& first, std::string_view value) const {
        if (primary_ && first.empty()) first = value;
    }
    // Forgets a value on `line` that some reading masks there (a later one may take its place).
    void drop_masked(std::string_view& value, std::string_view line) const {
        if (value.empty() || value.data() < line.data() || value.data() >= line.data() + line.size()) return;
        const std::size_t start = static_cast<std::size_t>(value.data() - line.data());
        for (const auto& [from, to] : masked_)
            if (from < start + value.size() && start < to) value = {};
    }

    // Masks `part` (a view into `line`, the line being read) from its first
    // non-blank character to the last non-blank character of the line, unless
    // it holds no value (is blank, or, where `comments` are read, a comment).
    bool mask_to_end(std::string_view part, std::string_view line, bool comments = true) {
        const std::string_view value = text::ltrim(part);
        if (comments ? holds_no_value(value) : value.empty()) return false;
        mask(static_cast<std::size_t>(value.data() - line.data()), line_.end());
        return true;
    }
    // Masks the part of the line being read from byte `start` up to `end`.
    void mask(std::size_t start, std::size_t end) { masked_.emplace_back(start, end); }
    // What every reading masks of the line being read, in order, the parts
    // that overlap or touch joined (in place).
    const std::vector<Span>& join_masked_parts() {
        std::sort(masked_.begin(), masked_.end());
        std::size_t joined = 0;
        for (const Span& part : masked_) {
            if (joined > 0 && part.first <= masked_[joined - 1].second)
                masked_[joined - 1].second = std::max(masked_[joined - 1].second, part.second);
            else
                masked_[joined++] = part;
        }
        masked_.resize(joined);
        return masked_;
    }

    std::string_view text_;
    Readings readings_;
    Readings next_;  // what the line after the one being read may be
    LineFacts line_;  // the line being read
    bool under_tso_;
    bool input_dd_;
    bool input_may_be_gone_ = false;  // a TSO command may have freed the INPUT DD
    bool client_may_start_ = false;   // a TSO command may have started the client
    bool host_line_only_ = false;     // every reading takes the line being read for the host line
    bool login_line_ = false;         // a reading takes the line being read for a line of a login
    bool primary_ = true;
    std::vector<Span> masked_;               // the parts of the line being read that some reading masks
    bool password_value_open_ = false;       // the line being read leaves a password value open
    std::string_view host_, user_;
    std::string_view named_word_, named_;  // the word subcommand_of last read, and its subcommand
};

// Written text may stand anywhere in the client's input, or be read by TSO:
// its first line may be a TSO command, the host line, a login line or a
// subcommand.
constexpr std::array<Expect, 4> ANYWHERE = {Expect::TSO, Expect::HOST, Expect::LOGIN, Expect::COMMANDS};

// Whether TSO reads commands that the step does not show: a data set of the
// SYSTSIN concatenation that is not in-stream and allocates something (not
// DUMMY, not NULLFILE).
bool reads_unknown_commands(const Step& step) {
    for (const DDStatement* dd : _concatenation(step, "SYSTSIN"))
        if (!dd->inline_data && !dd->is_dummy() && text::upper(dd->dataset_name.value_or("")) != "NULLFILE") return true;
    return false;
}

// What the reader answered for texts it read before, kept on each thread for
// the keys it read last: a road reads the same in-stream data at the parse,
// at the expansion and at the analyses. At most MAX_BYTES of keys are kept
// (all are dropped when a new one would pass that); a longer key is read
// each time.
template <class Value>
class ReadingMemo {
public:
    template <class Read>
    Value get(std::string_view key, Read&& read) {
        if (const auto found = values_.find(key); found != values_.end()) return found->second;
        Value value = read();
        if (key.size() > MAX_BYTES) return value;
        if (bytes_ + key.size() > MAX_BYTES) {
            values_.clear();
            bytes_ = 0;
        }
        bytes_ += key.size();
        values_.emplace(std::string(key), value);
        return value;
    }

private:
    // Hashes and compares keys held as strings or views alike, so that a
    // lookup by view copies nothing.
    struct KeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
    };

    static constexpr std::size_t MAX_BYTES = std::size_t{1} << 20;
    std::unordered_map<std::string, Value, KeyHash, std::equal_to<>> values_;
    std::size_t bytes_ = 0;
};

// read_tso_input of SYSTSIN as `systsin` says it, after the PARM command,
// `input_dd` telling that the step has an INPUT DD; may_run_ftp only where a
// command of theirs may start the client.
detail::TsoInput read_tso_commands(const std::string& systsin, const std::optional<std::string>& parm, bool input_dd) {
    const std::string command = text::repair_utf8(parm.value_or(std::string()));
    detail::TsoInput tso{.parm_command = with_passwords_masked(command)};
    FtpReader reader(systsin, {}, true, input_dd);
    reader.start_with_command(parm ? std::optional<std::string_view>(command) : std::nullopt);
    detail::FtpInput input = reader.run();
    tso.systsin = std::move(input.masked);
    tso.masked_lines = input.masked_lines;
    tso.masked_parts = std::move(input.masked_parts);
    tso.login_lines = std::move(input.login_lines);
    tso.may_run_ftp = reader.client_may_start();
    return tso;
}

}  // namespace

namespace detail {

FtpInput read_ftp_input(std::string_view input, std::optional<bool> host_named) {
    return FtpReader(input, connection(host_named), false).run();
}

std::string mask_ftp_passwords(std::string_view control, std::optional<bool> host_named) {
    if (!text::is_valid_utf8(control)) return mask_ftp_passwords(text::repair_utf8(control), host_named);
    return read_ftp_input(control, host_named).masked;
}

FtpInput read_written_ftp_input(std::string_view data) { return FtpReader(data, ANYWHERE, true).run(); }

std::vector<MaskedPart> written_parts(std::string_view data) {
    thread_local ReadingMemo<std::vector<MaskedPart>> memo;
    return memo.get(data, [data] { return read_written_ftp_input(data).masked_parts; });
}

std::vector<MaskedPart> password_parts(std::string_view command) {
    std::vector<MaskedPart> parts;
    for (const auto& [start, end] : password_values(command, false).spans) parts.push_back({.begin = start, .end = end});
    return parts;
}

std::optional<std::string> step_parameters(const Step& step, std::string_view list_separator) {
    if (step.as_written_in_procedure()) return std::nullopt;
    return _step_parm(step, list_separator);
}

TsoInput read_tso_input(const Step& step, const std::optional<std::string>& parm) {
    const std::string systsin = _inline_text(step, "SYSTSIN");
    const bool input_dd = step.get_dd("INPUT") != nullptr;
    // The key: the INPUT DD, whether there is a PARM command, its length and
    // text, then SYSTSIN; no two readings share one.
    std::string key{input_dd ? '1' : '0', parm ? '1' : '0'};
    if (parm) key.append(std::to_string(parm->size())).append(":").append(*parm);
    key.append(systsin);
    thread_local ReadingMemo<TsoInput> memo;
    TsoInput tso = memo.get(key, [&] { return read_tso_commands(systsin, parm, input_dd); });
    tso.may_run_ftp = tso.may_run_ftp || reads_unknown_commands(step);
    return tso;
}

std::optional<std::string> ftp_parameters(std::string_view command) { return client_parameters(TsoCommand(command)); }

std::optional<std::string> _resolve_call_target(std::string_view raw) {
    std::string_view operand = text::trim(raw);
    operand = text::trim(operand.substr(0, operand.find(',')));  // after a comma: run-time parameters
    operand = text::trim(text::trim_chars(operand, "'"));
    if (operand.empty()) return std::nullopt;
    if (const auto member = re_member().search(operand)) {
        // *(MEMBER) and DATASET(MEMBER) name the member; TSO completes a
        // library name without apostrophes (LIB(MEMBER) runs member MEMBER
        // of prefix.LIB.LOAD).
        const std::string_view prefix = operand.substr(0, member->start());
        const bool library = prefix == "*" || prefix.find('.') != std::string_view::npos || is_simple_name(prefix);
        if (library && is_member_name(member->group(1))) return text::upper(member->group(1));
        return std::nullopt;
    }
    if (is_simple_name(operand)) return text::upper(operand);
    return std::nullopt;  // a dataset without a member names no module
}

std::optional<bool> ftp_names_host(std::string_view parameters) {
    // A symbol not yet substituted (a procedure read as written) may stand
    // for anything; a TSO command that ends with "-" or "+" goes on in the
    // next record, which this text does not hold.
    if (parameters.find('&') != std::string_view::npos || continues(parameters)) return std::nullopt;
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

}  // namespace tarnwick
