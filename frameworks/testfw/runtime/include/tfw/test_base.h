#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

class GraphicsContext;
class VideoStream;

namespace tfw {

class RuntimeInfo;

// The test object a plug-in creates and the program drives. The program and every plug-in
// compile this declaration separately, so the order of the virtual operations below is
// binding for both sides: a derived class adds its own virtual operations only after them.
class TestBase {
public:
    TestBase();
    virtual ~TestBase();
    TestBase(const TestBase&) = delete;
    TestBase& operator=(const TestBase&) = delete;

    virtual const std::string& config() const;
    virtual void setConfig(const std::string& config);
    virtual bool init();
    virtual GraphicsContext* graphicsContext();
    virtual void setGraphicsContext(GraphicsContext* context);
    virtual void run() = 0;
    virtual bool queryFlag();
    virtual std::string resultJson() = 0;
    virtual std::string infoText();
    virtual bool terminate();
    // Called from another thread than init and run; sets the flag, then calls onCancel.
    virtual void cancel();
    virtual bool isCancelled() const;
    virtual void setAuxFlag(bool flag);
    virtual bool auxFlag() const;
    virtual void setName(const char* name);
    virtual const std::string& name() const;
    virtual float progress();
    virtual void setUserValue(std::uint64_t value);
    // A null stream removes the key's entry.
    virtual void setObject(std::int32_t key, VideoStream* stream);
    virtual void setDefaultObject(VideoStream* stream);
    // Null when the key has no entry.
    virtual VideoStream* object(std::int32_t key) const;
    virtual std::int32_t objectCount() const;
    virtual void setRuntimeInfo(RuntimeInfo* info);
    // Runs on the cancelling thread, concurrently with init or run.
    virtual void onCancel();

protected:
    GraphicsContext* m_graphicsContext = nullptr;  // borrowed
    std::uint64_t m_userValue = 0;
    RuntimeInfo* m_runtimeInfo = nullptr;  // borrowed
    std::atomic<bool> m_cancelled{false};
    bool m_auxFlag = true;
    std::string m_name;
    std::string m_config;
    std::map<std::int32_t, VideoStream*> m_objects;  // borrowed streams, never null
};

}  // namespace tfw

// What a plug-in's factory returns by value; the caller owns `test`.
struct TestFactoryResult {
    tfw::TestBase* test = nullptr;
    std::int32_t code = 0;
};

// The one export of a plug-in: "create_test_" followed by its module id.
using TestFactoryFunction = TestFactoryResult (*)();
#define TFW_TEST_FACTORY extern "C" __attribute__((visibility("default"))) TestFactoryResult

// The code every factory puts into its record.
constexpr std::int32_t kTestFactoryCode = 6;
