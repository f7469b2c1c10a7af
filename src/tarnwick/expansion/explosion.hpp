#pragma once
// Procedure expansion: a parsed job becomes a new job in which every procedure
// invocation is replaced by the procedure's steps, cloned, named after the
// invoking step, symbol-substituted and with the invocation's DD overrides
// applied; nested invocations are expanded within a depth limit, circular
// calls are rejected, and an audit trail and a cross-reference map are kept.
//
// The symbol engine lives here too: a four-layer SymbolScope and the
// substitution of "&NAME" references in texts, operand maps and DD statements.
// The input job is never changed and procedures handed out by a loader are
// never written: every step, DD and IF block of the result is a clone.
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tarnwick/assembly/model_makers.hpp"
#include "tarnwick/model/job_model.hpp"
#include "tarnwick/support/ordered_map.hpp"

namespace tarnwick {

class ProcedureLoader;
class SystemSymbolProvider;
namespace detail {
class ResolvedSetValuesSlot;
}

// ---------------------------------------------------------------------------
// Symbols

// The symbol table of one substitution. Lookups go EXEC overrides, then
// procedure defaults, then SET symbols, then the system-symbol provider.
// Keys are expected in upper case. Its values count as written without
// apostrophes (each "&&" of them is made "&" where a statement takes them).
struct SymbolScope {
    OrderedMap<std::string, std::string> set_symbols{};
    ParamMap proc_params{};
    ParamMap exec_overrides{};
    std::shared_ptr<SystemSymbolProvider> system_provider{};
    // Where SET values resolved through this scope are kept across
    // substitutions; null: each substitution resolves them anew. Only for a
    // caller (such as one expansion) whose scope no longer changes and that
    // substitutes on one thread.
    const detail::ResolvedSetValuesSlot* resolved_set_values = nullptr;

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
    // "&&" becomes "&"; off, it stays (temporary dataset names).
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
// disposition and operand map in place. A dataset name that begins with "&&"
// (a temporary dataset; also the DSN and DSNAME operands) keeps that pair
// whatever `collapse_double_amp` says. One written as a single reference
// "&NAME" (or "&NAME(member)") that no layer holds names a temporary dataset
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
// at the call with the call's values. A symbolic value written in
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
// substituted with the body that codes them. Parameters, procedures,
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
// the SET symbols and provider of `scope`; a default holding
// symbols is first resolved with those SET symbols and provider (a reference
// to a parameter of the same procedure stays as written). Nested invocations in the
// body are cloned and substituted (their override DDs too), not expanded.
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

// Masks ("********") in the audit records and the cross-reference entries of
// an expansion of `job` every operand value that may show the value of a
// symbol that may reach a login: one referenced in in-stream data under
// SYMBOLS= or in a PARM or PARMDD operand of the FTP client, of TSO, of a
// program a symbol names or of a call, in the job or in `procedures` (those
// its calls read), or in a value given to such a symbol (SET, default, call
// value), by name at every level; a value that names such a symbol or holds
// the text of one's value is masked too.
void mask_secret_symbols(const Job& job, const std::vector<const Procedure*>& procedures,
                         std::vector<ExplosionRecord>& audit,
                         std::vector<std::pair<std::string, ProcExpansionInfo>>& cross_reference);

// The SET values that refer to symbols, each resolved once for the layers
// that hold it (defined with the substitution).
class ResolvedSetValues;

// A ResolvedSetValues made at first need. A copy starts empty, so that values
// are only ever reused with the layers they were resolved against.
class ResolvedSetValuesSlot {
public:
    ResolvedSetValuesSlot();
    ResolvedSetValuesSlot(const ResolvedSetValuesSlot&);
    ResolvedSetValuesSlot& operator=(const ResolvedSetValuesSlot&);
    ~ResolvedSetValuesSlot();

    ResolvedSetValues& get() const;

private:
    mutable std::unique_ptr<ResolvedSetValues> values_;
};

// The SET values in effect at each point of a job: after its first n
// assignments (Job::set_history), the last value each name was given. Built
// from a job without a history (one made by hand, or given SET values after
// its parse), every name has its set_statements value at every point. Borrows
// the job's texts, which must outlive it.
class SetTimeline {
public:
    // After every assignment.
    static constexpr std::size_t END = static_cast<std::size_t>(-1);

    explicit SetTimeline(const Job& job);
    // A timeline without assignments, which `add` extends.
    SetTimeline() : positional_(true) {}
    // Appends the next assignment, borrowed: it must stay where it is.
    void add(const SetAssignment& assignment);
    // The value of `name` (upper case) after the first `position` assignments
    // (END: all of them), or null.
    const std::string* find(const std::string& name, std::size_t position) const;
    // Whether that value was written in apostrophes.
    bool in_apostrophes(const std::string& name, std::size_t position) const;
    // The position of a statement: its set_position, END when it has none.
    static std::size_t position_of(const std::optional<std::size_t>& set_position) {
        return set_position.value_or(END);
    }

private:
    struct Assignment {
        std::size_t index = 0;  // in the history
        const std::string* value = nullptr;
        bool in_apostrophes = false;
    };
    const Assignment* at(const std::string& name, std::size_t position) const;

    // Per name, its assignments in source order.
    std::unordered_map<std::string, std::vector<Assignment>> by_name_;
    std::size_t size_ = 0;
    bool positional_ = false;
};

// The four layers of a scope, borrowed rather than copied (null: the layer is
// absent), so that an invocation substitutes against the procedure's defaults
// and its own overrides without copying either. The layers must not change
// while the object lives: SET values resolved through them are kept, in
// `shared_set_values` when given (layers over the same SET symbols and
// provider may share one), else in `own_set_values`.
struct ScopeLayers {
    const OrderedMap<std::string, std::string>* set_symbols = nullptr;
    const ParamMap* proc_params = nullptr;
    const ParamMap* exec_overrides = nullptr;
    const SystemSymbolProvider* system_provider = nullptr;
    const ResolvedSetValuesSlot* shared_set_values = nullptr;
    ResolvedSetValuesSlot own_set_values{};
    // When set, the SET layer is the values in effect at `set_position` of
    // this timeline instead of `set_symbols`.
    const SetTimeline* set_timeline = nullptr;
    std::size_t set_position = SetTimeline::END;
    // When set, the SET assignments of a procedure body before `body_position`
    // (see BodySets), ahead of the SET layer.
    const SetTimeline* body_sets = nullptr;
    std::size_t body_position = SetTimeline::END;
    // The keys of `exec_overrides` and of `proc_params` whose values were
    // written in apostrophes (null: none).
    const std::unordered_set<std::string>* overrides_in_apostrophes = nullptr;
    const std::unordered_set<std::string>* params_in_apostrophes = nullptr;
    // Names that stay as written, ahead of every layer: the parameters of the
    // PROC statement whose defaults are being resolved.
    const ParamMap* names_as_written = nullptr;
    // Charged with the growth of every text substituted through these layers,
    // as each is made, on `substitution_account` (null: not charged): the
    // SET growth of a parse, or what an expansion produces (warnings too).
    WorkBudget* budget = nullptr;
    Work substitution_account = Work::SET_GROWTH_BYTES;

    // The value for an upper-case name (see SymbolScope::resolve), or nullopt.
    // `undefined`, when given, receives the names that a SET value keeps as
    // written because nothing defines them, each once; `in_apostrophes`,
    // whether the value answered was written in apostrophes.
    std::optional<std::string> lookup(const std::string& name, std::vector<std::string>* undefined = nullptr,
                                      bool* in_apostrophes = nullptr) const;
    // Whether any layer has the upper-case name, resolvable or not.
    bool holds(const std::string& name) const;
    // The SET layer's stored value for an upper-case name, or null.
    const std::string* set_value(const std::string& name) const;
    // Whether that value was written in apostrophes.
    bool set_value_in_apostrophes(const std::string& name) const;
    static ScopeLayers of(const SymbolScope& scope);
};

// The SET assignments of a procedure body as one call processes them, each
// value substituted in turn with the call's layers and the body's
// assignments before it (a symbol that nothing defines stays as written,
// "&&" stays). A statement of the body takes them ahead of the job's SET
// values; the call's values and the procedure's defaults still win. The
// call's layers must outlive it.
class BodySets {
public:
    explicit BodySets(const ScopeLayers& call) : call_(call) {}
    BodySets(const BodySets&) = delete;
    BodySets& operator=(const BodySets&) = delete;

    // The layers for a statement after the first `position` assignments of
    // `history` (END: all of them), valid until the next call; the call's
    // own layers when the body sets nothing. One object serves one history
    // (which may grow between calls).
    const ScopeLayers& at(const std::vector<SetAssignment>& history, std::size_t position);

private:
    const ScopeLayers& call_;
    std::deque<SetAssignment> resolved_;
    SetTimeline timeline_;
    // SET values resolved through the layers given out: they depend on this
    // call's body values, so they are kept no longer than this object.
    ResolvedSetValuesSlot set_values_;
    ScopeLayers layers_;
};

// The budget of one explode_job call: the caps of a parse (for the library
// members it reads), `max_expanded_size` bytes (see MAX_EXPANDED_SIZE) and
// `max_steps` steps and IF blocks (none when not above 0).
WorkBudget expansion_budget(std::size_t max_expanded_size, int max_steps);

// Charges what expansion has made to Work::EXPANDED_BYTES: a step's name,
// program and operands (its DDs are charged one by one), a DD, operands made
// outside a step or DD (a call's values as its procedure sees them, the
// procedure's defaults at the call, audit entries), one operand set on a step
// (an EXEC keyword value a call lends), or bytes (a substituted text's growth,
// a warning). Past the cap, JCLStructureError.
void charge_expanded(WorkBudget& budget, const Step& step);
void charge_expanded(WorkBudget& budget, const DDStatement& dd);
void charge_expanded(WorkBudget& budget, const ConditionalBlock& block);
void charge_expanded(WorkBudget& budget, const ParamMap& operands);
void charge_expanded(WorkBudget& budget, std::string_view key, const ParamValue& value);
void charge_expanded(WorkBudget& budget, std::size_t bytes);
// Charges the growth of a text of `before` bytes that became one of `after`
// bytes to the layers' budget, on their account (nothing without a budget).
void charge_substitution(const ScopeLayers& scope, std::size_t before, std::size_t after);

// Substitution options whose warnings are gathered while one statement is
// substituted and then appended to the caller's list, each after the place
// of the statement: "Line <n>[ of <member>]: <label>: ". Null warnings stay null.
class PlacedWarnings {
public:
    explicit PlacedWarnings(const SubstitutionOptions& options);
    PlacedWarnings(const PlacedWarnings&) = delete;
    PlacedWarnings& operator=(const PlacedWarnings&) = delete;

    const SubstitutionOptions& options() const { return options_; }
    // `label` is "Step <name>", "DD <name>" or such (see statement_label).
    void flush(int line_number, std::string_view source_name, std::string_view label);
    void flush(const Step& step);
    void flush(const DDStatement& dd);

private:
    std::vector<std::string>* target_;
    std::vector<std::string> gathered_;
    SubstitutionOptions options_;
};

// "Step <name>" and "DD <name>", "(unnamed)" standing for an empty name.
std::string statement_label(const Step& step);
std::string statement_label(const DDStatement& dd);

// The DDs of a call step that are no overrides of a named procedure step:
// the step's DD list without the qualified override DDs ("PSTEP.DD") and the
// unnamed members coded after them, which it lists too.
std::vector<std::shared_ptr<DDStatement>> unqualified_dds(const Step& step);

// substitute_symbols against borrowed layers.
std::string substitute_symbols(std::string_view text, const ScopeLayers& scope, const SubstitutionOptions& options);

// The same substitutions applied where the values are, for objects the
// caller owns outright (fresh clones): a text without "&" is left untouched,
// and on an error the object may stand half substituted.
void substitute_parameters_in_place(ParamMap& parameters, const ScopeLayers& scope, const SubstitutionOptions& options);

// A step or DD whose operand text holds symbols is read again as its
// equivalent JCL: the symbols substituted in the text (values with their
// "&&" made "&", except the pair opening a temporary DSN), the operand field
// cut at a blank a value brought, and the operands, program, procedure,
// dataset name and disposition read from it with the statement reader and
// model factories. Name, line, member, SET position, in-stream data and
// override places are kept, and so is the operand text as read. A statement
// without "&" in its operand text is left as it is. A DSN that is one
// reference that no layer holds names a temporary dataset ("&&NAME"). What
// substitution makes that the reader cannot read is reported and the
// statement stays as coded. With `lenient_operands` only the program follows
// `options.strict`. The DD's warnings are placed after its line and name;
// the step's go to `options.warnings` as they are.
void substitute_step_in_place(Step& step, const ScopeLayers& scope, const SubstitutionOptions& options,
                              bool lenient_operands = false);
void substitute_dd_in_place(DDStatement& dd, const ScopeLayers& scope, const SubstitutionOptions& options);

// A library or member name with its symbols substituted from `scope` and
// "&&" kept; its growth is charged as charge_substitution does. A symbol that
// nothing defines stays as written; its warning goes to `warnings` (null
// discards) after "<where>: ", or raises UndefinedSymbolError when `strict`.
std::string substitute_name(std::string_view name, const ScopeLayers& scope, std::string_view where,
                            std::vector<std::string>* warnings, bool strict = false);

// The dataset name cut before a final empty or blank member "( )" (a prefix
// of the argument).
std::string_view _strip_empty_member(std::string_view dataset_name);

// Whether an operand key names the dataset: DSN or DSNAME.
bool is_dataset_name_key(std::string_view key);

}  // namespace detail

}  // namespace tarnwick
