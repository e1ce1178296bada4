/*
 * Drives the qb test base through a fixture host and checks what a caller can observe: the
 * parameters read from a descriptor, the result text, the captured log and the calls made on the
 * graphics context. A test builds a descriptor from raw_config members, passes it in with
 * setConfig, and then calls init and, if that succeeds, run; the outcome is parsed back from
 * resultJson. The fixture_ members of raw_config steer the host, for example how many iterations
 * it makes or at which stage it fails. Read and write paths live in the shared qb::Resources
 * instance, which init fills from the descriptor.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graphics_context.h"
#include "lx/testing/log_capture.h"
#include "qb/image_files.h"
#include "qb/resources.h"
#include "qb/testing/temp_folder.h"
#include "test_base_support.h"

using lx::testing::LogCapture;
using testbase::chartIds;
using testbase::fixtureDescriptor;
using testbase::Probe;
using testbase::readGroup;
using Raw = std::vector<std::pair<std::string, lx::JsonValue>>;

namespace {

// Draws nothing and reports success for every call, so a test can count how often the context is
// made current or swapped without a real window. It presents itself as OpenGL 4.5 with no flags
// set.
class CountingContext : public GraphicsContext {
public:
    bool makeCurrent() override { return ++currents, true; }
    bool detachThread() override { return true; }
    bool swapBuffers() override { return ++swaps, true; }
    std::int32_t contextType() override { return OPENGL; }
    std::int32_t majorVersion() override { return 4; }
    std::int32_t minorVersion() override { return 5; }
    bool hasFlag(int) override { return false; }
    int currents = 0;
    int swaps = 0;
};

// A configured probe; init is left to the test.
std::unique_ptr<Probe> probe(const tfw::Descriptor& d, GraphicsContext* context = nullptr)
{
    // The context goes in before the configuration and long before init, which makes it current.
    // The probe gets a plain pointer to an object on the test's stack, so a test declares its
    // context before the probe to let it outlive the probe.
    auto p = std::make_unique<Probe>();
    p->setGraphicsContext(context);
    p->setConfig(d.toJsonString(false));
    return p;
}

// Leaves the read and write paths empty and the graphics context null.
std::unique_ptr<Probe> probe(const Raw& raw) { return probe(fixtureDescriptor(raw)); }

// Runs a whole test (init, and run when init succeeds); the result group it leaves.
tfw::ResultGroup runWhole(Probe& p)
{
    // A failed init skips run but still leaves a result text, so both outcomes are read the same
    // way. If the text does not parse, readGroup throws and the calling test fails.
    if (p.init()) p.run();
    return readGroup(p.resultJson());
}

// With at(0) an empty group throws instead of being read past its end. The reference points into
// g, so callers keep the group in a local variable and never pass a temporary.
const tfw::Result& first(const tfw::ResultGroup& g) { return g.results().at(0); }

}  // namespace

TEST(TestBaseQB, ParametersKeepTheirDefaultsForMissingOrMistypedValues)
{
    // Each value has the wrong JSON type for its parameter: text or a boolean for a number, a
    // number or text for a flag, and null for collectInterval. None may be converted, so "8" for
    // wgsx has to leave the work size at 0 dimensions.
    const Raw mistyped = {{"batchCount", "4"},  {"targetTime", true}, {"iterCount", "x"}, {"interop", 0},
                          {"warmup", "false"},  {"noviz", 1},         {"wgsx", "8"},      {"verifyEps", false},
                          {"collectInterval", lx::JsonValue()}};
    for (const Raw& raw : {Raw{}, mistyped}) {
        auto p = probe(raw);
        ASSERT_TRUE(p->init());
        EXPECT_EQ(p->batchCount, 1);
        EXPECT_EQ(p->targetTime, 0);
        EXPECT_EQ(p->iterCount, 0);
        EXPECT_EQ(p->sleepTime, 0);
        EXPECT_EQ(p->collectInterval, 200);
        EXPECT_TRUE(p->interop);
        EXPECT_TRUE(p->warmup);
        EXPECT_FALSE(p->dump);
        EXPECT_FALSE(p->printdt);
        EXPECT_FALSE(p->noviz);
        EXPECT_FALSE(p->verify);
        EXPECT_EQ(p->verifyEps, 0.0f);
        EXPECT_EQ(p->workSize.dims(), 0);
    }
}

TEST(TestBaseQB, ParametersAreReadAndLogged)
{
    LogCapture log;
    auto p = probe(Raw{{"batchCount", 3.9}, {"targetTime", 5000}, {"iterCount", 250}, {"sleepTime", 2},
                       {"collectInterval", 50}, {"interop", true}, {"warmup", true}, {"dump", true},
                       {"printdt", true}, {"verify", true}, {"verifyEps", 0.25}});
    ASSERT_TRUE(p->init());
    EXPECT_EQ(p->batchCount, 3);  // truncated
    EXPECT_TRUE(p->dump);
    EXPECT_FALSE(p->interop);  // forced off by verify
    EXPECT_FALSE(p->warmup);
    // The comparison covers the order and the full set of such lines. interop and warmup were
    // requested as true but are logged as false, so the log shows the values in force after verify
    // has overridden them.
    EXPECT_EQ(log.linesContaining(">"),
              (std::vector<std::string>{"3 >targetTime: 5000", "3 >iterCount: 250", "3 >sleepTime: 2",
                                        "3 >collectInterval: 50", "3 >interop: false", "3 >warmup: false",
                                        "3 >dump: true", "3 >printdt: true", "3 >verify: true",
                                        "3 >verifyEps: 0.25"}));
}

TEST(TestBaseQB, WorkSizeTakesTheHighestComponentThatIsNotOne)
{
    struct Case {
        const char* name;
        Raw raw;
        const char* expected;
        int dims;
    };
    // A component that is not given counts as 1, and dims is the position of the last one that
    // differs from 1. So wgsz 2 alone gives {1, 1, 2} with 3 dimensions, and a 1 in the middle is
    // kept. With no component the text is still {1}, but dims is 0.
    const Case cases[] = {
        {"none", {}, "{1}", 0},
        {"x only", {{"wgsx", 8}}, "{8}", 1},
        {"z alone", {{"wgsz", 2}}, "{1, 1, 2}", 3},
        {"x and y", {{"wgsx", 16}, {"wgsy", 4}}, "{16, 4}", 2},
        {"y of 1 with z", {{"wgsx", 4}, {"wgsy", 1}, {"wgsz", 4}}, "{4, 1, 4}", 3},
    };
    for (const Case& c : cases) {
        auto p = probe(c.raw);
        ASSERT_TRUE(p->init()) << c.name;
        EXPECT_EQ(p->workSize.toString(), c.expected) << c.name;
        EXPECT_EQ(p->workSize.dims(), c.dims) << c.name;
    }
}

TEST(TestBaseQB, LaterGraphicsVersionOfATypeWins)
{
    tfw::Descriptor d = fixtureDescriptor({});
    // GL is listed twice, as 3.3 and then 4.1, with other types in between. The second entry must
    // replace the first, while ES keeps its own 3.1.
    d.environment().graphics().setVersions({tfw::ApiDefinition(tfw::ApiDefinition::GL, 3, 3),
                                            tfw::ApiDefinition(tfw::ApiDefinition::ES, 3, 1),
                                            tfw::ApiDefinition(tfw::ApiDefinition::CL, 1, 2),
                                            tfw::ApiDefinition(tfw::ApiDefinition::GL, 4, 1)});
    CountingContext context;
    auto p = probe(d, &context);
    ASSERT_TRUE(p->init());
    EXPECT_EQ(p->glVersion.major, 4);
    EXPECT_EQ(p->glVersion.minor, 1);
    EXPECT_EQ(p->esVersion.major, 3);
    EXPECT_EQ(p->esVersion.minor, 1);
    // One init makes the context current once, not once per listed version.
    EXPECT_EQ(context.currents, 1);
}

TEST(TestBaseQB, InitSetsTheResourcePathsAndTheResultHeader)
{
    auto p = probe(fixtureDescriptor({}, "/data/qb/", "/write/"));
    ASSERT_TRUE(p->init());
    EXPECT_EQ(qb::Resources::instance().readPath(), "/data/qb/");
    EXPECT_EQ(qb::Resources::instance().writePath(), "/write/");
    // Nothing is finalised yet: the program reads the text only after a failed init or a run.
    EXPECT_EQ(p->resultJson(), "");
}

TEST(TestBaseQB, CompletedRunCarriesScoreStatisticsAndAllCharts)
{
    LogCapture log;
    auto p = probe(Raw{{"fixture_iterations", 4}, {"fixture_dt_us", 1000}, {"collectInterval", 1}});
    const tfw::ResultGroup g = runWhole(*p);
    ASSERT_EQ(g.results().size(), 1u);
    const tfw::Result& r = first(g);
    EXPECT_EQ(r.status(), tfw::Result::OK);
    EXPECT_EQ(r.testId(), "qb_fixture");
    EXPECT_EQ(r.resultId(), "qb_fixture");
    EXPECT_EQ(r.unit(), "Fixtures/s");
    EXPECT_EQ(r.benchmarkVersion(), "2.0.1");
    EXPECT_EQ(r.computeResult().iterationCount(), 4);
    EXPECT_EQ(r.computeResult().deviceName(), "fixture device");
    // The score depends on measured time, so only its sign and finiteness can be fixed here.
    EXPECT_GT(r.score(), 0.0);
    EXPECT_TRUE(std::isfinite(r.score()));

    // The order counts as well as the names, since the checks below pick the compute time chart
    // and the frequency chart by position.
    EXPECT_EQ(chartIds(g), (std::vector<std::string>{"compute time (msecs)", "frequency", "temperature", "level"}));
    const tfw::Chart& dt = g.charts().front();
    EXPECT_EQ(dt.domainAxis(), "iteration");
    EXPECT_EQ(dt.sampleAxis(), "milliseconds");
    EXPECT_EQ(dt.domain().name(), "iteration");
    EXPECT_EQ(dt.domain().values(), (std::vector<double>{0, 1, 2, 3}));
    ASSERT_EQ(dt.values().size(), 1u);
    EXPECT_EQ(dt.values()[0].name(), "delta time");
    // With fixture_dt_us at 1000, iteration i takes (i + 1) * 1000 us, so four iterations give 1,
    // 2, 3 and 4 ms.
    EXPECT_EQ(dt.values()[0].values(), (std::vector<double>{1, 2, 3, 4}));
    // The frequency chart has one series per processor and one more.
    EXPECT_EQ(g.charts()[1].values().size(), static_cast<std::size_t>(tfw::WindowsRuntimeInfo().cpuCount()) + 1);

    // Population statistics over 1, 2, 3, 4 ms.
    EXPECT_TRUE(log.contains(3, "average dt: 2.5 ms"));
    // The squared distances from 2.5 add up to 5; divided by 4 they give 1.25, whose root is
    // 1.11803. Dividing by 3, as for a sample, would give 1.29099 and fail.
    EXPECT_TRUE(log.contains(3, "std dev: 1.11803 ms"));
    EXPECT_TRUE(log.contains(3, "iterCount: 4"));
    EXPECT_TRUE(log.contains(3, "device: fixture device"));
    EXPECT_TRUE(log.containsPrefix(3, "result: "));
}

TEST(TestBaseQB, LongSeriesAreThinnedAfterTheStatistics)
{
    struct Case {
        int iterations;
        std::size_t kept;
        int step;
    };
    // Up to 1000 values are kept whole. Above that the step equals iterations / 500 in integer
    // division, and every step-th value from index 0 stays: 1001 gives step 2 and keeps 0, 2, ...
    // 1000, which is 501 values.
    const Case cases[] = {{1000, 1000, 1}, {1001, 501, 2}, {1500, 500, 3}, {4000, 500, 8}};
    for (const Case& c : cases) {
        LogCapture log;
        // Any collectInterval used here must not be zero, because zero leaves out the charts and
        // statistics this test reads.
        auto p = probe(Raw{{"fixture_iterations", c.iterations}, {"fixture_dt_us", 1000}, {"collectInterval", 60000}});
        const tfw::ResultGroup g = runWhole(*p);
        const tfw::Chart& dt = g.charts().at(0);
        // Both sizes are asserted before the loop, because it indexes the two series up to kept.
        ASSERT_EQ(dt.domain().values().size(), c.kept) << c.iterations;
        ASSERT_EQ(dt.values()[0].values().size(), c.kept) << c.iterations;
        for (std::size_t i = 0; i < c.kept; ++i) {
            // A kept entry retains its original iteration number, not its new position. For 1500
            // iterations with step 3, entry 2 is iteration 6 with 7 ms.
            ASSERT_EQ(dt.domain().values()[i], static_cast<double>(i * c.step)) << c.iterations << " at " << i;
            ASSERT_EQ(dt.values()[0].values()[i], static_cast<double>(i * c.step + 1)) << c.iterations << " at " << i;
        }
        // The mean of 1 .. n ms uses every value.
        EXPECT_TRUE(log.contains(3, lx::format::str("average dt: %s ms", (c.iterations + 1) / 2.0))) << c.iterations;
    }
}

TEST(TestBaseQB, CollectIntervalZeroLeavesOutChartsAndStatistics)
{
    LogCapture log;
    auto p = probe(Raw{{"fixture_iterations", 3}, {"collectInterval", 0}});
    const tfw::ResultGroup g = runWhole(*p);
    // Only the collected data is dropped: status and iteration count are reported as usual.
    EXPECT_EQ(first(g).status(), tfw::Result::OK);
    EXPECT_EQ(first(g).computeResult().iterationCount(), 3);
    EXPECT_TRUE(g.charts().empty());
    EXPECT_TRUE(log.linesContaining("average dt").empty());
}

TEST(TestBaseQB, NoIterationGivesAnEmptyChartAndNanStatistics)
{
    LogCapture log;
    auto p = probe(Raw{{"fixture_iterations", 0}, {"collectInterval", 60000}});
    const tfw::ResultGroup g = runWhole(*p);
    EXPECT_EQ(first(g).status(), tfw::Result::OK);
    ASSERT_FALSE(g.charts().empty());
    // The chart and its one series exist even without values, so a reader can index them but must
    // expect no data.
    EXPECT_TRUE(g.charts()[0].values()[0].values().empty());
    const std::vector<std::string> average = log.linesContaining("average dt: ");
    ASSERT_EQ(average.size(), 1u);
    // The text is searched rather than compared whole, because a NaN may be printed with a sign.
    EXPECT_NE(average.front().find("nan"), std::string::npos);
}

TEST(TestBaseQB, CancelledRunKeepsChartsButNoScore)
{
    auto p = probe(Raw{{"fixture_run", "until_cancelled"}, {"collectInterval", 60000}});
    ASSERT_TRUE(p->init());
    // The cancel request is made between init and run, on the same thread. Nothing else in this
    // test could stop a host that runs until it is cancelled, so run has to honour a request made
    // before it started.
    p->cancel();
    p->run();
    const tfw::ResultGroup g = readGroup(p->resultJson());
    EXPECT_EQ(first(g).status(), tfw::Result::CANCELLED);
    EXPECT_EQ(first(g).errorString(), "Test cancelled");
    EXPECT_EQ(first(g).score(), 0.0);  // as the header wrote it
    EXPECT_EQ(chartIds(g).size(), 4u);
}

TEST(TestBaseQB, FailedSetUpEndsInOneFailedResultWithTheReason)
{
    struct Case {
        const char* name;
        Raw raw;
        const char* errorString;
        bool appInitializeCalled;
    };
    // A set-up that returns false without a reason leaves just the prefix "appInit: " as the error
    // string, whereas an exception's text or an error key reaches the result without that prefix.
    // In the last three cases init fails before the host's appInitialize is reached.
    const Case cases[] = {
        {"set-up false without a reason", {{"fixture_app_init", "fail"}}, "appInit: ", true},
        {"set-up throws", {{"fixture_app_init", "throw"}}, "fixture set-up broke", true},
        {"environment fails with a key", {{"fixture_env", "fail"}}, "FIXTURE_ENV_FAILED", false},
        {"environment throws", {{"fixture_env", "throw"}}, "fixture environment broke", false},
        {"noviz image missing", {{"noviz", true}}, "FILE_OPEN_FAILED", false},
    };
    for (const Case& c : cases) {
        LogCapture log;
        auto p = probe(c.raw);
        EXPECT_FALSE(p->init()) << c.name;
        const tfw::ResultGroup g = readGroup(p->resultJson());
        ASSERT_EQ(g.results().size(), 1u) << c.name;
        EXPECT_EQ(first(g).status(), tfw::Result::FAILED) << c.name;
        EXPECT_EQ(first(g).errorString(), c.errorString) << c.name;
        // Unit and version belong to the result header, so these checks show that a failed set-up
        // still delivers a complete header.
        EXPECT_EQ(first(g).unit(), "Fixtures/s") << c.name;
        EXPECT_EQ(first(g).benchmarkVersion(), "2.0.1") << c.name;
        EXPECT_EQ(log.count("fixture: appInitialize"), c.appInitializeCalled ? 1 : 0) << c.name;
        // The log line carries the prefix in every case, even where the error string does not.
        EXPECT_TRUE(log.containsPrefix(5, "appInit: ")) << c.name;
    }
}

TEST(TestBaseQB, NonStandardExceptionOfTheSetUpPassesThrough)
{
    auto p = probe(Raw{{"fixture_app_init", "throw_other"}});
    // Unlike the "throw" case, which ends in a failed result, this exception leaves init, so the
    // caller has to deal with it.
    EXPECT_THROW(p->init(), fixture::NonStandardFault);
}

TEST(TestBaseQB, CancelledSetUpIsCancelled)
{
    auto p = probe(Raw{{"fixture_app_init", "fail"}});
    // The same failing set-up gives FAILED without this call. A cancel request takes precedence,
    // and its text replaces the "appInit: " error.
    p->cancel();
    EXPECT_FALSE(p->init());
    const tfw::ResultGroup g = readGroup(p->resultJson());
    EXPECT_EQ(first(g).status(), tfw::Result::CANCELLED);
    EXPECT_EQ(first(g).errorString(), "Test cancelled");
}

TEST(TestBaseQB, DescriptorThatDoesNotParseStillYieldsAFailedResult)
{
    LogCapture log;
    Probe p;
    // The text lacks its closing brace. setConfig takes it without complaint and the parse error
    // only surfaces in init, which is why the result must be asked for after that.
    p.setConfig("{\"test_id\": \"qb_fixture\", \"env\": 5");
    EXPECT_FALSE(p.init());
    const tfw::ResultGroup g = readGroup(p.resultJson());
    ASSERT_EQ(g.results().size(), 1u);
    EXPECT_EQ(first(g).status(), tfw::Result::FAILED);
    // A search with rfind from position 0 can match only at the start, so 0 means the text begins
    // with this prefix. What follows it is the parser's own message and is left open.
    EXPECT_EQ(first(g).errorString().rfind("Descriptor::fromJsonString - ", 0), 0u);
    EXPECT_EQ(first(g).score(), -1.0);
    // The error is logged once, and the environment is never set up for a descriptor that could
    // not be read.
    EXPECT_EQ(log.linesContaining("Descriptor::fromJsonString").size(), 1u);
    EXPECT_EQ(log.count("fixture: envInitialize"), 0);
}

TEST(TestBaseQB, SetErrorBeforeAnyResultCreatesOneFailedResult)
{
    Probe p;
    p.setConfig(fixtureDescriptor({}).toJsonString(false));
    // Neither init nor run has been called, so there is no result to change yet. setError has to
    // create one and take its test id from the configuration.
    p.setError("NETWORK_ERROR");
    const tfw::ResultGroup g = readGroup(p.resultJson());
    ASSERT_EQ(g.results().size(), 1u);
    EXPECT_EQ(first(g).testId(), "qb_fixture");
    EXPECT_EQ(first(g).status(), tfw::Result::FAILED);
    EXPECT_EQ(first(g).errorString(), "NETWORK_ERROR");
    EXPECT_EQ(first(g).score(), -1.0);
}

TEST(TestBaseQB, SetErrorAfterARunKeepsChartsAndIterations)
{
    auto p = probe(Raw{{"fixture_iterations", 5}, {"collectInterval", 60000}});
    ASSERT_TRUE(p->init());
    p->run();
    // The run has already produced an OK result. setError overwrites its status, error text and
    // score, where -1.0 marks the failure, and leaves the measured data alone; a cancelled run
    // differs in keeping the header's 0.0.
    p->setError("NETWORK_ERROR");
    const tfw::ResultGroup g = readGroup(p->resultJson());
    EXPECT_EQ(first(g).status(), tfw::Result::FAILED);
    EXPECT_EQ(first(g).errorString(), "NETWORK_ERROR");
    EXPECT_EQ(first(g).score(), -1.0);
    EXPECT_EQ(first(g).computeResult().iterationCount(), 5);
    EXPECT_EQ(chartIds(g).size(), 4u);
}

TEST(TestBaseQB, RunOutcomes)
{
    struct Case {
        const char* name;
        Raw raw;
        tfw::Result::Status status;
        const char* errorString;
        std::size_t charts;
    };
    // An exception from the run costs the charts, while the other two outcomes keep all four. A
    // run that returns false but sets no error counts as OK, so a host has to report an error to
    // be seen as failed.
    const Case cases[] = {
        {"run throws", {{"fixture_run", "throw"}}, tfw::Result::FAILED, "fixture run broke", 0},
        {"false without error is OK", {{"fixture_run", "fail_quietly"}}, tfw::Result::OK, "", 4},
        {"infinite score", {{"fixture_run", "infinite_score"}}, tfw::Result::FAILED, "INVALID_SCORE", 4},
    };
    for (const Case& c : cases) {
        Raw raw = c.raw;
        // The cases are const, so the member is added to a copy.
        raw.emplace_back("collectInterval", 60000);
        auto p = probe(raw);
        const tfw::ResultGroup g = runWhole(*p);
        EXPECT_EQ(first(g).status(), c.status) << c.name;
        EXPECT_EQ(first(g).errorString(), c.errorString) << c.name;
        EXPECT_EQ(g.charts().size(), c.charts) << c.name;
        // JSON has no notation for infinity, so the stored score has to be finite even when the
        // host delivered an infinite one.
        EXPECT_TRUE(std::isfinite(first(g).score())) << c.name;
    }
}

// The user reads the reason of a qb error; its source file and line go to the log only.
TEST(TestBaseQB, AQbErrorGivesTheResultItsReasonAndTheLogItsCallSite)
{
    const std::string callSite =
        std::string("file: ") + fixture::kLocatedFile + ", line: " + std::to_string(fixture::kLocatedLine);
    const std::pair<const char*, Raw> cases[] = {
        {"set-up", {{"fixture_app_init", "throw_located"}}},
        {"run", {{"fixture_run", "throw_located"}}},
    };
    for (const auto& c : cases) {
        LogCapture log;
        auto p = probe(c.second);
        const tfw::ResultGroup g = runWhole(*p);
        EXPECT_EQ(first(g).status(), tfw::Result::FAILED) << c.first;
        EXPECT_EQ(first(g).errorString(), fixture::kLocatedReason) << c.first;
        const std::vector<std::string> logged = log.linesContaining(callSite);
        // Exactly one line may hold the call site, and the checks below require the reason in that
        // same line, so the two can be read together in the log.
        ASSERT_EQ(logged.size(), 1u) << c.first;
        EXPECT_EQ(logged[0].rfind("5 ", 0), 0u) << logged[0];
        EXPECT_NE(logged[0].find(fixture::kLocatedReason), std::string::npos) << logged[0];
    }
}

TEST(TestBaseQB, NegativeCollectIntervalStopsTheRunBeforeTheHost)
{
    LogCapture log;
    auto p = probe(Raw{{"collectInterval", -5}});
    ASSERT_TRUE(p->init());
    // init accepts the negative interval and run throws it back to the caller, unlike an exception
    // from the host's run, which becomes a failed result. The zero count below shows that the host
    // had not started.
    EXPECT_THROW(p->run(), std::exception);
    EXPECT_EQ(log.count("fixture: appRun"), 0);
}

TEST(TestBaseQB, RateNeverDividesByZero)
{
    qb::Timer stopped;
    // The timer was never started, so it has no elapsed time to divide by. 5 / 5e6 is 1e-6, which
    // means that one microsecond is used as the time instead.
    EXPECT_EQ(Probe::ratePerSecond(5, stopped), 5e6);
    qb::Timer timer;
    timer.start();
    qb::sleepMs(2);
    timer.stop();
    // The sleep lasts at least 2 ms, so the rate is at most 500000. There is no lower bound
    // because a sleep may overrun by any amount.
    EXPECT_LE(Probe::ratePerSecond(1000, timer), 1000 / 0.002);
}

TEST(TestBaseQB, PrintedDeltaTimesAreFilledToTheDigitsOfIterCount)
{
    struct Case {
        int iterCount;
        std::uint32_t iteration;
        const char* line;
    };
    // The field is as wide as iterCount has digits: 1000 has four, so 42 becomes 0042, and 0 has
    // one, so 42 is printed unpadded. For -1 the width is ten, the number of digits of 4294967295,
    // which is -1 taken as an unsigned 32-bit value.
    const Case cases[] = {{1000, 42, "3 dt(0042): 1.2340"}, {0, 42, "3 dt(42): 1.2340"}, {-1, 7, "3 dt(0000000007): 1.2340"}};
    for (const Case& c : cases) {
        auto p = probe(Raw{{"printdt", true}, {"iterCount", c.iterCount}});
        ASSERT_TRUE(p->init());
        // The capture begins after init, so the parameter lines logged there do not enter the
        // exact comparison below.
        LogCapture log;
        p->iterations = c.iteration;
        // The two arguments are start and end in microseconds: 1334 - 100 is 1234 us, printed as
        // 1.2340 ms.
        p->recordDeltaTime(100, 1334);
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line}) << c.iterCount;
    }
}

TEST(TestBaseQB, CompareImagesCountsBytesAndWritesTheDifference)
{
    qb::testing::TempFolder folder;
    auto p = probe(fixtureDescriptor({}, "", folder.path() + "/"));
    ASSERT_TRUE(p->init());
    // The iteration goes into the name of the difference image, filled to four digits, hence
    // diff_qb_fixture_0003.png below.
    p->iterations = 3;
    const std::uint8_t image[8] = {40, 80, 120, 200, 9, 9, 9, 9};
    // Two RGBA pixels in one row. The first is equal; the second differs in its second and fourth
    // byte, so the count is 2 although only one pixel is affected.
    const std::uint8_t reference[8] = {40, 80, 120, 200, 9, 1, 9, 2};
    LogCapture log;
    EXPECT_FALSE(p->compareImages(image, reference, 2, 1));
    EXPECT_TRUE(log.contains(3, "verification error count: 2"));
    EXPECT_TRUE(log.contains(3, "verification failed"));

    // The difference was written below the write path, but loadPNG looks below the read path, so
    // that is pointed at the same folder.
    qb::Resources::instance().setReadPath(folder.path());
    const qb::Image diff = qb::loadPNG("diff_qb_fixture_0003.png", false);
    const std::vector<std::uint8_t> bytes(diff.data(), diff.data() + diff.byteCount());
    // The equal pixel appears at a quarter of its brightness, 40, 80, 120 becoming 10, 20, 30, and
    // the differing one is painted green. Alpha is 255 in both, whatever the inputs held.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{10, 20, 30, 255, 0, 255, 0, 255}));

    log.clear();
    EXPECT_TRUE(p->compareImages(image, image, 2, 1));
    EXPECT_TRUE(log.contains(3, "verification passed"));
    // A null image returns false just as a mismatch does; only the log tells the two apart.
    EXPECT_FALSE(p->compareImages(nullptr, image, 2, 1));
    EXPECT_TRUE(log.contains(5, "verifcation not supported"));
}

TEST(TestBaseQB, NoVizShowsTheFixedImageAndSwapsEveryFrame)
{
    qb::testing::TempFolder folder;
    // With noviz set, init fails with FILE_OPEN_FAILED if this image is missing, so it has to be
    // in place below the read path before init is called.
    qb::testing::writeFile(folder.file("media/common/calcu_noviz.png"), "");
    qb::savePNG(qb::Image(4, 2, qb::Image::RGBA8), folder.file("media/common/calcu_noviz.png"), false);
    CountingContext context;
    auto p = probe(fixtureDescriptor({{"noviz", true}, {"fixture_iterations", 3}}, folder.path()), &context);
    ASSERT_TRUE(p->init());
    p->run();
    EXPECT_EQ(readGroup(p->resultJson()).results().at(0).status(), tfw::Result::OK);
    // One swap per iteration, even though the picture stays the same.
    EXPECT_EQ(context.swaps, 3);
}

TEST(TestBaseQB, TerminateEndsTheHostThenTheEnvironment)
{
    LogCapture log;
    auto p = probe(Raw{});
    ASSERT_TRUE(p->init());
    // Drops the lines from init, so that the comparison below sees only what terminate logs.
    log.clear();
    EXPECT_TRUE(p->terminate());
    // The order is the reverse of the set-up: the host ends while its environment still exists.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"3 TestBaseQB::terminate", "3 fixture: appTerminate",
                                                     "3 fixture: envTerminate"}));
}
