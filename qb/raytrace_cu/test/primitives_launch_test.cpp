// The launches the primitives queue, over the recording fake driver with the data folder's
// PTX modules: kernels, grids, blocks and every argument, and the sizes they refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qb/cu/memory.h"
#include "qb/cu/stream.h"
#include "qb/cu/testing/cuda_fixture.h"
#include "qb/exception.h"
#include "qb/raytrace_cu/primitives.h"

using qb::cu::Buffer;
using cuda_fixture::addressOf;
using qb_cu_testing::FakeLaunch;

namespace {

// An expected launch: kernel, grid and block (x), and the arguments, each a buffer or an int.
struct Arg {
    // Tells which of the other two fields is compared; the unused one stays zero.
    bool pointer;
    std::uint64_t address;
    std::int32_t value;
};
Arg buf(const Buffer* b) { return {true, b->devicePointer, 0}; }
// For memory a primitive allocates itself, whose address a test can learn only from a recorded
// launch.
Arg at(std::uint64_t address) { return {true, address, 0}; }
Arg num(std::int32_t v) { return {false, 0, v}; }
struct Expected {
    std::string kernel;
    // Counted in blocks, not elements: 1000 elements in blocks of 128 need a grid of 8.
    unsigned grid;
    unsigned block;
    std::vector<Arg> args;
};

// Runs the primitives against a driver that records launches instead of executing them, then
// compares the whole record with a list written out by hand.
class PrimitivesLaunchTest : public cuda_fixture::BuiltModulesTest {
protected:
    // The primitives are handed the bare pointer, so the test must keep the returned owner alive
    // until the launches have been checked.
    std::unique_ptr<Buffer> buffer(std::uint64_t bytes)
    {
        return std::make_unique<Buffer>(bytes, nullptr, 0u, nullptr, 0, false);
    }

    void expectLaunches(const std::vector<Expected>& expected)
    {
        // The counts must agree before the loop, which indexes both lists; an extra launch fails
        // just as a missing one does.
        ASSERT_EQ(driver.launches.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("launch " + std::to_string(i) + " " + expected[i].kernel);
            const FakeLaunch& l = driver.launches[i];
            EXPECT_EQ(l.function, expected[i].kernel);
            EXPECT_EQ(l.grid[0], expected[i].grid);
            EXPECT_EQ(l.block[0], expected[i].block);
            // The launches are one-dimensional, so the product of all the y and z extents is 1.
            EXPECT_EQ(l.grid[1] * l.grid[2] * l.block[1] * l.block[2], 1u);
            EXPECT_EQ(l.stream, stream->handle());
            ASSERT_EQ(l.arguments.size(), expected[i].args.size());
            for (std::size_t a = 0; a < expected[i].args.size(); ++a) {
                const Arg& e = expected[i].args[a];
                if (e.pointer) {
                    // A device address takes 8 bytes and an int 4. Asserting the size first keeps
                    // the read below within the recorded bytes and catches an argument passed with
                    // the wrong width.
                    ASSERT_EQ(l.arguments[a].size(), 8u) << "argument " << a;
                    EXPECT_EQ(addressOf(l, a), e.address) << "argument " << a;
                } else {
                    ASSERT_EQ(l.arguments[a].size(), 4u) << "argument " << a;
                    std::int32_t v = 0;
                    std::memcpy(&v, l.arguments[a].data(), 4);
                    EXPECT_EQ(v, e.value) << "argument " << a;
                }
            }
        }
    }

};

// The thrown qb::Exception's first line, "" when none was thrown.
template <typename Body>
std::string refusal(Body body)
{
    // Only qb::Exception is turned into text; any other exception escapes and fails the test.
    try {
        body();
    } catch (const qb::Exception& e) {
        const std::string what = e.what();
        // Without a newline find() gives npos, and substr() then keeps the whole message.
        return what.substr(0, what.find('\n'));
    }
    return "";
}

}  // namespace

TEST_F(PrimitivesLaunchTest, TheSortRunsTheNetworkOfItsCount)
{
    struct Case {
        const char* name;
        std::int32_t count;
        // (kernel, size, stride) after the first launch; stride 0 for the local merge
        std::vector<std::vector<std::int32_t>> merges;
    };
    // After the first launch sorts blocks of 512, the merged size doubles up to the count. Each
    // size runs global merges with strides from half the size down to 512, then one local merge.
    // For 4096 that is 1 + 2 + 3 global and 3 local merges, nine in all.
    const Case cases[] = {
        {"one block", 512, {}},
        {"two blocks", 1024, {{1024, 512}, {1024, 0}}},
        {"eight blocks", 4096,
         {{1024, 512}, {1024, 0}, {2048, 1024}, {2048, 512}, {2048, 0}, {4096, 2048}, {4096, 1024}, {4096, 512},
          {4096, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The driver keeps recording across cases, so each starts from an empty list.
        driver.launches.clear();
        CURTM_BitonicMerge_INT sort;
        sort.init(0, context, stream);
        sort.setup(c.count, 128);
        // A pair is two 32-bit ints, 8 bytes.
        auto data = buffer(8 * std::uint64_t(c.count));
        sort.setBuffers(data.get());
        sort.run();
        // One thread handles two elements and a block has 256 threads, so a block covers 512
        // pairs: the grid is 1 for 512, 2 for 1024 and 8 for 4096. The 128 given to setup() does
        // not appear in the launches.
        const unsigned grid = unsigned(c.count / 2 / 256);
        std::vector<Expected> expected;
        // A count of one block uses a kernel of its own that takes the count; larger counts start
        // with bitonicLocalEx, which takes just the two buffers.
        if (c.count == 512)
            expected.push_back({"bitonicLocal", grid, 256, {buf(data.get()), buf(data.get()), num(512), num(1)}});
        else
            expected.push_back({"bitonicLocalEx", grid, 256, {buf(data.get()), buf(data.get())}});
        for (const auto& m : c.merges) {
            if (m[1] == 0)
                expected.push_back({"bitonicMergeLocal", grid, 256,
                                    {buf(data.get()), buf(data.get()), num(c.count), num(m[0]), num(1)}});
            else
                expected.push_back({"bitonicMergeGlobal", grid, 256,
                                    {buf(data.get()), buf(data.get()), num(c.count), num(m[0]), num(m[1]), num(1)}});
        }
        expectLaunches(expected);
        // Pins the length of the longest network: the first launch and its nine merges.
        EXPECT_EQ(expected.size(), c.count == 4096 ? 10u : expected.size());
        sort.release();
    }
}

TEST_F(PrimitivesLaunchTest, TheScanSweepsUpAndDownItsLevels)
{
    CURTM_Scan_INTSUM scan;
    scan.init(0, context, stream, kData);
    scan.setup(1000, 128);
    // 1000 elements in blocks of 128 leave 8 block sums, which fit one block and end the levels.
    EXPECT_EQ(scan.levels().counts, (std::vector<std::int32_t>{1000, 8}));
    // Each count rounded up to whole blocks: 1000 to 1024 and 8 to 128.
    EXPECT_EQ(scan.levels().padded, (std::vector<std::int32_t>{1024, 128}));
    auto input = buffer(4000);
    auto output = buffer(4000);
    auto total = buffer(4);
    scan.setBuffers(input.get(), output.get(), total.get());
    // Setting up may already have recorded calls, so the position is noted to find the first call
    // run() itself makes.
    const std::size_t before = driver.calls.size();
    scan.run();
    ASSERT_GT(driver.calls.size(), before);
    EXPECT_EQ(driver.calls[before].name, "cuMemcpyDtoD") << "the input is copied to the output first";
    // 1000 ints of 4 bytes. The copy has to precede the launches, since they work in place on the
    // output.
    EXPECT_EQ(driver.calls[before].bytes, 4000u);
    EXPECT_EQ(driver.calls[before].device, output->devicePointer);
    // the one inner level buffer is the scan's own
    ASSERT_EQ(driver.launches.size(), 3u);
    // The first launch's second argument is where it puts its block sums, so the inner buffer's
    // address is taken from there.
    const std::uint64_t inner = addressOf(driver.launches[0], 1);
    ASSERT_TRUE(driver.allocations().count(inner));
    // 8 sums of 4 bytes. The assertion above matters because at() throws on an unknown address.
    EXPECT_EQ(driver.allocations().at(inner), 32u) << "eight block sums";
    // The inner level must not share memory with any buffer of the caller's.
    for (const Buffer* b : {input.get(), output.get(), total.get()}) EXPECT_NE(b->devicePointer, inner);
    expectLaunches({{"scanTraverse_INT", 8, 128, {buf(output.get()), at(inner), num(1000)}},
                    {"scanTraverse_INT", 1, 128, {at(inner), buf(total.get()), num(8)}},
                    {"scanBlockAdd_INT", 8, 128, {at(inner), buf(output.get()), num(1000)}}});
}

TEST_F(PrimitivesLaunchTest, AScanWithinOneBlockRunsInPlaceIntoItsOwnTotal)
{
    CURTM_Scan_INTSUM scan;
    scan.init(0, context, stream, kData);
    // 100 elements fit one block, so there is no inner level and no scanBlockAdd_INT launch to
    // carry sums back down.
    scan.setup(100, 128);
    auto data = buffer(400);
    scan.setBuffers(data.get(), nullptr, nullptr);
    // The scan's own total exists once setBuffers() has been given none, before anything runs.
    ASSERT_NE(scan.totalBuffer(), nullptr);
    EXPECT_EQ(scan.totalBuffer()->size, 4u);
    scan.run();
    EXPECT_EQ(driver.callCount("cuMemcpyDtoD"), 0);
    expectLaunches({{"scanTraverse_INT", 1, 128, {buf(data.get()), buf(scan.totalBuffer()), num(100)}}});
}

TEST_F(PrimitivesLaunchTest, TheBoxReductionsReduceLevelByLevel)
{
    {
        SCOPED_TRACE("within one block");
        CURTM_Reduction_AABB reduce;
        reduce.init(0, context, stream);
        // Starts away from zero to show that setup() adds to the caller's count of bytes instead
        // of overwriting it.
        std::int64_t bytes = 5;
        reduce.setup(128, 128, bytes);
        EXPECT_EQ(bytes, 5) << "no inner level";
        auto in = buffer(128 * 32);
        auto out = buffer(32);
        reduce.setBuffers(in.get(), out.get());
        reduce.run();
        expectLaunches({{"reduction_AABB", 1, 128, {buf(in.get()), buf(out.get()), num(128)}}});
        reduce.setup(1000, 128, bytes);
        // The second setup() on the same object adds 8 boxes of 32 bytes, taking the 5 to 261.
        EXPECT_EQ(bytes, 5 + 8 * 32) << "one inner level of eight boxes";
        EXPECT_EQ(reduce.levels().counts, (std::vector<std::int32_t>{1000, 8}));
    }
    // Drops the launch recorded by the block above, so the count below covers the point reduction
    // alone.
    driver.launches.clear();
    {
        SCOPED_TRACE("points through boxes");
        CURTM_Reduction_F4MINMAX minmax;
        minmax.init(0, context, stream);
        minmax.setup(1000, 64);
        auto points = buffer(1000 * 16);
        auto smallest = buffer(16);
        auto largest = buffer(16);
        minmax.setBuffers(smallest.get(), largest.get(), points.get());
        minmax.run();
        // One launch turns points into boxes, two reduce them and one splits the result. The grids
        // follow from rounding up: 1000 / 64 gives 16, 1000 / 128 gives 8, and the 8 remaining
        // boxes fit one block.
        ASSERT_EQ(driver.launches.size(), 4u);
        // These three buffers belong to the primitive, so their addresses come from the launches
        // that write them: one box per point, one per block of 128, and a single result.
        const std::uint64_t boxes = addressOf(driver.launches[0], 1);
        const std::uint64_t inner = addressOf(driver.launches[1], 1);
        const std::uint64_t result = addressOf(driver.launches[2], 1);
        EXPECT_EQ(driver.allocations().at(boxes), 1000u * 32u);
        EXPECT_EQ(driver.allocations().at(inner), 8u * 32u);
        EXPECT_EQ(driver.allocations().at(result), 32u);
        // the points' own block size for the boxes, 128 for their reduction
        expectLaunches({{"extend_f4", 16, 64, {buf(points.get()), at(boxes), num(1000)}},
                        {"reduction_AABB", 8, 128, {at(boxes), at(inner), num(1000)}},
                        {"reduction_AABB", 1, 128, {at(inner), at(result), num(8)}},
                        {"collapse_f4", 1, 1, {at(result), buf(smallest.get()), buf(largest.get())}}});
        minmax.release();
        minmax.unloadModule();
    }
}

TEST_F(PrimitivesLaunchTest, SizesTheKernelsCannotServeAreRefusedBeforeAnyLaunch)
{
    CURTM_BitonicMerge_INT sort;
    sort.init(0, context, stream);
    CURTM_Scan_INTSUM scan;
    scan.init(0, context, stream, kData);
    CURTM_Reduction_AABB reduce;
    reduce.init(0, context, stream);
    // Passed by reference to the refused reduction setup and checked at the end.
    std::int64_t bytes = 0;
    struct Case {
        const char* name;
        std::function<void()> body;
        const char* message;
    };
    // The objects are shared and the cases run in order. The reduction's run() reports 0 after
    // setup() has refused -3, so a refused size must not be kept. 1536 is three blocks of 512 and
    // is still refused, as it is no power of two.
    const Case cases[] = {
        {"sort below one block", [&] { sort.setup(256, 128); }, "power of two of at least 512, not 256"},
        {"sort not a power of two", [&] { sort.setup(1536, 128); }, "power of two of at least 512, not 1536"},
        {"sort of nothing", [&] { sort.setup(0, 128); }, "power of two of at least 512, not 0"},
        {"sort run without setup", [&] { sort.run(); }, "power of two of at least 512, not 0"},
        {"scan of nothing", [&] { scan.setup(0, 128); }, "element count must be at least 1, not 0"},
        {"scan without a block", [&] { scan.setup(10, 0); }, "block size must be between 1 and 512, not 0"},
        {"scan block too large", [&] { scan.setup(10, 1024); }, "block size must be between 1 and 512, not 1024"},
        {"reduction of nothing", [&] { reduce.setup(-3, 128, bytes); }, "element count must be at least 1, not -3"},
        {"reduction run without setup", [&] { reduce.run(); }, "element count must be at least 1, not 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string message = refusal(c.body);
        // If a body throws nothing, neither search finds its text, so a size that is wrongly
        // accepted fails here too.
        EXPECT_NE(message.find("] Error: "), std::string::npos) << message;
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
    // Checked once after all cases: each refusal, including those from run(), has to come before
    // the driver sees a launch.
    EXPECT_TRUE(driver.launches.empty());
    // A refused setup() must not add to the caller's byte count.
    EXPECT_EQ(bytes, 0);
}

TEST_F(PrimitivesLaunchTest, AModuleWithoutOneOfTheKernelsFailsTheInit)
{
    // Has to come before init(), which then finds the module written below instead of the data
    // folder's.
    qb::Resources::instance().setReadPath(data.path() + "/");
    // The module is valid and holds bitonicLocal with its four parameters, so init() gets past
    // that kernel and stops at the next one, bitonicLocalEx.
    writeModule("src_cu/raytrace_common/rtm_bitonic_int",
                cuda_fixture::entry("bitonicLocal", "\t.param .u64 a,\n\t.param .u64 b,\n\t.param .u32 c,\n\t.param .u32 d"));
    CURTM_BitonicMerge_INT sort;
    const std::string message = refusal([&] { sort.init(0, context, stream); });
    // The message has to name both the class and the first kernel that was not found.
    EXPECT_NE(message.find("[CURTM_BitonicMerge_INT] Error: kernel bitonicLocalEx missing from"), std::string::npos)
        << message;
}
