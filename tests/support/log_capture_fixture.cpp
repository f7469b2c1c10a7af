/*
 * Registers a handler that copies log lines into a vector, which the query methods then search in
 * order of arrival.
 */
#include "support/log_capture.hpp"

namespace tarnwick::testing {

LogCapture::LogCapture(LogLevel min_level) {
    // The handler keeps `this`, so it must be removed before the object goes.
    set_log_handler(
        [this](std::string_view logger, LogLevel level, std::string_view message) {
            lines_.push_back({std::string(logger), level, std::string(message)});
        },
        min_level);
}

// Clears the handler without restoring an earlier one, so captures cannot be nested.
LogCapture::~LogCapture() { set_log_handler({}); }

std::vector<std::string> LogCapture::messages(const std::string& logger, LogLevel level) const {
    std::vector<std::string> out;
    for (const auto& line : lines_)
        if (line.logger == logger && line.level == level) out.push_back(line.message);
    return out;
}

bool LogCapture::contains(const std::string& message) const {
    for (const auto& line : lines_)
        if (line.message == message) return true;
    return false;
}

}  // namespace tarnwick::testing
