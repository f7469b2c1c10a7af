#pragma once
// Decides whether some run states, return codes and abend flags of a
// condition's step positions satisfy a bound tree.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "tarnwick/conditions/bound_tree.hpp"
#include "tarnwick/support/work_budget.hpp"

namespace tarnwick::detail {

// The codes a step may end with: every code 0..MAX_RETURN_CODE, or those listed.
class CodeSet {
public:
    explicit CodeSet(std::optional<std::span<const int>> listed);

    bool empty() const { return !every_ && listed_.empty(); }
    // The lowest and the highest code; an empty set spans no code (lowest above highest).
    std::int64_t lowest() const;
    std::int64_t highest() const;

    // Whether a code of low..high is neither in `excluded` (ascending) nor
    // `also_excluded`; every code looked at is charged to `budget`.
    bool has_code(std::int64_t low, std::int64_t high, const std::vector<std::int64_t>& excluded,
                  std::optional<std::int64_t> also_excluded, WorkBudget& budget) const;

private:
    bool every_;
    std::vector<std::int64_t> listed_;
};

// What one step may still end with.
struct StepSpace {
    std::int64_t low = 0;
    std::int64_t high = 0;
    std::vector<std::int64_t> excluded{};  // ascending codes ruled out
    bool may_pass = false;                  // may end without an abend
    bool may_abend = false;
    bool may_run = true;
    bool may_skip = false;  // may not have run
};

enum class Answer : std::uint8_t { Yes, No, Undecided };

// A depth-first search over the alternatives of the tree's Any nodes that
// applies every bound it must hold at once, forces an Any node left with one
// possible child, drops one that already holds, answers No as soon as one can
// no longer hold, decides parts over separate steps apart, and branches first
// on the Any node with the fewest possible children. Every node weighed, bound
// applied and space copied is charged to the budget; once it is exhausted the
// answer is Undecided.
class BoundSearch {
public:
    // `may_abend`: a step that ran may have abended, besides ending with a
    // code, unless its position says otherwise.
    BoundSearch(const BoundTree& tree, const CodeSet& codes, bool may_abend, const std::vector<Position>& positions,
                WorkBudget& budget);

    Answer satisfiable(NodeId root) { return solve(start_, {root}); }

private:
    using Space = std::vector<StepSpace>;
    enum class Status : std::uint8_t { Never, Maybe, Always };
    enum class Narrowing : std::uint8_t { Unchanged, Narrowed, Emptied };

    // An Any node still open, with its children that may hold.
    struct Choice {
        NodeId node;
        std::vector<NodeId> possible;
    };

    Answer solve(Space space, std::vector<NodeId> goals);
    Answer apply_goals(Space& space, std::vector<NodeId>& goals, std::vector<NodeId>& open);
    Answer branch(const Space& space, const std::vector<const Choice*>& part);
    Narrowing narrow_to_span(Space& space, const std::vector<NodeId>& possible);
    std::pair<std::int64_t, std::int64_t> code_span(NodeId id, std::uint8_t index);
    std::vector<std::vector<const Choice*>> separate_parts(const std::vector<Choice>& choices) const;
    std::optional<std::vector<NodeId>> possible_children(NodeId id, const Space& space);
    Status weigh(NodeId id, const Space& space);
    Status weigh(const Bound& bound, const Space& space);
    static Status either(bool may, bool may_not);
    bool narrow(Space& space, const Bound& bound);

    const BoundTree& tree_;
    const CodeSet& codes_;
    WorkBudget& budget_;
    Space start_;
};

}  // namespace tarnwick::detail
