#include "tarnwick/lint/framework.hpp"

#include <stdexcept>
#include <utility>

#include "tarnwick/lint/rules.hpp"

namespace tarnwick {

LintFinding LintRule::_err(std::string message, int line_number, std::string_view source_name) const {
    return LintFinding{ValidationError{.message = std::move(message),
                                       .error_type = ErrorType::SEMANTIC_ERROR,
                                       .severity = default_severity(),
                                       .line_number = line_number,
                                       .source_name = std::string(source_name)},
                       std::string(code())};
}

LintRunner::LintRunner() : rules_(BUILTIN_RULES()) {}

void LintRunner::register_rule(std::shared_ptr<const LintRule> rule) {
    if (!rule) throw std::invalid_argument("register_rule needs a rule, not null");
    rules_.push_back(std::move(rule));
}

std::vector<LintFinding> LintRunner::run(const std::shared_ptr<const Job>& job, const LintConfig& config) const {
    std::vector<LintFinding> findings;
    for (const auto& rule : rules_)
        for (LintFinding& finding : rule->check(job, config)) findings.push_back(std::move(finding));
    return findings;
}

}  // namespace tarnwick
