// Arbitrary bytes through the whole parse road: parse_jcl (which repairs the
// encoding), every analysis of the parsed job (validation, the built-in lint
// rules, the dataset lifecycle and its findings, SQL detection, the program
// profiles), then explode_job against the job's in-stream procedures and a
// small in-memory procedure dictionary, with a step cap, keeping the calls of
// procedures it lacks or failing on them, and every analysis again on the
// expanded job. Typed errors and the OS errors of the library
// readers are expected answers to bad input from parsing and expansion; the
// analyses answer any job. Any other exception escaping is a fault.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <system_error>

#include "tarnwick/checks/dataset_timeline.hpp"
#include "tarnwick/checks/validators.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/libraries/proc_source.hpp"
#include "tarnwick/lint/framework.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/parse.hpp"
#include "tarnwick/program_profiles/base.hpp"
#include "tarnwick/program_profiles/sql_scan.hpp"

namespace {

using namespace tarnwick;

// A few procedures that call each other (PROCB from PROCA), themselves
// (LOOP) and a missing one (GHOST), with symbols, IF blocks and in-stream data.
const OrderedMap<std::string, std::string>& procedure_texts() {
    static const OrderedMap<std::string, std::string> texts = [] {
        OrderedMap<std::string, std::string> t;
        t.insert_or_assign("PROCA",
              "//PROCA   PROC PGM=IEFBR14,HLQ=SYS1\n"
              "//S1      EXEC PGM=&PGM,PARM='&HLQ..X'\n"
              "//IN      DD DSN=&HLQ..DATA(&MEM),DISP=SHR\n"
              "//S2      EXEC PROCB,LVL=&HLQ\n"
              "//        PEND\n");
        t.insert_or_assign("PROCB",
              "//PROCB   PROC LVL=TEST\n"
              "//B1      EXEC PGM=SORT,COND=(4,LT)\n"
              "//SORTIN  DD DSN=&LVL..IN,DISP=OLD\n"
              "//SYSIN   DD *\n"
              " SORT FIELDS=COPY\n"
              "/*\n"
              "//        IF (B1.RC > 4) THEN\n"
              "//B2      EXEC PGM=IEBGENER\n"
              "//SYSUT1  DD DSN=&&TEMP,DISP=(NEW,PASS),SPACE=(TRK,(1,1))\n"
              "//        ELSE\n"
              "//B3      EXEC PGM=IEFBR14\n"
              "//        ENDIF\n"
              "//        PEND\n");
        t.insert_or_assign("LOOP",
              "//LOOP    PROC\n"
              "//L1      EXEC LOOP\n"
              "//        PEND\n");
        t.insert_or_assign("CALLER",
              "//CALLER  PROC\n"
              "//C1      EXEC GHOST\n"
              "//C2      EXEC PGM=IEFBR14\n"
              "//        PEND\n");
        return t;
    }();
    return texts;
}

std::shared_ptr<ProcedureLoader> procedure_source(const Job& job) {
    return std::make_shared<CompositeProcedureLoader>(std::vector<std::shared_ptr<ProcedureLoader>>{
        std::make_shared<InlineProcedureLoader>(job.procedures),
        std::make_shared<DictProcedureLoader>(procedure_texts(), job._member_parser),
    });
}

// Every analysis of a finished job; none may throw for any job.
void analyze(const std::shared_ptr<const Job>& job) {
    static const LintRunner lint;
    validate_job_structure(*job);
    lint.run(job);
    analyze_dataset_timeline(*job);
    validate_dataset_timeline(*job);
    detect_sql_in_job(*job);
    analyze_job(*job);
}

// What `road` returns, or null when it answered the input with a typed error
// or an OS error of a library reader.
template <class Road>
std::shared_ptr<Job> unless_rejected(Road road) {
    try {
        return road();
    } catch (const JCLError&) {
    } catch (const std::system_error&) {
    }
    return nullptr;
}

void run(std::string_view input) {
    // The strict switches and the handling of unavailable procedures follow
    // from the input itself, so that a stored input replays exactly as it ran.
    const std::size_t modes = std::hash<std::string_view>{}(input);

    ParseOptions parse_options;
    parse_options.strict_mode = (modes & 1) != 0;
    // No library lookups on the machine that runs the fuzzer: the base does not exist.
    parse_options.proc_base_path = "/nonexistent/tarnwick-fuzz-proclib";
    const std::shared_ptr<Job> job = unless_rejected([&] { return parse_jcl(input, parse_options); });
    if (!job) return;
    analyze(job);

    ExplodeOptions explode_options;
    explode_options.proc_source = procedure_source(*job);
    explode_options.max_steps = 2000;
    explode_options.strict_symbols = (modes & 2) != 0;
    explode_options.keep_unavailable_calls = (modes & 4) != 0;
    if (const auto expanded = unless_rejected([&] { return explode_job(*job, explode_options); })) analyze(expanded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    run(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
