#pragma once
// Dataset lifecycle: the DatasetEvent record (one DISP action of one DD in one
// step), DISP token splitting, and the per-dataset event log of a job with its
// validation.
#include <algorithm>
#include <array>
#include <cstddef>
#include <forward_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/job_model.hpp"
#include "tarnwick/model/statement.hpp"
#include "tarnwick/support/ordered_map.hpp"

namespace tarnwick {

// One DISP action of one DD statement in one step. The dataset name is not a
// field: the lifecycle analysis files each event under its dataset.
struct DatasetEvent {
    std::string step_name;
    std::string dd_name;
    std::string action;       // ALLOCATE, OPEN_EXCLUSIVE, OPEN_SHARED, EXTEND, UNKNOWN, DELETE, UNCATALOG
    std::string disp_status;  // upper-case status token
    std::string disp_normal;
    std::string disp_abnormal;
    int line_number = 0;

    friend bool operator==(const DatasetEvent&, const DatasetEvent&) = default;
};

// How findings and events name a DD statement: by its label, or, for an
// unlabelled member of a concatenation, by the concatenation's label and the
// member's place in it ("SYSLIB (concatenation member 2)"; the labelled DD is
// member 1). An unlabelled DD with no labelled one before it in its step keeps
// the empty label.
struct DDLabel {
    std::string_view name;
    std::size_t member = 0;  // 0 for a DD named by its own label

    // " (concatenation member N)" for a member, else the empty text.
    std::string member_note() const;
    // The name followed by the member note.
    std::string text() const { return std::string(name) + member_note(); }
};

// Labels the DD statements of one step, given to it in their order; the
// labels view the DDs' names.
class DDLabeller {
public:
    DDLabel label(const DDStatement& dd);

private:
    std::string_view concatenation_;
    std::size_t members_ = 0;
};

// Normal-termination tokens that catalog, delete and uncatalog a dataset.
inline constexpr std::array<std::string_view, 2> CATLG_VALUES{"CATLG", "CATALOG"};
inline constexpr std::array<std::string_view, 1> DELETE_VALUES{"DELETE"};
inline constexpr std::array<std::string_view, 1> UNCATLG_VALUES{"UNCATLG"};

// The status, normal and abnormal tokens of a DISP value, each upper-case and
// trimmed, the empty text where absent. A text loses one outer pair of
// parentheses and is split at every comma; a list gives one token per item.
std::tuple<std::string, std::string, std::string> _parse_disp_tokens(const std::optional<ParamValue>& disposition);

// "NEW" -> "ALLOCATE", "OLD" -> "OPEN_EXCLUSIVE", "SHR" -> "OPEN_SHARED",
// "MOD" -> "EXTEND"; anything else (exact, case-sensitive match) -> "UNKNOWN".
std::string _action_from_disp(std::string_view status);

// Upper-cased dataset name -> that dataset's events in execution order, keys in
// the order of each dataset's first event.
using DatasetLifecycle = OrderedMap<std::string, std::vector<DatasetEvent>>;

// One event per DD that names a dataset, filed under the dataset: the name
// upper-cased, a member name in parentheses dropped (relative generations stay
// in the key), a backward reference (*.STEP.DD) under the dataset of the
// earlier DD it names. A DUMMY DD and DSN=NULLFILE allocate nothing and make
// no event, nor does the DSN of a sysout or in-stream DD. An omitted DISP status is NEW, as z/OS reads it. A step without a
// name shows as "(unnamed)", a concatenation member by its DDLabel. Changes
// nothing in the job.
DatasetLifecycle analyze_dataset_timeline(const Job& job);

// Lifecycle warnings for the permanent datasets of a job: a cataloging
// allocation while an earlier one is still in force, an open after an
// uncatalog or delete, an OLD or SHR open before the dataset's first
// allocation. DISP=MOD creates a dataset that is not there, and an open that
// catalogs (OLD,CATLG) restores its entry: neither is an open after a delete.
// Across IF/THEN/ELSE blocks a finding is given only when it holds on every
// path through them: the two branches of a block never see each other's
// events, and after the block the dataset is in either branch's state (a
// branch without events, or a missing ELSE, leaves the state it was entered
// with).
std::vector<ValidationError> validate_dataset_timeline(const Job& job);

namespace detail {

// Where a step stands among IF/THEN/ELSE blocks: the innermost branch, linked
// to the branches around it; null for a step outside every block. A branch
// covers the steps at positions [begin, end) of its walk.
struct BranchContext {
    const BranchContext* parent = nullptr;
    const BranchContext* else_side = nullptr;  // of a THEN branch: its block's ELSE branch
    std::size_t begin = 0;
    std::size_t end = 0;
    bool else_branch = false;

    bool covers(std::size_t position) const { return position >= begin && position < end; }
};

struct ExecutionStep {
    const Step* step = nullptr;
    const BranchContext* branch = nullptr;
    std::size_t position = 0;  // in execution order
};

// Every step of a step list in execution order (a block's THEN steps before
// its ELSE steps, at any depth), each with its branch. The walk keeps its own
// stack, so that no depth of nesting can exhaust the call stack.
class ExecutionWalk {
public:
    explicit ExecutionWalk(const StepList& steps);
    ExecutionWalk(const ExecutionWalk&) = delete;
    ExecutionWalk& operator=(const ExecutionWalk&) = delete;
    const std::vector<ExecutionStep>& steps() const { return steps_; }

private:
    std::forward_list<BranchContext> branches_;  // stable addresses; none allocated for a job without blocks
    std::vector<ExecutionStep> steps_;
};

// The DD statements of a step that the analyses of `job` judge as the step's
// own: every DD it lists, except that a call of a procedure the job holds
// leaves out its override DDs ("PSTEP.DD", each with the unnamed DDs coded
// after it), which expansion merges into the procedure's steps. A call whose
// procedure the job does not hold is never expanded, so its override DDs are
// judged with it. The list is the step's own, or is put in `storage`.
std::span<const std::shared_ptr<DDStatement>> judged_dds(const Job& job, const Step& step,
                                                          std::vector<std::shared_ptr<DDStatement>>& storage);

// The name without a member name in parentheses (LIB.PDS(MEM) -> LIB.PDS); a
// relative generation stays.
std::string_view without_member(std::string_view name);

// The dataset that each DD of a walk names, among the DDs that judged_dds
// gives for its step: its own DSN, or, for a backward reference ("*.DD",
// "*.STEP.DD", "*.STEP.PROCSTEP.DD"), the dataset of the earlier DD it names.
// A procedure step's own qualifier is tried first, so that a reference inside
// an expanded procedure finds its sibling. A DD names none when its DSN names
// no dataset (DDStatement::names_dataset: no DSN, DUMMY, NULLFILE, sysout or
// in-stream data, SUBSYS=, a symbol still in the name) and when its reference
// finds no earlier DD that names one. A temporary name is kept as written:
// "&NAME" stays so, though z/OS reads it as "&&NAME".
class DatasetNames {
public:
    DatasetNames(const Job& job, const ExecutionWalk& walk);
    DatasetNames(const DatasetNames&) = delete;
    DatasetNames& operator=(const DatasetNames&) = delete;

    const ExecutionWalk& walk() const { return walk_; }
    // How many DDs the walk's steps have in all.
    std::size_t dd_count() const { return dds_.size(); }
    // The DDs judged of the step at `position` in the walk, in their order.
    std::span<const DDStatement* const> dds(std::size_t position) const {
        const std::size_t end = position + 1 < first_.size() ? first_[position + 1] : dds_.size();
        return std::span<const DDStatement* const>(dds_).subspan(first_[position], end - first_[position]);
    }
    // The name as written, of the `index`-th DD of dds(position); null when
    // the DD names no dataset.
    const std::string* of(std::size_t position, std::size_t index) const {
        return names_[first_[position] + index];
    }

private:
    const std::string* resolve(std::string_view reference, std::size_t position);
    const std::string* named_by(std::size_t position, std::string_view dd_name);
    void index_steps(std::size_t through);
    void index_dds();

    const ExecutionWalk& walk_;
    std::vector<std::size_t> first_;        // per step, where its DDs start in dds_ and names_
    std::vector<const DDStatement*> dds_;
    std::vector<const std::string*> names_;
    // Built only when a backward reference is met, so that a job without one
    // pays nothing for them.
    std::unordered_map<std::string, std::size_t> steps_by_name_;  // upper-cased; the latest
    std::size_t steps_indexed_ = 0;
    std::unordered_map<std::string, const std::string*> datasets_by_dd_;  // "<step position>.<DD name>"
    std::size_t dds_indexed_ = 0;
    std::size_t dds_indexed_step_ = 0;  // the step of dds_[dds_indexed_]
};

// validate_dataset_timeline over the datasets of a walk already made.
std::vector<ValidationError> lifecycle_findings(const DatasetNames& names);

// Names, each with a number, found by the name: views of texts that outlive
// the index (a view of a std::string, never a null view), in an
// open-addressing table of (hash, name, number) slots with linear probing, so
// that a lookup mostly reads one slot and the table grows without a node per
// name.
class NameIndex {
public:
    // The number of the name, or null when the name is not there.
    const std::size_t* find(std::string_view name) const;
    // Adds the name with its number when it is not there yet. Answers the
    // number the index holds for the name, and whether it was added.
    std::pair<std::size_t, bool> insert(std::string_view name, std::size_t number = 0);

private:
    struct Slot {
        std::size_t hash = 0;
        std::string_view name;  // no data: a free slot
        std::size_t number = 0;
    };

    std::size_t mask() const { return slots_.size() - 1; }
    // The slot of the name, or the free slot where it would go.
    std::size_t slot_of(std::string_view name, std::size_t hash) const;
    void grow_to(std::size_t slot_count);

    std::vector<Slot> slots_;  // a power of two long, at most half full
    std::size_t size_ = 0;
};

// A state that the steps of one walk change, followed through IF/THEN/ELSE
// blocks: before each change, enter() brings it to the branch of the step
// that makes it. An ELSE branch starts from the state its block was entered
// with; leaving a block joins the states its two branches end with (a branch
// without changes ends with the state of the entry). `State::join(a, b)` must
// be associative, commutative and idempotent. The work of enter() is the
// number of blocks left and entered since the last change.
template <class State>
class BranchTally {
public:
    State state{};

    void enter(const ExecutionStep& at) {
        if (!frames_.empty() && frames_.back().branch == at.branch) return;
        while (!frames_.empty() && !frames_.back().branch->covers(at.position)) {
            Frame& frame = frames_.back();
            const BranchContext* other = frame.branch->else_side;
            if (other && other->covers(at.position)) {
                frame.then_end = std::move(state);
                state = frame.at_entry;
                frame.branch = other;
                break;
            }
            state = State::join(frame.then_end ? *frame.then_end : frame.at_entry, state);
            frames_.pop_back();
        }
        const BranchContext* top = frames_.empty() ? nullptr : frames_.back().branch;
        const std::size_t first_new = frames_.size();
        for (const BranchContext* b = at.branch; b != top; b = b->parent)
            frames_.push_back({b, state, std::nullopt});
        std::reverse(frames_.begin() + static_cast<std::ptrdiff_t>(first_new), frames_.end());
    }

private:
    struct Frame {
        const BranchContext* branch;
        State at_entry;
        std::optional<State> then_end;  // set once the block's ELSE branch is entered
    };
    std::vector<Frame> frames_;
};

}  // namespace detail

}  // namespace tarnwick
