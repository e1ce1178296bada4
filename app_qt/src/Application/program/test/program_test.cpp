/*
 * Runs the program with a scripted service and checks what the user sees, the exit code and how
 * the service is shut down. A test puts its script into onStart and onAccept, which post callbacks
 * to the program; where a screen has to be observed, the script waits at a gate that a step opens.
 * The service object belongs to the fixture, so its counters and flags can still be read after
 * run() has returned. The last test covers a second instance, whose message box comes before the
 * usual answers can be queued and so needs a hook into the creation of the application object.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>

#include "application/testing/fake_service.h"
#include "application/testing/program_run.h"
#include "os/instance_lock.h"

using namespace bsvc;

namespace {

class FakeServiceRun : public ProgramRun {
protected:
    // The callback is stored before the service is handed over, so a script can post as soon as it
    // is started. The pointer is to a member, so giving the service up must not delete it; the
    // tests look at the released flag instead.
    ServiceFactory fakeFactory()
    {
        return [this](BenchmarkServiceCallback* callback, tfw::RuntimeInfo* runtimeInfo) {
            service_.setCallback(callback);
            runtimeInfo_ = runtimeInfo;
            return &service_;
        };
    }

    app_test::FakeService service_;
    // Null until the factory function has been called, which lets a test see that the program
    // passed one.
    tfw::RuntimeInfo* runtimeInfo_ = nullptr;
};

// The first message box shown before the program's event loop runs: accepted, from the moment
// the next application object exists.
struct EarlyMessageBox {
    // Qt runs a pre-routine when an application object is constructed, which is early enough for a
    // box shown before the test's own callback. Pre-routines stay registered for the process, so
    // the static makes sure this one is added once, and it finds the present object through
    // current.
    EarlyMessageBox()
    {
        current = this;
        static const bool added = [] {
            qAddPreRoutine([] {
                // Applications started by other tests in this process come through here too, and
                // must be left alone.
                if (!current) return;
                current->answers = std::make_unique<app_test::MessageBoxAnswers>();
                current->answers->add(true, [](QMessageBox& box) {
                    EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
                    app_test::screenshot("calcuvia-7-second-instance", &box);
                });
                // called as the application goes
                qAddPostRoutine([] {
                    // Added anew for each application, because Qt drops post-routines once it has
                    // called them. Both pointers are checked since the object may be gone by then.
                    if (current && current->answers) current->answers->stop();
                });
            });
            return true;
        }();
        (void)added;
    }
    // From here on the pre-routine does nothing, and the recorded titles and texts go with the
    // object, so they must be read before the scope ends.
    ~EarlyMessageBox() { current = nullptr; }

    // Holds one object at a time; a second one would take the place of the first.
    static inline EarlyMessageBox* current = nullptr;
    std::unique_ptr<app_test::MessageBoxAnswers> answers;
};

}  // namespace

TEST_F(FakeServiceRun, SplashSyncQuestionMainWindowAndConfirmedClose)
{
    service_.onStart = [](app_test::FakeService& s) {
        s.post([](BenchmarkServiceCallback& c) { c.showStatus("ConnectingToServer"); });
        // Holds the script until the first step has seen the splash message; otherwise the
        // question could follow before the step looked.
        s.waitForGate();
        s.post([](BenchmarkServiceCallback& c) { c.askSync(3000000); });
    };
    service_.onAccept = [](app_test::FakeService& s) {
        s.post([](BenchmarkServiceCallback& c) { c.showStatus("Synchronization"); });
        // The three values agree: 75 of 300 MiB is 0.25.
        s.post([](BenchmarkServiceCallback& c) { c.setProgress(0.25, 300 * 1048576LL, 75 * 1048576LL); });
        s.waitForGate();
        s.post([](BenchmarkServiceCallback& c) { c.finishInitialization(); });
    };
    QString shownTitle;
    bool windowHiddenDuringSplash = false;

    const int code = run(fakeFactory(), [&](QtUI::MainWindow& window) {
        answers_->add(true, [](QMessageBox& box) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
            app_test::screenshot("calcuvia-2-sync-question", &box);
        });
        answers_->add(true, [](QMessageBox& box) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
            app_test::screenshot("calcuvia-5-close-confirmation", &box);
        });
        steps_->add([&] { return splashMessage(window) == "Connecting to the server..."; },
                    [&] {
                        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.splashScreen()));
                        windowHiddenDuringSplash = !window.isVisible() && window.splashScreen()->isVisible();
                        app_test::screenshot("calcuvia-1-splash", window.splashScreen());
                        // Opened last, after the state and the screenshot have been taken, because
                        // the script goes on at once. The two openGate() calls match the two waits
                        // in the scripts.
                        service_.openGate();
                    });
        steps_->add([&] { return splashMessage(window).startsWith("Synchronizing files"); },
                    [&] {
                        app_test::screenshot("calcuvia-3-sync-progress", window.splashScreen());
                        service_.openGate();
                    });
        steps_->add([&] { return window.isVisible(); },
                    [&] {
                        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
                        shownTitle = window.windowTitle();
                        app_test::screenshot("calcuvia-4-main-window", &window);
                        window.findChild<QAction*>("quitAction")->trigger();
                    });
    });

    EXPECT_EQ(code, 0);
    EXPECT_TRUE(steps_->done());
    EXPECT_TRUE(windowHiddenDuringSplash);
    EXPECT_EQ(shownTitle, "Calcuvia 2.0");
    EXPECT_EQ(answers_->titles, (QStringList{"Download test data", "Close"}));
    ASSERT_EQ(answers_->texts.size(), 2);
    // The 3000000 bytes passed to askSync are shown in decimal units: 3000000 / 1000000 = 3 MB.
    EXPECT_TRUE(answers_->texts[0].contains("download 3 MB of test data")) << answers_->texts[0].toStdString();

    // Comparing the whole list checks both the arguments and that the service was started exactly
    // once.
    EXPECT_EQ(service_.starts, (std::vector<std::pair<int, int>>{{512, 512}}));
    EXPECT_EQ(service_.acceptCalls, 1);
    EXPECT_EQ(service_.stopCalls, 1);
    EXPECT_FALSE(service_.workerRunning());
    EXPECT_TRUE(service_.released);
    // The scripts only post their callbacks; this checks that none of them ran outside the GUI
    // thread.
    EXPECT_EQ(service_.callbacksOffGuiThread, 0);
    EXPECT_NE(runtimeInfo_, nullptr);
    EXPECT_EQ(service_.getConfigString(ConfigIndex::ConfigPath), std::string(CALCUVIA_STAGE) + "/config");
    EXPECT_EQ(service_.getConfigString(ConfigIndex::AppDataPath), home_.filePath("data").toStdString() + "/" + kDataFolder);

    const QStringList lines = logFileText().split('\n');
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines[0].endsWith("Application started")) << lines[0].toStdString();
}

TEST_F(FakeServiceRun, DecliningTheDownloadEndsTheProgram)
{
    service_.onStart = [](app_test::FakeService& s) {
        s.post([](BenchmarkServiceCallback& c) { c.showStatus("ConnectingToServer"); });
        s.post([](BenchmarkServiceCallback& c) { c.askSync(3000000); });
    };
    bool splashShownAtQuestion = false;
    // Starts with the value that fails, so the test also notices if aboutToQuit is never emitted.
    bool windowOrSplashLeftAtEnd = true;
    // a dead splash would keep the event loop running until the run's deadline
    const int code = run(fakeFactory(), [&](QtUI::MainWindow& window) {
        answers_->add(false, [&](QMessageBox& box) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
            splashShownAtQuestion = window.splashScreen()->isVisible();
            app_test::screenshot("calcuvia-8-sync-question-declined", &box);
        });
        answers_->add(true);  // a close question would be counted
        // Visibility is read as the event loop ends, while the window and the splash can still be
        // asked.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] {
            windowOrSplashLeftAtEnd = window.isVisible() || window.splashScreen()->isVisible();
        });
    }, 20000);

    // Declining is a normal end, not a failure: the exit code is 0 and the service is stopped
    // without ever being told to accept.
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(splashShownAtQuestion);
    EXPECT_FALSE(windowOrSplashLeftAtEnd);
    EXPECT_EQ(answers_->titles, QStringList{"Download test data"});
    EXPECT_EQ(service_.acceptCalls, 0);
    EXPECT_EQ(service_.stopCalls, 1);
    EXPECT_FALSE(service_.workerRunning());
    EXPECT_TRUE(service_.released);
}

TEST_F(FakeServiceRun, WhatStartsAheadComesBeforeTheWindowAndOutlivesTheService)
{
    int starts = 0;
    bool applicationExisted = false, windowsExisted = true, serviceReleasedFirst = false;
    // Records what exists at the moment of the call: the application object must be there, but no
    // top-level widget yet.
    startAhead_ = [&] {
        ++starts;
        applicationExisted = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
        windowsExisted = !QApplication::topLevelWidgets().isEmpty();
        // The int only gives the handle something to own. Its deleter runs when the last copy is
        // dropped and notes whether the service had been released by then.
        return std::shared_ptr<void>(new int(0), [&](int* handle) {
            serviceReleasedFirst = service_.released;
            delete handle;
        });
    };
    service_.onStart = [](app_test::FakeService& s) {
        s.post([](BenchmarkServiceCallback& c) { c.finishInitialization(); });
    };
    const int code = run(fakeFactory(), [&](QtUI::MainWindow& window) {
        // Leaves the event loop directly instead of through the quit action, so no close question
        // appears and no answer has to be queued.
        steps_->add([&] { return window.isVisible(); }, [] { QCoreApplication::exit(0); });
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(applicationExisted);
    EXPECT_FALSE(windowsExisted) << "the window was built before";
    EXPECT_TRUE(serviceReleasedFirst);
}

TEST_F(FakeServiceRun, FatalErrorShowsItsMessageAndEnds)
{
    service_.onStart = [](app_test::FakeService& s) {
        // The last argument marks the error as fatal. The first is a key, shown as the title
        // "Database error"; the second must appear in the box's text.
        s.post([](BenchmarkServiceCallback& c) { c.showError("DatabaseError", "file is not a database", true); });
    };
    bool windowShown = false;
    const int code = run(fakeFactory(), [&](QtUI::MainWindow& window) {
        answers_->add(true, [&](QMessageBox& box) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&box));
            windowShown = window.isVisible();
            app_test::screenshot("calcuvia-6-fatal-error", &box);
        });
        answers_->add(true);  // a close question would be counted
    });

    EXPECT_EQ(code, EXIT_FAILURE);
    EXPECT_EQ(answers_->titles, QStringList{"Database error"});
    ASSERT_EQ(answers_->texts.size(), 1);
    EXPECT_TRUE(answers_->texts[0].contains("file is not a database"));
    EXPECT_FALSE(windowShown);
    // A fatal error must still shut the service down in the ordinary way: stopped once, worker
    // ended, object released.
    EXPECT_EQ(service_.stopCalls, 1);
    EXPECT_FALSE(service_.workerRunning());
    EXPECT_TRUE(service_.released);
}

TEST_F(FakeServiceRun, ExceptionAtStartIsLoggedAndEndsWithOne)
{
    bool driven = false;
    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void. The exception must end inside run() as exit code 1, before the test's callback is
    // reached.
    const int code = run([](BenchmarkServiceCallback*, tfw::RuntimeInfo*) -> BenchmarkService* {
        throw std::runtime_error("cannot open the results database");
    }, [&](QtUI::MainWindow&) { driven = true; });
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(driven);
    // Level and text are compared as a pair, so the message must be logged as an error and without
    // additions.
    const std::pair<int, std::string> expected{lx::log::kError, "cannot open the results database"};
    EXPECT_NE(std::find(sink_.messages.begin(), sink_.messages.end(), expected), sink_.messages.end());
}

TEST_F(FakeServiceRun, ASecondInstanceSaysTheFirstRunsAndLeavesItsLogAlone)
{
    // the first instance: its lock and the lines it has logged
    const QString dataFolder = home_.filePath(QString("data/") + kDataFolder);
    ASSERT_TRUE(QDir().mkpath(dataFolder));
    const QString lockPath = dataFolder + "/calcuvia.lock";
    {
        // The inner scope closes the file, so the line is on disk before the program starts.
        QFile log(dataFolder + "/calcuvia.log");
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write("earlier line of the first instance\n");
    }
    // Stands for the first instance although it lives in the same process; the program's own
    // attempt at this path must fail while it is held.
    os::InstanceLock first;
    ASSERT_TRUE(first.acquire(lockPath.toStdString())) << first.error();

    bool driven = false;
    {
        // Must exist before run() creates the application. Its scope ends before the second run,
        // whose box is then answered through answers_.
        EarlyMessageBox boxes;
        service_.onStart = [](app_test::FakeService&) { ADD_FAILURE() << "the second instance started its service"; };
        startAhead_ = [] {
            ADD_FAILURE() << "the second instance started work ahead";
            return nullptr;
        };
        const int code = run(fakeFactory(), [&](QtUI::MainWindow&) {
            driven = true;
            // Reached only if a window opens after all: the program then ends soon with 2 instead
            // of waiting for its deadline.
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(2); });
        });
        EXPECT_EQ(code, EXIT_FAILURE);
        // Stays null if no application object was created, and the checks below dereference it.
        ASSERT_TRUE(boxes.answers);
        EXPECT_EQ(boxes.answers->titles, QStringList{"Already running"});
        ASSERT_EQ(boxes.answers->texts.size(), 1);
        EXPECT_TRUE(boxes.answers->texts[0].startsWith("The benchmark is already running."))
            << boxes.answers->texts[0].toStdString();
    }
    EXPECT_FALSE(driven) << "a second window opened";
    // An exact comparison, so the second instance may neither empty the log nor add to it.
    EXPECT_EQ(logFileText(), "earlier line of the first instance\n");

    // once the first has ended, the next one runs and holds the lock while it runs
    first.release();
    // The functions set above report a failure when called, so both are replaced before the run
    // that is allowed to start.
    startAhead_ = nullptr;
    service_.onStart = [](app_test::FakeService& s) {
        s.post([](BenchmarkServiceCallback& c) { c.showError("DatabaseError", "file is not a database", true); });
    };
    bool lockedWhileRunning = false;
    const int code = run(fakeFactory(), [&](QtUI::MainWindow&) {
        driven = true;
        // A temporary lock tries the same path from inside the running program; its failure shows
        // that the program holds the lock.
        lockedWhileRunning = !os::InstanceLock().acquire(lockPath.toStdString());
        answers_->add(true);
    });
    EXPECT_EQ(code, EXIT_FAILURE);
    EXPECT_TRUE(driven);
    EXPECT_TRUE(lockedWhileRunning);
    // Succeeds only if the program gave the lock up when it ended, even though it ended with an
    // error.
    EXPECT_TRUE(os::InstanceLock().acquire(lockPath.toStdString()));
}
