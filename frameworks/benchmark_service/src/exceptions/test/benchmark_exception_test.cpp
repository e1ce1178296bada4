/*
 * Checks that an exception caught as BenchmarkException can be kept beyond its handler. caught()
 * runs a thrower and returns a clone, which the tests compare with what was thrown: class, key and
 * message. A last test catches the fatal class as a plain std::runtime_error.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "exceptions/benchmark_exception.h"

using namespace bsvc;

namespace {

// What the service's error path does: catch by const reference, keep a clone.
std::shared_ptr<BenchmarkException> caught(void (*thrower)())
{
    try {
        thrower();
    } catch (const BenchmarkException& e) {
        // The thrown object ends with the handler, so the clone is what outlives it. Copying e
        // directly would cut a fatal exception down to its base.
        return std::shared_ptr<BenchmarkException>(e.clone());
    }
    return nullptr;
}

TEST(BenchmarkException, CloneKeepsClassKeyAndMessage)
{
    struct Case {
        const char* name;
        // The lambdas capture nothing, which is what lets them convert to this plain function
        // pointer.
        void (*thrower)();
        std::string key, message;
        bool fatal;
    } cases[] = {
        {"plain", [] { throw BenchmarkException("NetworkError", "connection refused"); }, "NetworkError", "connection refused", false},
        {"fatal caught as base", [] { throw FatalBenchmarkException("SyncErrorDialog", "bad manifest"); }, "SyncErrorDialog", "bad manifest", true},
        {"empty message", [] { throw BenchmarkException("BatteryConnected", ""); }, "BatteryConnected", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto clone = caught(c.thrower);
        ASSERT_TRUE(clone);
        EXPECT_EQ(clone->isFatal(), c.fatal);
        // isFatal() alone could be right on an object of the wrong class, so the dynamic type is
        // checked as well.
        EXPECT_EQ(dynamic_cast<FatalBenchmarkException*>(clone.get()) != nullptr, c.fatal);
        EXPECT_EQ(std::string(clone->key()), c.key);
        ASSERT_NE(clone->what(), nullptr);
        EXPECT_EQ(std::string(clone->what()), c.message);

        // A clone must itself be clonable with its class intact, since it may be passed on as a
        // base pointer again.
        std::unique_ptr<BenchmarkException> second(clone->clone());
        EXPECT_EQ(second->isFatal(), c.fatal);
        EXPECT_EQ(std::string(second->key()), c.key);
    }
}

TEST(BenchmarkException, IsAStandardRuntimeError)
{
    try {
        throw FatalBenchmarkException("InternalError", "disk full");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk full");
        return;
    }
    FAIL() << "not caught as std::runtime_error";
}

}  // namespace
