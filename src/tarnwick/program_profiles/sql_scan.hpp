#pragma once
// SQL detection: steps that run a known DB2 program, or whose in-stream data
// holds SQL statements.
#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "tarnwick/model/job_model.hpp"

namespace tarnwick {

// The upper-case names of the DB2-related programs, as is_db2_program reads
// them: the three TSO terminal monitor names are members, though a TSO batch
// step is a DB2 program step only when its TSO input starts a DSN session (see
// detect_sql_in_step). Membership is exact: "DSNTEP" is a name of its own, not
// a prefix.
inline constexpr std::array<std::string_view, 9> DB2_PROGRAMS{
    "DSNTEP2", "DSNTEP4", "DSNTIAD", "IKJEFT01", "IKJEFT1A", "IKJEFT1B", "DSNUPROC", "DSNUTILB", "DSNTEP"};

// One (keyword, category) hit: ("SELECT", "DML"), ("EXEC SQL", "EMBEDDED"), ...
using SQLHit = std::pair<std::string, std::string>;
// One (keyword, category, dd_name) statement of a step.
using SQLStatement = std::tuple<std::string, std::string, std::string>;

// The result of analysing one step.
struct SQLDetectionResult {
    std::optional<std::string> step_name;  // the step's label as the step holds it
    std::optional<std::string> program;    // the step's program as the step holds it
    bool is_db2_program = false;
    std::vector<SQLStatement> sql_statements;

    // The step runs a DB2 program or holds at least one SQL statement.
    bool has_sql() const { return is_db2_program || !sql_statements.empty(); }
    // The distinct categories of sql_statements.
    std::set<std::string> sql_categories() const;

    friend bool operator==(const SQLDetectionResult&, const SQLDetectionResult&) = default;
};

// Whether the upper-cased name is one of DB2_PROGRAMS; false for none or "".
// The name is not trimmed.
bool is_db2_program(const std::optional<std::string>& program_name);
bool is_db2_program(std::string_view program_name);
inline bool is_db2_program(const char* program_name) { return is_db2_program(std::string_view(program_name)); }
// One pair for each line that begins (after white space) an SQL statement: an
// SQL statement keyword followed by the shape of its statement, not merely the
// keyword (UPDATE name [alias] SET, DELETE FROM, INSERT INTO, MERGE INTO,
// SELECT ... FROM, CREATE / ALTER / DROP of an SQL object kind such as TABLE,
// UNIQUE INDEX or TABLESPACE, GRANT ... TO, REVOKE ... FROM, TRUNCATE name,
// RENAME [TABLE | INDEX] name TO, COMMENT ON, BIND / REBIND PACKAGE, PLAN,
// TRIGGER or QUERY, EXPLAIN PLAN / ALL / PACKAGE / STMTCACHE, EXEC SQL). A
// statement runs over the records after its keyword line up to a ";", a blank
// record or the next keyword line; "--" starts a comment. A keyword followed
// by "=" (UPDATE=YES) never starts SQL, and neither does a sort MERGE
// FIELDS=. Text that is not valid UTF-8 is read as Latin-1, as the parse
// reads it.
std::vector<SQLHit> detect_sql_in_text(std::string_view text);
// The hits of the DD's in-stream data (detect_sql_in_text); empty when it has none.
std::vector<SQLHit> detect_sql_in_dd(const DDStatement& dd);
// The step's record, its DDs read as its program reads them (see
// detail::sql_hits_in_dd): a utility's control statements (IDCAMS DELETE,
// ICETOOL SELECT, IEBDG CREATE, DFHCSDUP DELETE GROUP) and an FTP client's
// subcommands are not SQL; TSO commands in SYSTSIN are not SQL but the DSN
// subcommands BIND and REBIND are; in source given to a compiler only EXEC SQL
// is. is_db2_program is that of the program's name, except that a TSO step
// (IKJEFT01, IKJEFT1A, IKJEFT1B) is one only when it starts a DSN session, or
// may: its PARM (or the data PARMDD names), which TSO runs first, or a line
// of its in-stream TSO input begins with the DSN command, or the PARMDD data
// or the TSO input is not read here (a dataset, or a member of the SYSTSIN
// concatenation that is one). A SYSTSIN whose DDNAME= target the step does
// not have is read as a dummy: it starts nothing, and no DD is TSO input.
SQLDetectionResult detect_sql_in_step(const Step& step);
// The records of the job's execution steps (THEN before ELSE) that have SQL,
// each step read with the DDs that the analyses judge as its own (a call of a
// procedure the job holds leaves its override DDs to the expanded job).
std::vector<SQLDetectionResult> detect_sql_in_job(const Job& job);

namespace detail {
// The SQL statement keywords in the order the keyword pattern lists them, with
// their categories. No keyword is a prefix of another.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 17> SQL_STATEMENT_PATTERNS{{
    {"SELECT", "DML"},   {"INSERT", "DML"},     {"UPDATE", "DML"},  {"DELETE", "DML"},   {"MERGE", "DML"},
    {"CREATE", "DDL"},   {"ALTER", "DDL"},      {"DROP", "DDL"},    {"TRUNCATE", "DDL"}, {"RENAME", "DDL"},
    {"COMMENT", "DDL"},  {"GRANT", "DCL"},      {"REVOKE", "DCL"},  {"BIND", "UTILITY"}, {"REBIND", "UTILITY"},
    {"EXPLAIN", "UTILITY"}, {"EXEC SQL", "EMBEDDED"},
}};
// The upper-case names of the programs whose in-stream data is never SQL: the
// programs with a utility profile (the catalog, dataset, copy, update, print,
// test-data, list, sort and binder utilities) and the FTP client.
inline constexpr std::array<std::string_view, 19> UTILITY_PROGRAMS{
    "IDCAMS",  "IEBGENER", "IEBCOPY", "ICEGENER", "IEFBR14", "IEHPROGM", "IEBUPDTE", "SORT",    "DFSORT", "ICEMAN",
    "SORTD",   "ICETOOL",  "ADRDSSU", "IEWL",     "HEWL",    "IEBPTPCH", "IEBDG",    "IEHLIST", "FTP"};
// The upper-case names of other programs whose control statements are not SQL:
// the CICS CSD utility, the IMS DBRC utility, IEBCOMPR, ICKDSF and SMP/E.
inline constexpr std::array<std::string_view, 5> OTHER_NON_SQL_PROGRAMS{"DFHCSDUP", "DSPURX00", "IEBCOMPR",
                                                                        "ICKDSF", "GIMSMP"};
// The upper-case names of the compilers, assemblers and precompilers, whose
// in-stream data is program source: only EXEC SQL there is SQL.
inline constexpr std::array<std::string_view, 13> SOURCE_PROGRAMS{
    "IGYCRCTL", "IKFCBL00", "ASMA90",  "IEV90",    "IFOX00",   "IBMZPLI", "IEL0AA",
    "IEL1AA",   "CCNDRVR",  "DSNHPC",  "DFHECP1$", "DFHEPP1$", "DFHEAP1$"};
// The hits of the DD's in-stream data as the step's program reads it: none for
// the UTILITY_PROGRAMS and OTHER_NON_SQL_PROGRAMS; in the TSO input of a TSO
// step (IKJEFT01, IKJEFT1A, IKJEFT1B: SYSTSIN, or the DD that SYSTSIN names
// with DDNAME=, and the members concatenated to it) only the DSN subcommands
// BIND and REBIND, from every line that begins with them; in any DD of the
// SOURCE_PROGRAMS only EXEC SQL; in the SQL input of a DB2 program (the
// DB2_PROGRAMS, and the other DDs of a TSO step that starts a DSN session, or
// may) every line that begins with an SQL statement keyword not followed by
// "=", as those programs read it; elsewhere the statements of SQL shape
// (detect_sql_in_text).
std::vector<SQLHit> sql_hits_in_dd(const Step& step, const DDStatement& dd);
}  // namespace detail

}  // namespace tarnwick
