#include "tarnwick/program_profiles/sql_scan.hpp"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <span>

#include "tarnwick/checks/dataset_timeline.hpp"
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

// Calls visit(line) for each line of the text, cut at the line breaks of
// text::splitlines (LF, CR, CRLF as one, VT, FF, U+001C-U+001E, U+0085,
// U+2028, U+2029) without building the list. Eight bytes at a time where none
// of them can begin a break.
template <class Visit>
void for_each_line(std::string_view text, Visit visit) {
    const std::size_t n = text.size();
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < n) {
        if (i + 8 <= n && !may_hold_break(text.data() + i)) {
            i += 8;
            continue;
        }
        const std::size_t stop = std::min(n, i + 8);
        while (i < stop) {
            const std::size_t length = BREAK_LEAD[static_cast<unsigned char>(text[i])] ? break_length(text, i) : 0;
            if (!length) {
                ++i;
                continue;
            }
            visit(text.substr(start, i - start));
            i += length;
            start = i;
        }
    }
    if (start < n) visit(text.substr(start));
}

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

// The table row of the keyword that begins a stripped line, or null. A line
// whose first nine bytes are ASCII is read by hand (ASCII letters fold only to
// ASCII letters there, and the character after the longest keyword is among
// them); any other line goes to the keyword pattern.
const std::pair<std::string_view, std::string_view>* leading_keyword(std::string_view line) {
    const std::string_view head = line.substr(0, 9);
    if (std::all_of(head.begin(), head.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        const char first = static_cast<char>(line[0] & ~0x20);  // a letter upper-cased; no other byte becomes one
        if (first < 'A' || first > 'Z') return nullptr;
        for (std::uint32_t rows = ROWS_BY_LETTER[static_cast<std::size_t>(first - 'A')]; rows; rows &= rows - 1) {
            const auto& row = detail::SQL_STATEMENT_PATTERNS[static_cast<std::size_t>(std::countr_zero(rows))];
            const std::string_view keyword = row.first;
            if (starts_with_keyword(line, keyword) &&
                (line.size() == keyword.size() || !is_ascii_word_char(line[keyword.size()])))
                return &row;
        }
        return nullptr;
    }
    const auto match = sql_kw_re().match(line);
    if (!match) return nullptr;
    const std::string keyword = text::upper(match->group(1));
    for (const auto& row : detail::SQL_STATEMENT_PATTERNS)
        if (row.first == keyword) return &row;
    return nullptr;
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

// Which of a DD's SQL hits count, by what its program reads there.
enum class SqlReading { EVERY_HIT, NONE, DSN_SUBCOMMANDS, EMBEDDED_ONLY };

// Whether the DD is the TSO input of the step: SYSTSIN itself, or the DD that
// SYSTSIN names with DDNAME= (whose data TSO then reads as SYSTSIN).
bool is_tso_input(const Step& step, const DDStatement& dd) {
    const std::string name = text::upper(dd.name);
    if (name == "SYSTSIN") return true;
    const auto systsin = step.get_dd("SYSTSIN");
    const ParamValue* ddname = systsin ? systsin->parameters.find("DDNAME") : nullptr;
    const auto* target = ddname ? std::get_if<std::string>(ddname) : nullptr;
    return target && !name.empty() && text::upper(*target) == name;
}

SqlReading sql_reading(const Step& step, const DDStatement& dd) {
    const std::string program = step.program ? text::upper(*step.program) : std::string();
    if (contains(detail::UTILITY_PROGRAMS, program) || contains(detail::OTHER_NON_SQL_PROGRAMS, program))
        return SqlReading::NONE;
    if (contains(detail::SOURCE_PROGRAMS, program)) return SqlReading::EMBEDDED_ONLY;
    if (contains(IKJEFT01Profile::PROGRAM_NAMES, program) && is_tso_input(step, dd)) return SqlReading::DSN_SUBCOMMANDS;
    return SqlReading::EVERY_HIT;
}

// Whether the first word of a TSO command line is DSN, the command that starts a DSN session.
bool is_dsn_command(std::string_view line) {
    line = text::ltrim(line);
    if (!starts_with_keyword(line, "DSN")) return false;
    std::size_t after = 3;
    return after == line.size() || text::is_space(text::decode_at(line, after));
}

// Whether the step's TSO input starts a DSN session, or may: a line of its
// in-stream data is the DSN command, or it is a dataset, whose commands are
// not read here.
bool may_start_dsn_session(const Step& step) {
    for (const auto& dd : step.dd_statements) {
        if (!dd || !is_tso_input(step, *dd)) continue;
        if (!dd->inline_data) {
            if (dd->dataset_name && !dd->dataset_name->empty()) return true;
            continue;
        }
        bool found = false;
        for_each_line(*dd->inline_data, [&found](std::string_view line) { found = found || is_dsn_command(line); });
        if (found) return true;
    }
    return false;
}

// A DB2 program by its name; a TSO step only when it starts a DSN session.
bool runs_db2_program(const Step& step) {
    if (!is_db2_program(step.program)) return false;
    return !contains(IKJEFT01Profile::PROGRAM_NAMES, text::upper(*step.program)) || may_start_dsn_session(step);
}

bool counts(SqlReading reading, const SQLHit& hit) {
    switch (reading) {
        case SqlReading::NONE: return false;
        case SqlReading::DSN_SUBCOMMANDS: return hit.first == "BIND" || hit.first == "REBIND";
        case SqlReading::EMBEDDED_ONLY: return hit.second == "EMBEDDED";
        case SqlReading::EVERY_HIT: break;
    }
    return true;
}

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
    std::vector<SQLHit> hits;
    for_each_line(text, [&hits](std::string_view line) {
        line = text::trim(line);
        if (line.empty() || line.starts_with("--")) return;
        const auto* row = leading_keyword(line);
        if (!row || (row->first == "MERGE" && is_sort_merge(line.substr(row->first.size())))) return;
        hits.emplace_back(row->first, row->second);
    });
    return hits;
}

std::vector<SQLHit> detect_sql_in_dd(const DDStatement& dd) {
    if (!dd.inline_data || dd.inline_data->empty()) return {};
    return detect_sql_in_text(*dd.inline_data);
}

namespace detail {

std::vector<SQLHit> sql_hits_in_dd(const Step& step, const DDStatement& dd) {
    const SqlReading reading = sql_reading(step, dd);
    if (reading == SqlReading::NONE) return {};
    std::vector<SQLHit> hits = detect_sql_in_dd(dd);
    std::erase_if(hits, [reading](const SQLHit& hit) { return !counts(reading, hit); });
    return hits;
}

}  // namespace detail

namespace {

// The record of a step whose DDs, in order, are `dds`.
SQLDetectionResult step_result(const Step& step, std::span<const std::shared_ptr<DDStatement>> dds) {
    SQLDetectionResult result{.step_name = step.name, .program = step.program, .is_db2_program = runs_db2_program(step)};
    for (const auto& dd : dds) {
        if (!dd) continue;
        for (auto& [keyword, category] : detail::sql_hits_in_dd(step, *dd))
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
