/*
 * Checks that a coroutine-backed Generator is lazy, single-pass and the sole owner of its
 * suspended state. begin() runs the body to its first co_yield, ++ resumes it to the next, and an
 * exception from the body surfaces at whichever of the two was running it. Small coroutines that
 * count their own steps make the moment of execution visible. Further tests cover independent
 * sequences, early destruction, moving a sequence and moving values out of it.
 */
#include "tarnwick/support/generator.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <ranges>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

static_assert(std::ranges::input_range<Generator<int>>);

// The counter goes up just before each co_yield, so it equals the number of values produced so
// far. The sequence keeps the raw pointer, so the int must outlive it.
Generator<int> count_to(int n, int* steps_run) {
    for (int i = 1; i <= n; ++i) {
        ++*steps_run;
        co_yield i;
    }
}

// Yields 1, 2, then throws before its third value.
Generator<int> fails_after_two() {
    co_yield 1;
    co_yield 2;
    throw std::runtime_error("third value unreadable");
}

// Takes the sequence by reference so that the caller can still inspect it afterwards. The values
// are moved out, which works because iteration hands out a mutable reference.
template <typename T>
std::vector<T> drain(Generator<T>& sequence) {
    std::vector<T> out;
    for (T& value : sequence) out.push_back(std::move(value));
    return out;
}

TEST(Generator, RunsNothingBeforeTheFirstPullAndOneStepPerPull) {
    int steps_run = 0;
    Generator<int> sequence = count_to(3, &steps_run);
    EXPECT_EQ(steps_run, 0);
    auto it = sequence.begin();
    EXPECT_EQ(steps_run, 1);
    EXPECT_EQ(*it, 1);
    ++it;
    EXPECT_EQ(steps_run, 2);
    EXPECT_EQ(*it, 2);
}

TEST(Generator, RangeForYieldsEveryValueInOrderThenEnds) {
    int steps_run = 0;
    Generator<int> sequence = count_to(4, &steps_run);
    EXPECT_EQ(drain(sequence), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(sequence.begin() == sequence.end());  // single pass: nothing starts again
}

TEST(Generator, AnExceptionSurfacesAtThePullThatMeetsItAndEndsTheSequence) {
    Generator<int> sequence = fails_after_two();
    auto it = sequence.begin();
    EXPECT_EQ(*it, 1);
    ++it;
    EXPECT_EQ(*it, 2);
    // The third pull resumes the body after its second co_yield, where it throws; from then on the
    // iterator equals end().
    EXPECT_THROW(++it, std::runtime_error);
    EXPECT_TRUE(it == sequence.end());
}

TEST(Generator, AnExceptionBeforeTheFirstValueSurfacesAtBegin) {
    auto throws_at_once = []() -> Generator<int> {
        throw std::invalid_argument("nothing to read");
        // Never reached, but its presence makes the lambda a coroutine. Without it the throw would
        // happen at the call itself instead of at begin().
        co_return;
    };
    Generator<int> sequence = throws_at_once();  // the call itself runs nothing
    EXPECT_THROW(sequence.begin(), std::invalid_argument);
    EXPECT_TRUE(sequence.begin() == sequence.end());
}

TEST(Generator, TwoSequencesOfOneFunctionKeepTheirOwnPlace) {
    int steps_a = 0;
    int steps_b = 0;
    Generator<int> a = count_to(3, &steps_a);
    Generator<int> b = count_to(3, &steps_b);
    auto ia = a.begin();
    auto ib = b.begin();
    // Two more pulls on a and none on b: a stands at 3 while b still shows 1, so neither place nor
    // counter is shared.
    ++ia;
    ++ia;
    EXPECT_EQ(*ia, 3);
    EXPECT_EQ(*ib, 1);
    ++ib;
    EXPECT_EQ(*ib, 2);
    EXPECT_EQ(steps_a, 3);
    EXPECT_EQ(steps_b, 2);
}

TEST(Generator, DestroyingAnUnfinishedSequenceReleasesItsState) {
    auto shared = std::make_shared<int>(7);
    {
        // The lambda takes the pointer as a parameter, not a capture, because coroutine parameters
        // are copied into the coroutine's own state, while captures stay in the closure object.
        auto holds = [](std::shared_ptr<int> value) -> Generator<int> {
            co_yield *value;
            co_yield *value + 1;
        };
        Generator<int> sequence = holds(shared);
        EXPECT_EQ(shared.use_count(), 2);  // the by-value parameter lives in the sequence
        // Leaves the body suspended at its first co_yield, so the end of the scope destroys an
        // unfinished sequence.
        EXPECT_EQ(*sequence.begin(), 7);
    }
    EXPECT_EQ(shared.use_count(), 1);
}

TEST(Generator, MovedSequenceContinuesWhereItWasAndTheSourceIsEmpty) {
    int steps_run = 0;
    Generator<int> source = count_to(3, &steps_run);
    EXPECT_EQ(*source.begin(), 1);
    Generator<int> moved = std::move(source);
    EXPECT_TRUE(source.begin() == source.end());
    auto it = moved.begin();  // already started: the current place, not a new pull
    EXPECT_EQ(*it, 1);
    ++it;
    EXPECT_EQ(*it, 2);
}

TEST(Generator, AYieldedValueMayBeMovedOut) {
    auto owners = []() -> Generator<std::unique_ptr<std::string>> {
        co_yield std::make_unique<std::string>("first");
        // The first value is a temporary and this one a named local; the loop has to be able to
        // take ownership of both.
        auto second = std::make_unique<std::string>("second");
        co_yield std::move(second);
    };
    std::vector<std::string> texts;
    for (auto& owned : owners()) {
        const std::unique_ptr<std::string> taken = std::move(owned);
        texts.push_back(*taken);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"first", "second"}));
}

}  // namespace
}  // namespace tarnwick
