#include "runner/test_runner.h"

#include <exception>
#include <mutex>
#include <vector>

#include "exceptions/benchmark_exception.h"
#include "lx/log.h"
#include "graphics/graphics_context.h"
#include "os/dynamic_library.h"
#include "os/free_memory.h"
#include "os/thread_priority.h"
#include "runner/plugin_files.h"
#include "tfw/test_base.h"

namespace bsvc {

namespace {

const char* const kCannotCreateTest = "STATUS_CANNOT_CREATE_TEST";
const char* const kTestThrew = "Test has thrown exception.";
const char* const kInitFailed = "Test initialization failed.";
const char* const kNoResult = "Test result cannot be read.";

// The text of whatever is being handled inside a catch block.
std::string currentExceptionText()
{
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "exception of unknown type";
    }
}

}  // namespace

struct TestRunner::Impl {
    std::unique_ptr<tfw::TestBase> test;
    tfw::ResultGroup group;
    std::mutex mutex;  // guards every change of `test` and every call of cancel and progress
    std::vector<os::DynamicLibrary> libraries;
    GraphicsContext* context = nullptr;  // the loaded test's, borrowed

    tfw::Result& firstResult() { return group.results().at(0); }

    void mark(tfw::Result::Status status, const std::string& errorString)
    {
        firstResult().setStatus(status);
        firstResult().setErrorString(errorString);
    }

    void markThrown()
    {
        lx::log::logf(lx::log::kError, "Test has thrown exception: %s", currentExceptionText());
        mark(tfw::Result::FAILED, kTestThrew);
    }

    // Takes the test's result text as the group when it reads and holds a result; a text
    // that does not leaves the group as it was.
    bool takeResult(const std::string& text)
    {
        tfw::ResultGroup parsed;
        std::string error;
        if (!parsed.fromJsonString(text, &error)) {
            lx::log::logf(lx::log::kWarning, "Cannot read test result: %s", error);
            return false;
        }
        if (parsed.results().empty()) {
            lx::log::logf(lx::log::kWarning, "Cannot read test result: %s", "no result");
            return false;
        }
        group = std::move(parsed);
        return true;
    }

    // The factory of the descriptor's libraries, loaded in order; the last one that exports
    // it wins. Null after a failure, which is then marked.
    TestFactoryFunction loadFactory(const std::string& pluginFolder, const tfw::Descriptor& descriptor)
    {
        const std::string symbol = "create_test_" + descriptor.factoryMethod();
        TestFactoryFunction factory = nullptr;
        for (const auto& name : descriptor.preloadLibs()) {
            if (!isPlainLibraryName(name)) {
                lx::log::logf(lx::log::kWarning, "Invalid library name: %s", name);
                mark(tfw::Result::FAILED, kCannotCreateTest);
                return nullptr;
            }
            const std::string path = pluginLibraryPath(pluginFolder, name);
            os::DynamicLibrary library;
            if (!library.open(path, os::DynamicLibrary::kKeepLoaded)) {
                lx::log::logf(lx::log::kWarning, "Cannot load library: %s (%s)", path, library.error());
                mark(tfw::Result::FAILED, kCannotCreateTest);
                return nullptr;
            }
            if (auto found = library.function<TestFactoryFunction>(symbol.c_str())) factory = found;
            libraries.push_back(std::move(library));
        }
        if (!factory) {
            lx::log::Logger::log(lx::log::kWarning, "Cannot create test factory.");
            mark(tfw::Result::FAILED, kCannotCreateTest);
        }
        return factory;
    }

    void install(tfw::TestBase* created)
    {
        std::lock_guard<std::mutex> lock(mutex);
        test.reset(created);
    }
};

TestRunner::TestRunner() : impl_(std::make_unique<Impl>()) {}

TestRunner::~TestRunner() { unloadTest(); }

void TestRunner::loadTest(const std::string& pluginFolder, const tfw::Descriptor& descriptor, GraphicsContext* context)
{
    unloadTest();

    tfw::Result seed;
    seed.setTestId(descriptor.testId());
    seed.setResultId(descriptor.testId());
    seed.setStatus(tfw::Result::OK);
    impl_->group = tfw::ResultGroup();
    impl_->group.addResult(seed);

    const TestFactoryFunction factory = impl_->loadFactory(pluginFolder, descriptor);
    if (!factory) return;

    // A broken plug-in ends its own test, never the program.
    try {
        impl_->install(factory().test);
        tfw::TestBase* test = impl_->test.get();
        if (!test) {
            impl_->mark(tfw::Result::FAILED, kCannotCreateTest);
            return;
        }
        impl_->context = context;
        test->setGraphicsContext(context);
        test->setConfig(descriptor.toJsonString(false));
        const bool ok = test->init();
        if (test->isCancelled()) {
            // A cancelled load is never reported as loaded; its result text is not read.
            impl_->mark(tfw::Result::CANCELLED, "");
        } else if (!ok) {
            // The test states why in its result; without a failure in it, it failed anyway.
            if (!impl_->takeResult(test->resultJson()) || impl_->firstResult().status() == tfw::Result::OK)
                impl_->mark(tfw::Result::FAILED, kInitFailed);
        }
    } catch (...) {
        impl_->markThrown();
    }
}

void TestRunner::runTest()
{
    tfw::TestBase* test = impl_->test.get();
    if (!test) throw BenchmarkException(kCannotCreateTest, "No test is loaded.");

    try {
        os::setCurrentThreadPriority(os::ThreadPriority::Highest);  // best effort
        test->run();
        os::setCurrentThreadPriority(os::ThreadPriority::Normal);
        if (!impl_->takeResult(test->resultJson())) impl_->mark(tfw::Result::FAILED, kNoResult);
    } catch (...) {
        os::setCurrentThreadPriority(os::ThreadPriority::Normal);
        impl_->markThrown();
    }
    unloadTest();
}

void TestRunner::cancelTest()
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    if (impl_->test) impl_->test->cancel();
}

tfw::ResultGroup TestRunner::resultGroup() const { return impl_->group; }

bool TestRunner::hasTest() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->test != nullptr;
}

float TestRunner::progress() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->test ? impl_->test->progress() : 0.0f;
}

void TestRunner::unloadTest()
{
    GraphicsContext* released = nullptr;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (impl_->test) {
            // The test's GL objects go with the context they were made in.
            if (impl_->context) impl_->context->makeCurrent();
            try {
                impl_->test->terminate();
            } catch (...) {
                lx::log::logf(lx::log::kError, "Test has thrown exception: %s", currentExceptionText());
            }
            impl_->test.reset();
            released = impl_->context;
        }
        impl_->context = nullptr;
    }
    impl_->libraries.clear();  // the libraries stay mapped (kKeepLoaded)
    // The context goes back to its owner, which may then destroy it with all it holds.
    if (released) released->detachThread();
    // What the test freed goes back to the system, not only to the allocator.
    os::releaseFreeMemory();
}

}  // namespace bsvc
