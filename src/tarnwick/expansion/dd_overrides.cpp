// DD overrides: merging an override DD into the procedure DD it names, and
// placing qualified and unqualified overrides (with their concatenation
// members) into the steps of one invocation, in time linear in the steps, the
// DDs and the overrides.
#include "tarnwick/expansion/dd_overrides.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <utility>

#include "tarnwick/expansion/lending.hpp"
#include "tarnwick/expansion/statement_substitution.hpp"
#include "tarnwick/model/utilities.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

using detail::is_empty_value;

// ---------------------------------------------------------------------------
// Merging one override into one procedure DD

// The kinds of data source a DD names; a DD has one.
enum class Source { NONE, DATASET, INSTREAM, DUMMY, SYSOUT, DDNAME, PATH, SUBSYS };

// The data source that an operand names, if any: DSN (DSNAME), "*" or DATA
// (flag or positional), DUMMY (positional, or a flag on a built DD), SYSOUT,
// DDNAME, PATH or SUBSYS.
Source source_of(const std::string& key, const ParamValue& value) {
    if (detail::is_dataset_name_key(key)) return Source::DATASET;
    if (key == "*" || key == "DATA") return Source::INSTREAM;
    if (key == "DUMMY") return Source::DUMMY;
    if (key == "SYSOUT") return Source::SYSOUT;
    if (key == "DDNAME") return Source::DDNAME;
    if (key == "PATH") return Source::PATH;
    if (key == "SUBSYS") return Source::SUBSYS;
    if (!is_positional_key(key)) return Source::NONE;
    const std::string* text = param_text(value);
    if (text == nullptr || text->size() > 5) return Source::NONE;
    const std::string word = text::upper(*text);
    if (word == "*" || word == "DATA") return Source::INSTREAM;
    return word == "DUMMY" ? Source::DUMMY : Source::NONE;
}

// Whether an operand of the procedure DD gives way to the data source that
// the override codes: a data source of another kind (and its delimiter), and,
// when the override makes the DD sysout or in-stream, what that source
// excludes. z/OS nullifies the procedure's mutually exclusive parameters and
// ignores UNIT and SPACE on a sysout DD; nothing is allocated, so DISP, UNIT,
// SPACE, VOL and LABEL go.
bool gives_way_to(Source coded, const std::string& key, const ParamValue& value) {
    if (coded == Source::NONE) return false;
    if (source_of(key, value) != Source::NONE || key == "DLM") return true;
    if (coded != Source::SYSOUT && coded != Source::INSTREAM) return false;
    static const std::array<std::string_view, 6> EXCLUDED = {"DISP", "UNIT", "SPACE", "VOL", "VOLUME", "LABEL"};
    return std::find(EXCLUDED.begin(), EXCLUDED.end(), key) != EXCLUDED.end();
}

// The data source that the operands code (the last one coded), or NONE. A
// dataset name coded with SYSOUT or in-stream data only names that data set.
Source coded_source(const ParamMap& coded) {
    Source found = Source::NONE;
    for (const auto& [key, value] : coded) {
        const Source source = source_of(key, value);
        if (source == Source::NONE || is_empty_value(value)) continue;
        if (source == Source::DATASET && (found == Source::SYSOUT || found == Source::INSTREAM)) continue;
        found = source;
    }
    return found;
}

// The value that `coded` gives the operand `key` (DSN and DSNAME are one), or null.
const ParamValue* coded_value(const ParamMap& coded, const std::string& key) {
    if (const ParamValue* value = coded.find(key)) return value;
    if (key == "DSN") return coded.find("DSNAME");
    if (key == "DSNAME") return coded.find("DSN");
    return nullptr;
}

// The subparameters of a DCB value: "A.B" or "(RECFM=FB,LRECL=80)".
std::vector<std::string> dcb_items(const ParamValue& value) {
    if (const auto* items = std::get_if<std::vector<std::string>>(&value)) return *items;
    if (const auto* text = std::get_if<std::string>(&value); text != nullptr && !text->empty()) return {*text};
    return {};
}

// A DCB subparameter's keyword, upper-cased; the empty text for the positional
// one (a dataset name or a back reference).
std::string dcb_keyword(std::string_view item) {
    const std::size_t equals = item.find('=');
    return equals == std::string_view::npos ? std::string() : text::upper(item.substr(0, equals));
}

// The procedure DCB with the coded subparameters merged one by one: a coded
// one replaces the one of its keyword or is added (the positional one in
// front), one coded without a value ("BLKSIZE=") is removed. Nullopt when
// none remains.
std::optional<ParamValue> merge_dcb(const ParamValue& procedure_dcb, const ParamValue& coded_dcb) {
    std::vector<std::optional<std::string>> items;
    std::unordered_map<std::string, std::size_t> by_keyword;
    for (auto& item : dcb_items(procedure_dcb)) {
        by_keyword.emplace(dcb_keyword(item), items.size());
        items.emplace_back(std::move(item));
    }
    std::optional<std::string> added_positional;
    for (auto& item : dcb_items(coded_dcb)) {
        const std::string keyword = dcb_keyword(item);
        const bool removes = !keyword.empty() && item.back() == '=';
        if (const auto known = by_keyword.find(keyword); known != by_keyword.end()) {
            items[known->second] = removes ? std::nullopt : std::optional<std::string>(std::move(item));
        } else if (removes) {
            continue;
        } else if (keyword.empty()) {
            added_positional = std::move(item);
        } else {
            by_keyword.emplace(keyword, items.size());
            items.emplace_back(std::move(item));
        }
    }
    std::vector<std::string> merged;
    if (added_positional) merged.push_back(std::move(*added_positional));
    for (auto& item : items)
        if (item) merged.push_back(std::move(*item));
    if (merged.empty()) return std::nullopt;
    return ParamValue(std::move(merged));
}

// The procedure DD `target` as the override DD `coded` modifies it (a new
// object; the fields that mirror operands follow the operands). It keeps the
// procedure DD's name and place, and notes the override's place.
std::shared_ptr<DDStatement> merged_dd(const DDStatement& target, DDStatement&& coded) {
    auto merged = std::make_shared<DDStatement>(target);
    const Source source = coded_source(coded.parameters);
    ParamMap parameters;
    parameters.reserve(target.parameters.size() + coded.parameters.size());
    for (const auto& [key, value] : target.parameters) {
        const ParamValue* over = coded_value(coded.parameters, key);
        if (over == nullptr) {
            if (!gives_way_to(source, key, value)) parameters.insert_or_assign(key, value);
        } else if (key == "DCB" && !is_empty_value(*over)) {
            if (auto dcb = merge_dcb(value, *over)) parameters.insert_or_assign(key, std::move(*dcb));
        } else if (!is_empty_value(*over)) {
            parameters.insert_or_assign(key, *over);
        }
    }
    for (const auto& [key, value] : coded.parameters) {
        if (is_empty_value(value) || coded_value(target.parameters, key) != nullptr) continue;
        if (key != "DCB") {
            parameters.insert_or_assign(key, value);
        } else if (auto dcb = merge_dcb(ParamValue(std::string()), value)) {
            parameters.insert_or_assign(key, std::move(*dcb));
        }
    }
    merged->parameters = std::move(parameters);

    if (const ParamValue* dsn = coded_value(coded.parameters, "DSN")) {
        const bool removed = is_empty_value(*dsn);
        merged->dataset_name = removed ? std::nullopt : std::move(coded.dataset_name);
        merged->dataset_name_as_written = removed ? std::nullopt : std::move(coded.dataset_name_as_written);
    } else if (source != Source::NONE && source != Source::DATASET) {
        merged->dataset_name.reset();
        merged->dataset_name_as_written.reset();
    }
    if (const ParamValue* disp = coded.parameters.find("DISP"))
        merged->disposition = is_empty_value(*disp) ? std::nullopt : std::move(coded.disposition);
    else if (!merged->parameters.contains("DISP"))
        merged->disposition.reset();
    if (source == Source::INSTREAM)
        merged->inline_data = std::move(coded.inline_data);
    else if (source != Source::NONE)
        merged->inline_data.reset();
    if (coded.parameters.contains("OUTPUT")) merged->output_refs = std::move(coded.output_refs);
    merged->comments.insert(merged->comments.end(), coded.comments.begin(), coded.comments.end());
    merged->override_line_number = coded.line_number;
    merged->override_source_name = std::move(coded.source_name);
    // The procedure DD's operand text no longer says what the DD holds: a
    // later substitution reads the merged operands.
    merged->operand_text.clear();
    return merged;
}

// ---------------------------------------------------------------------------
// Placing overrides into one step

// The DD list of one step while the overrides of one call are placed. Members
// added to a concatenation wait beside its last DD, so that nothing is
// inserted in the middle of the list; finish() writes the list back.
class StepDDs {
public:
    // Qualified overrides name the first DD of a name (an empty one too);
    // unqualified ones the last DD of a non-empty name.
    StepDDs(Step& step, bool qualified) : step_(step), qualified_(qualified) {
        slots_.reserve(step.dd_statements.size());
        for (const auto& dd : step.dd_statements) append(dd);
    }

    // Places an override DD (already named as the step's DD) and the further
    // members of its concatenation, all owned copies.
    void place(std::shared_ptr<DDStatement> head, std::vector<std::shared_ptr<DDStatement>> members) {
        const auto found = qualified_ || !head->name.empty() ? by_name_.find(head->name) : by_name_.end();
        if (found == by_name_.end()) {
            append(std::move(head));
            for (auto& member : members) append(std::move(member));
            return;
        }
        std::size_t last = found->second;
        slots_[last].dd = merged_dd(*slots_[last].dd, std::move(*head));
        std::size_t i = 0;
        for (; i < members.size() && last + 1 < slots_.size() && slots_[last + 1].dd->name.empty(); ++i) {
            ++last;
            slots_[last].dd = merged_dd(*slots_[last].dd, std::move(*members[i]));
        }
        auto& added = slots_[last].added;
        for (std::size_t j = 0; i < members.size(); ++i, ++j) {
            if (j < added.size())
                added[j] = merged_dd(*added[j], std::move(*members[i]));
            else
                added.push_back(std::move(members[i]));
        }
    }

    void finish() {
        std::vector<std::shared_ptr<DDStatement>> dds;
        dds.reserve(slots_.size());
        for (auto& slot : slots_) {
            dds.push_back(std::move(slot.dd));
            for (auto& member : slot.added) dds.push_back(std::move(member));
        }
        step_.dd_statements = std::move(dds);
    }

private:
    struct Slot {
        std::shared_ptr<DDStatement> dd;
        std::vector<std::shared_ptr<DDStatement>> added;  // members added after this one
    };

    void append(std::shared_ptr<DDStatement> dd) {
        if (qualified_)
            by_name_.emplace(dd->name, slots_.size());
        else if (!dd->name.empty())
            by_name_.insert_or_assign(dd->name, slots_.size());
        slots_.push_back({.dd = std::move(dd)});
    }

    Step& step_;
    const bool qualified_;
    std::vector<Slot> slots_;
    std::unordered_map<std::string, std::size_t> by_name_;
};

// The steps of one call whose DD lists are being changed, each once.
class Placements {
public:
    explicit Placements(bool qualified) : qualified_(qualified) {}

    StepDDs& of(Step& step) {
        if (auto found = index_.find(&step); found != index_.end()) return views_[found->second];
        index_.emplace(&step, views_.size());
        return views_.emplace_back(step, qualified_);
    }

    void finish() {
        for (auto& view : views_) view.finish();
    }

private:
    const bool qualified_;
    std::vector<StepDDs> views_;
    std::unordered_map<const Step*, std::size_t> index_;
};

// ---------------------------------------------------------------------------
// Labels, copies, warnings

// An override label cut at its dots: two parts (step, DD) or three (outer
// step, inner step, DD); any other count is reported as 0.
struct LabelParts {
    std::array<std::string_view, 3> parts;
    std::size_t count = 0;
};

LabelParts split_label(std::string_view label) {
    LabelParts out;
    for (;;) {
        if (out.count == out.parts.size()) return {};
        std::size_t dot = label.find('.');
        out.parts[out.count++] = label.substr(0, dot);
        if (dot == std::string_view::npos) break;
        label.remove_prefix(dot + 1);
    }
    if (out.count < 2) return {};
    return out;
}

void warn_dropped(std::vector<std::string>* warnings, const DDStatement& dd, std::string_view label,
                  std::string_view proc_name) {
    if (warnings == nullptr) return;
    warnings->push_back(detail::line_place(dd.line_number, dd.source_name) + ": DD " + std::string(label) +
                        ": override matches no step of procedure " + std::string(proc_name) + "; ignored");
}

// A deep copy of an override DD, substituted like the procedure's own DDs.
std::shared_ptr<DDStatement> lent_copy(const DDStatement& dd, const detail::Lending& lending) {
    auto copy = dd.deep_copy();
    if (lending.scope != nullptr) detail::substitute_dd_in_place(*copy, *lending.scope, lending.substitution);
    if (lending.budget != nullptr) detail::charge_expanded(*lending.budget, *copy);
    return copy;
}

std::vector<std::shared_ptr<DDStatement>> lent_copies(const std::vector<std::shared_ptr<DDStatement>>* dds,
                                                      const detail::Lending& lending) {
    std::vector<std::shared_ptr<DDStatement>> copies;
    if (dds == nullptr) return copies;
    copies.reserve(dds->size());
    for (const auto& dd : *dds) copies.push_back(lent_copy(*dd, lending));
    return copies;
}

}  // namespace

namespace detail {

bool is_empty_value(const ParamValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return text->empty();
    if (const auto* items = std::get_if<std::vector<std::string>>(&value)) return items->empty();
    return false;
}

StepsByName steps_by_name(const std::vector<std::shared_ptr<Step>>& steps) {
    StepsByName by_name;
    for (const auto& step : steps) by_name.try_emplace(step->name, step.get());
    return by_name;
}

Step* find_procedure_step(const StepsByName& steps, std::string_view prefix, std::string_view procstep) {
    std::string name(prefix);
    name += '.';
    name += procstep;
    const auto found = steps.find(name);
    return found == steps.end() ? nullptr : found->second;
}

void place_dd_overrides(StepList& expanded_steps, const DDOverrides& dd_overrides, const DDOverrideMembers& members,
                        std::string_view step_name_prefix, const Lending& lending) {
    const auto steps = iter_execution_steps(expanded_steps);
    const StepsByName targets = steps_by_name(steps);
    Placements placements(true);
    for (const auto& [label, dd] : dd_overrides) {
        const auto [parts, count] = split_label(label);
        Step* target = count != 0 ? find_procedure_step(targets, step_name_prefix, parts[0]) : nullptr;
        if (target == nullptr) {
            warn_dropped(lending.warnings, *dd, label, lending.proc_name);
            continue;
        }
        auto copy = lent_copy(*dd, lending);
        auto member_copies = lent_copies(members.find(label), lending);
        if (count == 3) {
            std::string forwarded = std::string(parts[1]) + "." + std::string(parts[2]);
            if (!member_copies.empty() || target->dd_override_members.contains(forwarded))
                target->dd_override_members.insert_or_assign(forwarded, std::move(member_copies));
            target->dd_overrides.insert_or_assign(std::move(forwarded), std::move(copy));
            continue;
        }
        copy->name = std::string(parts[1]);
        placements.of(*target).place(std::move(copy), std::move(member_copies));
    }
    placements.finish();
}

void place_unqualified_dd_overrides(StepList& expanded_steps,
                                    const std::vector<std::shared_ptr<DDStatement>>& override_dds,
                                    const Lending& lending) {
    if (override_dds.empty()) return;
    const std::vector<std::shared_ptr<Step>> steps = iter_execution_steps(expanded_steps);
    if (steps.empty()) {
        for (const auto& dd : override_dds)
            warn_dropped(lending.warnings, *dd, dd->name.empty() ? "(unnamed)" : dd->name, lending.proc_name);
        return;
    }
    StepDDs first(*steps.front(), false);
    // Each named DD with the unnamed ones after it; an unnamed DD before any
    // named one stands alone.
    std::shared_ptr<DDStatement> head;
    std::vector<std::shared_ptr<DDStatement>> head_members;
    for (const auto& dd : override_dds) {
        auto copy = lent_copy(*dd, lending);
        if (head && copy->name.empty()) {
            head_members.push_back(std::move(copy));
            continue;
        }
        if (head) first.place(std::move(head), std::move(head_members));
        head_members.clear();
        head = nullptr;
        if (copy->name.empty())
            first.place(std::move(copy), {});
        else
            head = std::move(copy);
    }
    if (head) first.place(std::move(head), std::move(head_members));
    first.finish();
}

}  // namespace detail

void apply_dd_overrides(StepList& expanded_steps, const DDOverrides& dd_overrides, std::string_view step_name_prefix,
                        std::string_view proc_name, std::vector<std::string>* warnings,
                        const DDOverrideMembers* members) {
    static const DDOverrideMembers NO_MEMBERS;
    detail::place_dd_overrides(expanded_steps, dd_overrides, members != nullptr ? *members : NO_MEMBERS,
                               step_name_prefix, {.proc_name = proc_name, .warnings = warnings});
}

void apply_unqualified_dd_overrides(StepList& expanded_steps, const std::vector<std::shared_ptr<DDStatement>>& override_dds,
                                    std::string_view proc_name, std::vector<std::string>* warnings) {
    detail::place_unqualified_dd_overrides(expanded_steps, override_dds, {.proc_name = proc_name, .warnings = warnings});
}

}  // namespace tarnwick
