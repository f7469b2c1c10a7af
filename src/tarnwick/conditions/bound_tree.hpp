#pragma once
// A condition turned into bounds on the return codes and abend flags of the
// steps of a window: negations moved onto the tests, every test a bound on one
// step (or a fixed answer), AND and OR as nodes that need all or one of their
// children. The feasibility search decides such trees.
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tarnwick/conditions/cond_logic.hpp"
#include "tarnwick/support/work_budget.hpp"

namespace tarnwick::detail {

inline constexpr std::int64_t NO_LOW = std::numeric_limits<std::int64_t>::min();
inline constexpr std::int64_t NO_HIGH = std::numeric_limits<std::int64_t>::max();

// One bit per step position: the (at most 8) names of a window and the one
// more that may stand for every other step that may have run.
using StepSet = std::uint16_t;

// One bound on one step, or a fixed answer.
struct Bound {
    enum class Kind : std::uint8_t { Codes, NotCode, Abend, Fixed };
    Kind kind = Kind::Fixed;
    std::uint8_t step = 0;
    bool flag = false;       // Abend: the abend flag; Fixed: the answer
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
    bool has_unknown = false;  // some test answers none whatever the codes
};

// Builds the bound trees of a condition over a window of step names. With
// `others_ran`, one more position stands for the steps outside the window that
// may have run: no test names it, but it takes part in the highest return code
// and in an unqualified ABEND. Every node built is charged to `budget`.
class BoundTreeBuilder {
public:
    BoundTreeBuilder(BoundTree& tree, const std::vector<std::string>& window, bool others_ran, WorkBudget& budget)
        : tree_(tree), window_(window), positions_(window.size() + (others_ran ? 1 : 0)), budget_(budget) {}

    std::size_t positions() const { return positions_; }

    // The tree of `node` (of its negation when `negated`); a test that answers
    // none becomes the fixed answer `unknown_as`.
    NodeId build(const ConditionNode& node, bool negated, bool unknown_as);

    // A node that holds when every child (All) or one child (Any) holds; a
    // child of the same kind gives its own children.
    NodeId join(BoundTree::Kind kind, std::vector<NodeId> children);

private:
    struct Admitted;

    std::optional<std::uint8_t> position(const StepCondition& test) const;
    NodeId add(BoundTree::Node node);
    NodeId leaf(Bound bound);
    NodeId fixed(bool answer) { return leaf({.kind = Bound::Kind::Fixed, .flag = answer}); }
    NodeId unknown(bool unknown_as);
    NodeId codes(std::uint8_t step, std::int64_t low, std::int64_t high);
    NodeId codes(std::uint8_t step, const Admitted& admitted);
    NodeId over_positions(BoundTree::Kind kind, const std::function<NodeId(std::uint8_t)>& per_step);
    NodeId return_code(const ReturnCodeCondition& test, bool negated, bool unknown_as);
    NodeId highest_code(const Admitted& admitted);
    NodeId abend(const StepCondition& test, bool negated, bool unknown_as);

    BoundTree& tree_;
    const std::vector<std::string>& window_;
    std::size_t positions_;
    WorkBudget& budget_;
};

}  // namespace tarnwick::detail
