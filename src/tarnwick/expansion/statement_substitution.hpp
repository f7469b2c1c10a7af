#pragma once
// Statements read as their equivalent JCL: the symbols of an operand text
// substituted and the operands read again; and what substitution makes
// charged to the budget of the call.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/expansion/symbol_scope.hpp"
#include "tarnwick/model/job_model.hpp"
#include "tarnwick/support/work_budget.hpp"

namespace tarnwick::detail {

// The budget of one explode_job call: the caps of a parse of
// `max_parsed_model_size` (for the library members it reads),
// `max_expanded_size` bytes (see MAX_EXPANDED_SIZE), `max_steps` steps and IF
// blocks (none when not above 0), MAX_EXPANDED_DD_STATEMENTS DDs and the
// invocations of MAX_EXPANDED_INVOCATIONS.
WorkBudget expansion_budget(const ExplodeOptions& options);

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

// Throws JCLStructureError when substitution has made `out` longer than its
// source of `source_size` bytes and than MAX_SUBSTITUTED_LENGTH. `out` only
// grows while a text is substituted, so the check holds at every step, and a
// runaway text stops before it is built.
void check_substituted_length(const std::string& out, std::size_t source_size);

// `text` substituted where it is (left untouched without "&"), its growth
// charged to the layers' charges. `plain_text`: the text stands inside
// apostrophes.
void substitute_text_in_place(std::string& text, const ScopeLayers& scope, const SubstitutionOptions& options,
                              bool plain_text = false);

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

// An IF block's condition text, when it holds "&", with its symbols
// substituted (leniently: an undefined symbol is reported as in a statement,
// placed after "Line <n>: IF: ") and read again (read_condition, its warning
// to `options.warnings`), the nodes it may build charged like the growth of
// the text. A text that substitution leaves as it was is read again only
// with `read_unchanged` (when no reading has been tried yet).
void substitute_condition_in_place(ConditionalBlock& block, const ScopeLayers& scope,
                                   const SubstitutionOptions& options, bool read_unchanged);

// A library or member name with its symbols substituted from `scope` and
// "&&" kept; its growth is charged to the layers' charges. A symbol that
// nothing defines stays as written; its warning goes to `warnings` (null
// discards) after "<where>: ", or raises UndefinedSymbolError when `strict`.
std::string substitute_name(std::string_view name, const ScopeLayers& scope, std::string_view where,
                            std::vector<std::string>* warnings, bool strict = false);

// The dataset name cut before a final empty or blank member "( )" (a prefix
// of the argument).
std::string_view _strip_empty_member(std::string_view dataset_name);

// Whether an operand key names the dataset: DSN or DSNAME.
bool is_dataset_name_key(std::string_view key);

}  // namespace tarnwick::detail
