// The background tasks over the real results database, network gateway (with the embedded
// data host), system-information gateway (a fake machine) and test runner (the runner's
// fixture plug-in), reporting to a recording callback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "config/application_config.h"
#include "datahost/testing/served_host.h"
#include "cursors/chart_cursor.h"
#include "cursors/list_cursor.h"
#include "database/community_data_gateway.h"
#include "exceptions/benchmark_exception.h"
#include "executor/executor.h"
#include "graphics/graphics_context.h"
#include "lx/testing/log_capture.h"
#include "network/community_network_gateway.h"
#include "repository/test_repository.h"
#include "runner/plugin_files.h"
#include "runner/test_runner.h"
#include "runner/testing/signalling_context.h"
#include "service/dictionary.h"
#include "tasks/testing/service_fixtures.h"
#include "sysinf/system_info_gateway.h"
#include "tasks/background_task_callback.h"
#include "tasks/background_tasks.h"
#include "tfw/descriptor.h"

using namespace bsvc;
using namespace runner_test;
using namespace service_test;

namespace {

// The results database with descriptors that bind every test to the runner's fixture
// plug-in, each test with the fixture behaviour given for its id, and optionally another
// test list.
class FixtureDataGateway : public CommunityDataGateway {
public:
    // Behaviour by test id; an id without an entry gets "succeed". loadDescriptor looks it up when
    // it builds a descriptor, so an entry has to be in place before the test is prepared.
    std::map<std::string, std::string> behaviours;
    // a test's own "preload_libs" instead of the fixture plug-in
    std::map<std::string, std::vector<std::string>> libraries;
    std::string testListText;  // empty: the built-in list

    // Opens the database and tells waitForOpen.
    void open(const std::string& folder) override
    {
        // The base class opens first: if it throws, opened_ stays false and waitForOpen reports
        // false after its time limit instead of claiming an open database.
        CommunityDataGateway::open(folder);
        // The flag changes under the mutex, so a waiter that has just checked it and is about to
        // sleep cannot miss the notification.
        std::lock_guard<std::mutex> lock(openMutex_);
        opened_ = true;
        openChanged_.notify_all();
    }
    // True once the database is open; false after 20 s without.
    bool waitForOpen()
    {
        std::unique_lock<std::mutex> lock(openMutex_);
        // The predicate makes a call after the open return at once and ignores spurious wake-ups.
        // The time limit turns a database that is not opened meanwhile into a failed expectation
        // rather than a hang.
        return openChanged_.wait_for(lock, std::chrono::seconds(20), [this] { return opened_; });
    }

    std::string loadResource(const std::string& name) override
    {
        // Replaces this one resource; other names, and this one while testListText is empty, go to
        // the base class.
        if (!testListText.empty() && name == "benchmark_tests.json") return testListText;
        return CommunityDataGateway::loadResource(name);
    }
    // Builds the descriptor from nothing, without asking the base class, so the tests depend on no
    // stored descriptor. The prefix "qb" comes back in the expected read path, dataPath + "/qb/".
    tfw::Descriptor loadDescriptor(const std::string& testId) override
    {
        tfw::Descriptor descriptor;
        descriptor.setTestId(testId);
        descriptor.setFactoryMethod("runner_fixture");
        const auto own = libraries.find(testId);
        // A test's own list replaces the default instead of adding to it; a test that needs the
        // fixture plug-in as well has to name it, as "cl_flow" does below.
        descriptor.setPreloadLibs(own == libraries.end() ? std::vector<std::string>{"runner_fixture"} : own->second);
        descriptor.setDataPrefix("qb");
        lx::JsonValue raw = lx::JsonValue::object();
        auto it = behaviours.find(testId);
        raw["behaviour"] = it == behaviours.end() ? std::string("succeed") : it->second;
        descriptor.setRawConfig(raw);
        return descriptor;
    }

private:
    std::mutex openMutex_;
    std::condition_variable openChanged_;
    bool opened_ = false;
};


// Records every notice (also into the log, so that notices and log lines share one
// timeline) and keeps the posted GUI steps until the test runs them. With a worker, it
// plays the GUI's part of a run: the load request after testStarting, the run request
// after testLoaded.
class RecordingCallback : public BackgroundTaskCallback {
public:
    // Null until startWorker. While it is null no follow-up is posted, so a test that calls
    // runTests on its own thread has to make the loadTest and runTest calls itself.
    Executor* worker = nullptr;
    BackgroundTasks* tasks = nullptr;
    // Handed to loadTest by the posted load request; not owned.
    GraphicsContext* context = nullptr;
    // False keeps the worker but leaves the load and run requests to the test, which can then
    // place a stop between the two.
    bool driveRuns = true;

    // Queues the step without recording an event; it runs on whichever thread calls runSteps.
    void postUpdate(std::function<void()> task) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        steps_.push_back(std::move(task));
    }
    void error(const BenchmarkException& e) override { note(std::string("error ") + e.key()); }
    void initialized(std::int64_t bytes) override { note("initialized " + std::to_string(bytes)); }
    void synchronized() override { note("synchronized"); }
    void statusMessage(const std::string& key) override { note("status " + key); }
    // Counted but not noted: the number of progress notices varies with the download, and the
    // tests look at fixed positions at the end of the event list.
    void progress(float, std::int64_t, std::int64_t) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++progressCount;
    }
    void loggedIn(const std::string& user) override { note("loggedIn " + user); }
    void loggedOut() override { note("loggedOut"); }
    void signedUp() override { note("signedUp"); }
    void serverMessage(const std::string& text) override { note("serverMessage " + text); }
    void testsFinished() override { note("testsFinished"); }
    void finishSession() override { note("finishSession"); }
    void testStarting(const TestItem& item, const tfw::Graphics&, const tfw::Descriptor& descriptor) override
    {
        {
            // The lock has its own scope because note locks the same mutex, which is not
            // recursive; holding it across the call would deadlock. Storing the descriptor first
            // means a thread woken by this notice finds it in the list.
            std::lock_guard<std::mutex> lock(mutex_);
            descriptors.push_back(descriptor);
        }
        note("testStarting " + item.testId());
        // Posted, not called: loadTest would otherwise run nested inside the runTests, runTest or
        // prepareNextTest call that is still sending this notice.
        if (worker && driveRuns) worker->post([this] { tasks->loadTest(context, 640, 480); });
    }
    void testLoaded() override
    {
        note("testLoaded");
        if (worker && driveRuns) worker->post([this] { tasks->runTest(); });
    }
    void dictionaryLoaded(std::shared_ptr<Dictionary> d) override
    {
        {
            // Stored in a scope of its own before the notice, for the same reasons as the
            // descriptor in testStarting.
            std::lock_guard<std::mutex> lock(mutex_);
            dictionary = d;
        }
        note("dictionaryLoaded");
    }

    // Runs the posted GUI steps; their number.
    int runSteps()
    {
        // The queue is swapped out under the lock and run without it, because a step may call
        // postUpdate again. Such a new step waits for the next runSteps and is not in the returned
        // number.
        std::vector<std::function<void()>> steps;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            steps.swap(steps_);
        }
        for (auto& step : steps) step();
        return static_cast<int>(steps.size());
    }
    // Returns a copy, so a test can walk through the events while the worker goes on adding to
    // them.
    std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    // Compares whole events, so a notice with an argument needs it in the text: "testStarting"
    // alone matches nothing, "testStarting gl_plain" does.
    int count(const std::string& event)
    {
        const auto all = events();
        return static_cast<int>(std::count(all.begin(), all.end(), event));
    }
    // Looks through the whole history, so it returns at once for an event that has already
    // happened and cannot be used to wait for a second occurrence. It has no time limit: an event
    // that never comes blocks the test.
    void waitFor(const std::string& event)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        signal_.wait(lock, [&] { return std::find(events_.begin(), events_.end(), event) != events_.end(); });
    }

    // Written under the mutex but read directly by the tests, so they look at it after a run has
    // ended or when no worker was started.
    std::vector<tfw::Descriptor> descriptors;
    std::shared_ptr<Dictionary> dictionary;
    int progressCount = 0;

private:
    void note(const std::string& event)
    {
        // Logged before the event is recorded, so a thread woken by waitFor finds the line already
        // written. The "callback: " prefix is what the start-up test searches for.
        lx::log::Logger::log(lx::log::kInfo, "callback: " + event);
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
        signal_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable signal_;
    std::vector<std::string> events_;
    std::vector<std::function<void()>> steps_;
};

template <typename T>
std::shared_ptr<ListCursor<T>> newCursor()
{
    return std::make_shared<ListCursor<T>>();
}

// Connects the tasks to their gateways, runner and callback on temporary folders. Without
// startWorker everything runs on the test's thread, and a call such as runTests returns after the
// testStarting notice. With it, the callback and the worker drive the run to its end while the
// test waits for notices. Once the worker is stopped, the test may read the database and the
// runner directly.
class BackgroundTasksTest : public ::testing::Test {
protected:
    BackgroundTasksTest()
    {
        config_.appId = "calcuvia";
        config_.version = "2.0.2";
        config_.platform = "linux";
        config_.storeId = "direct";
        config_.bundleId = "org.calcuvia";
        config_.locale = "de_DE";
        config_.appDataPath = (appData_.path() / "app data").string();
        config_.syncPath = (cache_.path() / "synchronized").string();
        // Has to lie below the synchronization path, because the published files, among them
        // data/qb/src_cl/fixture.cl, are placed there.
        config_.dataPath = config_.syncPath + "/data";
        config_.pluginPath = FIXTURE_PLUGIN_DIR;
        config_.testImagePath = "/base/images";
        config_.assetImagePath = ":";
        // The folder has to exist before the data host starts, whose state folder lies in it.
        fs::create_directories(config_.appDataPath);
        // The cache holds what the data host publishes: nothing to download.
        publishedBytes_ = publishSyncData(dataRoot_.path());
        fs::copy(dataRoot_.path(), config_.syncPath, fs::copy_options::recursive);
        // The data host that publishes it, as the program starts it.
        datahost::DataHostOptions host;
        host.dataRoot = dataRoot_.path().string();
        host.stateDir = config_.appDataPath + "/datahost";
        // Created once the data root is filled and the options are complete; connectServices
        // follows before a test body can call initialize.
        host_ = std::make_unique<datahost::testing::ServedHost>(host, config_.appDataPath);
        host_->connectServices();
        // The tasks and the callback refer to each other: tasks_ took the callback's address when
        // it was constructed, and the way back is closed here.
        callback_.tasks = &tasks_;
        callback_.context = &context_;
    }
    ~BackgroundTasksTest() override
    {
        // The worker stops before the host goes away, so no operation is still talking to the host
        // while it shuts down.
        worker_.stop();
        host_.reset();
    }

    // Runs the operation on the worker, as the service does.
    void onWorker(std::function<void()> operation) { worker_.post(std::move(operation)); }

    void startWorker()
    {
        // Set before the thread starts, so the first testStarting notice on the worker already
        // sees the pointer and posts the load request.
        callback_.worker = &worker_;
        worker_.start();
    }

    // Selects exactly these tests.
    void selectOnly(const std::vector<std::string>& testIds)
    {
        // Flips just the marks that differ, in both directions: a ticked test outside the list is
        // unticked. An id that the repository does not offer is silently passed over.
        for (const TestItem& item : tasks_.repository().tests()) {
            const bool wanted = std::find(testIds.begin(), testIds.end(), item.testId()) != testIds.end();
            if (item.checked != wanted) tasks_.setTestSelection(item.testId(), wanted);
        }
    }

    // Initialises with nothing to download and selects the tests.
    void initializeAndSelect(const std::vector<std::string>& testIds)
    {
        tasks_.initialize(512, 512);
        selectOnly(testIds);
        // Drains what the start and the selection posted, so a later runSteps counts new steps
        // alone.
        callback_.runSteps();
    }

    // The ids of the testStarting notices, in order.
    std::vector<std::string> startedTests()
    {
        std::vector<std::string> started;
        // 13 is the length of "testStarting " with its blank: "testStarting gl_plain" gives
        // "gl_plain".
        for (const auto& e : callback_.events())
            if (e.rfind("testStarting ", 0) == 0) started.push_back(e.substr(13));
        return started;
    }

    // Starts a run of two tests on the worker and returns their ids once the first one is
    // inside its init, waiting for a cancel.
    std::vector<std::string> runTwoTestsTheFirstInsideInit()
    {
        tasks_.initialize(512, 512);
        const std::vector<std::string> ids = openClTests(2);
        // Has to be set before runTests, which asks for the descriptor while it prepares the first
        // test. The second test keeps "succeed".
        data_.behaviours[ids[0]] = "init_waits_for_cancel";
        selectOnly(ids);
        startWorker();
        onWorker([this] { tasks_.runTests(false); });
        // The first signalled call is the one from init, so on return the worker is inside
        // loadTest and operations posted from now on queue up behind it.
        context_.waitForCalls(1);
        return ids;
    }

    // After a stop: no test left loaded, one finished session holding the test, cancelled.
    void expectUnloadedAndStoredCancelled(const std::string& testId)
    {
        // Call this after worker_.stop(), since it reads the runner and the database from the
        // test's thread. A failing ASSERT leaves this helper, not the test that called it.
        EXPECT_FALSE(runner_.hasTest()) << "the stopped test is still loaded";
        const auto sessions = data_.getSessions();
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_TRUE(sessions[0].isFinished);
        const auto groups = data_.getResultsForSession(sessions[0].id);
        // One group also shows that the second selected test, which never started, left no result.
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].results().at(0).resultId(), testId);
        EXPECT_EQ(groups[0].results().at(0).status(), tfw::Result::CANCELLED);
        EXPECT_EQ(groups[0].results().at(0).benchmarkVersion(), config_.version);
    }

    // The first n tests of allTests(), in its order, or fewer if the list is shorter; tests that
    // depend on the number assert it. allTests() leaves out tests that cannot run here, so the ids
    // can be started.
    std::vector<std::string> openClTests(std::size_t n) const
    {
        std::vector<std::string> ids;
        for (const TestItem& item : tasks_.repository().allTests())
            if (ids.size() < n) ids.push_back(item.testId());
        return ids;
    }

    // Members are destroyed in reverse order, so the folders, declared first, outlive the host,
    // the database and everything else that has files in them.
    TempDir dataRoot_, appData_, cache_;
    std::unique_ptr<datahost::testing::ServedHost> host_;
    std::uint64_t publishedBytes_ = 0;
    ApplicationConfig config_;
    RecordingCallback callback_;
    FixtureDataGateway data_;
    // Receives the address of a configuration that is still empty at this point; the constructor
    // body fills it before a test can call initialize.
    CommunityNetworkGateway network_{&config_};
    FakeRuntimeInfo runtime_;
    SystemInfoGateway systemInfo_{collectFixtureMachine, fixtureClDevices};
    TestRunner runner_;
    // Declared after everything it points to, so it is destroyed before its gateways, callback and
    // runner.
    BackgroundTasks tasks_{&config_, &callback_, &data_, &network_, &runtime_, &systemInfo_, &runner_};
    SignallingContext context_;
    Executor worker_;
};

// Index of the first message that begins with the text, or the log's size if none does, so a
// result equal to the size means "not logged". Matching the beginning lets "Config path: " stand
// for a line with any path.
std::size_t indexOf(const std::vector<std::pair<int, std::string>>& log, const std::string& text)
{
    for (std::size_t i = 0; i < log.size(); ++i)
        if (log[i].second.compare(0, text.size(), text) == 0) return i;
    return log.size();
}

}  // namespace

TEST_F(BackgroundTasksTest, FirstStartRunsTheSequenceInOrder)
{
    // The capture has to exist before initialize, or the first path lines would be missed.
    lx::testing::LogCapture log;
    tasks_.initialize(512, 512);

    const auto lines = log.messages();
    const std::vector<std::string> order = {
        "App data path: " + config_.appDataPath, "Synchronization path: " + config_.syncPath, "Config path: ",
        "Data path: " + config_.dataPath, "Plugin path: ", "Test image path: /base/images", "Asset image path: :",
        "Loading dictionary", "callback: dictionaryLoaded", "Collecting system info",
        "callback: status LoadingDeviceInfo", "Opening result database", "Initializing network gateway",
        "callback: status ConnectingToServer", "Initializing test repository", "Opening compare database",
        "callback: initialized 0"};
    // Each search starts at the top of the log, so what is compared is the first occurrence of
    // each text. Its index may not be smaller than the one before it.
    std::size_t previous = 0;
    for (const std::string& text : order) {
        const std::size_t at = indexOf(lines, text);
        ASSERT_LT(at, lines.size()) << text;
        EXPECT_GE(at, previous) << text;
        previous = at;
    }
    EXPECT_TRUE(fs::exists(fs::path(config_.appDataPath) / "results.sqlite"));
    EXPECT_TRUE(fs::is_directory(fs::path(config_.syncPath) / "localization"));
    ASSERT_TRUE(callback_.dictionary);
    // The configured locale is "de_DE"; the dictionary reports the language part alone.
    EXPECT_EQ(callback_.dictionary->language(), "de");

    // After start-up a cursor gets its rows at once.
    auto tests = newCursor<TestItem>();
    tasks_.getTests(tests);
    // Exactly one step, the one for this cursor: initialize itself posted nothing, because no
    // cursor was registered while it ran. The rows arrive when the step runs, not in getTests.
    EXPECT_EQ(callback_.runSteps(), 1);
    EXPECT_EQ(tests->getCount(), static_cast<int>(tasks_.repository().tests().size()));
    EXPECT_GT(tests->getCount(), 0);
    // The fixture's OpenCL device is offered and selected.
    ASSERT_EQ(tasks_.repository().configurations().size(), 1u);
    EXPECT_EQ(tasks_.repository().currentConfiguration().name(), kFixtureConfiguration);

    // A later start repeats only the repository part.
    log.clear();
    tasks_.initialize(512, 512);
    // An index equal to the number of messages means that the line was not logged again.
    EXPECT_EQ(indexOf(log.messages(), "App data path: "), log.messages().size());
    EXPECT_EQ(indexOf(log.messages(), "Opening compare database"), log.messages().size());
    EXPECT_EQ(callback_.count("initialized 0"), 2);
}

// The machine's probes take long: the result database opens while they run, not after them.
TEST_F(BackgroundTasksTest, TheResultDatabaseOpensWhileTheSystemInformationIsCollected)
{
    bool openDuringCollection = false;
    SystemInfoGateway probing(
        [&](sysinf::SystemInfo& info) {
            // Blocks the probe until the gateway reports the open. If the database were opened
            // only after the collection, this wait would run out and the flag would stay false.
            openDuringCollection = data_.waitForOpen();
            collectFixtureMachine(info);
        },
        fixtureClDevices);
    // A second instance over the fixture's other parts, because the system-information gateway is
    // given at construction. The fixture's own tasks_ stays uninitialised here, so the one
    // "initialized 0" below comes from this instance.
    BackgroundTasks tasks(&config_, &callback_, &data_, &network_, &runtime_, &probing, &runner_);
    tasks.initialize(512, 512);
    EXPECT_TRUE(openDuringCollection);
    EXPECT_EQ(callback_.count("initialized 0"), 1);
    EXPECT_EQ(tasks.repository().configurations().size(), 1u);
}

// With an empty cache initialize stops short: it reports the number of bytes to fetch and leaves
// the cursors without rows. synchronize then downloads, loads the dictionary again and serves the
// cursors registered in the meantime.
TEST_F(BackgroundTasksTest, ADownloadIsAskedForAndSynchronizeFinishesTheStart)
{
    fs::remove_all(config_.syncPath);  // an empty cache
    const std::uint64_t bytes = publishedBytes_;
    tasks_.initialize(512, 512);
    // The whole published amount is announced, since nothing of it is in the cache.
    EXPECT_EQ(callback_.events().back(), "initialized " + std::to_string(bytes));
    auto sessions = newCursor<Session>();
    tasks_.getSessions(sessions);
    EXPECT_EQ(callback_.runSteps(), 0);  // registries wait for the download

    tasks_.synchronize();
    const auto events = callback_.events();
    ASSERT_GE(events.size(), 3u);
    // Read from the end, so the notices of initialize before them do not matter. Progress notices
    // are counted apart and cannot shift these positions.
    EXPECT_EQ(events[events.size() - 3], "status Synchronization");
    EXPECT_EQ(events[events.size() - 2], "dictionaryLoaded");
    EXPECT_EQ(events.back(), "synchronized");
    EXPECT_GE(callback_.progressCount, 1);
    EXPECT_TRUE(fs::exists(fs::path(config_.syncPath) / "data/qb/src_cl/fixture.cl"));
    EXPECT_TRUE(fs::exists(fs::path(config_.syncPath) / "compare/top-results.sqlite"));
    // The downloaded dictionary is in the new one.
    std::vector<std::string> languages;
    for (const Language& l : callback_.dictionary->languages()) languages.push_back(l.title);
    EXPECT_NE(std::find(languages.begin(), languages.end(), "xx"), languages.end());

    // The step belongs to the cursor registered before the download; it did not have to be
    // registered again.
    EXPECT_EQ(callback_.runSteps(), 1);
    EXPECT_EQ(sessions->getCount(), 1);  // the best-results session alone
}

// A complete run on the worker: three passing tests are announced, loaded and run in list order,
// and each leaves its own result group in one finished session. Afterwards the prepared descriptor
// and the refreshed cursors are checked.
TEST_F(BackgroundTasksTest, ASessionOfThreeTestsIsStored)
{
    tasks_.initialize(512, 512);
    const std::vector<std::string> ids = openClTests(3);
    ASSERT_EQ(ids.size(), 3u);
    selectOnly(ids);
    auto sessions = newCursor<Session>();
    auto best = newCursor<ResultItem>();
    tasks_.getSessions(sessions);
    tasks_.getBestResults(best);
    // Runs the steps of both registrations now, so that the count after the session covers the
    // refresh alone.
    callback_.runSteps();
    ASSERT_EQ(sessions->getCount(), 1);

    startWorker();
    onWorker([this] { tasks_.runTests(false); });
    callback_.waitFor("testsFinished");

    EXPECT_EQ(startedTests(), ids);
    EXPECT_EQ(callback_.count("testLoaded"), 3);
    EXPECT_EQ(callback_.events().back(), "testsFinished");

    worker_.stop();  // the database is the test's now
    const std::vector<Session> stored = data_.getSessions();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].isFinished);
    EXPECT_EQ(stored[0].configurationName, kFixtureConfiguration);
    const auto groups = data_.getResultsForSession(stored[0].id);
    ASSERT_EQ(groups.size(), 3u);
    for (const auto& group : groups) {
        EXPECT_EQ(group.configuration(), kFixtureConfiguration);
        ASSERT_EQ(group.results().size(), 1u);
        EXPECT_EQ(group.results()[0].status(), tfw::Result::OK);
        EXPECT_EQ(group.results()[0].score(), 42.0);
    }

    // The prepared descriptors.
    ASSERT_EQ(callback_.descriptors.size(), 3u);
    const tfw::Environment& env = callback_.descriptors[0].environment();
    // The read path is the data path plus the descriptor's "qb" prefix; both paths end in a slash.
    EXPECT_EQ(env.readPath(), config_.dataPath + "/qb/");
    EXPECT_EQ(env.writePath(), config_.appDataPath + "/");
    EXPECT_EQ(env.compute().configIndex(), 0);
    EXPECT_TRUE(env.graphics().fullscreen());
    // The date part ends in a dot too, followed by a blank and the time.
    EXPECT_TRUE(std::regex_match(env.timestamp(), std::regex(R"(\d{4}\.\d\d\.\d\d\. \d\d:\d\d:\d\d)")))
        << env.timestamp();
    for (const SystemInfoItem& item : systemInfo_.getSystemInfoItems(":")) {
        if (item.title == "device") {
            // The device text joins the major and minor columns of the system-information row
            // titled "device".
            EXPECT_EQ(env.device(), item.major + " | " + item.minor);
        }
    }

    // The lists were refreshed after the session: one post per registered cursor.
    EXPECT_EQ(callback_.runSteps(), 2);
    // The best-results session that was there before, plus the one just stored.
    EXPECT_EQ(sessions->getCount(), 2);
}

// The plug-in writes a version of its own (the fixture's is the record's default) and no
// renderer: every stored result carries the program's version and the machine's renderer,
// whether it passed, failed, was never loaded or was stopped.
TEST_F(BackgroundTasksTest, StoredResultsCarryTheProgramVersionAndTheRenderer)
{
    tasks_.initialize(512, 512);
    const std::vector<std::string> ids = openClTests(4);
    ASSERT_EQ(ids.size(), 4u);
    // ids[0] keeps "succeed". The other three end in different ways: an init that fails but leaves
    // a result, one that fails without a result, and a run that throws. Each still has to produce
    // one stored group.
    data_.behaviours[ids[1]] = "init_fails_with_result";
    data_.behaviours[ids[2]] = "init_fails_without_result";
    data_.behaviours[ids[3]] = "run_throws_standard";
    selectOnly(ids);
    startWorker();
    onWorker([this] { tasks_.runTests(false); });
    callback_.waitFor("testsFinished");
    worker_.stop();

    const auto sessions = data_.getSessions();
    ASSERT_EQ(sessions.size(), 1u);
    const auto groups = data_.getResultsForSession(sessions[0].id);
    ASSERT_EQ(groups.size(), 4u);
    for (const auto& group : groups) {
        const tfw::Result& result = group.results().at(0);
        EXPECT_EQ(result.benchmarkVersion(), "2.0.2") << result.resultId();
        EXPECT_EQ(result.gfxResult().renderer(), "Fixture GPU") << result.resultId();
    }
}

// A test with a missing library stays in tests(), disabled and with a reason, but is left out of
// allTests(). Even when it is ticked, a run passes over it.
TEST_F(BackgroundTasksTest, ATestWhosePlugInIsNotInstalledCannotRunHereAndNoRunTakesIt)
{
    // two tests whose libraries the plug-in folder lacks: all of them, or the second of two
    data_.libraries["cl_exposure_2k"] = {"cl_exposure"};
    // One missing library is enough: "runner_fixture" is there, "cl_flow_helper" is not. The entry
    // is made before initialize, after which the tests are expected to be marked already.
    data_.libraries["cl_flow"] = {"runner_fixture", "cl_flow_helper"};
    tasks_.initialize(512, 512);
    const std::vector<std::string> missing = {"cl_exposure_2k", "cl_flow"};

    std::vector<std::string> runnable;
    for (const TestItem& item : tasks_.repository().tests()) {
        const bool isMissing = std::find(missing.begin(), missing.end(), item.testId()) != missing.end();
        if (isMissing) {
            EXPECT_FALSE(item.isEnabled()) << item.testId();
            EXPECT_EQ(item.incompatibilityText(), kPluginNotInstalled) << item.testId();
        } else if (item.isEnabled()) {
            runnable.push_back(item.testId());
        }
    }
    EXPECT_FALSE(runnable.empty());
    // selecting the configuration again keeps them out
    tasks_.selectConfiguration(0);
    std::vector<std::string> all;
    for (const TestItem& item : tasks_.repository().allTests()) all.push_back(item.testId());
    // Compares order as well as content: allTests() is the enabled part of tests(), in the same
    // sequence.
    EXPECT_EQ(all, runnable);

    // ticked beside two others, as every test is on a first start: the run takes the others only
    ASSERT_GE(runnable.size(), 2u);
    const std::vector<std::string> others(runnable.begin(), runnable.begin() + 2);
    std::vector<std::string> ticked = others;
    ticked.insert(ticked.end(), missing.begin(), missing.end());
    selectOnly(ticked);
    callback_.runSteps();
    startWorker();
    onWorker([this] { tasks_.runTests(false); });
    callback_.waitFor("testsFinished");
    // Equality with the two runnable ids shows both that they ran in order and that neither
    // missing test was announced.
    EXPECT_EQ(startedTests(), others);
}

// Each setting should appear in the raw configuration when it is set and be absent, not written
// with a default, when it is not. One initialised instance serves both cases, so the second also
// shows that settings of the first do not linger.
TEST_F(BackgroundTasksTest, CustomSettingsReachTheDescriptor)
{
    struct Case {
        int width, height;
        double brightness;
        bool endless, windowed;
        // Expected outcome, not an input: whether the resolution keys are in the descriptor.
        bool resolution;
    };
    // Brightness 0.0 is a real setting and is passed on, while -1.0 means none. A resolution needs
    // both sides: 1920 x 0 leaves out "test_width" as well, although the width is given.
    const Case cases[] = {{1920, 1080, 0.0, true, true, true}, {1920, 0, -1.0, false, false, false}};
    tasks_.initialize(512, 512);
    selectOnly(openClTests(1));
    for (const Case& c : cases) {
        tasks_.setCustomResolution(c.width, c.height);
        tasks_.setCustomBrightness(c.brightness);
        tasks_.setEndlessTestRun(c.endless);
        config_.windowed = c.windowed;
        // Emptied for each case, so the single descriptor found below belongs to this run.
        callback_.descriptors.clear();
        tasks_.runTests(false);
        ASSERT_EQ(callback_.descriptors.size(), 1u);
        const tfw::Descriptor& descriptor = callback_.descriptors[0];
        EXPECT_EQ(descriptor.hasRawConfig("test_width"), c.resolution);
        EXPECT_EQ(descriptor.hasRawConfig("virtual_resolution"), c.resolution);
        if (c.resolution) {
            EXPECT_EQ(descriptor.rawConfigNumber("test_height"), 1080.0);
        }
        EXPECT_EQ(descriptor.hasRawConfig("brightness"), c.brightness >= 0.0);
        EXPECT_EQ(descriptor.hasRawConfig("endless"), c.endless);
        EXPECT_EQ(descriptor.environment().graphics().fullscreen(), !c.windowed);
        // No worker drives the run, so it would stay open after testStarting; this ends it before
        // the next case starts another.
        tasks_.finishTests();
    }
}

// Skipping cancels the current test and then asks for the next one, without ending the session:
// the first test is stored as cancelled and the second runs normally.
TEST_F(BackgroundTasksTest, SkipDuringLoadStoresCancelledAndStartsTheNextTest)
{
    const std::vector<std::string> ids = runTwoTestsTheFirstInsideInit();

    // Called straight from the test's thread because the worker is busy inside init. A posted
    // cancel would queue behind the very call it has to interrupt.
    tasks_.cancel();
    onWorker([this] { tasks_.prepareNextTest(); });
    callback_.waitFor("testsFinished");

    EXPECT_EQ(callback_.count("testStarting " + ids[0]), 1);
    EXPECT_EQ(callback_.count("testStarting " + ids[1]), 1);
    // The one notice is from the second test; a load that was cancelled is not reported as loaded.
    EXPECT_EQ(callback_.count("testLoaded"), 1);
    worker_.stop();
    const auto sessions = data_.getSessions();
    ASSERT_EQ(sessions.size(), 1u);
    std::map<std::string, tfw::Result::Status> status;
    for (const auto& group : data_.getResultsForSession(sessions[0].id))
        status[group.results().at(0).resultId()] = group.results()[0].status();
    EXPECT_EQ(status[ids[0]], tfw::Result::CANCELLED);
    EXPECT_EQ(status[ids[1]], tfw::Result::OK);
}

// A stop while the test loads: the test is stored cancelled and is terminated and unloaded
// before the session ends, not when the program quits.
TEST_F(BackgroundTasksTest, StopDuringLoadStoresCancelledAndUnloadsTheTestAtOnce)
{
    const std::vector<std::string> ids = runTwoTestsTheFirstInsideInit();
    // The runner already counts the test as present while its init is still running, so a stop at
    // this moment has something to unload.
    EXPECT_TRUE(runner_.hasTest());

    tasks_.cancel();
    // Queued behind the interrupted load, so it runs on the worker after init has returned. It
    // ends the session where prepareNextTest would go on with it.
    onWorker([this] { tasks_.finishTests(); });
    callback_.waitFor("testsFinished");

    EXPECT_EQ(callback_.count("testLoaded"), 0);
    EXPECT_EQ(callback_.count("testStarting " + ids[1]), 0);
    worker_.stop();
    expectUnloadedAndStoredCancelled(ids[0]);
}

// A stop that reaches the service after the test was loaded but before it ran: the loaded
// test is stored cancelled and unloaded instead of left loaded without a result.
TEST_F(BackgroundTasksTest, StopBetweenLoadAndRunStoresCancelledAndUnloads)
{
    tasks_.initialize(512, 512);
    const std::vector<std::string> ids = openClTests(2);
    selectOnly(ids);
    // Switched off before the worker starts; otherwise the callback would post the load and the
    // run itself and leave no gap for the stop.
    callback_.driveRuns = false;
    startWorker();
    onWorker([this] { tasks_.runTests(false); });
    callback_.waitFor("testStarting " + ids[0]);
    onWorker([this] { tasks_.loadTest(&context_, 640, 480); });
    callback_.waitFor("testLoaded");

    tasks_.cancel();
    onWorker([this] { tasks_.finishTests(); });
    // The run request comes after the stop, as one does that was already on its way. It must
    // neither run the test nor add a second result, which the single group checked below confirms.
    onWorker([this] { tasks_.runTest(); });
    callback_.waitFor("testsFinished");
    worker_.stop();
    expectUnloadedAndStoredCancelled(ids[0]);
}

// Here the cancel reaches a test that is already running. Its result is kept with the status
// CANCELLED, the second test is not started and the session is closed as finished.
TEST_F(BackgroundTasksTest, StopDuringRunKeepsTheResultAndEndsTheSession)
{
    tasks_.initialize(512, 512);
    const std::vector<std::string> ids = openClTests(2);
    data_.behaviours[ids[0]] = "run_waits_for_cancel";
    selectOnly(ids);
    startWorker();
    onWorker([this] { tasks_.runTests(false); });
    // Waiting for the second signal makes sure that the cancel meets the run and not the init,
    // which the tests above cover.
    context_.waitForCalls(2);  // init, then run

    tasks_.cancel();
    onWorker([this] { tasks_.finishTests(); });
    callback_.waitFor("testsFinished");

    EXPECT_EQ(callback_.count("testStarting " + ids[1]), 0);
    EXPECT_EQ(callback_.count("testsFinished"), 1);
    worker_.stop();
    const auto sessions = data_.getSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(sessions[0].isFinished);
    const auto groups = data_.getResultsForSession(sessions[0].id);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].results().at(0).status(), tfw::Result::CANCELLED);
}

// Without a worker nothing follows testLoaded, so the test stays loaded until stop is called, as
// when the program quits between load and run.
TEST_F(BackgroundTasksTest, StopUnloadsATestLeftLoaded)
{
    tasks_.initialize(512, 512);
    selectOnly(openClTests(1));
    tasks_.runTests(false);
    tasks_.loadTest(&context_, 640, 480);
    ASSERT_EQ(callback_.count("testLoaded"), 1);
    tasks_.stop();
    EXPECT_THROW(runner_.runTest(), BenchmarkException);  // nothing is loaded any more
}

// A run request without a preceding load is answered with a failed result for the announced test,
// and the run then moves on. Two such calls use up both selected tests and end the session.
TEST_F(BackgroundTasksTest, RunTestWithNothingLoadedStoresAFailureAndMovesOn)
{
    tasks_.initialize(512, 512);
    const std::vector<std::string> two = openClTests(2);
    selectOnly(two);
    tasks_.runTests(false);  // testStarting of the first; nothing loaded
    // Stores the failure of the first test and prepares the second, whose testStarting notice is
    // checked next.
    tasks_.runTest();
    EXPECT_EQ(callback_.count("testStarting " + two[1]), 1);
    tasks_.runTest();  // the second is not loaded either: the session ends
    EXPECT_EQ(callback_.events().back(), "testsFinished");

    const auto sessions = data_.getSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(sessions[0].isFinished);
    const auto groups = data_.getResultsForSession(sessions[0].id);
    ASSERT_EQ(groups.size(), 2u);
    // The results name the configuration and the error although no plug-in was loaded that could
    // have supplied them.
    for (const auto& group : groups) {
        EXPECT_EQ(group.results().at(0).status(), tfw::Result::FAILED);
        EXPECT_EQ(group.results()[0].errorString(), "STATUS_CANNOT_CREATE_TEST");
        EXPECT_EQ(group.configuration(), kFixtureConfiguration);
    }
}

// The first test is already prepared when the configuration is taken away, so it still loads and
// runs. The failure comes when runTest goes on to prepare the second.
TEST_F(BackgroundTasksTest, AFailureDuringARunEndsTheSession)
{
    tasks_.initialize(512, 512);
    const std::vector<std::string> ids = openClTests(2);
    selectOnly(ids);
    tasks_.runTests(false);
    tasks_.selectConfiguration(-1);  // the next preparation finds no configuration
    tasks_.loadTest(nullptr, 64, 64);
    // The run stores its result, then preparing the next test fails.
    EXPECT_THROW(tasks_.runTest(), BenchmarkException);
    // The exception reaches the caller, but the session is closed first: both closing notices are
    // there and the database shows it as finished.
    const auto events = callback_.events();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], "finishSession");
    EXPECT_EQ(events.back(), "testsFinished");
    const auto sessions = data_.getSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(sessions[0].isFinished);
    // The first test's result survives the failure; the second test, which could not be prepared,
    // has none.
    EXPECT_EQ(data_.getResultsForSession(sessions[0].id).size(), 1u);
}

TEST_F(BackgroundTasksTest, BatteryRequirementRefusesTheRunWhileCharging)
{
    // A list for a machine without compute APIs: one test needs the battery.
    data_.testListText = R"({"version": 2, "tests": [
      {"test_name": "gl_plain", "group_name": "g", "run_order": 0, "variant_postfixes": [""],
       "minimum_api": [{"type": "GL", "major": 4, "minor": 1}], "minimum_compute_api": [],
       "requirements": [], "results": [{"result_postfix": "", "unit": "Frames/s"}]},
      {"test_name": "gl_mobile", "group_name": "g", "run_order": 0, "variant_postfixes": [""],
       "minimum_api": [{"type": "GL", "major": 4, "minor": 1}], "minimum_compute_api": [],
       "requirements": ["battery"], "results": [{"result_postfix": "", "unit": "Frames/s"}]}]})";
    // The replacement list has to be set before this call, because initialize builds the
    // repository from it.
    initializeAndSelect({"gl_plain", "gl_mobile"});
    ASSERT_EQ(tasks_.repository().selectedTests().size(), 2u);

    // Both states refuse the run; a full battery counts as connected just as a charging one does.
    for (int state : {tfw::RuntimeInfo::Charging, tfw::RuntimeInfo::Full}) {
        runtime_.battery = state;
        const std::size_t before = callback_.events().size();
        // One selected test with the requirement refuses the whole run: "gl_plain" does not need
        // the battery, yet it is not started either.
        tasks_.runTests(false);
        const auto events = callback_.events();
        // Exactly two notices more than before the call: the error and finishSession, with no
        // testStarting and no testsFinished.
        ASSERT_EQ(events.size(), before + 2) << state;
        EXPECT_EQ(events[before], "error BatteryConnected");
        EXPECT_EQ(events[before + 1], "finishSession");
    }
    // The refusal comes before a session is stored, so neither attempt leaves one behind.
    EXPECT_TRUE(data_.getSessions().empty());

    runtime_.battery = tfw::RuntimeInfo::Discharging;
    tasks_.runTests(false);
    EXPECT_EQ(callback_.count("testStarting gl_plain"), 1);
    // The session is in the database as soon as its first test has been announced; with no worker,
    // nothing has been loaded or run yet.
    EXPECT_EQ(data_.getSessions().size(), 1u);
}

// A registered cursor follows the battery: updateBatteryStatus posts one step, and running it
// brings the new state and level into the row.
TEST_F(BackgroundTasksTest, BatteryRowFollowsTheRuntimeInformation)
{
    tasks_.initialize(512, 512);
    auto items = newCursor<SystemInfoItem>();
    tasks_.getSystemInfoItems(items);
    callback_.runSteps();
    // The row is searched by title, so the test does not depend on its place in the list; -1 means
    // that it was not found.
    int row = -1;
    for (int i = 0; i < items->getCount(); ++i) {
        items->moveToPosition(i);
        const char* text = nullptr;
        std::size_t length = 0;
        items->getString(1, text, length);  // title
        // The text is given by pointer and length, so the string is built from both instead of
        // relying on a terminating zero.
        if (std::string(text, length) == "battery") row = i;
    }
    ASSERT_GE(row, 0);
    struct Case {
        int state;
        double level;
        const char* major;
        const char* minor;
    };
    // The level is written with up to six significant digits and no trailing zeros: 87.0 gives
    // "87%", 100.0 / 3 gives "33.3333%" and 0.5 gives "0.5%". It is shown for the state "Unknown"
    // as well.
    const Case cases[] = {{1, 87.0, "Discharging", "87%"}, {2, 100.0 / 3, "Not charging", "33.3333%"},
                          {3, 100.0, "Full", "100%"}, {4, 0.5, "Unknown", "0.5%"}};
    for (const Case& c : cases) {
        runtime_.battery = c.state;
        runtime_.level = c.level;
        tasks_.updateBatteryStatus();
        EXPECT_EQ(callback_.runSteps(), 1);
        // The index found before the first update is used for each case, so a refresh has to keep
        // the order of the rows.
        items->moveToPosition(row);
        const char* text = nullptr;
        std::size_t length = 0;
        items->getString(3, text, length);  // major
        EXPECT_EQ(std::string(text, length), c.major);
        items->getString(4, text, length);  // minor
        EXPECT_EQ(std::string(text, length), c.minor);
    }
}

// Two stored groups of one result ("x", "y") and one flag each, "y" with the charts "first" and
// "second": detail rows 0 result, 1-2 headers, 3 flag, 4-5 charts.
struct StoredCharts {
    // Row id of the group "x", which has no chart.
    std::int64_t bareRow = 0;
    // Row id of the group "y", which has both charts.
    std::int64_t chartsRow = 0;
    // The charts as they were stored, for comparison with what the queries return.
    tfw::Chart first, second;
};

// Stores one group object twice under session 1000, first without charts as "x", then with two
// charts and its result replaced as "y". The database has to be open, so initialize comes first.
StoredCharts storeCharts(CommunityDataGateway& data)
{
    StoredCharts stored;
    Session session;
    session.id = 1000;
    session.configurationName = "c";
    data.storeSession(session);
    tfw::ResultGroup group;
    tfw::Result result;
    result.setResultId("x");
    result.setTestId("x");
    group.addResult(result);
    group.flags() = {"f"};
    data.storeResult(session, group);  // no chart
    // Position 0 is certain here because the session holds a single group so far.
    stored.bareRow = data.getResultsForSession(1000).at(0).rowId().value();

    stored.first.fromJsonString(R"({"chartID": "first", "domain": {"name": "t", "values": [1, 2]}})");
    stored.second.fromJsonString(R"({"chartID": "second", "domain": {"name": "u", "values": [1, 2, 3]}})");
    group.addChart(stored.first);
    group.addChart(stored.second);
    // The result id alone changes and tells the two groups apart; the test id stays "x" in both.
    result.setResultId("y");
    group.results()[0] = result;
    data.storeResult(session, group);
    // Finds the second group by its result id, so the order in which the database returns the
    // groups does not matter.
    for (const auto& g : data.getResultsForSession(1000))
        if (g.results()[0].resultId() == "y") stored.chartsRow = g.rowId().value();
    return stored;
}

// getChartJson returns an array that the caller releases with delete[]. A group without charts and
// an unknown row give an empty string, not null.
TEST_F(BackgroundTasksTest, ChartQueriesOfAStoredGroup)
{
    tasks_.initialize(512, 512);
    const StoredCharts stored = storeCharts(data_);
    char* empty = tasks_.getChartJson(stored.bareRow, 4);
    EXPECT_STREQ(empty, "");
    delete[] empty;

    struct Case {
        std::int64_t detailRow;
        const tfw::Chart& chart;
    };
    // Charts start at detail row 4, so rows 4 and 5 are charts 0 and 1. A row outside is moved to
    // the nearest chart: 9 would be chart 5 and gives the last one, 0 would be chart -4 and gives
    // the first.
    const Case cases[] = {{4, stored.first}, {5, stored.second}, {9, stored.second}, {0, stored.first}};
    for (const Case& c : cases) {
        char* json = tasks_.getChartJson(stored.chartsRow, c.detailRow);
        EXPECT_EQ(std::string(json), c.chart.toJsonString(false)) << c.detailRow;
        delete[] json;
    }
    char* missing = tasks_.getChartJson(987654, 4);
    EXPECT_STREQ(missing, "");
    delete[] missing;
}

// A chart cursor names its chart by the detail row; a row that is no chart row leaves it empty.
TEST_F(BackgroundTasksTest, ChartCursorsOutsideTheChartRowsStayEmpty)
{
    tasks_.initialize(512, 512);
    callback_.runSteps();
    const StoredCharts stored = storeCharts(data_);
    struct Case {
        std::int64_t resultRow;
        std::int64_t detailRow;
        const char* domain;  // "" : no chart
        int domainValues;
    };
    // Unlike getChartJson, the cursor does not move to the nearest chart: the flag row 3, row 6
    // just past the charts and the negative row -40 all give no chart. Neither do the group
    // without charts and the unknown result row.
    const Case cases[] = {{stored.chartsRow, 4, "t", 2},  {stored.chartsRow, 5, "u", 3},
                          {stored.chartsRow, 3, "", 0},   {stored.chartsRow, 6, "", 0},
                          {stored.chartsRow, -40, "", 0}, {stored.bareRow, 4, "", 0},
                          {987654, 4, "", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "result " << c.resultRow << ", detail row " << c.detailRow);
        auto cursor = std::make_shared<ChartCursor>();
        tasks_.getChart(cursor, c.resultRow, c.detailRow);
        callback_.runSteps();
        // The domain row is present even without a chart, so an empty cursor shows as an empty
        // name and no values, not as a count of zero.
        ASSERT_EQ(cursor->getCount(), 1) << "the domain row alone";
        ASSERT_TRUE(cursor->moveToPosition(0));
        const char* bytes = nullptr;
        std::size_t length = 0;
        cursor->getString(2, bytes, length);
        // Column 2 holds the domain values as raw bytes, 8 for each: 16 bytes for the two values
        // of "t", 24 for the three of "u", 0 without a chart.
        EXPECT_EQ(static_cast<int>(length), 8 * c.domainValues);
        cursor->getString(1, bytes, length);
        EXPECT_EQ(std::string(bytes, length), c.domain);
    }
}
