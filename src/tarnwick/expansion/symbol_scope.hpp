#pragma once
// The symbol layers of one substitution: a call's values, its procedure's
// defaults, the SET assignments of its body, the level that made the call,
// and at the bottom the job's SET values and the system symbols.
#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/model/job_model.hpp"
#include "tarnwick/support/ordered_map.hpp"
#include "tarnwick/support/work_budget.hpp"

namespace tarnwick::detail {

// The SET values that refer to symbols, each resolved once for the layers
// that hold it (defined with the substitution).
class ResolvedSetValues;

// A ResolvedSetValues made at first need. A copy starts empty, so that values
// are only ever reused with the layers they were resolved against.
class ResolvedSetValuesSlot {
public:
    ResolvedSetValuesSlot();
    ResolvedSetValuesSlot(const ResolvedSetValuesSlot&);
    ResolvedSetValuesSlot& operator=(const ResolvedSetValuesSlot&);
    ~ResolvedSetValuesSlot();

    ResolvedSetValues& get() const;

private:
    mutable std::unique_ptr<ResolvedSetValues> values_;
};

// The SET values in effect at each point of a job: after its first n
// assignments (Job::set_history), the last value each name was given. Built
// from a job without a history (one made by hand, or given SET values after
// its parse), every name has its set_statements value at every point. Borrows
// the job's texts, which must outlive it.
class SetTimeline {
public:
    // After every assignment.
    static constexpr std::size_t END = static_cast<std::size_t>(-1);

    explicit SetTimeline(const Job& job);
    // A timeline without assignments, which `add` extends.
    SetTimeline() : positional_(true) {}
    // Appends the next assignment, borrowed: it must stay where it is.
    void add(const SetAssignment& assignment);
    // The value of `name` (upper case) after the first `position` assignments
    // (END: all of them), or null.
    const std::string* find(const std::string& name, std::size_t position) const;
    // Whether that value was written in apostrophes.
    bool in_apostrophes(const std::string& name, std::size_t position) const;
    // The positions [first, end) around `position` at which `name` keeps the
    // value it has there (end END: after every assignment there will be).
    // Assignments added later count: past those known, the span ends.
    struct Span {
        std::size_t first = 0;
        std::size_t end = END;
        bool holds(std::size_t position) const { return first <= position && (end == END || position < end); }
        void narrow(const Span& other) {
            first = std::max(first, other.first);
            end = std::min(end, other.end);
        }
    };
    Span span(const std::string& name, std::size_t position) const;
    // The position of a statement: its set_position, END when it has none.
    static std::size_t position_of(const std::optional<std::size_t>& set_position) {
        return set_position.value_or(END);
    }

private:
    struct Assignment {
        std::size_t index = 0;  // in the history
        const std::string* value = nullptr;
        bool in_apostrophes = false;
    };
    const Assignment* at(const std::string& name, std::size_t position) const;
    static std::vector<Assignment>::const_iterator first_after(const std::vector<Assignment>& assignments,
                                                               std::size_t position);

    // Per name, its assignments in source order.
    std::unordered_map<std::string, std::vector<Assignment>> by_name_;
    std::size_t size_ = 0;
    bool positional_ = false;
};

// What substitution through a set of layers is charged, and to which budget:
// nothing (the default), the work of a parse, or what an expansion produces.
// A parse charges a text's growth to Work::SET_GROWTH_BYTES and the model a
// statement read again may build to Work::MODEL_BYTES; its warnings cost
// nothing. An expansion charges growth, model and every warning written to
// Work::EXPANDED_BYTES. Either way each text's warnings take a share of
// Work::TEXT_WARNINGS of the same budget while the text is substituted.
class SubstitutionCharges {
public:
    // Charges nothing.
    SubstitutionCharges() = default;
    // A parse's charges; a null budget charges nothing.
    static SubstitutionCharges of_parse(WorkBudget* budget);
    static SubstitutionCharges of_expansion(WorkBudget& budget);

    // A text of `before` bytes became one of `after` bytes.
    void growth(std::size_t before, std::size_t after) const;
    // `bytes` of model built for the statement at `line_number` of `source_name`.
    void model(std::size_t bytes, int line_number, std::string_view source_name) const;
    // A warning of `bytes` was written.
    void warning(std::size_t bytes) const;
    // The budget whose Work::TEXT_WARNINGS account bounds the warnings of one
    // text (null: unbounded).
    WorkBudget* text_warnings() const { return budget_; }

private:
    struct Accounts;
    SubstitutionCharges(WorkBudget* budget, const Accounts& accounts) : budget_(budget), accounts_(&accounts) {}

    WorkBudget* budget_ = nullptr;
    const Accounts* accounts_ = nullptr;
};

// The layers of a scope, borrowed rather than copied (null: the layer is
// absent), so that an invocation substitutes against the procedure's defaults
// and its own overrides without copying either. The layers must not change
// while the object lives: SET values resolved through them are kept, in
// `shared_set_values` when given (layers over the same SET symbols and
// provider may share one), else in `own_set_values`.
//
// The value of a name at one level of nested calls is the call's value, else
// the procedure's default, else the body's SET assignment before the
// statement, else the value current at the level that made the call
// (`caller`, at its EXEC), and so on down to the job's SET values in effect
// at the outermost EXEC, then the system symbols.
struct ScopeLayers {
    const OrderedMap<std::string, std::string>* set_symbols = nullptr;
    const ParamMap* proc_params = nullptr;
    const ParamMap* exec_overrides = nullptr;
    const SystemSymbolProvider* system_provider = nullptr;
    const ResolvedSetValuesSlot* shared_set_values = nullptr;
    ResolvedSetValuesSlot own_set_values{};
    // The level that made the call (null: the job itself). When set, the
    // job's SET layer (`set_symbols`, `set_timeline`) of these layers is not
    // read: the caller's answers.
    const ScopeLayers* caller = nullptr;
    // When set, the SET layer is the values in effect at `set_position` of
    // this timeline instead of `set_symbols`.
    const SetTimeline* set_timeline = nullptr;
    std::size_t set_position = SetTimeline::END;
    // When set, the SET assignments of a procedure body before `body_position`
    // (see BodySets), ahead of the SET layer.
    const SetTimeline* body_sets = nullptr;
    std::size_t body_position = SetTimeline::END;
    // The keys of `exec_overrides` and of `proc_params` whose values were
    // written in apostrophes (null: none).
    const std::unordered_set<std::string>* overrides_in_apostrophes = nullptr;
    const std::unordered_set<std::string>* params_in_apostrophes = nullptr;
    // Names that stay as written, ahead of every layer: the parameters of the
    // PROC statement whose defaults are being resolved.
    const ParamMap* names_as_written = nullptr;
    // What every text substituted through these layers costs, charged as
    // each is made.
    SubstitutionCharges charges{};

    // The value for an upper-case name (see SymbolScope::resolve), or nullopt.
    // `undefined`, when given, receives the names that a SET value keeps as
    // written because nothing defines them, each once; `in_apostrophes`,
    // whether the value answered was written in apostrophes.
    std::optional<std::string> lookup(const std::string& name, std::vector<std::string>* undefined = nullptr,
                                      bool* in_apostrophes = nullptr) const;
    // Whether any layer has the upper-case name, resolvable or not.
    bool holds(const std::string& name) const;
    // The SET value stored for an upper-case name where a statement of this
    // level stands: the body's, else the caller's, else the job's; or null.
    const std::string* set_value(const std::string& name) const;
    // Whether that value was written in apostrophes.
    bool set_value_in_apostrophes(const std::string& name) const;
    // The SET value that this level itself holds (the body's, or at job
    // level the job's), or null.
    const std::string* own_set_value(const std::string& name) const;
    // The layers of a public scope, charged to `budget` (of the caller's
    // call) as a parse is; SET values are resolved again for each object.
    static ScopeLayers of(const SymbolScope& scope, WorkBudget& budget);
};

// The SET assignments of a procedure body as one call processes them, each
// value substituted in turn with the call's layers and the body's
// assignments before it (a symbol that nothing defines stays as written,
// "&&" stays). A statement of the body takes them ahead of the job's SET
// values; the call's values and the procedure's defaults still win. The
// call's layers must outlive it.
class BodySets {
public:
    explicit BodySets(const ScopeLayers& call) : call_(call) {}
    BodySets(const BodySets&) = delete;
    BodySets& operator=(const BodySets&) = delete;

    // The layers for a statement after the first `position` assignments of
    // `history` (END: all of them), valid until the next call; the call's
    // own layers when the body sets nothing. One object serves one history
    // (which may grow between calls).
    const ScopeLayers& at(const std::vector<SetAssignment>& history, std::size_t position);

private:
    const ScopeLayers& call_;
    std::deque<SetAssignment> resolved_;
    SetTimeline timeline_;
    // SET values resolved through the layers given out: they depend on this
    // call's body values, so they are kept no longer than this object.
    ResolvedSetValuesSlot set_values_;
    ScopeLayers layers_;
};

}  // namespace tarnwick::detail
