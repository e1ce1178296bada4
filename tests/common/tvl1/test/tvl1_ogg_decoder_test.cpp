/*
 * Decodes a clip through a thread pool and checks the numbers, times and luma of the frames it
 * yields. DecoderRun starts a decode on the pool and takes the result from the queue; the tests
 * drive it through its next(). One run goes past the 250-frame wrap, another uses a clip name that
 * does not exist.
 */
#include <gtest/gtest.h>

#include <Poco/ThreadPool.h>

#include <vector>

#include "tvl1_clip_frames.h"
#include "pxl/pxl_io.h"
#include "tvl1/ogg_decoder.h"

namespace {

using tvl1_test::lumaAt;

const std::string kClipFolder = std::string(TVL1_STAGE_DATA) + tvl1::kClipFolder;

// The host's hand-over: one decode in flight, each frame taken before the next starts.
class DecoderRun {
public:
    explicit DecoderRun(const std::string& clipName = tvl1::kClipName) : decoder(queue, kClipFolder, clipName) {}
    // Members die in reverse order, so the decoder goes before the pool; joining here keeps a pool
    // thread from still running it.
    ~DecoderRun() { pool.joinAll(); }

    tvl1::DecoderNotification::Ptr next()
    {
        // the last decode has handed over its frame but may still hold its pool thread
        pool.joinAll();
        pool.start(decoder);
        return tvl1::takeFrame(queue);
    }

    // The decoder is constructed from the queue, so the queue must be declared before it.
    Poco::NotificationQueue queue;
    Poco::ThreadPool pool{1, 2};
    tvl1::OggDecoder decoder;
};

TEST(OggDecoderTest, FrameNumbersAndTheWrapAfter250Frames)
{
    DecoderRun run;
    std::vector<tvl1::DecoderNotification::Ptr> kept;
    const tvl1::DecoderNotification::Ptr first = run.next();
    ASSERT_TRUE(first->hasPlanes());
    EXPECT_EQ(first->frameNumber, 1);
    EXPECT_GE(first->stride_Y, 1280);
    EXPECT_GE(first->stride_u, 640);
    EXPECT_EQ(first->hdec, 1);
    EXPECT_EQ(first->vdec, 1);
    const std::vector<std::uint8_t> firstLuma = first->y;
    EXPECT_EQ(firstLuma, lumaAt(1.0f));

    std::vector<int> numbers;
    // Held past the loop, so the planes are compared only after later decodes have run.
    tvl1::DecoderNotification::Ptr at249, at250, at251;
    for (int i = 0; i < 248; ++i) {
        tvl1::DecoderNotification::Ptr frame = run.next();
        ASSERT_TRUE(frame->hasPlanes()) << "frame " << frame->frameNumber;
        numbers.push_back(frame->frameNumber);
        if (frame->frameNumber == 249) at249 = frame;
        if (frame->frameNumber == 250) at250 = frame;
        if (frame->frameNumber == 251) at251 = frame;
    }
    // After frame 1 the numbering jumps to 4, so 248 further decodes cover 4 to 251.
    EXPECT_EQ(numbers[0], 4);
    EXPECT_EQ(numbers[1], 5);
    EXPECT_EQ(numbers.back(), 251);
    for (std::size_t i = 1; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], numbers[i - 1] + 1);

    // frame 250 asks for 0 s: the clip restarts; 251 is 1 s again
    ASSERT_TRUE(at249 && at250 && at251);
    EXPECT_EQ(at249->y, lumaAt(249.0f));
    EXPECT_EQ(at250->y, lumaAt(0.0f));
    EXPECT_NE(at250->y, at249->y);
    EXPECT_EQ(at251->y, firstLuma);
    // the first frame's planes are its own: later decodes did not change them
    EXPECT_EQ(first->y, firstLuma);
}

TEST(OggDecoderTest, FrameTimeWrapsAtTheClipLength)
{
    EXPECT_EQ(tvl1::OggDecoder::frameTime(4), 4.0f);
    EXPECT_EQ(tvl1::OggDecoder::frameTime(249), 249.0f);
    EXPECT_EQ(tvl1::OggDecoder::frameTime(250), 0.0f);
    // Two whole lengths come off: 501 - 2 x 250 = 1.
    EXPECT_EQ(tvl1::OggDecoder::frameTime(501), 1.0f);
}

TEST(OggDecoderTest, MissingClipGivesFramesWithoutPlanes)
{
    DecoderRun run("no_such_clip.ogg");
    const tvl1::DecoderNotification::Ptr first = run.next();
    EXPECT_FALSE(first->hasPlanes());
    EXPECT_EQ(first->planeY(), nullptr);
    EXPECT_EQ(first->stride_Y, 0);
    EXPECT_EQ(first->frameNumber, 1);
    // The failure repeats: a second decode still delivers a frame, again without planes.
    EXPECT_FALSE(run.next()->hasPlanes());
}

}  // namespace
