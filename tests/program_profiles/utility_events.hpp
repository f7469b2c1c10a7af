#pragma once
// Shared pieces of the utility profile tests: readable dataset events, a short
// way to write the expected ones, the case-name generator of the tables, and
// the table cases of the catalog utilities (IDCAMS, IEHPROGM) and of the
// profiles that read DD statements only.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "profile_steps.hpp"
#include "tarnwick/checks/dataset_timeline.hpp"
#include "tarnwick/program_profiles/base.hpp"
#include "tarnwick/support/repr.hpp"

namespace tarnwick {

// Found by gtest through argument-dependent lookup.
inline void PrintTo(const DatasetEvent& e, std::ostream* os) {
    *os << "DatasetEvent(" << repr(e.step_name) << ", " << repr(e.dd_name) << ", " << repr(e.action) << ", "
        << repr(e.disp_status) << ", " << repr(e.disp_normal) << ", " << repr(e.disp_abnormal) << ", " << e.line_number
        << ")";
}

namespace testing {

using Events = std::vector<DatasetEvent>;
using Notes = std::vector<std::string>;

// An event with all seven fields, in their order.
inline DatasetEvent event(std::string step_name, std::string dd_name, std::string action, std::string status,
                          std::string normal, std::string abnormal, int line_number) {
    return DatasetEvent{.step_name = std::move(step_name),
                        .dd_name = std::move(dd_name),
                        .action = std::move(action),
                        .disp_status = std::move(status),
                        .disp_normal = std::move(normal),
                        .disp_abnormal = std::move(abnormal),
                        .line_number = line_number};
}

// Table cases carry their readable name in `name`.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// The EXEC line of the catalog utility steps: their events carry it.
inline constexpr int CATALOG_EXEC_LINE = 7;

// A catalog command's event: filed under SYSIN and the EXEC line.
inline DatasetEvent sysin_event(std::string action, std::string status, std::string normal,
                                std::string step_name = "STEP1") {
    return event(std::move(step_name), "SYSIN", std::move(action), std::move(status), std::move(normal), "",
                 CATALOG_EXEC_LINE);
}

// What `profile` reports for a step at CATALOG_EXEC_LINE whose SYSIN holds `sysin`.
inline ProgramAnalysis analyze_catalog_sysin(const ProgramProfile& profile, std::string sysin,
                                             std::string step_name = "STEP1") {
    Step step = sysin_step("ANYNAME", std::move(sysin), std::move(step_name));
    step.line_number = CATALOG_EXEC_LINE;
    return profile.analyze(step);
}

// A control text of a catalog utility and what its profile reports.
struct CatalogCase {
    const char* name;
    std::string sysin;
    Events events;
    Notes notes;
    std::string summary;
};

inline void expect_catalog_analysis(const ProgramProfile& profile, std::string_view program, const CatalogCase& c) {
    const auto result = analyze_catalog_sysin(profile, c.sysin);
    EXPECT_EQ(result.program, program);
    EXPECT_EQ(result.step_name, "STEP1");
    EXPECT_EQ(result.dataset_events, c.events);
    EXPECT_EQ(result.notes, c.notes);
    EXPECT_EQ(result.summary, c.summary);
    EXPECT_EQ(result.raw_control, c.sysin);
    EXPECT_TRUE(result.invoked_programs.empty());
}

// DD statements and what a profile that reads no control text (the copy
// utilities, IEFBR14) reports for a step that has them.
struct DDCase {
    const char* name;
    std::vector<std::shared_ptr<DDStatement>> dds;
    Events events;
    Notes notes;
    std::string summary;
};

inline void expect_dd_analysis(const ProgramProfile& profile, std::string_view program, const DDCase& c) {
    const auto result = profile.analyze(program_step("ANYNAME", c.dds));
    EXPECT_EQ(result.program, program);
    EXPECT_EQ(result.step_name, "STEP1");
    EXPECT_EQ(result.dataset_events, c.events);
    EXPECT_EQ(result.notes, c.notes);
    EXPECT_EQ(result.summary, c.summary);
    EXPECT_EQ(result.raw_control, std::nullopt);
    EXPECT_TRUE(result.invoked_programs.empty());
}

// A step whose SYSIN holds no in-stream data: nothing recognised, no raw_control.
inline void expect_catalog_without_sysin(const ProgramProfile& profile, std::string_view program) {
    const auto result = profile.analyze(program_step("ANYNAME", {dataset_dd("SYSIN", "CTL.LIB(CMDS)")}));
    EXPECT_EQ(result.program, program);
    EXPECT_TRUE(result.dataset_events.empty());
    EXPECT_TRUE(result.notes.empty());
    EXPECT_EQ(result.summary, std::string(program) + " with no recognised commands");
    EXPECT_EQ(result.raw_control, std::nullopt);
}

}  // namespace testing
}  // namespace tarnwick
