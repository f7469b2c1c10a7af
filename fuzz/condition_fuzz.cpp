// Arbitrary bytes as IF condition text: parse_condition never throws; a tree
// it answers is evaluated against a few step-result maps, printed and
// compared with itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tarnwick/conditions/cond_logic.hpp"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Condition text reaches the parser as the library's internal text: valid UTF-8.
    const std::string text = text::repair_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const ConditionPtr tree = parse_condition(text);
    if (!tree) return 0;
    tree->evaluate(ran_steps());
    tree->evaluate(StepResults{});
    (void)tree->to_string();
    if (!(*tree == *tree)) __builtin_trap();
    return 0;
}
