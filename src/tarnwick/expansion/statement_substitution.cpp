// The substitution of "&NAME" references in texts, operand maps and
// statements, and the charging of what it makes.
#include "tarnwick/expansion/statement_substitution.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "tarnwick/assembly/job_assembly.hpp"
#include "tarnwick/assembly/model_makers.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/expansion/symbol_scope.hpp"
#include "tarnwick/libraries/proc_source.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/utilities.hpp"
#include "tarnwick/reading/statement_reader.hpp"
#include "tarnwick/support/log.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

constexpr Logger LOG("tarnwick.explosion");

using detail::check_substituted_length;

std::string_view matched_text(std::string_view text, const detail::SymbolMatch& match) {
    return text.substr(match.start, match.end - match.start);
}

// Whether z/OS reads the values of an operand key inside apostrophes: PARM
// and ACCT (also as PARM.procstep), AMP, PATH and SUBSYS. The reader has taken
// the apostrophes off, so the key tells.
bool in_apostrophes(std::string_view key) {
    static const std::array<std::string_view, 5> QUOTED_KEYWORDS = {"PARM", "ACCT", "AMP", "PATH", "SUBSYS"};
    const std::string_view keyword = key.substr(0, key.find('.'));
    return std::find(QUOTED_KEYWORDS.begin(), QUOTED_KEYWORDS.end(), keyword) != QUOTED_KEYWORDS.end();
}

// Where a position of an operand text stands: in apostrophes or not, the
// keyword of its operand, and the value item around it.
class OperandCursor {
public:
    explicit OperandCursor(std::string_view text) : text_(text) {}

    // Moves over the characters before `to`.
    void advance_to(std::size_t to) {
        for (; pos_ < to; ++pos_) {
            const char c = text_[pos_];
            if (c == '\'') {
                quoted_ = !quoted_;
            } else if (!quoted_) {
                step_over(c);
            }
        }
    }
    // The operand's keyword, upper-cased; empty for a positional operand.
    std::string key() const {
        if (!key_end_) return {};
        return text::upper(text::trim(text_.substr(operand_start_, *key_end_ - operand_start_)));
    }
    // Whether the position begins the operand's value (inside its apostrophes),
    // not an item of a list.
    bool at_value_start() const {
        return pos_ == value_start_ || (pos_ == value_start_ + 1 && text_[value_start_] == '\'');
    }
    // The value item around the position, as written: the operand's value,
    // or the item of the list it opens with (a nested list whole; a member
    // in parentheses belongs to its name). Its end is looked for once per item.
    std::string_view item() {
        if (item_end_start_ != item_start_) {
            item_end_start_ = item_start_;
            item_end_ = find_item_end();
        }
        return text_.substr(item_start_, item_end_ - item_start_);
    }

private:
    void step_over(char c) {
        if (c == '(') {
            // Only a parenthesis that opens the value opens a list of items.
            if (depth_++ == 0 && pos_ == value_start_) {
                item_start_ = pos_ + 1;
                item_depth_ = 1;
            }
        } else if (c == ')') {
            if (depth_ > 0) --depth_;
        } else if (c == ',' && depth_ == 0) {
            operand_start_ = value_start_ = item_start_ = pos_ + 1;
            item_depth_ = 0;
            key_end_.reset();
        } else if (c == ',' && depth_ == item_depth_) {
            item_start_ = pos_ + 1;
        } else if (c == '=' && depth_ == 0 && !key_end_) {
            key_end_ = pos_;
            value_start_ = item_start_ = pos_ + 1;
        }
    }
    // The end of the item: a comma at its level or the parenthesis that
    // closes its list, outside apostrophes; or the end of the text.
    std::size_t find_item_end() const {
        bool quoted = quoted_;
        std::size_t depth = depth_;
        std::size_t end = pos_;
        for (; end < text_.size(); ++end) {
            const char c = text_[end];
            if (c == '\'') {
                quoted = !quoted;
            } else if (!quoted) {
                if ((c == ',' || c == ')') && depth == item_depth_) break;
                if (c == '(') ++depth;
                if (c == ')') --depth;
            }
        }
        return end;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    bool quoted_ = false;
    std::size_t depth_ = 0;
    std::size_t operand_start_ = 0;
    std::optional<std::size_t> key_end_;
    std::size_t value_start_ = 0;
    std::size_t item_start_ = 0;
    std::size_t item_depth_ = 0;
    std::size_t item_end_start_ = std::string_view::npos;
    std::size_t item_end_ = 0;
};

// An item as a warning quotes it: without the apostrophes it is written in.
std::string warning_form(std::string_view item) {
    if (item.size() >= 2 && item.front() == '\'' && item.back() == '\'') return detail::unquote(item);
    return std::string(item);
}

// The warnings of one text, charged to the Work::TEXT_WARNINGS account of the
// layers' budget as they are written and given back when the text is done.
class TextWarnings {
public:
    explicit TextWarnings(WorkBudget* budget) : budget_(budget) {}
    TextWarnings(const TextWarnings&) = delete;
    TextWarnings& operator=(const TextWarnings&) = delete;
    ~TextWarnings() {
        if (budget_ != nullptr) budget_->release(Work::TEXT_WARNINGS, charged_);
    }

    // Whether a warning of `size` bytes still fits the text's share (then
    // charged). Once one does not, none does: the text's warnings end there.
    bool admit(std::size_t size) {
        if (budget_ == nullptr) return true;
        if (full_) return false;
        if (!budget_->try_charge(Work::TEXT_WARNINGS, size)) {
            budget_->release(Work::TEXT_WARNINGS, size);
            full_ = true;
            return false;
        }
        charged_ += size;
        return true;
    }

    // True once, for the first warning the share turned away: the one that
    // the closing note stands for.
    bool close() { return full_ && !closed_ && (closed_ = true); }

private:
    WorkBudget* budget_;
    std::size_t charged_ = 0;
    bool full_ = false;
    bool closed_ = false;
};

// One text under substitution: how it is read and what its warnings cost
// (each quotes the whole text; past the cap of Work::TEXT_WARNINGS, one
// closing note, and the text's further undefined symbols are left as written
// without a warning).
struct TextSubstitution {
    std::string_view text;
    // When set, the text is the value item around this cursor's position
    // (`text` is not used): found only when a warning or an error quotes it.
    OperandCursor* operand = nullptr;
    const detail::ScopeLayers& scope;
    const SubstitutionOptions& options;
    // Read inside apostrophes, where z/OS takes an undefined symbol for text.
    bool plain_text = false;
    TextWarnings& warnings;
    // Values go into a statement's text as z/OS puts them there: each "&&"
    // of a value becomes "&"; a value standing first in a DSN value that
    // names a temporary dataset keeps naming it (`keep_leading_pair`).
    bool statement_text = false;
    bool keep_leading_pair = false;

    std::string shown() const { return operand != nullptr ? warning_form(operand->item()) : std::string(text); }

    void warn(const std::string& name) {
        if (options.warnings == nullptr || plain_text) return;
        const std::string_view quoted = operand != nullptr ? operand->item() : text;
        std::string message = warnings.admit(quoted.size() + name.size())
                                  ? "unresolved symbol &" + name + " in '" + shown() + "' left as written"
                                  : warnings.close() ? std::string(FURTHER_WARNINGS_LEFT_OUT) : std::string();
        if (message.empty()) return;
        scope.charges.warning(message.size());
        options.warnings->push_back(std::move(message));
    }
};

// The symbols that nothing defines, as one reference of the text meets them:
// raised in strict mode, else reported once each as left as written (unless
// kept without a word).
void report_undefined(const std::vector<std::string>& names, TextSubstitution& substitution) {
    if (substitution.options.allow_undefined || names.empty()) return;
    if (substitution.options.strict) throw UndefinedSymbolError(names.front(), substitution.shown());
    for (const auto& name : names) substitution.warn(name);
}

// The references that a value put into the text still holds: kept as written
// on purpose (a procedure default naming a parameter of the same PROC) or
// carried in from a call's value that held one. The text still holds a
// symbol once substituted, which is reported, never raised.
void report_kept(std::string_view value, TextSubstitution& substitution) {
    if (substitution.options.allow_undefined || substitution.options.warnings == nullptr || substitution.plain_text)
        return;
    for (auto match = detail::next_symbol_match(value, 0); match; match = detail::next_symbol_match(value, match->end))
        if (!match->is_pair()) substitution.warn(std::string(match->name));
}

// Appends `value` with each "&&" made one "&". With `temporary`, a value
// that then opens with a single "&" (a DSN value "&&TEMP" is "&TEMP") keeps
// naming its temporary dataset as "&&TEMP".
void append_collapsed(std::string& out, std::string_view value, bool temporary) {
    const std::size_t start = out.size();
    std::size_t pos = 0;
    for (std::size_t pair = value.find("&&"); pair != std::string_view::npos; pair = value.find("&&", pos)) {
        out.append(value.substr(pos, pair + 1 - pos));
        pos = pair + 2;
    }
    out.append(value.substr(pos));
    const std::string_view made = std::string_view(out).substr(start);
    if (temporary && value.starts_with("&&") && !made.starts_with("&&")) out.insert(start, 1, '&');
}

// Appends what the reference `match` (ampersand, `name`, optional period)
// stands for: its value, or the reference as written when nothing defines it
// (z/OS substitutes nothing for an undefined symbol).
void append_reference(std::string& out, std::string_view match, const std::string& name,
                      TextSubstitution& substitution) {
    const detail::ScopeLayers& scope = substitution.scope;
    if (scope.names_as_written != nullptr && scope.names_as_written->contains(name)) {
        out += match;
        return;
    }
    std::vector<std::string> undefined;
    bool in_apostrophes = false;
    std::optional<std::string> value = scope.lookup(name, &undefined, &in_apostrophes);
    // Kept undefined symbols: a SET value holding one waits until all are known.
    if (value && !undefined.empty() && substitution.options.allow_undefined) value.reset();
    if (!value) {
        undefined.assign(1, name);
        report_undefined(undefined, substitution);
        out += match;
        return;
    }
    // A SET value keeps only the undefined symbols it names, reported as such.
    if (undefined.empty())
        report_kept(*value, substitution);
    else
        report_undefined(undefined, substitution);
    if (LOG.enabled(LogLevel::DEBUG)) LOG.debug("resolved &%s -> %s", name.c_str(), value->c_str());
    // z/OS makes "&&" one "&" in a value written without apostrophes only.
    if (substitution.statement_text && !in_apostrophes)
        append_collapsed(out, *value, substitution.keep_leading_pair);
    else
        out += *value;
}

// `text` with what `append_match` appends for each symbol match (each "&&"
// and each reference) in place of the match, the characters between matches
// copied as they are. The length is checked as the text grows.
template <class AppendMatch>
std::string substitute_matches(std::string_view text, const AppendMatch& append_match) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (const auto match = detail::next_symbol_match(text, pos)) {
        out.append(text.substr(pos, match->start - pos));
        append_match(out, *match);
        pos = match->end;
        check_substituted_length(out, text.size());
    }
    out.append(text.substr(pos));
    check_substituted_length(out, text.size());
    return out;
}

// `text` substituted. `plain_text`: the text stands inside apostrophes.
std::string substitute_text(std::string_view text, const detail::ScopeLayers& scope,
                            const SubstitutionOptions& options, bool plain_text = false) {
    TextWarnings warnings(scope.charges.text_warnings());
    TextSubstitution substitution{
        .text = text, .scope = scope, .options = options, .plain_text = plain_text, .warnings = warnings};
    return substitute_matches(text, [&](std::string& out, const detail::SymbolMatch& match) {
        if (match.is_pair())
            out += options.collapse_double_amp ? "&" : "&&";
        else
            append_reference(out, matched_text(text, match), std::string(match.name), substitution);
    });
}

// ---------------------------------------------------------------------------
// Statements read as their equivalent JCL. z/OS substitutes the symbols of a
// statement in its text and reads the operands afterwards, as if the values
// had been written there: a value may bring commas, keywords and whole
// operands, and a blank it brings ends the operand field. The operand text
// the reader kept is substituted in one pass (inserted values are not
// scanned again) and read again with the same reader and model factories.

// A DSN value that is one reference "&NAME" (alone or before a member in
// parentheses) that no layer holds names a temporary dataset, as "&&NAME":
// the reference written so, without a warning. `temporary_place`: the match
// opens a DSN value.
bool names_temporary(std::string_view text, const detail::SymbolMatch& match, bool temporary_place,
                     const detail::ScopeLayers& scope, const SubstitutionOptions& options) {
    if (options.allow_undefined || !temporary_place) return false;
    if (match.end != text.size() && text[match.end] != '(' && text[match.end] != ',' && text[match.end] != ')')
        return false;
    return !scope.holds(std::string(match.name));
}

// The operand text with its symbols substituted. With `lenient_operands`
// only the program (PGM or the first positional operand) follows `strict`.
// A "&&" written in the text stays as written (a temporary dataset name, or
// an ampersand that PARM processing reads as one); each "&&" of a value
// written without apostrophes becomes "&", except where it opens a DSN value
// (a temporary name).
std::string substitute_operand_text(std::string_view text, const detail::ScopeLayers& scope,
                                    const SubstitutionOptions& options, bool lenient_operands) {
    SubstitutionOptions lenient = options;
    lenient.strict = false;
    OperandCursor cursor(text);
    TextWarnings warnings(scope.charges.text_warnings());
    return substitute_matches(text, [&](std::string& out, const detail::SymbolMatch& match) {
        cursor.advance_to(match.start);
        const std::string key = cursor.key();
        const bool temporary_place = detail::is_dataset_name_key(key) && cursor.at_value_start();
        if (match.is_pair()) {
            out += "&&";
        } else if (names_temporary(text, match, temporary_place, scope, options)) {
            out.append("&&").append(match.name);
        } else {
            const bool program = key.empty() || key == "PGM";
            TextSubstitution substitution{.operand = &cursor,
                                          .scope = scope,
                                          .options = lenient_operands && !program ? lenient : options,
                                          .plain_text = in_apostrophes(key),
                                          .warnings = warnings,
                                          .statement_text = true,
                                          .keep_leading_pair = temporary_place};
            append_reference(out, matched_text(text, match), std::string(match.name), substitution);
        }
    });
}

// A value as an operand writes it: in apostrophes when the reader would
// otherwise cut or change it, or when it holds a symbol (`quote_symbols`),
// whose value then stays within it.
void append_written_value(std::string& out, std::string_view value, bool quote_symbols) {
    if (value.find_first_of(quote_symbols ? " ,'()=&" : " ,'()=") == std::string_view::npos) {
        out += value;
        return;
    }
    out += '\'';
    for (const char c : value) out.append(c == '\'' ? 2 : 1, c);
    out += '\'';
}

void append_written_operand(std::string& out, std::string_view key, const ParamValue& value) {
    if (!out.empty()) out += ',';
    if (std::holds_alternative<bool>(value)) {
        out += key;
        return;
    }
    if (!is_positional_key(key)) out.append(key).append("=");
    // A dataset name is never read in apostrophes: "&&TEMP" stays a temporary.
    const bool quote_symbols = !detail::is_dataset_name_key(key);
    if (const auto* items = std::get_if<std::vector<std::string>>(&value)) {
        out += '(';
        for (std::size_t i = 0; i < items->size(); ++i) {
            if (i > 0) out += ',';
            append_written_value(out, (*items)[i], quote_symbols);
        }
        out += ')';
        return;
    }
    append_written_value(out, std::get<std::string>(value), quote_symbols);
}

// The operand text of a statement that kept none (one built by hand),
// written from its operands: each of its values stays one value.
std::string written_operands(const ParamMap& parameters, const ParamMap& leading) {
    std::string out;
    for (const auto& [key, value] : leading) append_written_operand(out, key, value);
    for (const auto& [key, value] : parameters) append_written_operand(out, key, value);
    return out;
}

using detail::holds_ampersand;

// Whether any operand value holds an "&".
bool holds_ampersand(const ParamMap& parameters) {
    return std::any_of(parameters.begin(), parameters.end(),
                       [](const auto& entry) { return holds_ampersand(entry.second); });
}

bool holds_ampersand(const std::optional<std::string>& text) {
    return text && text->find('&') != std::string::npos;
}

// The operand text of a step as read (kept when it holds an "&"); for one
// that kept none (one read without symbols, or built by hand) whose values
// hold an "&", its operands written into `written`; else empty.
std::string_view operand_text_of(const Step& step, std::string& written) {
    if (!step.operand_text.empty()) return step.operand_text;
    if (!holds_ampersand(step.parameters) && !holds_ampersand(step.program) && !holds_ampersand(step.procedure))
        return {};
    ParamMap leading;
    if (step.program) leading.insert_or_assign("PGM", *step.program);
    else if (step.procedure) leading.insert_or_assign("PROC", *step.procedure);
    return written = written_operands(step.parameters, leading);
}

// The same for a DD.
std::string_view operand_text_of(const DDStatement& dd, std::string& written) {
    if (!dd.operand_text.empty()) return dd.operand_text;
    if (!holds_ampersand(dd.parameters) && !holds_ampersand(dd.dataset_name) &&
        !(dd.disposition && holds_ampersand(*dd.disposition)))
        return {};
    ParamMap leading;
    if (dd.dataset_name && !dd.parameters.contains("DSN") && !dd.parameters.contains("DSNAME"))
        leading.insert_or_assign("DSN", *dd.dataset_name);
    if (dd.disposition && !dd.parameters.contains("DISP")) leading.insert_or_assign("DISP", *dd.disposition);
    return written = written_operands(dd.parameters, leading);
}

// The statement of `type` at `line_number` of `source_name` whose operand
// text holds symbols, substituted and read again; nullopt when the text holds
// none (its "&" all in "&&" pairs, which stay as written) or substitution
// leaves it as it is (the statement reads as it did), or
// when what substitution made is no operand field the reader can read
// (reported; the statement stays as coded). What reading it may build is
// charged before it is read, as the parse charges a statement.
std::optional<Statement> equivalent_statement(std::string_view type, std::string_view written, int line_number,
                                              std::string_view source_name, const detail::ScopeLayers& scope,
                                              const SubstitutionOptions& options, bool lenient_operands) {
    if (!_has_unresolved_symbol_ref(written)) return std::nullopt;
    const std::string substituted = substitute_operand_text(written, scope, options, lenient_operands);
    scope.charges.growth(written.size(), substituted.size());
    if (substituted == written) return std::nullopt;
    bool in_quotes = false;
    const std::string_view field = detail::operand_field(substituted, detail::OperandShape::Blank, in_quotes);
    scope.charges.model(detail::statement_model_size(field), line_number, source_name);
    Statement statement{.type = std::string(type), .line_number = line_number};
    try {
        statement.parameters = detail::_parse_parameters(field, line_number);
    } catch (const JCLSyntaxError& error) {
        if (options.warnings != nullptr)
            options.warnings->push_back(std::string("operands cannot be read once symbols are substituted (") +
                                        error.what() + "); left as coded");
        return std::nullopt;
    }
    return statement;
}

}  // namespace

namespace detail {

void check_substituted_length(const std::string& out, std::size_t source_size) {
    if (out.size() > std::max(MAX_SUBSTITUTED_LENGTH, source_size))
        throw JCLStructureError("Symbol substitution produced a text longer than " +
                                std::to_string(MAX_SUBSTITUTED_LENGTH) + " bytes");
}

void substitute_text_in_place(std::string& text, const ScopeLayers& scope, const SubstitutionOptions& options,
                              bool plain_text) {
    if (text.find('&') == std::string::npos) return;
    const std::size_t before = text.size();
    text = substitute_text(text, scope, options, plain_text);
    scope.charges.growth(before, text.size());
}

std::string substitute_symbols(std::string_view text, const ScopeLayers& scope, const SubstitutionOptions& options) {
    return substitute_text(text, scope, options);
}

void substitute_step_in_place(Step& step, const ScopeLayers& scope, const SubstitutionOptions& options,
                              bool lenient_operands) {
    std::string written;
    auto statement = equivalent_statement("EXEC", operand_text_of(step, written), step.line_number, step.source_name,
                                          scope, options, lenient_operands);
    if (!statement) return;
    const std::shared_ptr<Step> read = _create_step_from_statement(*statement);
    step.program = std::move(read->program);
    step.procedure = std::move(read->procedure);
    step.parameters = std::move(read->parameters);
}

void substitute_dd_in_place(DDStatement& dd, const ScopeLayers& scope, const SubstitutionOptions& options) {
    PlacedWarnings placed(options);
    std::string written;
    if (auto statement = equivalent_statement("DD", operand_text_of(dd, written), dd.line_number, dd.source_name,
                                              scope, placed.options(), false))
        _read_dd_operands(dd, std::move(statement->parameters));
    if (dd.dataset_name) dd.dataset_name->resize(_strip_empty_member(*dd.dataset_name).size());
    placed.flush(dd);
}

void substitute_parameters_in_place(ParamMap& parameters, const ScopeLayers& scope, const SubstitutionOptions& options) {
    for (auto& entry : parameters) {
        const bool plain_text = in_apostrophes(entry.first);
        if (auto* text = std::get_if<std::string>(&entry.second)) {
            substitute_text_in_place(*text, scope, options, plain_text);
        } else if (auto* items = std::get_if<std::vector<std::string>>(&entry.second)) {
            for (auto& item : *items) substitute_text_in_place(item, scope, options, plain_text);
        }
    }
}

}  // namespace detail

namespace detail {
namespace {

// The bytes of a value's texts, plus the allowance for each item of a list.
std::size_t value_size(const ParamValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return text->size();
    std::size_t size = 0;
    if (const auto* items = std::get_if<std::vector<std::string>>(&value))
        for (const auto& item : *items) size += EXPANDED_ITEM_ALLOWANCE + item.size();
    return size;
}

std::size_t operands_size(const ParamMap& parameters) {
    std::size_t size = 0;
    for (const auto& [key, value] : parameters) size += EXPANDED_ITEM_ALLOWANCE + key.size() + value_size(value);
    return size;
}

std::size_t optional_size(const std::optional<std::string>& text) { return text ? text->size() : 0; }

}  // namespace

WorkBudget expansion_budget(const ExplodeOptions& options) {
    WorkBudget budget = parse_budget(options.max_parsed_model_size);
    const auto max_steps = static_cast<std::uint64_t>(std::max(options.max_steps, 0));
    const auto levels = static_cast<std::uint64_t>(std::max(options.max_depth, 0)) + 1;
    budget.set_cap(Work::EXPANDED_BYTES, options.max_expanded_size)
        .set_cap(Work::EXPANDED_STEPS, max_steps > 0 ? max_steps : WorkBudget::UNLIMITED)
        .set_cap(Work::EXPANDED_DDS, MAX_EXPANDED_DD_STATEMENTS)
        .set_cap(Work::EXPANDED_CALLS, max_steps > 0 ? std::min<std::uint64_t>(MAX_EXPANDED_INVOCATIONS,
                                                                                (max_steps + 1) * levels)
                                                     : MAX_EXPANDED_INVOCATIONS);
    return budget;
}

void charge_expanded(WorkBudget& budget, const Step& step) {
    charge_expanded(budget, EXPANDED_ITEM_ALLOWANCE + step.name.size() + optional_size(step.program) +
                                operands_size(step.parameters));
}

void charge_expanded(WorkBudget& budget, const ParamMap& operands) { charge_expanded(budget, operands_size(operands)); }

void charge_expanded(WorkBudget& budget, std::string_view key, const ParamValue& value) {
    charge_expanded(budget, EXPANDED_ITEM_ALLOWANCE + key.size() + value_size(value));
}

void charge_expanded(WorkBudget& budget, const DDStatement& dd) {
    std::size_t size = EXPANDED_ITEM_ALLOWANCE + dd.name.size() + optional_size(dd.dataset_name) +
                       optional_size(dd.dataset_name_as_written) + optional_size(dd.inline_data) +
                       operands_size(dd.parameters) + (dd.disposition ? value_size(*dd.disposition) : 0);
    for (const auto& comment : dd.comments) size += comment.size();
    charge_expanded(budget, size);
}

void charge_expanded(WorkBudget& budget, const ConditionalBlock& block) {
    charge_expanded(budget, EXPANDED_ITEM_ALLOWANCE + block.condition.size());
}

void charge_expanded(WorkBudget& budget, std::size_t bytes) {
    if (!budget.try_charge(Work::EXPANDED_BYTES, bytes))
        throw JCLStructureError("Procedure explosion produced more than " +
                                std::to_string(budget.cap(Work::EXPANDED_BYTES)) +
                                " bytes of steps and DD statements. Use max_expanded_size= to raise the limit or "
                                "check for runaway PROC expansion.");
}

void substitute_condition_in_place(ConditionalBlock& block, const ScopeLayers& scope,
                                   const SubstitutionOptions& options, bool read_unchanged) {
    if (block.condition.find('&') == std::string::npos) return;
    SubstitutionOptions lenient = options;
    lenient.strict = false;
    PlacedWarnings placed(lenient);
    std::string substituted = substitute_symbols(block.condition, scope, placed.options());
    scope.charges.growth(block.condition.size(), substituted.size());
    placed.flush(block.line_number, block.source_name, "IF");
    if (substituted == block.condition && !read_unchanged) return;
    block.condition = std::move(substituted);
    scope.charges.model(condition_model_size(block.condition), block.line_number, block.source_name);
    read_condition(block, options.warnings);
}

std::string substitute_name(std::string_view name, const ScopeLayers& scope, std::string_view where,
                            std::vector<std::string>* warnings, bool strict) {
    if (name.find('&') == std::string_view::npos) return std::string(name);
    std::vector<std::string> undefined;
    std::string substituted =
        substitute_symbols(name, scope, {.strict = strict, .warnings = &undefined, .collapse_double_amp = false});
    scope.charges.growth(name.size(), substituted.size());
    if (warnings != nullptr)
        for (const auto& warning : undefined) warnings->push_back(std::string(where) + ": " + warning);
    return substituted;
}

PlacedWarnings::PlacedWarnings(const SubstitutionOptions& options) : target_(options.warnings), options_(options) {
    if (target_ != nullptr) options_.warnings = &gathered_;
}

void PlacedWarnings::flush(int line_number, std::string_view source_name, std::string_view label) {
    if (target_ == nullptr) return;
    for (auto& message : gathered_) {
        std::string placed = detail::line_place(line_number, source_name);
        placed.append(": ").append(label).append(": ").append(message);
        target_->push_back(std::move(placed));
    }
    gathered_.clear();
}

void PlacedWarnings::flush(const Step& step) {
    if (!gathered_.empty()) flush(step.line_number, step.source_name, statement_label(step));
}

void PlacedWarnings::flush(const DDStatement& dd) {
    if (!gathered_.empty()) flush(dd.line_number, dd.source_name, statement_label(dd));
}

std::string statement_label(const Step& step) { return "Step " + (step.name.empty() ? "(unnamed)" : step.name); }

std::string statement_label(const DDStatement& dd) { return "DD " + (dd.name.empty() ? "(unnamed)" : dd.name); }

std::string_view _strip_empty_member(std::string_view dataset_name) {
    if (!dataset_name.ends_with(')')) return dataset_name;
    std::size_t open = dataset_name.rfind('(');
    if (open == std::string_view::npos) return dataset_name;
    std::string_view member = dataset_name.substr(open + 1, dataset_name.size() - open - 2);
    if (!text::trim(member).empty()) return dataset_name;
    return dataset_name.substr(0, open);
}

bool is_dataset_name_key(std::string_view key) { return key == "DSN" || key == "DSNAME"; }

}  // namespace detail

// Each public substitution is one call with a budget of its own, with the
// caps of job assembly.
std::string substitute_symbols(std::string_view text, const SymbolScope& scope, const SubstitutionOptions& options) {
    WorkBudget budget = detail::assembly_budget();
    return detail::substitute_symbols(text, detail::ScopeLayers::of(scope, budget), options);
}

ParamMap substitute_parameters_dict(const ParamMap& parameters, const SymbolScope& scope,
                                    const SubstitutionOptions& options) {
    WorkBudget budget = detail::assembly_budget();
    ParamMap result = parameters;
    detail::substitute_parameters_in_place(result, detail::ScopeLayers::of(scope, budget), options);
    return result;
}

void substitute_dd_statement(DDStatement& dd, const SymbolScope& scope, const SubstitutionOptions& options) {
    WorkBudget budget = detail::assembly_budget();
    detail::substitute_dd_in_place(dd, detail::ScopeLayers::of(scope, budget), options);
}

}  // namespace tarnwick
