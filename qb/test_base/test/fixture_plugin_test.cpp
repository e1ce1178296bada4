/*
 * Runs the fixture test as a plug-in through PluginHarness and checks what the program gets back:
 * results, charts, log lines, notices and frame counts. Each test starts from fixtureDescriptor(),
 * passes raw settings that steer the fixture's behaviour, and reads the returned group. Further
 * tests cancel runs from another thread or after a set frame, store a group in the results
 * database and read it back, and compare a dumped frame with its source picture pixel by pixel.
 * Harness settings last from run to run within a test, but each test gets a new harness.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "database/data_gateway.h"
#include "qb/image_files.h"
#include "qb/resources.h"
#include "lx/testing/dynamic_symbols.h"
#include "lx/testing/log_capture.h"
#include "qb/testing/plugin_harness.h"
#include "qb/testing/temp_folder.h"

using lx::testing::LogCapture;
using qb::testing::NetworkServicesScope;
using qb::testing::PluginHarness;
using qb::testing::RawConfig;

namespace {

// A built-in descriptor turned to the fixture plug-in: its environment and graphics
// request are the program's own.
tfw::Descriptor fixtureDescriptor()
{
    tfw::Descriptor d = PluginHarness::builtinDescriptor("cl_swell");
    d.setTestId("qb_fixture");
    // The factory name and the exported symbol belong together: qb_fixture here goes with
    // create_test_qb_fixture, the one symbol the export test accepts.
    d.setFactoryMethod("qb_fixture");
    d.setPreloadLibs({"qb_fixture"});
    return d;
}

class FixturePlugin : public ::testing::Test {
protected:
    PluginHarness harness{FIXTURE_PLUGIN_DIR};
};

// at() throws on an empty group instead of reading past its end. The reference points into the
// group, so the group must be kept in a variable while the result is used.
const tfw::Result& first(const tfw::ResultGroup& g) { return g.results().at(0); }

qb::Image readPNG(const std::string& path)
{
    qb::Resources& resources = qb::Resources::instance();
    const std::string previous = resources.readPath();
    // The read path is shared by the whole process. It is emptied so that the given full path is
    // used as it stands, then put back for whatever loads resources next.
    resources.setReadPath("");
    qb::Image image = qb::loadPNG(path, false);
    resources.setReadPath(previous);
    return image;
}

}  // namespace

TEST_F(FixturePlugin, ExportsOnlyItsFactory)
{
    // Comparing whole sets catches both a missing factory and an extra symbol that leaks out of
    // the plug-in.
    EXPECT_EQ(lx::testing::dynamicExports(harness.pluginFile("qb_fixture")),
              std::set<std::string>{"create_test_qb_fixture"});
}

TEST_F(FixturePlugin, RunsEndToEndAndIsStoredByTheResultsDatabase)
{
    LogCapture log;  // the plug-in logs through the program's logger
    const tfw::ResultGroup group = harness.run(fixtureDescriptor(), {{"fixture_iterations", 5}, {"collectInterval", 1}});

    ASSERT_EQ(group.results().size(), 1u);
    const tfw::Result& r = first(group);
    EXPECT_EQ(r.status(), tfw::Result::OK) << r.errorString();
    EXPECT_EQ(r.testId(), "qb_fixture");
    EXPECT_EQ(r.unit(), "Fixtures/s");
    EXPECT_EQ(r.computeResult().iterationCount(), 5);
    EXPECT_GT(r.score(), 0.0);
    ASSERT_EQ(group.charts().size(), 4u);
    EXPECT_EQ(group.charts()[0].chartId(), "compute time (msecs)");
    // The compute-time chart holds one value for each frame, hence five values for five
    // iterations.
    EXPECT_EQ(group.charts()[0].values()[0].values().size(), 5u);
    EXPECT_EQ(harness.frames(), 5);

    // The hooks in the program's order, and the read path the descriptor was given.
    EXPECT_EQ(log.linesContaining("fixture: "),
              (std::vector<std::string>{"3 fixture: envInitialize", "3 fixture: appInitialize", "3 fixture: appRun",
                                        "3 fixture: appTerminate", "3 fixture: envTerminate"}));
    EXPECT_EQ(harness.lastDescriptor().environment().readPath(), PluginHarness::stageFolder() + "/data/data/qb/");
    EXPECT_EQ(harness.noticeHost().requests(NetworkServicesScope::kTestBegin).size(), 1u);
    EXPECT_EQ(harness.noticeHost().requests(NetworkServicesScope::kTestEnd).size(), 1u);

    // The service's database code stores the group as it does after every test.
    qb::testing::TempFolder data{"qb fixture results"};
    bsvc::DataGateway gateway;
    gateway.open(data.path());
    bsvc::Session session;
    session.id = 1700000000000;
    session.configurationName = "fixture configuration";
    // The session is stored first, since the result is then stored under it and read back by its
    // id.
    gateway.storeSession(session);
    // The configuration name is set on a copy, which leaves the original group unchanged for the
    // comparisons below.
    tfw::ResultGroup stored = group;
    stored.setConfiguration(session.configurationName);
    gateway.storeResult(session, stored);
    const std::vector<tfw::ResultGroup> back = gateway.getResultsForSession(session.id);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(first(back[0]).resultId(), "qb_fixture");
    EXPECT_EQ(first(back[0]).score(), r.score());
    EXPECT_EQ(back[0].charts().size(), 4u);
    // Comparing the JSON text covers the whole chart, so a value lost or rounded in storage would
    // show.
    EXPECT_EQ(back[0].charts()[0].toJsonString(), group.charts()[0].toJsonString());
}

TEST_F(FixturePlugin, CancelFromAnotherThreadEndsTheLoop)
{
    // harness.run blocks this thread until the test ends, so the cancel has to come from a second
    // one. It waits for three frames to make sure the loop is really running.
    std::thread canceller([&] {
        if (harness.waitForFrames(3)) harness.cancel();
    });
    const tfw::ResultGroup group = harness.run(fixtureDescriptor(), {{"fixture_run", "until_cancelled"}});
    canceller.join();
    EXPECT_EQ(first(group).status(), tfw::Result::CANCELLED);
    EXPECT_EQ(first(group).errorString(), "Test cancelled");
    // More than three frames are allowed, because the loop can draw again before the cancel
    // reaches it.
    EXPECT_GE(harness.frames(), 3);
}

// The harness's cancel after the n-th frame: the fixture's loop polls the cancel before each
// frame and otherwise ends after its iterations, far more than the cancels wait for.
class CancelAfterFrame : public FixturePlugin {
protected:
    static constexpr int kIterations = 1000;

    // A run of the long loop; the frames the observer saw.
    tfw::Result runLong(std::vector<int>& seen)
    {
        // The observer holds a reference to the caller's vector. It is removed right after the
        // run, so the harness never calls into a vector that has gone.
        harness.setFrameObserver([&seen](int frame) { seen.push_back(frame); });
        const tfw::ResultGroup group = harness.run(fixtureDescriptor(), {{"fixture_iterations", kIterations}});
        harness.setFrameObserver({});
        EXPECT_FALSE(group.results().empty());
        // An empty group has already failed the expectation above; a default result lets the
        // caller finish its checks instead of throwing from at(). The result is returned by value
        // because the group is local.
        return group.results().empty() ? tfw::Result() : first(group);
    }
};

TEST_F(CancelAfterFrame, EndsTheRunAfterThatFrameInEveryRunUntilReset)
{
    // Set once, outside the loop: the second round shows that the setting stays in force after a
    // run it has cancelled.
    harness.setCancelAfterFrame(3);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<int> seen;
        const tfw::Result r = runLong(seen);
        EXPECT_EQ(r.status(), tfw::Result::CANCELLED);
        EXPECT_EQ(r.errorString(), "Test cancelled");
        // Frame numbers start at 1 and start over with each run, so both rounds must see exactly
        // 1, 2, 3.
        EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(harness.frames(), 3);
    }

    // Zero turns the cancel off, and the same loop now runs through all its 1000 iterations.
    harness.setCancelAfterFrame(0);
    std::vector<int> seen;
    EXPECT_EQ(runLong(seen).status(), tfw::Result::OK);
    EXPECT_EQ(seen.size(), std::size_t(kIterations));
    EXPECT_EQ(harness.frames(), kIterations);
}

TEST_F(CancelAfterFrame, OnTheFirstFrameTheRunDrawsOnlyIt)
{
    harness.setCancelAfterFrame(1);
    std::vector<int> seen;
    const tfw::Result r = runLong(seen);
    EXPECT_EQ(r.status(), tfw::Result::CANCELLED);
    // The lowest possible setting: the first frame is still completed, and no second one begins.
    EXPECT_EQ(seen, std::vector<int>{1});
    EXPECT_EQ(harness.frames(), 1);
}

TEST_F(FixturePlugin, ErrorPathsReachTheProgram)
{
    struct Case {
        const char* name;
        RawConfig raw;
        const char* errorString;
    };
    // A standard exception's own text becomes the error string. Something else thrown has no text
    // to pass on, so a fixed sentence is reported instead.
    const Case cases[] = {
        {"set-up fails", {{"fixture_app_init", "fail"}}, "appInit: "},
        {"environment key", {{"fixture_env", "fail"}}, "FIXTURE_ENV_FAILED"},
        {"run throws", {{"fixture_run", "throw"}}, "fixture run broke"},
        {"non-standard throw in set-up", {{"fixture_app_init", "throw_other"}}, "Test has thrown exception."},
    };
    // The cases share one harness, so each failed run must also leave it able to start the next
    // one.
    for (const Case& c : cases) {
        const tfw::ResultGroup group = harness.run(fixtureDescriptor(), c.raw);
        EXPECT_EQ(first(group).status(), tfw::Result::FAILED) << c.name;
        EXPECT_EQ(first(group).errorString(), c.errorString) << c.name;
    }
    // A data folder without the no-visualisation picture.
    qb::testing::TempFolder empty{"qb fixture no data"};
    // The data folder stays changed for later runs of this harness, so this case comes after the
    // table.
    harness.setDataFolder(empty.path());
    const tfw::ResultGroup group = harness.run(fixtureDescriptor(), {{"noviz", true}});
    EXPECT_EQ(first(group).status(), tfw::Result::FAILED);
    EXPECT_EQ(first(group).errorString(), "FILE_OPEN_FAILED");
}

TEST_F(FixturePlugin, NoVisualisationShowsThePictureThroughTheFullScreenQuad)
{
    const tfw::ResultGroup group =
        harness.run(fixtureDescriptor(), {{"noviz", true}, {"fixture_iterations", 3}, {"fixture_dump_frame", true}});
    // The images below mean something only after a good run, so a failure stops here and prints
    // its reason.
    ASSERT_EQ(first(group).status(), tfw::Result::OK) << first(group).errorString();
    EXPECT_EQ(harness.frames(), 3);

    const qb::Image picture = readPNG(PluginHarness::stageFolder() + "/data/data/qb/media/common/calcu_noviz.png");
    const qb::Image frame = readPNG(harness.writePath() + "/noviz_frame.png");
    ASSERT_EQ(picture.format(), qb::Image::RGBA8);
    ASSERT_EQ(frame.width(), PluginHarness::kWidth);
    ASSERT_EQ(frame.height(), PluginHarness::kHeight);
    // The picture has the window's aspect, so it fills the window; a whole number of texels
    // per pixel puts each pixel's centre on a texel centre, which linear filtering returns as
    // it is.
    ASSERT_EQ(picture.width() * frame.height(), picture.height() * frame.width());
    ASSERT_EQ(picture.width() % frame.width(), 0);
    ASSERT_EQ((picture.width() / frame.width()) % 2, 1);
    // Each window pixel covers step by step texels, and step / 2 leads to the middle one. With a
    // step of 3, pixel x = 2 covers texels 6 to 8 and is compared with 2 * 3 + 1 = 7. An even step
    // would have no middle texel, hence the odd ratio asserted above.
    const int step = picture.width() / frame.width();
    int wrong = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const std::uint8_t* shown = frame.data() + (y * frame.width() + x) * 4;
            const std::uint8_t* texel =
                picture.data() + ((y * step + step / 2) * picture.width() + x * step + step / 2) * 4;
            // Mismatches are counted and reported once, since an expectation for each pixel could
            // flood the output.
            if (std::memcmp(shown, texel, 4) != 0) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

TEST_F(FixturePlugin, RefusedEndNoticeFailsTheRun)
{
    // Only the end notice is refused, so both frames are run before the failure. The score must
    // still come back as -1, so that no measured value is taken for a valid one.
    harness.noticeHost().answer(NetworkServicesScope::kTestEnd, 2048);
    const tfw::ResultGroup group = harness.run(fixtureDescriptor(), {{"fixture_iterations", 2}});
    EXPECT_EQ(first(group).status(), tfw::Result::FAILED);
    EXPECT_EQ(first(group).errorString(), "NETWORK_ERROR");
    EXPECT_EQ(first(group).score(), -1.0);
}
