// qb_cu on the executing test driver (loaded as libcuda.so.1 from the library path): memory
// round trips, launches giving the bytes the same kernels give through qb_cl, launch tuning,
// the guard zones round device memory, and the failures it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "exec_test_support.h"
#include "lx/testing/log_capture.h"
#include "qb/cl/buffer.h"
#include "qb/cl/kernel.h"
#include "qb/cl/program.h"
#include "qb/cl/testing/device_context.h"
#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/environment.h"
#include "qb/cu/image.h"
#include "qb/cu/memory.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"
#include "qb/cu/testing/exec_driver.h"
#include "qb/cu/testing/exec_fixture.h"
#include "qb/resources.h"
#include "qb/testing/temp_folder.h"

using qb::WorkSize;

namespace {

// The linear launches run 1024 work items in groups of 64, since 1000 is no multiple of 64. The
// last 24 items have no element, so the kernel also gets the element count and must leave them
// idle.
constexpr int kCount = 1000;
// 19 by 13 is no multiple of the 8 by 8 groups used on it. The launches cover 32 by 16 items, so
// some groups straddle the right and bottom edges and others lie wholly outside the image.
constexpr int kWidth = 19;
constexpr int kHeight = 13;

// Multiples of a power of two with few significant bits: the test kernels' sums and products
// of them are exact (the box filter's one scaling rounds once on either side), so both back
// ends give the same bytes whether or not a compiler fuses a multiply and an add.
std::vector<float> ramp(std::size_t n, float scale)
{
    std::vector<float> values(n);
    // 37 and 101 share no factor, so 101 successive elements all differ before the pattern
    // repeats, and data shifted by an element shows in a comparison. With scale 0.5 the values
    // start -3, 15.5, 34, 2.
    for (std::size_t i = 0; i < n; ++i) values[i] = scale * static_cast<float>((i * 37) % 101) - 3.0f;
    return values;
}

// Searches from the first message on, so an earlier message with the same text also satisfies it.
// Where only new messages may count, take exec_test::messageCount() first and call saidSince()
// with it.
bool hasMessage(const std::string& part) { return exec_test::saidSince(0, part); }

// The environment on the test driver with its first context current and one stream.
class ExecDriverTest : public exec_fixture::ExecDriverTest {
protected:
    // The root needs its closing slash because relative names such as the one in program() are
    // appended to it.
    ExecDriverTest() : exec_fixture::ExecDriverTest(std::string(QB_CU_EXEC_PTX_ROOT) + "/") {}

    // The name asked for is not the file's full name: the capability, the address width and a
    // further suffix are put in before the extension, giving exec_kernels_v75_m64_cc53.ptx on this
    // driver.
    qb::cu::Program* program() { return context->getProgram("exec", "cuda_exec_test/exec_kernels.ptx"); }

    // y = a x + y through qb_cu, y read back; x starts at the given element.
    std::vector<float> cudaSaxpy(std::vector<float> x, std::vector<float> y, float a, int offset)
    {
        qb::cu::Kernel* kernel = program()->kernel("saxpy");
        EXPECT_NE(kernel, nullptr);
        qb::cu::Buffer* xs = qb::cu::createBuffer(list, x.size() * 4, x.data(), stream);
        qb::cu::Buffer* ys = qb::cu::createBuffer(list, y.size() * 4, y.data(), stream);
        // Device pointers count bytes, so offset 8 moves the pointer by 32. The kernel gets this
        // bare address in place of the buffer, which tests an argument pointing into the middle of
        // an allocation.
        const CUdeviceptr shifted = xs->devicePointer + 4 * offset;
        const int n = static_cast<int>(y.size());
        qb::cu::KernelArgs(kernel).arg(&shifted).arg(ys).arg(&a).arg(&n);
        // The group size is set on the kernel because enqueue() is given just the global size.
        // With false as its last argument it does no tuning, so exactly one launch with blocks of
        // 64 results.
        kernel->localSize() = WorkSize(64);
        EXPECT_EQ(stream->enqueue(kernel, WorkSize(1024), false), CUDA_SUCCESS);
        EXPECT_EQ(stream->readBuffer(ys, false), CUDA_SUCCESS);
        EXPECT_EQ(stream->synchronize(), CUDA_SUCCESS);
        return y;
    }

};

// The same kernels through qb_cl on the machine's OpenCL device.
class OpenCLTwin : public qbcl_test::DeviceTest {
public:
    // Public, because the tests create this fixture as a plain local object and must call SetUp()
    // themselves before using a helper; the test framework does not run it for them.
    void SetUp() override
    {
        DeviceTest::SetUp();
        // The program is two include directives whose paths come from the build. The dialect has
        // to come first, so that its definitions are in force when the shared kernel source after
        // it is compiled.
        const std::string source =
            "#include \"" QB_CU_EXEC_DIALECT "\"\n#include \"" QB_CU_EXEC_KERNELS "\"\n";
        program = context->createProgramFromSource("exec", source, qb::cl::BuildOptions());
    }
    // The framework's base class leaves this pure virtual, so it needs a body before the class can
    // be instantiated by hand.
    void TestBody() override {}

    std::vector<float> saxpy(const std::vector<float>& x, std::vector<float> y, float a, int offset)
    {
        qb::cl::MemoryObjectList objects;
        // An OpenCL buffer handle allows no pointer arithmetic, so the offset is applied by
        // copying the tail. With 1008 elements and offset 8 the copy has 1000, and element i of y
        // meets x[i + 8], just as with the shifted pointer in cudaSaxpy().
        std::vector<float> shifted(x.begin() + offset, x.end());
        qb::cl::Buffer* xs = written(objects, shifted);
        qb::cl::Buffer* ys = written(objects, y);
        qb::cl::Kernel* kernel = program->kernel("saxpy");
        qb::cl::KernelArgs(kernel).arg(xs).arg(ys).arg(a).arg(static_cast<std::int32_t>(y.size()));
        EXPECT_EQ(queue->enqueueNDRange(kernel, WorkSize(1024), WorkSize(64)), CL_SUCCESS);
        EXPECT_EQ(queue->enqueueReadBuffer(ys, false), CL_SUCCESS);
        // The read fills the buffer's own host memory, not y, so the result still has to be copied
        // out before the object list goes out of scope.
        std::memcpy(y.data(), ys->hostPtr, y.size() * 4);
        return y;
    }

    // The vector serves as input and result. It must hold 19 * 13 * 4 = 988 floats, four channels
    // to a texel, because both copies take their length from it and not from the image.
    std::vector<float> boxFilter(std::vector<float> texels)
    {
        qb::cl::MemoryObjectList objects;
        qb::cl::Image2D* source =
            qb::cl::createImage2D(objects, context.get(), qb::ImageFormat::RGBA32F, kWidth, kHeight, CL_MEM_READ_WRITE);
        std::memcpy(source->hostPtr, texels.data(), texels.size() * 4);
        EXPECT_EQ(queue->enqueueWriteImage(source, false), CL_SUCCESS);
        qb::cl::Image2D* target =
            qb::cl::createImage2D(objects, context.get(), qb::ImageFormat::RGBA32F, kWidth, kHeight, CL_MEM_READ_WRITE);
        qb::cl::Kernel* kernel = program->kernel("boxFilter");
        qb::cl::KernelArgs(kernel).arg(source).arg(target).arg(std::int32_t(kWidth)).arg(std::int32_t(kHeight));
        EXPECT_EQ(queue->enqueueNDRange(kernel, WorkSize(32, 16), WorkSize(8, 8)), CL_SUCCESS);
        EXPECT_EQ(queue->enqueueReadImage(target, false), CL_SUCCESS);
        std::memcpy(texels.data(), target->hostPtr, texels.size() * 4);
        return texels;
    }

    std::vector<float> neighbours3D(const std::vector<float>& voxels, int w, int h, int d)
    {
        // One lambda makes both images. Given voxels, it passes them on with the queue so that the
        // source starts out filled; given null, it passes no queue and the target waits for the
        // kernel to write it.
        const auto image = [&](const float* data) {
            return std::make_unique<qb::cl::Image3D>(context.get(), CL_MEM_READ_WRITE, qb::ImageFormat::R32F, w, h, d,
                                                     const_cast<float*>(data), 0u, data ? queue : nullptr, false,
                                                     data == nullptr);
        };
        const auto source = image(voxels.data());
        const auto target = image(nullptr);
        qb::cl::Kernel* kernel = program->kernel("neighbours3D");
        qb::cl::KernelArgs(kernel).arg(source.get()).arg(target.get()).arg(w).arg(h).arg(d);
        EXPECT_EQ(queue->enqueueNDRange(kernel, WorkSize(8, 8, 8), WorkSize(4, 4, 2)), CL_SUCCESS);
        std::vector<float> out(voxels.size());
        EXPECT_EQ(queue->enqueueReadImage3D(target.get(), true, out.data()), CL_SUCCESS);
        return out;
    }

    // A buffer holding the values on the device.
    qb::cl::Buffer* written(qb::cl::MemoryObjectList& objects, const std::vector<float>& values)
    {
        // The values go through the buffer's host memory, so the copy into hostPtr has to come
        // before the write that sends those bytes to the device.
        qb::cl::Buffer* buffer = qb::cl::createBuffer(objects, context.get(), values.size() * 4, CL_MEM_READ_WRITE);
        std::memcpy(buffer->hostPtr, values.data(), values.size() * 4);
        EXPECT_EQ(queue->enqueueWriteBuffer(buffer, false), CL_SUCCESS);
        return buffer;
    }

    // Null until SetUp() has built the program; the helpers that launch a kernel use it unchecked.
    qb::cl::Program* program = nullptr;
};

TEST_F(ExecDriverTest, TheDeviceIsTheTestDriversWithCapability75)
{
    EXPECT_EQ(context->deviceName, "Test CUDA Device");
    EXPECT_EQ(context->capability.major, 7);
    EXPECT_EQ(context->capability.minor, 5);
    // Asserted, not just expected, because the next line dereferences the record. The context
    // creation counted there shows that the environment's calls really reached this driver.
    ASSERT_NE(qb_cu_testing::execDriverRecord(), nullptr);
    EXPECT_GE(qb_cu_testing::execDriverRecord()->callCount("cuCtxCreate"), 1);
}

TEST_F(ExecDriverTest, BuffersAndImagesRoundTripThroughDeviceMemory)
{
    std::vector<float> values = ramp(256, 0.5f);
    qb::cu::Buffer* buffer = qb::cu::createBuffer(list, values.size() * 4);
    std::memcpy(buffer->hostData, values.data(), values.size() * 4);
    ASSERT_EQ(stream->writeBuffer(buffer, false), CUDA_SUCCESS);
    // Clearing the host copy means the comparison can only succeed if the bytes come back from
    // device memory. The image half below does the same.
    std::memset(buffer->hostData, 0, values.size() * 4);
    // This read passes true and its bytes are looked at only after synchronize(); the image read
    // below passes false and is compared at once. The two halves so cover both ways of reading.
    ASSERT_EQ(stream->readBuffer(buffer, true), CUDA_SUCCESS);
    ASSERT_EQ(stream->synchronize(), CUDA_SUCCESS);
    EXPECT_EQ(std::memcmp(buffer->hostData, values.data(), values.size() * 4), 0);

    std::vector<float> texels = ramp(kWidth * kHeight * 4, 0.25f);
    qb::cu::Image2D* image = qb::cu::createImage2D(list, 1, kWidth, kHeight);
    std::memcpy(image->hostData, texels.data(), texels.size() * 4);
    ASSERT_EQ(stream->writeImage(image, false), CUDA_SUCCESS);
    std::memset(image->hostData, 0, texels.size() * 4);
    ASSERT_EQ(stream->readImage(image, false), CUDA_SUCCESS);
    EXPECT_EQ(std::memcmp(image->hostData, texels.data(), texels.size() * 4), 0);
}

TEST_F(ExecDriverTest, SaxpyGivesTheBytesOfTheOpenCLBuild)
{
    // Eight elements more than y, so that the case starting at element 8 still has 1000 to read.
    // There x[8] = 0.75 * 94 - 3 = 67.5 and y[0] = -3, so with a = -0.5 the first result is
    // -36.75.
    const std::vector<float> x = ramp(kCount + 8, 0.75f);
    const std::vector<float> y = ramp(kCount, -1.25f);
    struct Case {
        const char* name;
        int offset;
        float a;
    } cases[] = {{"x from its start", 0, 2.5f}, {"x from element 8 (a pointer with an offset)", 8, -0.5f}};
    OpenCLTwin twin;
    twin.SetUp();
    for (const Case& c : cases) {
        const std::vector<float> expected = twin.saxpy(x, y, c.a, c.offset);
        const std::vector<float> got = cudaSaxpy(x, y, c.a, c.offset);
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * 4), 0) << c.name;
        // Guards against an empty success: if neither back end ran the kernel, both would return y
        // and the byte comparison above would pass.
        EXPECT_NE(got, y) << c.name << ": the launch changed nothing";
    }
}

TEST_F(ExecDriverTest, ABoxFilterOverImagesGivesTheBytesOfTheOpenCLBuild)
{
    const std::vector<float> texels = ramp(kWidth * kHeight * 4, 0.125f);
    OpenCLTwin twin;
    twin.SetUp();
    const std::vector<float> expected = twin.boxFilter(texels);

    std::vector<float> input = texels;
    qb::cu::Image2D* source = qb::cu::createImage2D(list, 1, kWidth, kHeight, input.data(), stream);
    qb::cu::Image2D* target = qb::cu::createImage2D(list, 1, kWidth, kHeight);
    qb::cu::Kernel* kernel = program()->kernel("boxFilter");
    ASSERT_NE(kernel, nullptr);
    const int width = kWidth;
    const int height = kHeight;
    // The kernel takes image handles, not buffers: one for reading the source and one for writing
    // the target. Swapping them would make it read the image it should fill.
    qb::cu::KernelArgs(kernel).arg(source->readHandle()).arg(target->writeHandle()).arg(&width).arg(&height);
    ASSERT_EQ(stream->launch(kernel, WorkSize(32, 16), WorkSize(8, 8)), CUDA_SUCCESS);
    ASSERT_EQ(stream->readImage(target, false), CUDA_SUCCESS);
    EXPECT_EQ(std::memcmp(target->hostData, expected.data(), expected.size() * 4), 0);
    // The target must also differ from the input, so a kernel that merely copied texels would not
    // pass.
    EXPECT_NE(std::memcmp(target->hostData, texels.data(), texels.size() * 4), 0);
}

TEST_F(ExecDriverTest, TuningRunsAndTimesEveryCandidateOnTheDevice)
{
    // The capture has to exist before enqueue(), as the timings of the candidates are checked from
    // the log lines written during it.
    lx::testing::LogCapture log;
    const std::vector<float> x = ramp(kCount, 1.0f);
    const std::vector<float> y = ramp(kCount, 0.5f);
    qb::cu::Kernel* kernel = program()->kernel("saxpy");
    ASSERT_NE(kernel, nullptr);
    std::vector<float> xCopy = x, yCopy = y;
    qb::cu::Buffer* xs = qb::cu::createBuffer(list, kCount * 4, xCopy.data(), stream);
    qb::cu::Buffer* ys = qb::cu::createBuffer(list, kCount * 4, yCopy.data(), stream);
    const float a = 3.0f;
    const int n = kCount;
    kernel->setArg(0, xs);
    // true marks y as a buffer to restore between runs. saxpy adds to y, so repeats would pile up:
    // for element 1, x = 34 and y = 15.5 give 117.5 after one run but 219.5 after two.
    kernel->setArg(1, ys, true);
    kernel->setArg(2, &a);
    kernel->setArg(3, &n);
    // Each candidate divides the global size of 1024. The order matters too, because the log is
    // expected to list them as given here.
    kernel->workSizes() = {WorkSize(128), WorkSize(64), WorkSize(32)};
    const qb_cu_testing::FakeCudaDriver* record = qb_cu_testing::execDriverRecord();
    ASSERT_NE(record, nullptr);
    const std::size_t before = record->launches.size();
    ASSERT_EQ(stream->enqueue(kernel, WorkSize(1024), true), CUDA_SUCCESS);

    // regex_match needs the whole message to fit, so other log lines drop out. Only the work size
    // is compared; the time and the batch count vary from run to run.
    static const std::regex line(R"(WorkSize (\d+,\d+,\d+) - (\d+) us, batch count: (\d+))");
    std::vector<std::string> timed;
    for (const auto& m : log.messages()) {
        std::smatch match;
        if (std::regex_match(m.second, match, line)) timed.push_back(match[1]);
    }
    EXPECT_EQ(timed, (std::vector<std::string>{"128,1,1", "64,1,1", "32,1,1"}));
    // A set, because a candidate may be launched many times while it is timed. It takes the
    // launches from index before on, so earlier ones do not count.
    std::set<unsigned int> blocks;
    for (std::size_t i = before; i < record->launches.size(); ++i) blocks.insert(record->launches[i].block[0]);
    EXPECT_EQ(blocks, (std::set<unsigned int>{32, 64, 128}));

    // the tracked buffer was restored before each run: one run's result is left
    ASSERT_EQ(stream->readBuffer(ys, false), CUDA_SUCCESS);
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(yCopy[i], a * x[i] + y[i]) << i;
}

TEST_F(ExecDriverTest, APtxWithoutAnEmulatedModuleFailsWithItsPath)
{
    qb::testing::TempFolder folder{"qb cu exec"};
    // A genuine module is copied under another folder with its contents unchanged, so the load can
    // fail only because of where the file lies, not because of what is in it.
    std::ifstream in(std::string(QB_CU_EXEC_PTX_ROOT) + "/cuda_exec_test/exec_kernels_v75_m64_cc53.ptx");
    std::stringstream ptx;
    ptx << in.rdbuf();
    // The file is written under its full suffixed name, since that is what a request for
    // exec_kernels.ptx is resolved to. Under the short name the lookup would fail before reaching
    // the driver.
    qb::testing::writeFile(folder.file("elsewhere/exec_kernels_v75_m64_cc53.ptx"), ptx.str());
    qb::Resources::instance().setReadPath(folder.path() + "/");
    try {
        context->getProgram("elsewhere", "elsewhere/exec_kernels.ptx");
        FAIL() << "the module loaded";
    } catch (const qb::cu::CUException& e) {
        EXPECT_NE(std::string(e.what()).find("CUDA_ERROR_INVALID_SOURCE"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(hasMessage("cuModuleLoad: no kernel module for " + folder.path() +
                           "/elsewhere/exec_kernels_v75_m64_cc53.ptx"));
}

TEST_F(ExecDriverTest, AMissingKernelIsNotFound)
{
    EXPECT_EQ(program()->kernel("noSuchKernel"), nullptr);
    // The failed lookup returns null without throwing, and the program still finds its other
    // kernels afterwards.
    EXPECT_NE(program()->kernel("saxpy"), nullptr);
}

TEST_F(ExecDriverTest, AnArgumentCountMismatchFailsTheLaunchWithTheKernelsName)
{
    qb::cu::Kernel* kernel = program()->kernel("saxpy");
    ASSERT_NE(kernel, nullptr);
    qb::cu::Buffer* xs = qb::cu::createBuffer(list, kCount * 4);
    qb::cu::Buffer* ys = qb::cu::createBuffer(list, kCount * 4);
    const float a = 1.0f;
    const int n = kCount;
    struct Case {
        const char* name;
        int count;
        const char* message;
    } cases[] = {{"three of four", 3, "cuLaunchKernel(saxpy): 3 arguments given, the kernel declares 4"},
                 {"five of four", 5, "cuLaunchKernel(saxpy): more arguments given, the kernel declares 4"}};
    for (const Case& c : cases) {
        // A new Kernel over the same function starts with no arguments set, so the count given is
        // exactly that of the case and nothing carries over from an earlier launch.
        qb::cu::Kernel fresh(kernel->function(), "saxpy");
        // n stands in twice so that the surplus fifth argument has a valid address to point to. A
        // case may ask for at most the five entries here.
        const void* values[] = {&xs->devicePointer, &ys->devicePointer, &a, &n, &n};
        for (int i = 0; i < c.count; ++i) fresh.setArg(i, values[i]);
        EXPECT_EQ(stream->launch(&fresh, WorkSize(1024), WorkSize(64)), CUDA_ERROR_INVALID_VALUE) << c.name;
        EXPECT_TRUE(hasMessage(c.message)) << c.name;
    }
}

}  // namespace

namespace {

TEST_F(ExecDriverTest, EventsRecordWhenTheWorkBeforeThemIsDoneAndTimeWhatLiesBetween)
{
    CUevent start = nullptr;
    CUevent end = nullptr;
    ASSERT_EQ(cudaw::cuEventCreate(&start, 0), CUDA_SUCCESS);
    ASSERT_EQ(cudaw::cuEventCreate(&end, 0), CUDA_SUCCESS);
    float ms = 0.0f;
    EXPECT_EQ(cudaw::cuEventElapsedTime(&ms, start, end), CUDA_ERROR_INVALID_HANDLE) << "neither is recorded";

    ASSERT_EQ(cudaw::cuEventRecord(start, stream->handle()), CUDA_SUCCESS);
    const auto recorded = std::chrono::steady_clock::now();
    // A busy wait of 2 ms, timed from after the start event was recorded, puts a known lower bound
    // on the interval. The launch alone might be too short to tell from zero.
    while (std::chrono::steady_clock::now() - recorded < std::chrono::milliseconds(2)) {
    }
    const std::vector<float> y = ramp(kCount, 1.0f);
    const std::vector<float> got = cudaSaxpy(ramp(kCount, 2.0f), y, 1.0f, 0);
    ASSERT_EQ(cudaw::cuEventRecord(end, stream->handle()), CUDA_SUCCESS);
    ASSERT_EQ(cudaw::cuEventSynchronize(end), CUDA_SUCCESS);
    EXPECT_NE(got, y);

    ASSERT_EQ(cudaw::cuEventElapsedTime(&ms, start, end), CUDA_SUCCESS);
    EXPECT_GE(ms, 2.0f) << "the events are at least the wait apart";
    float back = 0.0f;
    ASSERT_EQ(cudaw::cuEventElapsedTime(&back, end, start), CUDA_SUCCESS);
    // Swapping the events gives the same interval with its sign turned, compared exactly because
    // both come from the same two recorded times.
    EXPECT_EQ(back, -ms);
    EXPECT_EQ(cudaw::cuEventDestroy(start), CUDA_SUCCESS);
    EXPECT_EQ(cudaw::cuEventDestroy(end), CUDA_SUCCESS);
    // A destroyed event must be recognised as gone: a second destroy and a query both report an
    // invalid handle.
    EXPECT_EQ(cudaw::cuEventDestroy(end), CUDA_ERROR_INVALID_HANDLE);
    EXPECT_EQ(cudaw::cuEventQuery(end), CUDA_ERROR_INVALID_HANDLE);
}

TEST_F(ExecDriverTest, WhatTheDriverCannotDoFailsWithItsName)
{
    struct Case {
        const char* name;
        std::function<CUresult()> call;
    } cases[] = {
        {"cuMemAllocPitch",
         [] {
             CUdeviceptr p = 0;
             size_t pitch = 0;
             return cudaw::cuMemAllocPitch(&p, &pitch, 64, 4, 4);
         }},
        {"cuMipmappedArrayCreate",
         [] {
             CUmipmappedArray array = nullptr;
             // The descriptor is filled in with sensible extents and a format, so that the refusal
             // cannot be put down to an empty description.
             CUDA_ARRAY3D_DESCRIPTOR d{};
             d.Width = d.Height = d.Depth = 4;
             d.Format = CU_AD_FORMAT_FLOAT;
             d.NumChannels = 1;
             return cudaw::cuMipmappedArrayCreate(&array, &d, 2);
         }},
        {"cuGraphicsGLRegisterBuffer",
         [] {
             CUgraphicsResource resource = nullptr;
             return cudaw::cuGraphicsGLRegisterBuffer(&resource, 1, 0);
         }},
        {"cuGraphicsGLRegisterImage",
         [] {
             CUgraphicsResource resource = nullptr;
             return cudaw::cuGraphicsGLRegisterImage(&resource, 1, 0x0DE1, 0);
         }},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), CUDA_ERROR_NOT_SUPPORTED) << c.name;
        EXPECT_TRUE(hasMessage(std::string(c.name) + " is not supported")) << c.name;
        const qb_cu_testing::FakeCudaDriver& record = *qb_cu_testing::execDriverRecord();
        const auto& unexpected = record.unexpectedCalls;
        // The driver may note a refused call either in its call counts or in its list of
        // unexpected calls; being found in one of them is enough.
        EXPECT_TRUE(record.callCount(c.name) > 0 || std::count(unexpected.begin(), unexpected.end(), c.name) > 0)
            << c.name << " is not recorded";
    }
}

}  // namespace

namespace {

TEST_F(ExecDriverTest, TheDeviceAnswersTheAttributesOfCapability75)
{
    struct Case {
        CUdevice_attribute attribute;
        int value;
    } cases[] = {
        {CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MAJOR, 7},
        {CU_DEVICE_ATTRIBUTE_COMPUTE_CAPABILITY_MINOR, 5},
        {CU_DEVICE_ATTRIBUTE_WARP_SIZE, 32},
        {CU_DEVICE_ATTRIBUTE_MAX_THREADS_PER_BLOCK, 1024},
        {CU_DEVICE_ATTRIBUTE_MULTIPROCESSOR_COUNT, context->multiprocessorCount},
        {CU_DEVICE_ATTRIBUTE_MAX_SHARED_MEMORY_PER_BLOCK, 49152},
        {CU_DEVICE_ATTRIBUTE_MANAGED_MEMORY, 0},
    };
    for (const Case& c : cases) {
        // Starts at -1, which no case expects, so a query that reports success without writing its
        // result is caught.
        int value = -1;
        ASSERT_EQ(cudaw::cuDeviceGetAttribute(&value, c.attribute, 0), CUDA_SUCCESS) << c.attribute;
        EXPECT_EQ(value, c.value) << c.attribute;
    }
    int value = -1;
    EXPECT_EQ(cudaw::cuDeviceGetAttribute(&value, static_cast<CUdevice_attribute>(15), 0), CUDA_ERROR_INVALID_VALUE);
    // The device answers to ordinal 0, so ordinal 1 must be refused even for an attribute that is
    // otherwise known.
    EXPECT_EQ(cudaw::cuDeviceGetAttribute(&value, CU_DEVICE_ATTRIBUTE_WARP_SIZE, 1), CUDA_ERROR_INVALID_DEVICE);
}

}  // namespace

namespace {

// What the driver says of a saxpy launch that wrote outside the allocation at `memory`.
std::string overrunMessage(CUdeviceptr memory, std::size_t bytes, bool yPointsIntoIt)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "cuLaunchKernel(saxpy): written outside its bounds: the allocation of %zu bytes at %p%s", bytes,
                  reinterpret_cast<void*>(memory), yPointsIntoIt ? " (argument 1)" : "");
    return text;
}

// Every allocation lies between guard zones, checked after each launch and copy. saxpy adds
// to y[i]: outside the data it reads a guard word and must write it back changed.
TEST_F(ExecDriverTest, AKernelWritingOutsideItsAllocationFailsNamingTheKernelAndTheAllocation)
{
    struct Case {
        const char* name;
        std::size_t yBytes;  // of the allocation y points into
        int yShift;          // elements from the allocation's start to y
        int n;               // elements saxpy writes from y on
        CUresult result;
    } cases[] = {
        {"every element inside", kCount * 4, 0, kCount, CUDA_SUCCESS},
        {"one element past its end", kCount * 4, 0, kCount + 1, CUDA_ERROR_ILLEGAL_ADDRESS},
        {"a buffer a few bytes short", kCount * 4 - 2, 0, kCount, CUDA_ERROR_ILLEGAL_ADDRESS},
        {"one element before its start", kCount * 4, -1, kCount, CUDA_ERROR_ILLEGAL_ADDRESS},
    };
    qb::cu::Kernel* kernel = program()->kernel("saxpy");
    ASSERT_NE(kernel, nullptr);
    // The spare elements keep the read of x[1000] inside x when n is 1001, so y is the only
    // allocation overrun. x[1000] is 14, not zero, so saxpy has something to add to the guard
    // word.
    qb::cu::Buffer* xs = upload(ramp(kCount + 8, 0.5f));
    const float a = 2.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> zeros(c.yBytes, 0);
        qb::cu::Buffer* ys = upload(zeros);
        // For a shift of -1 the cast wraps -4 to the top of the unsigned range, and the addition
        // wraps round again to the address four bytes before the allocation.
        const CUdeviceptr y = ys->devicePointer + static_cast<CUdeviceptr>(c.yShift * 4);
        qb::cu::KernelArgs(kernel).arg(xs).arg(&y).arg(&a).arg(&c.n);
        // Taken before the launch, so that a good launch can be held to saying nothing at all and
        // a bad one cannot pass on the message of an earlier case.
        const std::size_t said = exec_test::messageCount();
        EXPECT_EQ(stream->launch(kernel, WorkSize(1024), WorkSize(64)), c.result);
        if (c.result == CUDA_SUCCESS)
            EXPECT_EQ(exec_test::messagesSince(said), "");
        else
            EXPECT_TRUE(exec_test::saidSince(said, overrunMessage(ys->devicePointer, c.yBytes, c.yShift == 0)))
                << exec_test::messagesSince(said);
        // the failed launch's check painted the guards again: a copy within bounds passes
        const std::size_t beforeCopy = exec_test::messageCount();
        EXPECT_EQ(cudaw::cuMemcpyHtoD(ys->devicePointer, zeros.data(), c.yBytes), CUDA_SUCCESS);
        EXPECT_EQ(exec_test::messagesSince(beforeCopy), "");
    }
}

}  // namespace

namespace {

TEST_F(ExecDriverTest, WithoutItsExecutorTheDriverOnlyRecordsTheLaunch)
{
    qb_cu_testing::FakeCudaDriver& record = *qb_cu_testing::execDriverRecord();
    const auto executor = record.executor;
    record.executor = nullptr;
    const std::size_t before = record.launches.size();
    const std::vector<float> y = ramp(kCount, 1.0f);
    const std::vector<float> got = cudaSaxpy(ramp(kCount, 2.0f), y, 4.0f, 0);
    // Put back before the first assertion that could leave the test early; otherwise later
    // launches through this shared record would run nothing.
    record.executor = executor;
    EXPECT_EQ(got, y) << "nothing ran";
    ASSERT_EQ(record.launches.size(), before + 1);
    EXPECT_EQ(record.launches.back().function, "saxpy");
    EXPECT_EQ(record.launches.back().block[0], 64u);
    EXPECT_EQ(record.launches.back().arguments.size(), 4u);
}

}  // namespace

namespace {

// A single-channel float 3-D array with load/store access, as the level-set host makes them.
CUarray floatArray3D(std::size_t w, std::size_t h, std::size_t d)
{
    // The caller owns the array and has to release it with cuArrayDestroy().
    return exec_test::newArray(CU_AD_FORMAT_FLOAT, 1, w, h, d);
}

TEST_F(ExecDriverTest, A3DArrayRoundTripsThroughHostMemory)
{
    struct Case {
        const char* name;
        std::size_t w, h, d;
        // The padded case has host rows of 8 floats for 5 used and slices of 5 rows for 3 used, so
        // 160 floats are allocated and 60 of them are copied.
        std::size_t pitchFloats, rows;  // of the host memory; 0: tight
    } cases[] = {
        {"tight rows and slices", 7, 6, 5, 0, 0},
        {"padded host rows and slices", 5, 3, 4, 8, 5},
        {"one slice", 9, 4, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t pitch = c.pitchFloats ? c.pitchFloats : c.w;
        const std::size_t rows = c.rows ? c.rows : c.h;
        const std::vector<float> host = ramp(pitch * rows * c.d, 0.5f);
        CUarray array = floatArray3D(c.w, c.h, c.d);
        std::vector<float> in = host;
        ASSERT_EQ(exec_test::copyArray(array, in.data(), true, c.w * 4, c.h, c.d, c.pitchFloats * 4, c.rows),
                  CUDA_SUCCESS);
        // ramp() gives nothing below -3 for these scales, so -99 marks an element the copy did not
        // write.
        std::vector<float> out(host.size(), -99.0f);
        ASSERT_EQ(exec_test::copyArray(array, out.data(), false, c.w * 4, c.h, c.d, c.pitchFloats * 4, c.rows),
                  CUDA_SUCCESS);
        for (std::size_t z = 0; z < c.d; ++z)
            for (std::size_t y = 0; y < rows; ++y)
                for (std::size_t x = 0; x < pitch; ++x) {
                    // In the padded case x = 4, y = 2, z = 1 gives (1 * 5 + 2) * 8 + 4 = 60. The
                    // loops run over the padding too, to catch a copy that spills into it.
                    const std::size_t i = (z * rows + y) * pitch + x;
                    const float expected = x < c.w && y < c.h ? host[i] : -99.0f;  // padding untouched
                    ASSERT_EQ(out[i], expected) << x << "," << y << "," << z;
                }
        EXPECT_EQ(cudaw::cuArrayDestroy(array), CUDA_SUCCESS);
    }
}

// Read through a texture object and written through a surface object over 3-D arrays: the
// bytes the same kernel gives through qb_cl on 3-D images.
TEST_F(ExecDriverTest, A3DTextureAndSurfaceKernelGivesTheBytesOfTheOpenCLBuild)
{
    constexpr int w = 7, h = 6, d = 5;
    const std::vector<float> voxels = ramp(w * h * d, 0.375f);
    OpenCLTwin twin;
    twin.SetUp();
    const std::vector<float> expected = twin.neighbours3D(voxels, w, h, d);

    CUarray source = floatArray3D(w, h, d);
    CUarray target = floatArray3D(w, h, d);
    std::vector<float> in = voxels;
    ASSERT_EQ(exec_test::copyArray(source, in.data(), true, w * 4, h, d), CUDA_SUCCESS);
    CUDA_RESOURCE_DESC resource{};
    resource.resType = CU_RESOURCE_TYPE_ARRAY;
    resource.res.array.hArray = source;
    CUDA_TEXTURE_DESC texture{};
    // Clamping makes a read past the edge return the nearest edge voxel, and point filtering
    // returns stored values without blending. The flags stay zero, so coordinates are in voxels,
    // not normalised.
    std::fill(std::begin(texture.addressMode), std::end(texture.addressMode), CU_TR_ADDRESS_MODE_CLAMP);
    texture.filterMode = CU_TR_FILTER_MODE_POINT;
    CUtexObject read = 0;
    ASSERT_EQ(cudaw::cuTexObjectCreate(&read, &resource, &texture, nullptr), CUDA_SUCCESS);
    // The descriptor is used again with just the array exchanged: the texture already made keeps
    // the source, and the surface gets the target.
    resource.res.array.hArray = target;
    CUsurfObject write = 0;
    ASSERT_EQ(cudaw::cuSurfObjectCreate(&write, &resource), CUDA_SUCCESS);

    qb::cu::Kernel* kernel = program()->kernel("neighbours3D");
    ASSERT_NE(kernel, nullptr);
    const int width = w, height = h, depth = d;
    qb::cu::KernelArgs(kernel).arg(&read).arg(&write).arg(&width).arg(&height).arg(&depth);
    // 8 by 8 by 8 items cover the 7 by 6 by 5 voxels in groups of 4 by 4 by 2, the same sizes as
    // in the OpenCL helper. The items outside the volume must write nothing, hence the three
    // extents among the arguments.
    ASSERT_EQ(stream->launch(kernel, WorkSize(8, 8, 8), WorkSize(4, 4, 2)), CUDA_SUCCESS);
    std::vector<float> got(voxels.size(), 0.0f);
    ASSERT_EQ(exec_test::copyArray(target, got.data(), false, w * 4, h, d), CUDA_SUCCESS);
    EXPECT_EQ(std::memcmp(got.data(), expected.data(), got.size() * 4), 0);
    EXPECT_NE(got, voxels) << "the launch changed nothing";
    EXPECT_EQ(cudaw::cuArrayDestroy(source), CUDA_SUCCESS);
    EXPECT_EQ(cudaw::cuArrayDestroy(target), CUDA_SUCCESS);
}

}  // namespace
