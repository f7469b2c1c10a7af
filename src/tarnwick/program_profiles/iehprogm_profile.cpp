#include "tarnwick/program_profiles/iehprogm_profile.hpp"

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tarnwick/support/regex.hpp"

namespace tarnwick {

namespace {

// Statement words are recognised only as the first word of a line.
constexpr unsigned STATEMENT_FLAGS = Regex::IGNORECASE | Regex::MULTILINE;

// A statement that names a dataset in a DSNAME= operand on its own line (the
// last one when the line holds several), and the catalog event it implies.
struct DatasetStatement {
    std::string_view word;
    Regex pattern;
    std::string_view action;  // "" when the statement changes no catalog entry
    std::string_view status;
    std::string_view normal;
};

std::string dsname_pattern(std::string_view word) {
    return R"(^\s*)" + std::string(word) + R"(\b[^\n]*DSNAME=([A-Za-z0-9.$#@]+))";
}

// In the order of the notes: SCRATCH, RENAME, CATLG, UNCATLG.
std::span<const DatasetStatement> DATASET_STATEMENTS() {
    static const DatasetStatement table[] = {
        {"SCRATCH", Regex(dsname_pattern("SCRATCH"), STATEMENT_FLAGS), "DELETE", "OLD", "DELETE"},
        {"RENAME", Regex(dsname_pattern("RENAME"), STATEMENT_FLAGS), "", "", ""},
        {"CATLG", Regex(dsname_pattern("CATLG"), STATEMENT_FLAGS), "ALLOCATE", "NEW", "CATLG"},
        {"UNCATLG", Regex(dsname_pattern("UNCATLG"), STATEMENT_FLAGS), "UNCATALOG", "OLD", "UNCATLG"},
    };
    return table;
}
const Regex& RE_BLDG() {
    static const Regex re(R"(^\s*BLDG\b)", STATEMENT_FLAGS);
    return re;
}
const Regex& RE_CONNECT() {
    static const Regex re(R"(^\s*CONNECT\b)", STATEMENT_FLAGS);
    return re;
}

}  // namespace

// Each statement kind is a pass of its own over the whole text, so events and
// notes are grouped by kind. Only the DSNAME= of a statement's first line is
// read: continuation lines are not joined.
ProgramAnalysis IEHPROGMProfile::analyze(const Step& step) const {
    std::string control = _sysin_text(step);
    std::vector<DatasetEvent> events;
    std::vector<std::string> notes;
    for (const DatasetStatement& statement : DATASET_STATEMENTS()) {
        for (const Match& match : statement.pattern.finditer(control)) {
            if (!statement.action.empty())
                events.push_back(_sysin_event(step, std::string(statement.action), std::string(statement.status),
                                              std::string(statement.normal)));
            notes.push_back(std::string(statement.word) + " " + std::string(match.group(1)));
        }
    }
    _note_if_found(notes, RE_BLDG(), control, "BLDG (build generation data group index)");
    _note_if_found(notes, RE_CONNECT(), control, "CONNECT (add user catalog connection)");
    return _catalog_command_analysis("IEHPROGM", step, std::move(events), std::move(notes), std::move(control));
}

}  // namespace tarnwick
