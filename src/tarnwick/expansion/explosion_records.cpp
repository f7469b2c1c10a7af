// Audit records of an expansion: their timestamps, JSON and display forms.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "tarnwick/expansion/explosion.hpp"
#include "tarnwick/support/repr.hpp"

namespace tarnwick {
namespace {


void append_json_string(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
                    out += escape;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

void append_json_list(std::string& out, const std::vector<std::string>& items) {
    out += '[';
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        append_json_string(out, items[i]);
    }
    out += ']';
}

std::string repr_value(const ParamValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return repr(*text);
    if (const auto* items = std::get_if<std::vector<std::string>>(&value)) return repr(*items);
    return repr(std::get<bool>(value));
}

std::string repr_params(const ParamMap& parameters) {
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : parameters) {
        if (!first) out += ", ";
        first = false;
        out += repr(key) + ": " + repr_value(value);
    }
    return out + "}";
}

}  // namespace

namespace detail {

LocalTimestamp local_now() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds_now = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds_now, &local);
    return LocalTimestamp{floor<microseconds>(now.time_since_epoch()) + seconds(local.tm_gmtoff)};
}

}  // namespace detail

std::string iso_timestamp(LocalTimestamp timestamp) {
    using namespace std::chrono;
    const auto day = floor<days>(timestamp);
    const year_month_day date{day};
    const hh_mm_ss time{timestamp - day};
    char buffer[48];
    int n = std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
                          static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                          static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                          static_cast<int>(time.seconds().count()));
    std::string out(buffer, static_cast<std::size_t>(n));
    if (const auto micros = time.subseconds().count(); micros != 0) {
        std::snprintf(buffer, sizeof buffer, ".%06lld", static_cast<long long>(micros));
        out += buffer;
    }
    return out;
}

std::string to_json(const ExplosionRecord& record) {
    std::string out = "{\"step_name\": ";
    append_json_string(out, record.step_name);
    out += ", \"proc_name\": ";
    append_json_string(out, record.proc_name);
    out += ", \"parameters\": {";
    bool first = true;
    for (const auto& [key, value] : record.parameters) {
        if (!first) out += ", ";
        first = false;
        append_json_string(out, key);
        out += ": ";
        if (const auto* text = std::get_if<std::string>(&value))
            append_json_string(out, *text);
        else if (const auto* items = std::get_if<std::vector<std::string>>(&value))
            append_json_list(out, *items);
        else
            out += std::get<bool>(value) ? "true" : "false";
    }
    out += "}, \"depth\": " + std::to_string(record.depth) + ", \"timestamp\": ";
    append_json_string(out, iso_timestamp(record.timestamp));
    out += ", \"expanded_steps\": ";
    append_json_list(out, record.expanded_steps);
    return out + "}";
}

std::string to_string(const ExplosionRecord& record) {
    return "ExplosionRecord(step_name=" + repr(record.step_name) + ", proc_name=" + repr(record.proc_name) +
           ", parameters=" + repr_params(record.parameters) + ", depth=" + std::to_string(record.depth) +
           ", timestamp=" + iso_timestamp(record.timestamp) + ", expanded_steps=" + repr(record.expanded_steps) + ")";
}

std::string to_string(const ProcExpansionInfo& info) {
    std::string lines = "[";
    for (std::size_t i = 0; i < info.source_line_numbers.size(); ++i) {
        if (i) lines += ", ";
        lines += std::to_string(info.source_line_numbers[i]);
    }
    lines += "]";
    return "ProcExpansionInfo(original_statement=" + repr(info.original_statement) +
           ", proc_definition=" + repr(info.proc_definition) +
           ", resolved_parameters=" + repr_params(info.resolved_parameters) + ", source_line_numbers=" + lines +
           ", expanded_step_names=" + repr(info.expanded_step_names) + ")";
}

}  // namespace tarnwick
