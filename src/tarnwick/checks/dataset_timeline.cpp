#include "tarnwick/checks/dataset_timeline.hpp"

#include <algorithm>
#include <array>
#include <forward_list>
#include <functional>
#include <utility>
#include <vector>

#include "tarnwick/assembly/model_makers.hpp"
#include "tarnwick/checks/param_checks.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

using DispTokens = std::array<std::string, 3>;
using DispViews = std::array<std::string_view, 3>;

// The actions of the four DISP statuses, in the order of their names below.
enum class Action : unsigned char { ALLOCATE, OPEN_EXCLUSIVE, OPEN_SHARED, EXTEND, UNKNOWN };
constexpr std::array<std::string_view, 5> ACTION_NAMES{"ALLOCATE", "OPEN_EXCLUSIVE", "OPEN_SHARED", "EXTEND", "UNKNOWN"};

Action action_of(std::string_view status) {
    if (status == "NEW") return Action::ALLOCATE;
    if (status == "OLD") return Action::OPEN_EXCLUSIVE;
    if (status == "SHR") return Action::OPEN_SHARED;
    if (status == "MOD") return Action::EXTEND;
    return Action::UNKNOWN;
}

// The status, normal and abnormal tokens of a DISP value, the empty text
// where absent: views of the value's own text, or of `storage` where
// upper-casing changes a token.
DispViews disp_token_views(const std::optional<ParamValue>& disposition, DispTokens& storage) {
    DispViews tokens;
    if (!disposition) return tokens;
    if (const auto* items = std::get_if<std::vector<std::string>>(&*disposition)) {
        // Upper-cased first, then stripped: the order the list rule gives. A
        // token that upper-casing leaves as it is only needs stripping.
        for (std::size_t i = 0; i < items->size() && i < tokens.size(); ++i) {
            const std::string& item = (*items)[i];
            if (!detail::changes_when_upper_cased(item)) tokens[i] = text::trim(item);
            else tokens[i] = storage[i] = std::string(text::trim(text::upper(item)));
        }
    } else if (const auto* value = std::get_if<std::string>(&*disposition); value && !value->empty()) {
        detail::split_disp_text(*value, tokens, storage);  // parts after the third are dropped
    }
    // A flag (true) carries no tokens.
    return tokens;
}

}  // namespace

std::tuple<std::string, std::string, std::string> _parse_disp_tokens(const std::optional<ParamValue>& disposition) {
    DispTokens storage;
    const auto [status, normal, abnormal] = disp_token_views(disposition, storage);
    return {std::string(status), std::string(normal), std::string(abnormal)};
}

std::string _action_from_disp(std::string_view status) {
    return std::string(ACTION_NAMES[static_cast<std::size_t>(action_of(status))]);
}

std::string DDLabel::member_note() const {
    return member == 0 ? std::string() : " (concatenation member " + std::to_string(member) + ")";
}

DDLabel DDLabeller::label(const DDStatement& dd) {
    if (!dd.name.empty()) {
        concatenation_ = dd.name;
        members_ = 1;
        return {dd.name};
    }
    if (concatenation_.empty()) return {};
    return {concatenation_, ++members_};
}

// ---- execution order with branches -------------------------------------------

namespace detail {

std::span<const std::shared_ptr<DDStatement>> judged_dds(const Job& job, const Step& step,
                                                          std::vector<std::shared_ptr<DDStatement>>& storage) {
    if (!step.is_procedure() || !job.get_procedure(*step.procedure)) return step.dd_statements;
    storage = unqualified_dds(step);
    return storage;
}

std::string_view without_member(std::string_view name) {
    if (name.find('(') == std::string_view::npos) return name;  // most names: one quick scan
    const std::size_t open = name.rfind('(');
    if (open != std::string_view::npos && DatasetNameValidator::MEMBER_PATTERN(name.substr(open)))
        return name.substr(0, open);
    return name;
}

ExecutionWalk::ExecutionWalk(const StepList& steps) {
    // The step list under way: the job's own, or a block's THEN list,
    // replaced by its ELSE list when that is done. The lists it interrupted
    // wait on a stack, which a job without blocks never needs.
    struct Open {
        const StepList* steps;
        std::size_t next;
        BranchContext* branch;  // null for the job's own list
        const ConditionalBlock* block;
    };
    Open top{&steps, 0, nullptr, nullptr};
    std::vector<Open> waiting;
    steps_.reserve(steps.size());  // the job's own steps at least
    for (;;) {
        if (top.next == top.steps->size()) {
            BranchContext* branch = top.branch;
            if (branch) branch->end = steps_.size();
            if (branch && !branch->else_branch) {
                BranchContext& other = branches_.emplace_front(
                    BranchContext{.parent = branch->parent, .begin = steps_.size(), .else_branch = true});
                branch->else_side = &other;
                top = {&top.block->else_steps, 0, &other, top.block};
            } else if (waiting.empty()) {
                return;
            } else {
                top = waiting.back();
                waiting.pop_back();
            }
            continue;
        }
        const StepEntry& entry = (*top.steps)[top.next++];
        if (const auto* step = std::get_if<std::shared_ptr<Step>>(&entry)) {
            if (*step) steps_.push_back({step->get(), top.branch, steps_.size()});
        } else if (const auto& block = std::get<std::shared_ptr<ConditionalBlock>>(entry)) {
            BranchContext& then = branches_.emplace_front(BranchContext{.parent = top.branch, .begin = steps_.size()});
            waiting.push_back(top);
            top = {&block->then_steps, 0, &then, block.get()};
        }
    }
}

namespace {

bool is_backward_reference(std::string_view name) { return name.starts_with("*."); }

std::string dd_key(std::size_t step, std::string_view dd_name) {
    std::string key = std::to_string(step);
    key += '.';
    key += dd_name;
    return key;
}

}  // namespace

DatasetNames::DatasetNames(const Job& job, const ExecutionWalk& walk) : walk_(walk) {
    const auto& steps = walk_.steps();
    first_.reserve(steps.size());
    std::size_t listed = 0;  // at least as many as the DDs judged
    for (const ExecutionStep& at : steps) listed += at.step->dd_statements.size();
    dds_.reserve(listed);
    names_.reserve(listed);
    std::vector<std::shared_ptr<DDStatement>> storage;
    for (const ExecutionStep& at : steps) {
        first_.push_back(names_.size());
        for (const auto& dd : judged_dds(job, *at.step, storage)) {
            if (!dd) continue;
            const std::string* dataset = nullptr;
            if (dd->names_dataset())
                dataset = is_backward_reference(*dd->dataset_name) ? resolve(*dd->dataset_name, at.position)
                                                                   : &*dd->dataset_name;
            dds_.push_back(dd.get());
            names_.push_back(dataset);
        }
    }
}

const std::string* DatasetNames::resolve(std::string_view reference, std::size_t position) {
    const std::string target = text::upper(reference.substr(2));
    const std::size_t dot = target.rfind('.');
    if (dot == std::string::npos) return named_by(position, target);
    const std::string_view step_part = std::string_view(target).substr(0, dot);
    const std::string_view dd_part = std::string_view(target).substr(dot + 1);
    index_steps(position);
    std::string_view qualifier = walk_.steps()[position].step->name;
    for (;;) {
        const std::size_t cut = qualifier.rfind('.');
        std::string candidate = cut == std::string_view::npos ? std::string() : text::upper(qualifier.substr(0, cut)) + ".";
        candidate += step_part;
        if (auto it = steps_by_name_.find(candidate); it != steps_by_name_.end())
            if (const std::string* found = named_by(it->second, dd_part)) return found;
        if (cut == std::string_view::npos) return nullptr;
        qualifier = qualifier.substr(0, cut);
    }
}

// The dataset of the first DD named `dd_name` (upper case) of the step at
// `step` that names one.
const std::string* DatasetNames::named_by(std::size_t step, std::string_view dd_name) {
    if (dd_name.empty()) return nullptr;  // "*." or "*.STEP." names no DD
    index_dds();
    auto it = datasets_by_dd_.find(dd_key(step, dd_name));
    return it == datasets_by_dd_.end() ? nullptr : it->second;
}

void DatasetNames::index_steps(std::size_t through) {
    const auto& steps = walk_.steps();
    for (; steps_indexed_ <= through && steps_indexed_ < steps.size(); ++steps_indexed_) {
        const Step* step = steps[steps_indexed_].step;
        if (!step->name.empty()) steps_by_name_[text::upper(step->name)] = steps_indexed_;
    }
}

// Indexes the DDs read so far that have a name and name a dataset.
void DatasetNames::index_dds() {
    for (; dds_indexed_ < dds_.size(); ++dds_indexed_) {
        // The DD's step is the last one whose DDs start at or before it.
        while (dds_indexed_step_ + 1 < first_.size() && first_[dds_indexed_step_ + 1] <= dds_indexed_)
            ++dds_indexed_step_;
        const DDStatement& dd = *dds_[dds_indexed_];
        if (const std::string* dataset = names_[dds_indexed_]; dataset && !dd.name.empty())
            datasets_by_dd_.emplace(dd_key(dds_indexed_step_, text::upper(dd.name)), dataset);
    }
}

const std::size_t* NameIndex::find(std::string_view name) const {
    if (slots_.empty()) return nullptr;
    const Slot& slot = slots_[slot_of(name, std::hash<std::string_view>{}(name))];
    return slot.name.data() == nullptr ? nullptr : &slot.number;
}

std::pair<std::size_t, bool> NameIndex::insert(std::string_view name, std::size_t number) {
    if (2 * (size_ + 1) > slots_.size()) grow_to(std::max<std::size_t>(16, 2 * slots_.size()));
    const std::size_t hash = std::hash<std::string_view>{}(name);
    Slot& slot = slots_[slot_of(name, hash)];
    if (slot.name.data() != nullptr) return {slot.number, false};
    slot = {hash, name, number};
    ++size_;
    return {number, true};
}

std::size_t NameIndex::slot_of(std::string_view name, std::size_t hash) const {
    std::size_t i = hash & mask();
    while (slots_[i].name.data() != nullptr && !(slots_[i].hash == hash && slots_[i].name == name)) i = (i + 1) & mask();
    return i;
}

void NameIndex::grow_to(std::size_t slot_count) {
    std::vector<Slot> old(slot_count);
    old.swap(slots_);
    for (const Slot& slot : old) {
        if (slot.name.data() == nullptr) continue;
        std::size_t i = slot.hash & mask();
        while (slots_[i].name.data() != nullptr) i = (i + 1) & mask();
        slots_[i] = slot;
    }
}

}  // namespace detail

namespace {

using detail::ExecutionStep;
using detail::ExecutionWalk;

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& values, std::string_view token) {
    return std::find(values.begin(), values.end(), token) != values.end();
}

// The DISP tokens of a DD that names a dataset (see disp_token_views); an
// omitted status is NEW, as the system reads it.
DispViews event_tokens(const DDStatement& dd, DispTokens& storage) {
    DispViews tokens = disp_token_views(dd.disposition, storage);
    if (tokens[0].empty()) tokens[0] = "NEW";
    return tokens;
}

constexpr std::size_t NO_EVENT = static_cast<std::size_t>(-1);

// One event as the analysis finds it: what the lifecycle checks read of it.
// Its texts are read again from the DD when it becomes a DatasetEvent.
struct TimelineEvent {
    const ExecutionStep* at = nullptr;
    const DDStatement* dd = nullptr;
    DDLabel label;
    Action action = Action::UNKNOWN;
    bool catalogs = false;    // normal or abnormal CATLG / CATALOG
    bool uncatalogs = false;  // normal or abnormal UNCATLG, or normal DELETE
    std::size_t next = NO_EVENT;  // the next event of the same dataset
};

TimelineEvent make_event(const ExecutionStep& at, const DDStatement& dd, DDLabel label) {
    DispTokens storage;
    const auto [status, normal, abnormal] = event_tokens(dd, storage);
    return {.at = &at,
            .dd = &dd,
            .label = label,
            .action = action_of(status),
            .catalogs = is_one_of(CATLG_VALUES, normal) || is_one_of(CATLG_VALUES, abnormal),
            .uncatalogs = is_one_of(UNCATLG_VALUES, normal) || is_one_of(UNCATLG_VALUES, abnormal) ||
                          is_one_of(DELETE_VALUES, normal)};
}

// The events of a walk in execution order, each dataset's linked from its
// first to its last; datasets in the order of their first event. The names
// are views of the DDs' own dataset names where those need no upper-casing,
// and of upper-cased copies kept here otherwise.
struct Timeline {
    struct Dataset {
        std::string_view name;
        std::size_t first = 0;  // its first event
        std::size_t last = 0;   // its last event
        std::size_t count = 0;
    };
    std::vector<Dataset> datasets;
    std::vector<TimelineEvent> events;
    detail::NameIndex positions;  // of the datasets
    std::forward_list<std::string> upper_names;  // stable; nothing is allocated until a name needs one

    // Files the event under its dataset: `key` views a DD's dataset name, or
    // `storage` when that is not empty.
    void add(std::string_view key, std::string& storage, TimelineEvent event) {
        // A name upper-cased here is kept before the index first views it.
        if (!storage.empty() && !positions.find(key))
            key = std::string_view(upper_names.emplace_front(std::move(storage))).substr(0, key.size());
        const std::size_t index = events.size();
        if (const auto [position, added] = positions.insert(key, datasets.size()); added) {
            datasets.push_back({.name = key, .first = index, .last = index, .count = 1});
        } else {
            Dataset& dataset = datasets[position];
            events[dataset.last].next = index;
            dataset.last = index;
            ++dataset.count;
        }
        events.push_back(event);
    }
};

std::string step_label(const Step& step) { return step.name.empty() ? "(unnamed)" : step.name; }

// The dataset a DD names: upper-cased, without a member name in parentheses.
std::string_view dataset_key(std::string_view name, std::string& storage) {
    return detail::without_member(detail::upper_view(name, storage));
}

// The timeline of the datasets that the DDs of a walk name.
Timeline build_timeline(const detail::DatasetNames& names) {
    Timeline timeline;
    timeline.events.reserve(names.dd_count());
    for (const ExecutionStep& at : names.walk().steps()) {
        const auto dds = names.dds(at.position);
        DDLabeller labeller;
        for (std::size_t i = 0; i < dds.size(); ++i) {
            const DDLabel label = labeller.label(*dds[i]);
            const std::string* dataset = names.of(at.position, i);
            if (!dataset) continue;
            std::string storage;
            const std::string_view key = dataset_key(*dataset, storage);
            timeline.add(key, storage, make_event(at, *dds[i], label));
        }
    }
    return timeline;
}

// ---- the tally of one dataset ---------------------------------------------------

std::optional<std::size_t> earliest(std::optional<std::size_t> a, std::optional<std::size_t> b) {
    return a && b ? std::min(*a, *b) : (a ? a : b);
}
std::optional<std::size_t> latest(std::optional<std::size_t> a, std::optional<std::size_t> b) {
    return a && b ? std::max(*a, *b) : (a ? a : b);
}

// What the events so far leave of a dataset's catalog entry, over every path
// that IF/THEN/ELSE blocks open: the fewest and the most cataloging
// allocations not offset yet on any path, and whether every path has
// uncataloged or deleted it at least once.
struct CatalogState {
    int fewest = 0;
    int most = 0;
    bool uncataloged_on_every_path = false;
    std::optional<std::size_t> first_catlg;   // position of the first cataloging event
    std::optional<std::size_t> last_uncatlg;  // position of the last uncatalog or delete

    // Cataloged on every path.
    bool surely_cataloged() const { return fewest > 0; }
    // Uncataloged or deleted, and not cataloged again, on every path.
    bool surely_gone() const { return uncataloged_on_every_path && most <= 0; }

    void catalog(std::size_t position) {
        ++fewest;
        ++most;
        if (!first_catlg) first_catlg = position;
    }
    // An existing entry is kept; a missing one is made.
    void ensure_cataloged(std::size_t position) {
        fewest = std::max(fewest, 1);
        most = std::max(most, 1);
        if (!first_catlg) first_catlg = position;
    }
    void uncatalog(std::size_t position) {
        fewest = std::max(fewest - 1, 0);  // never below zero
        most = std::max(most - 1, 0);
        uncataloged_on_every_path = true;
        last_uncatlg = position;
    }

    static CatalogState join(const CatalogState& a, const CatalogState& b) {
        return {.fewest = std::min(a.fewest, b.fewest),
                .most = std::max(a.most, b.most),
                .uncataloged_on_every_path = a.uncataloged_on_every_path && b.uncataloged_on_every_path,
                .first_catlg = earliest(a.first_catlg, b.first_catlg),
                .last_uncatlg = latest(a.last_uncatlg, b.last_uncatlg)};
    }
};

ValidationError lifecycle_warning(std::string message, const TimelineEvent& event) {
    return {.message = std::move(message), .error_type = ErrorType::VALIDATION_ERROR,
            .severity = ErrorSeverity::WARNING, .line_number = event.dd->finding_line_number(),
            .source_name = event.dd->finding_source_name(), .step_name = event.at->step->name};
}

std::string event_place(const TimelineEvent& event) {
    return "in step '" + step_label(*event.at->step) + "' (DD " + event.label.text() + ")";
}

void judge_dataset(const Timeline& timeline, const Timeline::Dataset& dataset, std::vector<ValidationError>& findings) {
    const std::vector<TimelineEvent>& events = timeline.events;
    // "Dataset 'NAME'", made only for a finding.
    const auto named = [&dataset] { return "Dataset '" + std::string(dataset.name) + "'"; };
    std::size_t last_alloc = dataset.first;  // the last ALLOCATE; the first event when there is none
    for (std::size_t i = dataset.first; i != NO_EVENT; i = events[i].next)
        if (events[i].action == Action::ALLOCATE) last_alloc = i;

    detail::BranchTally<CatalogState> tally;
    bool allocated = false;
    for (std::size_t i = dataset.first; i != NO_EVENT; i = events[i].next) {
        const TimelineEvent& event = events[i];
        tally.enter(*event.at);
        CatalogState& state = tally.state;
        const Action action = event.action;
        if (action == Action::ALLOCATE) {
            allocated = true;
            if (event.catalogs) {
                if (state.surely_cataloged())
                    findings.push_back(lifecycle_warning(
                        named() + " allocated with DISP=NEW,CATLG " + event_place(event) +
                            " but was already cataloged in step '" + step_label(*events[*state.first_catlg].at->step) +
                            "' without an intervening DELETE or UNCATLG",
                        event));
                state.catalog(i);
            }
        } else if (action != Action::UNKNOWN) {
            // MOD creates a dataset that is not there; an open that catalogs
            // restores the entry (a re-catalog names its volume).
            if (action != Action::EXTEND && !event.catalogs && state.surely_gone())
                findings.push_back(lifecycle_warning(named() + " opened " + event_place(event) +
                                                         " after being uncataloged in step '" +
                                                         step_label(*events[*state.last_uncatlg].at->step) + "'",
                                                     event));
            if (action != Action::EXTEND && !allocated && last_alloc > i)
                findings.push_back(lifecycle_warning(
                    named() + " opened " + (action == Action::OPEN_EXCLUSIVE ? "DISP=OLD" : "DISP=SHR") + " " +
                        event_place(event) +
                        " before it is allocated in a later step \u2014 verify the dataset exists in the catalog",
                    event));
            if (event.catalogs) state.ensure_cataloged(i);
        }
        if (event.uncatalogs) state.uncatalog(i);
    }
}

}  // namespace

DatasetLifecycle analyze_dataset_timeline(const Job& job) {
    const ExecutionWalk walk(job.steps);
    const Timeline timeline = build_timeline(detail::DatasetNames(job, walk));
    DatasetLifecycle lifecycle;
    lifecycle.reserve(timeline.datasets.size());
    for (const Timeline::Dataset& dataset : timeline.datasets) {
        std::vector<DatasetEvent> out;
        out.reserve(dataset.count);
        for (std::size_t i = dataset.first; i != NO_EVENT; i = timeline.events[i].next) {
            const TimelineEvent& event = timeline.events[i];
            DispTokens storage;
            const auto [status, normal, abnormal] = event_tokens(*event.dd, storage);
            out.push_back({.step_name = step_label(*event.at->step),
                           .dd_name = event.label.text(),
                           .action = std::string(ACTION_NAMES[static_cast<std::size_t>(event.action)]),
                           .disp_status = std::string(status),
                           .disp_normal = std::string(normal),
                           .disp_abnormal = std::string(abnormal),
                           .line_number = event.dd->line_number});
        }
        lifecycle.insert_or_assign(std::string(dataset.name), std::move(out));
    }
    return lifecycle;
}

std::vector<ValidationError> validate_dataset_timeline(const Job& job) {
    const ExecutionWalk walk(job.steps);
    return detail::lifecycle_findings(detail::DatasetNames(job, walk));
}

std::vector<ValidationError> detail::lifecycle_findings(const DatasetNames& names) {
    const Timeline timeline = build_timeline(names);
    std::vector<ValidationError> findings;
    for (const Timeline::Dataset& dataset : timeline.datasets)
        if (!dataset.name.starts_with("&&")) judge_dataset(timeline, dataset, findings);
    return findings;
}

}  // namespace tarnwick
