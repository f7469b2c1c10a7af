#include "tarnwick/support/work_budget.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tarnwick {
namespace {

constexpr std::uint64_t MOST = std::numeric_limits<std::uint64_t>::max();

constexpr Work UNITS = Work::FEASIBILITY_UNITS;

TEST(WorkBudgetTest, AnAccountHoldsUpToItsCapAndStaysExhaustedPastIt) {
    WorkBudget budget;
    budget.set_cap(UNITS, 10);
    EXPECT_TRUE(budget.try_charge(UNITS, 10));
    EXPECT_FALSE(budget.exhausted(UNITS));
    EXPECT_FALSE(budget.try_charge(UNITS, 1));
    EXPECT_FALSE(budget.try_charge(UNITS, 0));
    EXPECT_TRUE(budget.exhausted(UNITS));
    EXPECT_EQ(budget.spent(UNITS), 11u);
    EXPECT_FALSE(budget.exhausted(Work::MODEL_BYTES));  // the other accounts are apart
}

TEST(WorkBudgetTest, HugeChargesSaturateInsteadOfWrapping) {
    WorkBudget budget;
    budget.set_cap(UNITS, 100);
    budget.charge(UNITS, MOST);
    EXPECT_FALSE(budget.try_charge(UNITS, MOST));  // a wrapped count would hold again
    EXPECT_EQ(budget.spent(UNITS), MOST);
}

TEST(WorkBudgetTest, UnlimitedNeverRunsOut) {
    WorkBudget budget;
    budget.charge(UNITS, MOST);
    EXPECT_TRUE(budget.try_charge(UNITS, MOST));
    EXPECT_FALSE(budget.exhausted(UNITS));
    EXPECT_EQ(budget.cap(UNITS), WorkBudget::UNLIMITED);
}

}  // namespace
}  // namespace tarnwick
