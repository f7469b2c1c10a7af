#pragma once
// The built-in lint rules and the list that holds one shared instance of each.
//
//   JCL-LINT-001  HardcodedHLQRule           dataset name with a literal HLQ
//   JCL-LINT-002  LiteralSysdaUnitRule       UNIT=SYSDA
//   JCL-LINT-003  CriticalDatasetDeleteRule  critical dataset NEW,...,DELETE
//   JCL-LINT-004  MissingJobTimeRule         JOB without TIME=
//   JCL-LINT-005  MissingJobRegionRule       JOB without REGION=
//   JCL-LINT-007  DuplicateStepNameRule      step name used before
//   JCL-LINT-008  UndefinedOutputRefRule     OUTPUT=*.name naming no OUTPUT
//
// The rules that look at steps walk the executed steps (the job's steps and
// those of its IF/THEN/ELSE blocks, THEN before ELSE), each with the DDs that
// the analyses judge as its own (a call of a procedure the job holds leaves
// its override DDs to the expanded job); procedure definitions and JOBLIB DDs
// are not examined.
#include <memory>
#include <string_view>

#include "tarnwick/lint/framework.hpp"

namespace tarnwick {

class HardcodedHLQRule final : public LintRule {
public:
    std::string_view code() const override { return "JCL-LINT-001"; }
    std::string_view description() const override {
        return "Dataset name should use a symbolic HLQ (&HLQ) rather than a literal.";
    }
    ErrorSeverity default_severity() const override { return ErrorSeverity::INFO; }

protected:
    Generator<LintFinding> examine(std::shared_ptr<const Job> job, LintConfig config) const override;
};

class LiteralSysdaUnitRule final : public LintRule {
public:
    std::string_view code() const override { return "JCL-LINT-002"; }
    std::string_view description() const override {
        return "UNIT=SYSDA is a generic device group; prefer site-specific unit.";
    }
    ErrorSeverity default_severity() const override { return ErrorSeverity::INFO; }

protected:
    Generator<LintFinding> examine(std::shared_ptr<const Job> job, LintConfig config) const override;
};

class CriticalDatasetDeleteRule final : public LintRule {
public:
    std::string_view code() const override { return "JCL-LINT-003"; }
    std::string_view description() const override {
        return "Critical dataset allocated DISP=(NEW,CATLG,DELETE) \u2014 normal CATLG but abnormal DELETE may "
               "discard data on failure.";
    }
    ErrorSeverity default_severity() const override { return ErrorSeverity::WARNING; }

protected:
    Generator<LintFinding> examine(std::shared_ptr<const Job> job, LintConfig config) const override;
};

class MissingJobTimeRule final : public LintRule {
public:
    std::string_view code() const override { return "JCL-LINT-004"; }
    std::string_view description() const override { return "JOB card should specify TIME= to cap runaway CPU usage."; }
    ErrorSeverity default_severity() const override { return ErrorSeverity::INFO; }

protected:
    Generator<LintFinding> examine(std::shared_ptr<const Job> job, LintConfig config) const override;
};

class MissingJobRegionRule final : public LintRule {
public:
    std::string_view code() const override { return "JCL-LINT-005"; }
    std::string_view description() const override { return "JOB card should specify REGION= to bound memory usage."; }
    ErrorSeverity default_severity() const override { return ErrorSeverity::INFO; }

protected:
    Generator<LintFinding> examine(std::shared_ptr<const Job> job, LintConfig config) const override;
};

class DuplicateStepNameRule final : public LintRule {
public:
    std::string_view code() const override { return "JCL-LINT-007"; }
    std::string_view description() const override { return "Step names must be unique within a job."; }
    ErrorSeverity default_severity() const override { return ErrorSeverity::ERROR; }

protected:
    Generator<LintFinding> examine(std::shared_ptr<const Job> job, LintConfig config) const override;
};

class UndefinedOutputRefRule final : public LintRule {
public:
    std::string_view code() const override { return "JCL-LINT-008"; }
    std::string_view description() const override {
        return "DD OUTPUT=*.name references an undefined //X OUTPUT statement.";
    }
    ErrorSeverity default_severity() const override { return ErrorSeverity::WARNING; }

protected:
    Generator<LintFinding> examine(std::shared_ptr<const Job> job, LintConfig config) const override;
};

// One instance of each built-in rule, in code order (001 to 005, 007, 008),
// built once on first use (thread-safe) and shared for the life of the process.
const LintRuleList& BUILTIN_RULES();

}  // namespace tarnwick
