#include "tarnwick/program_profiles/idcams_profile.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tarnwick/support/regex.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

// Command words are recognised only as the first word of a line; the white
// space before and after them may span line ends.
constexpr unsigned COMMAND_FLAGS = Regex::IGNORECASE | Regex::MULTILINE;

// The operand (an entry name or a parenthesised list) is read by delete_entry_names.
const Regex& RE_DELETE() {
    static const Regex re(R"(^\s*DELETE\s+)", COMMAND_FLAGS);
    return re;
}
// The object kind: the kind words and their abbreviations (see define_kind).
const Regex& RE_DEFINE() {
    static const Regex re(
        R"(^\s*DEFINE\s+(CLUSTER|CL|GDG|GENERATIONDATAGROUP|AIX|ALTERNATEINDEX|PATH|NONVSAM|NVSAM|USERCATALOG|UCAT)\b)",
        COMMAND_FLAGS);
    return re;
}
// NAME(value) anywhere, also at the end of a longer word such as NEWNAME.
const Regex& RE_NAME_PARAM() {
    static const Regex re(R"(NAME\s*\(\s*([A-Z0-9.@#$\-']+)\s*\))", Regex::IGNORECASE);
    return re;
}
const Regex& RE_REPRO() {
    static const Regex re(R"(^\s*REPRO\b)", COMMAND_FLAGS);
    return re;
}
const Regex& RE_ALTER() {
    static const Regex re(R"(^\s*ALTER\s+([A-Z0-9.@#$\-']+))", COMMAND_FLAGS);
    return re;
}
const Regex& RE_LISTCAT() {
    static const Regex re(R"(^\s*LISTCAT\b)", COMMAND_FLAGS);
    return re;
}
// An entry name: the run of name characters that begins an operand.
const Regex& RE_ENTRY_NAME() {
    static const Regex re(R"([A-Z0-9.@#$\-']+)", Regex::IGNORECASE);
    return re;
}
// One item of a parenthesised list: items are cut at white space and commas.
const Regex& RE_LIST_ITEM() {
    static const Regex re(R"([^\s,]+)");
    return re;
}

// The object kind that DEFINE reports for a kind word or its abbreviation.
std::string define_kind(std::string_view word) {
    static const std::pair<std::string_view, std::string_view> KINDS[] = {
        {"CL", "CLUSTER"},    {"GENERATIONDATAGROUP", "GDG"}, {"ALTERNATEINDEX", "AIX"},
        {"NVSAM", "NONVSAM"}, {"UCAT", "USERCATALOG"},
    };
    std::string kind = text::upper(word);
    for (const auto& [alias, reported] : KINDS)
        if (kind == alias) return std::string(reported);
    return kind;
}

// One enclosing pair of apostrophes removed from the trimmed text; a lone
// apostrophe gives "".
std::string _strip_quotes(std::string_view s) {
    s = text::trim(s);
    if (!s.empty() && s.front() == '\'' && s.back() == '\'')
        s = s.size() == 1 ? s.substr(1) : s.substr(1, s.size() - 2);
    return std::string(s);
}

bool is_continuation_mark(char c) { return c == '-' || c == '+'; }

// The end of the line that holds byte offset `pos`.
std::size_t line_end(std::string_view text, std::size_t pos) {
    const std::size_t eol = text.find('\n', pos);
    return eol == std::string_view::npos ? text.size() : eol;
}

// Where the command that runs on at `pos` ends: the end of that line, carried
// over every following line while a line's last non-blank character is a
// continuation mark ("-" or "+"). With `stops`, the first of those characters
// met on the way ends it first.
std::size_t command_end(std::string_view text, std::size_t pos, std::string_view stops = {}) {
    for (;;) {
        const std::size_t eol = line_end(text, pos);
        const std::string_view line = text.substr(pos, eol - pos);
        if (const std::size_t stop = line.find_first_of(stops); stop != std::string_view::npos) return pos + stop;
        const std::string_view rest = text::rtrim(line);
        if (eol == text.size() || rest.empty() || !is_continuation_mark(rest.back())) return eol;
        pos = eol + 1;
    }
}

// Past every continuation mark that stands alone at `pos` (the rest of its line
// blank) and the white space that follows it.
std::size_t skip_continuations(std::string_view text, std::size_t pos) {
    while (pos < text.size() && is_continuation_mark(text[pos])) {
        const std::size_t eol = line_end(text, pos);
        if (!text::trim(text.substr(pos + 1, eol - pos - 1)).empty()) break;
        pos = text.size() - text::ltrim(text.substr(eol)).size();
    }
    return pos;
}

// The names of a parenthesised list that opens at `pos`, up to its ")" or the
// end of the command; each item gives the name that begins it ('A.B'/PW gives
// A.B). `pos` moves past the list.
std::vector<std::string> list_entry_names(std::string_view text, std::size_t& pos) {
    const std::size_t close = command_end(text, pos, ")");
    const std::string_view list = text.substr(pos + 1, close - pos - 1);
    std::vector<std::string> names;
    for (const Match& item : RE_LIST_ITEM().finditer(list)) {
        const std::string_view word = item.group();
        if (word.size() == 1 && is_continuation_mark(word.front())) continue;
        if (const auto name = RE_ENTRY_NAME().match(word)) names.push_back(_strip_quotes(name->group()));
    }
    pos = close < text.size() && text[close] == ')' ? close + 1 : close;
    return names;
}

// The entry names of the DELETE operand at `pos`: one name, or every name of a
// parenthesised list, read on the next line when the operand is a continuation
// mark. `pos` moves past the operand.
std::vector<std::string> delete_entry_names(std::string_view text, std::size_t& pos) {
    pos = skip_continuations(text, pos);
    if (pos < text.size() && text[pos] == '(') return list_entry_names(text, pos);
    // A name never runs past its line: matching the line alone keeps each DELETE's cost to its own text.
    const auto name = RE_ENTRY_NAME().match(text.substr(pos, line_end(text, pos) - pos));
    if (!name) return {};
    pos += name->end();
    return {_strip_quotes(name->group())};
}

// The names that the DEFINE commands of one text give their objects, asked
// left to right: the first NAME(...) in the command's own text, from the end
// of its kind word to the end of the command; "(unknown)" when there is none.
// Two NAME(...) never overlap (a value holds no parenthesis), so the first one
// after a place is the next of the text's NAME(...) list, found once.
class DefineNames {
public:
    explicit DefineNames(std::string_view text) : text_(text) {}

    std::string after(std::size_t kind_end) {
        if (!names_) names_ = RE_NAME_PARAM().finditer(text_);  // on the first DEFINE only
        // DEFINEs that stand in one continued command share its end.
        if (kind_end >= end_) end_ = command_end(text_, kind_end);
        const std::vector<Match>& names = *names_;
        while (next_ < names.size() && names[next_].start() < kind_end) ++next_;
        if (next_ == names.size() || names[next_].end() > end_) return "(unknown)";
        return _strip_quotes(names[next_].group(1));
    }

private:
    std::string_view text_;
    std::optional<std::vector<Match>> names_;  // every NAME(...) of the text, in order
    std::size_t next_ = 0;                     // the first of them not before the last kind word
    std::size_t end_ = 0;                      // the end of the command of the last kind word
};

}  // namespace

// Each command is a pass of its own over the whole text, so events and notes
// are grouped by command: DELETE, DEFINE, REPRO, ALTER, LISTCAT.
ProgramAnalysis IDCAMSProfile::analyze(const Step& step) const {
    std::string control = _sysin_text(step);
    std::vector<DatasetEvent> events;
    std::vector<std::string> notes;
    // A command word that stands inside the operand of the DELETE before it belongs to that operand.
    std::size_t operand_end = 0;
    for (const Match& command : RE_DELETE().finditer(control)) {
        if (command.start() < operand_end) continue;
        operand_end = command.end();
        for (std::string& name : delete_entry_names(control, operand_end)) {
            events.push_back(_sysin_event(step, "DELETE", "OLD", "DELETE"));
            notes.push_back("IDCAMS DELETE " + std::move(name));
        }
    }
    DefineNames names(control);
    for (const Match& command : RE_DEFINE().finditer(control)) {
        events.push_back(_sysin_event(step, "ALLOCATE", "NEW", "CATLG"));
        notes.push_back("IDCAMS DEFINE " + define_kind(command.group(1)) + " " + names.after(command.end()));
    }
    _note_if_found(notes, RE_REPRO(), control, "IDCAMS REPRO (copy INFILE -> OUTFILE)");
    _note_each(notes, RE_ALTER(), control,
               [](const Match& command) { return "IDCAMS ALTER " + _strip_quotes(command.group(1)); });
    _note_if_found(notes, RE_LISTCAT(), control, "IDCAMS LISTCAT");
    return _catalog_command_analysis("IDCAMS", step, std::move(events), std::move(notes), std::move(control));
}

}  // namespace tarnwick
