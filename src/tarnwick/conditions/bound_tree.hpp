#pragma once
// A condition turned into bounds on whether the steps it weighs ran, and on
// their return codes and abend flags: negations moved onto the tests, every
// test a bound on one step (or a fixed answer), AND and OR as nodes that need
// all or one of their children. The feasibility search decides such trees.
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tarnwick/conditions/cond_logic.hpp"
#include "tarnwick/support/work_budget.hpp"

namespace tarnwick::detail {

inline constexpr std::int64_t NO_LOW = std::numeric_limits<std::int64_t>::min();
inline constexpr std::int64_t NO_HIGH = std::numeric_limits<std::int64_t>::max();

// The account that feasibility work is charged to.
inline constexpr Work UNITS = Work::FEASIBILITY_UNITS;

// Whether a step has run by the time a condition is tested.
enum class RunState : std::uint8_t { Never, Maybe, Surely };

// One bit per step position: the steps a condition names that may have run
// (at most MAX_NAMED_POSITIONS) and one more that stands for every other step
// that may have run.
using StepSet = std::uint16_t;
inline constexpr std::size_t MAX_NAMED_POSITIONS = 15;

// A step position of a bound tree: a step that the condition names, under
// its upper-cased name, or, unnamed, every other step that may have run (the
// highest return code and any abend of them). A step that started may end
// without an abend (`may_pass`) and may abend (`may_abend`, else as the
// search is told); Never stands for a step that has not started.
struct Position {
    std::string name;
    RunState state = RunState::Surely;
    bool may_pass = true;
    std::optional<bool> may_abend{};
};

// The positions that one condition sees, where one tree set holds the
// conditions of several points in time: the steps that have started by then
// and, by upper-cased name, the position each name reads (a name without one
// names a step that has not started).
struct PositionView {
    std::vector<std::uint8_t> visible;
    std::vector<std::pair<std::string, std::uint8_t>> names;
};

// One bound on one step, or a fixed answer.
struct Bound {
    enum class Kind : std::uint8_t { Codes, NotCode, Abend, Ran, Fixed };
    Kind kind = Kind::Fixed;
    std::uint8_t step = 0;
    bool flag = false;       // Abend: the abend flag; Ran: whether it ran; Fixed: the answer
    std::int64_t low = 0;    // Codes: the code is in low..high; NotCode: the code is not low
    std::int64_t high = 0;
};

using NodeId = std::uint32_t;

// An All node holds when all its children hold, an Any node when one does.
struct BoundTree {
    enum class Kind : std::uint8_t { Leaf, All, Any };
    struct Node {
        Kind kind = Kind::Leaf;
        Bound bound{};
        std::vector<NodeId> children{};
        StepSet steps = 0;  // the step positions the node bounds
    };
    std::vector<Node> nodes;
    bool has_unknown = false;  // some test may answer none
};

// Builds the bound trees of a condition over its step positions (the named
// ones first). A test that names a step which did not start is false (NOT
// makes it true); a step named by no position has not started, unless it is
// named in `vague`: then it may have run with any result, and its tests answer
// none. An unqualified test when no step has run answers none too. Every node
// built is charged to `budget`.
class BoundTreeBuilder {
public:
    // `step_started`: some position has started, whatever their states say
    // (after an abend, the step that abended).
    BoundTreeBuilder(BoundTree& tree, const std::vector<Position>& positions, const std::vector<std::string>& vague,
                     WorkBudget& budget, bool step_started = false)
        : tree_(tree), positions_(positions), vague_(vague), budget_(budget), step_started_(step_started) {}

    // The tree of `node` (of its negation when `negated`); a test that answers
    // none becomes the fixed answer `unknown_as`.
    NodeId build(const ConditionNode& node, bool negated, bool unknown_as);

    // Builds over `view` (null: every position, looked up by name) from now on.
    void set_view(const PositionView* view) { view_ = view; }

    // A node that holds when every child (All) or one child (Any) holds; a
    // child of the same kind gives its own children.
    NodeId join(BoundTree::Kind kind, std::vector<NodeId> children);

    // A node that holds when some step position ran and abended.
    NodeId some_abended();

private:
    struct Admitted;

    std::optional<std::uint8_t> position(const StepCondition& test) const;
    NodeId add(BoundTree::Node node);
    NodeId leaf(Bound bound);
    NodeId fixed(bool answer) { return leaf({.kind = Bound::Kind::Fixed, .flag = answer}); }
    NodeId unknown(bool unknown_as);
    NodeId ran(std::uint8_t step, bool ran);
    NodeId some_ran(bool ran);
    NodeId ran_and(std::uint8_t step, NodeId bound);
    NodeId named(const StepCondition& test, bool negated, bool unknown_as,
                 const std::function<NodeId(std::uint8_t)>& bound);
    NodeId unqualified(NodeId answer, bool unknown_as);
    NodeId codes(std::uint8_t step, std::int64_t low, std::int64_t high);
    NodeId codes(std::uint8_t step, const Admitted& admitted);
    NodeId over_positions(BoundTree::Kind kind, const std::function<NodeId(std::uint8_t)>& per_step);
    NodeId return_code(const ReturnCodeCondition& test, bool negated, bool unknown_as);
    NodeId highest_code(const Admitted& admitted);
    NodeId abend_flag(std::uint8_t step, bool abended);
    NodeId abend(const StepCondition& test, bool negated, bool unknown_as);

    BoundTree& tree_;
    const std::vector<Position>& positions_;
    const std::vector<std::string>& vague_;
    WorkBudget& budget_;
    bool step_started_;
    const PositionView* view_ = nullptr;
};

}  // namespace tarnwick::detail
