/*
 * Runs a plug-in test against a window of its own and returns what the runner recorded. run()
 * completes the descriptor, wraps the window's context in a CountingContext and hands that to the
 * runner, so a frame the test presents passes the observer, the real swap, the frame counter and
 * the cancel check in turn. Other threads follow the run through the FrameCounter, which has its
 * own mutex. The cancel frame and the window size are read when run() starts, so they are set
 * before it.
 */
#include "qb/testing/plugin_harness.h"

#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <stdexcept>

#include <GL/glew.h>

#include "graphics/glfw_graphics_context.h"
#include "graphics/glfw_graphics_window.h"
#include "qb/testing/temp_folder.h"
#include "resources/builtin_resources.h"
#include "runner/plugin_files.h"
#include "runner/test_runner.h"

namespace qb {
namespace testing {

namespace {

// Frames presented in the current run, for other threads to wait on.
class FrameCounter {
public:
    void begin()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        frames_ = 0;
        active_ = true;
    }
    void end()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Keeps the count for frames() to report once the run is over.
        last_ = frames_;
        active_ = false;
    }
    void count()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++frames_;
        // Wakes all waiters, since they may wait for different frame numbers.
        changed_.notify_all();
    }
    int frames() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return active_ ? frames_ : last_;
    }
    bool waitFor(int n) const
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // Requiring an active run keeps a wait started between runs from succeeding on the count
        // left by the previous one. For the same reason a wait that starts after end() does not
        // succeed on the finished run.
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return active_ && frames_ >= n; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int frames_ = 0;
    int last_ = 0;
    bool active_ = false;
};

// The window's context as the test sees it: every presented frame is shown to the observer
// and counted; after the frame cancelAfter (0: none) the runner's test is cancelled.
class CountingContext : public GraphicsContext {
public:
    CountingContext(GraphicsContext& real, FrameCounter& counter, const PluginHarness::FrameObserver& observer,
                    bsvc::TestRunner& runner, int cancelAfter)
        : real_(real), counter_(counter), observer_(observer), runner_(runner), cancelAfter_(cancelAfter)
    {
    }

    bool isValid() override { return real_.isValid(); }
    bool makeCurrent() override { return real_.makeCurrent(); }
    bool detachThread() override { return real_.detachThread(); }
    // The order matters. The observer comes before the swap because the back buffer's content is
    // undefined after it, and the count comes after it so that a waiter wakes to a frame already
    // presented. With cancelAfter 3 the third call shows frame 3, swaps, counts 3 and then
    // cancels. With 0 nothing is cancelled, as presented_ is at least 1 at the comparison.
    bool swapBuffers() override
    {
        ++presented_;
        if (observer_) observer_(presented_);
        const bool swapped = real_.swapBuffers();
        counter_.count();
        if (presented_ == cancelAfter_) runner_.cancelTest();
        return swapped;
    }
    std::int32_t contextType() override { return real_.contextType(); }
    std::int32_t majorVersion() override { return real_.majorVersion(); }
    std::int32_t minorVersion() override { return real_.minorVersion(); }
    bool hasFlag(int flag) override { return real_.hasFlag(flag); }

private:
    // Held by reference: the real context, the counter, the observer and the runner must outlive
    // this object, as they do in run().
    GraphicsContext& real_;
    FrameCounter& counter_;
    const PluginHarness::FrameObserver& observer_;
    bsvc::TestRunner& runner_;
    const int cancelAfter_;
    int presented_ = 0;
};

std::string profileFor(const std::vector<tfw::ApiDefinition>& versions)
{
    // The first listed version decides; an empty list gives the desktop profile.
    const bool es = !versions.empty() && versions.front().type() == tfw::ApiDefinition::ES;
    return es ? "es" : "desktop_core";
}

}  // namespace

struct PluginHarness::Impl {
    std::string pluginFolder;
    TempFolder write{"qb harness"};
    TempFolder network{"qb harness network"};
    // Needs network above it to exist already. Members are destroyed in reverse order, so the
    // runner goes first, then the services, then the folders they use.
    NetworkServicesScope services{network.path()};
    bsvc::TestRunner runner;
    FrameCounter frames;
    FrameObserver frameObserver;
};

PluginHarness::PluginHarness(const std::string& pluginFolder) : impl_(std::make_unique<Impl>())
{
    impl_->pluginFolder = pluginFolder.empty() ? stageFolder() + "/plugins" : pluginFolder;
}

// Defined here because the unique_ptr needs the complete Impl to delete it.
PluginHarness::~PluginHarness() = default;

std::string PluginHarness::stageFolder() { return QB_HARNESS_STAGE; }

bool PluginHarness::cudaDriverPresent()
{
    // A probe: the library is closed again at once, and the handle is afterwards just compared
    // with null.
    void* handle = dlopen("libcuda.so.1", RTLD_NOW | RTLD_LOCAL);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

tfw::Descriptor PluginHarness::builtinDescriptor(const std::string& testId)
{
    const bsvc::BuiltinResource* resource = bsvc::builtin_resources::find("config/" + testId + ".json");
    if (!resource) throw std::runtime_error("no built-in descriptor for " + testId);
    tfw::Descriptor descriptor;
    std::string error;
    // Built from pointer and size, so the resource needs no terminating zero.
    if (!descriptor.fromJsonString(std::string(resource->data, resource->size), &error))
        throw std::runtime_error("the built-in descriptor of " + testId + " does not read: " + error);
    return descriptor;
}

std::string PluginHarness::pluginFile(const std::string& module) const
{
    return bsvc::pluginLibraryPath(impl_->pluginFolder, module);
}

tfw::ResultGroup PluginHarness::run(const std::string& builtinTestId, const RawConfig& overrides)
{
    return run(builtinDescriptor(builtinTestId), overrides);
}

// Works on its own copy of the descriptor, so the caller's stays as it was.
tfw::ResultGroup PluginHarness::run(tfw::Descriptor descriptor, const RawConfig& overrides)
{
    tfw::Environment& env = descriptor.environment();
    const std::string data = dataFolder_.empty() ? stageFolder() + "/data/data" : dataFolder_;
    // With data folder "/tmp/d" and prefix "abc" the test reads "/tmp/d/abc/".
    env.setReadPath(data + "/" + descriptor.dataPrefix() + "/");
    env.setWritePath(impl_->write.path() + "/");
    env.setWidth(width_);
    env.setHeight(height_);
    env.setDevice("harness device");
    env.setOs("harness os");
    env.setTimestamp(tfw::Environment::formatTimestamp(std::time(nullptr)));
    // Members can be set on an object; any other kind of value is replaced by an empty one first.
    if (!descriptor.rawConfig().isObject()) descriptor.rawConfig() = lx::JsonValue::object();
    // Applied last, so an override replaces a member of the same name in the descriptor, and a
    // later override replaces an earlier one.
    for (const auto& member : overrides) descriptor.rawConfig()[member.first] = member.second;
    // Kept before the run, with the overrides in, so an observer can already read it through
    // lastDescriptor().
    last_ = descriptor;

    // The window is declared before the two contexts built on it and so outlives them.
    GLFWGraphicsWindow window;
    window.create(width_, height_, descriptor.testId(), false, env.graphics().versions(),
                  profileFor(env.graphics().versions()), true);
    GLFWGraphicsContext real(window.handle(), false);
    CountingContext context(real, impl_->frames, impl_->frameObserver, impl_->runner, cancelAfterFrame_);

    impl_->frames.begin();
    impl_->runner.loadTest(impl_->pluginFolder, descriptor, &context);
    // A test that did not load is not run, but it is unloaded like the others.
    if (impl_->runner.resultGroup().results().at(0).status() == tfw::Result::OK) impl_->runner.runTest();
    // The runner was given a pointer to the local context, so the test is unloaded before that
    // context goes out of scope.
    impl_->runner.unloadTest();
    impl_->frames.end();
    return impl_->runner.resultGroup();
}

int PluginHarness::frames() const { return impl_->frames.frames(); }

bool PluginHarness::waitForFrames(int n) const { return impl_->frames.waitFor(n); }

void PluginHarness::cancel() { impl_->runner.cancelTest(); }

void PluginHarness::setWindowSize(int width, int height)
{
    width_ = width;
    height_ = height;
}

// A running context keeps a reference to this stored function, so replacing it during a run would
// change what that run calls.
void PluginHarness::setFrameObserver(FrameObserver observer) { impl_->frameObserver = std::move(observer); }

const std::string& PluginHarness::writePath() const { return impl_->write.path(); }

NoticeHost& PluginHarness::noticeHost() { return impl_->services.host(); }

std::vector<std::uint8_t> PluginHarness::readDrawnFrame()
{
    std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4);
    // Rows are packed without padding, as the buffer size assumes: 144 rows of 1024 bytes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The observer runs before the swap, when the new frame is still in the back buffer.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

}  // namespace testing
}  // namespace qb
