#include "tarnwick/expansion/call_includes.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <tuple>

#include "tarnwick/assembly/job_assembly.hpp"
#include "tarnwick/libraries/member_source.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick::detail {
namespace {

// member_with_values for a call, charged to the call's `budget` as what the
// expansion makes, as much as reading its INCLUDE statement again would cost:
// however many calls ask, each name costs.
std::string member_for_call(const std::string& member, const ScopeLayers& layers, std::string_view where,
                            std::vector<std::string>* warnings, bool strict, WorkBudget& budget) {
    charge_expanded(budget, MODEL_STATEMENT_ALLOWANCE + member.size());
    return member_with_values(member, layers, where, warnings, strict);
}

// Whether every member name asked while reading `read` names the same member
// with `layers`.
bool names_alike(const CallReads::Read& read, const ScopeLayers& layers, WorkBudget& budget) {
    static const std::vector<SetAssignment> no_sets;
    const std::vector<SetAssignment>& sets = read.procedure ? read.procedure->set_history : no_sets;
    BodySets body(layers);
    return std::all_of(read.named.begin(), read.named.end(), [&](const auto& entry) {
        const auto& [key, answer] = entry;
        return member_for_call(key.first, body.at(sets, key.second), {}, nullptr, false, budget) == answer;
    });
}

}  // namespace

std::string member_with_values(const std::string& member, const ScopeLayers& layers, std::string_view where,
                               std::vector<std::string>* warnings, bool strict) {
    return text::upper(member_name_as_read(substitute_name(member, layers, where, warnings, strict)));
}

std::shared_ptr<Procedure> CallReads::read_for_call(const std::shared_ptr<Procedure>& procedure,
                                                    const ScopeLayers& layers, bool strict,
                                                    const std::function<void(std::string)>& report,
                                                    WorkBudget& budget, std::optional<MemberFailure>& failure) {
    const CallIncludes* call_includes = procedure->call_includes.get();
    if (call_includes == nullptr || !call_includes->read_with) return procedure;
    std::vector<std::string> undefined;
    // Each member is named with the body's SET assignments before it, as the
    // call processes them, and once for the call however often the key and
    // the read ask for it.
    std::map<std::tuple<const std::vector<SetAssignment>*, std::string, std::string, std::size_t>, std::string> named;
    const auto name_with = [&](BodySets& body, const std::string& member, const std::string& where,
                               const std::vector<SetAssignment>& sets, std::size_t position) {
        auto [entry, added] = named.try_emplace({&sets, member, where, position});
        if (added)
            entry->second = member_for_call(member, body.at(sets, position), where, &undefined, strict, budget);
        return entry->second;
    };
    BodySets written(layers);
    std::vector<std::string> members;
    members.reserve(call_includes->includes.size());
    for (const auto& include : call_includes->includes)
        members.push_back(
            name_with(written, include.member, include.where, procedure->set_history, include.set_position));
    auto [read, added] = reads_.try_emplace({procedure.get(), std::move(members)});
    // A member nested in one spliced at a call may name another member now.
    if (added || !names_alike(read->second, layers, budget)) {
        Read& entry = read->second;
        entry.named.clear();
        entry.failure.reset();
        BodySets reading(layers);
        const CallIncludes::MemberNamer recorded = [&](const std::string& member, const std::string& where,
                                                       const std::vector<SetAssignment>& sets, std::size_t position) {
            std::string answer = name_with(reading, member, where, sets, position);
            entry.named.try_emplace({member, position}, answer);
            return answer;
        };
        // The read fails as the procedure's first read would have failed.
        try {
            entry.procedure = call_includes->read_with(recorded, budget);
        } catch (const std::exception& error) {
            entry.failure = failure_of(error, procedure->name, {}, false);
            if (!entry.failure) throw;
            entry.procedure = nullptr;
        }
        for (auto& warning : undefined) report(std::move(warning));
        if (entry.procedure) {
            bodies_.push_back(entry.procedure);
            for (const auto& warning : entry.procedure->warnings) report(warning);
        }
    } else {
        for (auto& warning : undefined) report(std::move(warning));
    }
    failure = read->second.failure;
    if (failure) return nullptr;
    return read->second.procedure ? read->second.procedure : procedure;
}

}  // namespace tarnwick::detail
