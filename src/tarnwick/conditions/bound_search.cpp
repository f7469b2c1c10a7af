/*
 * Decides whether some choice of return codes and of abend and run flags, one set per step, makes
 * a tree of All, Any and leaf bounds hold. The search keeps a space of what each step may still
 * do, and solve narrows it with every bound that must hold, then asks weigh which children of the
 * open Any nodes are still possible. Choices that remain are split into parts sharing no step, and
 * branch tries the children of one choice per part by calling solve again on a copy of the space.
 * Work is charged to a shared budget, and running out gives Undecided instead of Yes or No.
 */
#include "tarnwick/conditions/bound_search.hpp"

#include <algorithm>
#include <bit>

#include "tarnwick/conditions/rc_paths.hpp"

namespace tarnwick::detail {

// An absent list means every code, while a list that is present but empty means no code at all.
// Sorting and removing duplicates is what lets lowest, highest and has_code use the ends of the
// list and a binary search.
CodeSet::CodeSet(std::optional<std::span<const int>> listed) : every_(!listed) {
    if (listed) listed_.assign(listed->begin(), listed->end());
    std::sort(listed_.begin(), listed_.end());
    listed_.erase(std::unique(listed_.begin(), listed_.end()), listed_.end());
}

std::int64_t CodeSet::lowest() const {
    if (every_) return 0;
    // An empty list answers 1 here and 0 in highest, so its range is empty and has_code stops at
    // its low > high test.
    return listed_.empty() ? 1 : listed_.front();
}

std::int64_t CodeSet::highest() const {
    if (every_) return MAX_RETURN_CODE;
    return listed_.empty() ? 0 : listed_.back();
}

// Whether a code of the set lies in low..high and is neither in excluded nor also_excluded. The
// excluded list must be sorted and free of duplicates, as it is searched by halves and its entries
// in the range are counted.
bool CodeSet::has_code(std::int64_t low, std::int64_t high, const std::vector<std::int64_t>& excluded,
                       std::optional<std::int64_t> also_excluded, WorkBudget& budget) const {
    budget.charge(UNITS);
    low = std::max(low, lowest());
    high = std::min(high, highest());
    if (low > high) return false;
    const auto listed_excluded = [&excluded](std::int64_t code) {
        return std::binary_search(excluded.begin(), excluded.end(), code);
    };
    if (every_) {
        // With every code allowed, counting replaces a walk over the range. For 0..4 with 0 and 2
        // excluded and 4 also excluded, 5 codes stand against 3 exclusions, so one is left.
        const auto count = static_cast<std::uint64_t>(high - low) + 1;
        auto excluded_in_range = static_cast<std::uint64_t>(std::upper_bound(excluded.begin(), excluded.end(), high) -
                                                            std::lower_bound(excluded.begin(), excluded.end(), low));
        // Counted only inside the range and when not listed already; counting one code twice could
        // make a range look used up while a code remains.
        if (also_excluded && *also_excluded >= low && *also_excluded <= high && !listed_excluded(*also_excluded))
            ++excluded_in_range;
        return count > excluded_in_range;
    }
    // Every code passed over is excluded: at most excluded.size() + 1 of them.
    for (auto it = std::lower_bound(listed_.begin(), listed_.end(), low); it != listed_.end() && *it <= high; ++it) {
        budget.charge(UNITS);
        // An empty also_excluded compares unequal to every code, so it rules out nothing.
        if (*it != also_excluded && !listed_excluded(*it)) return true;
    }
    return false;
}

BoundSearch::BoundSearch(const BoundTree& tree, const CodeSet& codes, bool may_abend,
                         const std::vector<Position>& positions, WorkBudget& budget)
    : tree_(tree), codes_(codes), budget_(budget) {
    // One entry per position, in the same order, because a bound finds its step by index. A
    // position without its own abend setting takes the common one, and a state other than Never or
    // Surely leaves both run flags open.
    for (const Position& position : positions)
        start_.push_back({.low = codes.lowest(),
                          .high = codes.highest(),
                          .may_pass = position.may_pass,
                          .may_abend = position.may_abend.value_or(may_abend),
                          .may_run = position.state != RunState::Never,
                          .may_skip = position.state != RunState::Surely});
}

// Works on its own copies of the space and goals, so a failed attempt leaves the caller's space as
// it was. Yes needs every goal to hold together.
Answer BoundSearch::solve(Space space, std::vector<NodeId> goals) {
    for (const StepSpace& step : space)
        if (!budget_.try_charge(UNITS, 1 + step.excluded.size())) return Answer::Undecided;  // the copy
    std::vector<NodeId> open;
    std::vector<Choice> choices;
    bool narrowed = false;
    // Repeats until a round neither forces a child nor narrows a step. A node weighed early in a
    // round has not seen the narrowing caused by later ones, so all open nodes are weighed again.
    while (!goals.empty() || narrowed) {
        const Answer applied = apply_goals(space, goals, open);
        if (applied != Answer::Yes) return applied;
        choices.clear();
        narrowed = false;
        for (NodeId node : open) {
            std::optional<std::vector<NodeId>> possible = possible_children(node, space);
            // The weighing below charges the budget without testing it, so the test is made here,
            // before its result is used.
            if (budget_.exhausted(UNITS)) return Answer::Undecided;
            if (!possible) continue;  // holds already
            if (possible->empty()) return Answer::No;
            // With one child left, that child must hold: it becomes a goal for the next round and
            // its Any node is dropped from the choices.
            if (possible->size() == 1) {
                goals.push_back(possible->front());
                continue;
            }
            const Narrowing narrowing = narrow_to_span(space, *possible);
            if (narrowing == Narrowing::Emptied) return Answer::No;
            narrowed = narrowed || narrowing == Narrowing::Narrowed;
            choices.push_back({node, std::move(*possible)});
        }
        open.clear();
        for (const Choice& choice : choices) open.push_back(choice.node);
    }
    if (!budget_.try_charge(UNITS, choices.size())) return Answer::Undecided;
    // The parts bound different steps, so each can be solved alone from the same space: one No
    // settles the whole, and Yes needs all of them. The parts point into choices, which must stay
    // unchanged while they are in use.
    for (const std::vector<const Choice*>& part : separate_parts(choices)) {
        const Answer answer = branch(space, part);
        if (answer != Answer::Yes) return answer;
    }
    return Answer::Yes;
}

// Applies the bounds of the goals and of the All nodes among them, leaving the
// Any nodes in `open`; No when a bound contradicts the space.
Answer BoundSearch::apply_goals(Space& space, std::vector<NodeId>& goals, std::vector<NodeId>& open) {
    while (!goals.empty()) {
        if (!budget_.try_charge(UNITS, 1)) return Answer::Undecided;
        const NodeId id = goals.back();
        const BoundTree::Node& node = tree_.nodes[id];
        // The goal is taken off before its children are added, since they go to the same end of
        // the list. An All node without children adds nothing and so holds.
        goals.pop_back();
        switch (node.kind) {
            case BoundTree::Kind::Leaf:
                if (!narrow(space, node.bound)) return Answer::No;
                break;
            case BoundTree::Kind::All: goals.insert(goals.end(), node.children.begin(), node.children.end()); break;
            case BoundTree::Kind::Any: open.push_back(id); break;
        }
    }
    return Answer::Yes;
}

// Tries each possible child of the part's most constrained choice.
Answer BoundSearch::branch(const Space& space, const std::vector<const Choice*>& part) {
    // Starting with the fewest children keeps the number of attempts low; the first of equals is
    // taken.
    const Choice* pick = *std::min_element(part.begin(), part.end(), [](const Choice* a, const Choice* b) {
        return a->possible.size() < b->possible.size();
    });
    std::vector<NodeId> rest;
    for (const Choice* choice : part)
        if (choice != pick) rest.push_back(choice->node);
    for (NodeId child : pick->possible) {
        std::vector<NodeId> goals = rest;
        goals.push_back(child);
        const Answer answer = solve(space, std::move(goals));
        // No is certain only after each child has failed, so an Undecided child ends the search at
        // once.
        if (answer != Answer::No) return answer;
    }
    return Answer::No;
}

// When every possible child of an Any node bounds one and the same step, that
// step's code stays within the span of the codes they let it end with.
BoundSearch::Narrowing BoundSearch::narrow_to_span(Space& space, const std::vector<NodeId>& possible) {
    unsigned steps = 0;
    for (NodeId child : possible) steps |= tree_.nodes[child].steps;
    // With two or more steps involved, a child could hold through another step, so no single step
    // can be narrowed.
    if (!std::has_single_bit(steps)) return Narrowing::Unchanged;
    const auto index = static_cast<std::uint8_t>(std::countr_zero(steps));
    // The span starts inverted so that the first child sets both ends. If no child has a span it
    // stays inverted, and the step is found Emptied.
    std::int64_t low = NO_HIGH;
    std::int64_t high = NO_LOW;
    for (NodeId child : possible) {
        const auto [child_low, child_high] = code_span(child, index);
        if (child_low > child_high) continue;
        low = std::min(low, child_low);
        high = std::max(high, child_high);
    }
    StepSpace& step = space[index];
    // Children allowing 4..8 and 12..16 give the span 4..16, which narrows a step at 0..20 to
    // 4..16. Codes 9 to 11 stay in, so the choice itself remains open.
    if (low <= step.low && step.high <= high) return Narrowing::Unchanged;
    step.low = std::max(step.low, low);
    step.high = std::min(step.high, high);
    return codes_.has_code(step.low, step.high, step.excluded, std::nullopt, budget_) ? Narrowing::Narrowed
                                                                                      : Narrowing::Emptied;
}

// A range of codes of step `index` outside which the node never holds (low
// above high when it never does).
std::pair<std::int64_t, std::int64_t> BoundSearch::code_span(NodeId id, std::uint8_t index) {
    budget_.charge(UNITS);
    const BoundTree::Node& node = tree_.nodes[id];
    // A node that does not bound this step says nothing about its codes, so the span is unlimited.
    if ((node.steps >> index & 1u) == 0) return {NO_LOW, NO_HIGH};
    switch (node.kind) {
        case BoundTree::Kind::Leaf:
            if (node.bound.kind == Bound::Kind::Codes) return {node.bound.low, node.bound.high};
            return {NO_LOW, NO_HIGH};
        case BoundTree::Kind::All: {
            std::pair<std::int64_t, std::int64_t> span{NO_LOW, NO_HIGH};
            for (NodeId child : node.children) {
                const auto [low, high] = code_span(child, index);
                // All children must hold, so the spans are intersected: 0..8 and 4..12 give 4..8.
                span = {std::max(span.first, low), std::min(span.second, high)};
            }
            return span;
        }
        case BoundTree::Kind::Any: {
            std::pair<std::int64_t, std::int64_t> span{NO_HIGH, NO_LOW};
            for (NodeId child : node.children) {
                const auto [low, high] = code_span(child, index);
                // A child that can never hold must not widen the span of the others.
                if (low > high) continue;
                span = {std::min(span.first, low), std::max(span.second, high)};
            }
            return span;
        }
    }
    return {NO_LOW, NO_HIGH};
}

// The choices grouped so that no two groups bound the same step.
std::vector<std::vector<const BoundSearch::Choice*>> BoundSearch::separate_parts(const std::vector<Choice>& choices) const {
    std::vector<StepSet> sets;  // the step sets that choices bound
    for (const Choice& choice : choices) sets.push_back(tree_.nodes[choice.node].steps);
    std::sort(sets.begin(), sets.end());
    sets.erase(std::unique(sets.begin(), sets.end()), sets.end());
    std::vector<unsigned> groups;  // disjoint step sets
    // A set joins every group it meets. Sets 1, 2 and 3 (as bits) first give groups 1 and 2, and
    // then 3 merges both into one group.
    for (StepSet steps : sets) {
        unsigned merged = steps;
        // The groups are disjoint: one that meets `merged` met `steps`.
        std::erase_if(groups, [&merged](unsigned group) {
            if ((group & merged) == 0) return false;
            merged |= group;
            return true;
        });
        groups.push_back(merged);
    }
    std::vector<std::vector<const Choice*>> parts(groups.size());
    for (const Choice& choice : choices) {
        const unsigned steps = tree_.nodes[choice.node].steps;
        const auto group = std::find_if(groups.begin(), groups.end(), [steps](unsigned g) {
            // The equality is for a choice that bounds no step: 0 shares no bit with any group,
            // not even its own.
            return (g & steps) != 0 || g == steps;
        });
        parts[static_cast<std::size_t>(group - groups.begin())].push_back(&choice);
    }
    return parts;
}

// The children of an Any node that may still hold; none when one always holds.
std::optional<std::vector<NodeId>> BoundSearch::possible_children(NodeId id, const Space& space) {
    std::vector<NodeId> possible;
    for (NodeId child : tree_.nodes[id].children) {
        const Status status = weigh(child, space);
        // No value means the node holds already, unlike an empty list, which means no child can
        // hold.
        if (status == Status::Always) return std::nullopt;
        if (status == Status::Maybe) possible.push_back(child);
    }
    return possible;
}

// Whether a node holds for every, some or no codes and flags the space allows,
// as far as its bounds taken one at a time tell.
BoundSearch::Status BoundSearch::weigh(NodeId id, const Space& space) {
    budget_.charge(UNITS);
    const BoundTree::Node& node = tree_.nodes[id];
    if (node.kind == BoundTree::Kind::Leaf) return weigh(node.bound, space);
    const bool all = node.kind == BoundTree::Kind::All;
    const Status decisive = all ? Status::Never : Status::Always;
    bool every_same = true;  // every child Always (All) or Never (Any)
    // Children are weighed separately, so All of 0..4 and 8..12 on a step at 0..12 is Maybe
    // although both cannot hold; the clash shows once they are applied as goals.
    for (NodeId child : node.children) {
        const Status status = weigh(child, space);
        if (status == decisive) return decisive;
        if (status == Status::Maybe) every_same = false;
    }
    if (!every_same) return Status::Maybe;
    return all ? Status::Always : Status::Never;
}

// Never when the flag cannot be, Always when its opposite cannot be.
BoundSearch::Status BoundSearch::either(bool may, bool may_not) {
    return !may ? Status::Never : may_not ? Status::Maybe : Status::Always;
}

BoundSearch::Status BoundSearch::weigh(const Bound& bound, const Space& space) {
    // Answered before the step is looked up, as a fixed bound does not depend on one.
    if (bound.kind == Bound::Kind::Fixed) return bound.flag ? Status::Always : Status::Never;
    const StepSpace& step = space[bound.step];
    switch (bound.kind) {
        case Bound::Kind::Codes:
            if (bound.low <= step.low && step.high <= bound.high) return Status::Always;
            return codes_.has_code(std::max(step.low, bound.low), std::min(step.high, bound.high), step.excluded,
                                   std::nullopt, budget_)
                       ? Status::Maybe
                       : Status::Never;
        case Bound::Kind::NotCode:
            if (bound.low < step.low || bound.low > step.high ||
                std::binary_search(step.excluded.begin(), step.excluded.end(), bound.low))
                return Status::Always;
            // Never when the barred code is the only one left, as for NotCode 4 on listed codes 0
            // and 4 with 0 already excluded.
            return codes_.has_code(step.low, step.high, step.excluded, bound.low, budget_) ? Status::Maybe
                                                                                            : Status::Never;
        case Bound::Kind::Abend:
            return bound.flag ? either(step.may_abend, step.may_pass) : either(step.may_pass, step.may_abend);
        case Bound::Kind::Ran:
            return bound.flag ? either(step.may_run, step.may_skip) : either(step.may_skip, step.may_run);
        case Bound::Kind::Fixed: break;
    }
    return Status::Maybe;
}

// Narrows the space by a bound; false when the step is left with no code or no flag.
bool BoundSearch::narrow(Space& space, const Bound& bound) {
    if (bound.kind == Bound::Kind::Fixed) return bound.flag;
    StepSpace& step = space[bound.step];
    switch (bound.kind) {
        case Bound::Kind::Codes:
            step.low = std::max(step.low, bound.low);
            step.high = std::min(step.high, bound.high);
            break;
        case Bound::Kind::NotCode: {
            // Inserted in place, once, to keep the list sorted and without duplicates as has_code
            // needs. A code outside the range is not stored, since the range only ever shrinks.
            auto at = std::lower_bound(step.excluded.begin(), step.excluded.end(), bound.low);
            if (bound.low >= step.low && bound.low <= step.high && (at == step.excluded.end() || *at != bound.low))
                step.excluded.insert(at, bound.low);
            break;
        }
        // Requiring one outcome rules out its opposite: a bound that the step abends clears
        // may_pass, and fails if may_abend was already cleared. Codes are untouched, so they need
        // no new check.
        case Bound::Kind::Abend:
            (bound.flag ? step.may_pass : step.may_abend) = false;
            return step.may_pass || step.may_abend;
        case Bound::Kind::Ran:
            (bound.flag ? step.may_skip : step.may_run) = false;
            return step.may_run || step.may_skip;
        case Bound::Kind::Fixed: break;
    }
    // A range with low <= high is not enough: listed codes 0 and 8 narrowed to 1..7 leave no code.
    return codes_.has_code(step.low, step.high, step.excluded, std::nullopt, budget_);
}

}  // namespace tarnwick::detail
