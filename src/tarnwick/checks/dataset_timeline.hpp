#pragma once
// Dataset lifecycle: the DatasetEvent record (one DISP action of one DD in one
// step), DISP token splitting, and the per-dataset event log of a job with its
// validation.
#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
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
// earlier DD it names. An omitted DISP status is NEW, as z/OS reads it. A step
// without a name shows as "(unnamed)". Changes nothing in the job.
DatasetLifecycle analyze_dataset_timeline(const Job& job);

// Lifecycle warnings for the permanent datasets of a job: a cataloging
// allocation while an earlier one is still in force, an open after an
// uncatalog or delete, an OLD or SHR open before the dataset's first
// allocation. Events in the THEN and the ELSE branch of one IF block never
// judge each other.
std::vector<ValidationError> validate_dataset_timeline(const Job& job);

namespace detail {

// Where a step stands among IF/THEN/ELSE blocks: the innermost branch, linked
// to the branches around it; null for a step outside every block.
struct BranchContext {
    const BranchContext* parent = nullptr;
    std::size_t block = 0;  // blocks numbered in execution order
    bool else_branch = false;
    std::size_t depth = 1;  // number of enclosing branches
};

struct ExecutionStep {
    const Step* step = nullptr;
    const BranchContext* branch = nullptr;
};

// Every step of a step list in execution order (a block's THEN steps before
// its ELSE steps, at any depth), each with its branch.
class ExecutionWalk {
public:
    explicit ExecutionWalk(const StepList& steps);
    ExecutionWalk(const ExecutionWalk&) = delete;
    ExecutionWalk& operator=(const ExecutionWalk&) = delete;
    const std::vector<ExecutionStep>& steps() const { return steps_; }

private:
    void walk(const StepList& steps, const BranchContext* branch);
    std::deque<BranchContext> branches_;  // stable addresses
    std::vector<ExecutionStep> steps_;
    std::size_t blocks_ = 0;
};

// validate_dataset_timeline over a walk already made.
std::vector<ValidationError> lifecycle_findings(const ExecutionWalk& walk);

// True when the two steps stand in the THEN and the ELSE branch of one block
// (at any depth), so that they never both run.
bool in_opposite_branches(const BranchContext* a, const BranchContext* b);

}  // namespace detail

}  // namespace tarnwick
