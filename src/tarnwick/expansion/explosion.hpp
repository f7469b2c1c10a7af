#pragma once
// Procedure expansion: a parsed job becomes a new job in which every procedure
// invocation is replaced by the procedure's steps, cloned, named after the
// invoking step, symbol-substituted and with the invocation's DD overrides
// applied; nested invocations are expanded within a depth limit, circular
// calls are rejected, and an audit trail and a cross-reference map are kept.
//
// Also the public face of the symbol engine (symbol_scope and
// statement_substitution, which are the library's own): a SymbolScope and the
// substitution of "&NAME" references in texts, operand maps and DD
// statements. The input job is never changed and procedures handed out by a
// loader are never written: every step, DD and IF block of the result is a
// clone. Nests of IF blocks and of calls are walked with work lists, not one
// call per level, so that their depth costs no stack.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tarnwick/assembly/job_assembly.hpp"
#include "tarnwick/assembly/model_makers.hpp"
#include "tarnwick/model/job_model.hpp"
#include "tarnwick/support/ordered_map.hpp"
#include "tarnwick/support/work_budget.hpp"

namespace tarnwick {

class ProcedureLoader;
class SystemSymbolProvider;

// ---------------------------------------------------------------------------
// Symbols

// The symbol table of one substitution. Lookups go EXEC overrides, then
// procedure defaults, then SET symbols, then the system-symbol provider.
// Keys are expected in upper case. Its values count as written without
// apostrophes (each "&&" of them is made "&" where a statement takes them).
// A scope is a plain value: each call that reads it resolves the SET values
// it needs for itself, so one scope may serve several threads at once while
// nothing changes it (its provider must then be safe to share, as the
// library's are).
struct SymbolScope {
    OrderedMap<std::string, std::string> set_symbols{};
    ParamMap proc_params{};
    ParamMap exec_overrides{};
    std::shared_ptr<SystemSymbolProvider> system_provider{};

    // The value of the first layer that knows the upper-cased name: an operand
    // value in JCL form ("(A,B)" for a list, the empty text for true), a SET
    // value or the provider's answer; nullopt when none knows it. A SET value
    // that still refers to symbols (a later SET, a system symbol) has them
    // resolved through the SET symbols, then the provider; one of them that
    // nothing defines stays in the value as written, and a cycle leaves the
    // whole value unknown (nullopt).
    // With `strict` an unknown name raises UndefinedSymbolError(symbol_name).
    std::optional<std::string> resolve(std::string_view symbol_name, bool strict = false) const;
};

// Substitution that lengthens a text past this many bytes raises
// JCLStructureError; a text that comes in longer and does not grow passes.
inline constexpr std::size_t MAX_SUBSTITUTED_LENGTH = std::size_t{1} << 20;
// One expansion stops with JCLStructureError once its steps hold more DD
// statements than this: more than the largest job z/OS accepts (255 steps of
// 3,273 DDs each).
inline constexpr std::size_t MAX_EXPANDED_DD_STATEMENTS = 1'000'000;
// By default one expansion stops with JCLStructureError once what it has
// produced passes this many bytes: steps, DDs and operands cloned or placed,
// a call's values and its procedure's defaults as substituted at the call,
// the audit and cross-reference entries, counted as the bytes of their texts
// plus EXPANDED_ITEM_ALLOWANCE bytes for each step, DD and operand, and the
// warnings written. Far above a large real job (a hundred steps of twenty DDs
// come to a few megabytes), far below the memory of a machine, whatever the
// symbols the statements hold. Substituted texts count as each is made, so
// that the limit trips before an oversized statement is built. The allowance
// is about what an operand costs in memory beside its text.
inline constexpr std::size_t MAX_EXPANDED_SIZE = std::size_t{64} << 20;
inline constexpr std::size_t EXPANDED_ITEM_ALLOWANCE = 128;
// The qualifier of the steps of an invocation from an unnamed step
// ("PROC.STEP1").
inline constexpr std::string_view UNNAMED_PREFIX = "PROC";
// The step cap cannot bound a call tree whose procedures make no steps, so
// one expansion also stops with JCLStructureError once it has expanded more
// procedure invocations than this; with a step cap, more than (cap + 1) x
// (max_depth + 1), which a call tree whose invocations each make a step cannot
// reach before the cap trips.
inline constexpr std::size_t MAX_EXPANDED_INVOCATIONS = 1'000'000;

// A symbol that nothing defines is never replaced by the empty text: z/OS
// leaves it as written. What else happens depends on the options.
struct SubstitutionOptions {
    // An undefined symbol raises UndefinedSymbolError(name, text).
    bool strict = false;
    // An undefined symbol stays as written without a word (wins over strict),
    // and so does a reference to a SET value that still holds one: it is used
    // only once every symbol in it is known.
    bool allow_undefined = false;
    // Receives "unresolved symbol &NAME in '<text>' left as written" for each
    // undefined symbol, also one that a SET value used in the text holds, and
    // for each reference that a value put into the text still holds (a
    // procedure default naming a parameter of the same PROC): NAME is then
    // that symbol's, and such a reference is only reported, never raised.
    // Null discards. None is written for the values of PARM, ACCT, AMP, PATH
    // and SUBSYS, which z/OS reads inside apostrophes, where an undefined
    // symbol is plain text.
    std::vector<std::string>* warnings = nullptr;
    // "&&" becomes "&"; off, it stays (temporary dataset names). Statements
    // (substitute_dd_statement, expansion) keep every "&&" written in them:
    // z/OS reads it where the statement is used (a temporary dataset name,
    // one ampersand in PARM).
    bool collapse_double_amp = true;
};

// One left-to-right pass over `text`, linear in its length plus what it
// produces: "&&" and "&NAME" (NAME of A-Z, 0-9, @, #, $; one period right after
// it belongs to the reference) are replaced; the inserted values are not
// scanned again (a SET value is resolved first, as SymbolScope::resolve says).
// Raises UndefinedSymbolError (strict) and JCLStructureError when the result is
// longer than the text and than MAX_SUBSTITUTED_LENGTH bytes.
std::string substitute_symbols(std::string_view text, const SymbolScope& scope, const SubstitutionOptions& options = {});

// A new operand map with every text value (and every text item of a list)
// substituted; keys and other values are kept. The input is not changed.
ParamMap substitute_parameters_dict(const ParamMap& parameters, const SymbolScope& scope,
                                    const SubstitutionOptions& options = {});

// Substitutes the DD's dataset name (then cut before an empty member "()"),
// disposition and operand map in place, reading its operand text again (the
// operands it holds when it kept none, such as a DD an override changed). A
// "&&" written in it stays; one of a value written without apostrophes
// becomes "&", unless it opens the DSN value. A DSN value written as a single
// reference "&NAME" (or "&NAME(member)") that no layer holds names a temporary dataset
// and becomes "&&NAME" (unless `allow_undefined`), with no warning and no
// error. Warnings, when collected, cover the dataset name, the disposition and
// the operands (DSN, DSNAME and DISP through the first two) and read
// "Line <n>: DD <name>: <message>", "Line <n> of <member>: ..." for a DD read
// from a library member.
void substitute_dd_statement(DDStatement& dd, const SymbolScope& scope, const SubstitutionOptions& options = {});

// ---------------------------------------------------------------------------
// Audit records (the record types themselves are in the job model)

// ISO 8601 local time: "YYYY-MM-DDTHH:MM:SS", plus ".ffffff" only when the
// microseconds are not zero.
std::string iso_timestamp(LocalTimestamp timestamp);
// The record as a JSON object with the keys step_name, proc_name, parameters,
// depth, timestamp and expanded_steps, in that order.
std::string to_json(const ExplosionRecord& record);
// Readable forms naming every field with its value.
std::string to_string(const ExplosionRecord& record);
std::string to_string(const ProcExpansionInfo& info);

// ---------------------------------------------------------------------------
// Expansion

struct ExplodeOptions {
    // Null means the job's own source (Job::_proc_source, the one that found
    // its library procedures), else a new default loader chain over the job's
    // in-stream procedures. Calls nested in procedures are looked up in it too.
    std::shared_ptr<ProcedureLoader> proc_source{};
    // Deepest nesting of invocations: 0 is an invocation in the job's own step
    // list, so 14 expands the 15 levels of procedures that z/OS nests.
    int max_depth = 14;
    // Cap on the steps produced, far above the 255 steps z/OS runs in a job;
    // 0 or less means no cap.
    int max_steps = 10'000;
    // Cap on the size of what the expansion produces (see MAX_EXPANDED_SIZE);
    // 0 means no cap.
    std::size_t max_expanded_size = MAX_EXPANDED_SIZE;
    // Cap on the model of the library members read during the expansion
    // (procedures read again for calls), as ParseOptions::max_parsed_model_size.
    std::size_t max_parsed_model_size = MAX_PARSED_MODEL_SIZE;
    // Make an ExplosionRecord per invocation and attach the list to the new job.
    bool audit = true;
    // Null means the process-wide default provider.
    std::shared_ptr<SystemSymbolProvider> system_provider{};
    // Undefined symbols in programs, DDs and procedure bodies raise.
    bool strict_symbols = false;
    // A call whose procedure the source does not hold stays in the new job as
    // a substituted clone of the call step, with every DD coded under it (its
    // override DDs named as coded, "PSTEP.DD"), and the warning "Line <n>: Step
    // <name>: procedure <proc> is not available; the call is not expanded",
    // followed, when the source found a member of that name that does not
    // parse, by " (<member, its line and the error>)". Off, such a call raises
    // ProcedureNotFoundError, or for such a member JCLSyntaxError naming it.
    bool keep_unavailable_calls = false;
};

// A new job whose step list holds substituted clones, every procedure
// invocation replaced by the procedure's expanded steps (also inside IF
// blocks). Each job-level statement takes the SET values in effect where it
// stands (Job::set_history before its set_position); a call, with all it
// expands, those at its EXEC, and each statement of its procedure's body
// the body's SET assignments before it (Procedure::set_history), processed
// at the call with the call's values. A symbol that a call's values, its
// procedure's defaults and those SET assignments do not give takes the
// value current at the level that made the call, where its EXEC stands (that
// level's call values, defaults and body SET assignments), and so on down to
// the job's SET values and the system symbols. IF statements are substituted
// like the others and their conditions read again; one that cannot be read
// is reported (see read_condition). A symbolic value written in
// apostrophes keeps its "&&"; one written without them has each "&&" made
// "&". A call's symbolic values are substituted with
// those SET values and the system symbols (leniently, like a job-level step's
// operands) before the procedure sees them, and so are the defaults of its
// PROC statement that the call leaves in force, except references to the
// parameters of that PROC, which stay as written; the JOBLIB copies like the DDs of
// a job-level step. An invocation's EXEC keyword operands (PARM, COND, REGION, TIME,
// ACCT, ADDRSPC, DPRTY, DYNAMNBR, PERFORM, RD, CCSID, MEMLIMIT, PARMDD) set no
// symbol: KEYWORD.procstep sets the keyword on that procedure step, KEYWORD
// alone on every step (PARM and PARMDD: the first step, removed from the
// others), an empty value removes it, and a procstep the procedure lacks gets
// "Line <n>: Step <name>: <KEY> override matches no step of procedure <proc>;
// ignored". Override DDs and keyword values that a job-level invocation lends
// to the procedure's steps are substituted with the invocation's scope, like
// the procedure's own statements; those of a nested invocation were
// substituted with the body that codes them. A DD or step whose operands an
// override or a lent keyword changed keeps no operand text: substituting it
// again reads the operands it holds. Parameters, procedures,
// conditionals, SET symbols, JCLLIB order, includes and comments are copied
// shallowly; exported symbols, OUTPUT, JES,
// JOBLIB, unresolved-reference and warning lists are deep copies, with the
// expansion's warnings appended. Raises ExplosionDepthError,
// CircularProcedureError, ProcedureNotFoundError, UndefinedSymbolError (strict)
// and JCLStructureError (step cap, size cap, runaway substitution, memory
// exhausted). Symbol warnings name the statement they stand in: "Line <n>[ of
// <member>]: Step <name>: ..." (its operands, or "Step <name>: defaults of
// procedure <proc>: ..." for the defaults a call leaves in force) or "... DD
// <name>: ...".
std::shared_ptr<Job> explode_job(const Job& job, const ExplodeOptions& options = {});

// One level of one invocation: the procedure's steps cloned, named
// "<prefix>.<step>" (the prefix alone for an unnamed step; prefix is
// `step_prefix`, else the invoking step's name, else "PROC"), marked as
// exploded and substituted with the scope EXEC `overrides` > procedure
// defaults > the procedure body's SET assignments before the statement >
// `scope` (its EXEC overrides, procedure defaults, SET symbols and provider:
// the level that made the call); a default holding symbols is first resolved
// with `scope` (a reference to a parameter of the same procedure stays as
// written). Nested invocations in the body are cloned and substituted (their
// override DDs too), not expanded.
StepList expand_proc_invocation(const Step& step, const Procedure& procedure, const ParamMap& overrides,
                                const SymbolScope& scope, std::optional<std::string> step_prefix = std::nullopt,
                                bool strict = false, std::vector<std::string>* warnings = nullptr);

// Raises CircularProcedureError(proc_name, call_chain + [proc_name]) when the
// upper-cased name is in `call_chain_upper` (built from `call_chain` when null).
void detect_circular_refs(std::string_view proc_name, const std::vector<std::string>& call_chain,
                          const std::unordered_set<std::string>* call_chain_upper = nullptr);

namespace detail {

// The local time now, for an audit record.
LocalTimestamp local_now();

// Secret symbols are those whose values may reach a login: referenced in
// in-stream data under SYMBOLS= or in a PARM or PARMDD operand of the FTP
// client, of TSO, of a program a symbol names or of a call, or in a value
// given to such a symbol (SET, default, call value), by name at every level;
// found in the job and in `procedures` (every procedure body its calls read,
// those read again with the members a call names included). Each value given
// to a secret symbol (a SET, a default, a call's value, an audit or
// cross-reference entry) is kept once and masked ("********"): as an operand
// value, one that is the value or holds it; in a text (a warning, a message),
// in one pass over it, wherever it appears (see detail::ValueMatcher), never
// a value of fewer than three characters, nor digits inside a number that
// this system writes.

// Masks an expansion's outputs in `expanded`: in the audit records and the
// cross-reference entries every operand value that names a secret symbol, is
// the value of one or shows a secret value; in the warnings each secret value.
// What the mask builds is charged to the expansion's `budget` as what it
// produces.
void mask_secrets(Job& expanded, const Job& job, const std::vector<const Procedure*>& procedures, WorkBudget& budget);

// Rethrows the JCLError being handled with each secret value masked in its
// message (and in the fields the message is made of); any other error as it
// is. `audit` and `cross_reference`: the entries made so far. What masking
// reads and builds is charged to the expansion's `budget`.
[[noreturn]] void rethrow_with_secrets_masked(
    const Job& job, const std::vector<const Procedure*>& procedures, const std::vector<ExplosionRecord>& audit,
    const std::vector<std::pair<std::string, ProcExpansionInfo>>& cross_reference, WorkBudget& budget);

// Masks each secret value in the warnings of a parsed job (its own statements
// and the procedures it holds), what the mask builds charged to the parse's
// `budget`, and keeps the mask with the job. A job without warnings is left
// with its secret symbols unread (Job::_secrets_unread).
void mask_secret_warnings(Job& job, WorkBudget& budget);

// The mask of the secret values of a job as it stands (its own statements and
// the procedures it holds), as its parse would keep it; null when none is
// secret. `client_may_run`: may_run_ftp_client of the job.
std::shared_ptr<const TextMask> secret_mask_of(const Job& job, bool client_may_run);

// The DDs of a call step that are no overrides of a named procedure step:
// the step's DD list without the qualified override DDs ("PSTEP.DD") and the
// unnamed members coded after them, which it lists too.
std::vector<std::shared_ptr<DDStatement>> unqualified_dds(const Step& step);

}  // namespace detail

}  // namespace tarnwick