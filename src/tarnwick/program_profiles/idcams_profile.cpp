#include "tarnwick/program_profiles/idcams_profile.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tarnwick/support/regex.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

// NAME(value) anywhere, also at the end of a longer word such as NEWNAME.
const Regex& RE_NAME_PARAM() {
    static const Regex re(R"(NAME\s*\(\s*([A-Z0-9.@#$\-']+)\s*\))", Regex::IGNORECASE);
    return re;
}
// An entry name as DELETE and ALTER take it, whole as written: a dataset name,
// a mask (* and ** levels), a name that still holds a symbol or a placeholder,
// or a member of a library, LIB(MEMBER) (group 1). It never begins with a
// digit or a continuation mark.
const Regex& RE_ENTRY_NAME() {
    static const Regex re(R"([^\s\d(),'\-+][^\s(),']*(\([^\s(),']+\))?)");
    return re;
}

// One enclosing pair of apostrophes removed from the trimmed text; a lone
// apostrophe gives "".
std::string _strip_quotes(std::string_view s) {
    s = text::trim(s);
    if (!s.empty() && s.front() == '\'' && s.back() == '\'')
        s = s.size() == 1 ? s.substr(1) : s.substr(1, s.size() - 2);
    return std::string(s);
}

// ---- commands as IDCAMS reads them ----------------------------------------------

// The text with each comment, /* to the next */, made one blank. A comment may
// span records; one left open runs to the end of the text.
std::string without_comments(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t pos = 0;;) {
        const std::size_t open = text.find("/*", pos);
        kept += text.substr(pos, open - pos);
        if (open == std::string_view::npos) return kept;
        const std::size_t close = text.find("*/", open + 2);
        if (close == std::string_view::npos) return kept;
        kept += ' ';
        pos = close + 2;
    }
}

// The position of the first ";" outside apostrophes in a record; npos when none.
std::size_t semicolon_at(std::string_view record) {
    bool quoted = false;
    for (std::size_t i = 0; i < record.size(); ++i) {
        if (record[i] == '\'') quoted = !quoted;
        if (record[i] == ';' && !quoted) return i;
    }
    return std::string_view::npos;
}

// Whether a record goes on in the next one: its last non-blank character is
// a hyphen or a plus sign.
bool is_continued(std::string_view record) {
    record = text::rtrim(record);
    return !record.empty() && (record.back() == '-' || record.back() == '+');
}

// The commands of a text without comments, one text each. A record whose last
// non-blank character is a hyphen goes on in the next record after a blank;
// one whose last is a plus sign goes on at the next record's first non-blank
// character (a word split over two records: ENTR+ / Y3 is ENTRY3). A ";"
// ends a command: the rest of its record is ignored, and so are the records
// that continue that rest. Records that hold nothing (comment lines) neither
// end nor start a command.
std::vector<std::string> read_commands(std::string_view text) {
    std::vector<std::string> commands;
    std::string command;
    bool joins_word = false;
    bool ignored = false;  // the record continues the text after a ";"
    const auto end_command = [&] {
        if (!text::trim(command).empty()) commands.push_back(std::move(command));
        command.clear();
    };
    for (std::string_view record : text::splitlines(text)) {
        if (ignored) {
            ignored = text::trim(record).empty() || is_continued(record);
            continue;
        }
        record = joins_word ? text::trim(record) : text::rtrim(record);
        if (record.empty()) continue;
        if (const std::size_t semicolon = semicolon_at(record); semicolon != std::string_view::npos) {
            command += record.substr(0, semicolon);
            joins_word = false;
            ignored = is_continued(record.substr(semicolon + 1));
            end_command();
            continue;
        }
        joins_word = record.back() == '+';
        if (is_continued(record)) {
            command += record.substr(0, record.size() - 1);
            if (!joins_word) command += ' ';
            continue;
        }
        command += record;
        end_command();
    }
    end_command();
    return commands;
}

bool is_separator(char c) { return c == ' ' || c == ',' || c == '\t'; }

// The word at the start of `text` (up to a separator or a parenthesis) and the rest after it.
std::pair<std::string_view, std::string_view> first_word(std::string_view text) {
    text = text::ltrim(text);
    std::size_t end = 0;
    while (end < text.size() && !is_separator(text[end]) && text[end] != '(' && text[end] != ')') ++end;
    return {text.substr(0, end), text.substr(end)};
}

// The command that a command text runs: past the IF ... THEN, ELSE, DO and END
// of the modal commands (IF LASTCC = 8 THEN DELETE X runs DELETE X); "" when
// it runs none (an IF without THEN, a DO or END alone).
std::string_view executed_command(std::string_view command) {
    for (;;) {
        const auto [word, rest] = first_word(command);
        const std::string verb = text::upper(word);
        if (verb == "ELSE" || verb == "DO" || verb == "END") {
            command = rest;
        } else if (verb == "IF") {
            command = {};
            for (std::string_view condition_word : text::split_words(rest)) {
                if (text::upper(condition_word) != "THEN") continue;
                command = rest.substr(condition_word.data() + condition_word.size() - rest.data());
                break;
            }
        } else {
            return command;
        }
    }
}

// The operand that begins at `pos` after any separators: characters up to a
// separator outside parentheses and apostrophes, or up to a ")" that closes
// an enclosing list. `pos` moves past it.
std::string_view next_operand(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && is_separator(text[pos])) ++pos;
    const std::size_t start = pos;
    int depth = 0;
    bool quoted = false;
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c == '\'') quoted = !quoted;
        if (quoted || c == '\'') continue;
        if (c == '(') ++depth;
        if (c == ')' && depth-- == 0) break;
        if (depth == 0 && is_separator(c)) break;
    }
    return text.substr(start, pos - start);
}

// An entry of DELETE or ALTER: the name without its quotes and password
// ('A.B'/PW gives A.B), whole for a mask or a member.
struct Entry {
    std::string name;
    bool member = false;  // LIB(MEMBER): a member of the library, not the library
};

std::optional<Entry> entry(std::string_view operand) {
    std::string name = _strip_quotes(operand.substr(0, operand.find('/')));
    const auto match = RE_ENTRY_NAME().fullmatch(name);
    if (!match) return std::nullopt;
    const bool member = match->matched(1);
    return Entry{.name = std::move(name), .member = member};
}

// The entries that DELETE names: its first operand, one entry or a
// parenthesised list of them.
std::vector<Entry> delete_entries(std::string_view operands) {
    std::vector<Entry> entries;
    std::size_t pos = 0;
    while (pos < operands.size() && is_separator(operands[pos])) ++pos;
    if (pos == operands.size() || operands[pos] != '(') {
        if (auto one = entry(next_operand(operands, pos))) entries.push_back(std::move(*one));
        return entries;
    }
    ++pos;
    for (std::string_view item = next_operand(operands, pos); !item.empty(); item = next_operand(operands, pos))
        if (auto one = entry(item)) entries.push_back(std::move(*one));
    return entries;
}

// The object kind that DEFINE reports for a kind word or its abbreviation; ""
// for any other word.
std::string define_kind(std::string_view word) {
    static const std::pair<std::string_view, std::string_view> KINDS[] = {
        {"CLUSTER", "CLUSTER"}, {"CL", "CLUSTER"},        {"GDG", "GDG"},         {"GENERATIONDATAGROUP", "GDG"},
        {"AIX", "AIX"},         {"ALTERNATEINDEX", "AIX"}, {"PATH", "PATH"},       {"NONVSAM", "NONVSAM"},
        {"NVSAM", "NONVSAM"},   {"USERCATALOG", "USERCATALOG"}, {"UCAT", "USERCATALOG"},
    };
    const std::string upper = text::upper(word);
    for (const auto& [kind_word, kind] : KINDS)
        if (upper == kind_word) return std::string(kind);
    return {};
}

// The name DEFINE gives its object: the first NAME(...) of its operands.
std::string define_name(std::string_view operands) {
    const auto name = RE_NAME_PARAM().search(operands);
    return name ? _strip_quotes(name->group(1)) : "(unknown)";
}

// What the recognised commands of one control text say, by command.
struct Commands {
    std::vector<DatasetEvent> delete_events, define_events;
    std::vector<std::string> delete_notes, define_notes, alter_notes;
    bool repro = false;
    bool listcat = false;

    void read(const Step& step, std::string_view command) {
        const auto [word, operands] = first_word(executed_command(command));
        const std::string verb = text::upper(word);
        if (verb == "DELETE" || verb == "DEL") {
            for (Entry& deleted : delete_entries(operands)) {
                delete_events.push_back(_sysin_event(step, "DELETE", "OLD", "DELETE"));
                delete_notes.push_back("IDCAMS DELETE " + std::move(deleted.name) + (deleted.member ? " (member)" : ""));
            }
        } else if (verb == "DEFINE" || verb == "DEF") {
            const auto [kind_word, definition] = first_word(operands);
            const std::string kind = define_kind(kind_word);
            if (kind.empty()) return;
            define_events.push_back(_sysin_event(step, "ALLOCATE", "NEW", "CATLG"));
            define_notes.push_back("IDCAMS DEFINE " + kind + " " + define_name(definition));
        } else if (verb == "ALTER") {
            std::size_t pos = 0;
            if (auto altered = entry(next_operand(operands, pos))) alter_notes.push_back("IDCAMS ALTER " + altered->name);
        } else {
            repro = repro || verb == "REPRO";
            listcat = listcat || verb == "LISTCAT" || verb == "LISTC";
        }
    }
};

}  // namespace

// Commands are read as IDCAMS reads them (comments dropped, continued records
// joined, IF ... THEN run), then reported grouped by command: DELETE, DEFINE,
// REPRO, ALTER, LISTCAT.
ProgramAnalysis IDCAMSProfile::analyze(const Step& step) const {
    std::string control = _sysin_text(step);
    Commands commands;
    for (const std::string& command : read_commands(without_comments(control))) commands.read(step, command);
    std::vector<DatasetEvent> events = std::move(commands.delete_events);
    events.insert(events.end(), commands.define_events.begin(), commands.define_events.end());
    std::vector<std::string> notes = std::move(commands.delete_notes);
    notes.insert(notes.end(), commands.define_notes.begin(), commands.define_notes.end());
    if (commands.repro) notes.emplace_back("IDCAMS REPRO (copy INFILE -> OUTFILE)");
    notes.insert(notes.end(), commands.alter_notes.begin(), commands.alter_notes.end());
    if (commands.listcat) notes.emplace_back("IDCAMS LISTCAT");
    return _catalog_command_analysis("IDCAMS", step, std::move(events), std::move(notes), std::move(control));
}

}  // namespace tarnwick
