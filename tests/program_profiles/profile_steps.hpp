#pragma once
// Small steps for the profile tests, built directly in the job model.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnwick/model/job_model.hpp"

namespace tarnwick::testing {

// An 80-column record: `statement` padded with blanks to column 72, then the
// identification field `sequence` in columns 73-80.
inline std::string numbered(std::string statement, std::string_view sequence) {
    statement.resize(72, ' ');
    statement += sequence;
    return statement;
}

// `statements` as sequence-numbered records (00000100, 00000200, ...) joined by "\n".
inline std::string numbered_records(const std::vector<std::string>& statements) {
    std::string records;
    for (std::size_t i = 0; i < statements.size(); ++i) {
        const std::string sequence = std::to_string((i + 1) * 100);
        if (i) records += '\n';
        records += numbered(statements[i], std::string(8 - sequence.size(), '0') + sequence);
    }
    return records;
}

// A DD with in-stream data.
inline std::shared_ptr<DDStatement> instream_dd(std::string name, std::string data, int line_number = 0) {
    return std::make_shared<DDStatement>(
        DDStatement{.name = std::move(name), .inline_data = std::move(data), .line_number = line_number});
}

// A DD that names a dataset.
inline std::shared_ptr<DDStatement> dataset_dd(std::string name, std::string dsn,
                                               std::optional<ParamValue> disp = std::nullopt, int line_number = 0) {
    return std::make_shared<DDStatement>(DDStatement{.name = std::move(name),
                                                     .dataset_name = std::move(dsn),
                                                     .disposition = std::move(disp),
                                                     .line_number = line_number});
}

// A step that runs `program` (none when empty) with the given DDs.
inline Step program_step(std::string program, std::vector<std::shared_ptr<DDStatement>> dds = {},
                         std::string name = "STEP1") {
    Step step;
    step.name = std::move(name);
    if (!program.empty()) step.program = std::move(program);
    step.dd_statements = std::move(dds);
    step.line_number = 1;
    return step;
}

// A step with one SYSIN DD holding `sysin`.
inline Step sysin_step(std::string program, std::string sysin, std::string name = "STEP1") {
    return program_step(std::move(program), {instream_dd("SYSIN", std::move(sysin))}, std::move(name));
}

// A step with a PARM operand.
inline Step parm_step(std::string program, std::optional<ParamValue> parm, std::string name = "STEP1") {
    Step step = program_step(std::move(program), {}, std::move(name));
    if (parm) step.parameters.insert_or_assign("PARM", std::move(*parm));
    return step;
}

}  // namespace tarnwick::testing
