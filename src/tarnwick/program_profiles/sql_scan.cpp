#include "tarnwick/program_profiles/sql_scan.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "tarnwick/checks/dataset_timeline.hpp"
#include "tarnwick/program_profiles/base.hpp"
#include "tarnwick/program_profiles/ikjeft01_profile.hpp"
#include "tarnwick/support/regex.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

// "^\s*(SELECT|INSERT|...|EXEC\ SQL)\b", built once from the keyword table,
// each keyword escaped to match itself. Caseless matching is PCRE2's own
// Unicode caseless matching; \b counts letters, digits and underscore of any
// script as word characters. Applied to one line at a time, so not multi-line.
const Regex& sql_kw_re() {
    static const Regex re = [] {
        std::string pattern = "^\\s*(";
        for (std::size_t i = 0; i < detail::SQL_STATEMENT_PATTERNS.size(); ++i) {
            if (i) pattern += '|';
            for (char c : detail::SQL_STATEMENT_PATTERNS[i].first) {
                if (!std::isalnum(static_cast<unsigned char>(c))) pattern += '\\';
                pattern += c;
            }
        }
        pattern += ")\\b";
        return Regex(pattern, Regex::IGNORECASE);
    }();
    return re;
}

// The bytes that begin a line break of text::splitlines: LF, VT, FF, CR,
// U+001C-U+001E, and the lead bytes of U+0085 (C2 85) and U+2028/U+2029
// (E2 80 A8/A9), which the scan then checks whole.
constexpr std::array<bool, 256> BREAK_LEAD = [] {
    std::array<bool, 256> lead{};
    for (unsigned char c : {0x0A, 0x0B, 0x0C, 0x0D, 0x1C, 0x1D, 0x1E, 0xC2, 0xE2}) lead[c] = true;
    return lead;
}();

// The length of the line break at byte i, or 0 when none begins there.
std::size_t break_length(std::string_view text, std::size_t i) {
    const auto byte = [&text](std::size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0u; };
    switch (byte(i)) {
        case 0xC2: return byte(i + 1) == 0x85 ? 2 : 0;
        case 0xE2: return byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9) ? 3 : 0;
        case 0x0D: return byte(i + 1) == 0x0A ? 2 : 1;
        default: return 1;
    }
}

// Whether any of the eight bytes at p may begin a line break: a control byte
// (below 0x20) or a non-ASCII byte.
bool may_hold_break(const char* p) {
    std::uint64_t x;
    std::memcpy(&x, p, sizeof x);
    constexpr std::uint64_t ONES = 0x0101010101010101ULL;
    constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;
    return (((x - ONES * 0x20) & ~x) | x) & HIGHS;
}

// The lines of a text, one per call of next(), cut at the line breaks of
// text::splitlines (LF, CR, CRLF as one, VT, FF, U+001C-U+001E, U+0085,
// U+2028, U+2029) without building the list. Eight bytes at a time where none
// of them can begin a break.
class LineCursor {
public:
    explicit LineCursor(std::string_view text) : text_(text) {}

    // The next line; none once the text is read.
    std::optional<std::string_view> next() {
        const std::size_t n = text_.size();
        for (std::size_t i = start_; i < n;) {
            if (i + 8 <= n && !may_hold_break(text_.data() + i)) {
                i += 8;
                continue;
            }
            for (const std::size_t stop = std::min(n, i + 8); i < stop; ++i) {
                const std::size_t length = BREAK_LEAD[static_cast<unsigned char>(text_[i])] ? break_length(text_, i) : 0;
                if (!length) continue;
                const std::string_view line = text_.substr(start_, i - start_);
                start_ = i + length;
                return line;
            }
        }
        if (start_ >= n) return std::nullopt;
        const std::string_view line = text_.substr(start_);
        start_ = n;
        return line;
    }

private:
    std::string_view text_;
    std::size_t start_ = 0;  // where the next line begins
};

// Whether `line` begins with `keyword` (upper-case ASCII) in any letter case.
bool starts_with_keyword(std::string_view line, std::string_view keyword) {
    if (line.size() < keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        char c = line[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != keyword[i]) return false;
    }
    return true;
}

bool is_ascii_word_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// For each letter A-Z, the rows of the keyword table whose keyword begins with it.
constexpr std::array<std::uint32_t, 26> ROWS_BY_LETTER = [] {
    std::array<std::uint32_t, 26> rows{};
    for (std::size_t i = 0; i < detail::SQL_STATEMENT_PATTERNS.size(); ++i)
        rows[static_cast<std::size_t>(detail::SQL_STATEMENT_PATTERNS[i].first[0] - 'A')] |= std::uint32_t{1} << i;
    return rows;
}();

// A keyword that begins a line: its table row (null when none) and the byte
// offset just past it.
struct LeadingKeyword {
    const std::pair<std::string_view, std::string_view>* row = nullptr;
    std::size_t end = 0;
};

// The keyword that begins a stripped line. A line whose first nine bytes are
// ASCII is read by hand (ASCII letters fold only to ASCII letters there, and
// the character after the longest keyword is among them); any other line goes
// to the keyword pattern.
LeadingKeyword leading_keyword(std::string_view line) {
    const std::string_view head = line.substr(0, 9);
    if (std::all_of(head.begin(), head.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        const char first = static_cast<char>(line[0] & ~0x20);  // a letter upper-cased; no other byte becomes one
        if (first < 'A' || first > 'Z') return {};
        for (std::uint32_t rows = ROWS_BY_LETTER[static_cast<std::size_t>(first - 'A')]; rows; rows &= rows - 1) {
            const auto& row = detail::SQL_STATEMENT_PATTERNS[static_cast<std::size_t>(std::countr_zero(rows))];
            const std::string_view keyword = row.first;
            if (starts_with_keyword(line, keyword) &&
                (line.size() == keyword.size() || !is_ascii_word_char(line[keyword.size()])))
                return {.row = &row, .end = keyword.size()};
        }
        return {};
    }
    const auto match = sql_kw_re().match(line);
    if (!match) return {};
    const std::string keyword = text::upper(match->group(1));
    for (const auto& row : detail::SQL_STATEMENT_PATTERNS)
        if (row.first == keyword) return {.row = &row, .end = match->end()};
    return {};
}

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// A sort MERGE statement: MERGE followed by a keyword operand (FIELDS=,
// FORMAT=, FILES=), which an SQL MERGE INTO never has. `operands` is the line
// after the word MERGE.
bool is_sort_merge(std::string_view operands) {
    operands = text::ltrim(operands);
    std::size_t i = 0;
    while (i < operands.size() && ((operands[i] | 0x20) >= 'a' && (operands[i] | 0x20) <= 'z')) ++i;
    return i > 0 && i < operands.size() && operands[i] == '=';
}

// The SQL statement keyword that begins a stripped line, when no "=" follows
// it (UPDATE=YES is a keyword operand); none for a line that begins "--" (an
// SQL comment) and for a sort MERGE statement.
LeadingKeyword statement_keyword(std::string_view line) {
    if (line.empty() || line.starts_with("--")) return {};
    const LeadingKeyword keyword = leading_keyword(line);
    if (!keyword.row) return {};
    const std::string_view after = text::ltrim(line.substr(keyword.end));
    if (after.starts_with('=') || (keyword.row->first == "MERGE" && is_sort_merge(after))) return {};
    return keyword;
}

// The words of one SQL statement, from a keyword line on: names, quoted names
// and strings, and the punctuation ( ) , = one character each. The statement
// runs over the records that follow until a ";" ends it, or up to a blank
// record or one that begins with an SQL statement keyword (the next
// statement); "--" starts a comment that runs to the end of its record.
class StatementWords {
public:
    StatementWords(const std::vector<std::string_view>& lines, std::size_t first, std::size_t skip)
        : lines_(lines), line_(first), pos_(skip) {}

    // The next word, upper-cased; "" at the end of the statement.
    std::string next() {
        while (!ended_) {
            const std::string_view line = lines_[line_];
            skip_white_space(line);
            if (pos_ >= line.size() || line.substr(pos_).starts_with("--")) {
                next_record();
                continue;
            }
            const char c = line[pos_];
            if (c == ';') {
                ended_ = true;
                break;
            }
            if (c == '(' || c == ')' || c == ',' || c == '=') return std::string(1, line[pos_++]);
            const std::size_t start = pos_;
            if (c == '\'' || c == '"') {
                const std::size_t close = line.find(c, pos_ + 1);
                pos_ = close == std::string_view::npos ? line.size() : close + 1;
            } else {
                while (pos_ < line.size() && !std::strchr("();,='\"", line[pos_]) && !space_at(line, pos_)) {
                    std::size_t after = pos_;
                    text::decode_at(line, after);
                    pos_ = after;
                }
            }
            return text::upper(line.substr(start, pos_ - start));
        }
        return {};
    }

private:
    static bool space_at(std::string_view line, std::size_t pos) { return text::is_space(text::decode_at(line, pos)); }
    void skip_white_space(std::string_view line) {
        while (pos_ < line.size() && space_at(line, pos_)) text::decode_at(line, pos_);
    }
    void next_record() {
        pos_ = 0;
        if (++line_ >= lines_.size()) {
            ended_ = true;
            return;
        }
        const std::string_view record = text::trim(lines_[line_]);
        ended_ = record.empty() || statement_keyword(record).row != nullptr;
    }

    const std::vector<std::string_view>& lines_;
    std::size_t line_;
    std::size_t pos_;
    bool ended_ = false;
};

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& words, std::string_view word) {
    return contains(words, word);
}

// Whether a word of the statement, before its end, is `wanted`.
bool holds_word(StatementWords& words, std::string_view wanted) {
    for (std::string word = words.next(); !word.empty(); word = words.next())
        if (word == wanted) return true;
    return false;
}

// CREATE, ALTER or DROP followed by the kind of an SQL object, after the
// words that qualify it (UNIQUE WHERE NOT NULL INDEX, GLOBAL TEMPORARY TABLE,
// LOB TABLESPACE, OR REPLACE PROCEDURE, ...).
bool names_object_kind(StatementWords& words) {
    static constexpr std::array<std::string_view, 15> QUALIFIERS{
        "UNIQUE", "WHERE", "NOT", "NULL", "LOB", "LARGE", "AUXILIARY", "AUX",
        "GLOBAL", "TEMPORARY", "DISTINCT", "OR", "REPLACE", "PUBLIC", "TRUSTED"};
    static constexpr std::array<std::string_view, 21> KINDS{
        "TABLE", "INDEX", "VIEW", "TABLESPACE", "DATABASE", "SYNONYM", "ALIAS", "STOGROUP", "PROCEDURE", "FUNCTION",
        "TRIGGER", "SEQUENCE", "TYPE", "ROLE", "MASK", "PERMISSION", "VARIABLE", "PACKAGE", "CONTEXT", "SCHEMA",
        "AUXILIARY"};
    std::string word = words.next();
    for (int skipped = 0; skipped < 6 && is_one_of(QUALIFIERS, word) && !is_one_of(KINDS, word); ++skipped)
        word = words.next();
    return is_one_of(KINDS, word);
}

// Whether the statement that begins with `keyword` has the shape of SQL:
// UPDATE name [alias] SET, DELETE FROM, INSERT INTO, MERGE INTO, SELECT ...
// FROM, CREATE / ALTER / DROP of an SQL object, GRANT ... TO, REVOKE ... FROM,
// TRUNCATE name, RENAME [TABLE | INDEX] name TO, COMMENT ON, BIND / REBIND
// PACKAGE, PLAN, TRIGGER or QUERY, EXPLAIN PLAN, ALL, PACKAGE or STMTCACHE,
// and EXEC SQL.
bool has_sql_shape(std::string_view keyword, StatementWords& words) {
    if (keyword == "EXEC SQL") return true;
    if (keyword == "SELECT") return holds_word(words, "FROM");
    if (keyword == "GRANT") return holds_word(words, "TO");
    if (keyword == "REVOKE") return holds_word(words, "FROM");
    if (keyword == "CREATE" || keyword == "ALTER" || keyword == "DROP") return names_object_kind(words);
    const std::string first = words.next();
    if (keyword == "INSERT" || keyword == "MERGE") return first == "INTO";
    if (keyword == "DELETE") return first == "FROM";
    if (keyword == "COMMENT") return first == "ON";
    const auto is_name = [](std::string_view word) { return !word.empty() && !std::strchr("(),=", word[0]); };
    if (keyword == "TRUNCATE") return is_name(first);
    if (keyword == "UPDATE") {
        if (!is_name(first)) return false;
        const std::string second = words.next();
        return second == "SET" || (is_name(second) && words.next() == "SET");
    }
    if (keyword == "RENAME") {
        const std::string name = first == "TABLE" || first == "INDEX" ? words.next() : first;
        return is_name(name) && words.next() == "TO";
    }
    static constexpr std::array<std::string_view, 4> BIND_OBJECTS{"PACKAGE", "PLAN", "TRIGGER", "QUERY"};
    static constexpr std::array<std::string_view, 4> EXPLAIN_OBJECTS{"PLAN", "ALL", "PACKAGE", "STMTCACHE"};
    if (keyword == "BIND" || keyword == "REBIND") return is_one_of(BIND_OBJECTS, first);
    return is_one_of(EXPLAIN_OBJECTS, first);  // EXPLAIN
}

// One hit for each line that begins with an SQL statement keyword, whatever
// follows it: the SQL input of the DB2 programs and the DSN subcommands.
std::vector<SQLHit> keyword_lines(std::string_view text) {
    if (!text::is_valid_utf8(text)) return keyword_lines(text::repair_utf8(text));
    std::vector<SQLHit> hits;
    for (LineCursor lines(text); const std::optional<std::string_view> line = lines.next();)
        if (const auto keyword = statement_keyword(text::trim(*line)); keyword.row)
            hits.emplace_back(keyword.row->first, keyword.row->second);
    return hits;
}

// Whether the first word of a TSO command line is DSN, the command that starts a DSN session.
bool is_dsn_command(std::string_view line) {
    line = text::ltrim(line);
    if (!starts_with_keyword(line, "DSN")) return false;
    std::size_t after = 3;
    return after == line.size() || text::is_space(text::decode_at(line, after));
}

// What a DD's in-stream data is to the step's program.
enum class SqlReading {
    NONE,             // control statements that are never SQL
    STATEMENTS,       // records that may hold SQL statements: those of SQL shape count
    DB2_INPUT,        // the SQL input of a DB2 program: every line that begins with a keyword
    DSN_SUBCOMMANDS,  // TSO commands: the DSN subcommands BIND and REBIND
    EMBEDDED_ONLY,    // program source: EXEC SQL
};

// How a step's program reads its DDs, worked out once for the step.
class StepReading {
public:
    explicit StepReading(const Step& step)
        : program_(step.program ? text::upper(*step.program) : std::string()),
          tso_(contains(IKJEFT01Profile::PROGRAM_NAMES, program_)) {
        if (tso_) {
            find_tso_input(step);
            dsn_session_ = may_start_dsn_session(step);
        }
    }

    // A DB2 program by its name; a TSO step only when it starts a DSN session.
    bool runs_db2_program() const { return is_db2_program(std::string_view(program_)) && (!tso_ || dsn_session_); }

    std::vector<SQLHit> hits(const DDStatement& dd) const {
        if (!dd.inline_data || dd.inline_data->empty()) return {};
        std::vector<SQLHit> found;
        switch (reading(dd)) {
            case SqlReading::NONE: return {};
            case SqlReading::STATEMENTS: return detect_sql_in_text(*dd.inline_data);
            case SqlReading::DB2_INPUT: return keyword_lines(*dd.inline_data);
            case SqlReading::DSN_SUBCOMMANDS:
                found = keyword_lines(*dd.inline_data);
                std::erase_if(found, [](const SQLHit& hit) { return hit.first != "BIND" && hit.first != "REBIND"; });
                return found;
            case SqlReading::EMBEDDED_ONLY:
                found = detect_sql_in_text(*dd.inline_data);
                std::erase_if(found, [](const SQLHit& hit) { return hit.second != "EMBEDDED"; });
                return found;
        }
        return found;
    }

private:
    // The DDs whose data TSO reads as its commands: SYSTSIN, or the DD that
    // SYSTSIN names with DDNAME=, with the unnamed DDs concatenated to it;
    // none when the step has no DD of the name that DDNAME= gives (z/OS then
    // reads SYSTSIN as a dummy).
    void find_tso_input(const Step& step) {
        std::string name = "SYSTSIN";
        if (const auto systsin = step.get_dd(name)) {
            const ParamValue* ddname = systsin->parameters.find("DDNAME");
            if (const auto* target = ddname ? std::get_if<std::string>(ddname) : nullptr) name = text::upper(*target);
        }
        tso_input_ = _concatenation(step, name);
    }

    // Whether the step starts a DSN session, or may: TSO runs its PARM (or
    // the data PARMDD names) as its first command, then its input; a DSN
    // command in either starts one, and so may parameters or input that are
    // not read here (PARMDD naming a dataset, input kept in a dataset).
    bool may_start_dsn_session(const Step& step) const {
        const auto parm = _step_parm(step, ",");
        if (!parm || is_dsn_command(text::repair_utf8(*parm))) return true;
        for (const DDStatement* dd : tso_input_) {
            if (!dd->inline_data) {
                if (dd->dataset_name && !dd->dataset_name->empty()) return true;
                continue;
            }
            for (LineCursor lines(*dd->inline_data); const std::optional<std::string_view> line = lines.next();)
                if (is_dsn_command(*line)) return true;
        }
        return false;
    }

    SqlReading reading(const DDStatement& dd) const {
        if (contains(detail::UTILITY_PROGRAMS, program_) || contains(detail::OTHER_NON_SQL_PROGRAMS, program_))
            return SqlReading::NONE;
        if (contains(detail::SOURCE_PROGRAMS, program_)) return SqlReading::EMBEDDED_ONLY;
        if (tso_) {
            if (std::find(tso_input_.begin(), tso_input_.end(), &dd) != tso_input_.end())
                return SqlReading::DSN_SUBCOMMANDS;
            // The program that a DSN session runs reads the other DDs.
            return dsn_session_ ? SqlReading::DB2_INPUT : SqlReading::STATEMENTS;
        }
        return is_db2_program(std::string_view(program_)) ? SqlReading::DB2_INPUT : SqlReading::STATEMENTS;
    }

    std::string program_;
    bool tso_;
    std::vector<const DDStatement*> tso_input_;
    bool dsn_session_ = false;
};

}  // namespace

std::set<std::string> SQLDetectionResult::sql_categories() const {
    std::set<std::string> categories;
    for (const auto& statement : sql_statements) categories.insert(std::get<1>(statement));
    return categories;
}

bool is_db2_program(std::string_view program_name) {
    return !program_name.empty() && contains(DB2_PROGRAMS, text::upper(program_name));
}

bool is_db2_program(const std::optional<std::string>& program_name) {
    return program_name && is_db2_program(std::string_view(*program_name));
}

std::vector<SQLHit> detect_sql_in_text(std::string_view text) {
    if (!text::is_valid_utf8(text)) return detect_sql_in_text(text::repair_utf8(text));
    std::vector<std::string_view> lines;
    for (LineCursor cursor(text); const std::optional<std::string_view> line = cursor.next();) lines.push_back(*line);
    std::vector<SQLHit> hits;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = text::trim(lines[i]);
        const LeadingKeyword keyword = statement_keyword(line);
        if (!keyword.row) continue;
        StatementWords words(lines, i, static_cast<std::size_t>(line.data() - lines[i].data()) + keyword.end);
        if (has_sql_shape(keyword.row->first, words)) hits.emplace_back(keyword.row->first, keyword.row->second);
    }
    return hits;
}

std::vector<SQLHit> detect_sql_in_dd(const DDStatement& dd) {
    if (!dd.inline_data || dd.inline_data->empty()) return {};
    return detect_sql_in_text(*dd.inline_data);
}

namespace detail {

std::vector<SQLHit> sql_hits_in_dd(const Step& step, const DDStatement& dd) { return StepReading(step).hits(dd); }

}  // namespace detail

namespace {

// The record of a step whose DDs, in order, are `dds`.
SQLDetectionResult step_result(const Step& step, std::span<const std::shared_ptr<DDStatement>> dds) {
    const StepReading reading(step);
    SQLDetectionResult result{.step_name = step.name, .program = step.program, .is_db2_program = reading.runs_db2_program()};
    for (const auto& dd : dds) {
        if (!dd) continue;
        for (auto& [keyword, category] : reading.hits(*dd))
            result.sql_statements.emplace_back(std::move(keyword), std::move(category), dd->name);
    }
    return result;
}

}  // namespace

SQLDetectionResult detect_sql_in_step(const Step& step) { return step_result(step, step.dd_statements); }

std::vector<SQLDetectionResult> detect_sql_in_job(const Job& job) {
    std::vector<SQLDetectionResult> results;
    std::vector<std::shared_ptr<DDStatement>> storage;
    for_each_execution_step(job.steps, [&](const std::shared_ptr<Step>& step) {
        if (!step) return;
        auto result = step_result(*step, detail::judged_dds(job, *step, storage));
        if (result.has_sql()) results.push_back(std::move(result));
    });
    return results;
}

}  // namespace tarnwick
