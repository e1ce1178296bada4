/*
 * Drives TestRunner with real plug-in libraries built as fixtures. The descriptor's raw
 * configuration tells the fixture how to behave and where to write its trace, a file with one line
 * per operation of each test object. The tests read that file back to check the order of calls,
 * beside the runner's result group and the captured log. SignallingContext counts how often it is
 * made current and lets a test wait until the plug-in is inside init or run, which gives the
 * threaded tests a fixed point to cancel from.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "exceptions/benchmark_exception.h"
#include "graphics/graphics_context.h"
#include "lx/log.h"
#include "os/dynamic_library.h"
#include "os/thread_priority.h"
#include "runner/plugin_files.h"
#include "runner/test_runner.h"
#include "runner/testing/signalling_context.h"
#include "tfw/test_base.h"

using namespace bsvc;
using namespace runner_test;

namespace fs = std::filesystem;

namespace {

using Operations = std::vector<std::string>;

// Keeps log lines in memory for the tests to search. The lock is needed because loads and runs may
// log from a worker thread while the test's own thread reads.
class CaptureSink : public lx::log::Sink {
public:
    void write(const lx::log::Message& message) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.emplace_back(message.severity(), message.text());
    }
    // The severity has to match exactly, the text as a part of the line, so callers can leave out
    // details such as the loader's own error text.
    bool has(int severity, const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::any_of(lines_.begin(), lines_.end(), [&](const auto& line) {
            return line.first == severity && line.second.find(text) != std::string::npos;
        });
    }
    std::size_t count() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_.size();
    }

private:
    // Mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<std::pair<int, std::string>> lines_;
};


int currentThreadNice()
{
    // On Linux the nice value belongs to a thread, so the kernel's thread id is passed; 0 would
    // also mean the calling thread, the process id the main one.
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

bool hasFlag(const tfw::ResultGroup& group, const std::string& flag)
{
    return std::find(group.flags().begin(), group.flags().end(), flag) != group.flags().end();
}

// What a load leaves in the trace when init returns true. isCancelled is last because loadTest
// asks it right after init, and resultJson is absent because a successful load does not read the
// result.
const Operations kLoaded = {"create", "setGraphicsContext", "setConfig", "init", "isCancelled"};

// Takes the first list by value, so kLoaded can be extended without being changed.
Operations plus(Operations first, const Operations& more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

// Gives each test its own trace file and routes the global log into a sink for as long as the test
// runs.
class TestRunnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Process id and test name keep tests that run in parallel from writing to the same file.
        traceFile_ = (fs::temp_directory_path() /
                      ("runner_trace_" + std::to_string(getpid()) + "_" + info->name() + ".txt"))
                         .string();
        // A file left over from an earlier process with the same id would add foreign objects to
        // the trace.
        fs::remove(traceFile_);
        logger_.addSink(&sink_);
        lx::log::Logger::setTheGlobal(&logger_);
    }

    void TearDown() override
    {
        // The reverse of SetUp: the global pointer goes first, so nothing logs through a logger
        // that is being taken apart.
        lx::log::Logger::setTheGlobal(nullptr);
        logger_.removeSink(&sink_);
        fs::remove(traceFile_);
    }

    // The defaults load the first fixture library and its factory; the tests about libraries pass
    // their own.
    tfw::Descriptor descriptor(const std::string& behaviour,
                               const std::vector<std::string>& preloadLibs = {"runner_fixture"},
                               const std::string& factory = "runner_fixture") const
    {
        tfw::Descriptor d;
        d.setTestId("fixture_test");
        d.setFactoryMethod(factory);
        d.setPreloadLibs(preloadLibs);
        lx::JsonValue raw = lx::JsonValue::object();
        raw["behaviour"] = behaviour;
        raw["trace_file"] = traceFile_;
        d.setRawConfig(raw);
        return d;
    }

    // Operations per test object, in the order the objects first appear.
    std::vector<std::pair<std::string, Operations>> trace() const
    {
        std::vector<std::pair<std::string, Operations>> objects;
        std::ifstream in(traceFile_);
        std::string object, operation;
        // The first word is the object, the rest of the line the operation, which may hold spaces:
        // "cancel after terminate" stays one operation.
        while (in >> object && std::getline(in >> std::ws, operation)) {
            // A linear search instead of a map keeps the objects in order of appearance, which the
            // tests with two objects rely on.
            auto it = std::find_if(objects.begin(), objects.end(), [&](const auto& o) { return o.first == object; });
            if (it == objects.end()) it = objects.insert(objects.end(), {object, {}});
            it->second.push_back(operation);
        }
        return objects;
    }

    // The operations of the only test object created so far.
    Operations onlyObject() const
    {
        const auto objects = trace();
        EXPECT_EQ(objects.size(), 1u);
        // An empty trace has already been reported above; returning no operations avoids reading
        // the front of an empty list.
        return objects.empty() ? Operations{} : objects.front().second;
    }

    static void expectFirstResult(const TestRunner& runner, tfw::Result::Status status, const std::string& error)
    {
        const tfw::ResultGroup group = runner.resultGroup();
        // A fatal failure here leaves this helper, not the calling test, which goes on with its
        // next check.
        ASSERT_FALSE(group.results().empty());
        const tfw::Result& first = group.results().front();
        EXPECT_EQ(first.status(), status) << first.statusString();
        EXPECT_EQ(first.errorString(), error);
        // The ids hold for both sources of a result: the seed that loadTest makes from the
        // descriptor and the text reported by the test itself.
        EXPECT_EQ(first.testId(), "fixture_test");
        EXPECT_EQ(first.resultId(), "fixture_test");
    }

    std::string traceFile_;
    lx::log::Logger logger_;
    CaptureSink sink_;
};

TEST_F(TestRunnerTest, FactoryNamesTheTestAndReturnsItsCode)
{
    os::DynamicLibrary library;
    ASSERT_TRUE(library.open(FIXTURE_PLUGIN_FILE, os::DynamicLibrary::kKeepLoaded)) << library.error();
    auto factory = library.function<TestFactoryFunction>("create_test_runner_fixture");
    ASSERT_NE(factory, nullptr);
    TestFactoryResult created = factory();
    ASSERT_NE(created.test, nullptr);
    EXPECT_EQ(created.test->name(), "runner_fixture");
    EXPECT_EQ(created.code, 6);
    // No runner is involved here, so the object returned by the factory has to be deleted by hand.
    delete created.test;
}

TEST_F(TestRunnerTest, DrivesASuccessfulTestInOrderAndRunsItOnce)
{
    SignallingContext context;
    TestRunner runner;
    runner.loadTest(FIXTURE_PLUGIN_DIR, descriptor("succeed"), &context);
    expectFirstResult(runner, tfw::Result::OK, "");
    EXPECT_EQ(onlyObject(), kLoaded);
    EXPECT_EQ(context.calls(), 1);  // the test got the context before init

    runner.runTest();
    const tfw::ResultGroup group = runner.resultGroup();
    expectFirstResult(runner, tfw::Result::OK, "");
    EXPECT_EQ(group.results().front().score(), 42.0);  // the test's own result, not the seed
    EXPECT_TRUE(hasFlag(group, "library=first"));
    // resultJson comes before terminate: the result is taken while the test is still whole.
    EXPECT_EQ(onlyObject(), plus(kLoaded, {"run", "resultJson", "terminate", "destroy"}));

    // The first run unloaded the test, so the second finds none and throws.
    try {
        runner.runTest();
        FAIL() << "a second run without a load";
    } catch (const BenchmarkException& e) {
        EXPECT_STREQ(e.key(), "STATUS_CANNOT_CREATE_TEST");
        EXPECT_STREQ(e.what(), "No test is loaded.");
        EXPECT_FALSE(e.isFatal());
    }
    // runTest throws before it touches the group, so the result of the finished run is still
    // there.
    EXPECT_EQ(runner.resultGroup().results().front().score(), 42.0);
}

TEST_F(TestRunnerTest, FailedInitEndsFailedAndTheTestIsTerminatedOnce)
{
    struct Case {
        const char* behaviour;
        std::string error;
        // The operations after init. The throwing cases have none, because the exception skips
        // both the isCancelled question and the reading of the result.
        Operations afterInit;
        std::string logged;  // part of an expected log line, if any
    } cases[] = {
        {"init_fails_with_result", "FIXTURE_INIT_FAILED", {"isCancelled", "resultJson"}, ""},
        {"init_fails_without_result", "Test initialization failed.", {"isCancelled", "resultJson"}, "Cannot read test result"},
        {"init_fails_reporting_ok", "Test initialization failed.", {"isCancelled", "resultJson"}, ""},
        {"init_throws_standard", "Test has thrown exception.", {}, "Test has thrown exception: fixture init broke"},
        {"init_throws_other", "Test has thrown exception.", {}, "Test has thrown exception: exception of unknown type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        // Starts each case with an empty trace, so the object counts below concern this case
        // alone.
        fs::remove(traceFile_);
        {
            // The inner scope ends the runner before the last checks, which need its destructor's
            // unload in the trace.
            TestRunner runner;
            runner.loadTest(FIXTURE_PLUGIN_DIR, descriptor(c.behaviour), nullptr);
            expectFirstResult(runner, tfw::Result::FAILED, c.error);
            const Operations loaded = {"create", "setGraphicsContext", "setConfig", "init"};
            EXPECT_EQ(onlyObject(), plus(loaded, c.afterInit));
            if (!c.logged.empty()) {
                // Logged texts starting with "Test" come from caught exceptions and are errors; an
                // unreadable result is a warning.
                EXPECT_TRUE(sink_.has(c.logged.rfind("Test", 0) == 0 ? lx::log::kError : lx::log::kWarning, c.logged));
            }
            // The next load, like the runner's end, terminates the failed test first.
            runner.loadTest(FIXTURE_PLUGIN_DIR, descriptor("succeed"), nullptr);
            const auto objects = trace();
            ASSERT_EQ(objects.size(), 2u);
            // A failed init leaves the object installed. It is the second load that terminates and
            // destroys it, before creating its own.
            EXPECT_EQ(objects[0].second, plus(plus(loaded, c.afterInit), {"terminate", "destroy"}));
        }
        const auto objects = trace();
        ASSERT_EQ(objects.size(), 2u);
        // The second object was never run; the runner's destructor ended it.
        EXPECT_EQ(objects[1].second, plus(kLoaded, {"terminate", "destroy"}));
    }
}

TEST_F(TestRunnerTest, FailingRunEndsFailedAndTheRunnerGoesOn)
{
    struct Case {
        const char* behaviour;
        std::string error;
        Operations afterRun;
        std::string logged;
    } cases[] = {
        {"run_throws_standard", "Test has thrown exception.", {}, "Test has thrown exception: fixture run broke"},
        {"run_throws_other", "Test has thrown exception.", {}, "Test has thrown exception: exception of unknown type"},
        {"run_returns_no_result", "Test result cannot be read.", {"resultJson"}, "Cannot read test result"},
    };
    // One runner serves all cases, so a failure that left something behind would show in the next
    // load.
    TestRunner runner;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.behaviour);
        fs::remove(traceFile_);
        runner.loadTest(FIXTURE_PLUGIN_DIR, descriptor(c.behaviour), nullptr);
        runner.runTest();
        expectFirstResult(runner, tfw::Result::FAILED, c.error);
        // A run that throws is not asked for its result, but the test is still terminated and
        // destroyed.
        EXPECT_EQ(onlyObject(), plus(plus(kLoaded, {"run"}), plus(c.afterRun, {"terminate", "destroy"})));
        EXPECT_TRUE(sink_.has(c.logged.rfind("Test", 0) == 0 ? lx::log::kError : lx::log::kWarning, c.logged));
    }
    runner.loadTest(FIXTURE_PLUGIN_DIR, descriptor("succeed"), nullptr);
    runner.runTest();
    expectFirstResult(runner, tfw::Result::OK, "");
}

TEST_F(TestRunnerTest, CancelDuringInitEndsCancelledWithoutReadingTheResult)
{
    SignallingContext context;
    {
        TestRunner runner;
        runner.cancelTest();  // nothing loaded: nothing happens
        std::thread worker([&] { runner.loadTest(FIXTURE_PLUGIN_DIR, descriptor("init_waits_for_cancel"), &context); });
        // Without this wait the cancel could arrive before the object is installed. It would then
        // do nothing, and init would wait without end.
        context.waitForCalls(1);  // inside init
        runner.cancelTest();
        // The result group is not guarded by the runner's mutex, so it is read after the worker
        // has ended.
        worker.join();
        expectFirstResult(runner, tfw::Result::CANCELLED, "");
        // No resultJson although init was cut short, and no terminate yet: the cancelled test
        // stays installed until the runner goes.
        EXPECT_EQ(onlyObject(), Operations({"create", "setGraphicsContext", "setConfig", "init", "cancel", "isCancelled"}));
    }
    EXPECT_EQ(onlyObject(),
              Operations({"create", "setGraphicsContext", "setConfig", "init", "cancel", "isCancelled", "terminate", "destroy"}));
}

// The program polls the loading test's progress from the GUI thread while init runs.
TEST_F(TestRunnerTest, ProgressIsTheLoadingTestsOwnAndZeroWithoutATest)
{
    SignallingContext context;
    TestRunner runner;
    EXPECT_EQ(runner.progress(), 0.0f);
    tfw::Descriptor waiting = descriptor("init_waits_for_cancel");
    // 0.375 is 3/8 and exact in binary, so it survives the way from double to float and can be
    // compared for equality.
    waiting.rawConfig()["load_progress"] = lx::JsonValue(0.375);
    std::thread worker([&] { runner.loadTest(FIXTURE_PLUGIN_DIR, waiting, &context); });
    context.waitForCalls(1);  // inside init
    EXPECT_EQ(runner.progress(), 0.375f);
    // The object is installed before init starts and the lock is released again, so other threads
    // can see and question it during the load.
    EXPECT_TRUE(runner.hasTest());
    runner.cancelTest();
    worker.join();
    // A cancelled load still holds its object; without this call hasTest would stay true.
    runner.unloadTest();
    EXPECT_FALSE(runner.hasTest());
    EXPECT_EQ(runner.progress(), 0.0f);
}

// The test's GL objects are deleted in its own context, which afterwards goes back to the thread
// that owns it, so that the owner can destroy it with everything it holds.
TEST_F(TestRunnerTest, UnloadTerminatesInTheTestsContextThenHandsItBack)
{
    const struct {
        const char* name;
        const char* behaviour;
        bool run;
        // After a run that is init, run and unload, 3 in all; after a failed init the run is
        // missing, which leaves 2.
        int makeCurrent;  // by the fixture on entering init and run, then by the runner
    } cases[] = {
        {"after a run", "succeed", true, 3},
        {"after a failed init", "init_fails_with_result", false, 2},
    };
    for (const auto& c : cases) {
        SignallingContext context;
        TestRunner runner;
        runner.loadTest(FIXTURE_PLUGIN_DIR, descriptor(c.behaviour), &context);
        if (c.run)
            runner.runTest();
        else
            runner.unloadTest();
        EXPECT_EQ(context.calls(), c.makeCurrent) << c.name;
        EXPECT_EQ(context.detaches(), 1) << c.name;
        // The first unload also forgot the context, so a second one cannot hand it back twice.
        runner.unloadTest();  // nothing loaded: the context is not touched again
        EXPECT_EQ(context.detaches(), 1) << c.name;
        fs::remove(traceFile_);
    }
}

TEST_F(TestRunnerTest, CancelReachesARunningTest)
{
    SignallingContext context;
    TestRunner runner;
    runner.loadTest(FIXTURE_PLUGIN_DIR, descriptor("run_waits_for_cancel"), &context);
    expectFirstResult(runner, tfw::Result::OK, "");
    std::thread worker([&] { runner.runTest(); });
    // The first call was made by init during the load, so the second means that run has begun.
    context.waitForCalls(2);  // inside run
    runner.cancelTest();
    worker.join();
    expectFirstResult(runner, tfw::Result::CANCELLED, "");  // as the test itself reported
    // isCancelled does not appear after run: the runner asks it after init, while a run's outcome
    // comes from the result text.
    EXPECT_EQ(onlyObject(), plus(kLoaded, {"run", "cancel", "resultJson", "terminate", "destroy"}));
}

TEST_F(TestRunnerTest, CancelFromAnotherThreadNeverReachesAFinishedTest)
{
    TestRunner runner;
    std::atomic<bool> done{false};
    std::thread gui([&] {
        // Cancels without pause, so that calls fall into every stage of loading, running and
        // unloading, including the gaps without a test.
        do runner.cancelTest();
        while (!done);
    });
    const char* behaviours[] = {"succeed", "init_fails_with_result", "run_throws_standard", "init_throws_other"};
    for (int round = 0; round < 25; ++round)
        for (const char* behaviour : behaviours) {
            runner.loadTest(FIXTURE_PLUGIN_DIR, descriptor(behaviour), nullptr);
            // Does not throw after a failed init either, because the object is still installed;
            // each load thus gives one object that is also unloaded here.
            runner.runTest();
        }
    done = true;
    gui.join();

    const auto objects = trace();
    // 25 rounds of 4 behaviours make 100 objects.
    ASSERT_EQ(objects.size(), 100u);
    for (const auto& [object, operations] : objects) {
        SCOPED_TRACE(object);
        EXPECT_EQ(std::count(operations.begin(), operations.end(), "terminate"), 1);
        // Fatal, as the next check reads the last but one operation.
        ASSERT_GE(operations.size(), 2u);
        EXPECT_EQ(operations[operations.size() - 2], "terminate");
        EXPECT_EQ(operations.back(), "destroy");
        // The fixture writes these lines when a cancel comes too late; the runner's lock around
        // cancel and around terminate with deletion has to prevent them.
        for (const char* fault : {"cancel after terminate", "cancel on destroyed object"})
            EXPECT_EQ(std::count(operations.begin(), operations.end(), fault), 0) << fault;
    }
}

TEST_F(TestRunnerTest, PreloadLibrariesGiveTheFactory)
{
    // Built with the runner's own function, so the expected log line fits debug and release names
    // alike.
    const std::string missingPath = pluginLibraryPath(FIXTURE_PLUGIN_DIR, "missing_library");
    struct Case {
        const char* name;
        std::vector<std::string> libs;
        std::string factory;
        tfw::Result::Status status;
        // The fixture libraries export the same factory name; this flag in the result tells which
        // one made the test.
        std::string libraryFlag;  // whose test ran, for loaded tests
        std::string logged;
    } cases[] = {
        {"the last of two factories wins", {"runner_fixture", "runner_fixture_second"}, "runner_fixture", tfw::Result::OK,
         "library=second", ""},
        {"a later library without it keeps it", {"runner_fixture_second", "runner_helper"}, "runner_fixture", tfw::Result::OK,
         "library=second", ""},
        {"no library has it", {"runner_helper"}, "runner_fixture", tfw::Result::FAILED, "", "Cannot create test factory."},
        {"no library at all", {}, "runner_fixture", tfw::Result::FAILED, "", "Cannot create test factory."},
        {"a missing library", {"runner_fixture", "missing_library"}, "runner_fixture", tfw::Result::FAILED, "",
         "Cannot load library: " + missingPath + " ("},
        {"a path instead of a name", {"../plugins/runner_fixture"}, "runner_fixture", tfw::Result::FAILED, "",
         "Invalid library name: ../plugins/runner_fixture"},
        {"a file name with extension", {"runner_fixture.so"}, "runner_fixture", tfw::Result::FAILED, "",
         "Invalid library name: runner_fixture.so"},
        {"the factory creates nothing", {"runner_helper"}, "null_fixture", tfw::Result::FAILED, "", ""},
    };
    TestRunner runner;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(traceFile_);
        runner.loadTest(FIXTURE_PLUGIN_DIR, descriptor("succeed", c.libs, c.factory), nullptr);
        expectFirstResult(runner, c.status, c.status == tfw::Result::OK ? "" : "STATUS_CANNOT_CREATE_TEST");
        if (!c.logged.empty()) {
            EXPECT_TRUE(sink_.has(lx::log::kWarning, c.logged)) << c.logged;
        }
        if (c.status == tfw::Result::OK) {
            runner.runTest();
            EXPECT_TRUE(hasFlag(runner.resultGroup(), c.libraryFlag));
        } else {
            // Holds for the missing library too: the fixture before it was opened, but the load
            // ends before its factory is called.
            EXPECT_TRUE(trace().empty());  // no test object was created
            EXPECT_THROW(runner.runTest(), BenchmarkException);
        }
    }
}

TEST_F(TestRunnerTest, PriorityIsRaisedOnlyAroundRun)
{
    // A thread of its own keeps the priority changes away from the thread that runs the other
    // tests.
    std::thread worker([&] {
        // Tries out whether this process may raise its priority at all, which usually needs a
        // privilege. If not, run is expected to see the normal value, since the runner ignores the
        // failure.
        const bool canRaise = os::setCurrentThreadPriority(os::ThreadPriority::Highest);
        os::setCurrentThreadPriority(os::ThreadPriority::Normal);
        const int normal = currentThreadNice();
        const int raised = canRaise ? -2 : normal;

        TestRunner runner;
        runner.loadTest(FIXTURE_PLUGIN_DIR, descriptor("succeed"), nullptr);
        EXPECT_EQ(currentThreadNice(), normal);
        runner.runTest();
        // The fixture notes the nice value it sees inside run; it cannot be measured from here, as
        // it is back to normal once runTest returns.
        EXPECT_TRUE(hasFlag(runner.resultGroup(), "nice=" + std::to_string(raised)));
        EXPECT_EQ(currentThreadNice(), normal);

        runner.loadTest(FIXTURE_PLUGIN_DIR, descriptor("run_throws_standard"), nullptr);
        runner.runTest();
        // After an exception the priority is restored in the catch block, not on the normal path.
        EXPECT_EQ(currentThreadNice(), normal);
    });
    worker.join();
}

}  // namespace
