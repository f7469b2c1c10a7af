#include "tarnwick/support/work_budget.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tarnwick {
namespace {

constexpr std::uint64_t MOST = std::numeric_limits<std::uint64_t>::max();

TEST(WorkBudgetTest, HoldsUpToItsLimitAndStaysExhaustedPastIt) {
    WorkBudget budget(10);
    EXPECT_TRUE(budget.try_charge(10));
    EXPECT_EQ(budget.remaining(), 0u);
    EXPECT_FALSE(budget.try_charge(1));
    EXPECT_FALSE(budget.try_charge(0));
    EXPECT_TRUE(budget.exhausted());
    EXPECT_EQ(budget.spent(), 11u);
    EXPECT_EQ(budget.remaining(), 0u);
}

TEST(WorkBudgetTest, HugeChargesSaturateInsteadOfWrapping) {
    WorkBudget budget(100);
    budget.charge(MOST);
    EXPECT_FALSE(budget.try_charge(MOST));  // a wrapped count would hold again
    EXPECT_EQ(budget.spent(), MOST);
}

TEST(WorkBudgetTest, UnlimitedNeverRunsOut) {
    WorkBudget budget(WorkBudget::UNLIMITED);
    budget.charge(MOST);
    EXPECT_TRUE(budget.try_charge(MOST));
    EXPECT_FALSE(budget.exhausted());
    EXPECT_EQ(budget.remaining(), MOST);
}

}  // namespace
}  // namespace tarnwick
