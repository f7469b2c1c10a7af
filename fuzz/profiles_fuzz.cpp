// Arbitrary bytes as the control text of a profiled program. The first line
// names the program (as written; a line that names no registered program
// picks one of them by its hash, so that every input reaches a profile); the
// rest is the step's SYSIN, SYSTSIN, TOOLIN and SYSLIN in-stream data and its
// PARM, and the rest's first line is the dataset name and DISP of the utility
// DDs. The profile dispatch (analyze_job) and the SQL scan (detect_sql_in_job)
// run over a job of that one step. One program per input keeps an execution
// cheap enough for millions of runs; over a run every program gets its share.
// Nothing here may throw: profiles answer any text.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tarnwick/model/job_model.hpp"
#include "tarnwick/program_profiles/base.hpp"
#include "tarnwick/program_profiles/sql_scan.hpp"
#include "tarnwick/support/text.hpp"

namespace {

using namespace tarnwick;

std::shared_ptr<DDStatement> instream(const char* name, const std::string& data) {
    return std::make_shared<DDStatement>(DDStatement{.name = name, .inline_data = data, .line_number = 2});
}

std::shared_ptr<DDStatement> dataset(const char* name, const std::string& dsn) {
    return std::make_shared<DDStatement>(
        DDStatement{.name = name, .dataset_name = dsn, .disposition = ParamValue{dsn}, .line_number = 3});
}

// The program a first line names when a profile covers it, else a registered
// program chosen by the line's hash.
std::string program_named_by(std::string_view line) {
    const std::string_view name = text::trim(line);
    if (find_profile(name)) return std::string(name);
    static const std::vector<std::string_view> programs = [] {
        std::vector<std::string_view> all;
        for (const auto& profile : registered_profiles())
            for (std::string_view program : profile->program_names()) all.push_back(program);
        return all;
    }();
    return std::string(programs[std::hash<std::string_view>{}(line) % programs.size()]);
}

std::shared_ptr<Step> step_running(std::string program, const std::string& control) {
    const std::string first_line(std::string_view(control).substr(0, control.find('\n')));
    auto step = std::make_shared<Step>();
    step->name = "FUZZ";
    step->program = std::move(program);
    step->line_number = 1;
    step->parameters.insert_or_assign("PARM", ParamValue{control});
    for (const char* dd : {"SYSIN", "SYSTSIN", "TOOLIN", "SYSLIN"}) step->add_dd(instream(dd, control));
    for (const char* dd : {"SYSUT1", "SYSUT2", "SYSLMOD", "SORTIN", "SORTOUT", "SYSEXEC"})
        step->add_dd(dataset(dd, first_line));
    return step;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = text::repair_utf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const std::size_t line_end = input.find('\n');
    const std::string control = line_end == std::string::npos ? std::string() : input.substr(line_end + 1);
    Job job;
    job.name = "FUZZJOB";
    job.add_step(step_running(program_named_by(std::string_view(input).substr(0, line_end)), control));
    analyze_job(job);
    detect_sql_in_job(job);
    return 0;
}
