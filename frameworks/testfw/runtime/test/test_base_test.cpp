/*
 * Pins down what TestBase promises to derived tests and to the program that drives them: its
 * defaults, its stored values, cancellation, the stream map and who owns the pointers. MinimalTest
 * adds just enough to create an object, and RecordingObjects builds on it to watch a virtual call.
 * The two Noticing classes report their own destruction through a flag, which shows whether a test
 * deleted something it had only borrowed.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "graphics/graphics_context.h"
#include "tfw/runtime_info.h"
#include "tfw/test_base.h"

namespace {

// Only the addresses of video streams are used.
VideoStream* stream(int n) { return reinterpret_cast<VideoStream*>(static_cast<std::uintptr_t>(0x1000 * n)); }

// Implements the two pure virtual operations, without which no object could be created, and counts
// calls of the cancel hook.
class MinimalTest : public tfw::TestBase {
public:
    void run() override {}
    std::string resultJson() override { return "{}"; }
    void onCancel() override { ++cancelHooks; }
    int cancelHooks = 0;
};

class RecordingObjects : public MinimalTest {
public:
    void setObject(std::int32_t key, VideoStream* s) override
    {
        // Recorded before the call is passed on, so seen also holds calls with a null stream,
        // which leave no entry in the map.
        seen.emplace_back(key, s);
        MinimalTest::setObject(key, s);
    }
    std::vector<std::pair<std::int32_t, VideoStream*>> seen;
};

// The flag is held by reference and written in the destructor, so it must outlive the context.
class NoticingContext : public GraphicsContext {
public:
    explicit NoticingContext(bool& destroyed) : destroyed_(destroyed) {}
    ~NoticingContext() override { destroyed_ = true; }
    bool makeCurrent() override { return true; }
    bool detachThread() override { return true; }
    bool swapBuffers() override { return true; }
    std::int32_t contextType() override { return OPENGL; }
    std::int32_t majorVersion() override { return 4; }
    std::int32_t minorVersion() override { return 5; }
    bool hasFlag(int) override { return false; }

private:
    bool& destroyed_;
};

// Works like NoticingContext, for the readings object; the returned numbers play no part in the
// tests.
class NoticingInfo : public tfw::RuntimeInfo {
public:
    explicit NoticingInfo(bool& destroyed) : destroyed_(destroyed) {}
    ~NoticingInfo() override { destroyed_ = true; }
    std::int32_t cpuCount() override { return 1; }
    double cpuReading(std::int32_t) override { return 0; }
    double cpuMaxFrequency(std::int32_t) override { return 0; }
    double cpuFrequency(std::int32_t) override { return 0; }
    double gpuFrequency() override { return 0; }
    BatteryState batteryState() override { return Unknown; }
    double batteryLevel() override { return 0; }
    double temperature() override { return 0; }

private:
    bool& destroyed_;
};

TEST(TestBase, NewObjectAnswersTheBaseDefaults)
{
    MinimalTest test;
    EXPECT_FALSE(test.isCancelled());
    // The one flag that starts as true.
    EXPECT_TRUE(test.auxFlag());
    EXPECT_EQ(test.name(), "");
    EXPECT_EQ(test.config(), "");
    EXPECT_EQ(test.graphicsContext(), nullptr);
    EXPECT_EQ(test.objectCount(), 0);
    EXPECT_EQ(test.object(0), nullptr);
    EXPECT_EQ(test.progress(), 0.0f);
    EXPECT_EQ(test.infoText(), "");
    EXPECT_FALSE(test.queryFlag());
    EXPECT_TRUE(test.init());
    EXPECT_TRUE(test.terminate());
}

TEST(TestBase, StoresWhatItIsGiven)
{
    MinimalTest test;
    test.setName("cl_swell");
    EXPECT_EQ(test.name(), "cl_swell");
    test.setAuxFlag(false);
    EXPECT_FALSE(test.auxFlag());

    const std::string descriptor = R"({"version":1,"test_id":"cl_swell","factory_method":"cl_swell"})";
    test.setConfig(descriptor);
    // config() returns a reference to the very string setConfig assigns to, so this is a
    // self-assignment and must leave the text intact.
    test.setConfig(test.config());
    EXPECT_EQ(test.config(), descriptor);
}

TEST(TestBase, CancelIsStickyAndCallsTheHookEachTime)
{
    MinimalTest test;
    test.cancel();
    test.cancel();
    EXPECT_TRUE(test.isCancelled());
    // The second cancel finds the flag already set and still calls the hook, so an override must
    // cope with repeated calls.
    EXPECT_EQ(test.cancelHooks, 2);
}

// Each case replays its steps on a new object, then compares the count and each expected key.
// Replacing key 5 leaves one entry with the later stream; a null for the absent key 7 changes
// nothing.
TEST(TestBase, ObjectMapKeepsOneEntryPerKeyInSignedOrder)
{
    struct Step {
        std::int32_t key;
        int streamNo;  // 0: null
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::pair<std::int32_t, int>> expected;  // key, stream number
    } cases[] = {
        {"replace", {{5, 1}, {5, 2}}, {{5, 2}}},
        {"remove absent key", {{3, 1}, {7, 0}}, {{3, 1}}},
        {"remove present key", {{3, 1}, {3, 0}}, {}},
        {"negative and positive keys", {{2, 2}, {-3, 1}}, {{-3, 1}, {2, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MinimalTest test;
        // Stream number 0 stands for a null pointer, which asks for removal.
        for (const auto& step : c.steps) test.setObject(step.key, step.streamNo ? stream(step.streamNo) : nullptr);
        EXPECT_EQ(test.objectCount(), static_cast<std::int32_t>(c.expected.size()));
        for (const auto& [key, streamNo] : c.expected) EXPECT_EQ(test.object(key), stream(streamNo)) << key;
    }
}

TEST(TestBase, DefaultObjectGoesThroughTheVirtualSetter)
{
    RecordingObjects test;
    test.setDefaultObject(stream(4));
    // The override saw the call, so setDefaultObject dispatches virtually and a derived class
    // needs to override only setObject to catch both. Key 0 is the default entry.
    ASSERT_EQ(test.seen.size(), 1u);
    EXPECT_EQ(test.seen[0].first, 0);
    EXPECT_EQ(test.seen[0].second, stream(4));
    EXPECT_EQ(test.object(0), stream(4));
}

TEST(TestBase, DeletingTheTestLeavesBorrowedObjectsAlive)
{
    // Declared before the two objects, because locals are destroyed in reverse order and both
    // destructors still write to these flags when the test ends.
    bool contextDestroyed = false, infoDestroyed = false;
    NoticingContext context(contextDestroyed);
    NoticingInfo info(infoDestroyed);
    tfw::TestBase* test = new MinimalTest;
    test->setGraphicsContext(&context);
    test->setRuntimeInfo(&info);
    test->setObject(1, stream(1));
    EXPECT_EQ(test->graphicsContext(), &context);
    // Deletes through the base pointer, which relies on the virtual destructor. The context and
    // the info live on the stack and stream(1) is no object at all, so the test object must not
    // delete any of them.
    delete test;
    EXPECT_FALSE(contextDestroyed);
    EXPECT_FALSE(infoDestroyed);
}

}  // namespace
