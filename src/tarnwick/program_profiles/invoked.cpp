#include "tarnwick/program_profiles/invoked.hpp"

#include <algorithm>
#include <iterator>
#include <set>
#include <unordered_set>

#include "tarnwick/program_profiles/sql_scan.hpp"
#include "tarnwick/reading/ftp_reader.hpp"
#include "tarnwick/support/regex.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

// The DSN subcommand RUN; its operands follow.
const Regex& re_run() {
    static const Regex re("\\bRUN\\b", Regex::IGNORECASE);
    return re;
}
// One operand of RUN, keyword(value), after blanks;
// group 1 the keyword, group 2 the value (apostrophes keep parentheses and
// blanks in it). A hyphen or plus sign that ends a record continues the
// operands on the next record; any other record end ends them. Possessive
// repeats: no backtracking over long runs of blanks.
const Regex& re_run_operand() {
    static const Regex re(R"((?:\h|[-+]\h*\R)*+([A-Za-z]+)\h*\(((?:'[^']*'|[^'()])*+)\))");
    return re;
}
// A program name with blanks around it; group 1 is the name.
const Regex& re_program_name() {
    static const Regex re(R"(\s*([A-Za-z0-9@#$]+)\s*)");
    return re;
}

// TSO CALL and its first operand: group 1 the text between apostrophes (set
// and possibly empty when the quoted form matched), else group 2 the bare token.
const Regex& re_call() {
    static const Regex re("\\bCALL\\s+(?:'([^']*)'|(\\S+))", Regex::IGNORECASE);
    return re;
}

// The RUN keyword that `word` names: any unique prefix of PROGRAM, PLAN,
// LIBRARY or PARMS, in any letter case ("PR" is PROGRAM, "P" names none).
std::string_view run_keyword(std::string_view word) {
    static constexpr std::string_view KEYWORDS[] = {"PROGRAM", "PLAN", "LIBRARY", "PARMS"};
    std::string_view named;
    for (const std::string_view keyword : KEYWORDS) {
        if (!keyword.starts_with(text::upper(word))) continue;
        if (!named.empty()) return {};
        named = keyword;
    }
    return named;
}

// The program that a RUN subcommand runs, from its operands at `pos`: the
// value of its first PROGRAM keyword when that is a name; none otherwise.
// `pos` moves past the operands, so a RUN inside them is not read again.
std::optional<std::string_view> run_program(std::string_view text, std::size_t& pos) {
    std::optional<std::string_view> program;
    bool named = false;
    while (const auto operand = re_run_operand().match(text, pos)) {
        pos = operand->end();
        if (named || run_keyword(operand->group(1)) != "PROGRAM") continue;
        named = true;
        if (const auto name = re_program_name().fullmatch(operand->group(2))) program = name->group(1);
    }
    return program;
}

class InvokedList {
public:
    void add(std::optional<std::string_view> candidate, std::string_view via) {
        if (!candidate || candidate->empty()) return;
        std::string name = text::upper(*candidate);
        if (!seen_.insert(name).second) return;
        programs_.push_back(InvokedProgram{.name = std::move(name), .via = std::string(via)});
    }
    std::vector<InvokedProgram> take() { return std::move(programs_); }

private:
    std::vector<InvokedProgram> programs_;
    std::unordered_set<std::string> seen_;
};

// One note per program ("RUN PROGRAM(X)", "CALL(Y)"), then, when there are
// SQL hits, one note with their distinct categories sorted and joined.
void append_notes(std::vector<std::string>& notes, const std::vector<InvokedProgram>& programs,
                  const std::vector<SQLHit>& hits) {
    notes.reserve(notes.size() + programs.size() + 1);
    for (const auto& program : programs) notes.push_back(program.via + "(" + program.name + ")");
    std::set<std::string> categories;  // sorted by character code
    for (const auto& hit : hits) categories.insert(hit.second);
    if (!categories.empty())
        notes.push_back("embedded SQL: " + _join(std::vector<std::string>(categories.begin(), categories.end()), ", "));
}

// The SQL hits of the step's control DDs, each read as the step's program reads it.
std::vector<SQLHit> control_sql_hits(const Step& step) {
    std::vector<SQLHit> hits;
    for (std::string_view dd_name : {"SYSTSIN", "SYSIN"}) {
        if (const auto dd = step.get_dd(dd_name)) {
            std::vector<SQLHit> found = detail::sql_hits_in_dd(step, *dd);
            hits.insert(hits.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        }
    }
    return hits;
}

}  // namespace

namespace detail {

ProgramAnalysis control_text_analysis(const Step& step, std::string control, std::vector<std::string> notes,
                                      std::string_view default_program, std::string_view what,
                                      std::string_view otherwise) {
    std::vector<InvokedProgram> programs = extract_invoked_programs(control);
    append_notes(notes, programs, control_sql_hits(step));
    std::vector<std::string> names;
    names.reserve(programs.size());
    for (auto& program : programs) names.push_back(std::move(program.name));
    std::string program = _program_or(step, default_program);
    std::string summary = _counted_summary(program, notes.size(), what, otherwise);
    return {.program = std::move(program),
            .step_name = _step_name(step),
            .summary = std::move(summary),
            .notes = std::move(notes),
            .raw_control = _control_or_none(std::move(control)),
            .invoked_programs = std::move(names)};
}

}  // namespace detail

std::string collect_control_text(const Step& step) {
    return detail::join_control_text(_inline_text(step, "SYSTSIN"), _inline_text(step, "SYSIN"));
}

std::string detail::join_control_text(std::string_view systsin, std::string_view sysin) {
    std::string combined;
    combined.reserve(systsin.size() + sysin.size() + 1);
    combined += systsin;
    if (!systsin.empty() && !sysin.empty()) combined += '\n';
    combined += sysin;
    return combined;
}

std::vector<InvokedProgram> extract_invoked_programs(std::string_view text) {
    InvokedList programs;
    if (text.empty()) return programs.take();
    if (!text::is_valid_utf8(text)) return extract_invoked_programs(text::repair_utf8(text));
    // Every RUN PROGRAM before every CALL, whatever their places in the text.
    for (std::size_t pos = 0; const auto run = re_run().search(text, pos);) {
        pos = run->end();
        programs.add(run_program(text, pos), "RUN PROGRAM");
    }
    for (const Match& match : re_call().finditer(text)) {
        const std::string_view operand = match.matched(1) ? match.group(1) : match.group(2);
        const auto target = detail::_resolve_call_target(operand);
        programs.add(target ? std::optional<std::string_view>(*target) : std::nullopt, "CALL");
    }
    return programs.take();
}

std::pair<std::vector<InvokedProgram>, std::vector<std::string>> invoked_and_sql_notes(std::string_view combined) {
    std::vector<InvokedProgram> programs = extract_invoked_programs(combined);
    std::vector<std::string> notes;
    append_notes(notes, programs, combined.empty() ? std::vector<SQLHit>{} : detect_sql_in_text(combined));
    return {std::move(programs), std::move(notes)};
}

}  // namespace tarnwick
