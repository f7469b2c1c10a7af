#pragma once
// The job builder: the per-statement state machine that turns one source's
// stream of merged lines and parsed statements into a Job.
//
// Protocol (one builder per parse, never shared between parses):
//   for each merged line, in source order, with its 1-based line number:
//     if consume_inline_data(line, n) answers true, go on to the next line;
//     else a line beginning "//*" goes to handle_comment_line(line, n);
//     else parse_statement(line, n), and a statement it yields goes to
//     handle_statement(std::move(statement), n);
//   after the last line, finish() once; the Job then belongs to the caller.
// An error thrown by any of these ends the parse; the builder is not used after it.
//
// The statement factories and the SET value functions are reachable from here
// as well (assembly/model_makers.hpp); the whole-job passes that run after
// finish() come with tarnwick/tarnwick.hpp.
// Logger: "tarnwick.job_assembly".
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick/assembly/model_makers.hpp"
#include "tarnwick/model/job_model.hpp"
#include "tarnwick/model/statement.hpp"
#include "tarnwick/model/jes_statements.hpp"

namespace tarnwick {

// IF blocks nested deeper than this throw JCLStructureError (z/OS itself allows
// 15 levels); every later walk over the step tree recurses once per level.
inline constexpr std::size_t MAX_IF_NESTING_DEPTH = 255;

// By default one parse, together with the parses of the library members it
// reads, stops with JCLStructureError once the model it builds passes this
// many bytes (the Work::MODEL_BYTES account of the call's budget). Each line
// is counted before it is read: a statement line as its bytes plus
// MODEL_STATEMENT_ALLOWANCE, and MODEL_OPERAND_ALLOWANCE for each of its
// commas (each may start an operand); any other line (in-stream data, a
// comment) as its bytes. The allowances are about what a step or DD record
// and an operand cost in memory beside their text. Far above a large real job
// (a few megabytes), and small enough that reading that much stays within
// about a second, however INCLUDE members and procedure reads multiply the
// lines.
inline constexpr std::size_t MAX_PARSED_MODEL_SIZE = std::size_t{64} << 20;
inline constexpr std::size_t MODEL_STATEMENT_ALLOWANCE = 1024;
inline constexpr std::size_t MODEL_OPERAND_ALLOWANCE = 128;

// Each warning of symbol substitution quotes the text it is about, so a long
// text full of undefined references would ask for its length times their
// number: past this many bytes of warnings for one text (the
// Work::TEXT_WARNINGS account), the text's warnings end with the note
// FURTHER_WARNINGS_LEFT_OUT and its further undefined symbols are left as
// written without a warning.
inline constexpr std::size_t MAX_TEXT_WARNING_BYTES = std::size_t{1} << 20;
inline constexpr std::string_view FURTHER_WARNINGS_LEFT_OUT =
    "further warnings for this text left out: its share of warnings is spent";

// Upper bounds of the INCLUDE member text spliced in by one call (all depths
// and sources together: the Work::SPLICED_LINES and Work::SPLICED_BYTES
// accounts of its budget); beyond either, a splice throws JCLStructureError.
inline constexpr std::size_t MAX_INCLUDE_LINES = 1'000'000;
inline constexpr std::size_t MAX_INCLUDE_BYTES = std::size_t{64} << 20;

namespace detail {

// A budget with the caps of job assembly: the model of `model_size` bytes, the
// growth of SET values (MAX_GROWTH_BYTES) and the warnings of one text
// (MAX_TEXT_WARNING_BYTES).
WorkBudget assembly_budget(std::size_t model_size = MAX_PARSED_MODEL_SIZE);

// Sets the caps MAX_INCLUDE_LINES and MAX_INCLUDE_BYTES on `budget`.
WorkBudget& cap_splicing(WorkBudget& budget);

// A budget with the caps of a parse: those of assembly_budget(model_size)
// and of the INCLUDE splice (cap_splicing). The public entry points that
// parse make one; everything they call charges it.
WorkBudget parse_budget(std::size_t model_size = MAX_PARSED_MODEL_SIZE);

// Charges `bytes` of model built for line `line_number` of `source_name` to
// the Work::MODEL_BYTES account of `budget`; past its cap, JCLStructureError.
void charge_model(WorkBudget& budget, std::size_t bytes, int line_number, std::string_view source_name);

// What reading a statement of `text` may build: its bytes,
// MODEL_STATEMENT_ALLOWANCE, and MODEL_OPERAND_ALLOWANCE for each comma (each
// may start an operand or a list item).
std::size_t statement_model_size(std::string_view text);

// What reading an IF condition may build beside its line: a condition node
// for each of its tokens, MODEL_OPERAND_ALLOWANCE bytes each.
std::size_t condition_model_size(std::string_view condition);

// Sets the IF block's condition tree from its condition text. A text that
// cannot be read leaves no tree, and `warnings` (null: none) receives
// "Line <n>[ of <member>]: IF condition '<text>' cannot be read; the return-code
// check takes both branches as possible".
void read_condition(ConditionalBlock& block, std::vector<std::string>* warnings);

}  // namespace detail

// The member an INCLUDE statement names, as written: MEMBER=, else its first
// positional operand; empty when it names none.
std::string include_member(const Statement& stmt);

class JobBuilder {
public:
    // The branch of an open IF block that receives new steps and blocks.
    enum class Branch { THEN, ELSE };

    // A builder with a budget of its own, with the caps of assembly_budget().
    JobBuilder();
    // A builder that charges `budget`, the budget of the call it works for
    // (which must outlive the builder).
    explicit JobBuilder(WorkBudget& budget);
    JobBuilder(const JobBuilder&) = delete;
    JobBuilder& operator=(const JobBuilder&) = delete;

    // Offers one line (numbered `line_num`) to the builder before it is read
    // as a statement. True: the line was consumed and the caller does nothing
    // more with it: a record of the open in-stream data block or its closing
    // delimiter; a data record with no DD of its own after a step's statements,
    // for which a SYSIN DD * is supplied to the current step (with a warning);
    // or a record after the null statement that ended the job (the first one
    // that is no blank record, comment or null statement warns). False: the line ended a DD * block by beginning
    // "//", is a JOB statement after the end of the job (which starts a second
    // job), or none of the above applies; the caller then treats the line
    // normally. The delimiter ("/*", or the DLM value) closes a block only
    // where it starts in column 1. Every line is charged to the model budget
    // here (see MAX_PARSED_MODEL_SIZE), before a statement is read from it;
    // past the budget, JCLStructureError.
    bool consume_inline_data(std::string_view line, int line_num = 0);

    // Whether a "//" record met now is a record of in-stream data rather than
    // a statement: a DD DATA, DD * with DLM or XMIT block is open.
    bool reads_statements_as_data() const { return in_inline_data && !current_terminates_on_slash; }

    // One comment line ("//*"): after the JOB statement a JES3 //*ROUTE XEQ
    // line is kept among the job's typed JES statements; comments are not kept.
    void handle_comment_line(std::string_view line, int line_num);

    // Records the statement's warnings, then dispatches it to its handler
    // (between CNTL and ENDCNTL, a statement of unknown operation belongs to
    // the CNTL group and is not reported). The
    // statement's operand dictionary moves into the Step, DDStatement, Procedure
    // or XMIT record built from it. Throws JCLSyntaxError ("Multiple JOB
    // statements found", "EXEC statement before JOB statement", "EXEC statement
    // missing program or procedure") and JCLStructureError (IF nesting beyond
    // MAX_IF_NESTING_DEPTH, SET values grown past MAX_GROWTH_BYTES).
    void handle_statement(Statement&& stmt, int line_num);

    // Stores an unterminated block's records, folds what was kept before the
    // JOB statement into the job (in-stream procedures before the job's own),
    // warns about DD statements that found no step and unclosed IF blocks, and
    // returns the job. A source with in-stream procedures but no JOB statement
    // gives a job named "" at line 0 holding them. Throws
    // JCLSyntaxError("No JOB statement found", 0) when there is neither.
    std::shared_ptr<Job> finish();

    // The list that warnings go to now: the job's own warnings once the job
    // exists, else pending_warnings.
    std::vector<std::string>& _warnings_sink();
    // Closes the open in-stream block; current_dd (if any) gets its records
    // joined with "\n".
    void _flush_inline_data();

    // --- state (read by tests; written only by the builder) ---
    std::shared_ptr<Job> job;  // null until the JOB statement; never reset
    std::vector<std::pair<std::shared_ptr<ConditionalBlock>, Branch>> conditional_stack;  // innermost last
    std::shared_ptr<Step> current_step;       // receives the DD statements that follow
    std::shared_ptr<DDStatement> current_dd;  // receives the in-stream data that follows
    // Records of the open in-stream block, joined with "\n", and their number
    // (one buffer instead of a list of lines: no allocation per record).
    std::string inline_data_lines;
    std::size_t inline_data_count = 0;
    bool in_inline_data = false;
    std::shared_ptr<Procedure> current_procedure;  // between PROC and PEND
    std::vector<std::shared_ptr<Procedure>> pending_procedures;  // opened before the JOB statement
    std::string current_delimiter = "/*";
    bool current_terminates_on_slash = false;  // a DD * block without DLM also ends at "//"
    std::vector<std::shared_ptr<DDStatement>> orphaned_dds;  // waiting for the next EXEC
    bool in_joblib_concat = false;
    // Inside a CNTL group: statements of unknown operation are the program
    // control statements of the group, not unrecognised statements.
    bool in_control_group = false;
    // The qualified override DD whose concatenation unnamed DDs now continue.
    std::shared_ptr<DDStatement> concatenated_override;
    std::vector<std::string> pending_warnings;
    std::vector<std::string> pending_jes_statements;
    std::vector<JESStatement> pending_jes_typed;
    // The line of the null statement that ended the job; 0 while it goes on.
    int job_end_line = 0;
    bool ignored_records_reported = false;  // the warning about records after it was given
    // The member that the statements now handled come from, set by the
    // caller that spliced it in; empty for the job's own text. Steps and DDs
    // built take it, and the count of SET assignments before them.
    std::string source_name;
    // Reads one JCLLIB library name written at line `line_num`: its symbols
    // resolved with the job's SET values as they stand, the name checked;
    // its warnings go to the job's. Set by the caller that knows the system
    // symbols and the libraries; unset, the names stay as written.
    std::function<std::string(std::string_view name, int line_num)> read_library_name;

private:
    WorkBudget own_budget;
    // own_budget, or the budget of the call: the model built and the growth
    // of the SET values resolved (each SET can double the last) are charged.
    WorkBudget* budget;

    // consume_inline_data without the charge.
    bool _consume_line(std::string_view line, int line_num);

    void _on_job(Statement& stmt, int line_num);
    void _on_exec(Statement& stmt, int line_num);
    void _on_dd(Statement& stmt, int line_num);
    void _on_proc(Statement& stmt);
    void _on_pend();
    void _on_set(const Statement& stmt);
    void _on_export(const Statement& stmt);
    void _on_jcllib(const Statement& stmt);
    void _on_include(const Statement& stmt);
    void _on_conditional(const Statement& stmt, int line_num);
    void _on_jes(const Statement& stmt);
    void _on_output(const Statement& stmt);
    void _on_unknown(const Statement& stmt, int line_num);
    void _on_xmit(Statement& stmt);
    void _on_null(const Statement& stmt, int line_num);

    // Whether a qualified DD coded after the current step is that step's own
    // DD: a step that runs a program and is named by the qualifier, which the
    // DD then loses. In a procedure, a qualified DD after a step that runs a
    // program and is named otherwise is warned about and kept as written.
    bool _reads_as_own_dd(DDStatement& dd, int line_num);
    // A line met while no block is open that no statement reads (see
    // consume_inline_data): a record after the end of the job, or data with
    // no DD of its own.
    bool _consume_loose_line(std::string_view line, int line_num);
    // Gives the current step a SYSIN DD * for data records that have no DD,
    // and opens its block.
    void _supply_sysin(int line_num);

    // Records where a new step, DD or IF block stands: its source and SET position.
    template <class Statement_>
    void _mark_source(Statement_& built) const;
    // Places a new step or IF block: into the innermost open block's current
    // branch, else the open procedure, else the job.
    void _place(StepEntry entry);
    // Opens an in-stream data block that ends at `delimiter` (and also at a
    // line beginning "//" when `terminates_on_slash`).
    void _open_inline_data(std::string delimiter, bool terminates_on_slash);
};

}  // namespace tarnwick
