#pragma once
// Named loggers ("tarnwick.<module>") with levels. Messages are formatted
// printf-style only when a handler is installed and the level is enabled, so
// logging costs nothing otherwise. The library installs no handler.
#include <atomic>
#include <cstdarg>
#include <functional>
#include <string>
#include <string_view>

namespace tarnwick {

enum class LogLevel { DEBUG = 10, INFO = 20, WARNING = 30 };

// Receives the logger name, the level and the formatted message.
using LogHandler = std::function<void(std::string_view logger, LogLevel level, std::string_view message)>;

// Installs the process-wide handler (an empty function removes it) and the
// lowest level passed to it. Safe while other threads log: each message goes
// to the handler installed when it was logged, which may thus still be called
// (on another thread) just after it was replaced. The handler may be called
// from several threads at once.
void set_log_handler(LogHandler handler, LogLevel min_level = LogLevel::DEBUG);

class Logger {
public:
    explicit constexpr Logger(const char* name) : name_(name) {}
    const char* name() const { return name_; }
    bool enabled(LogLevel level) const;
    void debug(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    void info(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    void warning(const char* fmt, ...) const __attribute__((format(printf, 2, 3)));
    void log(LogLevel level, const char* fmt, ...) const __attribute__((format(printf, 3, 4)));

private:
    void vlog(LogLevel level, const char* fmt, va_list args) const;
    const char* name_;
};

}  // namespace tarnwick
