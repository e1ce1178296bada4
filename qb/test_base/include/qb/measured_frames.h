#pragma once

#include <cstdint>
#include <limits>

namespace qb {

// When the measured frames stop. The limits are tested after each frame, so at least one
// frame runs; kUnlimited never stops the loop.
struct FrameLimits {
    static constexpr std::uint32_t kUnlimited = std::numeric_limits<std::uint32_t>::max();

    // Exactly one limit applies: the frame count when one is given (the time limit is
    // lifted), else the time. Both compare as unsigned 32-bit values, so -1 is no limit.
    static FrameLimits eitherOf(std::int32_t targetTimeMs, std::int32_t iterCount);
    // Both apply: a fixed time and the frame count, whichever is reached first.
    static FrameLimits bothOf(std::uint32_t timeMs, std::int32_t iterCount);
    // Frames until the compute timer alone holds the time; no frame count.
    static FrameLimits computeTimeOf(std::uint32_t computeMs);

    bool reached(std::int64_t elapsedMs, std::uint32_t frames) const;

    std::uint32_t timeMs = kUnlimited;
    std::uint32_t frames = kUnlimited;
    // timeMs is compute time, not the frames' total time.
    bool onComputeTime = false;
};

// Whether the "noviz" parameter stops the drawing of measured frames.
enum class NoVizRule {
    // The no-visualisation picture is shown once; frames neither copy for display nor draw.
    kHonoured,
    // Every frame is drawn whatever "noviz" says.
    kIgnored,
};

// The start of the debug line logged when measured frames complete:
//   "<kFrameSplitLine> compute C ms, transfer T ms, render R ms, N frames"
// with the medians over the frames of each timer's share of a frame.
constexpr const char* kFrameSplitLine = "frame medians:";

// How the measured frames ended.
enum class FramesEnd { kCompleted, kCancelled };

// One measured frame of a host, split where the test base's loop times it:
//   beforeFrame;
//   total timer { prepare; transfer timer { upload }; acquire;
//                 compute timer { compute }; release;
//                 unless skipped for noviz: transfer timer { syncForDisplay };
//                                           render timer { draw } }
// A host implements it (privately) and hands itself to TestBaseQB::runMeasuredFrames.
class MeasuredFrame {
public:
    // Work before the frame that no timer holds (posing an animated scene); the timers read
    // as the frames before left them.
    virtual void beforeFrame() {}
    // Work before the frame that only the total timer holds (waiting for input).
    virtual void prepareFrame() {}
    // The frame's input to the device.
    virtual void uploadFrame() {}
    // Shared graphics objects around the compute.
    virtual void acquireFrame() = 0;
    virtual void computeFrame() = 0;
    virtual void releaseFrame() = 0;
    // Results copied for display (the host-copy path).
    virtual void syncForDisplay() {}
    // Drawing and presenting; TestBaseQB::swapBuffers presents.
    virtual void drawFrame() = 0;

protected:
    ~MeasuredFrame() = default;
};

}  // namespace qb
