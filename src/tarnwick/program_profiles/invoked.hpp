#pragma once
// Invoked-program extraction: the programs that TSO and DSN control text
// really runs (DSN RUN PROGRAM(name), TSO CALL), the notes they give, one note
// on the categories of embedded SQL, and the control text of a step.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick/model/job_model.hpp"
#include "tarnwick/program_profiles/base.hpp"

namespace tarnwick {

// One program named inside TSO or DSN control text.
struct InvokedProgram {
    std::string name;  // upper-case
    std::string via;   // "RUN PROGRAM" or "CALL"

    friend bool operator==(const InvokedProgram&, const InvokedProgram&) = default;
};

// The in-stream data of the step's SYSTSIN and SYSIN DDs, in that order,
// joined by one line feed; "" when there is none. Text that is not valid UTF-8
// is read as Latin-1, as the parse reads it (so is the text given to
// extract_invoked_programs).
std::string collect_control_text(const Step& step);
// The programs the text names, RUN PROGRAM ones first, then CALL ones, each
// name once (the first occurrence wins).
std::vector<InvokedProgram> extract_invoked_programs(std::string_view text);
// The programs of extract_invoked_programs and their notes ("RUN PROGRAM(X)",
// "CALL(Y)"), then, when the text holds SQL statements (detect_sql_in_text), one note "embedded SQL: "
// with the distinct categories sorted and joined by ", ".
std::pair<std::vector<InvokedProgram>, std::vector<std::string>> invoked_and_sql_notes(std::string_view combined);

namespace detail {
// SYSTSIN and SYSIN control text joined as collect_control_text joins them.
std::string join_control_text(std::string_view systsin, std::string_view sysin);
// The analysis of a TSO or DSN batch step from its control text: the profile's
// own `notes` followed by those of invoked_and_sql_notes(control), except that
// the SQL note reads each control DD as the step's program reads it
// (sql_hits_in_dd: in SYSTSIN of a TSO step only BIND and REBIND), the summary
// "<program>: <note count> <what>" (else "<program> <otherwise>"), the control
// text as raw_control and the names of the invoked programs.
ProgramAnalysis control_text_analysis(const Step& step, std::string control, std::vector<std::string> notes,
                                      std::string_view default_program, std::string_view what,
                                      std::string_view otherwise);
}  // namespace detail

}  // namespace tarnwick

template <>
struct std::hash<tarnwick::InvokedProgram> {
    std::size_t operator()(const tarnwick::InvokedProgram& program) const noexcept {
        const std::size_t h = std::hash<std::string>{}(program.name);
        return h ^ (std::hash<std::string>{}(program.via) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
    }
};
