#pragma once
// The work one call of the library may do. Each unit of work is charged as it
// is done, wherever it comes from (a copy of work done before counts again);
// once the spent work passes the limit the budget is exhausted for good. The
// budget throws nothing: the caller decides what an exhausted budget means (a
// typed error, an undecided answer). One budget belongs to one call, on one
// thread, and is handed down explicitly to everything the call does.
//
// Beside the units of the budget's own limit, a call keeps separate accounts
// for the kinds of work that have caps of their own (bytes of the parsed
// model, growth of SET values, spliced INCLUDE text, expanded steps and
// bytes); whoever makes the budget sets the cap of each.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace tarnwick {

// The accounts of a WorkBudget beside its own units.
enum class Work : std::uint8_t {
    MODEL_BYTES,       // what parsing a line may build, the member parses included
    SET_GROWTH_BYTES,  // what SET symbol substitution has added to the job's texts
    SPLICED_LINES,     // INCLUDE member records spliced in
    SPLICED_BYTES,     // INCLUDE member bytes spliced in
    EXPANDED_BYTES,    // what expansion has produced
    EXPANDED_STEPS,    // steps and IF blocks that expansion has produced
    EXPANDED_DDS,      // DD statements of the steps that expansion has produced
    EXPANDED_CALLS,    // procedure invocations that expansion has expanded
    COUNT
};

class WorkBudget {
public:
    // A limit of UNLIMITED never runs out.
    static constexpr std::uint64_t UNLIMITED = 0;

    explicit WorkBudget(std::uint64_t limit = UNLIMITED) noexcept : limit_(limit) {}

    // Charges `units` (saturating, never wrapping).
    void charge(std::uint64_t units = 1) noexcept { add(spent_, units); }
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

    // Sets the cap of `account` (UNLIMITED, the default: none).
    WorkBudget& set_cap(Work account, std::uint64_t cap) noexcept {
        caps_[index(account)] = cap;
        return *this;
    }
    std::uint64_t cap(Work account) const noexcept { return caps_[index(account)]; }
    // Charges `units` to `account`; whether its total is still within its cap.
    [[nodiscard]] bool try_charge(Work account, std::uint64_t units) noexcept {
        std::uint64_t& spent = accounts_[index(account)];
        add(spent, units);
        return caps_[index(account)] == UNLIMITED || spent <= caps_[index(account)];
    }
    std::uint64_t spent(Work account) const noexcept { return accounts_[index(account)]; }

private:
    static constexpr std::size_t index(Work account) noexcept { return static_cast<std::size_t>(account); }
    static void add(std::uint64_t& total, std::uint64_t units) noexcept {
        total = units > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                          : total + units;
    }

    std::uint64_t limit_;
    std::uint64_t spent_ = 0;
    std::array<std::uint64_t, static_cast<std::size_t>(Work::COUNT)> accounts_{};
    std::array<std::uint64_t, static_cast<std::size_t>(Work::COUNT)> caps_{};
};

}  // namespace tarnwick
