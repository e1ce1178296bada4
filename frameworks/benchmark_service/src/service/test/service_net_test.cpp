// The real service with a data host on loopback, a fake machine and fixture plug-ins standing
// in for two built-in tests, driven by a recording GUI on the test's thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cursors/cursor.h"
#include "database/community_data_gateway.h"
#include "datahost/testing/served_host.h"
#include "exceptions/benchmark_exception.h"
#include "lx/testing/log_capture.h"
#include "service/benchmark_service_factory.h"
#include "service/benchmark_service_impl.h"
#include "service/testing/fake_gui.h"
#include "tasks/testing/service_fixtures.h"
#include "webgate/services.h"

using namespace bsvc;
using namespace service_test;

namespace {

// StartSyncRunStoreAndStartAgain selects these ids, and its expected counts of two started tests
// and two stored result groups follow from the length of this list, so they change together.
const std::vector<std::string> kRunTests = {"cl_swell", "cl_flow"};

// Reads the cursor's current row, so the caller must position it first. The first column with the
// name wins; an unknown name gives an empty text, just as an empty cell does.
std::string cellText(Cursor& cursor, const char* column)
{
    for (int c = 0; c < cursor.getColumnCount(); ++c) {
        if (std::string(cursor.getColumnName(c)) != column) continue;
        const char* text = nullptr;
        std::size_t length = 0;
        cursor.getString(c, text, length);
        return std::string(text, length);
    }
    return "";
}

// One instance serves one test, but a case table calls create() once per row, so the host,
// folders, clock and GUI record carry over between cases unless they are reset.
class ServiceNetTest : public ::testing::Test {
public:  // the case tables drive the fixture
    ServiceNetTest()
    {
        publishSyncData(dataRoot_.path());
        datahost::DataHostOptions options;
        options.dataRoot = dataRoot_.path().string();
        options.stateDir = (appData_.path() / "app data" / "datahost").string();
        host_ = std::make_unique<datahost::testing::ServedHost>(options, dataFolder());
    }
    ~ServiceNetTest() override
    {
        // The service goes before the network services it may still be using. The shutdown can be
        // a repeated one, because the case tables already shut the services down after each case.
        service_.reset();
        webgate::Services::instance().shutdown();
    }

    std::string syncPath() const { return (cache_.path() / "synchronized").string(); }
    std::string dataFolder() const { return (appData_.path() / "app data").string(); }
    // Puts the published files where the service looks for synchronised data, so start() finds
    // nothing to download. Without an overwrite option fs::copy fails on files that exist, so the
    // target must be absent or empty.
    void fillCache() { fs::copy(dataRoot_.path(), syncPath(), fs::copy_options::recursive); }

    // A new service configured as the program does it.
    BenchmarkServiceImpl& create()
    {
        // Both services would share gui_ and runtime_, so the old one is destroyed before its
        // successor is built. From here until gui_.service is reassigned that pointer must not be
        // used.
        service_.reset();
        BenchmarkServiceImpl::Parts parts;
        parts.collectSystemInfo = collectFixtureMachine;
        parts.clDevices = fixtureClDevices;
        parts.clock = clock_.clock();
        service_.reset(new BenchmarkServiceImpl(&gui_, &runtime_, parts), destroyBenchmarkService);
        gui_.service = service_.get();
        fs::create_directories(appData_.path() / "app data");  // as the program does
        // Fourteen of the sixteen indices are set; Corporate and SyncEnabled stay as the service
        // initialises them. DataPath has to lie inside SyncPath, because the download and
        // fillCache() both put the test data there.
        const std::pair<ConfigIndex, std::string> values[] = {
            {ConfigIndex::AppId, "calcuvia"},
            {ConfigIndex::Version, "2.0.2"},
            {ConfigIndex::BundleId, "org.calcuvia"},
            {ConfigIndex::Locale, "en_US"},
            {ConfigIndex::Platform, "linux"},
            {ConfigIndex::StoreId, "direct"},
            {ConfigIndex::AppDataPath, (appData_.path() / "app data").string()},
            {ConfigIndex::SyncPath, syncPath()},
            {ConfigIndex::DataPath, syncPath() + "/data"},
            {ConfigIndex::Windowed, "false"},
            {ConfigIndex::ConfigPath, "/base/config"},
            {ConfigIndex::PluginPath, FIXTURE_PLUGIN_DIR},
            {ConfigIndex::AssetImagePath, ":"},
            {ConfigIndex::TestImagePath, "/base/images"}};
        for (const auto& v : values) service_->setConfig(v.first, v.second.c_str());
        // the program points the network services at its data host
        if (serverUrl_.empty())
            host_->connectServices();
        else
            webgate::Services::instance().initialize(serverUrl_, dataFolder(), dataFolder(), webgate::Proxy());
        // Drops what construction and configuration reported, so tests see only calls made from
        // start() on. It also resets fatalShown, which would otherwise make the next pumpUntil
        // fail at once after a fatal case.
        gui_.clear();
        return impl();
    }
    // The cast is unchecked; it holds because create() is what fills service_, and always with a
    // BenchmarkServiceImpl. Call it only after create().
    BenchmarkServiceImpl& impl() { return static_cast<BenchmarkServiceImpl&>(*service_); }

    // Starts and answers a download request; returns once the service is ready.
    void startReady()
    {
        service_->start(512, 512);
        // Either outcome ends the wait: a filled cache leads straight to finishInitialization, an
        // empty one to askSync, which must be accepted before initialisation can finish.
        gui_.pumpUntil([&] { return gui_.has("finishInitialization") || gui_.hasPrefix("askSync"); });
        if (!gui_.has("finishInitialization")) {
            service_->acceptSynchronization();
            gui_.pumpUntilCall("finishInitialization");
        }
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_EQ(impl().state(), 4);
    }

    // Leaves exactly the given ids selected among the listed tests; an id without a row is
    // ignored. The title column serves as the test id.
    void selectOnly(const std::vector<std::string>& ids)
    {
        Cursor* tests = service_->getTests();
        // getTests() returns an empty cursor whose rows arrive through processEvents, so reading
        // it without pumping would select nothing.
        gui_.pumpUntil([&] { return tests->getCount() > 0; });
        for (int row = 0; row < tests->getCount(); ++row) {
            tests->moveToPosition(row);
            const std::string id = cellText(*tests, "title");
            const bool wanted = std::find(ids.begin(), ids.end(), id) != ids.end();
            // Only rows that differ are changed: a wanted test showing "1" is skipped, while an
            // unwanted one showing "1" is switched off.
            if ((cellText(*tests, "isChecked") == "1") != wanted) service_->setTestSelection(id.c_str(), wanted);
        }
        tests->close();
    }

    // Members are destroyed in reverse order, so declaring the folders first keeps them on disk
    // until the host and the service are gone.
    TempDir dataRoot_, appData_, cache_;
    std::unique_ptr<datahost::testing::ServedHost> host_;
    std::string serverUrl_;  // another data host than host_
    ManualClock clock_;
    FakeGui gui_;
    FakeRuntimeInfo runtime_;
    std::shared_ptr<BenchmarkService> service_;
};

}  // namespace

TEST_F(ServiceNetTest, StartSyncRunStoreAndStartAgain)
{
    create();
    // With advance at 0 the time stands still during start and download. Once advance is 3000000,
    // successive readings return 0, 3000000, 6000000, because each returns the value from before
    // its own step.
    clock_.now->store(0);
    service_->start(512, 512);
    // Nothing has been pumped yet, so start() itself must show this status before it returns.
    EXPECT_EQ(gui_.calls().front(), "showStatus Loading");
    gui_.pumpUntil([&] { return gui_.hasPrefix("askSync"); });
    EXPECT_EQ(impl().state(), 2);
    service_->acceptSynchronization();
    gui_.pumpUntilCall("finishInitialization");
    EXPECT_TRUE(fs::exists(fs::path(syncPath()) / "data/qb/src_cl/fixture.cl"));
    EXPECT_TRUE(gui_.has("showStatus Synchronization"));

    selectOnly(kRunTests);
    // The GUI now answers testStarting with loadTest and testLoaded with runTest. Without these
    // answers the run would wait for them and the pump below would never end.
    gui_.autoLoad = gui_.autoRun = true;
    clock_.advance->store(3000000);  // each reading 3 s later: the load notice is due at once
    service_->runSelectedTests();
    gui_.pumpUntilCall("testsFinished");
    // The prefix "testStarting " is 13 characters long, so "testStarting cl_swell" is stored as
    // "cl_swell".
    std::vector<std::string> started;
    for (const auto& c : gui_.calls())
        if (c.rfind("testStarting ", 0) == 0) started.push_back(c.substr(13));
    EXPECT_EQ(started.size(), 2u);
    EXPECT_EQ(impl().state(), 4);
    service_->stop();
    service_.reset();

    // The results are in the encrypted database.
    const fs::path file = appData_.path() / "app data" / "results.sqlite";
    // A plain SQLite 3 file begins with the text "SQLite format 3", so its first six bytes would
    // read "SQLite".
    std::ifstream raw(file, std::ios::binary);
    std::string head(6, '\0');
    raw.read(&head[0], 6);
    EXPECT_NE(head, "SQLite");
    {
        // The enclosing block ends the gateway's life before the second service starts on the same
        // folder.
        CommunityDataGateway data;
        data.open((appData_.path() / "app data").string());
        const auto sessions = data.getSessions();
        ASSERT_EQ(sessions.size(), 1u);
        EXPECT_TRUE(sessions[0].isFinished);
        const auto groups = data.getResultsForSession(sessions[0].id);
        ASSERT_EQ(groups.size(), 2u);
        for (const auto& group : groups) {
            EXPECT_EQ(group.results().at(0).status(), tfw::Result::OK);
            EXPECT_EQ(group.configuration(), kFixtureConfiguration);
        }
    }

    // A second start has nothing to download and lists the stored session.
    webgate::Services::instance().shutdown();
    create();
    service_->start(512, 512);
    // Requested before start-up has finished, so its rows may come later than
    // finishInitialization; hence the separate wait for them.
    Cursor* sessions = service_->getSessions();
    gui_.pumpUntilCall("finishInitialization");
    gui_.pumpUntil([&] { return sessions->getCount() == 2; });
    EXPECT_FALSE(gui_.hasPrefix("askSync"));
    sessions->close();
}

TEST_F(ServiceNetTest, ExceptionsOfTasksBecomeErrorNotices)
{
    fillCache();
    // stops tells whether the service must end in state 0 or be back in the ready state 4.
    // inAccountCall adds a login before the probe, so a non-fatal error has an account call to
    // end.
    struct Case {
        const char* name;
        std::function<void()> task;
        bool inAccountCall;
        const char* notice;
        bool stops;
        const char* logLine;
    };
    // Exceptions from outside the service's own hierarchy become a fatal InternalError, and a
    // value without a message gets a fixed text. A BenchmarkException keeps its key and message,
    // and only the Fatal kind stops the service.
    const Case cases[] = {
        {"standard", [] { throw std::runtime_error("broke"); }, false, "showError InternalError [broke] fatal", true,
         "error: InternalError: broke"},
        {"database", [] { throw std::logic_error("no table"); }, false,
         "showError InternalError [no table] fatal", true, "error: InternalError: no table"},
        {"non-standard", [] { throw 42; }, false,
         "showError InternalError [An unknown error ended the operation.] fatal", true,
         "error: InternalError: An unknown error ended the operation."},
        {"service error", [] { throw BenchmarkException("NetworkError", "offline"); }, true,
         "showError NetworkError [offline] non-fatal", false, "error: NetworkError: offline"},
        {"fatal service error", [] { throw FatalBenchmarkException("SyncErrorDialog", "gone"); }, false,
         "showError SyncErrorDialog [gone] fatal", true, "error: SyncErrorDialog: gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        create();
        startReady();
        if (c.inAccountCall) service_->login("nobody", "x");  // state 5 while the task fails
        lx::testing::LogCapture log;
        impl().dispatch("probe", c.task);
        // pumpUntil tests its condition before fatalShown, so the expected fatal notice ends the
        // wait normally, while a different fatal error is recorded as a failure.
        gui_.pumpUntilCall(c.notice);  // the failed login may report first
        EXPECT_TRUE(gui_.has(c.notice));
        EXPECT_TRUE(log.contains(5, c.logLine));
        EXPECT_EQ(impl().state(), c.stops ? 0 : 4);
        webgate::Services::instance().shutdown();
    }
}

TEST_F(ServiceNetTest, StopIsCleanFromEveryState)
{
    struct Case {
        const char* name;
        bool cached;
        // Takes the fixture as an argument, so the table's lambdas can drive it without capturing
        // anything.
        std::function<void(ServiceNetTest&)> reach;
        int state;
    };
    const Case cases[] = {
        {"initialising", true, [](ServiceNetTest& t) { t.service_->start(512, 512); }, 0},
        {"asking to download", false,
         [](ServiceNetTest& t) {
             t.service_->start(512, 512);
             t.gui_.pumpUntil([&] { return t.gui_.hasPrefix("askSync"); });
         },
         2},
        {"synchronising", false,
         [](ServiceNetTest& t) {
             t.service_->start(512, 512);
             t.gui_.pumpUntil([&] { return t.gui_.hasPrefix("askSync"); });
             // No pumping follows, so whatever the worker reports stays queued and the service
             // remains in state 3. The account call case holds state 5 in the same way.
             t.service_->acceptSynchronization();
         },
         3},
        {"ready", true, [](ServiceNetTest& t) { t.startReady(); }, 4},
        {"account call", true,
         [](ServiceNetTest& t) {
             t.startReady();
             t.service_->login("nobody", "x");
         },
         5},
        {"loading", true,
         [](ServiceNetTest& t) {
             t.startReady();
             t.selectOnly({"cl_swell"});
             t.service_->runSelectedTests();
             // autoLoad is off, so nobody answers with loadTest and the run halts in state 6.
             t.gui_.pumpUntilCall("testStarting cl_swell");
         },
         6},
        {"running", true,
         [](ServiceNetTest& t) {
             t.startReady();
             t.selectOnly({"cl_swell"});
             // Loading is answered but autoRun stays off, so after testLoaded the run waits in
             // state 7.
             t.gui_.autoLoad = true;
             t.clock_.advance->store(3000000);
             t.service_->runSelectedTests();
             t.gui_.pumpUntilCall("testLoaded");
         },
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case chooses its own cache, and fillCache() needs the old copy gone.
        fs::remove_all(syncPath());
        if (c.cached) fillCache();
        gui_.autoLoad = gui_.autoRun = false;
        clock_.advance->store(0);
        create();
        c.reach(*this);
        EXPECT_EQ(impl().state(), c.state);
        // From here on the record must stay empty, so earlier calls are removed first.
        gui_.clear();
        service_->stop();
        EXPECT_EQ(impl().state(), 0);
        service_->processEvents();  // what the worker reported last reaches nobody now
        EXPECT_EQ(impl().state(), 0);
        EXPECT_TRUE(gui_.calls().empty());
        service_->stop();
        service_.reset();  // joins nothing twice, crashes nothing
        webgate::Services::instance().shutdown();
    }
}

TEST_F(ServiceNetTest, AFatalStartUpErrorStopsTheServiceCleanly)
{
    fillCache();
    // Must be set before create(), which reads it to choose the data host. The filled cache leaves
    // the unreachable host as the cause of the failure.
    serverUrl_ = "http://127.0.0.1:9/";  // nothing answers there
    create();
    service_->start(512, 512);
    const std::string notice =
        "showError NetworkError [The data host http://127.0.0.1:9/ cannot be reached: Connection refused] fatal";
    gui_.pumpUntilCall(notice);
    // The notice has to be the last call of the drain that delivered it, and state 0 is reached
    // without a call to stop(). The stop() below then meets a service that has already stopped.
    EXPECT_EQ(gui_.calls().back(), notice);
    EXPECT_EQ(impl().state(), 0);
    EXPECT_FALSE(gui_.has("finishInitialization"));
    service_->stop();
    service_.reset();
}
