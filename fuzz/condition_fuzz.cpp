// Arbitrary bytes as IF condition text: parse_condition never throws; a tree
// it answers is evaluated against a few step-result maps, printed, compared
// with itself, and judged for return-code feasibility as the condition of a
// block after a few steps.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "tarnwick/conditions/cond_logic.hpp"
#include "tarnwick/conditions/rc_paths.hpp"
#include "tarnwick/support/text.hpp"

namespace {

using namespace tarnwick;

const StepResults& ran_steps() {
    static const StepResults results = [] {
        StepResults r;
        r.insert_or_assign("STEP1", StepResult{.rc = 0});
        r.insert_or_assign("STEP2", StepResult{.rc = 8});
        r.insert_or_assign("STEP3", StepResult{.rc = 16, .abended = true});
        r.insert_or_assign("STEP4", std::nullopt);
        r.insert_or_assign("STEP5.PSTEP", StepResult{.rc = 4});
        return r;
    }();
    return results;
}

// The steps of ran_steps() followed by a block with `condition`, whose THEN and
// ELSE branches each hold one step.
Job job_around(const std::string& text, ConditionPtr condition) {
    Job job;
    for (const char* name : {"STEP1", "STEP2", "STEP3", "STEP4", "STEP5"}) {
        auto step = std::make_shared<Step>();
        step->name = name;
        job.steps.push_back(step);
    }
    auto block = std::make_shared<ConditionalBlock>();
    block->condition = text;
    block->condition_ast = std::move(condition);
    block->then_steps.push_back(std::make_shared<Step>());
    block->else_steps.push_back(std::make_shared<Step>());
    job.steps.push_back(block);
    return job;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Condition text reaches the parser as the library's internal text: valid UTF-8.
    const std::string text = text::repair_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
    std::size_t built = 0;
    const ConditionPtr tree = parse_condition(text, built);
    if (!tree) return 0;
    if (built == 0) __builtin_trap();
    tree->evaluate(ran_steps());
    tree->evaluate(StepResults{});
    (void)tree->to_string();
    if (!(*tree == *tree)) __builtin_trap();
    const Job job = job_around(text, tree);
    (void)compute_feasible_paths(job);
    (void)compute_feasible_paths(job, DEFAULT_RC_DOMAIN, false);
    return 0;
}
