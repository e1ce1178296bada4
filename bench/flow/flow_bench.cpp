// TV-L1 optical flow: the OpenCL calculator (all cores through the OpenCL CPU device here)
// against OpenCV's Dual TV-L1 with the same pyramid, warps, iterations, parameters and threads on
// the same 1280 x 720 frame pair of the clip. The timed span on both sides is one frame's flow from
// host frames: ours uploads the frame's planes and runs compute() (decode, pyramid, all levels,
// colour code), OpenCV runs calc() on the two grey frames (its pyramid, all levels). Neither side
// downloads the flow inside the span. Runs alternate the direction (a -> b, b -> a) on both sides.
// Afterwards both sides' flows a -> b must agree on the whole (the checks say how closely); the
// exit status is the checks'. FLOW_BENCH_SAVE=<file> writes our flow there (raw floats).
//
// flow_bench [runs] [mode] [fused|unfused] [data folder] [second data folder]: mode 2 = image kernels (the program's
// mode), 1 = buffer kernels; "unfused" runs the separate updates instead of the fused one; the
// data folder (default: the source tree's) holds the kernel texts. Both sides use all hardware
// threads, or POCL_MAX_PTHREAD_COUNT threads when that is set (OpenCV then uses as many). With a second data folder the
// calculator with the first folder's kernels is timed against itself with the second's, and
// their flows must agree within 0.05 px on average.
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/optflow.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/harness.h"
#include "bench/kernel_code.h"
#include "cl_flow_calculator.h"
#include "pxl/pxl_io.h"
#include "pxl/pxl_video.h"
#include "qb/resources.h"
#include "tvl1/ogg_decoder.h"
#include "tvl1_reference/tvl1_reference.h"

namespace {

constexpr int kW = QB_TVL1Calculator::kWorkWidth;
constexpr int kH = QB_TVL1Calculator::kWorkHeight;
constexpr int kWarmups = 2;
// the calculator's parameters (the reference's defaults are the same)
const tvl1::reference::Settings kSettings;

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

// The least memory traffic of one frame of ours, and its arithmetic, summed over the levels:
// per warp the warping (gradient image read, flow read, warp image written), the residual
// (previous level, warp image, flow read, residual written), each fused launch (warp image,
// residual, dual, flow read, dual and flow written) and the median (flow read and written);
// per level the gradient and the dual's start. Images hold 4 bytes a pixel, flows 8.
// About 60 flops per primal-dual iteration and pixel (thresholding, divergence, dual step with
// two square roots and two divisions counted as one flop each).
bench::Work frameWork(const QB_TVL1Calculator& calc)
{
    constexpr double kImage = 4.0, kFlow = 8.0, kFlopsPerIteration = 60.0;
    const double fusedLaunch = 3 * kImage + 3 * kFlow;
    const double warp = (kImage + kFlow + kImage) + (2 * kImage + kFlow + kFlow) +
                        (kSettings.innerIterations / 4) * fusedLaunch + 2 * kFlow;
    const double level = 3 * kImage + kSettings.warps * warp;
    double pixels = 0.0;
    for (int l = 0; l < calc.levelCount(); ++l) pixels += double(calc.levelWidth(l)) * calc.levelHeight(l);
    bench::Work work;
    work.bytes = pixels * level;
    work.flops = pixels * kSettings.warps * kSettings.innerIterations * kFlopsPerIteration;
    return work;
}

// The calculator on its own context with the kernel texts of one data folder, fed the two
// frames in turn: each call computes one frame's flow against the frame before.
class OurFlow {
public:
    OurFlow(cl_platform_id platform, cl_device_id device, const std::string& dataFolder, int mode, bool fused,
            const Planes& a, const Planes& b)
        : a_(a), b_(b), left_(CL_FLOWCalculator::kImageFormat, kW, kH), right_(CL_FLOWCalculator::kImageFormat, kW, kH)
    {
        qb::Resources::instance().setReadPath(dataFolder);
        context_ = bench::createContext(platform, device);
        calc_.setTextures(&left_, &right_);
        calc_.setup(mode, true, fused, false, false);
        calc_.setFrameLayout(a.strideY, a.strideU, a.strideV, a.hdec, a.vdec);
        calc_.init(*context_, false);
    }
    void operator()()
    {
        calc_.setFrame(next_->y.data(), next_->u.data(), next_->v.data());
        calc_.uploadFrame();
        calc_.compute();
        next_ = next_ == &a_ ? &b_ : &a_;
    }
    // the flow from frame a to frame b
    std::vector<float> flowAB()
    {
        next_ = &a_;
        (*this)();
        (*this)();
        return calc_.readFlow(0);
    }
    const CL_FLOWCalculator& calculator() const { return calc_; }

private:
    const Planes &a_, &b_;
    const Planes* next_ = &a_;
    std::unique_ptr<qb::cl::Context> context_;
    qb::BaseTexture2D left_, right_;
    CL_FLOWCalculator calc_;
};

// OpenCV's parallel framework as its build information names it
std::string parallelFramework()
{
    const std::string info = cv::getBuildInformation();
    const std::size_t at = info.find("Parallel framework:");
    if (at == std::string::npos) return "unknown";
    const std::size_t begin = info.find_first_not_of(' ', at + 19), end = info.find('\n', at);
    return info.substr(begin, end - begin);
}

std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 7;
    const int mode = argc > 2 ? std::atoi(argv[2]) : CL_FLOWCalculator::kImageMode;
    const bool fused = !(argc > 3 && std::strcmp(argv[3], "unfused") == 0);
    const std::string dataFolder = argc > 4 ? std::string(argv[4]) + "/" : std::string(FLOW_BENCH_DATA);
    const char* poclThreads = std::getenv("POCL_MAX_PTHREAD_COUNT");
    const int threads = poclThreads ? std::atoi(poclThreads) : int(bench::hostThreads());
    bench::captureKernelBinaries();
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    if (!bench::findDevice(platform, device)) return 1;
    try {
        bench::machineLimits();
        PXL::File::SetDataPath(FLOW_BENCH_CLIP);
        const Planes a = frameAt(4.0f), b = frameAt(5.0f);
        OurFlow ours(platform, device, dataFolder, mode, fused, a, b);
        if (argc > 5) {
            // the kernel texts of two data folders against each other, in turn
            OurFlow other(platform, device, std::string(argv[5]) + "/", mode, fused, a, b);
            std::printf("kernels of %s against those of %s; load average %s\n", dataFolder.c_str(), argv[5],
                        loadAverage().c_str());
            const bench::Pair pair = bench::measurePair(kWarmups, runs, [&] { ours(); }, [&] { other(); });
            bench::report("flow frame (first folder vs second)", pair, frameWork(ours.calculator()));
            // Both computations of the same flow. Rounding alone moves it by hundredths of a pixel
            // on average (a byte of a few level-0 pixels: 0.004 px; the fused update's vector
            // code against its scalar code: 0.017 px, some pixels by several), hence 0.05 px.
            const std::vector<float> first = ours.flowAB(), second = other.flowAB();
            double sum = 0.0, largest = 0.0;
            for (std::size_t i = 0; i < first.size(); i += 2) {
                const double d = std::hypot(first[i] - second[i], first[i + 1] - second[i + 1]);
                sum += d;
                largest = std::max(largest, d);
            }
            std::printf("largest end-point difference between the folders' flows: %.3g px\n", largest);
            bench::agreeWithin("flow of the two folders' kernels (mean end-point difference, px)",
                               sum / (first.size() / 2), 0.05);
            return bench::exitStatus();
        }

        cv::setNumThreads(threads);
        const cv::Mat ga = grey(a), gb = grey(b);
        // tau, lambda, theta, scales, warps, epsilon (0: every inner iteration runs), inner,
        // outer (one median and inner loop per warp, as ours), scale step, gamma (no
        // illumination term), median 3 x 3, no initial flow
        cv::Ptr<cv::optflow::DualTVL1OpticalFlow> cvFlow = cv::optflow::DualTVL1OpticalFlow::create(
            kSettings.tau, kSettings.lambda, kSettings.theta, ours.calculator().levelCount(), kSettings.warps, 0.0,
            kSettings.innerIterations, 1, 0.5, 0.0, 3, false);
        cv::Mat flow;
        bool forward = true;
        auto baseline = [&] {
            if (forward)
                cvFlow->calc(ga, gb, flow);
            else
                cvFlow->calc(gb, ga, flow);
            forward = !forward;
        };

        std::printf("device: %s; OpenCV threads: %d (%s); frames 4 s <-> 5 s, %dx%d; mode %d, %s update; "
                    "%d warm-ups, %d runs; load average %s\n",
                    qb::cl::getDeviceInfoString(device, CL_DEVICE_NAME).c_str(), cv::getNumThreads(),
                    parallelFramework().c_str(), kW, kH, mode, fused ? "fused" : "separate", kWarmups, runs,
                    loadAverage().c_str());
        const bench::Pair pair = bench::measurePair(kWarmups, runs, [&] { ours(); }, baseline);
        bench::report("flow frame (cl_flow vs OpenCV Dual TV-L1)", pair, frameWork(ours.calculator()));

        // the same pair once more, a -> b on both sides, for the difference between the flows
        const std::vector<float> clFlow = ours.flowAB();
        // FLOW_BENCH_SAVE=<file>: our flow as raw floats (u1, u2 a pixel), to compare builds
        if (const char* save = std::getenv("FLOW_BENCH_SAVE"))
            std::ofstream(save, std::ios::binary)
                .write(reinterpret_cast<const char*>(clFlow.data()), std::streamsize(clFlow.size() * sizeof(float)));
        cvFlow->calc(ga, gb, flow);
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
        epe /= n;
        clLength /= n;
        cvLength /= n;
        std::printf("mean flow length: cl_flow %.3f px, OpenCV %.3f px; mean end-point difference: %.3f px; "
                    "load average after %s\n",
                    clLength, cvLength, epe, loadAverage().c_str());
        // The two differ in more than rounding (ours keeps the dual and the gradients in 8 bits,
        // smooths level 0 with the 5 x 5 binomial filter and takes the median after each warp's
        // iterations, OpenCV before them), so the flows agree on the whole, not per pixel: the mean
        // end-point difference within a fifth of OpenCV's mean length, the mean lengths within 15 %
        // (0.58 px = 11 % and 8 % on the machine this was written on; a zero or random flow fails).
        char detail[128];
        std::snprintf(detail, sizeof detail, "mean end-point difference %.3f px, allowed %.3f px", epe, 0.2 * cvLength);
        bench::agree("flow of cl_flow and OpenCV", epe <= 0.2 * cvLength, detail);
        std::snprintf(detail, sizeof detail, "mean lengths %.3f and %.3f px, allowed 15 %% apart", clLength, cvLength);
        bench::agree("mean flow length", std::abs(clLength - cvLength) <= 0.15 * cvLength, detail);
        bench::reportPackedCode({"update_u_p_rows", "warping", "median3x3", "gauss5x5"});
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return bench::exitStatus();
}
