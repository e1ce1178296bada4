/*
 * Decodes a clip into notifications on a queue, one frame per run(), and takes them off again on
 * the consumer's side. The player is created by the first run(), not by the constructor, which
 * only sets the file paths it relies on.
 */
#include "tvl1/ogg_decoder.h"

#include "lx/log.h"
#include "pxl/pxl_io.h"
#include "pxl/pxl_video.h"

namespace tvl1 {

namespace {

// Copies whole rows including stride padding, so the notification does not depend on the player's
// buffers.
void copyPlane(std::vector<std::uint8_t>& out, const unsigned char* plane, int stride, int rows)
{
    out.assign(plane, plane + static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows));
}

}  // namespace

OggDecoder::OggDecoder(Poco::NotificationQueue& queue, const std::string& clipFolder, const std::string& clipName)
    : queue_(queue), clipName_(clipName), clipPath_(clipFolder + "/" + clipName)
{
    PXL::File::SetDataPath(clipFolder);
    PXL::File::SetWritePath(clipFolder);
}

OggDecoder::~OggDecoder() = default;

void OggDecoder::run()
{
    if (!initialized_) {
        lx::log::Logger::log(lx::log::kInfo, "Init ogg decoder");
        player_ = std::make_unique<PXL::VideoPlayer>(clipName_.c_str());
        DecoderNotification::Ptr frame = decode(static_cast<float>(frameCounter_));
        // The first run adds 2 and later ones add 1 before decoding, so frame numbers go n, n + 3,
        // n + 4.
        frameCounter_ += 2;
        initialized_ = true;
        queue_.enqueueNotification(frame);
        return;
    }
    ++frameCounter_;
    queue_.enqueueNotification(decode(frameTime(frameCounter_)));
}

DecoderNotification::Ptr OggDecoder::decode(float time)
{
    DecoderNotification::Ptr frame(new DecoderNotification);
    frame->frameNumber = frameCounter_;
    player_->Update(time, true);
    unsigned char *y = nullptr, *u = nullptr, *v = nullptr;
    int strideY = 0, strideU = 0, strideV = 0, hdec = 0, vdec = 0;
    // Without planes the frame is still returned and queued, with only its number set, so a
    // waiting consumer wakes up.
    if (!player_->GetYUVPlanes(y, u, v, strideY, strideU, strideV, hdec, vdec)) return frame;
    const int rows = player_->height;
    copyPlane(frame->y, y, strideY, rows);
    copyPlane(frame->u, u, strideU, rows >> vdec);
    copyPlane(frame->v, v, strideV, rows >> vdec);
    frame->stride_Y = strideY;
    frame->stride_u = strideU;
    frame->stride_v = strideV;
    frame->hdec = hdec;
    frame->vdec = vdec;
    return frame;
}

DecoderNotification::Ptr takeFrame(Poco::NotificationQueue& queue)
{
    Poco::AutoPtr<Poco::Notification> next(queue.waitDequeueNotification());
    // The second argument adds a reference, as next releases its own on return. A notification of
    // another type, or none, yields null.
    return DecoderNotification::Ptr(dynamic_cast<DecoderNotification*>(next.get()), true);
}

}  // namespace tvl1
