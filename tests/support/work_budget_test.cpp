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

// A held account is given back as its work ends, and is exhausted only
// while more than its cap is held; a spent account gives nothing back.
TEST(WorkBudgetTest, ReleaseGivesBackOnlyHeldAccounts) {
    WorkBudget budget;
    budget.set_cap(Work::MEMBER_PARSES, 2).set_cap(UNITS, 2);
    EXPECT_FALSE(budget.try_charge(Work::MEMBER_PARSES, 3));
    budget.release(Work::MEMBER_PARSES, 1);
    EXPECT_FALSE(budget.exhausted(Work::MEMBER_PARSES));
    EXPECT_EQ(budget.spent(Work::MEMBER_PARSES), 2u);
    budget.release(Work::MEMBER_PARSES, 5);  // never below nothing held
    EXPECT_EQ(budget.spent(Work::MEMBER_PARSES), 0u);

    EXPECT_FALSE(budget.try_charge(UNITS, 3));
    budget.release(UNITS, 3);
    EXPECT_TRUE(budget.exhausted(UNITS));
    EXPECT_EQ(budget.spent(UNITS), 3u);
    EXPECT_TRUE(is_held(Work::TEXT_WARNINGS));
    EXPECT_FALSE(is_held(Work::MODEL_BYTES));
}

// What a piece of work spent is charged again in full, or not at all when a
// capped account cannot take it; what it held and gave back is no part of it.
TEST(WorkBudgetTest, AChargeTakenOnceIsChargedAgainWhenItFits) {
    WorkBudget first;
    first.charge(UNITS, 4);
    const WorkBudget::Totals before = first.totals();
    first.charge(UNITS, 6);
    first.charge(Work::MODEL_BYTES, 100);
    first.charge(Work::MEMBER_PARSES, 1);
    const WorkCharge charge = first.charged_since(before);
    EXPECT_EQ(charge.units(UNITS), 6u);
    EXPECT_EQ(charge.units(Work::MODEL_BYTES), 100u);
    EXPECT_EQ(charge.units(Work::MEMBER_PARSES), 0u);

    WorkBudget roomy;
    roomy.set_cap(UNITS, 6);
    EXPECT_TRUE(roomy.charge_if_fits(charge));
    EXPECT_EQ(roomy.spent(UNITS), 6u);
    EXPECT_EQ(roomy.spent(Work::MODEL_BYTES), 100u);

    WorkBudget tight;
    tight.set_cap(Work::MODEL_BYTES, 150).charge(Work::MODEL_BYTES, 51);
    EXPECT_FALSE(tight.charge_if_fits(charge));
    EXPECT_EQ(tight.spent(Work::MODEL_BYTES), 51u);
    EXPECT_EQ(tight.spent(UNITS), 0u);
}

}  // namespace
}  // namespace tarnwick
