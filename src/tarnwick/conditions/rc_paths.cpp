#include "tarnwick/conditions/rc_paths.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "tarnwick/conditions/bound_search.hpp"
#include "tarnwick/conditions/bound_tree.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

bool FeasibilityReport::is_empty() const {
    return unreachable_steps.empty() && always_skipped.empty() && contradictory_conditions.empty() &&
           duplicate_if_branches.empty();
}

namespace {

constexpr std::size_t WINDOW_SIZE = 8;
constexpr bool NO_ABENDS[] = {false};
constexpr bool WITH_ABENDS[] = {false, true};

// Every step test of a tree, in tree order.
void collect_step_tests(const ConditionNode& node, std::vector<const StepCondition*>& tests) {
    switch (node.kind()) {
        case ConditionKind::Not:
            collect_step_tests(*static_cast<const NotCondition&>(node).operand, tests);
            return;
        case ConditionKind::And:
        case ConditionKind::Or: {
            const auto& binary = static_cast<const BinaryCondition&>(node);
            collect_step_tests(*binary.left, tests);
            collect_step_tests(*binary.right, tests);
            return;
        }
        case ConditionKind::ReturnCode:
        case ConditionKind::Abend:
        case ConditionKind::Run:
            tests.push_back(static_cast<const StepCondition*>(&node));
            return;
    }
}

// The upper-cased names that the tests name, sorted by code point (UTF-8 byte
// order is code-point order).
std::set<std::string> referenced_steps(const std::vector<const StepCondition*>& tests) {
    std::set<std::string> names;
    for (const StepCondition* test : tests)
        if (test->is_qualified()) names.insert(test->lookup_key());
    return names;
}

// The last 8 predecessors followed by the referenced names, repeats dropped
// (first occurrence kept), cut to the last 8.
std::vector<std::string> build_window(const std::vector<std::string>& predecessors, const std::set<std::string>& referenced) {
    std::vector<std::string> names;
    auto add = [&names](const std::string& name) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    const std::size_t first = predecessors.size() > WINDOW_SIZE ? predecessors.size() - WINDOW_SIZE : 0;
    std::for_each(predecessors.begin() + static_cast<std::ptrdiff_t>(first), predecessors.end(), add);
    std::for_each(referenced.begin(), referenced.end(), add);
    if (names.size() > WINDOW_SIZE) names.erase(names.begin(), names.end() - static_cast<std::ptrdiff_t>(WINDOW_SIZE));
    return names;
}


// Whether some entry of `predecessors` is not in the window: a step cut from it,
// or an earlier step of the same name.
bool predecessors_outside(const std::vector<std::string>& predecessors, const std::vector<std::string>& window) {
    if (predecessors.size() > WINDOW_SIZE) return true;  // the window holds at most 8 of them
    const auto in_window = std::count_if(window.begin(), window.end(), [&predecessors](const std::string& name) {
        return std::find(predecessors.begin(), predecessors.end(), name) != predecessors.end();
    });
    return predecessors.size() > static_cast<std::size_t>(in_window);
}

using detail::Answer;
using detail::BoundTree;
using detail::NodeId;

}  // namespace

detail::DomainOutcome detail::_evaluate_over_domain(const ConditionNode& ast, const std::vector<std::string>& predecessors,
                                                    std::optional<std::span<const int>> rc_domain,
                                                    std::span<const bool> abend_values, WorkBudget& budget,
                                                    bool others_ran) {
    constexpr DomainOutcome UNDECIDED{.ever_unknown = true};
    if (budget.exhausted()) return UNDECIDED;
    std::vector<const StepCondition*> tests;
    collect_step_tests(ast, tests);
    if (!budget.try_charge(1 + tests.size() + WINDOW_SIZE)) return UNDECIDED;
    const std::vector<std::string> window = build_window(predecessors, referenced_steps(tests));
    if (window.empty()) {  // no step to vary: judged once against no results
        const std::optional<bool> answer = ast.evaluate(StepResults{});
        return {.ever_true = answer == true, .ever_false = answer == false, .ever_unknown = !answer};
    }
    const CodeSet codes(rc_domain);
    if (codes.empty() || abend_values.empty()) return {};

    BoundTree tree;
    BoundTreeBuilder builder(tree, window, others_ran || predecessors_outside(predecessors, window), budget);
    const NodeId when_true = builder.build(ast, false, false);
    const NodeId when_false = builder.build(ast, true, false);
    BoundSearch search(tree, codes, abend_values, builder.positions(), budget);
    const Answer can_be_true = search.satisfiable(when_true);
    const Answer can_be_false = search.satisfiable(when_false);
    // Neither true nor false: true once the tests that answer none are taken as
    // true, and so is the negation.
    const Answer can_be_none =
        tree.has_unknown ? search.satisfiable(builder.join(BoundTree::Kind::All, {builder.build(ast, false, true),
                                                                                  builder.build(ast, true, true)}))
                         : Answer::No;
    if (can_be_true == Answer::Undecided || can_be_false == Answer::Undecided || can_be_none == Answer::Undecided)
        return UNDECIDED;
    return {.ever_true = can_be_true == Answer::Yes,
            .ever_false = can_be_false == Answer::Yes,
            .ever_unknown = can_be_none == Answer::Yes};
}

namespace {

// Walks the step lists of a job, analysing each block with a parsed condition.
class FeasibilityWalk {
public:
    FeasibilityWalk(const Job& job, std::optional<std::span<const int>> rc_domain, bool include_abends,
                    WorkBudget& budget, FeasibilityReport& report)
        : rc_domain_(rc_domain),
          abend_values_(include_abends ? std::span<const bool>(WITH_ABENDS) : std::span<const bool>(NO_ABENDS)),
          budget_(budget),
          report_(report) {
        for_each_execution_step(job.steps, [this](const std::shared_ptr<Step>& step) {
            if (step && !step->name.empty()) job_predecessors_.push_back(text::upper(step->name));
        });
    }

    void walk(const StepList& steps) {
        std::vector<std::string> running;  // named steps met so far in this list
        for (const StepEntry& entry : steps) {
            if (const auto* step = std::get_if<std::shared_ptr<Step>>(&entry)) {
                if (!*step) continue;
                ++steps_walked_;
                if (!(*step)->name.empty()) running.push_back(text::upper((*step)->name));
                continue;
            }
            const auto& block = std::get<std::shared_ptr<ConditionalBlock>>(entry);
            if (!block) continue;
            if (block->condition_ast) analyse(*block, running);
            walk_branch(block->then_steps, block->condition);
            walk_branch(block->else_steps, "NOT(" + block->condition + ")");
        }
    }

private:
    void walk_branch(const StepList& steps, std::string signature) {
        signatures_.push_back(std::move(signature));
        walk(steps);
        signatures_.pop_back();
    }

    // Judged over the named steps before it in its own list, else over the
    // job's; the steps walked before it that those leave out may have run too.
    void analyse(const ConditionalBlock& block, const std::vector<std::string>& running) {
        const bool others_ran = steps_walked_ > running.size();
        const detail::DomainOutcome outcome =
            detail::_evaluate_over_domain(*block.condition_ast, running.empty() ? job_predecessors_ : running,
                                          rc_domain_, abend_values_, budget_, others_ran);
        const bool has_concrete = outcome.ever_true || outcome.ever_false;
        if (has_concrete && !outcome.ever_true) {
            append_named_steps(block.then_steps, report_.unreachable_steps);
            report_.contradictory_conditions.push_back({block.condition, "never true over RC domain"});
        }
        if (has_concrete && !outcome.ever_false && !block.else_steps.empty())
            append_named_steps(block.else_steps, report_.always_skipped);
        if (std::find(signatures_.begin(), signatures_.end(), block.condition) != signatures_.end())
            report_.duplicate_if_branches.push_back({block.line_number, block.condition});
    }

    static void append_named_steps(const StepList& steps, std::vector<std::string>& out) {
        for_each_execution_step(steps, [&out](const std::shared_ptr<Step>& step) {
            if (step && !step->name.empty()) out.push_back(step->name);
        });
    }

    std::optional<std::span<const int>> rc_domain_;
    std::span<const bool> abend_values_;
    WorkBudget& budget_;
    FeasibilityReport& report_;
    std::vector<std::string> job_predecessors_;
    std::vector<std::string> signatures_;  // one per enclosing branch, outermost first
    std::size_t steps_walked_ = 0;         // steps met so far, at any depth, named or not
};

}  // namespace

FeasibilityReport compute_feasible_paths(const Job& job, std::optional<std::span<const int>> rc_domain,
                                         bool include_abends, WorkBudget* budget) {
    try {
        WorkBudget own(MAX_FEASIBILITY_WORK);
        FeasibilityReport report;
        FeasibilityWalk(job, rc_domain, include_abends, budget ? *budget : own, report).walk(job.steps);
        return report;
    } catch (const std::bad_alloc&) {
        throw JCLStructureError("Not enough memory to check the job's return-code paths");
    }
}

}  // namespace tarnwick
