#pragma once
// Captures the library's log lines for the life of the object.
#include <string>
#include <vector>

#include "tarnwick/support/log.hpp"

namespace tarnwick::testing {

struct LogLine {
    std::string logger;
    LogLevel level;
    std::string message;
};

class LogCapture {
public:
    explicit LogCapture(LogLevel min_level = LogLevel::DEBUG);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<LogLine>& lines() const { return lines_; }
    // The messages of one logger at one level, in order.
    std::vector<std::string> messages(const std::string& logger, LogLevel level) const;
    bool contains(const std::string& message) const;

private:
    std::vector<LogLine> lines_;
};

}  // namespace tarnwick::testing
