// Every kernel of the CUDA flow modules, launched on the executing test driver as
// cu_flow_calculator.cpp launches it (a level of odd size, the padded global size, its block
// size), on objects of exactly the size it writes: flows, residuals and decoded frames in
// device allocations between the driver's guard zones, images as arrays of the level's size
// and format (float4 pipeline images, RGBA8 display tiles), whose surfaces trap a store
// outside them or of another element size. The driver may say nothing. A case for every
// entry that writes device memory (st.global in the staged PTX: init_u, grad_rho_c,
// update_u, update_u_p, median3x3, binom5x5UpSample, and update_u_p_rows and oggDecodeBfr,
// which the CUDA calculator does not launch, here as the OpenCL twin launches them); the
// kernels that write only surfaces have cases too.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cu_flow_calculator.h"
#include "qb/cu/context.h"
#include "qb/cu/environment.h"
#include "qb/cu/image.h"
#include "qb/cu/memory.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"
#include "qb/cu/testing/guard_cases.h"
#include "qb/resources.h"

namespace {

using qb::WorkSize;
using qb::cu::Buffer;
using qb::cu::Image2D;
using qb::cu::KernelArgs;

// A level of odd size, neither a multiple of 8 nor of 16, and the coarser one below it, as
// the calculator halves.
constexpr int kW = 37;
constexpr int kH = 21;
constexpr int kCoarseW = kW / 2;
constexpr int kCoarseH = kH / 2;
// The decoder and the colour code run over the work size, a multiple of the 8 x 8 blocks.
constexpr int kFrameW = 40;
constexpr int kFrameH = 24;

std::uint64_t flowBytes(int w, int h) { return std::uint64_t(8) * w * h; }

// The staged PTX files of the flow modules.
std::vector<std::string> flowModuleFiles()
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(CU_FLOW_DATA) + "src_cu/tvl1"))
        if (entry.path().extension() == ".ptx") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// Public for the case table.
class CuFlowGuardCases : public ::testing::Test {
public:
    // Device memory of exactly `bytes` that a kernel writes (zeros).
    Buffer* guarded(std::uint64_t bytes) { return zeros(bytes); }
    // A flow or residual of zeros the kernel reads.
    Buffer* flowIn(int w, int h) { return zeros(flowBytes(w, h)); }
    // A decoder plane of a constant byte.
    Buffer* plane(std::uint64_t bytes, std::uint8_t value)
    {
        const std::vector<std::uint8_t> bytesOf(bytes, value);
        Buffer* b = keep(std::make_unique<Buffer>(0, bytes, nullptr, 0, nullptr, false, true));
        EXPECT_EQ(cudaw::cuMemcpyHtoD(b->devicePointer, bytesOf.data(), bytes), CUDA_SUCCESS);
        return b;
    }
    // A pipeline image (the calculator's format) or a display tile (the renderer's RGBA8),
    // black: read through its texture, written through its surface.
    const void* imageIn(int w, int h) { return image(CU_FLOWCalculator::kImageFormat, w, h)->readHandle(); }
    const void* imageOut(int w, int h) { return image(CU_FLOWCalculator::kImageFormat, w, h)->writeHandle(); }
    const void* displayOut(int w, int h) { return image(qb::ImageFormat::RGBA8, w, h)->writeHandle(); }

    // The kernel of the module over global in blocks of local, the arguments in order (each
    // the address of its value); the stream synchronised.
    template <typename... Args>
    void run(qb::cu::Program* program, const char* name, const WorkSize& global, const WorkSize& local,
             const Args*... args)
    {
        qb::cu::Kernel* kernel = program->kernel(name);
        ASSERT_NE(kernel, nullptr) << name;
        KernelArgs a(kernel);
        (a.arg(args), ...);
        EXPECT_EQ(stream->launch(kernel, global, local), CUDA_SUCCESS) << name;
        EXPECT_EQ(stream->synchronize(), CUDA_SUCCESS) << name;
    }
    // A kernel of the flow module over the padded size of w x h in 8 x 8 blocks (levelGlobal).
    template <typename... Args>
    void runLevel(const char* name, int w, int h, const Args*... args)
    {
        run(flow, name, WorkSize(QB_TVL1Calculator::padded(w), QB_TVL1Calculator::padded(h)), WorkSize(8, 8),
            args...);
    }

    qb::cu::Stream* stream = nullptr;
    qb::cu::Program* ogg = nullptr;
    qb::cu::Program* flow = nullptr;
    // the calculator's constants (QB_TVL1Calculator::setup)
    const float theta = 0.3f, lambdaTheta = 0.15f * 0.3f, tauTheta = 0.25f / 0.3f, colorScale = 30.0f;
    const int w = kW, h = kH, coarseW = kCoarseW, coarseH = kCoarseH, frameW = kFrameW, frameH = kFrameH;
    const int chromaStride = kFrameW / 2, one = 1;

protected:
    void SetUp() override
    {
        qb::Resources::instance().setReadPath(CU_FLOW_DATA);
        qb::cu::Environment* environment = qb::cu::Environment::instance();
        environment->createContexts();
        ASSERT_EQ(environment->contextCount(), 1u) << "the test driver is not on the library path";
        environment->setCurrentDevice(0);
        qb::cu::Context* context = environment->currentContext();
        stream = context->createStream(0);
        ogg = context->getProgram("tvl1_ogg", CU_FLOWCalculator::kOggModule);
        flow = context->getProgram("tvl1_img", CU_FLOWCalculator::kFlowModule);
    }
    void TearDown() override
    {
        objects_.clear();
        if (qb::cu::Environment::exists()) {
            qb::cu::Environment::instance()->releaseContexts();
            qb::cu::Environment::release();
        }
        qb::Resources::instance().setReadPath("");
    }

private:
    template <typename T>
    T* keep(std::unique_ptr<T> object)
    {
        T* raw = object.get();
        objects_.push_back(std::move(object));
        return raw;
    }
    Buffer* zeros(std::uint64_t bytes)
    {
        Buffer* b = keep(std::make_unique<Buffer>(0, bytes, nullptr, 0, nullptr, false, true));
        EXPECT_EQ(stream->clearBuffer(b, false), CUDA_SUCCESS);
        return b;
    }
    Image2D* image(qb::ImageFormat format, int width, int height)
    {
        Image2D* i = keep(std::make_unique<Image2D>(0, static_cast<std::int32_t>(format), width, height, nullptr, 0,
                                                    nullptr, false, false));
        EXPECT_EQ(stream->clearImage(i, false), CUDA_SUCCESS);
        return i;
    }

    std::vector<std::unique_ptr<qb::cu::Memory>> objects_;
};

using GuardCase = qb_cu_testing::CuGuardCase<CuFlowGuardCases>;

// The launches of cu_flow_calculator.cpp at one level, one case per kernel.
const std::vector<GuardCase>& guardCases()
{
    using T = CuFlowGuardCases;
    static const std::vector<GuardCase> cases = {
        {"oggDecodeImg",
         [](T& t) {
             t.run(t.ogg, "oggDecodeImg", WorkSize(kFrameW, kFrameH), WorkSize(8, 8), t.imageOut(kFrameW, kFrameH),
                   t.displayOut(kFrameW, kFrameH), &t.plane(kFrameW * kFrameH, 100)->devicePointer,
                   &t.plane(kFrameW * kFrameH / 4, 128)->devicePointer,
                   &t.plane(kFrameW * kFrameH / 4, 128)->devicePointer, &t.frameW, &t.chromaStride,
                   &t.chromaStride, &t.one, &t.one);
         }},
        {"oggDecodeBfr",
         [](T& t) {
             t.run(t.ogg, "oggDecodeBfr", WorkSize(kFrameW, kFrameH), WorkSize(8, 8),
                   &t.guarded(std::uint64_t(16) * kFrameW * kFrameH)->devicePointer, t.displayOut(kFrameW, kFrameH),
                   &t.plane(kFrameW * kFrameH, 100)->devicePointer,
                   &t.plane(kFrameW * kFrameH / 4, 128)->devicePointer,
                   &t.plane(kFrameW * kFrameH / 4, 128)->devicePointer, &t.frameW, &t.chromaStride,
                   &t.chromaStride, &t.one, &t.one);
         }},
        {"gauss5x5", [](T& t) { t.runLevel("gauss5x5", kW, kH, t.imageIn(kW, kH), t.imageOut(kW, kH), &t.w, &t.h); }},
        {"binom5x5DownSample",
         [](T& t) {
             t.runLevel("binom5x5DownSample", kCoarseW, kCoarseH, t.imageIn(kW, kH),
                        t.imageOut(kCoarseW, kCoarseH), &t.w, &t.h);
         }},
        {"init_u",
         [](T& t) { t.runLevel("init_u", kW, kH, &t.guarded(flowBytes(kW, kH))->devicePointer, &t.w, &t.h); }},
        {"grad_init_p",
         [](T& t) {
             t.runLevel("grad_init_p", kW, kH, t.imageIn(kW, kH), t.imageOut(kW, kH), t.imageOut(kW, kH), &t.w, &t.h);
         }},
        {"warping",
         [](T& t) {
             t.runLevel("warping", kW, kH, t.imageIn(kW, kH), &t.flowIn(kW, kH)->devicePointer, t.imageOut(kW, kH),
                        &t.w, &t.h);
         }},
        {"grad_rho_c",
         [](T& t) {
             t.runLevel("grad_rho_c", kW, kH, t.imageIn(kW, kH), t.imageIn(kW, kH), &t.flowIn(kW, kH)->devicePointer,
                        &t.guarded(flowBytes(kW, kH))->devicePointer, &t.w, &t.h);
         }},
        {"update_u_p",
         [](T& t) {
             t.run(t.flow, "update_u_p",
                   WorkSize(QB_TVL1Calculator::padded(2 * kW), QB_TVL1Calculator::padded(2 * kH)), WorkSize(16, 16),
                   t.imageIn(kW, kH), &t.flowIn(kW, kH)->devicePointer, t.imageIn(kW, kH),
                   &t.flowIn(kW, kH)->devicePointer, t.imageOut(kW, kH), &t.guarded(flowBytes(kW, kH))->devicePointer,
                   &t.theta, &t.lambdaTheta, &t.tauTheta, &t.w, &t.h);
         }},
        {"update_u_p_rows",
         [](T& t) {
             // the module's tile: 32 x 16 pixels (TVL1_ROWS_SIDE_X and _Y), a thread per row
             t.run(t.flow, "update_u_p_rows", WorkSize((kW + 23) / 24 * 16, (kH + 7) / 8), WorkSize(16, 1),
                   t.imageIn(kW, kH), &t.flowIn(kW, kH)->devicePointer, t.imageIn(kW, kH),
                   &t.flowIn(kW, kH)->devicePointer, t.imageOut(kW, kH), &t.guarded(flowBytes(kW, kH))->devicePointer,
                   &t.theta, &t.lambdaTheta, &t.tauTheta, &t.w, &t.h);
         }},
        {"update_u",
         [](T& t) {
             t.runLevel("update_u", kW, kH, t.imageIn(kW, kH), &t.flowIn(kW, kH)->devicePointer, t.imageIn(kW, kH),
                        &t.guarded(flowBytes(kW, kH))->devicePointer, &t.theta, &t.lambdaTheta, &t.tauTheta, &t.w,
                        &t.h);
         }},
        {"update_p",
         [](T& t) {
             t.runLevel("update_p", kW, kH, &t.flowIn(kW, kH)->devicePointer, t.imageIn(kW, kH), t.imageOut(kW, kH),
                        &t.theta, &t.lambdaTheta, &t.tauTheta, &t.w, &t.h);
         }},
        {"median3x3",
         [](T& t) {
             t.runLevel("median3x3", kW, kH, &t.flowIn(kW, kH)->devicePointer,
                        &t.guarded(flowBytes(kW, kH))->devicePointer, &t.w, &t.h);
         }},
        {"binom5x5UpSample",
         [](T& t) {
             t.runLevel("binom5x5UpSample", kW, kH, &t.flowIn(kCoarseW, kCoarseH)->devicePointer,
                        &t.guarded(flowBytes(kW, kH))->devicePointer, &t.coarseW, &t.coarseH, &t.w, &t.h);
         }},
        {"color_code",
         [](T& t) {
             t.run(t.flow, "color_code", WorkSize(kFrameW, kFrameH), WorkSize(8, 8),
                   &t.flowIn(kFrameW, kFrameH)->devicePointer, t.displayOut(kFrameW, kFrameH), &t.colorScale,
                   &t.frameW, &t.frameH);
         }},
    };
    return cases;
}

TEST_F(CuFlowGuardCases, NoKernelWritesOutsideWhatItIsGiven)
{
    qb_cu_testing::expectEveryCaseWithinBounds(*this, guardCases());
}

TEST_F(CuFlowGuardCases, EveryKernelThatWritesDeviceMemoryHasACase)
{
    const std::vector<std::string> files = flowModuleFiles();
    ASSERT_EQ(files.size(), 2u) << "oggDecode and tvl1_img";
    qb_cu_testing::expectEveryMemoryWriterCovered(files, guardCases());
    // the check sees the writers: the staged modules do write device memory
    std::vector<std::string> none;
    EXPECT_FALSE(qb_cu_testing::memoryWritersOutside(files, none).empty());
}

}  // namespace
