#include "tarnwick/program_profiles/base.hpp"

#include <algorithm>
#include <deque>
#include <new>
#include <unordered_map>
#include <utility>

#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/model/errors.hpp"
#include "tarnwick/model/text_mask.hpp"
#include "tarnwick/program_profiles/adrdssu_profile.hpp"
#include "tarnwick/program_profiles/binder_profile.hpp"
#include "tarnwick/program_profiles/db2batch_profile.hpp"
#include "tarnwick/program_profiles/dfsrrc00_profile.hpp"
#include "tarnwick/program_profiles/ftp_profile.hpp"
#include "tarnwick/program_profiles/icetool_profile.hpp"
#include "tarnwick/program_profiles/idcams_profile.hpp"
#include "tarnwick/program_profiles/iebdg_profile.hpp"
#include "tarnwick/program_profiles/iebgener_profile.hpp"
#include "tarnwick/program_profiles/iebptpch_profile.hpp"
#include "tarnwick/program_profiles/iebupdte_profile.hpp"
#include "tarnwick/program_profiles/iefbr14_profile.hpp"
#include "tarnwick/program_profiles/iehlist_profile.hpp"
#include "tarnwick/program_profiles/iehprogm_profile.hpp"
#include "tarnwick/program_profiles/ikjeft01_profile.hpp"
#include "tarnwick/program_profiles/irxjcl_profile.hpp"
#include "tarnwick/program_profiles/sort_profile.hpp"
#include "tarnwick/reading/ftp_inputs.hpp"
#include "tarnwick/support/text.hpp"

namespace tarnwick {

namespace {

// The registry: an explicit list, built once on first use (a function-local
// static, so the construction is thread-safe) and only read afterwards. No
// self-registration from static initialisers: a static library drops those.
std::vector<std::unique_ptr<ProgramProfile>> build_profiles() {
    std::vector<std::unique_ptr<ProgramProfile>> profiles;
    // Command processors.
    profiles.push_back(std::make_unique<IKJEFT01Profile>());
    profiles.push_back(std::make_unique<DB2BatchProfile>());
    profiles.push_back(std::make_unique<IRXJCLProfile>());
    profiles.push_back(std::make_unique<DFSRRC00Profile>());
    profiles.push_back(std::make_unique<FTPProfile>());
    // Utilities.
    profiles.push_back(std::make_unique<IDCAMSProfile>());
    profiles.push_back(std::make_unique<IEBGENERProfile>());
    profiles.push_back(std::make_unique<IEBCOPYProfile>());
    profiles.push_back(std::make_unique<ICEGENERProfile>());
    profiles.push_back(std::make_unique<IEFBR14Profile>());
    profiles.push_back(std::make_unique<IEHPROGMProfile>());
    profiles.push_back(std::make_unique<IEBUPDTEProfile>());
    profiles.push_back(std::make_unique<SortProfile>());
    profiles.push_back(std::make_unique<ICETOOLProfile>());
    profiles.push_back(std::make_unique<ADRDSSUProfile>());
    profiles.push_back(std::make_unique<BinderProfile>());
    profiles.push_back(std::make_unique<IEBPTPCHProfile>());
    profiles.push_back(std::make_unique<IEBDGProfile>());
    profiles.push_back(std::make_unique<IEHLISTProfile>());
    return profiles;
}

const std::vector<std::unique_ptr<ProgramProfile>>& profiles() {
    static const std::vector<std::unique_ptr<ProgramProfile>> all = build_profiles();
    return all;
}

// Upper-case program name -> its profile. A name listed by two profiles (a
// registry fault, which a test rules out) stays with the first.
const std::unordered_map<std::string_view, const ProgramProfile*>& profiles_by_name() {
    static const auto by_name = [] {
        std::unordered_map<std::string_view, const ProgramProfile*> map;
        for (const auto& profile : profiles())
            for (std::string_view name : profile->program_names()) map.emplace(name, profile.get());
        return map;
    }();
    return by_name;
}

}  // namespace

std::string _sysin_text(const Step& step) { return _inline_text(step, "SYSIN"); }

std::span<const std::unique_ptr<ProgramProfile>> registered_profiles() { return profiles(); }

// Dispatch is by the program name upper-cased (EXEC PGM=iebgener runs IEBGENER).
const ProgramProfile* find_profile(std::string_view program) {
    const auto& by_name = profiles_by_name();
    const std::string upper = text::upper(program);
    const auto it = by_name.find(upper);
    return it == by_name.end() ? nullptr : it->second;
}

namespace {

// Hides secret values in what an analysis says of its step (not in the names
// of the step and its program); in its control text too unless
// `control_masked` tells it is already.
void mask_texts(ProgramAnalysis& analysis, const TextMask& mask, bool control_masked = false) {
    mask.mask(analysis.summary);
    for (auto& note : analysis.notes) mask.mask(note);
    if (analysis.raw_control && !control_masked) mask.mask(*analysis.raw_control);
    for (auto& program : analysis.invoked_programs) mask.mask(program);
}

// Whether `said` (a note, an invoked program) repeats a part of what the
// reader masks, in any letter case: it says nothing else.
bool repeats_a_part(std::string_view said, const std::vector<std::string_view>& upper_parts) {
    const std::string upper = text::upper(said);
    return !text::trim(upper).empty() &&
           std::ranges::any_of(upper_parts, [&upper](std::string_view part) { return part.find(upper) != std::string_view::npos; });
}

// Whether `value` stands in a text that mask_texts masks: a value that
// stands in none is never found there.
bool said_in(const ProgramAnalysis& analysis, std::string_view value, bool control_masked) {
    const auto holds = [value](const std::string& text) { return text.find(value) != std::string::npos; };
    return holds(analysis.summary) || std::ranges::any_of(analysis.notes, holds) ||
           (analysis.raw_control && !control_masked && holds(*analysis.raw_control)) ||
           std::ranges::any_of(analysis.invoked_programs, holds);
}

// What an analysis says of the text the step writes, with the parts the
// reader masks hidden: the control text shows each such text with its parts
// masked in place; a note or an invoked program that repeats a part of one
// is masked whole (a word of a login line may be its password); the summary
// and the other notes (and the control text, where it does not hold the text
// as read) hide the value of each part.
void mask_written_text(ProgramAnalysis& analysis, const Step& step, bool client_may_run) {
    const std::vector<detail::ReadText> reads = detail::read_instream_texts(step, client_may_run);
    std::vector<std::string_view> values, upper_parts;  // views of the texts read and of `uppers`
    std::deque<std::string> uppers;
    bool control_masked = true;
    for (const detail::ReadText& read : reads) {
        if (read.masked_by_profile || read.masked.empty()) continue;
        // ASCII text is upper-cased once, byte for byte; any other part by part.
        const bool ascii = text::is_ascii(read.text);
        const std::string_view upper = ascii ? std::string_view(uppers.emplace_back(text::upper(read.text))) : "";
        for (const detail::MaskedPart& part : read.masked) {
            const std::string_view masked = std::string_view(read.text).substr(part.begin, part.end - part.begin);
            values.push_back(masked);
            upper_parts.push_back(ascii ? upper.substr(part.begin, part.end - part.begin)
                                        : std::string_view(uppers.emplace_back(text::upper(masked))));
        }
        if (!analysis.raw_control) continue;
        const std::size_t at = analysis.raw_control->rfind(read.text);
        if (at == std::string::npos) control_masked = false;
        else analysis.raw_control->replace(at, read.text.size(), detail::with_spans_masked(read.text, read.masked));
    }
    if (values.empty()) return;
    for (auto* said : {&analysis.notes, &analysis.invoked_programs})
        for (std::string& one : *said)
            if (repeats_a_part(one, upper_parts)) one = MASK;
    std::erase_if(values, [&](std::string_view value) { return !said_in(analysis, value, control_masked); });
    if (!values.empty())
        mask_texts(analysis,
                   *detail::make_text_mask(std::vector<std::string>(values.begin(), values.end()), detail::Standing::WHOLE),
                   control_masked);
}

// The step's analysis, the profile reading the step as written, and what it
// says of the text the step writes masked; `client_may_run` tells whether
// the job may run the FTP client. A step that invokes a procedure, or runs
// no program, or one without a profile, has no analysis.
std::optional<ProgramAnalysis> analysis_of(const Step& step, bool client_may_run) {
    if (step.is_procedure() || !step.program || step.program->empty()) return std::nullopt;
    const ProgramProfile* profile = find_profile(*step.program);
    if (!profile) return std::nullopt;
    ProgramAnalysis analysis = profile->analyze(step);
    mask_written_text(analysis, step, client_may_run);
    return analysis;
}

std::vector<ProgramAnalysis> analyses_of(const StepList& steps, bool client_may_run) {
    std::vector<ProgramAnalysis> analyses;
    for (const auto& step : iter_execution_steps(steps))
        if (auto analysis = analysis_of(*step, client_may_run)) analyses.push_back(std::move(*analysis));
    return analyses;
}

// Running out of memory is a typed error, never a std::bad_alloc the caller must know of.
template <class Work>
auto with_memory_error(Work work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        throw JCLStructureError("Not enough memory to analyse the job's programs");
    }
}

}  // namespace

// One step, or a list of steps, is analysed without the job around it, which
// may run the FTP client: what the steps write is masked as FTP input.
std::optional<ProgramAnalysis> analyze_step(const Step& step) {
    return with_memory_error([&step] { return analysis_of(step, true); });
}

std::vector<ProgramAnalysis> analyze_steps(const StepList& steps) {
    return with_memory_error([&steps] { return analyses_of(steps, true); });
}

std::vector<ProgramAnalysis> analyze_job(const Job& job) {
    return with_memory_error([&job] {
        const bool client_may_run = detail::may_run_ftp_client(job);
        std::vector<ProgramAnalysis> analyses = analyses_of(job.steps, client_may_run);
        const auto mask = job._secrets_unread ? detail::secret_mask_of(job, client_may_run) : job._secret_mask;
        if (mask)
            for (auto& analysis : analyses) mask_texts(analysis, *mask);
        return analyses;
    });
}

// ---- helpers ------------------------------------------------------------------

std::string _program_or(const Step& step, std::string_view fallback) {
    if (step.program && !step.program->empty()) return *step.program;
    return std::string(fallback);
}

std::optional<std::string> _control_or_none(std::string control) {
    if (control.empty()) return std::nullopt;
    return control;
}

std::string _dataset_shown(const DDStatement& dd) {
    if (!dd.names_dataset_as_written()) return {};
    std::string shown = *dd.dataset_name;
    if (!dd.names_dataset()) shown += DATASET_HOLDS_SYMBOL;
    return shown;
}

std::string _dataset_shown(const Step& step, std::string_view dd_name) {
    const auto dd = step.get_dd(dd_name);
    return dd ? _dataset_shown(*dd) : std::string();
}

std::string _summary(std::string_view program, bool recognised, std::string_view detail, std::string_view otherwise) {
    std::string summary(program);
    summary += recognised ? ": " : " ";
    summary += recognised ? detail : otherwise;
    return summary;
}

ProgramAnalysis _control_analysis(const Step& step, std::string program, std::vector<std::string> notes,
                                  std::string_view detail, std::string control) {
    std::string summary = _summary(program, !notes.empty(), detail, "with no recognised control statements");
    return {.program = std::move(program),
            .step_name = _step_name(step),
            .summary = std::move(summary),
            .notes = std::move(notes),
            .raw_control = _control_or_none(std::move(control))};
}

std::string _counted_summary(std::string_view program, std::size_t count, std::string_view what,
                             std::string_view otherwise) {
    return _summary(program, count > 0, std::to_string(count) + " " + std::string(what), otherwise);
}

std::string _masked_summary(std::string_view program, std::size_t count, std::string_view what,
                            std::string_view otherwise, std::size_t masked_lines) {
    if (!masked_lines) return _counted_summary(program, count, what, otherwise);
    return std::string(program) + ": " + std::to_string(count) + " " + std::string(what) + ", " +
           std::to_string(masked_lines) + " line(s) masked";
}

std::vector<std::string_view> _text_after_each(std::string_view text, const std::vector<Match>& matches) {
    std::vector<std::string_view> segments;
    segments.reserve(matches.size());
    for (std::size_t i = 0; i < matches.size(); ++i) {
        const std::size_t end = i + 1 < matches.size() ? matches[i + 1].start() : text.size();
        segments.push_back(text.substr(matches[i].end(), end - matches[i].end()));
    }
    return segments;
}

void _note_if_found(std::vector<std::string>& notes, const Regex& re, std::string_view text, std::string_view note) {
    if (re.contains(text)) notes.emplace_back(note);
}

// ---- dataset events of the utility profiles -----------------------------------

namespace {

// The step's DD of that name when it names a dataset it allocates, else null.
std::shared_ptr<DDStatement> dataset_dd(const Step& step, std::string_view dd_name) {
    auto dd = step.get_dd(dd_name);
    if (!dd || !dd->names_dataset()) return nullptr;
    return dd;
}

}  // namespace

DatasetEvent _disp_event(const Step& step, const DDStatement& dd, std::string dd_name) {
    auto [status, normal, abnormal] = _parse_disp_tokens(dd.disposition);
    if (status.empty()) status = "NEW";
    std::string action = _action_from_disp(status);
    return DatasetEvent{.step_name = step.name,
                        .dd_name = std::move(dd_name),
                        .action = std::move(action),
                        .disp_status = std::move(status),
                        .disp_normal = std::move(normal),
                        .disp_abnormal = std::move(abnormal),
                        .line_number = dd.line_number};
}

std::optional<DatasetEvent> _dataset_event(const Step& step, std::string_view dd_name) {
    const auto dd = dataset_dd(step, dd_name);
    if (!dd) return std::nullopt;
    return _disp_event(step, *dd, std::string(dd_name));
}

DatasetEvent _sysin_event(const Step& step, std::string action, std::string status, std::string normal) {
    return DatasetEvent{.step_name = step.name,
                        .dd_name = "SYSIN",
                        .action = std::move(action),
                        .disp_status = std::move(status),
                        .disp_normal = std::move(normal),
                        .line_number = step.line_number};
}

ProgramAnalysis _catalog_command_analysis(std::string_view program, const Step& step, std::vector<DatasetEvent> events,
                                          std::vector<std::string> notes, std::string control) {
    std::string summary =
        _summary(program, !events.empty() || !notes.empty(),
                 std::to_string(events.size()) + " dataset mutations, " + std::to_string(notes.size()) + " commands",
                 "with no recognised commands");
    return {.program = std::string(program),
            .step_name = _step_name(step),
            .summary = std::move(summary),
            .dataset_events = std::move(events),
            .notes = std::move(notes),
            .raw_control = _control_or_none(std::move(control))};
}

bool _note_dataset(std::vector<std::string>& notes, const Step& step, std::string_view dd_name,
                   std::string_view prefix) {
    std::string dataset = _dataset_shown(step, dd_name);
    if (dataset.empty()) return false;
    notes.push_back(std::string(prefix) + dataset);
    return true;
}

}  // namespace tarnwick
