#pragma once

#include <memory>
#include <string>

#include "tfw/descriptor.h"
#include "tfw/result.h"

class GraphicsContext;

namespace bsvc {

// Loads a test plug-in by its descriptor, drives its test object and keeps its result group.
// loadTest, runTest, resultGroup and unloadTest run on the service's worker thread;
// cancelTest may come from any thread. Plug-in libraries are never unloaded.
class TestRunner {
public:
    TestRunner();
    virtual ~TestRunner();
    TestRunner(const TestRunner&) = delete;
    TestRunner& operator=(const TestRunner&) = delete;

    // Unloads the previous test, then loads, configures and initialises the new one. The
    // outcome is the first result of resultGroup(): OK means loaded and ready to run.
    virtual void loadTest(const std::string& pluginFolder, const tfw::Descriptor& descriptor,
                          GraphicsContext* context);
    // Runs the loaded test, takes its result and unloads it. Throws BenchmarkException
    // ("STATUS_CANNOT_CREATE_TEST") when no test is loaded.
    virtual void runTest();
    // Asks the loaded test, if any, to stop; does not wait for it.
    virtual void cancelTest();
    virtual tfw::ResultGroup resultGroup() const;

    // Terminates (with its graphics context made current) and deletes the loaded test, then
    // releases its libraries, hands the context back to its owner's thread (detachThread) and
    // the freed memory back to the system.
    void unloadTest();
    // Whether a test is loaded (between a successful load and its unload).
    bool hasTest() const;
    // The loaded test's progress() (its share of the set-up done while it loads); 0 without a
    // test. From any thread, like cancelTest.
    float progress() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace bsvc
