// The executing test driver's CUDA back end keeps CUDA's semantics (kernels in
// cuda_semantics.cu): texture fetches by their descriptors, surface stores addressed in bytes
// with the trap boundary, block barriers over shared memory, atomics across blocks, the indices
// of 3-D grids, and the kernel dialect's CUDA branch on them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "exec_test_support.h"
#include "qb/cu/memory.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"
#include "qb/cu/testing/exec_fixture.h"

using qb::WorkSize;

namespace {

struct Point2 {
    float x, y;
};
// Uploaded as the coordinate for sample3D. The cases place the position in x, y and z and leave w
// at 0.
struct Point4 {
    float x, y, z, w;
};

// The environment on the test driver with the test kernels' folder as the read path.
class CudaSemanticsTest : public exec_fixture::ExecDriverTest {
protected:
    CudaSemanticsTest() : exec_fixture::ExecDriverTest(std::string(QB_CU_EXEC_PTX_ROOT) + "/") {}

    // Launches a kernel of cuda_semantics.cu with the values the arguments point to.
    CUresult run(const char* name, const WorkSize& global, const WorkSize& local,
                 std::initializer_list<const void*> arguments)
    {
        qb::cu::Kernel* kernel = context->getProgram("semantics", "cuda_exec_test/cuda_semantics.ptx")->kernel(name);
        // A missing kernel is recorded as a failure and also returned as an error code, so a
        // caller's ASSERT_EQ on CUDA_SUCCESS ends the test before it reads results that no launch
        // produced.
        if (!kernel) {
            ADD_FAILURE() << "no kernel " << name;
            return CUDA_ERROR_NOT_FOUND;
        }
        std::size_t index = 0;
        // The list's order is the kernel's parameter order, as the index is just counted up. Each
        // entry points to the argument's value, so a buffer is passed as the address of its
        // devicePointer, and an int as the address of the variable. Those variables must live
        // until the launch below.
        for (const void* value : arguments) kernel->setArg(index++, value);
        return stream->launch(kernel, global, local);
    }

    // A 1-D launch of one thread per item, in blocks of `block` threads.
    CUresult runOver(const char* name, std::size_t items, std::initializer_list<const void*> arguments,
                     std::size_t block = 64)
    {
        // Rounds the thread count up to whole blocks: 1 item in blocks of 64 launches 64 threads,
        // and 1613 items in blocks of 256 launch 1792. Kernels whose item count may not fill the
        // last block therefore also take n as an argument.
        return run(name, WorkSize((items + block - 1) / block * block), WorkSize(block), arguments);
    }

    // A fresh buffer of count T, every byte 0xFF.
    template <class T>
    qb::cu::Buffer* cleared(std::size_t count)
    {
        // With all bits set a float reads as NaN, which compares unequal even to itself, and an
        // int reads as -1. An output element the kernel skipped thus shows up in float
        // comparisons, and in the owner indices, which start at 0.
        return upload(std::vector<std::uint8_t>(count * sizeof(T), 0xFF));
    }
};

// ---- textures ----

// The texel (x, y, z) of the textures below: each axis its own weight, so a value names its
// texel, and linear along each, so a linear filter's value names the coordinate it blended at.
float texelValue(float x, float y, float z = 0.0f) { return 1.0f + x + 10.0f * y + 100.0f * z; }

// The three extents differ, so swapped axes change what is read. Texel values run from 1 at (0, 0,
// 0) to 124 at (3, 2, 1).
constexpr std::size_t kTexWidth = 4, kTexHeight = 3, kTexDepth = 2;
// Below the smallest texel value, 1, so a border read can't be mistaken for a texel.
constexpr float kBorder = -7.0f;
constexpr CUaddress_mode kClamp = CU_TR_ADDRESS_MODE_CLAMP, kWrap = CU_TR_ADDRESS_MODE_WRAP,
                         kMirror = CU_TR_ADDRESS_MODE_MIRROR, kBorderMode = CU_TR_ADDRESS_MODE_BORDER;
constexpr CUfilter_mode kPoint = CU_TR_FILTER_MODE_POINT, kLinear = CU_TR_FILTER_MODE_LINEAR;

// A single-channel float array of texelValue, 2-D when depth is 0.
CUarray valueArray(std::size_t depth)
{
    // A depth of 0 makes the array 2-D but there is still one slice of texels to fill and copy, so
    // the loops and the copy use at least 1 while newArray gets the depth itself.
    const std::size_t slices = std::max<std::size_t>(depth, 1);
    std::vector<float> texels;
    // x runs fastest, then y, then z, which is the packed order the copy below expects with rows
    // of kTexWidth * 4 bytes.
    for (std::size_t z = 0; z < slices; ++z)
        for (std::size_t y = 0; y < kTexHeight; ++y)
            for (std::size_t x = 0; x < kTexWidth; ++x) texels.push_back(texelValue(float(x), float(y), float(z)));
    CUarray array = exec_test::newArray(CU_AD_FORMAT_FLOAT, 1, kTexWidth, kTexHeight, depth);
    // The true copies from the host into the array; the surface test passes false to read an array
    // back.
    EXPECT_EQ(exec_test::copyArray(array, texels.data(), true, kTexWidth * 4, kTexHeight, slices), CUDA_SUCCESS);
    return array;
}

// Describes the array for both texture and surface objects. The empty braces zero the members that
// aren't set here, among them the flags.
CUDA_RESOURCE_DESC resourceOf(CUarray array)
{
    CUDA_RESOURCE_DESC resource{};
    resource.resType = CU_RESOURCE_TYPE_ARRAY;
    resource.res.array.hArray = array;
    return resource;
}

// Makes a texture object that samples the array with one address mode on every axis. The flags
// choose between texel and normalised coordinates, and between float and integer reads. Since
// these settings belong to the object, the tests keep one array and make a new object for each
// case.
CUtexObject textureOver(CUarray array, CUaddress_mode mode, CUfilter_mode filter, unsigned int flags)
{
    const CUDA_RESOURCE_DESC resource = resourceOf(array);
    CUDA_TEXTURE_DESC texture{};
    std::fill(std::begin(texture.addressMode), std::end(texture.addressMode), mode);
    texture.filterMode = filter;
    texture.flags = flags;
    // The border colour is set whatever the mode, but a fetch uses it just in border mode.
    std::fill(std::begin(texture.borderColor), std::end(texture.borderColor), kBorder);
    CUtexObject object = 0;
    EXPECT_EQ(cudaw::cuTexObjectCreate(&object, &resource, &texture, nullptr), CUDA_SUCCESS);
    return object;
}

TEST_F(CudaSemanticsTest, ATextureFetchFollowsItsAddressModeAndFilterAtNormalisedCoordinates)
{
    // at v = 0.5 a point fetch reads row 1 and a linear one blends row 1 alone; u * 4 is the
    // coordinate in texels. Weights and values are dyadic, so every blend is exact.
    constexpr float kRow1 = 0.5f;
    // Point fetches take the floor of u * 4 after the address mode is applied: wrap turns 1.3 into
    // 0.3, so 1.2 and texel 1; mirror turns 1.3 into 0.7, so 2.8 and texel 2. Linear fetches
    // subtract half a texel first: 0.4375 * 4 - 0.5 = 1.25, a quarter of the way from texel 1 to
    // 2. At u = 0 this gives -0.5, an even blend of texel 0 and its outside neighbour, which the
    // address mode supplies.
    struct Case {
        const char* name;
        CUaddress_mode mode;
        CUfilter_mode filter;
        Point2 at;
        float expected;
    } cases[] = {
        {"clamp below the first texel", kClamp, kPoint, {-0.3f, kRow1}, texelValue(0, 1)},
        {"clamp past the last texel", kClamp, kPoint, {1.6f, kRow1}, texelValue(3, 1)},
        {"wrap past the end", kWrap, kPoint, {1.3f, kRow1}, texelValue(1, 1)},
        {"wrap below the start", kWrap, kPoint, {-0.1f, kRow1}, texelValue(3, 1)},
        {"mirror past the end", kMirror, kPoint, {1.3f, kRow1}, texelValue(2, 1)},
        {"mirror below the start", kMirror, kPoint, {-0.6f, kRow1}, texelValue(2, 1)},
        {"border past the end", kBorderMode, kPoint, {1.2f, kRow1}, kBorder},
        {"border above the first row", kBorderMode, kPoint, {0.5f, -0.2f}, kBorder},
        {"border inside", kBorderMode, kPoint, {0.9f, kRow1}, texelValue(3, 1)},
        {"point between texels", kClamp, kPoint, {0.4375f, kRow1}, texelValue(1, 1)},
        {"linear between two texels", kClamp, kLinear, {0.4375f, kRow1}, texelValue(1.25f, 1)},
        {"linear between four texels", kClamp, kLinear, {0.4375f, 1.0f / 3.0f}, texelValue(1.25f, 0.5f)},
        // 0.3 of the way from texel 1 to texel 2: the nearest step is 77/256
        {"linear weights in steps of 1/256, to the nearest", kClamp, kLinear, {0.45f, kRow1},
         texelValue(1.0f + 77.0f / 256.0f, 1)},
        {"linear at the edge, clamped", kClamp, kLinear, {0.0f, kRow1}, texelValue(0, 1)},
        {"linear at the edge, wrapped", kWrap, kLinear, {0.0f, kRow1}, (texelValue(3, 1) + texelValue(0, 1)) / 2},
        {"linear at the edge, with the border", kBorderMode, kLinear, {0.0f, kRow1}, (kBorder + texelValue(0, 1)) / 2},
    };
    CUarray array = valueArray(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CUtexObject texture = textureOver(array, c.mode, c.filter, CU_TRSF_NORMALIZED_COORDINATES);
        qb::cu::Buffer* at = upload(std::vector<Point2>{c.at});
        qb::cu::Buffer* out = cleared<float>(1);
        // The launch is rounded up to a block of 64 threads, while the buffers hold one element; n
        // tells the kernel how many to handle.
        const int n = 1;
        ASSERT_EQ(runOver("sample2D", 1, {&texture, &at->devicePointer, &out->devicePointer, &n}), CUDA_SUCCESS);
        EXPECT_EQ(download<float>(out, 1)[0], c.expected);
    }
    EXPECT_EQ(cudaw::cuArrayDestroy(array), CUDA_SUCCESS);
}

// Wrap and mirror are defined on coordinates scaled to the texture's extent. With texel
// coordinates the driver is expected to fail the launch and name the cause, not to fall back to
// another mode.
TEST_F(CudaSemanticsTest, UnnormalisedCoordinatesTakeClampAndBorderButFailTheLaunchForWrapAndMirror)
{
    struct Case {
        const char* name;
        CUaddress_mode mode;
        const char* failure;  // null: texel (1, 1) is read
    } cases[] = {
        {"clamp", kClamp, nullptr},
        {"border", kBorderMode, nullptr},
        {"wrap", kWrap, "address mode wrap needs normalised coordinates"},
        {"mirror", kMirror, "address mode mirror needs normalised coordinates"},
    };
    CUarray array = valueArray(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CUtexObject texture = textureOver(array, c.mode, kPoint, 0);
        // In texel units (1.5, 1.5) is the centre of texel (1, 1), whose value is 1 + 1 + 10 = 12.
        // It lies inside the texture, so clamp and border must agree, and the failures can't come
        // from an outside coordinate.
        qb::cu::Buffer* at = upload(std::vector<Point2>{{1.5f, 1.5f}});
        qb::cu::Buffer* out = cleared<float>(1);
        const int n = 1;
        // Taken before the launch, so that the search below sees messages from this launch and not
        // those of an earlier case.
        const std::size_t said = exec_test::messageCount();
        const CUresult result = runOver("sample2D", 1, {&texture, &at->devicePointer, &out->devicePointer, &n});
        if (!c.failure) {
            ASSERT_EQ(result, CUDA_SUCCESS) << exec_test::messagesSince(said);
            EXPECT_EQ(download<float>(out, 1)[0], texelValue(1, 1));
            continue;
        }
        EXPECT_EQ(result, CUDA_ERROR_LAUNCH_FAILED);
        // The expected text includes the kernel's name and the texture's handle, so a message
        // about another object doesn't satisfy the check.
        EXPECT_TRUE(exec_test::saidSince(said, "cuLaunchKernel(sample2D): texture " + std::to_string(texture) + ": " +
                                                   c.failure))
            << exec_test::messagesSince(said);
    }
    EXPECT_EQ(cudaw::cuArrayDestroy(array), CUDA_SUCCESS);
}

TEST_F(CudaSemanticsTest, An8BitTextureReadsAsNormalisedFloatsOrAsItsElements)
{
    const std::vector<std::uint8_t> bytes = {0, 51, 128, 255, 7, 200, 1, 254};
    // The eight bytes form one row of two texels with four channels each. The row is therefore
    // bytes.size() bytes long, and the second texel starts at the value 7.
    CUarray array = exec_test::newArray(CU_AD_FORMAT_UNSIGNED_INT8, 4, 2, 1, 0);
    std::vector<std::uint8_t> texels = bytes;
    ASSERT_EQ(exec_test::copyArray(array, texels.data(), true, bytes.size(), 1, 1), CUDA_SUCCESS);
    // The centres of the two texels, in texel units because neither texture below sets the
    // normalised coordinates flag.
    qb::cu::Buffer* at = upload(std::vector<Point2>{{0.5f, 0.5f}, {1.5f, 0.5f}});
    const int n = 2;

    // Without CU_TRSF_READ_AS_INTEGER an unsigned 8-bit channel is returned as a float from 0 to
    // 1: 51 becomes 51 / 255 = 0.2 and 255 becomes 1.
    const CUtexObject asFloats = textureOver(array, kClamp, kPoint, 0);
    qb::cu::Buffer* floats = cleared<float>(bytes.size());
    ASSERT_EQ(runOver("sample2DAsFloats", 2, {&asFloats, &at->devicePointer, &floats->devicePointer, &n}),
              CUDA_SUCCESS);
    const std::vector<float> gotFloats = download<float>(floats, bytes.size());
    // The index runs through the channels of both texels: i = 5 is the second channel of texel 1,
    // 200 / 255. Division by 255 isn't exact in binary, hence the comparison with a tolerance of a
    // few ulp.
    for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_FLOAT_EQ(gotFloats[i], bytes[i] / 255.0f) << "channel " << i;

    // The same array read as integers must give back its bytes unchanged; the flag on the texture
    // object is what differs, together with the kernel that fetches.
    const CUtexObject asElements = textureOver(array, kClamp, kPoint, CU_TRSF_READ_AS_INTEGER);
    qb::cu::Buffer* elements = cleared<std::uint8_t>(bytes.size());
    ASSERT_EQ(runOver("sample2DAsElements", 2, {&asElements, &at->devicePointer, &elements->devicePointer, &n}),
              CUDA_SUCCESS);
    EXPECT_EQ(download<std::uint8_t>(elements, bytes.size()), bytes);
    EXPECT_EQ(cudaw::cuArrayDestroy(array), CUDA_SUCCESS);
}

TEST_F(CudaSemanticsTest, A3DTextureFetchAddressesAndFiltersAlongEachAxis)
{
    // The linear cases blend at the coordinate less half a texel: (1.75, 1.0, 1.25) becomes (1.25,
    // 0.5, 0.75), so the value is 1 + 1.25 + 5 + 75 = 82.25. The normalised case divides by the
    // extents 4, 3 and 2 and reaches the same point. In the wrapped case z = 1.25 becomes 0.25,
    // times 2 slices is 0.5, so slice 0 is read.
    struct Case {
        const char* name;
        CUaddress_mode mode;
        CUfilter_mode filter;
        bool normalised;
        Point4 at;
        float expected;
    } cases[] = {
        {"point at a voxel's centre", kClamp, kPoint, false, {2.5f, 1.5f, 1.5f, 0}, texelValue(2, 1, 1)},
        {"point clamped past the last slice", kClamp, kPoint, false, {0.5f, 2.5f, 7.0f, 0}, texelValue(0, 2, 1)},
        {"linear between eight voxels", kClamp, kLinear, false, {1.75f, 1.0f, 1.25f, 0},
         texelValue(1.25f, 0.5f, 0.75f)},
        {"linear at normalised coordinates", kClamp, kLinear, true, {1.75f / 4, 1.0f / 3, 1.25f / 2, 0},
         texelValue(1.25f, 0.5f, 0.75f)},
        {"wrapped past the last slice", kWrap, kPoint, true, {0.625f, 0.5f, 1.25f, 0}, texelValue(2, 1, 0)},
    };
    CUarray array = valueArray(kTexDepth);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CUtexObject texture =
            textureOver(array, c.mode, c.filter, c.normalised ? CU_TRSF_NORMALIZED_COORDINATES : 0);
        qb::cu::Buffer* at = upload(std::vector<Point4>{c.at});
        qb::cu::Buffer* out = cleared<float>(1);
        const int n = 1;
        ASSERT_EQ(runOver("sample3D", 1, {&texture, &at->devicePointer, &out->devicePointer, &n}), CUDA_SUCCESS);
        EXPECT_EQ(download<float>(out, 1)[0], c.expected);
    }
    EXPECT_EQ(cudaw::cuArrayDestroy(array), CUDA_SUCCESS);
}

// The dialect reads texel (x, y) at its centre, so a texture's filter blends nothing in.
TEST_F(CudaSemanticsTest, TheDialectReadsEachTexelWhateverTheTexturesFilter)
{
    constexpr int kWidth = 5, kHeight = 3;
    std::vector<float> texels(kWidth * kHeight * 4);
    // The 60 values are all different, since 37 and 101 share no factor and i stays below 101. A
    // texel read from the wrong place or with its channels swapped is thus noticed.
    for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = float((i * 37) % 101);
    CUarray array = exec_test::newArray(CU_AD_FORMAT_FLOAT, 4, kWidth, kHeight, 0);
    ASSERT_EQ(exec_test::copyArray(array, texels.data(), true, kWidth * 16, kHeight, 1), CUDA_SUCCESS);
    for (const CUfilter_mode filter : {kPoint, kLinear}) {
        SCOPED_TRACE(filter == kPoint ? "point" : "linear");
        const CUtexObject texture = textureOver(array, kClamp, filter, 0);
        qb::cu::Buffer* out = cleared<float>(texels.size());
        const int width = kWidth, height = kHeight;
        // One block of 8 by 4 threads covers the 5 by 3 texels and leaves 17 threads outside them.
        // The output has room for the 15 texels alone, so the kernel is given the width and height
        // to bound its work.
        ASSERT_EQ(run("readTexels", WorkSize(8, 4), WorkSize(8, 4), {&texture, &out->devicePointer, &width, &height}),
                  CUDA_SUCCESS);
        // At a texel's centre the linear filter's position is x + 0.5 - 0.5 = x, so the
        // neighbour's weight is 0 and both filters must return the array exactly.
        EXPECT_EQ(download<float>(out, texels.size()), texels);
    }
    EXPECT_EQ(cudaw::cuArrayDestroy(array), CUDA_SUCCESS);
}

// ---- surfaces ----

TEST_F(CudaSemanticsTest, ASurfaceStoreAddressesXInBytesAndFailsTheLaunchOnAWrongSizeOrOutsideTheArray)
{
    constexpr int kWidth = 5, kHeight = 3;
    // Each case makes one store. The byte offset divided by the element size gives the x that the
    // driver reports: 20 / 4 = 5 is one past the last texel of the row, and -4 / 4 = -1 is one
    // before the first. The size cases use offsets inside the row, so the size of the store is
    // their sole fault.
    struct Case {
        const char* name;
        unsigned int channels;  // floats per element
        int xBytes, y;
        int bytes;            // of the store
        const char* failure;  // null: the store lands on texel (xBytes / element size, y)
    } cases[] = {
        {"a float at byte 4x lands on texel x", 1, 3 * 4, 2, 4, nullptr},
        {"a float4 at byte 16x lands on texel x", 4, 2 * 16, 1, 16, nullptr},
        {"a float on an array of float4", 4, 0, 0, 4, "a store of 4 bytes on an array of 16-byte elements"},
        {"a float2 on an array of float", 1, 8, 0, 8, "a store of 8 bytes on an array of 4-byte elements"},
        {"past the row's end", 1, kWidth * 4, 0, 4,
         "a store at (5, 0, 0) outside the 5x3x1 array (boundary mode trap)"},
        {"before the row's start", 1, -4, 1, 4, "a store at (-1, 1, 0) outside the 5x3x1 array (boundary mode trap)"},
        {"below the last row", 1, 0, kHeight, 4, "a store at (0, 3, 0) outside the 5x3x1 array (boundary mode trap)"},
    };
    // Passed whole as the kernel's 16-byte argument, with c.bytes saying how much of it to store.
    // The values are nonzero and distinct, so a stored channel stands out from the zeroed array
    // and shows its position.
    const float value[4] = {7.0f, 8.0f, 9.0f, 10.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t rowBytes = kWidth * c.channels * 4;
        CUarray array = exec_test::newArray(CU_AD_FORMAT_FLOAT, c.channels, kWidth, kHeight, 0);
        // The array starts out known, so a store that lands on another texel is seen in the
        // comparison at the end.
        std::vector<float> texels(kWidth * kHeight * c.channels, 0.0f);
        ASSERT_EQ(exec_test::copyArray(array, texels.data(), true, rowBytes, kHeight, 1), CUDA_SUCCESS);
        const CUDA_RESOURCE_DESC resource = resourceOf(array);
        CUsurfObject surface = 0;
        ASSERT_EQ(cudaw::cuSurfObjectCreate(&surface, &resource), CUDA_SUCCESS);

        const std::size_t said = exec_test::messageCount();
        const CUresult result =
            run("surfaceStore", WorkSize(1), WorkSize(1), {&surface, &c.xBytes, &c.y, value, &c.bytes});
        // Stays equal to the initial contents when the case expects a failure: a rejected store
        // must leave the array untouched.
        std::vector<float> expected = texels;
        if (c.failure) {
            EXPECT_EQ(result, CUDA_ERROR_LAUNCH_FAILED);
            EXPECT_TRUE(exec_test::saidSince(said, "cuLaunchKernel(surfaceStore): surface " + std::to_string(surface) +
                                                       ": " + c.failure))
                << exec_test::messagesSince(said);
        } else {
            EXPECT_EQ(result, CUDA_SUCCESS) << exec_test::messagesSince(said);
            // The float4 case has y = 1 and xBytes = 32, so the texel is 1 * 5 + 32 / 16 = 7 and
            // its floats are 28 to 31. The single float case gives 2 * 5 + 12 / 4 = 13.
            const std::size_t texel = std::size_t(c.y) * kWidth + std::size_t(c.xBytes) / (c.channels * 4);
            std::copy(value, value + c.channels, expected.begin() + texel * c.channels);
        }
        // Filled with a value the array doesn't hold, so a copy that left the host memory alone
        // couldn't pass for the zeros.
        std::vector<float> got(texels.size(), -1.0f);
        ASSERT_EQ(exec_test::copyArray(array, got.data(), false, rowBytes, kHeight, 1), CUDA_SUCCESS);
        EXPECT_EQ(got, expected) << "the array after the launch";
        EXPECT_EQ(cudaw::cuArrayDestroy(array), CUDA_SUCCESS);
    }
}

// ---- barriers, shared memory, atomics, indices ----

// Values of both signs, different from block to block.
std::vector<int> mixedValues(std::size_t n, int spread)
{
    std::vector<int> values(n);
    // Gives values from -spread to spread; for a spread of 1000, i = 0 gives -1000 and i = 1 gives
    // 7919 % 2001 - 1000 = 916. The remainder is cast to int before the subtraction because it is
    // unsigned, and a negative result would wrap around.
    for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<int>((i * 7919) % (2 * spread + 1)) - spread;
    return values;
}

TEST_F(CudaSemanticsTest, ABlockReductionInSharedMemoryGivesEachBlocksExactSum)
{
    // Used both as the launch's block size and to split the expected sums, so it has to agree with
    // the kernel's own constant.
    constexpr std::size_t kBlock = 256;  // BLOCK_SUM_THREADS
    struct Case {
        const char* name;
        std::size_t n;
    } cases[] = {{"whole blocks", 8 * kBlock}, {"a partial last block", 6 * kBlock + 77}};
    // The partial case has 1613 values, so 7 blocks run and the last one sums 77 values. Its other
    // 179 threads have no input and must add nothing, which is why n is passed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<int> values = mixedValues(c.n, 1000);
        const std::size_t blocks = (c.n + kBlock - 1) / kBlock;
        std::vector<int> expected(blocks, 0);
        for (std::size_t i = 0; i < c.n; ++i) expected[i / kBlock] += values[i];
        qb::cu::Buffer* in = upload(values);
        qb::cu::Buffer* sums = cleared<int>(blocks);
        const int n = static_cast<int>(c.n);
        ASSERT_EQ(runOver("blockSums", c.n, {&in->devicePointer, &sums->devicePointer, &n}, kBlock), CUDA_SUCCESS);
        EXPECT_EQ(download<int>(sums, blocks), expected);
    }
}

TEST_F(CudaSemanticsTest, ThreadsExchangeValuesThroughSharedMemoryAcrossABarrier)
{
    constexpr std::size_t kBlocks = 3;
    // The inputs are whole multiples of the block size, so no thread is without a partner and the
    // kernel needs no element count.
    for (const std::size_t block : {32u, 256u, 1024u}) {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        const std::vector<int> values = mixedValues(kBlocks * block, 5000);
        std::vector<int> expected(values.size());
        // Element i gets the value at the mirrored place in its own block: with blocks of 32, i =
        // 33 takes 32 + 31 - 1 = 62. A thread that read shared memory before its partner had
        // written would get something else.
        for (std::size_t i = 0; i < values.size(); ++i) expected[i] = values[i / block * block + block - 1 - i % block];
        qb::cu::Buffer* in = upload(values);
        qb::cu::Buffer* out = cleared<int>(values.size());
        ASSERT_EQ(runOver("reverseInBlock", values.size(), {&in->devicePointer, &out->devicePointer}, block),
                  CUDA_SUCCESS);
        EXPECT_EQ(download<int>(out, values.size()), expected);
    }
}

// Enough blocks that the host threads running them contend for the same words all along.
TEST_F(CudaSemanticsTest, AtomicsAcrossBlocksGiveTheExactResult)
{
    // In blocks of 256 threads this makes 1024 blocks.
    constexpr std::size_t kN = 1 << 18;
    const std::vector<int> values = mixedValues(kN, 1000);
    // Summed in a wide type, but the result fits the kernel's int: its size is at most 262144 *
    // 1000, well below 2^31. The same bound holds for partial sums, whatever the order of the
    // additions.
    long long sum = 0;
    for (int v : values) sum += v;
    qb::cu::Buffer* in = upload(values);
    // The starting sum, minimum and maximum. The minimum starts above and the maximum below the
    // inputs, so both must be replaced by a value from the data.
    qb::cu::Buffer* tallies = upload(std::vector<int>{0, 1 << 30, -(1 << 30)});
    const int n = static_cast<int>(kN);
    ASSERT_EQ(runOver("atomicTallies", kN, {&in->devicePointer, &tallies->devicePointer, &n}, 256), CUDA_SUCCESS);
    // The extremes are known without a search: the generator goes through all 2001 values from
    // -1000 to 1000 in any 2001 consecutive elements, and kN is far larger.
    EXPECT_EQ(download<int>(tallies, 3), (std::vector<int>{static_cast<int>(sum), -1000, 1000}))
        << "sum, minimum, maximum";

    // quarters below 2^22: every partial sum is exact in any order
    std::vector<float> quarters(kN);
    double floatSum = 0;
    // The inner assignment stores the element and its value is then added to the sum. Eight
    // elements add up to 0.25 * 28 = 7, so the total is 32768 * 7 = 229376. A float holds
    // multiples of a quarter exactly up to 2^22, which is why the result can be compared for
    // equality.
    for (std::size_t i = 0; i < kN; ++i) floatSum += quarters[i] = 0.25f * float(i % 8);
    qb::cu::Buffer* floats = upload(quarters);
    qb::cu::Buffer* total = upload(std::vector<float>{0.0f});
    ASSERT_EQ(runOver("atomicFloatSum", kN, {&floats->devicePointer, &total->devicePointer, &n}, 256), CUDA_SUCCESS);
    EXPECT_EQ(download<float>(total, 1)[0], static_cast<float>(floatSum));
}

TEST_F(CudaSemanticsTest, EveryThreadOfAGridWritesItsOwnElementOnce)
{
    struct Case {
        const char* name;
        unsigned int extent[3];  // elements along each axis
        unsigned int block[3];
    } cases[] = {
        {"1-D with a ragged end", {300, 1, 1}, {64, 1, 1}},
        {"2-D", {37, 19, 1}, {16, 8, 1}},
        {"3-D", {20, 13, 7}, {8, 4, 2}},
        {"3-D of deep blocks", {5, 6, 70}, {1, 2, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned int grid[3];
        // Rounds up to whole blocks along each axis: 37 by 19 elements in blocks of 16 by 8 need a
        // grid of 3 by 3, so 48 by 24 threads run. The threads beyond the extents own no element.
        for (int d = 0; d < 3; ++d) grid[d] = (c.extent[d] + c.block[d] - 1) / c.block[d];
        const std::size_t count = std::size_t(c.extent[0]) * c.extent[1] * c.extent[2];
        qb::cu::Buffer* owners = cleared<int>(count);
        // Counts the writes to each element from zero. The owners alone couldn't show a second
        // write, as it would just replace the first.
        qb::cu::Buffer* hits = upload(std::vector<int>(count, 0));
        const int width = c.extent[0], height = c.extent[1], depth = c.extent[2];
        // WorkSize takes the global size in threads, not in blocks, so the grid is multiplied by
        // the block. The extents go to the kernel separately, since the rounded size no longer
        // tells where the elements end.
        ASSERT_EQ(run("globalIds", WorkSize(grid[0] * c.block[0], grid[1] * c.block[1], grid[2] * c.block[2]),
                      WorkSize(c.block[0], c.block[1], c.block[2]),
                      {&owners->devicePointer, &hits->devicePointer, &width, &height, &depth}),
                  CUDA_SUCCESS);
        // the element's owner: its block's linear index in the grid, then its thread's in the block
        std::vector<int> expected(count);
        for (unsigned int z = 0; z < c.extent[2]; ++z)
            for (unsigned int y = 0; y < c.extent[1]; ++y)
                for (unsigned int x = 0; x < c.extent[0]; ++x) {
                    const unsigned int b[3] = {x / c.block[0], y / c.block[1], z / c.block[2]};
                    const unsigned int t[3] = {x % c.block[0], y % c.block[1], z % c.block[2]};
                    // In the 2-D case element (20, 9) lies in block (1, 1), which is block 1 * 3 +
                    // 1 = 4 of the grid, at thread (4, 1), which is 1 * 16 + 4 = 20. With 128
                    // threads to a block its owner is 4 * 128 + 20 = 532, expected at index 9 * 37
                    // + 20 = 353.
                    const unsigned int block = (b[2] * grid[1] + b[1]) * grid[0] + b[0];
                    const unsigned int thread = (t[2] * c.block[1] + t[1]) * c.block[0] + t[0];
                    expected[(z * c.extent[1] + y) * c.extent[0] + x] =
                        static_cast<int>(block * c.block[0] * c.block[1] * c.block[2] + thread);
                }
        EXPECT_EQ(download<int>(owners, count), expected);
        // A 0 would be an element no thread reached, and a 2 one that two threads took for their
        // own.
        EXPECT_EQ(download<int>(hits, count), std::vector<int>(count, 1));
    }
}

// ---- maths ----

TEST_F(CudaSemanticsTest, TheDialectsFastMathsStayWithinTheirErrorBounds)
{
    constexpr int kFunctions = 5;  // FAST_MATHS
    // The order of the cases is the order of the kernel's results for one x, because the check
    // below uses the case's index as the offset. A new function needs a place in both and a larger
    // kFunctions.
    struct Case {
        const char* name;
        std::function<double(double)> reference;
        // Sine and cosine pass through zero within the range, where a relative bound would shrink
        // to almost nothing, so theirs is absolute. The other functions stay away from zero here
        // and are measured against the size of their result.
        bool relative;
        double bound;
    } cases[] = {
        // an exponential through exp2(x log2 e) carries the product's rounding: a few ulp for |x| <= pi
        {"FAST_EXP", [](double x) { return std::exp(x); }, true, 8 * 0x1p-23},
        // absolute error bound of the fast sine and cosine on [-pi, pi]
        {"FAST_SIN", [](double x) { return std::sin(x); }, false, 0x1p-21},
        {"FAST_COS", [](double x) { return std::cos(x); }, false, 0x1p-21},
        // correctly rounded
        {"FAST_SQRT", [](double x) { return std::sqrt(std::fabs(x)); }, true, 0x1p-23},
        {"RSQRT", [](double x) { return 1.0 / std::sqrt(std::fabs(x)); }, true, 2 * 0x1p-23},
    };
    constexpr int kN = 256;  // even: no zero among the values
    std::vector<float> x(kN);
    // Takes the midpoints of 256 equal steps over [-pi, pi], so neither end is included. The first
    // is about -3.129 and the two nearest zero are about -0.0123 and 0.0123. A zero would make the
    // reciprocal square root infinite.
    for (int i = 0; i < kN; ++i) x[i] = static_cast<float>(M_PI * (2.0 * (i + 0.5) / kN - 1.0));
    qb::cu::Buffer* in = upload(x);
    qb::cu::Buffer* out = cleared<float>(kN * kFunctions);
    const int n = kN;
    // 256 inputs fill four blocks of the default 64 threads, so no thread is left over.
    ASSERT_EQ(runOver("fastMaths", kN, {&in->devicePointer, &out->devicePointer, &n}), CUDA_SUCCESS);
    const std::vector<float> got = download<float>(out, kN * kFunctions);
    for (int f = 0; f < kFunctions; ++f) {
        const Case& c = cases[f];
        for (int i = 0; i < kN; ++i) {
            // The reference gets the same float the kernel got, widened to double, so the rounding
            // of x when it was stored isn't counted as an error of the function.
            const double expected = c.reference(x[i]);
            // For FAST_EXP at the largest x, about 3.129, the result is near 22.9 and the allowed
            // error is 8 * 2^-23 of that, about 2.2e-5.
            const double allowed = c.relative ? c.bound * std::fabs(expected) : c.bound;
            // The kernel's output is grouped by input: the five results for x[0] come first, then
            // those for x[1], so the third function of input 2 is at 5 * 2 + 2 = 12.
            ASSERT_NEAR(got[kFunctions * i + f], expected, allowed) << c.name << "(" << x[i] << ")";
        }
    }
}

}  // namespace
