/*
 * Checks the ready-made JCL procedures first as raw text and then as loaded objects. The first two
 * tests read the table directly and pin its names, record counts and single records. The later
 * ones pass the shared member parser to create_builtin_proc_source and look at the Procedure
 * objects that come back. Positions in the texts decide the line numbers and parameter counts
 * expected after loading, so an edit to a text can break both groups.
 */
#include "tarnwick/libraries/stock_procs.hpp"

#include <gtest/gtest.h>

#include "road_parser.hpp"
#include "support/log_capture.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {
namespace {

using testing::LogCapture;
using testing::parse_member;

// Flattens the procedure with iter_execution_steps and keeps its order, so callers can compare a
// whole step list at once.
std::vector<std::string> step_names(const Procedure& procedure) {
    std::vector<std::string> names;
    for (const auto& step : iter_execution_steps(procedure.steps)) names.push_back(step->name);
    return names;
}

TEST(BuiltinUtilityProcs, TenTextsInOrderAndWellFormed) {
    const auto& procs = BUILTIN_UTILITY_PROCS();
    EXPECT_EQ(procs.keys(), (std::vector<std::string>{"IMSBATCH", "DLIBATCH", "DBBBATCH", "IMSMSG", "DFSMPR",
                                                      "DSNUPROC", "DSNHICOB", "IGYWCL", "IGYWCLG", "COBUCL"}));
    // Comparing addresses shows that both calls refer to one table, not to a fresh copy.
    EXPECT_EQ(&procs, &BUILTIN_UTILITY_PROCS());
    // One count for each key, in the order checked above, because i advances in step with the loop
    // over the table.
    const std::size_t record_counts[] = {15, 15, 15, 13, 13, 8, 27, 16, 20, 13};
    std::size_t i = 0;
    for (const auto& [name, content] : procs) {
        SCOPED_TRACE(name);
        // An assertion, not an expectation: a text that passes is not empty, so records[0] can be
        // read below.
        ASSERT_TRUE(content.ends_with("\n// PEND\n"));
        const auto records = text::splitlines(content);
        EXPECT_EQ(records.size(), record_counts[i++]);
        std::string label = name;
        // Padding to eight characters puts PROC in a fixed column: 2 slashes, 8 for the label and
        // 5 for ' PROC' make the 15 characters compared. IMSMSG gains two blanks, DLIBATCH none.
        label.resize(8, ' ');
        EXPECT_EQ(records[0].substr(0, 15), "//" + label + " PROC");
        for (std::string_view record : records) {
            EXPECT_LE(record.size(), 69u) << record;
            EXPECT_FALSE(record.ends_with(' ')) << record;
            EXPECT_EQ(record.find('\t'), std::string_view::npos) << record;
            EXPECT_EQ(record.find('{'), std::string_view::npos) << record;
        }
    }
}

TEST(BuiltinUtilityProcs, DerivedTextsDifferOnlyWhereTheyShould) {
    const auto& procs = BUILTIN_UTILITY_PROCS();
    const auto ims = text::splitlines(procs.at("IMSBATCH"));
    const auto dli = text::splitlines(procs.at("DLIBATCH"));
    const auto dbb = text::splitlines(procs.at("DBBBATCH"));
    EXPECT_EQ(dli[5], "//         PARM=(DLI,&MBR,&PSB,&BUF,&SPIE&TEST&EXCPVR&RST,&PRLD,");
    EXPECT_EQ(dbb[3], "//         IOB=,SOUT=A,RGN=512K,SYS2=,APARM=,LOCKMAX=");
    // Starts at 1 because record 0 carries each procedure's own name. Record 5 holds the PARM text
    // and may differ in both variants; record 3 may differ in DBBBATCH only.
    for (std::size_t r = 1; r < ims.size(); ++r) {
        if (r != 5) {
            EXPECT_EQ(dli[r], ims[r]) << r;
        }
        if (r != 5 && r != 3) {
            EXPECT_EQ(dbb[r], ims[r]) << r;
        }
    }
    EXPECT_EQ(text::splitlines(procs.at("IMSMSG"))[0],
              "//IMSMSG   PROC RGN=512K,SOUT=A,CL1=001,CL2=000,CL3=000,CL4=000,");
    const auto igywcl = text::splitlines(procs.at("IGYWCL"));
    const auto igywclg = text::splitlines(procs.at("IGYWCLG"));
    EXPECT_EQ(igywclg[0], "//IGYWCLG  PROC LNGPRFX='IGY.V6R3M0',LIBPRFX='CEE',");
    // Records 1 to 13 are common to both procedures; at index 14 IGYWCLG goes on with its GO step.
    for (std::size_t r = 1; r < 14; ++r) EXPECT_EQ(igywclg[r], igywcl[r]) << r;
    EXPECT_EQ(igywclg[14], "//GO      EXEC PGM=*.LKED.SYSLMOD,COND=((8,LT,COBOL),(8,LT,LKED)),");
}

// The mixed-case entries, imsbatch and IgyWclg, show that lookup ignores case while the loaded
// procedure carries the name in upper case.
TEST(BuiltinProcSource, ServesEveryTextAsAProcedure) {
    const auto source = create_builtin_proc_source(parse_member);
    struct Case {
        const char* name;
        std::vector<std::string> steps;
    } cases[] = {
        {"imsbatch", {"G"}},    {"DLIBATCH", {"G"}},   {"DBBBATCH", {"G"}},
        {"IMSMSG", {"REGION"}}, {"DFSMPR", {"REGION"}}, {"DSNUPROC", {"DSNUPROC"}},
        {"DSNHICOB", {"PC", "COB", "LKED"}}, {"IGYWCL", {"COBOL", "LKED"}},
        {"IgyWclg", {"COBOL", "LKED", "GO"}}, {"COBUCL", {"COB", "LKED"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto procedure = source->load_procedure(c.name);
        ASSERT_NE(procedure, nullptr);
        EXPECT_EQ(procedure->name, text::upper(c.name));
        EXPECT_TRUE(procedure->is_external);
        EXPECT_EQ(step_names(*procedure), c.steps);
    }
}

TEST(BuiltinProcSource, ImsBatchDetails) {
    const auto procedure = create_builtin_proc_source(parse_member)->load_procedure("IMSBATCH");
    ASSERT_NE(procedure, nullptr);
    EXPECT_EQ(procedure->parameters.size(), 26u);
    EXPECT_EQ(procedure->line_number, 1);
    const auto steps = iter_execution_steps(procedure->steps);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0]->program, "DFSRRC00");
    EXPECT_EQ(steps[0]->line_number, 5);
    EXPECT_EQ(steps[0]->source_name, "IMSBATCH");
    EXPECT_EQ(create_builtin_proc_source(parse_member)->load_procedure("DBBBATCH")->parameters.size(), 25u);
    // Index 2 is GO, after COBOL and LKED. Its program stays the backward reference as written,
    // not the name of a load module.
    const auto go = iter_execution_steps(create_builtin_proc_source(parse_member)->load_procedure("IGYWCLG")->steps)[2];
    EXPECT_EQ(go->program, "*.LKED.SYSLMOD");
}

TEST(BuiltinProcSource, UnknownNameIsASilentMissAndSourcesAreIndependent) {
    const auto first = create_builtin_proc_source(parse_member);
    const auto second = create_builtin_proc_source(parse_member);
    // The capture must exist before the failed lookup, or a warning logged by it would be missed.
    LogCapture capture;
    EXPECT_EQ(first->load_procedure("IMSBMP"), nullptr);
    EXPECT_TRUE(capture.messages("tarnwick.proc_source", LogLevel::WARNING).empty());
    EXPECT_NE(first.get(), second.get());
    // Holding this pointer keeps the object alive, so its address cannot be reused and the two
    // comparisons below mean something: one source gives the same object again, even for a
    // lower-case name, and another source gives its own.
    const auto a = first->load_procedure("COBUCL");
    EXPECT_EQ(first->load_procedure("cobucl"), a);
    EXPECT_NE(second->load_procedure("COBUCL"), a);
}

}  // namespace
}  // namespace tarnwick
