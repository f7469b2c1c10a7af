#pragma once
// The lint framework: the finding record, the configuration, the rule
// interface and the runner that applies a list of rules to a job.
//
// A rule examines a finished job (as parsed or as expanded) and yields its
// findings lazily, one at a time: its check() returns a sequence that reads
// nothing before the first pull. Rules hold no state of their own, so one
// instance serves any number of sequences, on any number of threads.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/job_model.hpp"
#include "tarnwick/support/generator.hpp"

namespace tarnwick {

// One lint finding: a validation finding (error type SEMANTIC_ERROR, the
// rule's default severity, the line it points to) that carries the code of
// the rule that made it ("JCL-LINT-001").
struct LintFinding : ValidationError {
    std::string code;

    friend bool operator==(const LintFinding&, const LintFinding&) = default;
};

// The patterns a new LintConfig starts from, a site's usual first list:
// production datasets ("PROD." and "PRD.": a qualifier that ends in PROD or
// PRD) and master files (".MASTER": a qualifier that begins with MASTER).
inline constexpr std::array<std::string_view, 3> DEFAULT_CRITICAL_DATASET_PATTERNS = {"PROD.", "PRD.", ".MASTER"};

struct LintConfig {
    // A dataset is critical when one of these texts occurs in its name; case
    // does not matter. An empty list marks no dataset as critical.
    std::vector<std::string> critical_dataset_patterns{DEFAULT_CRITICAL_DATASET_PATTERNS.begin(),
                                                       DEFAULT_CRITICAL_DATASET_PATTERNS.end()};
};

// A lint rule. A rule derives from LintRule, answers its three fixed values,
// and writes examine() as a coroutine that yields one _err(...) per finding.
class LintRule : public std::enable_shared_from_this<LintRule> {
public:
    virtual ~LintRule() = default;

    // The stable code, "JCL-LINT-NNN".
    virtual std::string_view code() const = 0;
    // One sentence that explains the rule to a user.
    virtual std::string_view description() const = 0;
    virtual ErrorSeverity default_severity() const = 0;

    // The rule's findings for the job, in the order their causes are met,
    // each with this rule's code and severity. The sequence shares the job
    // and keeps its own copy of the configuration; the job must not change
    // once the first finding has been pulled and until the sequence ends.
    // The sequence does not need the rule object: it keeps its own copy of
    // the code and severity, and a rule owned by a std::shared_ptr stays alive
    // with it. Nothing is read before the first pull, and an error met while
    // reading surfaces at the pull and ends the sequence. A null job is such
    // an error (std::invalid_argument).
    Generator<LintFinding> check(std::shared_ptr<const Job> job, LintConfig config) const;

protected:
    // The examination itself. A rule that is not owned by a std::shared_ptr
    // (a temporary, a local object) may be gone while its sequence runs, so
    // the body should read nothing of the rule object beyond _err.
    virtual Generator<LintFinding> examine(std::shared_ptr<const Job> job, LintConfig config) const = 0;

    // The finding for a message at a line (of the member `source_name`, when
    // not empty); check() gives it the rule's code and severity.
    static LintFinding _err(std::string message, int line_number, std::string_view source_name = {});

private:
    // The runner holds its rules while it reads their examinations.
    friend class LintRunner;
};

using LintRuleList = std::vector<std::shared_ptr<const LintRule>>;

// Applies its rules to jobs, in the order the rules were registered: the
// built-in rules first (BUILTIN_RULES()), then those given to register_rule.
class LintRunner {
public:
    LintRunner();

    // Appends a rule (std::invalid_argument for a null one).
    void register_rule(std::shared_ptr<const LintRule> rule);

    // The findings of every rule, rule by rule in rule order. An error from a
    // rule reaches the caller unchanged; running out of memory is a
    // JCLStructureError.
    std::vector<LintFinding> run(const std::shared_ptr<const Job>& job, const LintConfig& config = {}) const;

private:
    LintRuleList rules_;
};

}  // namespace tarnwick
