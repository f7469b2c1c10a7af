#pragma once
// Stateless factories that turn a parsed JOB, EXEC or DD statement into a model
// object, the EXEC "does it run anything" check, and the SET value resolution
// shared by the job builder and the SET substitution pass. Logs nothing.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "tarnwick/model/job_model.hpp"
#include "tarnwick/support/work_budget.hpp"
#include "tarnwick/model/statement.hpp"
#include "tarnwick/reading/symbol_syntax.hpp"
#include "tarnwick/support/ordered_map.hpp"

namespace tarnwick {

// Whether an EXEC operand dictionary names a program (PGM), a procedure (PROC)
// or holds any positional operand. Only the presence of keys counts.
bool _exec_has_program_spec(const ParamMap& parameters);

// The Job of a JOB statement: its name, line number, accounting information
// (the first positional operand with every "(" and ")" removed from both ends;
// nullopt when there is none) and a one-level copy of the operands less that
// first positional operand. The statement is left untouched.
std::shared_ptr<Job> _create_job_from_statement(const Statement& stmt);

// The Step of an EXEC statement. PGM gives the program; else PROC gives the
// procedure; else the first positional operand gives the program when it holds
// "." or "/", the procedure otherwise. The one entry that named it is removed;
// the statement's name, operand dictionary and operand text then move into the
// step (the statement is left without them).
std::shared_ptr<Step> _create_step_from_statement(Statement& stmt);

// The DDStatement of a DD statement: dataset_name from DSN, else from DSNAME
// (the same operand spelled out; DSN wins when both are written; a list value
// in JCL form), disposition from DISP (nullopt when absent); the statement's
// name, operand dictionary and operand text move into the DD (the statement is
// left without them).
std::shared_ptr<DDStatement> _create_dd_from_statement(Statement& stmt);

// Sets the DD's dataset_name and disposition from `parameters` as
// _create_dd_from_statement reads them (each nullopt when its operand is
// absent), then moves `parameters` into the DD.
void _read_dd_operands(DDStatement& dd, ParamMap&& parameters);

namespace detail {

// Whether `text` ends in a reference with no "." after it ("A.&B", not
// "A.&B." nor "A&&B"): text spliced in after such a value would run into the
// name, so a "." must end it first.
bool ends_in_open_reference(std::string_view text);

// SET values that name one another several times multiply (each SET can
// double the last), and every text that names such a value copies it: the
// growth that SET symbol substitution makes in one call's job is charged to
// the Work::SET_GROWTH_BYTES account, capped by default at this many bytes,
// long before memory runs out and far above any real job.
inline constexpr std::size_t MAX_GROWTH_BYTES = std::size_t{64} << 20;

// Charges the growth of a text of `before` bytes that became one of `after`
// bytes; past the cap, JCLStructureError.
void charge_set_growth(WorkBudget& budget, std::size_t before, std::size_t after);

}  // namespace detail

// `value` with every "&NAME" reference (and the "." that ends it, if any) that
// `known_symbols` defines replaced by its stored value, in one pass: inserted
// values are not scanned again, "&&" pairs and unknown references stay exactly
// as written. With a budget, every replacement is charged to it as it is
// made, so that an oversized result throws before it is built.
std::string _resolve_set_value(std::string_view value, const OrderedMap<std::string, std::string>& known_symbols,
                               WorkBudget* budget = nullptr);

}  // namespace tarnwick
