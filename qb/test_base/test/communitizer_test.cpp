/*
 * Checks how a Communitizer around the fixture host ties a test's init and run to a begin and an
 * end notice. Each test builds a configured object, tells the notice host what to accept or
 * refuse, and then compares the result JSON with the requests and notices the host recorded. The
 * CommunitizerNet fixture sets the network services up before each body, while the one plain TEST
 * shuts them down to reach the uninitialised path. The last test leaves the wrapper out and hands
 * large result texts straight to the services.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "lx/testing/log_capture.h"
#include "qb/communitizer.h"
#include "qb/testing/notice_host.h"
#include "qb/testing/temp_folder.h"
#include "test_base_support.h"
#include "webgate/services.h"

using lx::testing::LogCapture;
using qb::testing::jsonStringContent;
using qb::testing::NetworkServicesScope;
using testbase::fixtureDescriptor;
using testbase::readGroup;
using Raw = std::vector<std::pair<std::string, lx::JsonValue>>;
using Test = Communitizer<fixture::FixtureHost>;

namespace {

constexpr int kRefused = 2048;  // any status but 0 is a failure

// Only the descriptor is set here. init and run stay with the caller, so a test can look at the
// host or change it between the two.
std::unique_ptr<Test> configured(const Raw& raw)
{
    auto test = std::make_unique<Test>();
    test->setConfig(fixtureDescriptor(raw).toJsonString(false));
    return test;
}

// The notices the host logged, in order: each line's "event" and its descriptor or result.
std::vector<std::pair<std::string, std::string>> loggedNotices(const std::string& log)
{
    std::vector<std::pair<std::string, std::string>> notices;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        lx::JsonValue notice;
        lx::Result result;
        // A line that does not parse fails the test and prints itself, but the loop goes on, so
        // later notices are still collected.
        EXPECT_TRUE(notice.fromString(line, result)) << line;
        const char* payload = notice["event"].str() == "begin" ? "descriptor" : "result";
        // The payload is written out again without formatting, the same form compact() gives, so
        // the two can be compared as plain strings.
        notices.emplace_back(notice["event"].str(), notice[payload].toString(false));
    }
    return notices;
}

// A JSON text as the host logs it.
std::string compact(const std::string& json)
{
    lx::JsonValue value;
    lx::Result result;
    EXPECT_TRUE(value.fromString(json, result)) << json;
    return value.toString(false);
}

// The member order matters: the services take the folder's path and the host reference comes from
// the services. Destruction runs the other way, so the folder outlives the services that use it.
class CommunitizerNet : public ::testing::Test {
protected:
    qb::testing::TempFolder data{"qb communitizer"};
    NetworkServicesScope services{data.path()};
    qb::testing::NoticeHost& host = services.host();
};

}  // namespace

TEST(Communitizer, ServicesNotInitialisedFailBeforeTheTestBase)
{
    // The services are one shared instance, so whatever an earlier test left running is shut down
    // first. The assertion stops the test if that did not work, as the rest would then prove
    // nothing.
    webgate::Services::instance().shutdown();
    ASSERT_FALSE(webgate::Services::instance().initialized());
    LogCapture log;
    auto test = configured({});
    EXPECT_FALSE(test->init());
    EXPECT_EQ(log.count("fixture: appInitialize"), 0);
    EXPECT_EQ(log.count("TestBaseQB::init"), 0);
    const tfw::ResultGroup g = readGroup(test->resultJson());
    // Even a failure this early must yield a complete group: one result, under the test's own id,
    // with a status and a reason.
    ASSERT_EQ(g.results().size(), 1u);
    EXPECT_EQ(g.results()[0].testId(), "qb_fixture");
    EXPECT_EQ(g.results()[0].status(), tfw::Result::FAILED);
    EXPECT_EQ(g.results()[0].errorString(), "NETWORK_ERROR");
}

TEST_F(CommunitizerNet, CompleteRunSendsTheDescriptorThenTheResult)
{
    auto test = configured({{"fixture_iterations", 3}});
    ASSERT_TRUE(test->init());
    // Looking between init and run pins the order: the begin notice belongs to init, and no end
    // notice may exist yet.
    ASSERT_EQ(host.requests(NetworkServicesScope::kTestBegin).size(), 1u);
    EXPECT_TRUE(host.requests(NetworkServicesScope::kTestEnd).empty());
    EXPECT_NE(host.requests(NetworkServicesScope::kTestBegin)[0].body.find(jsonStringContent(test->config())),
              std::string::npos);

    // The capture starts after init, so the matched line can only come from run.
    LogCapture log;
    test->run();
    EXPECT_TRUE(log.contains(3, "COMMUNITIZER POST RUN"));
    const auto ends = host.requests(NetworkServicesScope::kTestEnd);
    ASSERT_EQ(ends.size(), 1u);
    // The end notice must carry the same text resultJson() returns after the run, so the result
    // may not change once it is sent.
    EXPECT_NE(ends[0].body.find(jsonStringContent(test->resultJson())), std::string::npos);
    EXPECT_EQ(readGroup(test->resultJson()).results()[0].status(), tfw::Result::OK);
    // the host itself took both notices
    const decltype(loggedNotices("")) expected = {{"begin", compact(test->config())},
                                                  {"end", compact(test->resultJson())}};
    EXPECT_EQ(loggedNotices(host.noticeLog()), expected);
}

TEST_F(CommunitizerNet, RefusedBeginSkipsTheTestBaseAndTheEnd)
{
    // The answer has to be set before init, because init is what sends the begin notice.
    host.answer(NetworkServicesScope::kTestBegin, kRefused);
    LogCapture log;
    auto test = configured({});
    EXPECT_FALSE(test->init());
    EXPECT_EQ(log.count("TestBaseQB::init"), 0);
    // A begin that was not accepted has no matching end: init gives up without sending one.
    EXPECT_TRUE(host.requests(NetworkServicesScope::kTestEnd).empty());
    EXPECT_EQ(readGroup(test->resultJson()).results()[0].errorString(), "NETWORK_ERROR");
    EXPECT_TRUE(loggedNotices(host.noticeLog()).empty());
}

TEST_F(CommunitizerNet, FailedInitIsReportedAndKeepsItsReason)
{
    LogCapture log;
    auto test = configured({{"fixture_app_init", "fail"}});
    EXPECT_FALSE(test->init());
    EXPECT_TRUE(log.contains(3, "COMMUNITIZER POST INIT"));
    const auto ends = host.requests(NetworkServicesScope::kTestEnd);
    // run is not called here, so this end notice comes from init itself once the begin was
    // accepted and the set-up failed.
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_NE(ends[0].body.find(jsonStringContent(test->resultJson())), std::string::npos);
    EXPECT_EQ(readGroup(test->resultJson()).results()[0].errorString(), "appInit: ");
}

TEST_F(CommunitizerNet, RefusedEndAfterAFailedInitReplacesTheReason)
{
    // The begin is still accepted, so init gets as far as the failing environment hook. The
    // refused end then overwrites that hook's reason, whereas an accepted end leaves the reason
    // alone, as the test above shows.
    host.answer(NetworkServicesScope::kTestEnd, kRefused);
    auto test = configured({{"fixture_env", "fail"}});
    EXPECT_FALSE(test->init());
    EXPECT_EQ(readGroup(test->resultJson()).results()[0].errorString(), "NETWORK_ERROR");
}

TEST_F(CommunitizerNet, RefusedEndFailsAMeasuredRunButKeepsItsRecord)
{
    host.answer(NetworkServicesScope::kTestEnd, kRefused);
    auto test = configured({{"fixture_iterations", 4}, {"collectInterval", 60000}});
    ASSERT_TRUE(test->init());
    test->run();
    const tfw::ResultGroup g = readGroup(test->resultJson());
    EXPECT_EQ(g.results()[0].status(), tfw::Result::FAILED);
    EXPECT_EQ(g.results()[0].errorString(), "NETWORK_ERROR");
    // The refusal resets the score to -1 but leaves the measurements: all 4 iterations and the
    // charts are still there. The chart count does not follow the iterations; the plug-in test
    // gets four charts from five.
    EXPECT_EQ(g.results()[0].score(), -1.0);
    EXPECT_EQ(g.results()[0].computeResult().iterationCount(), 4);
    EXPECT_EQ(g.charts().size(), 4u);
}

TEST_F(CommunitizerNet, ServicesGoneBeforeTheEndFailTheRunWithoutACall)
{
    auto test = configured({{"fixture_iterations", 2}});
    ASSERT_TRUE(test->init());
    // Shutting down after a good init leaves a begin without an end. run must notice this itself
    // and fail, and no end request may reach the host.
    webgate::Services::instance().shutdown();
    test->run();
    EXPECT_TRUE(host.requests(NetworkServicesScope::kTestEnd).empty());
    EXPECT_EQ(readGroup(test->resultJson()).results()[0].errorString(), "NETWORK_ERROR");
}

namespace {

// The result of a run whose charts hold `samples` readings of `series` series each, as the
// sampler makes them over a long run.
tfw::ResultGroup longRunResult(std::size_t series, std::size_t samples)
{
    tfw::ResultGroup group;
    tfw::Result result;
    result.setTestId("qb_fixture");
    result.setStatus(tfw::Result::OK);
    result.setScore(12.5);
    group.addResult(result);
    tfw::Chart chart;
    chart.setChartId("frequency");
    // The domain steps by 200.25 a sample, so 900 samples end at 899 * 200.25 = 180024.75, three
    // minutes in milliseconds, and 18000 samples end at about an hour.
    for (std::size_t s = 0; s < samples; ++s) chart.domain().values().push_back(200.25 * double(s));
    for (std::size_t i = 0; i < series; ++i) {
        chart.values().emplace_back();
        chart.values().back().setName("CPU" + std::to_string(i));
        for (std::size_t s = 0; s < samples; ++s) chart.values().back().values().push_back(2400.5 + double(s % 7));
    }
    group.charts().push_back(chart);
    return group;
}

}  // namespace

// A run's charts grow with its length: the end notice of any run gets through, whole while it
// fits a notice, else without its charts but with its results.
TEST_F(CommunitizerNet, TheEndNoticeOfALongRunGetsThrough)
{
    struct Case {
        const char* name;
        std::size_t samples;
        bool whole;
    };
    const Case cases[] = {
        {"three minutes' samples of 16 clocks", 900, true},
        {"ten minutes' samples", 3000, true},
        {"an hour's samples", 18000, false},
    };
    for (const Case& c : cases) {
        const std::string text = longRunResult(17, c.samples).toJsonString(false);
        // Even the shortest case must exceed 64 KiB, or the loop would not exercise large notices
        // at all.
        ASSERT_GT(text.size(), 64u * 1024) << c.name;
        // The host keeps its requests from one case to the next, so the check is for one more than
        // before, not for a fixed number.
        const std::size_t before = host.requests(NetworkServicesScope::kTestEnd).size();
        const webgate::Status status = webgate::Services::instance().endTest(text);
        EXPECT_TRUE(status.good()) << c.name << ": " << status.toString();
        ASSERT_EQ(host.requests(NetworkServicesScope::kTestEnd).size(), before + 1) << c.name;
        const auto notices = loggedNotices(host.noticeLog());
        ASSERT_FALSE(notices.empty()) << c.name;
        // The newest notice is the last one logged. Its results must survive in each case; only
        // the charts may be dropped.
        const tfw::ResultGroup logged = readGroup(notices.back().second);
        ASSERT_EQ(logged.results().size(), 1u) << c.name;
        EXPECT_EQ(logged.results()[0].score(), 12.5) << c.name;
        if (c.whole)
            EXPECT_EQ(notices.back().second, compact(text)) << c.name;
        else
            EXPECT_TRUE(logged.charts().empty()) << c.name;
    }
}
