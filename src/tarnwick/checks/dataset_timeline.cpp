#include "tarnwick/checks/dataset_timeline.hpp"

#include <algorithm>
#include <array>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tarnwick/checks/param_checks.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

using DispTokens = std::array<std::string, 3>;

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

void list_tokens(const std::vector<std::string>& items, DispTokens& tokens) {
    // Upper-cased first, then stripped: the order the list rule gives.
    for (std::size_t i = 0; i < items.size() && i < tokens.size(); ++i)
        tokens[i] = std::string(text::trim(text::upper(items[i])));
}

void text_tokens(std::string_view value, DispTokens& tokens) {
    std::string_view inner = text::trim(value);
    if (inner.size() >= 2 && inner.front() == '(' && inner.back() == ')') inner = inner.substr(1, inner.size() - 2);
    // Stripped first, then upper-cased; parts after the third are dropped.
    std::size_t start = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::size_t comma = inner.find(',', start);
        tokens[i] = text::upper(text::trim(inner.substr(start, comma == std::string_view::npos ? comma : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
}

}  // namespace

std::tuple<std::string, std::string, std::string> _parse_disp_tokens(const std::optional<ParamValue>& disposition) {
    DispTokens tokens;
    if (disposition) {
        if (const auto* items = std::get_if<std::vector<std::string>>(&*disposition)) {
            list_tokens(*items, tokens);
        } else if (const auto* value = std::get_if<std::string>(&*disposition); value && !value->empty()) {
            text_tokens(*value, tokens);
        }
        // A flag (true) carries no tokens.
    }
    return {std::move(tokens[0]), std::move(tokens[1]), std::move(tokens[2])};
}

std::string _action_from_disp(std::string_view status) {
    return std::string(ACTION_NAMES[static_cast<std::size_t>(action_of(status))]);
}

// ---- execution order with branches -------------------------------------------

namespace detail {

ExecutionWalk::ExecutionWalk(const StepList& steps) { walk(steps, nullptr); }

void ExecutionWalk::walk(const StepList& steps, const BranchContext* branch) {
    for (const auto& entry : steps) {
        if (const auto* step = std::get_if<std::shared_ptr<Step>>(&entry)) {
            if (*step) steps_.push_back({step->get(), branch});
            continue;
        }
        const auto& block = std::get<std::shared_ptr<ConditionalBlock>>(entry);
        if (!block) continue;
        const std::size_t id = blocks_++;
        const std::size_t depth = branch ? branch->depth + 1 : 1;
        walk(block->then_steps, &branches_.emplace_back(BranchContext{branch, id, false, depth}));
        walk(block->else_steps, &branches_.emplace_back(BranchContext{branch, id, true, depth}));
    }
}

bool in_opposite_branches(const BranchContext* a, const BranchContext* b) {
    while (a && b && a != b) {
        if (a->depth > b->depth) {
            a = a->parent;
        } else if (b->depth > a->depth) {
            b = b->parent;
        } else if (a->block == b->block) {
            return true;  // one block, two different branches
        } else {
            a = a->parent;
            b = b->parent;
        }
    }
    return false;
}

}  // namespace detail

namespace {

using detail::BranchContext;
using detail::ExecutionStep;
using detail::ExecutionWalk;

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& values, std::string_view token) {
    return std::find(values.begin(), values.end(), token) != values.end();
}

// The DISP tokens of a DD that names a dataset; an omitted status is NEW, as
// the system reads it.
std::tuple<std::string, std::string, std::string> event_tokens(const DDStatement& dd) {
    auto tokens = _parse_disp_tokens(dd.disposition);
    if (std::get<0>(tokens).empty()) std::get<0>(tokens) = "NEW";
    return tokens;
}

// One event as the analysis finds it: what the lifecycle checks read of it.
// Its texts are read again from the DD when it becomes a DatasetEvent.
struct TimelineEvent {
    const ExecutionStep* at = nullptr;
    const DDStatement* dd = nullptr;
    Action action = Action::UNKNOWN;
    bool catalogs = false;    // normal or abnormal CATLG / CATALOG
    bool uncatalogs = false;  // normal or abnormal UNCATLG, or normal DELETE
};

TimelineEvent make_event(const ExecutionStep& at, const DDStatement& dd) {
    const auto [status, normal, abnormal] = event_tokens(dd);
    return {.at = &at,
            .dd = &dd,
            .action = action_of(status),
            .catalogs = is_one_of(CATLG_VALUES, normal) || is_one_of(CATLG_VALUES, abnormal),
            .uncatalogs = is_one_of(UNCATLG_VALUES, normal) || is_one_of(UNCATLG_VALUES, abnormal) ||
                          is_one_of(DELETE_VALUES, normal)};
}

// Datasets in the order of their first event, each with its events. The names
// are views of the DDs' own dataset names where those need no upper-casing, and
// of upper-cased copies kept here otherwise.
struct Timeline {
    std::vector<std::pair<std::string_view, std::vector<TimelineEvent>>> datasets;
    std::unordered_map<std::string_view, std::size_t> positions;
    std::deque<std::string> upper_names;

    // `key` views a DD's dataset name, or `storage` when that is not empty.
    std::size_t position_of(std::string_view key, std::string& storage) {
        if (auto it = positions.find(key); it != positions.end()) return it->second;
        if (!storage.empty()) key = std::string_view(upper_names.emplace_back(std::move(storage))).substr(0, key.size());
        positions.emplace(key, datasets.size());
        datasets.emplace_back(key, std::vector<TimelineEvent>{});
        return datasets.size() - 1;
    }
};

std::string step_label(const Step& step) { return step.name.empty() ? "(unnamed)" : step.name; }

bool is_backward_reference(std::string_view name) { return name.starts_with("*."); }

// The dataset a DD names: upper-cased, without a member name in parentheses.
std::string_view dataset_key(std::string_view name, std::string& storage) {
    std::string_view key = detail::upper_view(name, storage);
    if (const std::size_t open = key.rfind('(');
        open != std::string_view::npos && DatasetNameValidator::MEMBER_PATTERN(key.substr(open)))
        key = key.substr(0, open);
    return key;
}

// Builds the timeline of a walk, resolving backward references to DDs met
// earlier in it.
class TimelineBuilder {
public:
    explicit TimelineBuilder(const ExecutionWalk& walk) : walk_(walk) {}

    Timeline build() {
        const auto& steps = walk_.steps();
        for (current_ = 0; current_ < steps.size(); ++current_) {
            for (const auto& dd : steps[current_].step->dd_statements)
                if (dd) add(steps[current_], *dd);
        }
        return std::move(timeline_);
    }

private:
    void add(const ExecutionStep& at, const DDStatement& dd) {
        if (!dd.dataset_name || dd.dataset_name->empty()) return;
        std::size_t index;
        if (is_backward_reference(*dd.dataset_name)) {
            const std::optional<std::size_t> found = resolve(*dd.dataset_name, *at.step);
            if (!found) return;
            index = *found;
        } else {
            std::string storage;
            index = timeline_.position_of(dataset_key(*dd.dataset_name, storage), storage);
        }
        timeline_.datasets[index].second.push_back(make_event(at, dd));
        if (!dd.name.empty()) named_dds_.push_back({current_, &dd, index});
    }

    // The dataset of the earlier DD that "*.DD", "*.STEP.DD" or
    // "*.STEP.PROCSTEP.DD" names; a procedure step's own qualifier is tried
    // first, so that a reference inside an expanded procedure finds its sibling.
    std::optional<std::size_t> resolve(std::string_view reference, const Step& current) {
        const std::string target = text::upper(reference.substr(2));
        const std::size_t dot = target.rfind('.');
        if (dot == std::string::npos) return dataset_of(current_, target);
        const std::string_view step_part = std::string_view(target).substr(0, dot);
        const std::string_view dd_part = std::string_view(target).substr(dot + 1);
        index_steps();
        std::string_view qualifier = current.name;
        for (;;) {
            const std::size_t cut = qualifier.rfind('.');
            std::string candidate = cut == std::string_view::npos ? std::string() : text::upper(qualifier.substr(0, cut)) + ".";
            candidate += step_part;
            if (auto it = steps_by_name_.find(candidate); it != steps_by_name_.end())
                if (auto found = dataset_of(it->second, dd_part)) return found;
            if (cut == std::string_view::npos) return std::nullopt;
            qualifier = qualifier.substr(0, cut);
        }
    }

    // The dataset of the first DD named `dd_name` (upper case) that has an
    // event in the step at position `step`.
    std::optional<std::size_t> dataset_of(std::size_t step, std::string_view dd_name) {
        if (dd_name.empty()) return std::nullopt;  // "*." or "*.STEP." names no DD
        index_dds();
        auto it = datasets_by_dd_.find(dd_key(step, dd_name));
        if (it == datasets_by_dd_.end()) return std::nullopt;
        return it->second;
    }

    static std::string dd_key(std::size_t step, std::string_view dd_name) {
        std::string key = std::to_string(step);
        key += '.';
        key += dd_name;
        return key;
    }

    // The indexes grow only when a backward reference is met, so that a job
    // without one pays nothing for them.
    void index_steps() {
        const auto& steps = walk_.steps();
        for (; steps_indexed_ <= current_ && steps_indexed_ < steps.size(); ++steps_indexed_) {
            const Step* step = steps[steps_indexed_].step;
            if (!step->name.empty()) steps_by_name_[text::upper(step->name)] = steps_indexed_;
        }
    }
    void index_dds() {
        for (; dds_indexed_ < named_dds_.size(); ++dds_indexed_) {
            const NamedDd& named = named_dds_[dds_indexed_];
            datasets_by_dd_.emplace(dd_key(named.step, text::upper(named.dd->name)), named.dataset);
        }
    }

    struct NamedDd {
        std::size_t step;
        const DDStatement* dd;
        std::size_t dataset;
    };

    const ExecutionWalk& walk_;
    Timeline timeline_;
    std::size_t current_ = 0;
    std::vector<NamedDd> named_dds_;  // DDs with a name and an event, in order
    std::unordered_map<std::string, std::size_t> steps_by_name_;
    std::size_t steps_indexed_ = 0;
    std::unordered_map<std::string, std::size_t> datasets_by_dd_;  // "<step position>.<DD name>"
    std::size_t dds_indexed_ = 0;
};

// ---- the tally of one dataset ---------------------------------------------------

// What the events so far on one path of execution leave of a dataset's catalog state.
struct CatalogState {
    int active = 0;                           // cataloging allocations not offset yet
    std::optional<std::size_t> first_catlg;   // position of the first cataloging allocation
    std::optional<std::size_t> last_uncatlg;  // position of the last uncatalog or delete
};

// After a block whose two branches both held events: either branch's state may hold.
CatalogState merge(const CatalogState& a, const CatalogState& b) {
    CatalogState out{.active = std::max(a.active, b.active)};
    out.first_catlg = a.first_catlg && b.first_catlg ? std::min(*a.first_catlg, *b.first_catlg)
                                                     : (a.first_catlg ? a.first_catlg : b.first_catlg);
    out.last_uncatlg = a.last_uncatlg && b.last_uncatlg ? std::max(*a.last_uncatlg, *b.last_uncatlg)
                                                        : (a.last_uncatlg ? a.last_uncatlg : b.last_uncatlg);
    return out;
}

// The catalog state of one dataset along its events. An ELSE branch starts
// from the state its block was entered with, so that the two branches of one
// block never see each other's events; after a block whose both branches held
// events, the states of the two are merged.
class BranchTally {
public:
    CatalogState state;

    // Brings the state to the branch of the next event.
    void enter(const BranchContext* target) {
        chain_.assign(target ? target->depth : 0, nullptr);
        for (const BranchContext* b = target; b; b = b->parent) chain_[b->depth - 1] = b;
        std::size_t k = 0;
        while (k < frames_.size() && k < chain_.size() && frames_[k].branch == chain_[k]) ++k;
        const bool other_side = k < frames_.size() && k < chain_.size() && frames_[k].branch->block == chain_[k]->block;
        const std::size_t keep = other_side ? k + 1 : k;
        while (frames_.size() > keep) leave_block();
        if (other_side) {
            Frame& frame = frames_[k];
            frame.then_end = state;
            frame.then_seen = true;
            state = frame.at_entry;
            frame.branch = chain_[k++];
        }
        for (; k < chain_.size(); ++k) frames_.push_back({chain_[k], state, state, false});
    }

private:
    struct Frame {
        const BranchContext* branch;
        CatalogState at_entry;
        CatalogState then_end;
        bool then_seen;
    };

    void leave_block() {
        const Frame& frame = frames_.back();
        if (frame.branch->else_branch && frame.then_seen) state = merge(frame.then_end, state);
        frames_.pop_back();
    }

    std::vector<Frame> frames_;
    std::vector<const BranchContext*> chain_;
};

ValidationError lifecycle_warning(std::string message, const TimelineEvent& event) {
    return {.message = std::move(message), .error_type = ErrorType::VALIDATION_ERROR,
            .severity = ErrorSeverity::WARNING, .line_number = event.dd->line_number,
            .source_name = event.dd->source_name};
}

std::string event_place(const TimelineEvent& event) {
    return "in step '" + step_label(*event.at->step) + "' (DD " + event.dd->name + ")";
}

void judge_dataset(std::string_view dataset, const std::vector<TimelineEvent>& events,
                   std::vector<ValidationError>& findings) {
    const std::string name(dataset);
    std::size_t last_alloc = 0;
    bool any_alloc = false;
    for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].action == Action::ALLOCATE) last_alloc = i, any_alloc = true;

    BranchTally tally;
    bool allocated = false;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const TimelineEvent& event = events[i];
        tally.enter(event.at->branch);
        CatalogState& state = tally.state;
        const Action action = event.action;
        if (action == Action::ALLOCATE) {
            allocated = true;
            if (event.catalogs) {
                if (state.active > 0)
                    findings.push_back(lifecycle_warning(
                        "Dataset '" + name + "' allocated with DISP=NEW,CATLG " + event_place(event) +
                            " but was already cataloged in step '" + step_label(*events[*state.first_catlg].at->step) +
                            "' without an intervening DELETE or UNCATLG",
                        event));
                ++state.active;
                if (!state.first_catlg) state.first_catlg = i;
            }
        } else if (action != Action::UNKNOWN) {
            if (state.last_uncatlg && state.active <= 0)
                findings.push_back(lifecycle_warning("Dataset '" + name + "' opened " + event_place(event) +
                                                         " after being uncataloged in step '" +
                                                         step_label(*events[*state.last_uncatlg].at->step) + "'",
                                                     event));
            if (action != Action::EXTEND && !allocated && any_alloc && last_alloc > i)
                findings.push_back(lifecycle_warning(
                    "Dataset '" + name + "' opened " + (action == Action::OPEN_EXCLUSIVE ? "DISP=OLD" : "DISP=SHR") + " " +
                        event_place(event) +
                        " before it is allocated in a later step \u2014 verify the dataset exists in the catalog",
                    event));
        }
        if (event.uncatalogs) {
            state.last_uncatlg = i;
            if (state.active > 0) --state.active;  // never below zero
        }
    }
}

}  // namespace

DatasetLifecycle analyze_dataset_timeline(const Job& job) {
    const ExecutionWalk walk(job.steps);
    const Timeline timeline = TimelineBuilder(walk).build();
    DatasetLifecycle lifecycle;
    lifecycle.reserve(timeline.datasets.size());
    for (const auto& [name, events] : timeline.datasets) {
        std::vector<DatasetEvent> out;
        out.reserve(events.size());
        for (const auto& event : events) {
            auto [status, normal, abnormal] = event_tokens(*event.dd);
            std::string action = _action_from_disp(status);
            out.push_back({.step_name = step_label(*event.at->step),
                           .dd_name = event.dd->name,
                           .action = std::move(action),
                           .disp_status = std::move(status),
                           .disp_normal = std::move(normal),
                           .disp_abnormal = std::move(abnormal),
                           .line_number = event.dd->line_number});
        }
        lifecycle.insert_or_assign(std::string(name), std::move(out));
    }
    return lifecycle;
}

std::vector<ValidationError> validate_dataset_timeline(const Job& job) {
    return detail::lifecycle_findings(ExecutionWalk(job.steps));
}

std::vector<ValidationError> detail::lifecycle_findings(const ExecutionWalk& walk) {
    const Timeline timeline = TimelineBuilder(walk).build();
    std::vector<ValidationError> findings;
    for (const auto& [name, events] : timeline.datasets)
        if (!name.starts_with("&&")) judge_dataset(name, events, findings);
    return findings;
}

}  // namespace tarnwick
