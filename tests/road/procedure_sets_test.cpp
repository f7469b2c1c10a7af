// SET statements in a procedure body: z/OS processes them at each call, where
// the body's statements after them take their values; the job's statements
// keep the job's SET values, and the procedure's parameters still win.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/parse.hpp"

namespace tarnwick {
namespace {

using Datasets = std::vector<std::pair<std::string, std::string>>;

// Each step's name with the dataset of its DD IN.
Datasets inputs(const Job& job) {
    Datasets found;
    for (const auto& step : iter_execution_steps(job.steps)) {
        const auto dd = step->get_dd("IN");
        found.emplace_back(step->name, dd ? dd->dataset_name.value_or("-") : "-");
    }
    return found;
}

const std::string IN_STREAM =
    "//J JOB 1\n"
    "// SET ENV=PROD\n"
    "//P PROC HLQ=APP\n"
    "//A EXEC PGM=A\n"
    "//IN DD DSN=&HLQ..&ENV..BEFORE,DISP=SHR\n"
    "// SET ENV=TEST,HLQ=BODY,TAG=&HLQ\n"
    "//B EXEC PGM=B\n"
    "//IN DD DSN=&HLQ..&ENV..&TAG,DISP=SHR\n"
    "// PEND\n"
    "//S0 EXEC PGM=Z\n"
    "//IN DD DSN=&ENV..BETWEEN,DISP=SHR\n"
    "//C1 EXEC P\n"
    "//C2 EXEC P,HLQ=CALL\n"
    "//S9 EXEC PGM=Z\n"
    "//IN DD DSN=&ENV..LATER,DISP=SHR\n";

TEST(ProcedureSets, SetInAnInStreamBodyHoldsForTheBodyAfterItAtEachCall) {
    const auto job = parse_jcl(IN_STREAM);
    EXPECT_EQ(inputs(*job), (Datasets{{"S0", "PROD.BETWEEN"}, {"C1", "-"}, {"C2", "-"}, {"S9", "PROD.LATER"}}));
    EXPECT_EQ(job->set_statements.size(), 1U);
    const auto expanded = explode_job(*job);
    EXPECT_EQ(inputs(*expanded), (Datasets{{"S0", "PROD.BETWEEN"},
                                           {"C1.A", "APP.PROD.BEFORE"},
                                           {"C1.B", "APP.TEST.APP"},
                                           {"C2.A", "CALL.PROD.BEFORE"},
                                           {"C2.B", "CALL.TEST.CALL"},
                                           {"S9", "PROD.LATER"}}));
    EXPECT_TRUE(expanded->warnings.empty()) << expanded->warnings.front();
}

// A SET in the body that refers to itself takes the value in force before it:
// the job's at the call, then the body's own.
TEST(ProcedureSets, BodySetBuildsOnTheValueBeforeIt) {
    const auto expanded = explode_job(*parse_jcl("//J JOB 1\n// SET Q=A\n//P PROC\n// SET Q=&Q.B\n// SET Q=&Q.C\n"
                                                 "//S EXEC PGM=X\n//IN DD DSN=&Q,DISP=SHR\n// PEND\n//C EXEC P\n"));
    EXPECT_EQ(inputs(*expanded), (Datasets{{"C.S", "ABC"}}));
}

// A nested call in the body takes the body's SET values through the values
// its EXEC statement codes.
TEST(ProcedureSets, NestedCallTakesBodySetValuesThroughItsOperands) {
    const auto expanded = explode_job(*parse_jcl("//J JOB 1\n// SET ENV=PROD\n//IN PROC E=\n//S EXEC PGM=X\n"
                                                 "//IN DD DSN=&E..IN,DISP=SHR\n// PEND\n//OUT PROC\n"
                                                 "// SET ENV=TEST\n//N EXEC IN,E=&ENV\n// PEND\n//C EXEC OUT\n"));
    EXPECT_EQ(inputs(*expanded), (Datasets{{"C.N.S", "TEST.IN"}}));
}

}  // namespace
}  // namespace tarnwick
