// The facade's own logic without a started worker: the steps it queues for the GUI, its
// state, its timers and its configuration values.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cursors/test_item.h"
#include "exceptions/benchmark_exception.h"
#include "lx/testing/log_capture.h"
#include "service/benchmark_service_impl.h"
#include "service/dictionary.h"
#include "service/testing/fake_gui.h"
#include "tasks/testing/service_fixtures.h"
#include "tfw/descriptor.h"

using namespace bsvc;
using namespace service_test;

namespace {

// Plays both sides of the service on one thread: worker notices go through report(), which also
// drains the queue, while GUI calls are made on service_ directly. Tests use reach() to get to a
// starting state and then look at the state, the fake GUI's recorded calls and the fake timers.
class FacadeTest : public ::testing::Test {
protected:
    FacadeTest() { rebuild(); }

    // A new service over the fake machine, clock and timers.
    void rebuild()
    {
        // The old service is destroyed before the timer list is cleared, so what the list holds
        // afterwards was made for the new service.
        service_.reset();
        clock_.timers.clear();
        BenchmarkServiceImpl::Parts parts;
        parts.collectSystemInfo = collectFixtureMachine;
        parts.clDevices = fixtureClDevices;
        parts.clock = clock_.clock();
        service_ = std::make_unique<BenchmarkServiceImpl>(&gui_, &runtime_, parts);
        // Has to be set again on each rebuild, or the fake GUI would keep a pointer to the
        // destroyed service.
        gui_.service = service_.get();
    }

    // Runs a worker report and drains the steps it queued.
    void report(const std::function<void(BenchmarkServiceImpl&)>& notice)
    {
        notice(*service_);
        service_->processEvents();
    }
    // Drives a service to the given state by the same notices and calls the real sides would make.
    // States 5 and 7 build on 4 and 6. State 0 is that of a fresh service and needs no step, so it
    // falls to the default branch. The final check catches a number without a route, such as 3,
    // and a route that no longer leads where it should.
    void reach(int state)
    {
        switch (state) {
        case 2: report([](auto& s) { s.initialized(10); }); break;
        case 4: report([](auto& s) { s.initialized(0); }); break;
        case 5: reach(4); service_->login("user", "secret"); break;
        case 6: report([](auto& s) { s.testStarting(item(), tfw::Graphics(), tfw::Descriptor()); }); break;
        case 7:
            reach(6);
            service_->loadTest(nullptr, 64, 64);
            // Three seconds, in microseconds, exceed the two-second minimum between loadTest() and
            // the load notice, so testLoaded() is delivered at once and no delay timer has to be
            // fired.
            clock_.now->fetch_add(3000000);
            report([](auto& s) { s.testLoaded(); });
            break;
        default: break;
        }
        ASSERT_EQ(service_->state(), state);
    }
    // The name and the postfix show up separately in the expectations: the GUI call reports
    // "cl_swell_x", while the loading picture is named after "cl_swell" alone.
    static TestItem item()
    {
        TestItem item;
        item.test_name = "cl_swell";
        item.variant_postfixes = {"_x"};
        return item;
    }

    // Declared before service_ so that they outlive it: members are destroyed in reverse order,
    // and the service was given pointers to gui_ and runtime_.
    ManualClock clock_;
    FakeGui gui_;
    FakeRuntimeInfo runtime_;
    std::unique_ptr<BenchmarkServiceImpl> service_;
};

}  // namespace

// Each row takes a new service to a state, applies one event and checks both the resulting state
// and the single GUI call, if one is expected.
TEST_F(FacadeTest, StateTransitions)
{
    struct Case {
        const char* name;
        int from;
        std::function<void(BenchmarkServiceImpl&)> event;
        bool isReport;  // a worker report whose step is drained, else a GUI call
        int to;
        const char* guiCall;  // "" for none
    };
    // The argument of initialized() decides the first step: 0 or -1 goes straight to state 4,
    // while 1 leads to state 2 and asks the GUI about synchronizing. Account calls move 4 to 5 and
    // have no effect on the state in 5, 6 or 7. An error ends a pending account call, 5 to 4, but
    // leaves state 6 alone.
    const Case cases[] = {
        {"initialized 0", 0, [](auto& s) { s.initialized(0); }, true, 4, "finishInitialization"},
        {"initialized -1", 0, [](auto& s) { s.initialized(-1); }, true, 4, "finishInitialization"},
        {"initialized 1", 0, [](auto& s) { s.initialized(1); }, true, 2, "askSync 1"},
        {"accept in 2", 2, [](auto& s) { s.acceptSynchronization(); }, false, 3, ""},
        {"accept in 4", 4, [](auto& s) { s.acceptSynchronization(); }, false, 4, ""},
        {"synchronized", 2, [](auto& s) { s.synchronized(); }, true, 4, "finishInitialization"},
        {"login in 4", 4, [](auto& s) { s.login("u", "p"); }, false, 5, ""},
        {"logout in 4", 4, [](auto& s) { s.logout(); }, false, 5, ""},
        {"sign-up in 4", 4, [](auto& s) { s.signUp("e", "u", "p"); }, false, 5, ""},
        {"login in 5", 5, [](auto& s) { s.login("u", "p"); }, false, 5, ""},
        {"login in 6", 6, [](auto& s) { s.login("u", "p"); }, false, 6, ""},
        {"login in 7", 7, [](auto& s) { s.login("u", "p"); }, false, 7, ""},
        {"loggedIn in 5", 5, [](auto& s) { s.loggedIn("ann"); }, true, 4, "loggedIn ann"},
        {"loggedIn in 0", 0, [](auto& s) { s.loggedIn("ann"); }, true, 0, "loggedIn ann"},
        {"loggedOut in 5", 5, [](auto& s) { s.loggedOut(); }, true, 4, "loggedOut"},
        {"signedUp in 5", 5, [](auto& s) { s.signedUp(); }, true, 4, "signedUp"},
        {"error in 5", 5, [](auto& s) { s.error(BenchmarkException("NetworkError", "down")); }, true, 4,
         "showError NetworkError [down] non-fatal"},
        {"error in 6", 6, [](auto& s) { s.error(BenchmarkException("BatteryConnected", "")); }, true, 6,
         "showError BatteryConnected [] non-fatal"},
        {"testStarting", 4, [](auto& s) { s.testStarting(item(), tfw::Graphics(), tfw::Descriptor()); }, true, 6,
         "testStarting cl_swell_x"},
        {"finishSession", 7, [](auto& s) { s.finishSession(); }, true, 4, ""},
        {"stopTests in 4", 4, [](auto& s) { s.stopTests(); }, false, 4, ""},
        {"skipTest in 4", 4, [](auto& s) { s.skipTest(); }, false, 4, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        reach(c.from);
        // Forgets the calls made on the way to the starting state, so only those of the event
        // itself are compared.
        gui_.clear();
        // A GUI call is not followed by processEvents(), so its state change has to be visible as
        // soon as it returns.
        if (c.isReport) report(c.event);
        else c.event(*service_);
        EXPECT_EQ(service_->state(), c.to);
        if (*c.guiCall) {
            EXPECT_EQ(gui_.calls(), std::vector<std::string>{c.guiCall});
        } else {
            EXPECT_TRUE(gui_.calls().empty());
        }
    }
}

TEST_F(FacadeTest, UnexpectedCallsAreLoggedAndAccountCallsIgnoredSilently)
{
    reach(6);
    lx::testing::LogCapture log;
    service_->acceptSynchronization();
    service_->login("u", "p");
    EXPECT_TRUE(log.contains(4, "Unexpected acceptSynchronization"));
    // A count of one proves that login() in state 6 was ignored without a message, since
    // acceptSynchronization() accounts for the only entry.
    EXPECT_EQ(log.messages().size(), 1u);
    // Ending the session brings the service back to a state without a test, where stopping and
    // skipping are unexpected.
    report([](auto& s) { s.finishSession(); });
    log.clear();
    service_->stopTests();
    service_->skipTest();
    EXPECT_TRUE(log.contains(4, "Unexpected stopTests"));
    EXPECT_TRUE(log.contains(4, "Unexpected skipTest"));
}

TEST_F(FacadeTest, LoadNoticeWaitsTwoSecondsFromTheLoadRequest)
{
    struct Case {
        std::int64_t reportedAfter;  // microseconds after loadTest
        long expectedDelayMs;        // -1: delivered at once
    };
    // The delay is what remains of 2000000 microseconds, cut to whole milliseconds. After 500000
    // it is 1500 ms, and after 1 it is 1999 ms, from 1999999 microseconds. At 1999500 the
    // remaining 500 microseconds become 0 ms, yet the notice still goes through the timer; at
    // exactly 2000000 nothing remains and it is delivered directly.
    const Case cases[] = {{500000, 1500}, {2500000, -1}, {2000000, -1}, {1999500, 0}, {1, 1999}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reportedAfter);
        reach(6);
        gui_.clear();
        // The clock runs on from case to case, so each time is set relative to this reading and
        // not to zero.
        const std::int64_t start = clock_.now->load();
        service_->loadTest(nullptr, 64, 64);
        clock_.now->store(start + c.reportedAfter);
        report([](auto& s) { s.testLoaded(); });
        if (c.expectedDelayMs < 0) {
            EXPECT_EQ(service_->state(), 7);
            EXPECT_EQ(gui_.calls(), std::vector<std::string>{"testLoaded"});
        } else {
            EXPECT_EQ(service_->state(), 6);
            EXPECT_TRUE(gui_.calls().empty());
            ASSERT_TRUE(clock_.loadDelay().running);
            EXPECT_EQ(clock_.loadDelay().startDelayMs, c.expectedDelayMs);
            // A period of 0 asks for a single tick, as the notice is due only once.
            EXPECT_EQ(clock_.loadDelay().periodMs, 0);
            ManualClock::fire(clock_.loadDelay());
            EXPECT_TRUE(gui_.calls().empty());  // the timer only queues
            service_->processEvents();
            EXPECT_EQ(service_->state(), 7);
            EXPECT_EQ(gui_.calls(), std::vector<std::string>{"testLoaded"});
            EXPECT_FALSE(clock_.loadDelay().running);
        }
        // The service is not rebuilt between cases, so the session is ended here before the next
        // case starts a test again.
        report([](auto& s) { s.finishSession(); });
    }
}

// The clock does not move between loadTest() and testLoaded(), so the full two seconds remain and
// the notice sits in the delay timer when stopTests() comes.
TEST_F(FacadeTest, StopTestsDropsALoadNoticeStillWaiting)
{
    reach(6);
    service_->loadTest(nullptr, 64, 64);
    report([](auto& s) { s.testLoaded(); });
    ASSERT_TRUE(clock_.loadDelay().running);
    gui_.clear();
    service_->stopTests();
    // Fires the timer even though the tests were stopped, like a tick that was already under way;
    // its notice must not reach the GUI.
    ManualClock::fire(clock_.loadDelay());
    service_->processEvents();
    EXPECT_TRUE(gui_.calls().empty());
    EXPECT_EQ(service_->state(), 6);
}

// Covers the moment after the notice has entered the queue but before processEvents() runs it.
// Stopping the timer is no help by then, so the queued step itself must come to nothing, whichever
// side queued it.
TEST_F(FacadeTest, StopOrSkipDropsALoadNoticeAlreadyQueued)
{
    struct Case {
        const char* name;
        bool byTimer;  // the delay timer has queued the notice, else the worker's notice is due at once
        bool skip;
    };
    const Case cases[] = {
        {"timer, stop", true, false}, {"timer, skip", true, true},
        {"worker, stop", false, false}, {"worker, skip", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        reach(6);
        service_->loadTest(nullptr, 64, 64);
        if (c.byTimer) {
            report([](auto& s) { s.testLoaded(); });
            ASSERT_TRUE(clock_.loadDelay().running);
            ManualClock::fire(clock_.loadDelay());
        } else {
            clock_.now->fetch_add(3000000);
            // Called directly and not through report(), which would drain the queue and deliver
            // the notice before the stop or skip.
            service_->testLoaded();
        }
        gui_.clear();
        if (c.skip) service_->skipTest();
        else service_->stopTests();
        service_->processEvents();
        EXPECT_TRUE(gui_.calls().empty());
        // Stopping or skipping does not itself leave state 6; in these tests finishSession() from
        // the worker does that.
        EXPECT_EQ(service_->state(), 6);
    }
}

// The poll starts without delay and repeats every 5000 ms, pauses when a test starts and resumes
// with the same period once the session is finished.
TEST_F(FacadeTest, BatteryPollRunsWhileNoTestRuns)
{
    reach(4);
    EXPECT_TRUE(clock_.battery().running);
    EXPECT_EQ(clock_.battery().startDelayMs, 0);
    EXPECT_EQ(clock_.battery().periodMs, 5000);
    report([](auto& s) { s.testStarting(item(), tfw::Graphics(), tfw::Descriptor()); });
    EXPECT_FALSE(clock_.battery().running);
    report([](auto& s) { s.finishSession(); });
    EXPECT_TRUE(clock_.battery().running);
    EXPECT_EQ(clock_.battery().periodMs, 5000);

    lx::testing::LogCapture log;
    ManualClock::fire(clock_.battery());  // dispatches without a name
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(FacadeTest, TestStartingNamesTheLoadingPicture)
{
    // The folder is configured before the test starts, because the picture path is put together
    // from it when testStarting() is delivered.
    service_->setConfig(ConfigIndex::TestImagePath, "/base/images");
    reach(4);
    report([](auto& s) { s.testStarting(item(), tfw::Graphics(), tfw::Descriptor()); });
    EXPECT_EQ(gui_.lastPicture, "/base/images/cl_swell_loading.png");
}

TEST_F(FacadeTest, ConfigValuesAndTheLocale)
{
    EXPECT_STREQ(service_->getConfig(ConfigIndex::SyncEnabled), "true");
    EXPECT_STREQ(service_->getConfig(ConfigIndex::Corporate), "false");
    EXPECT_STREQ(service_->getConfig(ConfigIndex::AppId), "");
    // The values 16 and -1 lie outside the known settings and must read as an empty string.
    EXPECT_STREQ(service_->getConfig(static_cast<ConfigIndex>(16)), "");
    EXPECT_STREQ(service_->getConfig(static_cast<ConfigIndex>(-1)), "");
    // Neither write changes the value: "True" with a capital letter leaves Windowed at "false",
    // and Corporate stays "false" even for "true".
    service_->setConfig(ConfigIndex::Windowed, "True");
    EXPECT_STREQ(service_->getConfig(ConfigIndex::Windowed), "false");
    service_->setConfig(ConfigIndex::Corporate, "true");
    EXPECT_STREQ(service_->getConfig(ConfigIndex::Corporate), "false");
    service_->setConfig(ConfigIndex::AssetImagePath, ":");
    service_->setConfig(ConfigIndex::TestImagePath, "/images");
    EXPECT_STREQ(service_->getConfig(ConfigIndex::AssetImagePath), ":");
    EXPECT_EQ(service_->getConfigString(ConfigIndex::TestImagePath), "/images");

    // Before a dictionary arrives the locale only logs; afterwards it selects a language.
    lx::testing::LogCapture log;
    gui_.clear();
    service_->setConfig(ConfigIndex::Locale, "ja_JP");
    // No processEvents() comes between, so setConfig() notifies the GUI directly, even though no
    // language could be selected.
    EXPECT_EQ(gui_.calls(), std::vector<std::string>{"languageChanged"});
    EXPECT_TRUE(log.contains(4, "Empty dictionary"));
    const char* key = "Loading";
    // Compares addresses: without a dictionary the caller gets its own key pointer back.
    EXPECT_EQ(service_->getLocalizedString(key), key);

    // The cursor is opened before any dictionary exists and kept open. It goes from 0 to 8 rows
    // when the dictionary arrives, which shows that an open cursor is refreshed and need not be
    // requested again.
    Cursor* languages = service_->getLanguages();
    service_->processEvents();
    EXPECT_EQ(languages->getCount(), 0);
    auto dictionary = std::make_shared<Dictionary>();
    dictionary->loadBuiltIn();
    report([&](auto& s) { s.dictionaryLoaded(dictionary); });
    EXPECT_EQ(languages->getCount(), 8);
    gui_.clear();
    service_->setConfig(ConfigIndex::Locale, "de_DE");
    EXPECT_EQ(gui_.calls(), std::vector<std::string>{"languageChanged"});
    EXPECT_STREQ(service_->getLocalizedString("Loading"), dictionary->lookup("Loading"));
    // The service shares this dictionary object, so the language it selected can be read through
    // the test's own pointer.
    EXPECT_EQ(dictionary->language(), "de");
    languages->close();
}

// The second call checks that stopping can be repeated; neither may log anything or change the
// state.
TEST_F(FacadeTest, StopOfANeverStartedServiceDoesNothing)
{
    lx::testing::LogCapture log;
    service_->stop();
    service_->stop();
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(service_->state(), 0);
}
