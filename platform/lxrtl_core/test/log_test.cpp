/*
 * Tests the path of a log message from the static log call through the global logger to its sinks,
 * and then the two ready-made sinks. A recording sink keeps what arrives, so the tests can compare
 * severities and texts after logging. The fixture installs its logger as the global one for a
 * single test and takes it out again, since that pointer is shared by the whole process. Sinks are
 * handed over by address and must outlive the logging that reaches them.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "lx/log.h"

namespace {

// Has no lock of its own. The test with several threads therefore relies on the logger to pass
// messages to a sink one at a time; unsynchronized push_back calls would corrupt the vectors.
class RecordingSink : public lx::log::Sink {
public:
    void write(const lx::log::Message& message) override
    {
        severities.push_back(message.severity());
        texts.push_back(message.text());
        fulls.push_back(message.full());
    }
    std::vector<int> severities;
    std::vector<std::string> texts;
    std::vector<std::string> fulls;
};

class GlobalLogger : public ::testing::Test {
protected:
    void SetUp() override { lx::log::Logger::setTheGlobal(&logger); }
    // Runs before the logger member is destroyed, so the global pointer does not refer to a dead
    // logger between tests.
    void TearDown() override { lx::log::Logger::setTheGlobal(nullptr); }
    lx::log::Logger logger;
};

}  // namespace

TEST_F(GlobalLogger, SinksReceiveMessagesAtOrAboveTheirMinimum)
{
    RecordingSink all, warnings;
    warnings.setMinSeverity(lx::log::kWarning);
    logger.addSink(&all);
    logger.addSink(&warnings);
    logger.addSink(&all);  // added once only
    for (int severity = 1; severity <= 6; ++severity)
        lx::log::Logger::log(severity, ("message " + std::to_string(severity)).c_str());
    // The sink was added twice, so a logger that kept both entries would show each severity
    // doubled here.
    EXPECT_EQ(all.severities, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // The minimum is inclusive: kWarning is severity 4, and 4 itself gets through.
    EXPECT_EQ(warnings.severities, (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(warnings.texts.front(), "message 4");
    logger.removeSink(&all);
    lx::log::Logger::log(5, "after removal");
    // Still the six messages from the loop, so the removed sink received nothing more and the one
    // removal was enough despite the second addSink.
    EXPECT_EQ(all.texts.size(), 6u);
    EXPECT_EQ(warnings.texts.back(), "after removal");
}

TEST_F(GlobalLogger, FullTextCarriesTimeSeverityAndText)
{
    RecordingSink sink;
    logger.addSink(&sink);
    lx::log::logf(lx::log::kError, "value %s of %s", 3, "x");
    ASSERT_EQ(sink.fulls.size(), 1u);
    const std::string& full = sink.fulls[0];
    // "YYYY-MM-DD hh:mm:ss.mmm ERROR value 3 of x"
    ASSERT_GE(full.size(), 24u);
    EXPECT_EQ(full[4], '-');
    EXPECT_EQ(full[10], ' ');
    EXPECT_EQ(full[19], '.');
    // Date, blank and time with milliseconds take 10 + 1 + 12 = 23 characters, so the severity
    // name with its leading blank starts at index 23. The fixed positions are checked because the
    // time itself changes.
    EXPECT_EQ(full.substr(23), " ERROR value 3 of x");
}

TEST_F(GlobalLogger, ConcurrentLoggingLosesNothing)
{
    RecordingSink sink;
    logger.addSink(&sink);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 500; ++i) lx::log::Logger::log(3, "m");
        });
    for (auto& t : threads) t.join();
    // 8 threads with 500 messages each make 4000; a lost or doubled message changes the count.
    EXPECT_EQ(sink.texts.size(), 4000u);
}

// The logger's destructor clears the global pointer when it refers to that logger, so logging
// after its end finds no logger and drops the message.
TEST(Logger, DestroyedGlobalIsForgotten)
{
    {
        lx::log::Logger temporary;
        lx::log::Logger::setTheGlobal(&temporary);
        EXPECT_EQ(lx::log::Logger::theGlobal(), &temporary);
    }
    EXPECT_EQ(lx::log::Logger::theGlobal(), nullptr);
    lx::log::Logger::log(2, "no logger: dropped, no crash");
}

TEST(LogSinkPrintf, WritesFullTextAndLineFeedToStdout)
{
    lx::log::Logger logger;
    lx::LogSinkPrintf sink;
    logger.addSink(&sink);
    testing::internal::CaptureStdout();
    // Writes through the logger object itself, so no global logger is needed here.
    logger.write(3, "to stdout");
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_GE(out.size(), 10u);
    // The expected ending, line feed included, is 15 characters long; the time in front of it
    // varies and is left out. Severity 3 is printed as INFO.
    EXPECT_EQ(out.substr(out.size() - 15), "INFO to stdout\n");
}

TEST(LogSinkWindowsDebug, SilentWithoutADebugger)
{
    lx::LogSinkWindowsDebug sink;
    // Under a debugger the sink is expected to write, so the check for silence would not apply.
    if (sink.attached()) GTEST_SKIP() << "running under a debugger";
    testing::internal::CaptureStderr();
    sink.write(lx::log::Message(5, "hidden"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}
