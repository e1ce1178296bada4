#pragma once

#include <Poco/AutoPtr.h>
#include <Poco/Notification.h>
#include <Poco/NotificationQueue.h>
#include <Poco/Runnable.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PXL {
class VideoPlayer;
}

namespace tvl1 {

// Frames are handed out at 1 s, then 4, 5, 6, ... s; the time wraps after this many.
constexpr int kClipSeconds = 250;
constexpr const char* kClipFolder = "/media/20/tvl1";
constexpr const char* kClipName = "pinwheels_1fps.ogg";

// One decoded frame. The planes are copies owned by the notification (the player reuses
// its frame buffers while the next frame decodes); without a frame they are empty and the
// strides are 0.
class DecoderNotification : public Poco::Notification {
public:
    using Ptr = Poco::AutoPtr<DecoderNotification>;

    bool hasPlanes() const { return !y.empty(); }
    const std::uint8_t* planeY() const { return y.empty() ? nullptr : y.data(); }
    const std::uint8_t* planeU() const { return u.empty() ? nullptr : u.data(); }
    const std::uint8_t* planeV() const { return v.empty() ? nullptr : v.data(); }

    std::vector<std::uint8_t> y, u, v;
    int stride_Y = 0;
    int stride_u = 0;
    int stride_v = 0;
    int hdec = 0;
    int vdec = 0;
    int frameNumber = 0;
};

// Decodes one frame per run and enqueues it. The host starts a run only after it took the
// previous run's frame (the first run is joined), so one run at a time touches the player.
// The clip is opened on the first run; the pxl file paths are set by the constructor, on
// the thread that creates the decoder.
class OggDecoder : public Poco::Runnable {
public:
    // clipFolder: the folder of the clip (read path + kClipFolder for the tests).
    OggDecoder(Poco::NotificationQueue& queue, const std::string& clipFolder,
               const std::string& clipName = kClipName);
    ~OggDecoder() override;

    void run() override;

    // The clip time of the frame with this counter value (the counter after its increment).
    static float frameTime(int frameCounter) { return static_cast<float>(frameCounter % kClipSeconds); }

    const std::string& clipPath() const { return clipPath_; }

private:
    DecoderNotification::Ptr decode(float time);

    int frameCounter_ = 1;
    bool initialized_ = false;
    std::unique_ptr<PXL::VideoPlayer> player_;
    Poco::NotificationQueue& queue_;
    std::string clipName_;
    std::string clipPath_;
};

// The queue's next notification as a frame, waiting for it; null for another kind.
DecoderNotification::Ptr takeFrame(Poco::NotificationQueue& queue);

}  // namespace tvl1
