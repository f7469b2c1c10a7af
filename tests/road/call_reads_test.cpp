// What an expansion reads for its calls answers alike whatever ran before:
// procedures served from the job's shared source cost each expansion what
// reading them cost, and a procedure read again for a call is read as
// strictly as its job was parsed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "support/test_paths.hpp"
#include "tarnwick/tarnwick.hpp"

namespace tarnwick {
namespace {

// OUTER is loaded by the parse; INNER, which OUTER calls, only by expansion.
void write_library(const testing::TempDir& dir) {
    dir.write("MY.PROCLIB/OUTER.jcl", "//OUTER    PROC\n//FIRST    EXEC PGM=IEFBR14\n//CALL     EXEC INNER\n");
    std::string inner = "//INNER    PROC\n//RUN      EXEC PGM=INNERPGM\n";
    for (int i = 0; i < 30; ++i) inner += "//DD" + std::to_string(i) + "     DD DSN=PROD.DATA" + std::to_string(i) + ",DISP=SHR\n";
    dir.write("MY.PROCLIB/INNER.jcl", inner);
}

constexpr const char* JOB_TEXT = "//J        JOB\n// JCLLIB ORDER=MY.PROCLIB\n//S1       EXEC OUTER\n";

// What an expansion answers: its step count, or the class and text of its error.
std::string outcome(const Job& job, const ExplodeOptions& options) {
    try {
        return std::to_string(iter_execution_steps(explode_job(job, options)->steps).size()) + " steps";
    } catch (const JCLStructureError& error) {
        return std::string("JCLStructureError: ") + error.what();
    }
}

TEST(CallReads, AnExpansionAnswersAlikeWhateverExpansionRanBefore) {
    testing::TempDir dir;
    write_library(dir);
    const ParseOptions parse{.proc_base_path = dir.path()};
    for (const std::size_t cap : {std::size_t{20'000}, MAX_PARSED_MODEL_SIZE}) {
        SCOPED_TRACE(cap);
        const ExplodeOptions options{.max_parsed_model_size = cap};
        const std::string fresh = outcome(*parse_jcl(JOB_TEXT, parse), options);
        const std::shared_ptr<Job> shared = parse_jcl(JOB_TEXT, parse);
        EXPECT_EQ(outcome(*shared, {}), "2 steps");  // fills the job's source
        EXPECT_EQ(outcome(*shared, options), fresh);
        EXPECT_EQ(outcome(*shared, {}), "2 steps");
    }
    // The small cap is what the library members read take past it.
    EXPECT_TRUE(outcome(*parse_jcl(JOB_TEXT, parse), {.max_parsed_model_size = 20'000}).starts_with("JCLStructureError"));
}

// An INCLUDE in an in-stream procedure names a member that no library holds:
// a strict parse rejects it whether the name is written out or comes from a
// call's value, read at the call.
TEST(CallReads, AProcedureReadAgainForACallIsReadAsStrictlyAsItsJob) {
    testing::TempDir dir;
    dir.write("MY.PROCLIB/THERE.jcl", "//ADDED    DD DSN=PROD.ADDED,DISP=SHR\n");
    const auto job_text = [](const std::string& member) {
        return "//J        JOB\n// JCLLIB ORDER=MY.PROCLIB\n//P        PROC M=NOPE\n//S1       EXEC PGM=X\n"
               "// INCLUDE MEMBER=" + member + "\n//         PEND\n//C        EXEC P\n";
    };
    const ParseOptions strict{.strict_mode = true, .proc_base_path = dir.path()};
    const ParseOptions lenient{.proc_base_path = dir.path()};

    EXPECT_THROW(parse_jcl(job_text("NOPE"), strict), JCLSyntaxError);
    const std::shared_ptr<Job> strict_job = parse_jcl(job_text("&M"), strict);
    EXPECT_THROW(explode_job(*strict_job), JCLSyntaxError);
    try {
        explode_job(*strict_job);
    } catch (const JCLSyntaxError& error) {
        EXPECT_NE(std::string(error.what()).find("NOPE"), std::string::npos) << error.what();
    }

    // Lenient, the member not found is a warning, at the parse and at the call.
    const std::shared_ptr<Job> expanded = explode_job(*parse_jcl(job_text("&M"), lenient));
    bool warned = false;
    for (const auto& warning : expanded->warnings) warned = warned || warning.find("NOPE") != std::string::npos;
    EXPECT_TRUE(warned);
    // A member that the call names and a library holds is spliced.
    const std::string calls_there = "//J        JOB\n// JCLLIB ORDER=MY.PROCLIB\n//P        PROC M=NOPE\n"
                                    "//S1       EXEC PGM=X\n// INCLUDE MEMBER=&M\n//         PEND\n//C        EXEC P,M=THERE\n";
    const std::shared_ptr<Job> spliced = explode_job(*parse_jcl(calls_there, strict));
    const auto steps = iter_execution_steps(spliced->steps);
    ASSERT_EQ(steps.size(), 1u);
    ASSERT_EQ(steps.front()->dd_statements.size(), 1u);
    EXPECT_EQ(steps.front()->dd_statements.front()->dataset_name, "PROD.ADDED");
}

}  // namespace
}  // namespace tarnwick
