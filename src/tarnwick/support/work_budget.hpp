#pragma once
// The work one call of the library may do. Each unit of work is charged as it
// is done, wherever it comes from (a copy of work done before counts again);
// once the spent work passes the limit the budget is exhausted for good. The
// budget throws nothing: the caller decides what an exhausted budget means (a
// typed error, an undecided answer). One budget belongs to one call, on one
// thread.
#include <cstdint>
#include <limits>

namespace tarnwick {

class WorkBudget {
public:
    // A limit of UNLIMITED never runs out.
    static constexpr std::uint64_t UNLIMITED = 0;

    explicit WorkBudget(std::uint64_t limit) noexcept : limit_(limit) {}

    // Charges `units` (saturating, never wrapping).
    void charge(std::uint64_t units = 1) noexcept {
        spent_ = units > std::numeric_limits<std::uint64_t>::max() - spent_ ? std::numeric_limits<std::uint64_t>::max()
                                                                             : spent_ + units;
    }
    // Charges `units`; whether the budget still holds afterwards.
    [[nodiscard]] bool try_charge(std::uint64_t units = 1) noexcept {
        charge(units);
        return !exhausted();
    }

    // Whether more work than the limit has been charged.
    bool exhausted() const noexcept { return limit_ != UNLIMITED && spent_ > limit_; }
    std::uint64_t spent() const noexcept { return spent_; }
    std::uint64_t limit() const noexcept { return limit_; }
    // The units that may still be charged; the largest count when unlimited.
    std::uint64_t remaining() const noexcept {
        if (limit_ == UNLIMITED) return std::numeric_limits<std::uint64_t>::max();
        return exhausted() ? 0 : limit_ - spent_;
    }

private:
    std::uint64_t limit_;
    std::uint64_t spent_ = 0;
};

}  // namespace tarnwick
