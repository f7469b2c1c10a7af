/*
 * Exercises Logger against the one handler that set_log_handler installs for the whole process.
 * LogCapture installs it for a scope, and the tests check level filtering, printf-style
 * formatting, long messages and removal. They depend on each other's cleanup: the first one
 * expects that no handler is left in place.
 */
#include "tarnwick/support/log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/log_capture.hpp"

namespace tarnwick {
namespace {

const Logger LOG("tarnwick.statement_reader");

TEST(Log, NothingIsEnabledWithoutAHandler) {
    for (LogLevel level : {LogLevel::DEBUG, LogLevel::INFO, LogLevel::WARNING}) EXPECT_FALSE(LOG.enabled(level));
    LOG.warning("dropped %d", 1);  // no handler: nothing to call, nothing formatted
}

TEST(Log, FormatsForTheHandlerAboveItsLevel) {
    testing::LogCapture capture(LogLevel::INFO);
    EXPECT_FALSE(LOG.enabled(LogLevel::DEBUG));
    EXPECT_TRUE(LOG.enabled(LogLevel::INFO));
    // Below the INFO minimum, so it is dropped; that is why two lines, not three, are expected.
    LOG.debug("parsed %d parameter(s) at line %d", 3, 12);
    LOG.info("parsed %d parameter(s) at line %d", 3, 12);
    LOG.log(LogLevel::WARNING, "member %s failed: %s", "PROCA", "bad");
    ASSERT_EQ(capture.lines().size(), 2u);
    EXPECT_EQ(capture.lines()[0].logger, "tarnwick.statement_reader");
    EXPECT_EQ(capture.lines()[0].level, LogLevel::INFO);
    EXPECT_EQ(capture.lines()[0].message, "parsed 3 parameter(s) at line 12");
    EXPECT_EQ(capture.messages("tarnwick.statement_reader", LogLevel::WARNING),
              std::vector<std::string>{"member PROCA failed: bad"});
}

TEST(Log, LongMessagesAreWhole) {
    testing::LogCapture capture;
    // With the angle brackets the message is 1,002 characters, and it must arrive without being
    // cut.
    const std::string long_text(1000, 'x');
    LOG.debug("<%s>", long_text.c_str());
    ASSERT_EQ(capture.lines().size(), 1u);
    EXPECT_EQ(capture.lines()[0].message, "<" + long_text + ">");
}

TEST(Log, RemovingTheHandlerDisablesEveryLevel) {
    {
        testing::LogCapture capture;
        EXPECT_TRUE(LOG.enabled(LogLevel::DEBUG));
    }
    EXPECT_FALSE(LOG.enabled(LogLevel::WARNING));
}

TEST(Log, HandlerSwappedWhileOtherThreadsLog) {
    // The count is not checked, since it depends on how the threads are scheduled; the test is
    // about swapping handlers during calls.
    std::atomic<int> calls{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    for (int t = 0; t < 3; ++t)
        loggers.emplace_back([&stop] {
            while (!stop) LOG.debug("tick %d", 1);
        });
    for (int i = 0; i < 200; ++i) {
        set_log_handler([&calls](std::string_view, LogLevel, std::string_view) { ++calls; });
        // The last round also ends here, so no handler refers to `calls` once the test returns.
        set_log_handler({});
    }
    // The loggers loop until they see this, so joining first would wait forever.
    stop = true;
    for (auto& t : loggers) t.join();
    EXPECT_FALSE(LOG.enabled(LogLevel::DEBUG));
}

}  // namespace
}  // namespace tarnwick
