#pragma once
// The work one call of the library may do, kept in one account per kind of
// work; whoever makes the budget sets the cap of each. Each unit of work is
// charged as it is done, wherever it comes from (a copy of work done before
// counts again). The budget throws nothing: the caller decides what an
// exhausted account means (a typed error, an undecided answer). One budget
// belongs to one call, on one thread, and is handed down explicitly to
// everything the call does.
//
// Two kinds of account:
//   - spent: work done (bytes built, steps made, units of reasoning). Nothing
//     is ever given back: once such an account passes its cap it stays
//     exhausted for good.
//   - held: a share that one piece of work holds while it runs (the member
//     parses open one inside another, the warnings of the text under
//     substitution) and gives back with release() when it ends. Such an
//     account is exhausted while more than its cap is held.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace tarnwick {

// The accounts of a WorkBudget.
enum class Work : std::uint8_t {
    MODEL_BYTES,       // spent: what parsing a line may build, the member parses included
    SET_GROWTH_BYTES,  // spent: what SET symbol substitution has added to the job's texts
    SPLICED_LINES,     // spent: INCLUDE member records spliced in
    SPLICED_BYTES,     // spent: INCLUDE member bytes spliced in
    EXPANDED_BYTES,    // spent: what expansion has produced
    EXPANDED_STEPS,    // spent: steps and IF blocks that expansion has produced
    MEMBER_PARSES,     // held: procedure member parses open now, one inside another
    FEASIBILITY_UNITS, // spent: tests read, bounds built and weighed, states copied by return-code feasibility
    EXPANDED_DDS,      // spent: DD statements of the steps that expansion has produced
    EXPANDED_CALLS,    // spent: procedure invocations that expansion has expanded
    TEXT_WARNINGS,     // held: bytes of warnings quoting the text under substitution
    COUNT
};

// Whether `account` is held and given back (release), not spent.
constexpr bool is_held(Work account) noexcept { return account == Work::MEMBER_PARSES || account == Work::TEXT_WARNINGS; }

class WorkBudget;

// What one piece of work spent, account by account (held accounts left out):
// taken as the difference of a budget's totals before and after the work, and
// charged again wherever the result of that work is used again (a procedure
// served from a cache costs the call that uses it what reading it cost).
class WorkCharge {
public:
    std::uint64_t units(Work account) const noexcept { return units_[static_cast<std::size_t>(account)]; }

private:
    friend class WorkBudget;
    std::array<std::uint64_t, static_cast<std::size_t>(Work::COUNT)> units_{};
};

class WorkBudget {
public:
    // A cap of UNLIMITED never runs out.
    static constexpr std::uint64_t UNLIMITED = 0;
    // The totals of every account at one moment (see charged_since).
    using Totals = std::array<std::uint64_t, static_cast<std::size_t>(Work::COUNT)>;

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
    // What `account` has been charged; of a held account, what it holds now.
    std::uint64_t spent(Work account) const noexcept { return accounts_[index(account)]; }
    // Gives back `units` of a held account, for work that ends (a nesting
    // level left); never more than it holds. A spent account gives nothing
    // back: the call leaves it as it is.
    void release(Work account, std::uint64_t units) noexcept {
        if (!is_held(account)) return;
        std::uint64_t& held = accounts_[index(account)];
        held -= units < held ? units : held;
    }
    // Whether more than the cap of `account` has been charged to it (for a
    // held account: is held now).
    bool exhausted(Work account) const noexcept {
        return caps_[index(account)] != UNLIMITED && accounts_[index(account)] > caps_[index(account)];
    }

    Totals totals() const noexcept { return accounts_; }
    // What the spent accounts were charged since they stood at `before`.
    WorkCharge charged_since(const Totals& before) const noexcept {
        WorkCharge charge;
        for (std::size_t i = 0; i < charge.units_.size(); ++i)
            if (!is_held(static_cast<Work>(i)) && accounts_[i] > before[i]) charge.units_[i] = accounts_[i] - before[i];
        return charge;
    }
    // Charges `charge` when every account it charges stays within its cap;
    // whether it did (else nothing is charged).
    [[nodiscard]] bool charge_if_fits(const WorkCharge& charge) noexcept {
        for (std::size_t i = 0; i < caps_.size(); ++i) {
            const std::uint64_t units = charge.units_[i];
            if (units != 0 && caps_[i] != UNLIMITED && (accounts_[i] > caps_[i] || units > caps_[i] - accounts_[i]))
                return false;
        }
        for (std::size_t i = 0; i < accounts_.size(); ++i) add(accounts_[i], charge.units_[i]);
        return true;
    }

private:
    static constexpr std::size_t index(Work account) noexcept { return static_cast<std::size_t>(account); }
    static void add(std::uint64_t& total, std::uint64_t units) noexcept {
        total = units > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                          : total + units;
    }

    Totals accounts_{};
    Totals caps_{};
};

}  // namespace tarnwick
