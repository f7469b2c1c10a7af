#pragma once
// The job model: a job, its steps, DD statements, IF/THEN/ELSE blocks,
// procedures and OUTPUT statements. Nodes are reference objects held by
// std::shared_ptr: identity matters (the same procedure shared by every caller,
// the same DD named from two maps, clones that must not alias).
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "tarnwick/model/jes_statements.hpp"
#include "tarnwick/model/statement.hpp"
#include "tarnwick/support/ordered_map.hpp"
#include "tarnwick/support/work_budget.hpp"

namespace tarnwick {

class ConditionNode;    // parsed IF condition (conditions/cond_logic.hpp)
class ProcedureLoader;  // procedure source (libraries/proc_source.hpp)

struct Step;
struct DDStatement;
struct ConditionalBlock;
struct Procedure;
struct OutputStatement;
struct Job;
class TextMask;  // hides a job's secret values (model/text_mask.hpp)

// The procedure library member that a MemberParser reads: its name
// (upper-cased), the count of lines put in front of its text, and the list
// that receives what its INCLUDE statements report (null discards it). The
// parser numbers the lines of the member's own text in the member and names
// them after it (source_name), as warnings do.
struct LibraryMember {
    std::string_view name;
    int lines_before = 0;
    std::vector<std::string>* warnings = nullptr;
    // The budget of the call that reads the member; the parser requires one.
    WorkBudget* budget = nullptr;
};

// Parses the whole text of one procedure library member, as a source of its
// own, into a Job. The parse road hands it down to the procedure loaders, which
// sit below the road and cannot name it; empty means that library members
// cannot be read (every member is a miss).
using MemberParser = std::function<std::shared_ptr<Job>(std::string_view content, const LibraryMember& member)>;

// A step list entry: a step or an IF/THEN/ELSE block.
using StepEntry = std::variant<std::shared_ptr<Step>, std::shared_ptr<ConditionalBlock>>;
using StepList = std::vector<StepEntry>;

// One OUTPUT statement.
struct OutputStatement {
    std::string name;  // label; empty when unlabelled
    ParamMap parameters;
    int line_number = 0;

    static std::shared_ptr<OutputStatement> from_statement(const Statement& statement);
};

// One DD statement.
struct DDStatement {
    std::string name;                        // label as written; empty for a concatenation
    std::optional<std::string> dataset_name; // DSN= value (a list value in JCL form)
    // The DSN= value as the statement wrote it, before any symbol was substituted.
    std::optional<std::string> dataset_name_as_written;
    std::optional<ParamValue> disposition;   // DISP= value: text or list of texts
    ParamMap parameters;
    std::optional<std::string> inline_data;  // in-stream records joined by "\n"
    std::vector<std::string> comments;
    int line_number = 0;
    std::vector<std::shared_ptr<OutputStatement>> output_refs;
    // The member the statement was read from (an INCLUDE or procedure library
    // member), line_number counting in it; empty for the job's own text.
    std::string source_name;
    // How many SET assignments (Job::set_history; in a procedure body, the
    // procedure's set_history) stand before the statement; nullopt: after all
    // of them (a DD built by hand).
    std::optional<std::size_t> set_position;
    // Where the override DD that changed this procedure DD stands: its line,
    // counted in the member override_source_name (empty for the job's own
    // text); nullopt when no override changed it. The DD keeps its own name,
    // line and member.
    std::optional<int> override_line_number;
    std::string override_source_name;
    // The operand field as the statement was read (records joined, comment
    // fields and identification columns cut) when it holds an "&"; symbols
    // are substituted in it and the operands read again. Empty when it holds
    // none, and on a DD built by hand.
    std::string operand_text;

    // Where a finding about the DD points: the override that changed it, else
    // the DD itself.
    int finding_line_number() const { return override_line_number.value_or(line_number); }
    const std::string& finding_source_name() const {
        return override_line_number ? override_source_name : source_name;
    }

    // True when in-stream data is attached (an empty block counts).
    bool has_inline_data() const { return inline_data.has_value(); }
    // The DISP tokens as written, upper-cased and trimmed: status, normal,
    // abnormal (only as many as written; empty where a position is omitted).
    std::vector<std::string> _disp_tokens() const;
    // Whether the DD creates its dataset: status NEW or MOD, or no status (NEW
    // is the system default) for a DD that names a dataset.
    bool is_output() const;
    // Whether the DD reads an existing dataset: status OLD or SHR.
    bool is_input() const;
    // Whether the DD is coded DUMMY (positional, or a DUMMY flag).
    bool is_dummy() const;
    // Whether the DSN names a dataset that the DD allocates, one the analyses
    // can tell by its name. Not so for a DD without DSN, a DUMMY DD and
    // DSN=NULLFILE (nothing is allocated), the DSN of a sysout or in-stream
    // data set (it only names that data set), the DSN of a SUBSYS= DD (a
    // subsystem's own object: a log stream, a pipe), nor a DSN that still
    // holds a symbol or an "&" (no real name: two DDs that write it alike may
    // name different datasets). A temporary name is one: "&&NAME", and "&NAME"
    // alone, which z/OS reads as "&&NAME" (either one before a member name in
    // parentheses). A backward reference (*.STEP.DD) is one too: it names the
    // dataset of the DD it refers to.
    bool names_dataset() const;
    // Whether the DSN names a data set that the DD allocates, its name read
    // as written: as names_dataset, and also when the name still holds a
    // symbol. A program reads or writes that data set all the same; only its
    // real name is not known.
    bool names_dataset_as_written() const;
    // A new object graph sharing nothing mutable (output references copied too).
    std::shared_ptr<DDStatement> deep_copy() const;
};

// One EXEC statement.
struct Step {
    std::string name;                       // empty when unlabelled
    std::optional<std::string> program;     // PGM= (a list value in JCL form)
    std::optional<std::string> procedure;   // PROC= or the first positional operand
    ParamMap parameters;
    std::vector<std::shared_ptr<DDStatement>> dd_statements;
    std::vector<std::string> comments;
    int line_number = 0;
    bool is_exploded = false;
    // Written in a procedure's body (PROC to PEND, or a procedure library
    // member), where a call may replace its parameters (PARM.STEP=).
    bool in_procedure_body = false;
    std::optional<std::string> original_proc_call;
    // Override DDs lent to a procedure's steps, by qualified "STEP.DD" label.
    OrderedMap<std::string, std::shared_ptr<DDStatement>> dd_overrides;
    // The unnamed DDs coded right after a qualified override DD, by its label:
    // the further members of the concatenation that the override lends.
    OrderedMap<std::string, std::vector<std::shared_ptr<DDStatement>>> dd_override_members;
    // As on DDStatement: the member read from, and the SET assignments before the EXEC.
    std::string source_name;
    std::optional<std::size_t> set_position;
    // As on DDStatement: the operand field of the EXEC statement as read.
    std::string operand_text;

    // True when the step invokes a procedure (a non-empty procedure name).
    bool is_procedure() const { return procedure.has_value() && !procedure->empty(); }
    // True when the step is read as its procedure's body writes it, not as
    // an expansion copied it for a call: its parameters are not yet known.
    bool as_written_in_procedure() const { return in_procedure_body && !is_exploded; }
    void add_dd(std::shared_ptr<DDStatement> dd) {
        // Most steps have several DDs: room for four at once spares two regrowths.
        if (dd_statements.capacity() == 0) dd_statements.reserve(4);
        dd_statements.push_back(std::move(dd));
    }
    // The first DD whose upper-cased label equals `name` (asked in upper case), or null.
    std::shared_ptr<DDStatement> get_dd(std::string_view name) const;
};

// One IF/THEN/ELSE/ENDIF construct.
struct ConditionalBlock {
    std::string condition;
    std::shared_ptr<const ConditionNode> condition_ast;
    int line_number = 0;
    // As on DDStatement: the member the IF statement was read from, and the
    // SET assignments before it.
    std::string source_name;
    std::optional<std::size_t> set_position;
    StepList then_steps;
    StepList else_steps;

    // Takes nested blocks apart one by one: a nest of any depth is destroyed
    // without a call per level.
    ~ConditionalBlock();

    void add_then_step(StepEntry entry) { then_steps.push_back(std::move(entry)); }
    void add_else_step(StepEntry entry) { else_steps.push_back(std::move(entry)); }
};

// One symbol assignment of a SET statement, its value as stored in
// Job::set_statements at that point.
struct SetAssignment {
    std::string name;
    std::string value;
    int line_number = 0;
    // The value was enclosed in apostrophes (SET A='X&&Y'): its "&&" stays
    // where it is substituted, while that of A=X&&Y becomes "&".
    bool in_apostrophes = false;

    friend bool operator==(const SetAssignment&, const SetAssignment&) = default;
};

// The INCLUDE statements of a procedure body whose member name holds a
// symbol. z/OS splices those members at each call, with the call's values:
// the parse leaves them unspliced, and expansion reads the procedure again
// with the members that the call's values name.
struct CallIncludes {
    struct Include {
        std::string member;  // the member name as written, upper-cased ("&LIB.LIBS")
        std::string where;   // its line, for warnings ("Line 3 of INCP")
        // The SET assignments of the body before it (Procedure::set_history).
        std::size_t set_position = 0;
    };
    std::vector<Include> includes;
    // Names the member of an INCLUDE statement whose member name holds a
    // symbol, with the call's values and the first `set_position` SET
    // assignments of the body read (`body_sets`): one of `includes`, or one
    // nested in a member spliced at the call. `where` names its line for
    // warnings.
    using MemberNamer = std::function<std::string(const std::string& member, const std::string& where,
                                                  const std::vector<SetAssignment>& body_sets,
                                                  std::size_t set_position)>;
    // The procedure read again with every such member named by `name`
    // (answers upper-cased), charged to `budget`; null when the text read
    // again holds no procedure.
    std::function<std::shared_ptr<Procedure>(const MemberNamer& name, WorkBudget& budget)> read_with;
};

// One procedure definition (PROC ... PEND, a library member or a built-in text).
struct Procedure {
    std::string name;
    ParamMap parameters;  // symbolic parameter defaults
    StepList steps;
    int line_number = 0;
    bool is_external = false;
    // What reading its library member reported (INCLUDE members not found or
    // nested too deep), for the job that uses it.
    std::vector<std::string> warnings;
    // Set when the body holds INCLUDE statements read at each call.
    std::shared_ptr<const CallIncludes> call_includes;
    // The operand field of its PROC statement as read (see DDStatement);
    // empty for a procedure built by hand or without a PROC statement.
    std::string operand_text;
    // The SET assignments of its body, in order, each value as written. z/OS
    // processes them at each call, for the body's statements after them, whose
    // set_position counts these assignments.
    std::vector<SetAssignment> set_history;
    // The OUTPUT statements of its body, in order, which
    // OUTPUT=*.STEP.PROCSTEP.NAME names from the job (an in-stream
    // procedure's stand among Job::output_statements as well).
    std::vector<std::shared_ptr<OutputStatement>> output_statements;
};

// An OUTPUT=*.name reference that names no OUTPUT statement.
struct UnresolvedOutputRef {
    std::string step_name;  // empty for an unnamed step
    // The reference after "*.", whole and upper-cased: NAME, STEP.NAME or
    // STEP.PROCSTEP.NAME.
    std::string ref_name;
    int line_number = 0;

    friend bool operator==(const UnresolvedOutputRef&, const UnresolvedOutputRef&) = default;
};

// Local date and time without a zone, to the microsecond.
using LocalTimestamp = std::chrono::local_time<std::chrono::microseconds>;

// Audit record of one expanded procedure invocation.
struct ExplosionRecord {
    std::string step_name;
    std::string proc_name;
    ParamMap parameters;
    int depth = 0;
    LocalTimestamp timestamp{};
    std::vector<std::string> expanded_steps;

    friend bool operator==(const ExplosionRecord&, const ExplosionRecord&) = default;
};

// Cross-reference entry of one expanded invocation.
struct ProcExpansionInfo {
    std::string original_statement;
    std::string proc_definition;
    ParamMap resolved_parameters;
    std::vector<int> source_line_numbers;
    std::vector<std::string> expanded_step_names;

    friend bool operator==(const ProcExpansionInfo&, const ProcExpansionInfo&) = default;
};

namespace detail {

// The first position of each key in a list that a model object holds as a
// public member, so that a lookup by key takes constant time. Built at the
// first lookup and kept while the list keeps its storage and length (appends
// reported through `appended` keep it current); any other change of length or
// storage has it rebuilt at the next lookup, and a position found is checked
// against the list before it is answered. A copy starts empty: it indexes the
// copy's own list. Lookups may run on several threads at once.
class FirstPositionIndex {
public:
    // The key of the item at a position; nullopt for an item without one.
    using KeyOf = std::function<std::optional<std::string>(std::size_t)>;

    FirstPositionIndex() = default;
    FirstPositionIndex(const FirstPositionIndex&) {}
    FirstPositionIndex& operator=(const FirstPositionIndex&);

    // The first position among the `size` items at `storage` whose key is `key`.
    std::optional<std::size_t> find(const void* storage, std::size_t size, const std::string& key,
                                    const KeyOf& key_of) const;
    // One item with `key` was appended to the list that had `old_size` items
    // at `old_storage` and now has `size` at `storage`.
    void appended(const void* old_storage, std::size_t old_size, const void* storage, std::size_t size,
                  std::optional<std::string> key);

private:
    void rebuild(const void* storage, std::size_t size, const KeyOf& key_of) const;

    mutable std::mutex mutex_;
    mutable std::unordered_map<std::string, std::size_t> positions_;
    mutable const void* storage_ = nullptr;
    mutable std::size_t size_ = 0;
    mutable bool built_ = false;
};

}  // namespace detail

// One job, or the container of a procedure-only source.
struct Job {
    std::string name;
    ParamMap parameters;
    std::optional<std::string> accounting_info;
    StepList steps;
    std::vector<std::shared_ptr<Procedure>> procedures;
    std::vector<std::shared_ptr<ConditionalBlock>> conditionals;
    OrderedMap<std::string, std::string> set_statements;
    // Every SET assignment in source order (set_statements holds the last
    // value of each name): a statement uses the values of the assignments
    // before its set_position.
    std::vector<SetAssignment> set_history;
    std::vector<std::string> jcllib_order;
    std::vector<std::string> includes;
    std::vector<std::string> comments;
    int line_number = 0;
    // Distinct names, in the order of their first EXPORT.
    std::vector<std::string> exported_symbols;
    std::vector<std::string> warnings;
    std::vector<std::string> jes_statements;
    std::vector<JESStatement> jes_typed_statements;
    std::vector<std::shared_ptr<DDStatement>> joblib_dds;
    std::vector<std::shared_ptr<OutputStatement>> output_statements;
    std::vector<UnresolvedOutputRef> unresolved_output_refs;
    // Set by expansion: the audit trail (only with auditing on) and the
    // cross-reference map from step name to invocation.
    std::optional<std::vector<ExplosionRecord>> explosion_audit;
    OrderedMap<std::string, ProcExpansionInfo> explosion_map;
    // The procedure source attached by the external-procedure pass. The
    // expansions of the job share it, on any thread: its caches are safe to
    // share.
    std::shared_ptr<ProcedureLoader> _proc_source;
    // The member parser of the road that built the job (set by parse_jcl); the
    // procedure sources built for the job read library members with it. Empty
    // on a job built by hand.
    MemberParser _member_parser;
    // The mask of the parse or expansion that made the job, for what is said
    // of the job later (its programs' analyses); null when no symbol of the
    // job is secret, or when the parse left them unread (_secrets_unread).
    std::shared_ptr<const TextMask> _secret_mask;
    // Set by a parse that had no warnings to mask: it left the job's secret
    // symbols unread, for what is said of the job later to read them from the
    // job as it then stands (_secret_mask is null).
    bool _secrets_unread = false;
    // Indexes of `procedures` (upper-cased names) and `exported_symbols`.
    detail::FirstPositionIndex _procedure_index;
    detail::FirstPositionIndex _exported_symbol_index;

    void add_step(StepEntry entry) { steps.push_back(std::move(entry)); }
    void add_procedure(std::shared_ptr<Procedure> procedure);
    void add_conditional(std::shared_ptr<ConditionalBlock> block) { conditionals.push_back(std::move(block)); }
    void add_set(const std::string& name, const std::string& value) { set_statements.insert_or_assign(name, value); }
    // Adds a name to exported_symbols unless it is there already.
    void add_exported_symbol(const std::string& name);
    // The first procedure whose name equals `name` after upper-casing both, or null.
    std::shared_ptr<Procedure> get_procedure(std::string_view name) const;
    // The DD statements of every step that iter_execution_steps yields, then the JOBLIB DDs.
    std::vector<std::shared_ptr<DDStatement>> get_dd_statements() const;
};

// Every step of a step list in order, entering a block's then_steps before its
// else_steps at any depth; never a block.
std::vector<std::shared_ptr<Step>> iter_execution_steps(const StepList& steps);
// The same walk, calling `visit` for each step.
void for_each_execution_step(const StepList& steps, const std::function<void(const std::shared_ptr<Step>&)>& visit);

}  // namespace tarnwick
