// analyze_job: parses a JCL job, expands its procedure calls and prints a
// report: the steps after expansion, the return-code feasibility, the
// validation and lint findings, the dataset lifecycle, the SQL detections and
// what each step's program does. A source that defines procedures (in-stream,
// or a procedure member without a JOB statement) also lists them.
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
#include <vector>

#include "tarnwick/tarnwick.hpp"

namespace {

using namespace tarnwick;

std::string value_text(const std::optional<ParamValue>& value) {
    return value ? param_to_jcl(*value) : std::string("-");
}

std::string indent(int depth) { return std::string(static_cast<std::size_t>(depth) * 2, ' '); }

// Where a statement read from a member (INCLUDE or procedure library) stands in it.
template <class Statement_>
std::string member_source(const Statement_& statement) {
    if (statement.source_name.empty()) return {};
    return "  [" + statement.source_name + " line " + std::to_string(statement.line_number) + "]";
}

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
    std::cout << member_source(dd) << '\n';
}

void print_steps(const StepList& steps, int depth) {
    for (const auto& entry : steps) {
        if (const auto* step = std::get_if<std::shared_ptr<Step>>(&entry)) {
            const Step& s = **step;
            std::cout << indent(depth) << "STEP " << (s.name.empty() ? "(unnamed)" : s.name) << "  ";
            if (s.program) std::cout << "PGM=" << *s.program;
            else if (s.procedure) std::cout << "PROC=" << *s.procedure;
            if (s.is_exploded) std::cout << "  (expanded from step " << s.original_proc_call.value_or("") << ")";
            std::cout << member_source(s) << '\n';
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

// The member a finding's line counts in.
std::string of_member(const ValidationError& finding) {
    return finding.source_name.empty() ? std::string() : " of " + finding.source_name;
}

void print_validation(const Job& job) {
    std::cout << "\nValidation:\n";
    const auto findings = validate_job_structure(job);
    if (findings.empty()) std::cout << "  (none)\n";
    for (const auto& finding : findings) {
        std::cout << "  " << to_string(finding.severity);
        if (finding.line_number) std::cout << "  line " << *finding.line_number << of_member(finding);
        std::cout << "  " << finding.message << '\n';
    }
}

void print_lint(const std::shared_ptr<const Job>& job) {
    std::cout << "\nLint:\n";
    const auto findings = LintRunner().run(job);
    if (findings.empty()) std::cout << "  (none)\n";
    for (const auto& finding : findings) {
        std::cout << "  " << finding.code << "  " << to_string(finding.severity);
        if (finding.line_number) std::cout << "  line " << *finding.line_number << of_member(finding);
        std::cout << "  " << finding.message << '\n';
    }
}

std::string disp_text(const DatasetEvent& event) {
    std::string disp = event.disp_status;
    if (!event.disp_normal.empty() || !event.disp_abnormal.empty()) disp += "," + event.disp_normal;
    if (!event.disp_abnormal.empty()) disp += "," + event.disp_abnormal;
    return disp;
}

void print_event(const DatasetEvent& event, int depth) {
    std::cout << indent(depth) << (event.step_name.empty() ? "(unnamed)" : event.step_name) << '.'
              << (event.dd_name.empty() ? "(unnamed)" : event.dd_name) << "  " << event.action
              << "  DISP=" << disp_text(event) << '\n';
}

void print_lifecycle(const Job& job) {
    std::cout << "\nDataset lifecycle:\n";
    const auto timeline = analyze_dataset_timeline(job);
    if (timeline.empty()) std::cout << "  (none)\n";
    for (const auto& [dataset, events] : timeline) {
        std::cout << "  " << dataset << '\n';
        for (const auto& event : events) print_event(event, 2);
    }
    for (const auto& finding : validate_dataset_timeline(job))
        std::cout << "  " << to_string(finding.severity) << "  " << finding.message << '\n';
}

void print_sql(const std::vector<SQLDetectionResult>& detections) {
    std::cout << "\nSQL:\n";
    bool any = false;
    for (const auto& result : detections) {
        if (!result.has_sql()) continue;
        any = true;
        std::cout << "  STEP " << result.step_name.value_or("(unnamed)") << "  PGM=" << result.program.value_or("-")
                  << (result.is_db2_program ? "  (DB2 program)" : "") << '\n';
        for (const auto& [keyword, category, dd_name] : result.sql_statements)
            std::cout << "    " << keyword << "  " << category << "  DD " << dd_name << '\n';
    }
    if (!any) std::cout << "  (none)\n";
}

void print_analysis(const ProgramAnalysis& analysis) {
    std::cout << "  STEP " << (analysis.step_name.empty() ? "(unnamed)" : analysis.step_name) << "  "
              << analysis.summary << '\n';
    for (const auto& note : analysis.notes) std::cout << "    note: " << note << '\n';
    for (const auto& event : analysis.dataset_events) {
        std::cout << "    event: ";
        print_event(event, 0);
    }
    for (const auto& program : analysis.invoked_programs) std::cout << "    runs: " << program << '\n';
}

void print_programs(const std::vector<ProgramAnalysis>& analyses) {
    std::cout << "\nPrograms:\n";
    if (analyses.empty()) std::cout << "  (none)\n";
    for (const auto& analysis : analyses) print_analysis(analysis);
}

// The analyses of a job: validation, lint, dataset lifecycle, SQL and programs.
void print_analyses(const std::shared_ptr<const Job>& job) {
    print_validation(*job);
    print_lint(job);
    print_lifecycle(*job);
    print_sql(detect_sql_in_job(*job));
    print_programs(analyze_job(*job));
}

// Each procedure the source defines (not those loaded from a library), with
// its steps and what they run.
void print_procedures(const Job& job, bool first) {
    for (const auto& procedure : job.procedures) {
        if (procedure->is_external) continue;
        std::cout << (first ? "" : "\n") << "PROC " << procedure->name << "  (line " << procedure->line_number << ")\n";
        first = false;
        print_steps(procedure->steps, 1);
        std::vector<ProgramAnalysis> analyses;
        std::vector<SQLDetectionResult> detections;
        for (const auto& step : iter_execution_steps(procedure->steps)) {
            if (auto analysis = analyze_step(*step)) analyses.push_back(std::move(*analysis));
            detections.push_back(detect_sql_in_step(*step));
        }
        print_sql(detections);
        print_programs(analyses);
    }
}

void print_job_card(const Job& job) {
    std::cout << "JOB " << job.name;
    if (const auto* cls = job.parameters.find("CLASS")) std::cout << "  CLASS=" << param_to_jcl(*cls);
    if (job.accounting_info) std::cout << "  accounting: " << *job.accounting_info;
    std::cout << '\n';
}

// The expansions of an expanded job, then each call left as it stands
// because its procedure is not available.
void print_expansions(const Job& job, bool expanded) {
    std::cout << "\nProcedure expansions:\n";
    std::vector<std::shared_ptr<Step>> unavailable;
    if (expanded)
        for (const auto& step : iter_execution_steps(job.steps))
            if (step->is_procedure()) unavailable.push_back(step);
    if (job.explosion_map.empty() && unavailable.empty()) std::cout << "  (none)\n";
    for (const auto& [step_name, info] : job.explosion_map) {
        std::cout << "  " << step_name << ": " << info.original_statement << " -> ";
        for (std::size_t i = 0; i < info.expanded_step_names.size(); ++i)
            std::cout << (i ? ", " : "") << info.expanded_step_names[i];
        std::cout << '\n';
    }
    for (const auto& step : unavailable)
        std::cout << "  " << (step->name.empty() ? "(unnamed)" : step->name) << ": EXEC " << *step->procedure
                  << " -> not available (line " << step->line_number << ")\n";
}

void print_feasibility(const Job& job) {
    FeasibilityReport feasibility = compute_feasible_paths(job);
    std::cout << "\nReturn-code feasibility:\n";
    if (feasibility.is_empty()) std::cout << "  every branch can be taken\n";
    for (const auto& name : feasibility.unreachable_steps) std::cout << "  unreachable step: " << name << '\n';
    for (const auto& name : feasibility.always_skipped) std::cout << "  always skipped: " << name << '\n';
    for (const auto& c : feasibility.contradictory_conditions)
        std::cout << "  " << c.condition << ": " << c.reason << '\n';
    for (const auto& d : feasibility.duplicate_if_branches)
        std::cout << "  duplicate IF at line " << d.line_number << ": " << d.condition << '\n';
}

void print_warnings(const Job& job) {
    std::cout << "\nWarnings:\n";
    if (job.warnings.empty()) std::cout << "  (none)\n";
    for (const auto& warning : job.warnings) std::cout << "  " << warning << '\n';
}

// The report of a job: its steps after expansion (or as parsed when the
// expansion failed, with the reason), then every analysis of that job.
void print_job_report(const Job& parsed) {
    print_job_card(parsed);
    std::shared_ptr<const Job> job;
    bool expanded = true;
    try {
        // A call whose procedure is not available stays, with its DDs.
        job = explode_job(parsed, {.max_steps = 100000, .keep_unavailable_calls = true});
        std::cout << "\nSteps after procedure expansion:\n";
    } catch (const JCLError& e) {
        expanded = false;
        job = std::make_shared<const Job>(parsed);
        std::cout << "\nProcedure expansion failed (" << e.what() << "); the analyses read the job as parsed.\n"
                  << "\nSteps as parsed:\n";
    }
    print_steps(job->steps, 1);
    print_expansions(*job, expanded);
    print_feasibility(*job);
    print_analyses(job);
    print_warnings(*job);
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
        const auto job = parse_jcl(read_source(std::filesystem::path(argv[1])), options);
        const bool is_job = !job->name.empty() || !job->steps.empty();
        if (is_job) print_job_report(*job);
        print_procedures(*job, !is_job);
        if (!is_job) {
            // A procedure source: its steps are judged by the step checks.
            print_validation(*job);
            print_warnings(*job);
        }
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
