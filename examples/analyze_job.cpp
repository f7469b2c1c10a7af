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
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "tarnwick/tarnwick.hpp"

namespace {

using namespace tarnwick;

// A value as JCL writes it. A list whose items are all omitted is held empty
// (the reader drops omitted items at the end): JCL writes it "(,)", as in
// SYSOUT=(,).
std::string jcl_text(const ParamValue& value) {
    const auto* items = std::get_if<std::vector<std::string>>(&value);
    return items && items->empty() ? std::string("(,)") : param_to_jcl(value);
}

std::string value_text(const std::optional<ParamValue>& value) { return value ? jcl_text(*value) : std::string("-"); }

std::string indent(int depth) { return std::string(static_cast<std::size_t>(depth) * 2, ' '); }

// A line, with the member it counts in when that is not the job's own text.
std::string place(const std::string& source_name, int line_number) {
    return (source_name.empty() ? "" : source_name + " ") + "line " + std::to_string(line_number);
}

// Where a statement read from a member (INCLUDE or procedure library) stands in it.
template <class Statement_>
std::string member_source(const Statement_& statement) {
    if (statement.source_name.empty()) return {};
    return "  [" + place(statement.source_name, statement.line_number) + "]";
}

// Where a DD stands; for a procedure DD that an override changed, where both stand.
std::string dd_source(const DDStatement& dd) {
    if (!dd.override_line_number) return member_source(dd);
    return "  [" + place(dd.source_name, dd.line_number) + ", overridden at " +
           place(dd.override_source_name, *dd.override_line_number) + "]";
}

// The steps of a job that call a procedure: in an expanded job, the calls
// kept as they stand because their procedure is not available.
std::vector<std::shared_ptr<Step>> procedure_calls(const Job& job) {
    std::vector<std::shared_ptr<Step>> calls;
    for (const auto& step : iter_execution_steps(job.steps))
        if (step->is_procedure()) calls.push_back(step);
    return calls;
}

// The procedure calls an expansion made, from its audit records, each named
// as the report names it: by its step name, or, for an unnamed EXEC of the
// job (the only call without a name: a nested one is named after the call
// around it), by its line ("line 12").
class Calls {
public:
    struct Call {
        std::string name;
        const ExplosionRecord* record;
        bool unnamed;  // an unnamed EXEC of the job, named by its line

        std::string statement() const { return name + ": EXEC " + record->proc_name; }
    };

    Calls() = default;  // no expansion: a job as parsed, a procedure
    Calls(const Job& parsed, const Job& expanded) {
        if (!expanded.explosion_audit) return;
        // The job-level records come in the order of the job's own calls.
        // A call kept unexpanded made no record.
        std::set<std::pair<std::string, int>> kept;
        for (const auto& step : procedure_calls(expanded)) kept.emplace(step->source_name, step->line_number);
        std::vector<std::shared_ptr<Step>> job_calls;
        for (const auto& step : procedure_calls(parsed))
            if (!kept.contains({step->source_name, step->line_number})) job_calls.push_back(step);
        std::size_t next_job_call = 0;
        for (const ExplosionRecord& record : *expanded.explosion_audit) {
            const Step* job_call = record.depth == 0 && next_job_call < job_calls.size()
                                       ? job_calls[next_job_call++].get()
                                       : nullptr;
            const bool unnamed = job_call && job_call->name.empty();
            calls_.push_back(
                {unnamed ? "line " + std::to_string(job_call->line_number) : record.step_name, &record, unnamed});
        }
        name_unnamed_calls_steps(expanded);
    }
    Calls(const Calls&) = delete;  // the steps' makers point into calls_
    Calls& operator=(const Calls&) = delete;

    const std::vector<Call>& all() const { return calls_; }

    // The call an expanded step came from: "step C", or "line 12: EXEC ASMCL".
    std::string maker_of(const Step& step) const {
        const auto found = unnamed_makers_.find(&step);
        if (found != unnamed_makers_.end()) return found->second->statement();
        return "step " + step.original_proc_call.value_or("");
    }

private:
    // The steps of an unnamed call know no call (their original call is the
    // empty name): they are matched, in execution order, with the names that
    // the unnamed calls' records list in the same order (a nested call listed
    // there stands in the expansion as its own steps, and is passed over).
    void name_unnamed_calls_steps(const Job& expanded) {
        std::vector<std::pair<const std::string*, const Call*>> made;
        for (const Call& call : calls_)
            if (call.unnamed)
                for (const std::string& name : call.record->expanded_steps) made.emplace_back(&name, &call);
        std::size_t next = 0;
        for (const auto& step : iter_execution_steps(expanded.steps)) {
            if (!step->is_exploded || !step->original_proc_call.value_or("").empty()) continue;
            while (next < made.size() && *made[next].first != step->name) ++next;
            if (next == made.size()) return;
            unnamed_makers_.emplace(step.get(), made[next++].second);
        }
    }

    std::vector<Call> calls_;
    std::unordered_map<const Step*, const Call*> unnamed_makers_;
};

void print_dd(const DDStatement& dd, const DDLabel& label, int depth) {
    std::cout << indent(depth) << "DD " << (label.name.empty() ? "(unnamed)" : label.text());
    if (dd.dataset_name) std::cout << "  DSN=" << *dd.dataset_name;
    if (dd.disposition) std::cout << "  DISP=" << value_text(dd.disposition);
    if (const auto* sysout = dd.parameters.find("SYSOUT")) std::cout << "  SYSOUT=" << jcl_text(*sysout);
    if (const auto* path = dd.parameters.find("PATH")) std::cout << "  PATH=" << jcl_text(*path);
    if (dd.has_inline_data()) {
        // DD * and DD DATA, whatever else they code (SYMBOLS=, DLM=).
        std::size_t records = dd.inline_data->empty() ? 0 : 1;
        for (char c : *dd.inline_data) records += c == '\n';
        std::cout << "  in-stream data: " << records << " record(s), " << dd.inline_data->size() << " bytes";
    } else if (const auto* first = dd.parameters.find(positional_key(0))) {
        std::cout << "  " << jcl_text(*first);
    }
    std::cout << dd_source(dd) << '\n';
}

void print_steps(const StepList& steps, const Calls& calls, int depth) {
    for (const auto& entry : steps) {
        if (const auto* step = std::get_if<std::shared_ptr<Step>>(&entry)) {
            const Step& s = **step;
            std::cout << indent(depth) << "STEP " << (s.name.empty() ? "(unnamed)" : s.name) << "  ";
            if (s.program) std::cout << "PGM=" << *s.program;
            else if (s.procedure) std::cout << "PROC=" << *s.procedure;
            if (s.is_exploded) std::cout << "  (expanded from " << calls.maker_of(s) << ")";
            std::cout << member_source(s) << '\n';
            DDLabeller labeller;
            for (const auto& dd : s.dd_statements) print_dd(*dd, labeller.label(*dd), depth + 1);
            continue;
        }
        const auto& block = std::get<std::shared_ptr<ConditionalBlock>>(entry);
        std::cout << indent(depth) << "IF " << block->condition << " THEN"
                  << (block->source_name.empty() ? "  (line " + std::to_string(block->line_number) + ")"
                                                 : member_source(*block))
                  << '\n';
        print_steps(block->then_steps, calls, depth + 1);
        if (!block->else_steps.empty()) {
            std::cout << indent(depth) << "ELSE\n";
            print_steps(block->else_steps, calls, depth + 1);
        }
        std::cout << indent(depth) << "ENDIF\n";
    }
}

// Where a finding points: its line, and the member the line counts in.
std::string finding_place(const ValidationError& finding) {
    if (!finding.line_number) return {};
    std::string place = "  line " + std::to_string(*finding.line_number);
    if (!finding.source_name.empty()) place += " of " + finding.source_name;
    return place;
}

void print_validation(const Job& job) {
    std::cout << "\nValidation:\n";
    const auto findings = validate_job_structure(job);
    if (findings.empty()) std::cout << "  (none)\n";
    for (const auto& finding : findings) {
        std::cout << "  " << to_string(finding.severity) << finding_place(finding);
        if (!finding.step_name.empty()) std::cout << "  step " << finding.step_name;
        std::cout << "  " << finding.message << '\n';
    }
}

void print_lint(const std::shared_ptr<const Job>& job) {
    std::cout << "\nLint:\n";
    const auto findings = LintRunner().run(job);
    if (findings.empty()) std::cout << "  (none)\n";
    for (const auto& finding : findings) {
        std::cout << "  " << finding.code << "  " << to_string(finding.severity) << finding_place(finding) << "  "
                  << finding.message << '\n';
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
        std::cout << "  " << to_string(finding.severity) << finding_place(finding) << "  " << finding.message << '\n';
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
        print_steps(procedure->steps, Calls(), 1);
        std::vector<SQLDetectionResult> detections;
        for (const auto& step : iter_execution_steps(procedure->steps)) detections.push_back(detect_sql_in_step(*step));
        print_sql(detections);
        print_programs(analyze_steps(procedure->steps));
    }
}

void print_job_card(const Job& job) {
    std::cout << "JOB " << job.name;
    if (const auto* cls = job.parameters.find("CLASS")) std::cout << "  CLASS=" << jcl_text(*cls);
    if (job.accounting_info && !job.accounting_info->empty()) std::cout << "  accounting: " << *job.accounting_info;
    std::cout << '\n';
}

// Every call the expansion made, nested ones included, with the steps it
// made, then each call left as it stands because its procedure is not
// available.
void print_expansions(const Calls& calls, const Job& job, bool expanded) {
    std::cout << "\nProcedure expansions:\n";
    const std::vector<std::shared_ptr<Step>> unavailable =
        expanded ? procedure_calls(job) : std::vector<std::shared_ptr<Step>>{};
    if (calls.all().empty() && unavailable.empty()) std::cout << "  (none)\n";
    for (const Calls::Call& call : calls.all()) {
        std::cout << "  " << call.statement() << " -> ";
        const auto& names = call.record->expanded_steps;
        for (std::size_t i = 0; i < names.size(); ++i) std::cout << (i ? ", " : "") << names[i];
        std::cout << '\n';
    }
    for (const auto& step : unavailable) {
        if (step->name.empty())
            std::cout << "  line " << step->line_number << ": EXEC " << *step->procedure << " -> not available\n";
        else
            std::cout << "  " << step->name << ": EXEC " << *step->procedure << " -> not available (line "
                      << step->line_number << ")\n";
    }
}

void print_feasibility(const Job& job) {
    FeasibilityReport feasibility = compute_feasible_paths(job);
    std::cout << "\nReturn-code feasibility:\n";
    // An empty report may also hold blocks left undecided: say only what is known.
    if (feasibility.is_empty()) std::cout << "  no branch found unreachable\n";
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
    const Calls calls(parsed, *job);
    print_steps(job->steps, calls, 1);
    print_expansions(calls, *job, expanded);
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
