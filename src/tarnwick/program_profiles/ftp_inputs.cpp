#include "tarnwick/program_profiles/ftp_inputs.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tarnwick/program_profiles/ftp_profile.hpp"
#include "tarnwick/program_profiles/iebupdte_profile.hpp"
#include "tarnwick/program_profiles/ikjeft01_profile.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick::detail {

namespace {

constexpr std::array<std::string_view, 3> ANY_CLIENT_INPUT = {"INPUT", "SYSIN", "SYSTSIN"};
constexpr std::array<std::string_view, 2> FTP_INPUT = {"INPUT", "SYSIN"};
constexpr std::array<std::string_view, 2> TSO_INPUT = {"INPUT", "SYSTSIN"};

// The DDs through which the step's program may read FTP input (none for most
// programs); the last qualifier of a DD a call lends ("PSTEP.INPUT") is the
// DD's name.
std::span<const std::string_view> ftp_input_dds(const Step& step) {
    if (step.is_procedure()) return ANY_CLIENT_INPUT;
    const std::string program = text::upper(step.program.value_or(""));
    if (program.find('&') != std::string::npos) return ANY_CLIENT_INPUT;
    const auto runs = [&program](const auto& names) { return std::ranges::find(names, program) != names.end(); };
    if (runs(FTPProfile::PROGRAM_NAMES)) return FTP_INPUT;
    if (runs(IKJEFT01Profile::PROGRAM_NAMES)) return TSO_INPUT;
    return {};
}

std::string_view last_qualifier(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(dot + 1);
}

// The data set a DD names, as the lifecycle keys it: upper case, no member;
// "&NAME" is the temporary "&&NAME".
std::string dataset_key(const std::string& name) {
    std::string key(without_member(text::upper(name)));
    if (key.starts_with('&') && !key.starts_with("&&")) key.insert(0, 1, '&');
    return key;
}

}  // namespace

std::vector<bool> writes_ftp_input(const ExecutionWalk& walk) {
    const auto& steps = walk.steps();
    std::vector<bool> writers(steps.size(), false);
    std::vector<std::span<const std::string_view>> input_dds(steps.size());
    for (const ExecutionStep& at : steps) input_dds[at.position] = ftp_input_dds(*at.step);
    // Without a step that may read FTP input no data set needs naming.
    if (std::all_of(input_dds.begin(), input_dds.end(), [](const auto& dds) { return dds.empty(); })) return writers;
    static const Job no_job;  // the walk's steps are judged as they stand
    const DatasetNames names(no_job, walk);
    // Per data set, the last step that reads it as FTP input.
    std::unordered_map<std::string, std::size_t> last_read;
    for (const ExecutionStep& at : steps) {
        const auto reads = input_dds[at.position];
        if (reads.empty()) continue;
        const auto dds = names.dds(at.position);
        DDLabeller labeller;  // a member of a concatenation is read through the concatenation's DD
        for (std::size_t i = 0; i < dds.size(); ++i) {
            const DDLabel label = labeller.label(*dds[i]);
            const std::string* dataset = names.of(at.position, i);
            if (dataset && std::ranges::find(reads, text::upper(last_qualifier(label.name))) != reads.end())
                last_read[dataset_key(*dataset)] = at.position;
        }
    }
    if (last_read.empty()) return writers;
    for (const ExecutionStep& at : steps) {
        const auto dds = names.dds(at.position);
        for (std::size_t i = 0; i < dds.size() && !writers[at.position]; ++i) {
            const std::string* dataset = names.of(at.position, i);
            if (!dataset) continue;
            const auto read = last_read.find(dataset_key(*dataset));
            writers[at.position] = read != last_read.end() && read->second > at.position;
        }
    }
    return writers;
}

std::shared_ptr<Step> with_ftp_input_masked(const Step& step) {
    const auto as_ftp_input = [](std::string_view data) { return mask_ftp_passwords(data, std::nullopt); };
    const bool iebupdte = text::upper(step.program.value_or("")) == "IEBUPDTE";
    auto masked = std::make_shared<Step>(step);
    for (auto& dd : masked->dd_statements) {
        if (!dd || !dd->inline_data) continue;
        auto copy = std::make_shared<DDStatement>(*dd);
        copy->inline_data = iebupdte && text::upper(dd->name) == "SYSIN"
                                ? with_member_data_replaced(*dd->inline_data, as_ftp_input)
                                : as_ftp_input(*dd->inline_data);
        dd = std::move(copy);
    }
    return masked;
}

}  // namespace tarnwick::detail
