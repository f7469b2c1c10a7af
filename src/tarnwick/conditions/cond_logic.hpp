#pragma once
// IF/THEN condition language: condition trees with three-valued evaluation,
// the scanner, the operator table and the parser.
//
// A condition tree is immutable and shared (std::shared_ptr<const ConditionNode>).
// Evaluation answers true, false or none (std::nullopt): none means that the
// condition needs the result of a step that has none.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/support/ordered_map.hpp"

namespace tarnwick {

// The result of one step that has run: its return code and whether it abended.
struct StepResult {
    int rc = 0;
    bool abended = false;

    friend bool operator==(const StepResult&, const StepResult&) = default;
};

// Step results by upper-case step name (STEP or STEP.PROCSTEP), in the order the
// steps ran. An entry means that the step has run; its value is none when the
// step has no result yet.
using StepResults = OrderedMap<std::string, std::optional<StepResult>>;

// Read-only view of step results that evaluation works against. StepResults is
// read through it; an analysis that evaluates one tree many times can feed it
// from a fixed structure instead of building a map for every evaluation.
class StepResultLookup {
public:
    virtual ~StepResultLookup() = default;
    // The value stored under an upper-case step name, or null when the step has no entry.
    virtual const std::optional<StepResult>* find(const std::string& key) const = 0;
    // Number of entries, and the value of the i-th entry in insertion order.
    virtual std::size_t size() const = 0;
    virtual const std::optional<StepResult>& value_at(std::size_t i) const = 0;
};

// The kind of a condition node, for code that walks a tree.
enum class ConditionKind { ReturnCode, Abend, Run, Not, And, Or };

// Base class for all condition expression nodes.
class ConditionNode {
public:
    virtual ~ConditionNode() = default;
    ConditionNode(const ConditionNode&) = delete;
    ConditionNode& operator=(const ConditionNode&) = delete;

    // ReturnCode, Abend and Run nodes are StepConditions, And and Or nodes BinaryConditions.
    ConditionKind kind() const { return kind_; }

    std::optional<bool> evaluate(const StepResults& step_results) const;
    std::optional<bool> evaluate(const StepResultLookup& step_results) const { return evaluate_with(step_results); }

    // Text form naming the class and each field with its value, e.g.
    // "ReturnCodeCondition(step_name='STEP1', operator='EQ', value=0)".
    virtual std::string to_string() const = 0;

    // Same class and equal fields, child nodes compared the same way.
    friend bool operator==(const ConditionNode& a, const ConditionNode& b) {
        return a.kind_ == b.kind_ && a.same_fields(b);
    }

protected:
    explicit ConditionNode(ConditionKind kind) : kind_(kind) {}

private:
    virtual std::optional<bool> evaluate_with(const StepResultLookup& step_results) const = 0;
    // Compares the fields with those of a node of the same kind.
    virtual bool same_fields(const ConditionNode& other) const = 0;

    ConditionKind kind_;
};

using ConditionPtr = std::shared_ptr<const ConditionNode>;

// A test of one step's result: "[STEPNAME.]RC op value", "[STEPNAME.]ABEND" or
// "[STEPNAME.]RUN". A step name that is none or empty makes the test unqualified.
class StepCondition : public ConditionNode {
public:
    const std::optional<std::string> step_name;

    // The upper-cased step name under which the result is looked up; empty for
    // an unqualified test.
    const std::string& lookup_key() const { return key_; }
    bool is_qualified() const { return !key_.empty(); }

protected:
    StepCondition(ConditionKind kind, std::optional<std::string> name);
    // The result of the named step; null when it has no entry or no result.
    const StepResult* named_result(const StepResultLookup& step_results) const;
    bool same_step(const StepCondition& other) const { return step_name == other.step_name; }

private:
    std::string key_;
};

// "[STEPNAME.]RC op value". A named test compares the step's return code; an
// unqualified test compares the highest return code among the steps that have
// a result. The abend flag is not read.
class ReturnCodeCondition final : public StepCondition {
public:
    // `op` is an operator word: "EQ", "NE", "LT", "GT", "LE" or "GE"; any other
    // text makes the test answer none.
    ReturnCodeCondition(std::optional<std::string> step_name, std::string op, std::int64_t value);

    const std::string op;
    const std::int64_t value;

    std::string to_string() const override;

private:
    enum class Comparison { EQ, NE, LT, GT, LE, GE, Unknown };

    std::optional<bool> evaluate_with(const StepResultLookup& step_results) const override;
    bool same_fields(const ConditionNode& other) const override;

    Comparison comparison_;
};

// "[STEPNAME.]ABEND". A named test answers the step's abend flag; an unqualified
// test is true when any step with a result abended, false when steps have
// results and none abended, none when no step has a result.
class AbendCondition final : public StepCondition {
public:
    explicit AbendCondition(std::optional<std::string> step_name);

    std::string to_string() const override;

private:
    std::optional<bool> evaluate_with(const StepResultLookup& step_results) const override;
    bool same_fields(const ConditionNode& other) const override;
};

// "[STEPNAME.]RUN": true if the step was executed (has an entry, whatever its
// value); unqualified, true when any step has run. Never none.
class RunCondition final : public StepCondition {
public:
    explicit RunCondition(std::optional<std::string> step_name);

    std::string to_string() const override;

private:
    std::optional<bool> evaluate_with(const StepResultLookup& step_results) const override;
    bool same_fields(const ConditionNode& other) const override;
};

// A node that holds children releases them when it is destroyed one after
// another, never one inside the other: a tree of any depth is destroyed
// without recursing once per level.

// "NOT condition": none stays none.
class NotCondition final : public ConditionNode {
public:
    // Throws std::invalid_argument for a null operand.
    explicit NotCondition(ConditionPtr operand);
    ~NotCondition() override;

    const ConditionPtr operand;

    std::string to_string() const override;

private:
    std::optional<bool> evaluate_with(const StepResultLookup& step_results) const override;
    bool same_fields(const ConditionNode& other) const override;
};

// A connective of two conditions. Both sides are always evaluated, left first.
class BinaryCondition : public ConditionNode {
public:
    ~BinaryCondition() override;

    const ConditionPtr left;
    const ConditionPtr right;

protected:
    // Throws std::invalid_argument for a null side.
    BinaryCondition(ConditionKind kind, ConditionPtr left, ConditionPtr right);
    // Evaluates both sides, left first: `decisive` on either side decides, then
    // none, else the other truth value.
    std::optional<bool> combine(const StepResultLookup& step_results, bool decisive) const;
    std::string fields_text(std::string_view class_name) const;

private:
    bool same_fields(const ConditionNode& other) const override;
};

// "condition AND condition": false decides, then none, else true.
class AndCondition final : public BinaryCondition {
public:
    AndCondition(ConditionPtr left, ConditionPtr right);

    std::string to_string() const override;

private:
    std::optional<bool> evaluate_with(const StepResultLookup& step_results) const override;
};

// "condition OR condition": true decides, then none, else false.
class OrCondition final : public BinaryCondition {
public:
    OrCondition(ConditionPtr left, ConditionPtr right);

    std::string to_string() const override;

private:
    std::optional<bool> evaluate_with(const StepResultLookup& step_results) const override;
};

// Deepest nesting that the parser accepts, counted both in parentheses and in
// the depth of the tree it builds; a deeper condition cannot be parsed.
inline constexpr int MAX_CONDITION_DEPTH = 100;

// Parses the condition text of an IF statement (the trailing THEN removed) into
// a condition tree. Answers null for an empty or blank text, a text without
// tokens, and any text that cannot be read (unrecognised test, missing operand,
// number too large for 64 bits, nesting deeper than MAX_CONDITION_DEPTH).
// Never throws for condition text; logs nothing.
ConditionPtr parse_condition(std::string_view condition_str);
// The same, adding to `nodes_built` the count of condition nodes the parse
// built (those of a text it cannot read too), so that a caller can charge the
// parse by what it built.
ConditionPtr parse_condition(std::string_view condition_str, std::size_t& nodes_built);

namespace detail {

// The written forms of the comparison operators, each mapped onto its operator
// word ("EQ", "NE", "LT", "GT", "LE", "GE"). Lettered keys are upper case.
const OrderedMap<std::string, std::string>& OP_MAP();

// Splits condition text into tokens (slices of `text`, in its own case):
// parentheses, symbolic operators, quoted strings, words, and the one-character
// connectives "&" (AND), "|" (OR) and a not sign "¬", "^", "~", "!" (NOT).
// Other characters are dropped. Never throws.
std::vector<std::string_view> _tokenize(std::string_view text);

}  // namespace detail

}  // namespace tarnwick
