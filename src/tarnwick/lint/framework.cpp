#include "tarnwick/lint/framework.hpp"

#include <new>
#include <stdexcept>
#include <utility>

#include "tarnwick/lint/rules.hpp"

namespace tarnwick {

namespace {

// Gives a finding of a rule's examination the rule's code and severity.
void stamp(LintFinding& finding, std::string_view code, ErrorSeverity severity) {
    finding.code = code;
    finding.severity = severity;
}

// The findings of one examination, stamped with the rule's code and severity.
// `owner` keeps a shared rule alive until the sequence ends.
Generator<LintFinding> stamped([[maybe_unused]] std::shared_ptr<const LintRule> owner, std::string code,
                               ErrorSeverity severity, Generator<LintFinding> findings) {
    for (LintFinding& finding : findings) {
        stamp(finding, code, severity);
        co_yield std::move(finding);
    }
}

}  // namespace

Generator<LintFinding> LintRule::check(std::shared_ptr<const Job> job, LintConfig config) const {
    return stamped(weak_from_this().lock(), std::string(code()), default_severity(),
                   examine(std::move(job), std::move(config)));
}

LintFinding LintRule::_err(std::string message, int line_number, std::string_view source_name) {
    return LintFinding{ValidationError{.message = std::move(message),
                                       .error_type = ErrorType::SEMANTIC_ERROR,
                                       .line_number = line_number,
                                       .source_name = std::string(source_name)},
                       {}};
}

LintRunner::LintRunner() : rules_(BUILTIN_RULES()) {}

void LintRunner::register_rule(std::shared_ptr<const LintRule> rule) {
    if (!rule) throw std::invalid_argument("register_rule needs a rule, not null");
    rules_.push_back(std::move(rule));
}

// Running out of memory is a typed error, never a std::bad_alloc the caller must know of.
std::vector<LintFinding> LintRunner::run(const std::shared_ptr<const Job>& job, const LintConfig& config) const {
    try {
        std::vector<LintFinding> findings;
        // The runner holds each rule until its examination ends, so it stamps
        // the findings itself rather than through check().
        for (const auto& rule : rules_) {
            const std::string_view code = rule->code();
            const ErrorSeverity severity = rule->default_severity();
            for (LintFinding& finding : rule->examine(job, config))
                stamp(findings.emplace_back(std::move(finding)), code, severity);
        }
        return findings;
    } catch (const std::bad_alloc&) {
        throw JCLStructureError("Not enough memory to lint the job");
    }
}

}  // namespace tarnwick
