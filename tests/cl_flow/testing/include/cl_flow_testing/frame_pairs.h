#pragma once

// Small frame pairs for whole-flow tests (a moving texture, two frames of the clip) and the
// tolerance between two flows of the same pair.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "cl_flow_testing/test_frames.h"
#include "pxl/pxl_io.h"
#include "qb/device_objects.h"
#include "pxl/pxl_video.h"
#include "tvl1/ogg_decoder.h"
#include "tvl1_reference/tvl1_reference.h"

namespace flow_test {

// Whole frames: 128 x 80 gives five levels down to 8 x 5.
constexpr int kFrameW = 128;
constexpr int kFrameH = 80;

struct FramePair {
    Frame previous, current;
};

// The texture turning by 0.02 rad about the frame's centre while moving by (1.3, -0.6):
// sub-pixel and non-uniform, up to about 3 px at the corners.
inline std::array<float, 2> turnAndMove(float x, float y)
{
    constexpr float kTurn = 0.02f;
    return {1.3f - kTurn * (y - kFrameH / 2.0f), -0.6f + kTurn * (x - kFrameW / 2.0f)};
}

inline FramePair texturePair()
{
    static const Texture texture;
    return {texture.frame(0.0f, kFrameW, kFrameH), texture.moved(kFrameW, kFrameH, turnAndMove)};
}

// The clip's frame at a time, cropped at (x0, y0) (even: the chroma planes are halved); the
// clip from the data folder dataFolder.
inline Frame clipCrop(const std::string& dataFolder, float seconds, int x0, int y0)
{
    const std::string folder = dataFolder + tvl1::kClipFolder;
    PXL::File::SetDataPath(folder);
    PXL::File::SetWritePath(folder);
    PXL::VideoPlayer player(tvl1::kClipName);
    player.Update(seconds, true);
    unsigned char *y = nullptr, *u = nullptr, *v = nullptr;
    int strideY = 0, strideU = 0, strideV = 0, hdec = 0, vdec = 0;
    Frame crop(kFrameW, kFrameH);
    if (!player.GetYUVPlanes(y, u, v, strideY, strideU, strideV, hdec, vdec) || hdec != 1 || vdec != 1) {
        ADD_FAILURE() << "no 4:2:0 frame of the clip at " << seconds << " s";
        return crop;
    }
    for (int r = 0; r < kFrameH; ++r)
        std::copy_n(y + std::size_t(y0 + r) * strideY + x0, kFrameW, crop.y.begin() + std::size_t(r) * kFrameW);
    for (int r = 0; r < kFrameH / 2; ++r) {
        const std::size_t at = std::size_t(r) * (kFrameW / 2);
        std::copy_n(u + std::size_t(y0 / 2 + r) * strideU + x0 / 2, kFrameW / 2, crop.u.begin() + at);
        std::copy_n(v + std::size_t(y0 / 2 + r) * strideV + x0 / 2, kFrameW / 2, crop.v.begin() + at);
    }
    return crop;
}

// Two consecutive frames the host hands over (4 s, 5 s), around the hub of the left wheel.
inline FramePair clipPair(const std::string& dataFolder)
{
    return {clipCrop(dataFolder, 4.0f, 218, 198), clipCrop(dataFolder, 5.0f, 218, 198)};
}

// Runs the previous and then the current frame of the pair through a calculator set up for
// the pair's size (interop off) with the display textures given.
template <typename Calculator, typename Context>
void runFramePair(Calculator& calc, Context& context, qb::BaseTexture2D& left, qb::BaseTexture2D& right,
                  const FramePair& pair, int mode, bool median, bool fused, bool stopAtLevel1)
{
    calc.setTextures(&left, &right);
    calc.setup(mode, median, fused, stopAtLevel1, false);
    calc.setWorkSize(kFrameW, kFrameH);
    calc.setFrameLayout(kFrameW, kFrameW / 2, kFrameW / 2, 1, 1);
    calc.init(context, false);
    for (const Frame* f : {&pair.previous, &pair.current}) {
        calc.setFrame(f->y.data(), f->u.data(), f->v.data());
        calc.uploadFrame();
        calc.compute();
    }
}

inline float endPointError(const tvl1::reference::Flow& a, const tvl1::reference::Flow& b, int x, int y)
{
    return std::hypot(a.at(x, y)[0] - b.at(x, y)[0], a.at(x, y)[1] - b.at(x, y)[1]);
}

// Tolerance over every pixel, borders included: the mean end-point error between the
// calculator's and the reference's flow below 0.04 px, 99 % of the pixels within 0.25 px,
// none 1.5 px away. The one-byte differences of the steps (see kByteStep) move the
// iterations apart a little: on the machine this was written on the mean is at most
// 0.023 px, the worst pixel (a wheel edge of the clip) 0.9 px; a lambda 13 % off gives a
// mean of 0.1 px on the clip pair.
constexpr double kMeanEndPointError = 0.04;
constexpr float kClosePixel = 0.25f;
constexpr double kCloseShare = 0.99;
constexpr float kWorstEndPointError = 1.5f;

// The flow of a frame pair (kFrameW x kFrameH) within the tolerance above of the expected one.
inline void expectCloseFlows(const tvl1::reference::Flow& flow, const tvl1::reference::Flow& expected)
{
    double sum = 0.0;
    std::size_t close = 0;
    float worst = 0.0f;
    for (int y = 0; y < kFrameH; ++y)
        for (int x = 0; x < kFrameW; ++x) {
            const float e = endPointError(flow, expected, x, y);
            sum += e;
            close += e < kClosePixel;
            worst = std::max(worst, e);
        }
    const double n = double(kFrameW) * kFrameH;
    EXPECT_LT(sum / n, kMeanEndPointError);
    EXPECT_GE(close / n, kCloseShare);
    EXPECT_LT(worst, kWorstEndPointError);
}

}  // namespace flow_test
