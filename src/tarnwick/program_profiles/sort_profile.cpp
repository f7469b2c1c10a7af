#include "tarnwick/program_profiles/sort_profile.hpp"

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tarnwick/support/regex.hpp"

namespace tarnwick {

namespace {

// A kind of control clause and its note. The patterns are not anchored: a
// clause word counts anywhere in a control statement.
struct Clause {
    Regex pattern;
    std::string_view note;
};

// In the order of the notes.
std::span<const Clause> CLAUSES() {
    static const Clause table[] = {
        {Regex(R"(\bSORT\s+FIELDS\s*=)", Regex::IGNORECASE), "SORT FIELDS"},
        {Regex(R"(\bMERGE\s+FIELDS\s*=)", Regex::IGNORECASE), "MERGE FIELDS"},
        {Regex(R"(\bINCLUDE\b)", Regex::IGNORECASE), "INCLUDE filter"},
        {Regex(R"(\bOMIT\b)", Regex::IGNORECASE), "OMIT filter"},
        {Regex(R"(\bINREC\b)", Regex::IGNORECASE), "INREC reformat"},
        {Regex(R"(\bOUTREC\b)", Regex::IGNORECASE), "OUTREC reformat"},
    };
    return table;
}

// The control text with each comment statement (an asterisk in column 1) made
// an empty record.
std::string without_comment_statements(std::string_view control) {
    return _kept_records(control,
                         [](std::string_view record) { return record.starts_with('*') ? std::string_view() : record; });
}

}  // namespace

// One note per clause kind present, in table order, then the input and output
// datasets; the summary counts every note, the dataset notes included.
ProgramAnalysis SortProfile::analyze(const Step& step) const {
    std::string control = _sysin_text(step);
    std::vector<std::string> notes;
    const std::string statements = without_comment_statements(control);
    for (const Clause& clause : CLAUSES()) _note_if_found(notes, clause.pattern, statements, clause.note);
    _note_dataset(notes, step, "SORTIN", "input: ");
    _note_dataset(notes, step, "SORTOUT", "output: ");
    const std::string detail = "sort/merge with " + std::to_string(notes.size()) + " control clauses";
    return _control_analysis(step, _program_or(step, "SORT"), std::move(notes), detail, std::move(control));
}

}  // namespace tarnwick
