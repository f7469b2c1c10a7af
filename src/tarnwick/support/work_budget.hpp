#pragma once
// The work one call of the library may do, kept in one account per kind of
// work (bytes of the parsed model, growth of SET values, spliced INCLUDE text,
// expanded steps and bytes, the units of return-code feasibility); whoever
// makes the budget sets the cap of each. Each unit of work is charged as it is
// done, wherever it comes from (a copy of work done before counts again); once
// an account passes its cap it stays exhausted for good. The budget throws
// nothing: the caller decides what an exhausted account means (a typed error,
// an undecided answer). One budget belongs to one call, on one thread, and is
// handed down explicitly to everything the call does.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace tarnwick {

// The accounts of a WorkBudget.
enum class Work : std::uint8_t {
    MODEL_BYTES,       // what parsing a line may build, the member parses included
    SET_GROWTH_BYTES,  // what SET symbol substitution has added to the job's texts
    SPLICED_LINES,     // INCLUDE member records spliced in
    SPLICED_BYTES,     // INCLUDE member bytes spliced in
    EXPANDED_BYTES,    // what expansion has produced
    EXPANDED_STEPS,    // steps and IF blocks that expansion has produced
    MEMBER_PARSES,     // procedure member parses open now, one inside another (given back as each ends)
    FEASIBILITY_UNITS, // tests read, bounds built and weighed, states copied by return-code feasibility
    EXPANDED_DDS,      // DD statements of the steps that expansion has produced
    EXPANDED_CALLS,    // procedure invocations that expansion has expanded
    TEXT_WARNINGS,     // bytes of warnings quoting a text under substitution (given back as each text ends)
    COUNT
};

class WorkBudget {
public:
    // A cap of UNLIMITED never runs out.
    static constexpr std::uint64_t UNLIMITED = 0;

    // Sets the cap of `account` (UNLIMITED, the default: none).
    WorkBudget& set_cap(Work account, std::uint64_t cap) noexcept {
        caps_[index(account)] = cap;
        return *this;
    }
    std::uint64_t cap(Work account) const noexcept { return caps_[index(account)]; }
    // Charges `units` to `account`; whether its total is still within its cap.
    [[nodiscard]] bool try_charge(Work account, std::uint64_t units) noexcept {
        charge(account, units);
        return !exhausted(account);
    }
    // Charges `units` to `account`, leaving the caller to ask exhausted() later.
    void charge(Work account, std::uint64_t units = 1) noexcept { add(accounts_[index(account)], units); }
    std::uint64_t spent(Work account) const noexcept { return accounts_[index(account)]; }
    // Gives back `units` of `account`, for work that ends (a nesting level left).
    void release(Work account, std::uint64_t units) noexcept {
        std::uint64_t& spent = accounts_[index(account)];
        spent -= units < spent ? units : spent;
    }
    // Whether more than the cap of `account` has been charged to it.
    bool exhausted(Work account) const noexcept {
        return caps_[index(account)] != UNLIMITED && accounts_[index(account)] > caps_[index(account)];
    }

private:
    static constexpr std::size_t index(Work account) noexcept { return static_cast<std::size_t>(account); }
    static void add(std::uint64_t& total, std::uint64_t units) noexcept {
        total = units > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                          : total + units;
    }

    std::array<std::uint64_t, static_cast<std::size_t>(Work::COUNT)> accounts_{};
    std::array<std::uint64_t, static_cast<std::size_t>(Work::COUNT)> caps_{};
};

}  // namespace tarnwick
