#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_paths.hpp"
#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/expansion/symbol_providers.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/parse_jcl.hpp"
#include "tarnwick/model/utilities.hpp"

namespace tarnwick {
namespace {

std::vector<std::string> names_of(const StepList& steps) {
    std::vector<std::string> names;
    for (const auto& step : iter_execution_steps(steps)) names.push_back(step->name);
    return names;
}

std::shared_ptr<Step> step_named(const StepList& steps, const std::string& name) {
    for (const auto& step : iter_execution_steps(steps))
        if (step->name == name) return step;
    return nullptr;
}

// In-stream procedures, one calling the other, with qualified, forwarded,
// misdirected and unqualified overrides, and a second invocation in an IF block.
TEST(ExplodeWholeJob, NestedInStreamProceduresWithOverrides) {
    auto job = parse_jcl(testing::read_test_data("expansion/nested_instream.jcl"));
    const std::size_t parse_warnings = job->warnings.size();
    auto out = explode_job(*job, {.system_provider = std::make_shared<MockSystemSymbolProvider>()});

    EXPECT_EQ(names_of(out->steps),
              (std::vector<std::string>{"S1.PREP", "S1.CALL.RUN", "S2.PREP", "S2.CALL.RUN"}));
    auto prep = step_named(out->steps, "S1.PREP");
    EXPECT_EQ(prep->get_dd("WORK")->dataset_name, "OVERRIDE.WORK");
    EXPECT_EQ(prep->get_dd("EXTRA")->dataset_name, "EXTRA.DATA");
    auto run = step_named(out->steps, "S1.CALL.RUN");
    EXPECT_EQ(run->original_proc_call, "S1.CALL");
    EXPECT_EQ(run->get_dd("SYSUT1")->dataset_name, "PROD.QA.IN");
    EXPECT_EQ(run->get_dd("SYSUT2")->line_number, 15);  // the forwarded override
    EXPECT_EQ(step_named(out->steps, "S2.PREP")->get_dd("WORK")->dataset_name, "PROD.TEST.WORK");
    EXPECT_EQ(step_named(out->steps, "S2.CALL.RUN")->get_dd("SYSUT1")->dataset_name, "PROD.TEST.IN");

    ASSERT_EQ(out->warnings.size(), parse_warnings + 1);
    EXPECT_EQ(out->warnings.back(), "Line 17: DD NOSTEP.DD1: override matches no step of procedure OUTER; ignored");
    EXPECT_EQ(out->explosion_map.keys(), (std::vector<std::string>{"S1", "S1.CALL", "S2", "S2.CALL"}));
}

// A course job that compiles and links through the built-in IGYWCL procedure,
// overriding one DD of each procedure step, then runs the program in an IF block.
TEST(ExplodeWholeJob, CompileAndLinkJobThroughBuiltinProcedure) {
    const auto path = testing::corpus_dir() /
                      "openmainframeproject__cobol-programming-course/COBOL_Programming_Course_#2_-_Learning_COBOL/"
                      "Labs/jcl/CBL0001J.jcl";
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "corpus file not available: " << path;
    auto job = parse_jcl(read_source(path));
    auto out = explode_job(*job, {.system_provider = std::make_shared<MockSystemSymbolProvider>()});

    EXPECT_EQ(names_of(out->steps), (std::vector<std::string>{"COBRUN.COBOL", "COBRUN.LKED", "RUN"}));
    const auto cobol = std::get<std::shared_ptr<Step>>(out->steps.at(0));
    EXPECT_EQ(cobol->program, "IGYCRCTL");
    EXPECT_EQ(cobol->get_dd("STEPLIB")->dataset_name, "IGY.V6R3M0.SIGYCOMP");
    // Override DDs are placed as the invoking step holds them.
    EXPECT_EQ(cobol->get_dd("SYSIN")->dataset_name, "&SYSUID..CBL(CBL0001)");
    const auto lked = std::get<std::shared_ptr<Step>>(out->steps.at(1));
    EXPECT_EQ(lked->get_dd("SYSLMOD")->dataset_name, "&SYSUID..LOAD(CBL0001)");
    EXPECT_EQ(lked->get_dd("SYSLMOD")->name, "SYSLMOD");
    EXPECT_EQ(out->explosion_map.at("COBRUN").proc_definition, "IGYWCL");
    ASSERT_EQ(out->explosion_audit->size(), 1u);
    EXPECT_EQ((*out->explosion_audit)[0].expanded_steps, (std::vector<std::string>{"COBRUN.COBOL", "COBRUN.LKED"}));
}

// Every job of the corpus that parses either expands or names a procedure
// that is not available here; nothing else goes wrong.
TEST(ExplodeWholeJob, EveryParsedJobExpandsOrMissesAProcedure) {
    const auto root = testing::corpus_dir();
    if (!std::filesystem::exists(root)) GTEST_SKIP() << "corpus not available: " << root;
    int expanded = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().filename() == "SOURCES.md") continue;
        std::shared_ptr<Job> job;
        try {
            job = parse_jcl(read_source(entry.path()));
        } catch (const JCLError&) {
            continue;
        }
        try {
            auto out = explode_job(*job);
            for (const auto& step : iter_execution_steps(out->steps))
                EXPECT_FALSE(step->is_procedure()) << entry.path() << ": " << step->name;
            ++expanded;
        } catch (const ProcedureNotFoundError&) {
        }
    }
    EXPECT_GT(expanded, 50);
}

}  // namespace
}  // namespace tarnwick
