#include "tarnwick/conditions/rc_paths.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <span>

#include "tarnwick/support/text.hpp"

namespace tarnwick {

bool FeasibilityReport::is_empty() const {
    return unreachable_steps.empty() && always_skipped.empty() && contradictory_conditions.empty() &&
           duplicate_if_branches.empty();
}

namespace {

constexpr std::size_t WINDOW_SIZE = 8;
// The most combinations a block whose codes come from its own constants may
// cost: those of DEFAULT_RC_DOMAIN over a full window, abend flags included.
constexpr std::uint64_t COMBINATION_LIMIT = [] {
    std::uint64_t total = 1;
    for (std::size_t i = 0; i < WINDOW_SIZE; ++i) total *= DEFAULT_RC_DOMAIN.size() * 2;
    return total;
}();
constexpr bool NO_ABENDS[] = {false};
constexpr bool WITH_ABENDS[] = {false, true};

// Every step test of a tree, in tree order.
void collect_step_tests(const ConditionNode& node, std::vector<const StepCondition*>& tests) {
    switch (node.kind()) {
        case ConditionKind::Not:
            collect_step_tests(*static_cast<const NotCondition&>(node).operand, tests);
            return;
        case ConditionKind::And:
        case ConditionKind::Or: {
            const auto& binary = static_cast<const BinaryCondition&>(node);
            collect_step_tests(*binary.left, tests);
            collect_step_tests(*binary.right, tests);
            return;
        }
        case ConditionKind::ReturnCode:
        case ConditionKind::Abend:
        case ConditionKind::Run:
            tests.push_back(static_cast<const StepCondition*>(&node));
            return;
    }
}

// The upper-cased names that the tests name, sorted by code point (UTF-8 byte
// order is code-point order).
std::set<std::string> referenced_steps(const std::vector<const StepCondition*>& tests) {
    std::set<std::string> names;
    for (const StepCondition* test : tests)
        if (test->is_qualified()) names.insert(test->lookup_key());
    return names;
}

// The last 8 predecessors followed by the referenced names, repeats dropped
// (first occurrence kept), cut to the last 8.
std::vector<std::string> build_window(const std::vector<std::string>& predecessors, const std::set<std::string>& referenced) {
    std::vector<std::string> names;
    auto add = [&names](const std::string& name) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    const std::size_t first = predecessors.size() > WINDOW_SIZE ? predecessors.size() - WINDOW_SIZE : 0;
    std::for_each(predecessors.begin() + static_cast<std::ptrdiff_t>(first), predecessors.end(), add);
    std::for_each(referenced.begin(), referenced.end(), add);
    if (names.size() > WINDOW_SIZE) names.erase(names.begin(), names.end() - static_cast<std::ptrdiff_t>(WINDOW_SIZE));
    return names;
}

// The return codes tried, per window position, when they come from the constants.
using PositionCodes = std::array<std::vector<int>, WINDOW_SIZE>;

// The step results of one window, reused for every combination: a fixed slot
// per window name, every slot holding a result.
class WindowResults final : public StepResultLookup {
public:
    explicit WindowResults(const std::vector<std::string>& names) : names_(names) { results_.fill(StepResult{}); }

    const std::optional<StepResult>* find(const std::string& key) const override {
        for (std::size_t i = 0; i < names_.size(); ++i)
            if (names_[i] == key) return &results_[i];
        return nullptr;
    }
    std::size_t size() const override { return names_.size(); }
    const std::optional<StepResult>& value_at(std::size_t i) const override { return results_[i]; }

    StepResult& slot(std::size_t i) { return *results_[i]; }
    std::optional<std::size_t> position(const std::string& name) const {
        auto it = std::find(names_.begin(), names_.end(), name);
        if (it == names_.end()) return std::nullopt;
        return static_cast<std::size_t>(it - names_.begin());
    }

private:
    const std::vector<std::string>& names_;
    std::array<std::optional<StepResult>, WINDOW_SIZE> results_{};
};

// An odometer over the window positions whose value can change an answer, each
// dial running through its own values in order, the last dial fastest. A
// position that no test reads keeps one value: trying others would only repeat
// answers already seen, so the outcome is that of the full product.
template <class T>
class Odometer {
public:
    struct Dial {
        std::size_t position;
        std::span<const T> values;  // never empty
    };

    explicit Odometer(std::vector<Dial> dials) : dials_(std::move(dials)), indexes_(dials_.size(), 0) {}

    // The number of combinations, saturating at the largest value.
    std::uint64_t combinations() const {
        std::uint64_t total = 1;
        for (const Dial& dial : dials_)
            total = total > std::numeric_limits<std::uint64_t>::max() / dial.values.size()
                        ? std::numeric_limits<std::uint64_t>::max()
                        : total * dial.values.size();
        return total;
    }

    // Sets every dial to its first value.
    template <class Assign>
    void start(Assign assign) const {
        for (const Dial& dial : dials_) assign(dial.position, dial.values.front());
    }

    // Moves to the next combination; false (and back at the first) after the last.
    template <class Assign>
    bool advance(Assign assign) {
        for (std::size_t d = dials_.size(); d-- > 0;) {
            const Dial& dial = dials_[d];
            std::size_t& index = indexes_[d];
            index = index + 1 < dial.values.size() ? index + 1 : 0;
            assign(dial.position, dial.values[index]);
            if (index != 0) return true;
        }
        return false;
    }

private:
    std::vector<Dial> dials_;
    std::vector<std::size_t> indexes_;
};

// For each window position, the tests of one kind (ReturnCode or Abend) that
// read its value: an unqualified test reads every position.
using PositionReaders = std::array<std::vector<const StepCondition*>, WINDOW_SIZE>;

PositionReaders readers_of(const std::vector<const StepCondition*>& tests, const WindowResults& results,
                           ConditionKind kind) {
    PositionReaders readers;
    for (const StepCondition* test : tests) {
        if (test->kind() != kind) continue;
        if (!test->is_qualified()) {
            for (std::size_t i = 0; i < results.size(); ++i) readers[i].push_back(test);
        } else if (auto position = results.position(test->lookup_key())) {
            readers[*position].push_back(test);
        }
    }
    return readers;
}

// The return-code dials: every read position runs through `rc_domain`, or
// without it through the codes its tests' constants call for, kept in `codes`.
Odometer<int> rc_odometer(const PositionReaders& readers, std::optional<std::span<const int>> rc_domain,
                          PositionCodes& codes) {
    std::vector<Odometer<int>::Dial> dials;
    for (std::size_t i = 0; i < WINDOW_SIZE; ++i) {
        if (readers[i].empty()) continue;
        if (!rc_domain) {
            std::vector<std::int64_t> constants;
            for (const StepCondition* test : readers[i])
                constants.push_back(static_cast<const ReturnCodeCondition*>(test)->value);
            codes[i] = detail::_codes_for_constants(std::move(constants));
        }
        dials.push_back({i, rc_domain ? *rc_domain : std::span<const int>(codes[i])});
    }
    return Odometer<int>(std::move(dials));
}

Odometer<bool> abend_odometer(const PositionReaders& readers, std::span<const bool> abend_values) {
    std::vector<Odometer<bool>::Dial> dials;
    for (std::size_t i = 0; i < WINDOW_SIZE; ++i)
        if (!readers[i].empty()) dials.push_back({i, abend_values});
    return Odometer<bool>(std::move(dials));
}

class Explorer {
public:
    explicit Explorer(const ConditionNode& ast) : ast_(ast) {}

    // Records one answer; true when both a true and a false answer have been seen.
    bool record(const StepResultLookup& results) {
        const std::optional<bool> answer = ast_.evaluate(results);
        if (answer == true) outcome_.ever_true = true;
        else if (answer == false) outcome_.ever_false = true;
        else outcome_.ever_unknown = true;
        return outcome_.ever_true && outcome_.ever_false;
    }
    const detail::DomainOutcome& outcome() const { return outcome_; }

private:
    const ConditionNode& ast_;
    detail::DomainOutcome outcome_;
};

}  // namespace

std::vector<int> detail::_codes_for_constants(std::vector<std::int64_t> constants) {
    std::vector<int> candidates(DEFAULT_RC_DOMAIN.begin(), DEFAULT_RC_DOMAIN.end());
    for (std::int64_t constant : constants) {
        if (constant < -1 || constant > MAX_RETURN_CODE + 1) continue;  // no neighbour in range
        for (std::int64_t code = constant - 1; code <= constant + 1; ++code)
            if (code >= 0 && code <= MAX_RETURN_CODE) candidates.push_back(static_cast<int>(code));
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    std::sort(constants.begin(), constants.end());
    std::vector<int> codes;
    for (int code : candidates) {
        // Two codes compare alike with every constant unless one lies between them (either included).
        if (!codes.empty()) {
            auto split = std::lower_bound(constants.begin(), constants.end(), codes.back());
            if (split == constants.end() || *split > code) continue;
        }
        codes.push_back(code);
    }
    return codes;
}

detail::DomainOutcome detail::_evaluate_over_domain(const ConditionNode& ast, const std::vector<std::string>& predecessors,
                                                    std::optional<std::span<const int>> rc_domain,
                                                    std::span<const bool> abend_values) {
    std::vector<const StepCondition*> tests;
    collect_step_tests(ast, tests);
    const std::set<std::string> referenced = referenced_steps(tests);
    Explorer explorer(ast);
    const std::vector<std::string> window = build_window(predecessors, referenced);
    WindowResults results(window);
    if (window.empty()) {  // no step to vary: judged once against no results
        explorer.record(results);
        return explorer.outcome();
    }
    if ((rc_domain && rc_domain->empty()) || abend_values.empty()) return explorer.outcome();

    const int first_rc = rc_domain ? rc_domain->front() : DEFAULT_RC_DOMAIN.front();
    for (std::size_t i = 0; i < window.size(); ++i) results.slot(i) = StepResult{first_rc, abend_values.front()};
    PositionCodes codes;
    Odometer<int> rcs = rc_odometer(readers_of(tests, results, ConditionKind::ReturnCode), rc_domain, codes);
    Odometer<bool> abends = abend_odometer(readers_of(tests, results, ConditionKind::Abend), abend_values);
    if (!rc_domain && rcs.combinations() > COMBINATION_LIMIT / abends.combinations())
        return DomainOutcome{.ever_unknown = true};  // too many to try: undecided
    auto set_rc = [&results](std::size_t i, int rc) { results.slot(i).rc = rc; };
    auto set_abend = [&results](std::size_t i, bool abended) { results.slot(i).abended = abended; };
    rcs.start(set_rc);
    do {
        do {
            if (explorer.record(results)) return explorer.outcome();
        } while (abends.advance(set_abend));
    } while (rcs.advance(set_rc));
    return explorer.outcome();
}

namespace {

// Walks the step lists of a job, analysing each block with a parsed condition.
class FeasibilityWalk {
public:
    FeasibilityWalk(const Job& job, std::optional<std::span<const int>> rc_domain, bool include_abends,
                    FeasibilityReport& report)
        : rc_domain_(rc_domain),
          abend_values_(include_abends ? std::span<const bool>(WITH_ABENDS) : std::span<const bool>(NO_ABENDS)),
          report_(report) {
        for_each_execution_step(job.steps, [this](const std::shared_ptr<Step>& step) {
            if (step && !step->name.empty()) job_predecessors_.push_back(text::upper(step->name));
        });
    }

    void walk(const StepList& steps) {
        std::vector<std::string> running;  // named steps met so far in this list
        for (const StepEntry& entry : steps) {
            if (const auto* step = std::get_if<std::shared_ptr<Step>>(&entry)) {
                if (*step && !(*step)->name.empty()) running.push_back(text::upper((*step)->name));
                continue;
            }
            const auto& block = std::get<std::shared_ptr<ConditionalBlock>>(entry);
            if (!block) continue;
            if (block->condition_ast) analyse(*block, running.empty() ? job_predecessors_ : running);
            walk_branch(block->then_steps, block->condition);
            walk_branch(block->else_steps, "NOT(" + block->condition + ")");
        }
    }

private:
    void walk_branch(const StepList& steps, std::string signature) {
        signatures_.push_back(std::move(signature));
        walk(steps);
        signatures_.pop_back();
    }

    void analyse(const ConditionalBlock& block, const std::vector<std::string>& predecessors) {
        const detail::DomainOutcome outcome =
            detail::_evaluate_over_domain(*block.condition_ast, predecessors, rc_domain_, abend_values_);
        const bool has_concrete = outcome.ever_true || outcome.ever_false;
        if (has_concrete && !outcome.ever_true) {
            append_named_steps(block.then_steps, report_.unreachable_steps);
            report_.contradictory_conditions.push_back({block.condition, "never true over RC domain"});
        }
        if (has_concrete && !outcome.ever_false && !block.else_steps.empty())
            append_named_steps(block.else_steps, report_.always_skipped);
        if (std::find(signatures_.begin(), signatures_.end(), block.condition) != signatures_.end())
            report_.duplicate_if_branches.push_back({block.line_number, block.condition});
    }

    static void append_named_steps(const StepList& steps, std::vector<std::string>& out) {
        for_each_execution_step(steps, [&out](const std::shared_ptr<Step>& step) {
            if (step && !step->name.empty()) out.push_back(step->name);
        });
    }

    std::optional<std::span<const int>> rc_domain_;
    std::span<const bool> abend_values_;
    FeasibilityReport& report_;
    std::vector<std::string> job_predecessors_;
    std::vector<std::string> signatures_;  // one per enclosing branch, outermost first
};

}  // namespace

FeasibilityReport compute_feasible_paths(const Job& job, std::optional<std::span<const int>> rc_domain,
                                         bool include_abends) {
    FeasibilityReport report;
    FeasibilityWalk(job, rc_domain, include_abends, report).walk(job.steps);
    return report;
}

}  // namespace tarnwick
