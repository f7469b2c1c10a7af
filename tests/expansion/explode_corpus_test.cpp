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

// A course job that compiles and links through the built-in IGYWCL procedure,
// overriding one DD of each procedure step, then runs the program in an IF block.
TEST(ExplodeCorpus, CompileAndLinkJobThroughBuiltinProcedure) {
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
TEST(ExplodeCorpus, EveryParsedJobExpandsOrMissesAProcedure) {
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
