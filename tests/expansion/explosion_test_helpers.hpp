/*
 * Builds model objects by hand, without a parser, and prints step lists so that two of them can be
 * compared as strings. The builders nest: DDs go into a step, steps and blocks into a StepList,
 * and that list into a block or a procedure. MapProcedureLoader then serves such procedures
 * through the loader interface, while step_at, block_at, step_names and dump read a resulting
 * list. Objects are held by shared_ptr, so a test that keeps a pointer sees later changes made
 * through the list.
 */
#pragma once
// Hand-built model objects, a procedure loader over a map, and a text dump of
// step lists for the expansion tests.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tarnwick/libraries/proc_source.hpp"
#include "tarnwick/model/job_model.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick::testing {

inline ParamValue text_value(std::string s) { return ParamValue(std::move(s)); }
inline ParamValue list_value(std::vector<std::string> items) { return ParamValue(std::move(items)); }

// A given dsn lands both in dataset_name and in the DSN parameter, with the same text. Without
// one, dataset_name stays empty and there is no DSN key at all.
inline std::shared_ptr<DDStatement> make_dd(std::string name, std::optional<std::string> dsn = std::nullopt,
                                            int line = 0) {
    auto dd = std::make_shared<DDStatement>();
    dd->name = std::move(name);
    // Copies the name before the next line moves it away; in the other order the parameter would
    // be made from a moved-from string.
    if (dsn) dd->parameters.insert_or_assign("DSN", text_value(*dsn));
    dd->dataset_name = std::move(dsn);
    dd->line_number = line;
    return dd;
}

inline std::shared_ptr<Step> make_step(std::string name, std::optional<std::string> program,
                                       std::optional<std::string> procedure, ParamMap parameters,
                                       std::vector<std::shared_ptr<DDStatement>> dds, int line) {
    auto step = std::make_shared<Step>();
    step->name = std::move(name);
    step->program = std::move(program);
    step->procedure = std::move(procedure);
    step->parameters = std::move(parameters);
    step->dd_statements = std::move(dds);
    step->line_number = line;
    return step;
}

// Leaves procedure empty, which is how a step that runs a program differs from one built by
// make_proc_step, where program is the empty one.
inline std::shared_ptr<Step> make_pgm_step(std::string name, std::string program, ParamMap parameters = {},
                                           std::vector<std::shared_ptr<DDStatement>> dds = {}, int line = 0) {
    return make_step(std::move(name), std::move(program), std::nullopt, std::move(parameters), std::move(dds), line);
}

inline std::shared_ptr<Step> make_proc_step(std::string name, std::string procedure, ParamMap parameters = {},
                                            std::vector<std::shared_ptr<DDStatement>> dds = {}, int line = 0) {
    return make_step(std::move(name), std::nullopt, std::move(procedure), std::move(parameters), std::move(dds), line);
}

inline std::shared_ptr<ConditionalBlock> make_block(std::string condition, StepList then_steps,
                                                    StepList else_steps = {}) {
    auto block = std::make_shared<ConditionalBlock>();
    block->condition = std::move(condition);
    block->then_steps = std::move(then_steps);
    block->else_steps = std::move(else_steps);
    return block;
}

inline std::shared_ptr<Procedure> make_procedure(std::string name, StepList steps, ParamMap parameters = {}) {
    auto procedure = std::make_shared<Procedure>();
    procedure->name = std::move(name);
    procedure->steps = std::move(steps);
    procedure->parameters = std::move(parameters);
    return procedure;
}

// Serves procedures by upper-cased name and records every request.
class MapProcedureLoader : public ProcedureLoader {
public:
    // The key is the upper-cased name, so adding MyProc and then MYPROC keeps only the second. The
    // procedure object itself keeps its name as given.
    void add(const std::shared_ptr<Procedure>& procedure) { procedures_[text::upper(procedure->name)] = procedure; }
    std::shared_ptr<Procedure> load_procedure(std::string_view name, const std::vector<std::string>& libraries = {},
                                              WorkBudget* = nullptr) override {
        // Recorded before the lookup and with the name as the caller passed it, so misses, repeats
        // and the original letter case show up in the list.
        requests.emplace_back(std::string(name), libraries);
        auto found = procedures_.find(text::upper(name));
        // A miss answers nullptr instead of throwing. A hit shares the stored object rather than a
        // copy, so a change made to it shows in the next load.
        return found == procedures_.end() ? nullptr : found->second;
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> requests;

private:
    std::map<std::string, std::shared_ptr<Procedure>> procedures_;
};

// Throws std::out_of_range past the end and std::bad_variant_access when entry i is a block, so a
// wrong shape stops the test here.
inline std::shared_ptr<Step> step_at(const StepList& steps, std::size_t i) {
    return std::get<std::shared_ptr<Step>>(steps.at(i));
}
inline std::shared_ptr<ConditionalBlock> block_at(const StepList& steps, std::size_t i) {
    return std::get<std::shared_ptr<ConditionalBlock>>(steps.at(i));
}

inline std::vector<std::string> step_names(const StepList& steps) {
    std::vector<std::string> names;
    for (const auto& step : iter_execution_steps(steps)) names.push_back(step->name);
    return names;
}

// Each entry ends in a semicolon, the last one too: {A=1;B=2;}. An empty map gives {}.
inline std::string dump_params(const ParamMap& parameters) {
    std::string out = "{";
    for (const auto& [key, value] : parameters) out += key + "=" + param_to_jcl(value) + ";";
    return out + "}";
}

// OUTPUT references and comments appear only as counts, so two DDs that differ just in which
// statements they link to print the same text.
inline std::string dump_dd(const DDStatement& dd) {
    std::string out = "DD " + dd.name + " dsn=" + dd.dataset_name.value_or("<none>") + " disp=" +
                      (dd.disposition ? param_to_jcl(*dd.disposition) : "<none>") + " " + dump_params(dd.parameters) +
                      " data=" + dd.inline_data.value_or("<none>") + " line=" + std::to_string(dd.line_number) +
                      " refs=" + std::to_string(dd.output_refs.size()) + " comments=" + std::to_string(dd.comments.size());
    return out + "\n";
}

// Every value of a step list, nested blocks and DD overrides included.
inline std::string dump(const StepList& steps, const std::string& indent = "") {
    std::string out;
    for (const auto& entry : steps) {
        // Branches recurse with two more spaces of indent. ELSE is printed even for an empty
        // branch, so a block without steps gives IF, ELSE and ENDIF lines.
        if (const auto* block = std::get_if<std::shared_ptr<ConditionalBlock>>(&entry)) {
            out += indent + "IF " + (*block)->condition + "\n" + dump((*block)->then_steps, indent + "  ") + indent +
                   "ELSE\n" + dump((*block)->else_steps, indent + "  ") + indent + "ENDIF\n";
            continue;
        }
        const Step& step = *std::get<std::shared_ptr<Step>>(entry);
        out += indent + "STEP " + step.name + " pgm=" + step.program.value_or("<none>") +
               " proc=" + step.procedure.value_or("<none>") + " " + dump_params(step.parameters) +
               " line=" + std::to_string(step.line_number) + " exploded=" + std::to_string(step.is_exploded) +
               " call=" + step.original_proc_call.value_or("<none>") + "\n";
        for (const auto& dd : step.dd_statements) out += indent + "  " + dump_dd(*dd);
        for (const auto& [label, dd] : step.dd_overrides) out += indent + "  override " + label + ": " + dump_dd(*dd);
        // Members kept under one override label print one line each, in their stored order, so a
        // change of order changes the dump.
        for (const auto& [label, members] : step.dd_override_members)
            for (const auto& dd : members) out += indent + "  member " + label + ": " + dump_dd(*dd);
    }
    return out;
}

}  // namespace tarnwick::testing
