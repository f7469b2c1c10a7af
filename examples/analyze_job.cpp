// analyze_job: parses a JCL job, expands its procedure calls and prints a report.
//
//   analyze_job JOB.jcl [PROCLIB-BASE]
//
// PROCLIB-BASE holds one directory per JCLLIB library (default: JCL_PROCLIB_PATH,
// else the working directory). A typed error prints its message and exits 1.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <variant>

#include "tarnwick/conditions/rc_paths.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/parse_jcl.hpp"
#include "tarnwick/model/utilities.hpp"

namespace {

using namespace tarnwick;

std::string value_text(const std::optional<ParamValue>& value) {
    return value ? param_to_jcl(*value) : std::string("-");
}

std::string indent(int depth) { return std::string(static_cast<std::size_t>(depth) * 2, ' '); }

void print_dd(const DDStatement& dd, int depth) {
    std::cout << indent(depth) << "DD " << (dd.name.empty() ? "(concatenation)" : dd.name);
    if (dd.dataset_name) std::cout << "  DSN=" << *dd.dataset_name;
    if (dd.disposition) std::cout << "  DISP=" << value_text(dd.disposition);
    if (const auto* sysout = dd.parameters.find("SYSOUT")) std::cout << "  SYSOUT=" << param_to_jcl(*sysout);
    if (const auto* first = dd.parameters.find(positional_key(0))) std::cout << "  " << param_to_jcl(*first);
    if (dd.has_inline_data()) {
        std::size_t records = dd.inline_data->empty() ? 0 : 1;
        for (char c : *dd.inline_data) records += c == '\n';
        std::cout << "  in-stream data: " << records << " record(s), " << dd.inline_data->size() << " bytes";
    }
    std::cout << '\n';
}

void print_steps(const StepList& steps, int depth) {
    for (const auto& entry : steps) {
        if (const auto* step = std::get_if<std::shared_ptr<Step>>(&entry)) {
            const Step& s = **step;
            std::cout << indent(depth) << "STEP " << (s.name.empty() ? "(unnamed)" : s.name) << "  ";
            if (s.program) std::cout << "PGM=" << *s.program;
            else if (s.procedure) std::cout << "PROC=" << *s.procedure;
            if (s.is_exploded) std::cout << "  (expanded from step " << s.original_proc_call.value_or("") << ")";
            std::cout << '\n';
            for (const auto& dd : s.dd_statements) print_dd(*dd, depth + 1);
            continue;
        }
        const auto& block = std::get<std::shared_ptr<ConditionalBlock>>(entry);
        std::cout << indent(depth) << "IF " << block->condition << " THEN  (line " << block->line_number << ")\n";
        print_steps(block->then_steps, depth + 1);
        if (!block->else_steps.empty()) {
            std::cout << indent(depth) << "ELSE\n";
            print_steps(block->else_steps, depth + 1);
        }
        std::cout << indent(depth) << "ENDIF\n";
    }
}

void print_report(const Job& job) {
    std::cout << "JOB " << job.name;
    if (const auto* cls = job.parameters.find("CLASS")) std::cout << "  CLASS=" << param_to_jcl(*cls);
    if (job.accounting_info) std::cout << "  accounting: " << *job.accounting_info;
    std::cout << "\n\nSteps after procedure expansion:\n";
    print_steps(job.steps, 1);

    std::cout << "\nProcedure expansions:\n";
    if (job.explosion_map.empty()) std::cout << "  (none)\n";
    for (const auto& [step_name, info] : job.explosion_map) {
        std::cout << "  " << step_name << ": " << info.original_statement << " -> ";
        for (std::size_t i = 0; i < info.expanded_step_names.size(); ++i)
            std::cout << (i ? ", " : "") << info.expanded_step_names[i];
        std::cout << '\n';
    }

    FeasibilityReport feasibility = compute_feasible_paths(job);
    std::cout << "\nReturn-code feasibility:\n";
    if (feasibility.is_empty()) std::cout << "  every branch can be taken\n";
    for (const auto& name : feasibility.unreachable_steps) std::cout << "  unreachable step: " << name << '\n';
    for (const auto& name : feasibility.always_skipped) std::cout << "  always skipped: " << name << '\n';
    for (const auto& c : feasibility.contradictory_conditions)
        std::cout << "  " << c.condition << ": " << c.reason << '\n';
    for (const auto& d : feasibility.duplicate_if_branches)
        std::cout << "  duplicate IF at line " << d.line_number << ": " << d.condition << '\n';

    std::cout << "\nWarnings:\n";
    if (job.warnings.empty()) std::cout << "  (none)\n";
    for (const auto& warning : job.warnings) std::cout << "  " << warning << '\n';
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: analyze_job JOB.jcl [PROCLIB-BASE]\n";
        return 2;
    }
    try {
        ParseOptions options;
        if (argc == 3) options.proc_base_path = std::filesystem::path(argv[2]);
        auto job = parse_jcl(read_source(std::filesystem::path(argv[1])), options);
        auto expanded = explode_job(*job, {.max_steps = 100000});
        print_report(*expanded);
    } catch (const JCLSyntaxError& e) {
        std::cerr << "error: line " << e.line_number() << ": " << e.what() << '\n';
        return 1;
    } catch (const JCLError& e) {
        std::cerr << "error: " << e.what() << '\n';
        return 1;
    } catch (const std::system_error& e) {
        std::cerr << "error: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
