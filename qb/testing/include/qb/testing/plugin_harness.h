#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lx/json.h"
#include "qb/testing/notice_host.h"
#include "tfw/descriptor.h"
#include "tfw/result.h"

namespace qb {
namespace testing {

// raw_config members to create or replace (numbers, booleans, texts).
using RawConfig = std::vector<std::pair<std::string, lx::JsonValue>>;

// Runs a test plug-in the way the program does: the service's TestRunner loads
// "<plugin folder>/<module>.so" (debug "_d.so") by the descriptor, with a real OpenGL
// context (a hidden GLFW window, under Xvfb on CI), the stage's test data as read path
// ("<stage>/data/data/<data_prefix>/": where the program reads it after a sync), a
// temporary write path, and the process's network services talking to a loopback
// NoticeHost. Not thread-safe but for waitForFrames and cancel, which other threads may call
// while run runs.
class PluginHarness {
public:
    // Window size handed to the test.
    static constexpr int kWidth = 256;
    static constexpr int kHeight = 144;

    // pluginFolder: empty for "<stage>/plugins".
    explicit PluginHarness(const std::string& pluginFolder = std::string());
    ~PluginHarness();
    PluginHarness(const PluginHarness&) = delete;
    PluginHarness& operator=(const PluginHarness&) = delete;

    // This build's stage folder (build/stage).
    static std::string stageFolder();
    // Whether this machine's loader finds a CUDA driver library (libcuda.so.1).
    static bool cudaDriverPresent();
    // The built-in descriptor "config/<testId>.json" of the program; std::runtime_error when
    // there is none or it does not read.
    static tfw::Descriptor builtinDescriptor(const std::string& testId);
    // The plug-in file of a module in this harness's folder.
    std::string pluginFile(const std::string& module) const;

    // Loads, initialises and (when loading succeeded) runs the test, then unloads it;
    // the runner's result group. The descriptor's environment is filled in as the service
    // does, then the overrides are applied.
    tfw::ResultGroup run(tfw::Descriptor descriptor, const RawConfig& overrides = {});
    tfw::ResultGroup run(const std::string& builtinTestId, const RawConfig& overrides = {});

    // The folder whose "<data_prefix>/" the next runs read; empty (the default) for the
    // stage's test data.
    void setDataFolder(const std::string& folder) { dataFolder_ = folder; }

    // The window size handed to the next runs (kWidth x kHeight by default); readDrawnFrame
    // reads the default size only.
    void setWindowSize(int width, int height);

    // The descriptor the last run was given.
    const tfw::Descriptor& lastDescriptor() const { return last_; }
    // Frames the test presented (swapBuffers) in the current or last run.
    int frames() const;
    // Waits until the test has presented n frames in the current run; false after the
    // time limit (60 s).
    bool waitForFrames(int n) const;
    // Asks the running test to stop (the runner's cancel); from any thread.
    void cancel();
    // The next runs are cancelled through the runner as their n-th frame has been presented,
    // on the test's thread: a loop that polls the cancel after each frame ends after frame n
    // with a CANCELLED result. 0 (the default) lets the runs end by themselves. Set before run.
    void setCancelAfterFrame(int n) { cancelAfterFrame_ = n; }
    // Called with the frame's number (from 1) each time the test presents a frame, just
    // before the buffers swap, on the test's thread with its GL context current (so it may
    // read the drawn frame back). Set before run; an empty function removes it.
    using FrameObserver = std::function<void(int frame)>;
    void setFrameObserver(FrameObserver observer);
    // From a frame observer: the frame as drawn (the back buffer), kWidth x kHeight RGBA bytes,
    // the bottom row first.
    static std::vector<std::uint8_t> readDrawnFrame();

    const std::string& writePath() const;
    NoticeHost& noticeHost();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    tfw::Descriptor last_;
    std::string dataFolder_;
    int width_ = kWidth;
    int height_ = kHeight;
    int cancelAfterFrame_ = 0;
};

}  // namespace testing
}  // namespace qb
