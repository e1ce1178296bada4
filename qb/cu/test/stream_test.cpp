// Copies, clears, mapping, launches and the launch tuner over the recording fake driver.
#include <gtest/gtest.h>

#include <time.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "lx/testing/log_capture.h"
#include "qb/cu/base.h"
#include "qb/cu/image.h"
#include "qb/cu/memory.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"
#include "qb/cu/testing/cuda_fixture.h"

using namespace qb::cu;
using qb::WorkSize;
using qb_cu_testing::FakeLaunch;
using Lines = std::vector<std::string>;

namespace {

// Compared as a prefix, so the exception's text may go on after it.
const char* const kDeviceOnly = "[Stream] Error: Cannot call this on device only memory object.";

class StreamTest : public cuda_fixture::CudaTest {
protected:
    // The module must be written before getProgram loads it by file name. Its entry declares
    // parameters of 8, 4 and 16 bytes, the sizes that the launch test expects to find again.
    StreamTest()
    {
        writeModule("k", cuda_fixture::entry("step", "\t.param .u64 step_param_0,\n\t.param .f32 step_param_1,\n"
                                                     "\t.param .align 16 .b8 step_param_2[16]"));
        context = firstContext();
        stream = context->createStream(0);
        kernel = context->getProgram("k", "k.ptx")->getKernel("step");
        list = Environment::instance()->memoryObjects();
    }

    // The kernel's three arguments: a buffer, a float and a 16-byte record.
    Buffer* withArguments()
    {
        // With no GL object named, createBuffer gives a plain buffer with a host copy; the list is
        // the environment's own.
        Buffer* data = createBuffer(list, 64);
        KernelArgs(kernel).arg(data).arg(&scale).arg(record);
        return data;
    }

    Context* context = nullptr;
    Stream* stream = nullptr;
    Kernel* kernel = nullptr;
    MemoryObjectList* list = nullptr;
    // A member, like record, because the kernel is handed its address: it stays valid for the
    // whole test, whenever the bytes are read.
    float scale = 1.5f;
    std::int32_t record[4] = {1, 2, 3, 4};
};

std::vector<std::uint8_t> bytesOf(const void* value, std::size_t n)
{
    const auto* p = static_cast<const std::uint8_t*>(value);
    return std::vector<std::uint8_t>(p, p + n);
}

// One "x,y,z" string per launch, in launch order, so that a whole run can be compared with a list
// of expected strings.
Lines blocks(const std::vector<FakeLaunch>& launches)
{
    Lines out;
    for (const FakeLaunch& l : launches)
        out.push_back(std::to_string(l.block[0]) + "," + std::to_string(l.block[1]) + "," + std::to_string(l.block[2]));
    return out;
}

// The measured candidates "x,y,z", their mean times and batch counts, from the tuner's lines.
struct Measured {
    std::string size;
    // Mean time of the timed runs, in microseconds.
    unsigned long us;
    // Timed runs alone; the candidate's first, untimed launch is not in this count.
    int runs;
};
std::vector<Measured> measured(const lx::testing::LogCapture& log)
{
    // regex_match needs the whole message to fit, so the tuner's other lines, such as the best
    // size, are passed over. The groups are the size, the mean and the count.
    static const std::regex line(R"(WorkSize (\d+,\d+,\d+) - (\d+) us, batch count: (\d+))");
    std::vector<Measured> out;
    for (const auto& m : log.messages()) {
        std::smatch match;
        if (std::regex_match(m.second, match, line))
            out.push_back({match[1], std::stoul(match[2]), std::stoi(match[3])});
    }
    return out;
}

// Waits until the monotonic clock has moved on by the microseconds.
void busyFor(long us)
{
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    // Spins instead of sleeping and returns no earlier than asked; the tuner test needs that lower
    // bound, not an exact time.
    for (;;) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The nanosecond part may be negative and the seconds make up for it: from 1.9 s to 2.1 s
        // it is 1000000 - 800000 = 200000 us.
        const long passed = (now.tv_sec - start.tv_sec) * 1000000L + (now.tv_nsec - start.tv_nsec) / 1000;
        if (passed >= us) return;
    }
}

}  // namespace

TEST_F(StreamTest, ALaunchPassesGridBlockAndTheArgumentBytes)
{
    Buffer* data = withArguments();
    // 1024 threads in blocks of 256 give a grid of 4; the dimensions that are not named count as
    // 1.
    ASSERT_EQ(stream->launch(kernel, WorkSize(1024), WorkSize(256)), CUDA_SUCCESS);
    ASSERT_EQ(driver.launches.size(), 1u);
    const FakeLaunch& launch = driver.launches[0];
    EXPECT_EQ(launch.function, "step");
    EXPECT_EQ(launch.grid[0], 4u);
    EXPECT_EQ(launch.grid[1], 1u);
    EXPECT_EQ(launch.grid[2], 1u);
    EXPECT_EQ(launch.block[0], 256u);
    EXPECT_EQ(launch.sharedBytes, 0u);
    EXPECT_EQ(launch.stream, stream->handle());
    ASSERT_EQ(launch.arguments.size(), 3u);
    // A buffer argument arrives as the 8 bytes of its device pointer, not as the address of the
    // Buffer object, while the float and the record arrive by value.
    EXPECT_EQ(launch.arguments[0], bytesOf(&data->devicePointer, 8));
    EXPECT_EQ(launch.arguments[1], bytesOf(&scale, 4));
    EXPECT_EQ(launch.arguments[2], bytesOf(record, 16));
}

TEST_F(StreamTest, GridIsGlobalOverLocalWithAWarningWhenItDoesNotDivide)
{
    withArguments();
    struct Case {
        const char* name;
        WorkSize global, local;
        unsigned int grid[3];
        bool warned;
    };
    // The division rounds down in each dimension: 1000 / 256 gives 3 blocks, which is 768 threads,
    // and 40 / 16 gives 2. One dimension that does not divide is enough for the warning, and it
    // comes once per launch.
    const Case cases[] = {
        {"1000 over 256: 3 blocks", WorkSize(1000), WorkSize(256), {3, 1, 1}, true},
        {"1024 over 256: 4 blocks", WorkSize(1024), WorkSize(256), {4, 1, 1}, false},
        {"2-D", WorkSize(64, 48), WorkSize(16, 16), {4, 3, 1}, false},
        {"2-D padded", WorkSize(64, 40), WorkSize(16, 16), {4, 2, 1}, true},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps an earlier case's warning out of the count.
        lx::testing::LogCapture log;
        driver.launches.clear();
        ASSERT_EQ(stream->launch(kernel, c.global, c.local), CUDA_SUCCESS) << c.name;
        // After the clear above, the first launch is this case's own; at() throws if nothing was
        // launched.
        const FakeLaunch& l = driver.launches.at(0);
        EXPECT_EQ(l.grid[0], c.grid[0]) << c.name;
        EXPECT_EQ(l.grid[1], c.grid[1]) << c.name;
        EXPECT_EQ(l.grid[2], c.grid[2]) << c.name;
        EXPECT_EQ(log.linesContaining("Worksize padding may needed").size(), c.warned ? 1u : 0u) << c.name;
    }
}

TEST_F(StreamTest, AnUntunedEnqueueUsesTheKernelsLocalSize)
{
    withArguments();
    kernel->localSize() = WorkSize(64);
    // The last argument turns tuning off, so there is a single launch, with 512 / 64 = 8 blocks.
    ASSERT_EQ(stream->enqueue(kernel, WorkSize(512), false), CUDA_SUCCESS);
    EXPECT_EQ(blocks(driver.launches), Lines{"64,1,1"});
    EXPECT_EQ(driver.launches[0].grid[0], 8u);
}

TEST_F(StreamTest, TheTunerRunsEveryCandidateRestoresTrackedBuffersAndKeepsTheEarliestBest)
{
    lx::testing::LogCapture log;
    Buffer* data = createBuffer(list, 16);
    // The third argument marks the buffer as tracked: the tuner saves its contents and puts them
    // back between runs, which the check at the end relies on.
    kernel->setArg(0, data, true);
    kernel->setArg(1, &scale);
    kernel->setArg(2, record);
    // The device starts from sevens, so the first byte tells how many runs have piled up since the
    // last restore.
    std::memset(data->hostData, 7, 16);
    ASSERT_EQ(stream->writeBuffer(data, false), CUDA_SUCCESS);
    // Candidates set on the kernel are tried in this order, in place of the default ones.
    kernel->workSizes() = {WorkSize(128), WorkSize(64), WorkSize(32)};
    // The first candidate's runs take 5 ms each; each run bumps the buffer's first byte.
    driver.executor = [&](const FakeLaunch& launch) {
        auto* bytes = reinterpret_cast<std::uint8_t*>(data->devicePointer);
        ++bytes[0];
        // Slows the first candidate alone, so that its run count can be foreseen and it cannot
        // win.
        if (launch.block[0] == 128) busyFor(5000);
        return CUDA_SUCCESS;
    };

    ASSERT_EQ(stream->enqueue(kernel, WorkSize(1024), true), CUDA_SUCCESS);
    const std::vector<Measured> runs = measured(log);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].size, "128,1,1");
    EXPECT_EQ(runs[1].size, "64,1,1");
    EXPECT_EQ(runs[2].size, "32,1,1");
    // Two runs of 5 ms reach the 10 ms limit, but the minimum of 3 still asks for one more.
    EXPECT_EQ(runs[0].runs, 3) << "10 ms reached after the second run, at least 3";
    // Fast candidates would need very many runs to fill 10 ms, so the count stops at 10.
    for (const Measured& m : runs) EXPECT_LE(m.runs, 10);
    for (const Measured& m : runs) EXPECT_GE(m.runs, 3);

    // Per candidate one untimed launch, then its timed ones.
    Lines expectedBlocks;
    // The extra one is the untimed launch: 3 timed runs of 128 make 4 launches of "128,1,1" in a
    // row.
    for (const Measured& m : runs)
        for (int i = 0; i < m.runs + 1; ++i) expectedBlocks.push_back(m.size);
    EXPECT_EQ(blocks(driver.launches), expectedBlocks);

    // The earliest of the smallest means wins (fake launches of the same size tie).
    std::size_t best = 0;
    // The strict comparison keeps the lower index on a tie, as the tuner is expected to do. Means
    // are compared in whole microseconds, as they are logged.
    for (std::size_t i = 1; i < runs.size(); ++i)
        if (runs[i].us < runs[best].us) best = i;
    // The first candidate's mean is at least 5000 us.
    EXPECT_NE(best, 0u);
    EXPECT_EQ(std::to_string(kernel->localSize().x()) + ",1,1", runs[best].size);
    EXPECT_TRUE(log.contains(lx::log::kInfo, "Best Worksize: " + runs[best].size));
    EXPECT_TRUE(log.contains(lx::log::kInfo, "Tuning step kernel"));

    // Every timed run started from the saved contents: one run's result is left.
    std::uint8_t after[16];
    ASSERT_EQ(cudaw::cuMemcpyDtoH(after, data->devicePointer, 16), CUDA_SUCCESS);
    // 7 plus one run. Without the restore the byte would have counted all launches, at least 3 * 4
    // = 12 of them, and come to 19 or more.
    EXPECT_EQ(after[0], 8);
    EXPECT_EQ(after[1], 7);
}

TEST_F(StreamTest, DefaultCandidatesFollowTheGlobalSizesDimensions)
{
    withArguments();
    ASSERT_EQ(stream->enqueue(kernel, WorkSize(4096), true), CUDA_SUCCESS);
    // A candidate is launched several times in a row, so neighbouring repeats are folded into one
    // entry.
    Lines tried;
    for (const std::string& b : blocks(driver.launches))
        if (tried.empty() || tried.back() != b) tried.push_back(b);
    // One dimension: powers of two from 512 down to 8, the largest first.
    EXPECT_EQ(tried, (Lines{"512,1,1", "256,1,1", "128,1,1", "64,1,1", "32,1,1", "16,1,1", "8,1,1"}));

    driver.launches.clear();
    // The same kernel again, now with two dimensions: the candidates of the first tuning must not
    // carry over. The blocks go from 16 x 16 = 256 threads down to 8 x 4 = 32.
    ASSERT_EQ(stream->enqueue(kernel, WorkSize(64, 64), true), CUDA_SUCCESS);
    tried.clear();
    for (const std::string& b : blocks(driver.launches))
        if (tried.empty() || tried.back() != b) tried.push_back(b);
    EXPECT_EQ(tried, (Lines{"16,16,1", "8,16,1", "16,8,1", "8,8,1", "4,8,1", "8,4,1"}));
}

TEST_F(StreamTest, AFailingLaunchEndsTuningAndLeavesTheLocalSize)
{
    withArguments();
    kernel->localSize() = WorkSize(32);
    kernel->workSizes() = {WorkSize(128), WorkSize(64)};
    // The third launch fails. As the first launch of a candidate is untimed, this is the second
    // timed run of 128, and 64 is not reached.
    driver.failCall("cuLaunchKernel", CUDA_ERROR_LAUNCH_FAILED, 3);
    EXPECT_EQ(stream->enqueue(kernel, WorkSize(1024), true), CUDA_ERROR_LAUNCH_FAILED);
    EXPECT_EQ(driver.callCount("cuLaunchKernel"), 3);
    // The size set before tuning stays, though 128 had already been run and timed once.
    EXPECT_EQ(kernel->localSize().x(), 32u);
}

TEST_F(StreamTest, TuningWithoutCandidatesLaunchesNothingAndSaysSo)
{
    lx::testing::LogCapture log;
    withArguments();
    // There are no default candidates for three dimensions and the kernel brings none, so the
    // tuner has nothing to launch and reports an invalid value.
    EXPECT_EQ(stream->enqueue(kernel, WorkSize(8, 8, 8), true), CUDA_ERROR_INVALID_VALUE);
    EXPECT_TRUE(driver.launches.empty());
    // The local size has no dimensions here, while the log line prints the missing ones as 1.
    EXPECT_EQ(kernel->localSize().dims(), 0);
    EXPECT_TRUE(log.contains(lx::log::kInfo, "Best Worksize: 1,1,1"));
}

TEST_F(StreamTest, ClearingTenBytesClearsTwoWordsOnTheDeviceAndAllOfTheHostCopy)
{
    for (bool async : {false, true}) {
        SCOPED_TRACE(async ? "async" : "sync");
        Buffer* buffer = createBuffer(list, 10);
        // Puts 0xEE on both sides first, so that a byte the clear leaves out can be told from a
        // cleared one.
        std::memset(buffer->hostData, 0xEE, 10);
        ASSERT_EQ(stream->writeBuffer(buffer, false), CUDA_SUCCESS);
        driver.calls.clear();
        ASSERT_EQ(stream->clearBuffer(buffer, async), CUDA_SUCCESS);
        ASSERT_EQ(driver.calls.size(), 1u);
        EXPECT_EQ(driver.calls[0].name, async ? "cuMemsetD32Async" : "cuMemsetD32");
        // The device is cleared in 32-bit words: 10 / 4 gives 2 words, or 8 bytes. The last 2
        // device bytes therefore keep 0xEE, while the host copy is cleared to its full 10.
        EXPECT_EQ(driver.calls[0].bytes, 8u);
        EXPECT_EQ(driver.calls[0].stream, async ? stream->handle() : nullptr);
        EXPECT_EQ(std::vector<std::uint8_t>(static_cast<std::uint8_t*>(buffer->hostData),
                                            static_cast<std::uint8_t*>(buffer->hostData) + 10),
                  std::vector<std::uint8_t>(10, 0));
        const auto* device = reinterpret_cast<const std::uint8_t*>(buffer->devicePointer);
        EXPECT_EQ(std::vector<std::uint8_t>(device, device + 10),
                  (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0xEE, 0xEE}));
    }
}

TEST_F(StreamTest, CopiesMoveTheHostCopyOnTheStreamInOrder)
{
    Buffer* buffer = createBuffer(list, 8);
    std::memcpy(buffer->hostData, "abcdefgh", 8);
    ASSERT_EQ(stream->write(buffer), CUDA_SUCCESS);
    // Wipes the host copy, so the letters can come back from the device alone.
    std::memset(buffer->hostData, 0, 8);
    ASSERT_EQ(stream->readBuffer(buffer, true), CUDA_SUCCESS);
    // The read above is asynchronous; the host copy may be looked at once the stream has finished.
    ASSERT_EQ(stream->synchronize(), CUDA_SUCCESS);
    EXPECT_EQ(std::string(static_cast<char*>(buffer->hostData), 8), "abcdefgh");

    // Format code 5 takes 4 bytes per pixel, so 3 x 2 pixels are 24 bytes, numbered 0 to 23.
    Image2D* image = createImage2D(list, 5, 3, 2);
    for (std::size_t i = 0; i < image->size; ++i) static_cast<std::uint8_t*>(image->hostData)[i] = std::uint8_t(i);
    ASSERT_EQ(stream->writeImage(image, true), CUDA_SUCCESS);
    // No synchronize is needed before this look: the fake driver has the texels in the array when
    // the asynchronous call returns.
    const std::vector<std::uint8_t>& texels = driver.arrayBytes(image->array);
    ASSERT_EQ(texels.size(), 24u);
    for (std::size_t i = 0; i < texels.size(); ++i) EXPECT_EQ(texels[i], i);
    std::memset(image->hostData, 0, image->size);
    ASSERT_EQ(stream->read(image), CUDA_SUCCESS);
    EXPECT_EQ(static_cast<std::uint8_t*>(image->hostData)[23], 23);

    std::vector<std::string> onStream;
    // Synchronous copies carry no stream, so write(buffer) and read(image) drop out of this list
    // and appear in the one by name below.
    for (const auto& call : driver.calls)
        if (call.stream == stream->handle()) onStream.push_back(call.name);
    EXPECT_EQ(onStream, (Lines{"cuMemcpyDtoHAsync", "cuStreamSynchronize", "cuMemcpy2DAsync"}));
    EXPECT_EQ(driver.callNames("cuMemcpy"), (Lines{"cuMemcpyHtoD", "cuMemcpyDtoHAsync", "cuMemcpy2DAsync", "cuMemcpy2D"}));
}

// The caller's memory goes to and comes from the buffer's device memory, the buffer's size of
// it, without a host copy (device-only buffers too) and without touching one.
TEST_F(StreamTest, CallerMemoryCopiesMoveTheBuffersSizeWithoutItsHostCopy)
{
    const struct {
        const char* name;
        bool async;
        const char* write;
        const char* read;
    } cases[] = {{"synchronous", false, "cuMemcpyHtoD", "cuMemcpyDtoH"},
                 {"asynchronous", true, "cuMemcpyHtoDAsync", "cuMemcpyDtoHAsync"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Buffer* deviceOnly = createDeviceOnlyBuffer(list, 12);
        Buffer* withCopy = createBuffer(list, 12);
        // A mark that neither the written nor the read bytes contain, to show that the host copy
        // is not used on the way.
        std::memset(withCopy->hostData, 0x33, 12);
        for (Buffer* buffer : {deviceOnly, withCopy}) {
            const char written[12] = {'c', 'a', 'l', 'l', 'e', 'r', ' ', 'b', 'y', 't', 'e', 's'};
            // Twelve dots and the terminator: a copy of more than 12 bytes would run over the
            // terminator, which is checked below.
            char back[13] = "............";
            driver.calls.clear();
            ASSERT_EQ(stream->writeBuffer(buffer, written, c.async), CUDA_SUCCESS);
            ASSERT_EQ(stream->readBuffer(buffer, back, c.async), CUDA_SUCCESS);
            // Needed before the asynchronous bytes are read. It is called in the synchronous case
            // too, so both make three driver calls: write, read and synchronize.
            ASSERT_EQ(stream->synchronize(), CUDA_SUCCESS);
            EXPECT_EQ(std::string(back, 12), "caller bytes");
            EXPECT_EQ(back[12], '\0') << "nothing past the buffer's size";
            ASSERT_EQ(driver.calls.size(), 3u);
            for (std::size_t i = 0; i < 2; ++i) {
                EXPECT_EQ(driver.calls[i].name, i == 0 ? c.write : c.read);
                EXPECT_EQ(driver.calls[i].bytes, 12u);
                EXPECT_EQ(driver.calls[i].device, buffer->devicePointer);
                EXPECT_EQ(driver.calls[i].stream, c.async ? stream->handle() : nullptr);
            }
        }
        EXPECT_TRUE(deviceOnly->deviceOnly());
        EXPECT_EQ(std::vector<std::uint8_t>(static_cast<std::uint8_t*>(withCopy->hostData),
                                            static_cast<std::uint8_t*>(withCopy->hostData) + 12),
                  std::vector<std::uint8_t>(12, 0x33))
            << "the host copy is left alone";
    }
}

// A buffer copy moves the source's size into the start of the destination, on the device;
// its result is returned unchecked.
TEST_F(StreamTest, ABufferCopyMovesTheSourcesSizeOnTheDevice)
{
    Buffer* source = createDeviceOnlyBuffer(list, 4);
    Buffer* destination = createDeviceOnlyBuffer(list, 8);
    // The literal has 5 bytes with its terminator, but the buffer's size sets the length, so 4 are
    // copied.
    ASSERT_EQ(stream->writeBuffer(source, "abcd", false), CUDA_SUCCESS);
    ASSERT_EQ(stream->writeBuffer(destination, "01234567", false), CUDA_SUCCESS);
    driver.calls.clear();
    ASSERT_EQ(stream->copyBuffer(source, destination), CUDA_SUCCESS);
    ASSERT_EQ(driver.calls.size(), 1u);
    EXPECT_EQ(driver.calls[0].name, "cuMemcpyDtoD");
    EXPECT_EQ(driver.calls[0].bytes, 4u);
    EXPECT_EQ(driver.calls[0].device, destination->devicePointer);
    char back[8];
    ASSERT_EQ(stream->readBuffer(destination, back, false), CUDA_SUCCESS);
    // The second half of the destination keeps its old bytes, since the source is 4 bytes long.
    EXPECT_EQ(std::string(back, 8), "abcd4567");

    driver.failCall("cuMemcpyDtoD", CUDA_ERROR_ILLEGAL_ADDRESS);
    EXPECT_EQ(stream->copyBuffer(source, destination), CUDA_ERROR_ILLEGAL_ADDRESS);
}

// A 3-D image's whole array from and to tight host rows and slices: the copy names the host
// side's pitch (bytes per pixel x width) and slice height; the array side names none.
TEST_F(StreamTest, ThreeDImageCopiesNameTheHostPitchAndSliceHeight)
{
    // 3 x 2 x 4 pixels in format code 1, which has 16 bytes per pixel (four floats), so a row is 3
    // * 16 = 48 bytes. The three sizes differ, so a swapped height and depth would be noticed.
    Image3D image(0, 1, 3, 2, 4, 0, nullptr, false);
    std::vector<float> written(3 * 2 * 4 * 4);
    // Halves of this size are exact in a float, so the round trip can be compared for equality.
    for (std::size_t i = 0; i < written.size(); ++i) written[i] = 0.5f + float(i);
    const struct {
        const char* name;
        bool async;
        const char* call;
    } cases[] = {{"synchronous", false, "cuMemcpy3D"}, {"asynchronous", true, "cuMemcpy3DAsync"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        driver.copies3D.clear();
        driver.calls.clear();
        // The written values start at 0.5, so a float that was not read back stays recognisable as
        // -1.
        std::vector<float> back(written.size(), -1.0f);
        ASSERT_EQ(stream->writeImage(&image, written.data(), c.async), CUDA_SUCCESS);
        ASSERT_EQ(stream->readImage(&image, back.data(), c.async), CUDA_SUCCESS);
        ASSERT_EQ(stream->synchronize(), CUDA_SUCCESS);
        EXPECT_EQ(back, written);
        EXPECT_EQ(driver.callNames("cuMemcpy"), (Lines{c.call, c.call}));
        // The synchronize call is recorded here too; the name check leaves it out.
        for (const auto& call : driver.calls) {
            if (call.name == c.call) {
                EXPECT_EQ(call.stream, c.async ? stream->handle() : nullptr);
            }
        }
        ASSERT_EQ(driver.copies3D.size(), 2u);
        const CUDA_MEMCPY3D& up = driver.copies3D[0];
        const CUDA_MEMCPY3D& down = driver.copies3D[1];
        for (const CUDA_MEMCPY3D* copy : {&up, &down}) {
            EXPECT_EQ(copy->WidthInBytes, 48u);
            EXPECT_EQ(copy->Height, 2u);
            EXPECT_EQ(copy->Depth, 4u);
        }
        EXPECT_EQ(up.srcMemoryType, CU_MEMORYTYPE_HOST);
        EXPECT_EQ(up.srcHost, written.data());
        EXPECT_EQ(up.srcPitch, 48u);
        EXPECT_EQ(up.srcHeight, 2u);
        EXPECT_EQ(up.dstMemoryType, CU_MEMORYTYPE_ARRAY);
        EXPECT_EQ(up.dstArray, image.array);
        EXPECT_EQ(up.dstPitch, 0u);
        EXPECT_EQ(down.srcMemoryType, CU_MEMORYTYPE_ARRAY);
        EXPECT_EQ(down.srcArray, image.array);
        EXPECT_EQ(down.dstMemoryType, CU_MEMORYTYPE_HOST);
        EXPECT_EQ(down.dstHost, back.data());
        EXPECT_EQ(down.dstPitch, 48u);
        EXPECT_EQ(down.dstHeight, 2u);
    }
}

// A 3-D image over a texture maps and unmaps once whatever the repeats; one of its own has
// nothing to map.
TEST_F(StreamTest, ThreeDImagesOverTexturesMapOnce)
{
    CUDA_ARRAY_DESCRIPTOR r32f{};
    r32f.Width = 2;
    r32f.Height = 2;
    r32f.Format = CU_AD_FORMAT_FLOAT;
    r32f.NumChannels = 1;
    // The driver has to know texture 5, with its format and a depth of 2, before an image is made
    // over it.
    driver.setGLTexture(5, r32f, 2);
    Image3D shared(0, 3, 2, 2, 2, 5, stream, true);
    Image3D own(0, 3, 2, 2, 2, 0, stream, false);
    // Drops what the driver recorded while the images were made, so the list below holds mapping
    // calls alone.
    driver.calls.clear();
    // The second call finds the image already mapped and succeeds without going to the driver; the
    // same holds for unmapping.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(stream->mapImage(&shared), CUDA_SUCCESS);
    EXPECT_TRUE(shared.mapped);
    for (int i = 0; i < 2; ++i) ASSERT_EQ(stream->unmap(&shared), CUDA_SUCCESS);
    EXPECT_FALSE(shared.mapped);
    EXPECT_EQ(driver.callNames(), (Lines{"cuGraphicsMapResources", "cuGraphicsUnmapResources"}));
    EXPECT_EQ(driver.calls[0].stream, stream->handle());
    driver.calls.clear();
    EXPECT_EQ(stream->mapImage(&own), CUDA_SUCCESS);
    EXPECT_EQ(stream->unmap(&own), CUDA_SUCCESS);
    EXPECT_TRUE(driver.calls.empty());
}

TEST_F(StreamTest, DeviceOnlyObjectsRefuseCopiesBeforeAnyDriverCall)
{
    Buffer* buffer = createDeviceOnlyBuffer(list, 16);
    Image2D* image = createDeviceOnlyImage2D(list, 1, 2, 2);
    // Creating the objects made driver calls of its own; from here on there must be none until the
    // clear at the end.
    driver.calls.clear();
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    const Case cases[] = {
        {"write buffer", [&] { stream->writeBuffer(buffer, false); }},
        {"read buffer", [&] { stream->readBuffer(buffer, true); }},
        {"write image", [&] { stream->writeImage(image, false); }},
        {"read image", [&] { stream->readImage(image, true); }},
        {"clear image", [&] { stream->clearImage(image, false); }},
        {"upload buffer", [&] { stream->uploadBuffer(buffer, false); }},
        {"download image", [&] { stream->downloadImage(image, false); }},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            // Reached when the call did not throw. The failure is noted and the loop goes on, so
            // one run reports all the cases.
            ADD_FAILURE() << c.name << ": no exception";
        } catch (const qb::Exception& e) {
            // A result of 0 means that the text starts with the expected words.
            EXPECT_EQ(std::string(e.what()).rfind(kDeviceOnly, 0), 0u) << c.name;
        }
    }
    EXPECT_TRUE(driver.calls.empty());
    // A device-only buffer still clears on the device.
    EXPECT_EQ(stream->clearBuffer(buffer, false), CUDA_SUCCESS);
    // Clearing needs no host copy, so a device-only buffer takes it, unlike the image clear
    // refused above.
    EXPECT_EQ(driver.callNames(), Lines{"cuMemsetD32"});
}

TEST_F(StreamTest, SharedBuffersMapOnceAndNeedNoUpload)
{
    driver.setGLBufferBytes(7, 256);
    // The size is given as 0 and taken from the GL buffer, which the driver was told has 256
    // bytes.
    Buffer* shared = createBuffer(list, 0, 7, stream, true, 0);
    EXPECT_TRUE(shared->interop);
    EXPECT_EQ(shared->size, 256u);
    driver.calls.clear();
    ASSERT_EQ(stream->mapBuffer(shared), CUDA_SUCCESS);
    ASSERT_EQ(stream->mapBuffer(shared), CUDA_SUCCESS);
    EXPECT_EQ(driver.callCount("cuGraphicsMapResources"), 1);
    // The device pointer is asked for when the buffer is mapped, so it can be used from here until
    // unmap.
    EXPECT_NE(shared->devicePointer, 0u);
    // A shared buffer has the GL object's own memory, so upload and download succeed with nothing
    // to copy; the full call list below shows that they reach no driver function.
    EXPECT_EQ(stream->uploadBuffer(shared, false), CUDA_SUCCESS);
    EXPECT_EQ(stream->downloadBuffer(shared, true), CUDA_SUCCESS);
    ASSERT_EQ(stream->unmap(shared), CUDA_SUCCESS);
    ASSERT_EQ(stream->unmap(shared), CUDA_SUCCESS);
    EXPECT_EQ(driver.callNames(), (Lines{"cuGraphicsMapResources", "cuGraphicsResourceGetMappedPointer",
                                         "cuGraphicsUnmapResources"}));
    // Objects that are not shared have nothing to map.
    Buffer* plain = createBuffer(list, 4);
    driver.calls.clear();
    EXPECT_EQ(stream->mapBuffer(plain), CUDA_SUCCESS);
    EXPECT_EQ(stream->unmap(plain), CUDA_SUCCESS);
    EXPECT_TRUE(driver.calls.empty());
}
