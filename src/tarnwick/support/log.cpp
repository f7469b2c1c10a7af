/*
 * Delivers printf-style messages to one process-wide handler. The variadic methods test an atomic
 * level first, then hand their arguments to vlog, which fetches the handler under a mutex, formats
 * the text and makes the call. Level and handler are read separately, so a message that passes the
 * level test can still find no handler.
 */
#include "tarnwick/support/log.hpp"

#include <climits>
#include <cstdio>
#include <memory>
#include <mutex>

namespace tarnwick {
namespace {

constexpr int DISABLED = INT_MAX;

// The lowest enabled level, DISABLED while no handler is installed: the one
// value Logger::enabled reads, so a disabled logger costs one atomic load.
std::atomic<int> g_min_level{DISABLED};

std::mutex& handler_mutex() {
    static std::mutex m;
    return m;
}

// Returns a reference to shared state, so callers must hold handler_mutex() while using it.
std::shared_ptr<const LogHandler>& handler_slot() {
    static std::shared_ptr<const LogHandler> handler;
    return handler;
}

std::shared_ptr<const LogHandler> current_handler() {
    std::lock_guard lock(handler_mutex());
    return handler_slot();
}

std::string format_message(const char* fmt, va_list args) {
    char buffer[256];
    va_list copy;
    va_copy(copy, args);
    // Works on a copy because a va_list cannot be reused after vsnprintf, and a long message needs
    // a second pass. A result of 255 characters fits with its terminator; 256 takes that pass.
    const int needed = std::vsnprintf(buffer, sizeof buffer, fmt, copy);
    va_end(copy);
    if (needed < 0) return fmt;  // a format the C library refused: keep the raw text
    if (static_cast<std::size_t>(needed) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(needed));
    std::string out(static_cast<std::size_t>(needed), '\0');
    std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    return out;
}

}  // namespace

void set_log_handler(LogHandler handler, LogLevel min_level) {
    std::lock_guard lock(handler_mutex());
    if (!handler) {
        g_min_level.store(DISABLED, std::memory_order_relaxed);
        handler_slot().reset();
        return;
    }
    handler_slot() = std::make_shared<const LogHandler>(std::move(handler));
    g_min_level.store(static_cast<int>(min_level), std::memory_order_relaxed);
}

bool Logger::enabled(LogLevel level) const {
    return static_cast<int>(level) >= g_min_level.load(std::memory_order_relaxed);
}

void Logger::vlog(LogLevel level, const char* fmt, va_list args) const {
    // The shared_ptr copy keeps the handler alive if another thread replaces it during the call.
    // The lock is already released, so a handler may itself log without deadlock.
    const auto handler = current_handler();
    if (!handler) return;  // removed since enabled() was asked
    const std::string message = format_message(fmt, args);
    (*handler)(name_, level, message);
}

// A macro because va_start must run in the variadic function itself; its return leaves that
// method. The catch ensures va_end also runs when formatting or the handler throws.
#define TARNWICK_LOG_AT(level)             \
    do {                                   \
        if (!enabled(level)) return;       \
        va_list args;                      \
        va_start(args, fmt);               \
        try {                              \
            vlog(level, fmt, args);        \
        } catch (...) {                    \
            va_end(args);                  \
            throw;                         \
        }                                  \
        va_end(args);                      \
    } while (0)

void Logger::debug(const char* fmt, ...) const { TARNWICK_LOG_AT(LogLevel::DEBUG); }
void Logger::info(const char* fmt, ...) const { TARNWICK_LOG_AT(LogLevel::INFO); }
void Logger::warning(const char* fmt, ...) const { TARNWICK_LOG_AT(LogLevel::WARNING); }
void Logger::log(LogLevel level, const char* fmt, ...) const { TARNWICK_LOG_AT(level); }

#undef TARNWICK_LOG_AT

}  // namespace tarnwick
