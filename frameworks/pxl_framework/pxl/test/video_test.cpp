/*
 * Plays Ogg clips through VideoPlayer and checks which frame is shown at which time, how playback
 * loops and goes back, and how unusable clips are rejected. Update moves the player to a time and
 * returns 1 for a picture to show, 0 for no change and -1 for no picture; snapshot then copies the
 * planes so frames can be compared after the player has moved on. The clips run at one frame per
 * second, so whole seconds fall on frame ends. The hostile cases rewrite a page of a good clip,
 * store it and then open a player on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "pxl/pxl_video.h"
#include "pxl/testing/file_layer.h"
#include "pxl/testing/ogg_pages.h"
#include "pxl/testing/rewind_count.h"

using PXL::VideoPlayer;

namespace {

// The planes of the current frame, copied row by row.
struct Picture {
    // Luma at full size and the two chroma planes at their reduced size, without row padding.
    std::vector<unsigned char> y, u, v;
    bool operator==(const Picture& o) const { return y == o.y && u == o.u && v == o.v; }
    bool operator!=(const Picture& o) const { return !(*this == o); }
};

// GoogleTest finds this function by its argument type and uses it in failure messages. A hash
// replaces a dump of thousands of bytes and still shows whether two pictures differ.
void PrintTo(const Picture& p, std::ostream* out)
{
    unsigned sum = 0;
    for (unsigned char c : p.y) sum = sum * 31 + c;
    *out << "picture of " << p.y.size() << " luma bytes, hash " << sum;
}

Picture snapshot(VideoPlayer& player)
{
    // Starts as null because the EXPECT below does not stop the function; after a failure the null
    // check returns an empty picture.
    unsigned char *y = nullptr, *u = nullptr, *v = nullptr;
    int ys = 0, us = 0, vs = 0, hdec = 0, vdec = 0;
    EXPECT_TRUE(player.GetYUVPlanes(y, u, v, ys, us, vs, hdec, vdec));
    Picture p;
    if (!y) return p;
    // The decimation values are shifts: with 1 and 1 a 160x96 picture has chroma planes of 80x48.
    const int cw = player.width >> hdec, ch = player.height >> vdec;
    // Rows are a stride apart, and a stride can be larger than the width. Copying only the width
    // leaves out padding bytes that have no defined picture content.
    for (int j = 0; j < player.height; ++j) p.y.insert(p.y.end(), y + j * ys, y + j * ys + player.width);
    for (int j = 0; j < ch; ++j) {
        p.u.insert(p.u.end(), u + j * us, u + j * us + cw);
        p.v.insert(p.v.end(), v + j * vs, v + j * vs + cw);
    }
    return p;
}

// Mean absolute difference of the luma of two pictures.
double lumaDifference(const Picture& a, const Picture& b)
{
    double sum = 0;
    // The bytes are promoted to int before the subtraction, so the difference can be negative.
    // Both pictures must have the same size and must not be empty.
    for (size_t i = 0; i < a.y.size(); ++i) sum += std::abs(a.y[i] - b.y[i]);
    return sum / static_cast<double>(a.y.size());
}

// The clips the build generates for these tests: 160x96 pinwheels at 1 frame per second.
class PxlVideo : public testing::Test {
protected:
    void SetUp() override { PXL::File::SetDataPath(PXL_TEST_CLIPS); }

    pxltest::CleanPaths paths;
    pxltest::RecordingOS log;
    static constexpr int kFrames = 12;  // of pinwheels_420.ogg
};

}  // namespace

TEST_F(PxlVideo, UpdateAtWholeSecondsDecodesOneFrameASecond)
{
    VideoPlayer player("pinwheels_420.ogg");
    EXPECT_EQ(player.GetClipName(), "pinwheels_420.ogg");
    EXPECT_EQ(player.width, 160);
    EXPECT_EQ(player.height, 96);
    unsigned char *y, *u, *v;
    int ys, us, vs, hdec, vdec;
    EXPECT_FALSE(player.GetYUVPlanes(y, u, v, ys, us, vs, hdec, vdec)) << "nothing decoded yet";

    // Frame 0 lasts until 1.0. A new frame is decoded only when the time is at least about half a
    // second past the end of the current one: 1.0 and 1.4 are too early, while 2.0 brings frame 1.
    EXPECT_EQ(player.Update(0.0f), 1) << "frame 0, ending at 1.0";
    const Picture first = snapshot(player);
    EXPECT_EQ(player.Update(1.0f), 0) << "no time past the frame's end";
    EXPECT_EQ(player.Update(1.4f), 0) << "less than half a second past it";
    // With the flag set the result is 1 although the picture stays the same, so a caller can force
    // its own refresh.
    EXPECT_EQ(player.Update(1.4f, true), 1) << "the caller's flag";
    EXPECT_EQ(snapshot(player), first);
    EXPECT_EQ(player.Update(2.0f), 1) << "frame 1";
    ASSERT_TRUE(player.GetYUVPlanes(y, u, v, ys, us, vs, hdec, vdec));
    EXPECT_EQ(hdec, 1);
    EXPECT_EQ(vdec, 1);
    // The stride may exceed the width, so rows must not be taken as contiguous.
    EXPECT_GE(ys, player.width);
    EXPECT_GT(lumaDifference(snapshot(player), first), 1.0);
}

TEST_F(PxlVideo, LoopsAfterTheEndAndRestartsWhenGoingBack)
{
    VideoPlayer player("pinwheels_420.ogg");
    std::vector<Picture> firstPass;
    for (int t = 0; t <= kFrames; ++t) {
        // Time 1 is the one step without a new picture, since frame 0 ends exactly there. From
        // time 2 on, time t shows frame t - 1.
        EXPECT_EQ(player.Update(static_cast<float>(t)), t == 1 ? 0 : 1) << t;
        firstPass.push_back(snapshot(player));
    }
    // past the end: the clip's length is now known and times wrap into it
    for (int t = 1; t <= kFrames; ++t) {
        EXPECT_EQ(player.Update(static_cast<float>(kFrames + t)), 1) << kFrames + t;
        EXPECT_EQ(snapshot(player), firstPass[static_cast<size_t>(t)]) << kFrames + t;
    }
    // 2 * 12 + 2.5 = 26.5 wraps to 2.5, where frame 1 is still on display, the same picture as at
    // time 2.
    EXPECT_EQ(player.Update(2 * kFrames + 2.5f), 1);
    EXPECT_EQ(snapshot(player), firstPass[2]) << "one length later behaves as 2.5";

    // back in time: decoding starts again from the clip's start, whatever was buffered
    for (int from = 4; from <= kFrames; ++from) {
        player.Update(static_cast<float>(from));
        EXPECT_EQ(player.Update(3.0f), 1) << "from " << from;
        EXPECT_EQ(snapshot(player), firstPass[3]) << "from " << from;
    }
}

TEST_F(PxlVideo, GoingBackIntoTheFirstFrameDecodesItAgain)
{
    VideoPlayer player("pinwheels_420.ogg");
    ASSERT_EQ(player.Update(0.0f), 1);
    const Picture first = snapshot(player);
    // Both times lie within frame 0. The decoder has moved past it, so returning 0 here would
    // leave a later picture on the screen.
    for (const float back : {0.0f, 0.4f}) {
        ASSERT_EQ(player.Update(5.0f), 1);
        ASSERT_NE(snapshot(player), first);
        EXPECT_EQ(player.Update(back), 1) << back;
        EXPECT_EQ(snapshot(player), first) << back;
    }
    // the end found on the way: the time wraps into the first frame
    for (int t = 6; t <= kFrames; ++t) player.Update(static_cast<float>(t));
    ASSERT_NE(snapshot(player), first);
    // 24.3 wraps to 0.3, which lies in frame 0.
    EXPECT_EQ(player.Update(2 * kFrames + 0.3f), 1);
    EXPECT_EQ(snapshot(player), first);
}

TEST_F(PxlVideo, HugeTimesWrapWithoutLooping)
{
    VideoPlayer player("pinwheels_420.ogg");
    // At this size a float no longer changes when 12 is subtracted, so wrapping by repeated
    // subtraction would never finish.
    EXPECT_EQ(player.Update(1e30f), 1) << "reaches the end once, then wraps";
    // Infinity and NaN cannot be wrapped into the clip. They give no new picture, and the player
    // still works at the next ordinary time.
    EXPECT_EQ(player.Update(INFINITY), 0);
    EXPECT_EQ(player.Update(NAN), 0);
    EXPECT_EQ(player.Update(3.0f), 1);
}

TEST_F(PxlVideo, OnlyFourTwoZeroClipsPlay)
{
    VideoPlayer player("pinwheels_444.ogg");
    EXPECT_EQ(player.Update(0.0f), -1);
    EXPECT_EQ(player.Update(2.0f), -1);
    // The caller's flag decides the result even when there is no picture, so 1 does not guarantee
    // that GetYUVPlanes succeeds.
    EXPECT_EQ(player.Update(2.0f, true), 1);
    unsigned char *y, *u, *v;
    int ys, us, vs, hdec, vdec;
    EXPECT_FALSE(player.GetYUVPlanes(y, u, v, ys, us, vs, hdec, vdec));
    std::vector<unsigned char> rgba(160 * 96 * 4);
    // Here 0 means success, the opposite sense of the bool returned by GetYUVPlanes.
    EXPECT_NE(player.GetFrameRGBA(rgba.data()), 0);
    EXPECT_TRUE(log.lines.empty()) << "rejected silently";
}

TEST_F(PxlVideo, AClipWithoutFramesNeverLoops)
{
    VideoPlayer player("no_frames.ogg");
    // Looping needs a clip length, and without a frame there is none. Each call must still return,
    // however far ahead its time lies.
    EXPECT_EQ(player.Update(0.0f), -1);
    EXPECT_EQ(player.Update(5.0f), -1);
    EXPECT_EQ(player.Update(1e9f), -1);
}

TEST_F(PxlVideo, AMissingClipLogsOnceAndYieldsNoFrames)
{
    VideoPlayer player("absent.ogg");
    // The message comes from the constructor; the updates that follow add no further lines.
    EXPECT_EQ(log.lines, std::vector<std::string>{"!!!error: no video found - absent.ogg\n"});
    EXPECT_EQ(player.Update(0.0f), -1);
    EXPECT_EQ(player.Update(0.0f, true), 1);
    EXPECT_EQ(log.lines.size(), 1u);
}

// Clips made from pinwheels_420.ogg, one page changed, in a folder of their own.
class PxlHostileVideo : public PxlVideo {
protected:
    std::string clip() const { return pxltest::readBinaryFile(std::string(PXL_TEST_CLIPS) + "/pinwheels_420.ogg"); }
    // The clip with its first page changed by `change`.
    template <typename Change>
    std::string changedFirstPage(const Change& change) const
    {
        // The first page of a Theora stream holds the identification header with frame size and
        // colour space, which is what the callers change.
        std::vector<pxltest::OggPage> pages = pxltest::splitOggPages(clip());
        change(pages.front());
        return pxltest::joinOggPages(pages);
    }
    // Has to run before the player is constructed, because the clip is looked up through the data
    // path at that point. A second call replaces the file.
    void use(const std::string& content)
    {
        folder.write("hostile.ogg", content);
        PXL::File::SetDataPath(folder.path());
    }

    pxltest::TempFolder folder;
};

TEST_F(PxlHostileVideo, ARewindThatYieldsNoFrameEndsTheClip)
{
    // a short clip whose beginning comes again, numbered as a later page: after a rewind
    // the stream gives its first header and no frame
    use(pxltest::withFirstPageTwice(pxltest::readBinaryFile(std::string(PXL_TEST_CLIPS) + "/pinwheels_short.ogg"), 2));
    VideoPlayer player("hostile.ogg");
    // Turns an endless series of rewinds into an exception after the budget is spent, so a
    // regression fails the test and does not hang it.
    pxltest::RewindBudget budget(4);
    try {
        // Runs far past the end of the short clip, so the rewind is reached and playback is tried
        // many times after it.
        for (int t = 0; t <= 3 * kFrames; ++t) player.Update(static_cast<float>(t));
    } catch (const pxltest::TooManyRewinds& e) {
        FAIL() << e.what();
    }
    EXPECT_TRUE(log.logged("!!!error: video has no frame after a rewind - hostile.ogg\n"));
    EXPECT_EQ(log.lines.size(), 1u) << "logged once";
}

TEST_F(PxlHostileVideo, FramesLargerThanTheWorkloadReadsAreRefused)
{
    struct Case {
        const char* name;
        std::uint32_t width, height;
        bool plays;
    };
    // The limit is on the pixel count, 1280 * 720 = 921600, not on either side, so 720x1280 passes
    // as well. The near misses grow one side by 16, the step in which Theora codes its frame size:
    // 1296 * 720 = 933120 and 1280 * 736 = 942080.
    const Case cases[] = {{"16000x16000", 16000, 16000, false}, {"1296x720", 1296, 720, false},
                          {"1280x736", 1280, 736, false}, {"1280x720", 1280, 720, true}, {"720x1280", 720, 1280, true}};
    for (const Case& c : cases) {
        log.lines.clear();
        use(changedFirstPage([&](pxltest::OggPage& p) { pxltest::setTheoraFrameSize(p, c.width, c.height); }));
        VideoPlayer player("hostile.ogg");
        // The size from the header is reported even for a refused clip, so a valid width does not
        // mean that the clip plays.
        EXPECT_EQ(player.width, static_cast<int>(c.width)) << c.name;
        // Only acceptance is checked here: the frame data was encoded for 160x96 and does not fit
        // the new size, so nothing is decoded.
        if (c.plays) {
            EXPECT_TRUE(log.lines.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(player.Update(0.0f), -1) << c.name;
        EXPECT_EQ(log.lines, std::vector<std::string>{"!!!error: video frame " + std::to_string(c.width) + "x" +
                                                      std::to_string(c.height) +
                                                      " is larger than 921600 pixels - hostile.ogg\n"})
            << c.name;
    }
}

TEST_F(PxlHostileVideo, ColourSpacesOutsideTheEnumAreRefusedSilently)
{
    // Theora knows the values 0 to 2, so 3 is the first one outside; the others lie further up in
    // the one-byte field.
    for (const std::uint32_t space : {3u, 83u, 255u}) {
        use(changedFirstPage([&](pxltest::OggPage& p) { pxltest::setTheoraHeaderField(p, pxltest::kColourSpace, space); }));
        VideoPlayer player("hostile.ogg");
        EXPECT_EQ(player.Update(0.0f), -1) << space;
    }
    // The counterpart with a valid value: it shows that the refusals come from the value and not
    // from rewriting the page.
    use(changedFirstPage([](pxltest::OggPage& p) { pxltest::setTheoraHeaderField(p, pxltest::kColourSpace, 2); }));
    VideoPlayer player("hostile.ogg");
    EXPECT_EQ(player.Update(0.0f), 1) << "a known space, the page changed";
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(PxlVideo, TheClipIsFoundThroughTheReadPaths)
{
    // The data path is the parent folder, so the clip is not directly in it and can be found only
    // through the added read path.
    PXL::File::SetDataPath(std::string(PXL_TEST_CLIPS) + "/..");
    ASSERT_TRUE(PXL::File::AddReadPath("clips"));
    VideoPlayer player("pinwheels_420.ogg");
    EXPECT_EQ(player.Update(0.0f), 1);
}

TEST(PxlVideoColour, StudioRangeEndsConvertToBlackAndWhite)
{
    struct Case {
        unsigned char y, u, v;
        unsigned char rgb[3];
    };
    // Studio range puts black at luma 16 and white at 235, with 128 as neutral chroma. The row 0,
    // 0, 0 lies below that range: red and blue come out negative and must be clamped to 0, while
    // green is about -19 + 154 = 135. The last two rows are pure red and pure blue.
    const Case cases[] = {{16, 128, 128, {0, 0, 0}}, {235, 128, 128, {255, 255, 255}}, {0, 0, 0, {0, 135, 0}},
                          {81, 90, 240, {255, 0, 0}}, {41, 240, 110, {0, 0, 255}}};
    for (const Case& c : cases) {
        unsigned char rgba[4];
        PXL::ConvertYUVToRGBA(c.y, c.u, c.v, rgba);
        // One step of tolerance leaves room for rounding in the conversion.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(rgba[k], c.rgb[k], 1) << int(c.y) << " " << int(c.u) << " " << int(c.v) << " channel " << k;
        EXPECT_EQ(rgba[3], 255);
    }
}

TEST_F(PxlVideo, RgbaTakesChromaAtHalfResolution)
{
    VideoPlayer player("pinwheels_420.ogg");
    ASSERT_EQ(player.Update(3.0f), 1);
    std::vector<unsigned char> rgba(static_cast<size_t>(player.width) * player.height * 4);
    ASSERT_EQ(player.GetFrameRGBA(rgba.data()), 0);
    unsigned char *y, *u, *v;
    int ys, us, vs, hdec, vdec;
    ASSERT_TRUE(player.GetYUVPlanes(y, u, v, ys, us, vs, hdec, vdec));
    // Counted and checked once, so a wrong conversion gives one failure and not up to 15360 of
    // them.
    int mismatches = 0;
    for (int j = 0; j < player.height; ++j)
        for (int i = 0; i < player.width; ++i) {
            unsigned char expected[4];
            // Each chroma sample serves a block of 2 x 2 pixels without interpolation: the pixel
            // in column 5 of row 3 takes the sample in column 2 of row 1.
            PXL::ConvertYUVToRGBA(y[j * ys + i], u[(j / 2) * us + i / 2], v[(j / 2) * vs + i / 2], expected);
            const unsigned char* got = &rgba[(static_cast<size_t>(j) * player.width + i) * 4];
            mismatches += std::equal(expected, expected + 4, got) ? 0 : 1;
        }
    EXPECT_EQ(mismatches, 0);
}

// The input video of the optical-flow tests, as the build stages it.
TEST(PxlVideoStage, OpticalFlowClipPlaysItsTwoHundredFiftyFrames)
{
    pxltest::CleanPaths paths;
    PXL::File::SetDataPath(std::string(PXL_STAGE_DATA) + "/media/20/tvl1");
    PXL::File::SetWritePath(PXL::File::GetDataPath());
    VideoPlayer player("pinwheels_1fps.ogg");
    ASSERT_EQ(player.width, 1280);
    ASSERT_EQ(player.height, 720);
    ASSERT_EQ(player.Update(0.0f), 1);
    EXPECT_EQ(player.Update(1.0f), 0);
    const Picture frame0 = snapshot(player);
    unsigned char *y, *u, *v;
    int ys, us, vs, hdec, vdec;
    ASSERT_TRUE(player.GetYUVPlanes(y, u, v, ys, us, vs, hdec, vdec));
    EXPECT_EQ(hdec + vdec, 2) << "4:2:0";

    Picture previous = frame0;
    double smallest = 1e9;
    // Time t shows frame t - 1, so the loop ends on frame 249. A result of 0 or -1 at any step
    // would mean a missing frame and stops the test.
    for (int t = 2; t <= 250; ++t) {
        ASSERT_EQ(player.Update(static_cast<float>(t)), 1) << t;
        const Picture current = snapshot(player);
        // Keeps the smallest change between neighbours, so a single repeated frame is enough to
        // fail the check after the loop.
        smallest = std::min(smallest, lumaDifference(current, previous));
        previous = current;
    }
    EXPECT_GT(smallest, 2.0) << "every frame moves against the one a second before";
    // frame 249 was the last: the next second is frame 0 again
    EXPECT_EQ(player.Update(251.0f), 1);
    EXPECT_EQ(snapshot(player), frame0);
}
