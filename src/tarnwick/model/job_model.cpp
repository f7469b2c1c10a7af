#include "tarnwick/model/job_model.hpp"

#include <algorithm>
#include <iterator>
#include <new>

#include "tarnwick/model/utilities.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

// DISP pieces as written: a list gives one token per item; a text loses one
// outer pair of parentheses and is cut at commas.
std::vector<std::string> disp_pieces(const ParamValue& disposition) {
    std::vector<std::string> tokens;
    if (const auto* items = std::get_if<std::vector<std::string>>(&disposition)) {
        for (const auto& item : *items) tokens.push_back(text::upper(text::trim(item)));
        return tokens;
    }
    const auto* value = std::get_if<std::string>(&disposition);
    if (!value) return tokens;
    std::string_view rest = text::trim(*value);
    if (rest.empty()) return tokens;
    if (rest.size() >= 2 && rest.front() == '(' && rest.back() == ')') rest = rest.substr(1, rest.size() - 2);
    for (;;) {
        std::size_t comma = rest.find(',');
        tokens.push_back(text::upper(text::trim(rest.substr(0, comma))));
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    return tokens;
}

std::string disp_status(const DDStatement& dd) {
    if (!dd.disposition) return {};
    auto tokens = disp_pieces(*dd.disposition);
    return tokens.empty() ? std::string() : tokens.front();
}

// Visits the steps of `steps` in order, a block's then branch before its else
// branch, at any depth. The lists still to finish wait on a stack of the
// walk's own (the rest of a list under the else branch of a block in it), so
// a deep nest costs no call frame per level and a list without blocks no stack.
void walk_steps(const StepList& steps, const std::function<void(const std::shared_ptr<Step>&)>& visit) {
    struct Rest {
        StepList::const_iterator next;
        StepList::const_iterator end;
    };
    std::vector<Rest> waiting;
    Rest list{steps.begin(), steps.end()};
    for (;;) {
        if (list.next == list.end) {
            if (waiting.empty()) return;
            list = waiting.back();
            waiting.pop_back();
            continue;
        }
        const StepEntry& entry = *list.next++;
        if (const auto* step = std::get_if<std::shared_ptr<Step>>(&entry)) {
            if (*step) visit(*step);
        } else if (const auto& block = std::get<std::shared_ptr<ConditionalBlock>>(entry)) {
            waiting.push_back(list);
            waiting.push_back({block->else_steps.begin(), block->else_steps.end()});
            list = {block->then_steps.begin(), block->then_steps.end()};
        }
    }
}

// DSN=NULLFILE is a dummy dataset.
bool is_nullfile(std::string_view name) { return name.size() == 8 && text::upper(name) == "NULLFILE"; }

// A dataset name without the mark of a temporary name: "&&" before it, or the
// "&" of "&NAME" when a member in parentheses or nothing follows the symbol
// (a "." may end it), which z/OS reads as "&&NAME".
std::string_view without_temporary_mark(std::string_view name) {
    if (name.starts_with("&&")) return name.substr(2);
    if (name.size() < 2 || name[0] != '&' || !detail::is_name_start(name[1])) return name;
    std::size_t end = 2;
    while (end < name.size() && detail::is_name_char(name[end])) ++end;
    if (end < name.size() && name[end] == '.') ++end;
    return end == name.size() || name[end] == '(' ? name.substr(end) : name;
}

bool holds_block(const StepList& steps) {
    return std::any_of(steps.begin(), steps.end(), [](const StepEntry& entry) {
        return std::holds_alternative<std::shared_ptr<ConditionalBlock>>(entry);
    });
}

// Moves the entries of `branch` onto `pending`, leaving it empty.
void take_branch(StepList& branch, std::vector<StepEntry>& pending) {
    std::move(branch.begin(), branch.end(), std::back_inserter(pending));
    branch.clear();
}

}  // namespace

// A block that this one alone holds gives up its branches before it goes, so
// that its own destructor finds nothing nested; one held elsewhere too is only
// let go. Every block, whoever destroys it last, ends through this loop.
ConditionalBlock::~ConditionalBlock() {
    if (!holds_block(then_steps) && !holds_block(else_steps)) return;
    std::vector<StepEntry> pending;
    try {
        take_branch(then_steps, pending);
        take_branch(else_steps, pending);
        while (!pending.empty()) {
            StepEntry entry = std::move(pending.back());
            pending.pop_back();
            auto* block = std::get_if<std::shared_ptr<ConditionalBlock>>(&entry);
            if (block != nullptr && *block && block->use_count() == 1) {
                take_branch((*block)->then_steps, pending);
                take_branch((*block)->else_steps, pending);
            }
        }
    } catch (const std::bad_alloc&) {
        // No memory for the list: what is left goes the ordinary way.
    }
}

std::shared_ptr<OutputStatement> OutputStatement::from_statement(const Statement& statement) {
    return std::make_shared<OutputStatement>(OutputStatement{
        .name = statement.name, .parameters = statement.parameters, .line_number = statement.line_number});
}

std::vector<std::string> DDStatement::_disp_tokens() const {
    if (!disposition) return {};
    return disp_pieces(*disposition);
}

bool DDStatement::is_output() const {
    std::string status = disp_status(*this);
    if (status == "NEW" || status == "MOD") return true;
    return status.empty() && dataset_name.has_value() && !dataset_name->empty();
}

bool DDStatement::is_input() const {
    std::string status = disp_status(*this);
    return status == "OLD" || status == "SHR";
}

bool DDStatement::is_dummy() const {
    static const std::string DUMMY = "DUMMY";
    if (parameters.contains(DUMMY)) return true;
    for (const auto& [key, value] : parameters)
        if (is_positional_key(key))
            if (const std::string* text = param_text(value); text && text->size() == 5 && text::upper(*text) == DUMMY)
                return true;
    return false;
}

bool DDStatement::names_dataset_as_written() const {
    if (!dataset_name || dataset_name->empty() || is_dummy() || is_nullfile(*dataset_name) || has_inline_data())
        return false;
    static const std::string SYSOUT = "SYSOUT";
    static const std::string SUBSYS = "SUBSYS";
    return !parameters.contains(SYSOUT) && !parameters.contains(SUBSYS);
}

bool DDStatement::names_dataset() const {
    return names_dataset_as_written() && without_temporary_mark(*dataset_name).find('&') == std::string_view::npos;
}

std::shared_ptr<DDStatement> DDStatement::deep_copy() const {
    auto copy = std::make_shared<DDStatement>(*this);
    for (auto& ref : copy->output_refs)
        if (ref) ref = std::make_shared<OutputStatement>(*ref);
    return copy;
}

std::shared_ptr<DDStatement> Step::get_dd(std::string_view dd_name) const {
    // The label upper-cased equals the name (asked in upper case: "SYSIN" finds
    // //sysin too). An ASCII label is compared letter by letter, without a copy.
    for (const auto& dd : dd_statements) {
        if (!dd) continue;
        const std::string& label = dd->name;
        if (text::is_ascii(label) ? label.size() == dd_name.size() && text::starts_with_ci_ascii(label, dd_name)
                                  : text::upper(label) == dd_name)
            return dd;
    }
    return nullptr;
}

namespace detail {

FirstPositionIndex& FirstPositionIndex::operator=(const FirstPositionIndex&) {
    const std::lock_guard lock(mutex_);
    positions_.clear();
    built_ = false;
    return *this;
}

void FirstPositionIndex::rebuild(const void* storage, std::size_t size, const KeyOf& key_of) const {
    positions_.clear();
    for (std::size_t i = 0; i < size; ++i)
        if (std::optional<std::string> key = key_of(i)) positions_.try_emplace(std::move(*key), i);
    storage_ = storage;
    size_ = size;
    built_ = true;
}

std::optional<std::size_t> FirstPositionIndex::find(const void* storage, std::size_t size, const std::string& key,
                                                    const KeyOf& key_of) const {
    const std::lock_guard lock(mutex_);
    if (!built_ || storage != storage_ || size != size_) rebuild(storage, size, key_of);
    auto found = positions_.find(key);
    if (found != positions_.end() && key_of(found->second) != key) {
        // An item was replaced or renamed where it stands.
        rebuild(storage, size, key_of);
        found = positions_.find(key);
    }
    if (found == positions_.end()) return std::nullopt;
    return found->second;
}

void FirstPositionIndex::appended(const void* old_storage, std::size_t old_size, const void* storage,
                                  std::size_t size, std::optional<std::string> key) {
    const std::lock_guard lock(mutex_);
    if (!built_ || old_storage != storage_ || old_size != size_ || size != old_size + 1) {
        built_ = false;
        return;
    }
    if (key) positions_.try_emplace(std::move(*key), old_size);
    storage_ = storage;
    size_ = size;
}

}  // namespace detail

namespace {

std::optional<std::string> upper_procedure_name(const std::shared_ptr<Procedure>& procedure) {
    if (!procedure) return std::nullopt;
    return text::upper(procedure->name);
}

// Appends `item`, whose key is `key`, to a list that `index` indexes.
template <class Item>
void append_indexed(std::vector<Item>& list, detail::FirstPositionIndex& index, Item item,
                    std::optional<std::string> key) {
    const void* old_storage = list.data();
    const std::size_t old_size = list.size();
    list.push_back(std::move(item));
    index.appended(old_storage, old_size, list.data(), list.size(), std::move(key));
}

}  // namespace

void Job::add_procedure(std::shared_ptr<Procedure> procedure) {
    std::optional<std::string> key = upper_procedure_name(procedure);
    append_indexed(procedures, _procedure_index, std::move(procedure), std::move(key));
}

void Job::add_exported_symbol(const std::string& symbol) {
    const auto key_of = [this](std::size_t i) -> std::optional<std::string> { return exported_symbols[i]; };
    if (_exported_symbol_index.find(exported_symbols.data(), exported_symbols.size(), symbol, key_of)) return;
    append_indexed(exported_symbols, _exported_symbol_index, symbol, symbol);
}

std::shared_ptr<Procedure> Job::get_procedure(std::string_view proc_name) const {
    const auto found = _procedure_index.find(procedures.data(), procedures.size(), text::upper(proc_name),
                                             [this](std::size_t i) { return upper_procedure_name(procedures[i]); });
    return found ? procedures[*found] : nullptr;
}

std::vector<std::shared_ptr<DDStatement>> Job::get_dd_statements() const {
    std::vector<std::shared_ptr<DDStatement>> out;
    walk_steps(steps, [&out](const std::shared_ptr<Step>& step) {
        out.insert(out.end(), step->dd_statements.begin(), step->dd_statements.end());
    });
    out.insert(out.end(), joblib_dds.begin(), joblib_dds.end());
    return out;
}

std::vector<std::shared_ptr<Step>> iter_execution_steps(const StepList& steps) {
    std::vector<std::shared_ptr<Step>> out;
    walk_steps(steps, [&out](const std::shared_ptr<Step>& step) { out.push_back(step); });
    return out;
}

void for_each_execution_step(const StepList& steps, const std::function<void(const std::shared_ptr<Step>&)>& visit) {
    walk_steps(steps, visit);
}

}  // namespace tarnwick
