// TV-L1 optical flow: the OpenCL calculator (all cores through the OpenCL CPU device here)
// against OpenCV's Dual TV-L1 with the same parameters on the same frame pair of the clip.
// Prints both times, their ratio and the mean end-point error between the two flows.
#include <opencv2/core.hpp>
#include <opencv2/optflow.hpp>

#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include "cl_flow_calculator.h"
#include "bench/bench_support.h"
#include "pxl/pxl_io.h"
#include "pxl/pxl_video.h"
#include "qb/resources.h"
#include "tvl1/ogg_decoder.h"

namespace {

constexpr int kW = QB_TVL1Calculator::kWorkWidth;
constexpr int kH = QB_TVL1Calculator::kWorkHeight;

struct Planes {
    std::vector<std::uint8_t> y, u, v;
    int strideY = 0, strideU = 0, strideV = 0, hdec = 0, vdec = 0;
};

Planes frameAt(float seconds)
{
    PXL::VideoPlayer player(tvl1::kClipName);
    player.Update(seconds, true);
    unsigned char *y, *u, *v;
    Planes p;
    if (!player.GetYUVPlanes(y, u, v, p.strideY, p.strideU, p.strideV, p.hdec, p.vdec))
        throw std::runtime_error("cannot decode the clip");
    p.y.assign(y, y + std::size_t(p.strideY) * kH);
    p.u.assign(u, u + std::size_t(p.strideU) * (kH >> p.vdec));
    p.v.assign(v, v + std::size_t(p.strideV) * (kH >> p.vdec));
    return p;
}

// The frame as the calculator sees it: RGBA from the planes, then the same grey weights.
cv::Mat grey(const Planes& p)
{
    cv::Mat out(kH, kW, CV_32F);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            unsigned char c[4];
            PXL::ConvertYUVToRGBA(p.y[std::size_t(y) * p.strideY + x],
                                  p.u[std::size_t(y >> p.vdec) * p.strideU + (x >> p.hdec)],
                                  p.v[std::size_t(y >> p.vdec) * p.strideV + (x >> p.hdec)], c);
            out.at<float>(y, x) = (0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]);
        }
    cv::Mat bytes;
    out.convertTo(bytes, CV_8U);
    return bytes;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    if (!bench::findDevice(platform, device)) return 1;
    try {
        PXL::File::SetDataPath(FLOW_BENCH_CLIP);
        const Planes a = frameAt(4.0f), b = frameAt(5.0f);
        qb::Resources::instance().setReadPath(FLOW_BENCH_DATA);
        const std::unique_ptr<qb::cl::Context> context = bench::createContext(platform, device);
        qb::BaseTexture2D left(CL_FLOWCalculator::kImageFormat, kW, kH), right(CL_FLOWCalculator::kImageFormat, kW, kH);
        CL_FLOWCalculator calc;
        calc.setTextures(&left, &right);
        calc.setup(2, true, true, false, false);
        calc.setFrameLayout(a.strideY, a.strideU, a.strideV, a.hdec, a.vdec);
        calc.init(*context, false);
        auto feed = [&](const Planes& p) {
            calc.setFrame(p.y.data(), p.u.data(), p.v.data());
            calc.uploadFrame();
        };
        double clTime = 0;
        for (int i = 0; i < runs; ++i) {
            feed(a);
            calc.compute();
            feed(b);
            clTime += bench::seconds([&] { calc.compute(); });
        }
        clTime /= runs;
        std::vector<float> clFlow(std::size_t(kW) * kH * 2);
        QB_CL_CHECK(calc.commandQueue()->enqueueReadBuffer(calc.flow(0), clFlow.data(), false));

        cv::setNumThreads(int(std::thread::hardware_concurrency()));
        const cv::Mat ga = grey(a), gb = grey(b);
        // tau, lambda, theta, scales, warps, epsilon, inner, outer, scale step, gamma, median
        cv::Ptr<cv::optflow::DualTVL1OpticalFlow> cvFlow =
            cv::optflow::DualTVL1OpticalFlow::create(0.25, 0.15, 0.3, 5, 5, 0.0001, 20, 1, 0.5, 0.0, 3, false);
        cv::Mat flow;
        double cvTime = 0;
        for (int i = 0; i < runs; ++i) cvTime += bench::seconds([&] { cvFlow->calc(ga, gb, flow); });
        cvTime /= runs;

        double epe = 0, clLength = 0, cvLength = 0;
        std::size_t n = 0;
        for (int y = 32; y < kH - 32; ++y)
            for (int x = 32; x < kW - 32; ++x) {
                const cv::Vec2f f = flow.at<cv::Vec2f>(y, x);
                const std::size_t i = std::size_t(y) * kW + x;
                const float du = clFlow[2 * i] - f[0], dv = clFlow[2 * i + 1] - f[1];
                epe += std::sqrt(du * du + dv * dv);
                clLength += std::hypot(clFlow[2 * i], clFlow[2 * i + 1]);
                cvLength += std::hypot(f[0], f[1]);
                ++n;
            }
        std::printf("device: %s; OpenCV threads: %d; frames 4 s -> 5 s, %dx%d, %d runs\n",
                    qb::cl::getDeviceInfoString(device, CL_DEVICE_NAME).c_str(), cv::getNumThreads(), kW, kH, runs);
        std::printf("cl_flow compute: %.3f s, OpenCV Dual TV-L1: %.3f s, time ratio OpenCV/cl_flow: %.2f\n", clTime,
                    cvTime, cvTime / clTime);
        std::printf("mean flow length: cl_flow %.3f px, OpenCV %.3f px; mean end-point error between them: %.3f px\n",
                    clLength / n, cvLength / n, epe / n);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
