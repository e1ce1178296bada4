// The recording fake driver itself: what it reads from PTX text, how it answers calls it
// does not model, and the bytes its 2-D and 3-D copies move.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "qb/cu/testing/fake_cuda_driver.h"

using namespace qb_cu_testing;

TEST(FakeCudaDriverPtx, EntriesWithTheirParameterSizes)
{
    const std::string text = R"(
.version 8.8
.target sm_75
.address_size 64

.visible .entry spectrum(
	.param .u64 .ptr .global .align 8 spectrum_param_0,
	.param .f32 spectrum_param_1,
	.param .align 16 .b8 spectrum_param_2[16],
	.param .u32 spectrum_param_3
)
{
	ret;
}
.func helper(.param .b32 x)
{
	ret;
}
.visible .entry noArguments()
{
	ret;
}
)";
    // Only .entry functions count, so the .func between the two kernels is left out and two
    // entries remain.
    const std::vector<FakeEntry> entries = ptxEntries(text);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "spectrum");
    // Sizes come from the type and the array length, not from .align: .u64 is 8, .f32 is 4, .b8
    // with [16] is 16 and .u32 is 4.
    EXPECT_EQ(entries[0].parameterBytes, (std::vector<std::size_t>{8, 4, 16, 4}));
    EXPECT_EQ(entries[1].name, "noArguments");
    EXPECT_TRUE(entries[1].parameterBytes.empty());
}

TEST(FakeCudaDriverAnswers, CallsItDoesNotModelAreRecordedAndRefused)
{
    FakeCudaDriver driver;
    CUevent event = nullptr;
    EXPECT_EQ(cudaw::cuEventCreate(&event, 0), CUDA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(cudaw::cuMemsetD8(0, 0, 1), CUDA_ERROR_NOT_SUPPORTED);
    // Refused calls are kept by name in the order they came, which lets other tests assert that
    // this list is empty.
    EXPECT_EQ(driver.unexpectedCalls, (std::vector<std::string>{"cuEventCreate", "cuMemsetD8"}));
}

TEST(FakeCudaDriverAnswers, TheLoadersEntriesComeBackAfterwards)
{
    { FakeCudaDriver loadsTheStubLibrary; }
    // The block above has to run first: it gets the library loaded, so this pointer is the
    // loader's own entry and not null.
    const auto before = cudaw::cuInit;
    ASSERT_NE(before, nullptr);
    {
        FakeCudaDriver driver;
        EXPECT_NE(cudaw::cuInit, before);
        EXPECT_EQ(cudaw::cuInit(0), CUDA_SUCCESS);
        // The 2 counts from this line on, not from the driver's start. The cuInit call before it
        // does not count: the next call succeeds, the second fails, and the third succeeds again
        // because the failure is used up.
        driver.failCall("cuInit", CUDA_ERROR_NO_DEVICE, 2);
        EXPECT_EQ(cudaw::cuInit(0), CUDA_SUCCESS);
        EXPECT_EQ(cudaw::cuInit(0), CUDA_ERROR_NO_DEVICE);
        EXPECT_EQ(cudaw::cuInit(0), CUDA_SUCCESS);
    }
    EXPECT_EQ(cudaw::cuInit, before);
}

// 3-D arrays are recorded with their depth and flags, and cuMemcpy3D moves whole slices
// between host memory and the array (a surface object needs the load/store flag).
TEST(FakeCudaDriverAnswers, ThreeDArraysKeepTheirDepthAndCopySlices)
{
    FakeCudaDriver driver;
    CUDA_ARRAY3D_DESCRIPTOR descriptor{};
    descriptor.Width = 3;
    descriptor.Height = 2;
    descriptor.Depth = 4;
    descriptor.Format = CU_AD_FORMAT_FLOAT;
    descriptor.NumChannels = 1;
    CUarray plain = nullptr;
    ASSERT_EQ(cudaw::cuArray3DCreate(&plain, &descriptor), CUDA_SUCCESS);
    // The same descriptor is used again with just the flag changed, so the two arrays differ in
    // nothing else and the surface results below depend on the flag.
    descriptor.Flags = CUDA_ARRAY3D_SURFACE_LDST;
    CUarray storable = nullptr;
    ASSERT_EQ(cudaw::cuArray3DCreate(&storable, &descriptor), CUDA_SUCCESS);
    EXPECT_EQ(driver.arrayDepths, (std::vector<std::size_t>{4, 4}));
    EXPECT_EQ(driver.arrayFlags, (std::vector<unsigned int>{0, CUDA_ARRAY3D_SURFACE_LDST}));
    // 3 wide * 2 high * 4 deep * 4 bytes for one float channel = 96 bytes.
    EXPECT_EQ(driver.arrayBytes(storable).size(), 3u * 2 * 4 * 4);

    CUDA_RESOURCE_DESC resource{};
    resource.resType = CU_RESOURCE_TYPE_ARRAY;
    resource.res.array.hArray = plain;
    CUsurfObject surface = 0;
    EXPECT_EQ(cudaw::cuSurfObjectCreate(&surface, &resource), CUDA_ERROR_INVALID_VALUE);
    resource.res.array.hArray = storable;
    EXPECT_EQ(cudaw::cuSurfObjectCreate(&surface, &resource), CUDA_SUCCESS);

    std::vector<float> host(3 * 2 * 4);
    // The values run from -2.0 to 9.5 in steps of 0.5. Each is exact in a float and differs from
    // the others, so a swapped row or slice fails the plain equality below.
    for (std::size_t i = 0; i < host.size(); ++i) host[i] = 0.5f * static_cast<float>(i) - 2.0f;
    CUDA_MEMCPY3D up{};
    up.srcMemoryType = CU_MEMORYTYPE_HOST;
    up.srcHost = host.data();
    up.dstMemoryType = CU_MEMORYTYPE_ARRAY;
    up.dstArray = storable;
    // The width is in bytes, 3 floats of 4 bytes, while height and depth count rows and slices.
    // The pitches stay 0, so the host rows are read as tightly packed.
    up.WidthInBytes = 3 * 4;
    up.Height = 2;
    up.Depth = 4;
    ASSERT_EQ(cudaw::cuMemcpy3D(&up), CUDA_SUCCESS);
    std::vector<float> back(host.size(), 0.0f);
    CUDA_MEMCPY3D down{};
    down.srcMemoryType = CU_MEMORYTYPE_ARRAY;
    down.srcArray = storable;
    down.dstMemoryType = CU_MEMORYTYPE_HOST;
    down.dstHost = back.data();
    down.WidthInBytes = 3 * 4;
    down.Height = 2;
    down.Depth = 4;
    ASSERT_EQ(cudaw::cuMemcpy3D(&down), CUDA_SUCCESS);
    EXPECT_EQ(back, host);
    EXPECT_EQ(driver.callCount("cuMemcpy3D"), 2);

    // The array has four slices and back has room for four, so the fake must refuse before it
    // writes anything.
    down.Depth = 5;
    EXPECT_EQ(cudaw::cuMemcpy3D(&down), CUDA_ERROR_INVALID_VALUE) << "more slices than the array has";
    // Calls refused for bad arguments, like the copy above and the first surface, are modelled
    // ones and do not land in unexpectedCalls.
    EXPECT_TRUE(driver.unexpectedCalls.empty());
}

namespace {

// Array and ByteArray both have rows of 16 bytes and differ in element size alone, 4 bytes against
// 1. That lets a case test the element size check without changing the extents.
enum class Kind { Host, Device, Array, ByteArray };

// Where a side of a copy starts (x in bytes) and, in host and device memory, its pitch and
// slice height (0: left to the driver).
struct Layout {
    // The order matters, as the cases fill this by position: {4, 1, 1, 0, 0} is byte 4 of row 1 in
    // slice 1. Array sides leave pitch and height at 0, since an array has its own rows.
    std::size_t x, y, z, pitch, height;
};

// Bytes a copy moves: from the source's offset to the destination's.
struct MovedBytes {
    // The destination comes first: {0, 68, 8} takes 8 bytes from source offset 68 to destination
    // offset 0.
    std::size_t to, from, bytes;
};

// A refused case leaves moved empty, which makes the expected destination equal to its untouched
// fill.
struct CopyCase {
    const char* name;
    bool planar;  // through cuMemcpy2D (z, height and depth unused)
    Kind srcKind;
    Layout src;
    Kind dstKind;
    Layout dst;
    std::size_t widthBytes, height, depth;
    CUresult result;
    std::vector<MovedBytes> moved;
};

// Host memory of 256 bytes, a device allocation of 128, a 3-D array of 4 x 3 x 2 elements of
// 4 bytes (rows of 16 bytes, slices of 48) or of 16 x 3 x 2 single bytes.
constexpr std::size_t kHostBytes = 256;
constexpr std::size_t kDeviceBytes = 128;

// One side of a copy. Only the member that fits kind is filled. The host bytes are owned here,
// while device and array are handles from the fake driver, so a Place must not be used after that
// driver is gone.
struct Place {
    Kind kind;
    std::vector<std::uint8_t> host;
    CUdeviceptr device = 0;
    CUarray array = nullptr;

    // Both array kinds give the same memory type; their element size is known to the driver
    // through the array handle.
    CUmemorytype type() const
    {
        switch (kind) {
        case Kind::Host: return CU_MEMORYTYPE_HOST;
        case Kind::Device: return CU_MEMORYTYPE_DEVICE;
        default: return CU_MEMORYTYPE_ARRAY;
        }
    }
};

// A new place of the kind holding the bytes pattern(0), pattern(1), ...
template <typename Pattern>
Place place(FakeCudaDriver& driver, Kind kind, Pattern pattern)
{
    Place p{kind, {}, 0, nullptr};
    std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    if (kind == Kind::Host) {
        p.host.resize(kHostBytes);
        bytes = p.host.data();
        size = kHostBytes;
    } else if (kind == Kind::Device) {
        EXPECT_EQ(cudaw::cuMemAlloc(&p.device, kDeviceBytes), CUDA_SUCCESS);
        // The fake's device addresses point to real host memory, so they can be filled and read
        // through a plain pointer. A real driver's device address could not be used this way.
        bytes = reinterpret_cast<std::uint8_t*>(p.device);
        size = kDeviceBytes;
    } else {
        CUDA_ARRAY3D_DESCRIPTOR descriptor{};
        // Four elements of four one-byte channels or sixteen of one channel: either way a row is
        // 16 bytes, a slice 48 and the array 96.
        const bool wide = kind == Kind::Array;
        descriptor.Width = wide ? 4 : 16;
        descriptor.Height = 3;
        descriptor.Depth = 2;
        descriptor.Format = CU_AD_FORMAT_UNSIGNED_INT8;
        descriptor.NumChannels = wide ? 4 : 1;
        EXPECT_EQ(cudaw::cuArray3DCreate(&p.array, &descriptor), CUDA_SUCCESS);
        // A reference to the fake's own storage, so the fill needs no copy call and the count of
        // recorded copies stays at zero until the test's own copy.
        std::vector<std::uint8_t>& texels = driver.findArray(p.array)->bytes;
        bytes = texels.data();
        size = texels.size();
    }
    for (std::size_t i = 0; i < size; ++i) bytes[i] = pattern(i);
    return p;
}

// Returns a copy of the bytes, so an image taken before a transfer does not change with it.
std::vector<std::uint8_t> bytesOf(FakeCudaDriver& driver, const Place& p)
{
    switch (p.kind) {
    case Kind::Host: return p.host;
    case Kind::Device: {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(p.device);
        return std::vector<std::uint8_t>(bytes, bytes + kDeviceBytes);
    }
    default: return driver.arrayBytes(p.array);
    }
}

// A template because the 2-D and 3-D descriptors share these field names. Slice offsets, slice
// heights and depth exist in the 3-D one alone and are set by runCopy.
template <typename Copy>
void describeSides(Copy& copy, const CopyCase& c, const Place& src, Place& dst)
{
    // Every address field is set whatever the kind, with those that do not apply left empty. The
    // memory type decides which one the driver reads.
    copy.srcMemoryType = src.type();
    copy.srcHost = src.host.data();
    copy.srcDevice = src.device;
    copy.srcArray = src.array;
    copy.srcXInBytes = c.src.x;
    copy.srcY = c.src.y;
    copy.srcPitch = c.src.pitch;
    copy.dstMemoryType = dst.type();
    copy.dstHost = dst.host.data();
    copy.dstDevice = dst.device;
    copy.dstArray = dst.array;
    copy.dstXInBytes = c.dst.x;
    copy.dstY = c.dst.y;
    copy.dstPitch = c.dst.pitch;
    copy.WidthInBytes = c.widthBytes;
    copy.Height = c.height;
}

CUresult runCopy(const CopyCase& c, const Place& src, Place& dst, bool async)
{
    if (c.planar) {
        // The braces zero the fields that are not set, so no stray value reaches the driver.
        CUDA_MEMCPY2D copy{};
        describeSides(copy, c, src, dst);
        // The null stream is CUDA's default stream. The caller compares bytes right after the
        // call, so the fake has to finish Async copies before returning.
        return async ? cudaw::cuMemcpy2DAsync(&copy, nullptr) : cudaw::cuMemcpy2D(&copy);
    }
    CUDA_MEMCPY3D copy{};
    describeSides(copy, c, src, dst);
    copy.srcZ = c.src.z;
    copy.srcHeight = c.src.height;
    copy.dstZ = c.dst.z;
    copy.dstHeight = c.dst.height;
    copy.Depth = c.depth;
    return async ? cudaw::cuMemcpy3DAsync(&copy, nullptr) : cudaw::cuMemcpy3D(&copy);
}

}  // namespace

// Each copy, through the plain and the Async entry, moves exactly the bytes CUDA's layout
// rules name (offsets, pitches and slice heights of host and device memory, an array's own
// rows and slices) and changes nothing else; a copy reaching past its memory is refused and
// changes nothing.
TEST(FakeCudaDriverCopies, MoveTheBytesTheirOffsetsPitchesAndExtentsName)
{
    using K = Kind;
    // The refused cases each go just past one limit. A device row from 97 ends at 129 of 128, and
    // slice 2 of 4 rows of 16 starts at 128. Nine rows of 16 need 144. In an array, 8 + 12 exceeds
    // the 16-byte row, 2 + 2 rows exceed 3, and 1 + 2 slices exceed 2. Offset 4 plus 16 bytes does
    // not fit a pitch of 16, and row 1 plus 3 rows does not fit a slice height of 3.
    const CUresult ok = CUDA_SUCCESS, refused = CUDA_ERROR_INVALID_VALUE;
    // A row starts at (z * height + y) * pitch + x; arrays use pitch 16 and height 3. The array
    // block at {4, 1, 1} starts at (3 + 1) * 16 + 4 = 68, and its next row at 84. Host layout {2,
    // 1, 0, 10, 3} gives 10 + 2 = 12 and, one slice of 30 bytes on, 42; the array offsets {8, 2,
    // 0} give 40 and then 88. With pitch 0 the tight row width is used.
    const CopyCase cases[] = {
        {"host to array, tight", false, K::Host, {0, 0, 0, 0, 0}, K::Array, {0, 0, 0, 0, 0}, 16, 3, 2, ok,
         {{0, 0, 96}}},
        {"host rows of 24 bytes and slices of 4 rows into the array", false, K::Host, {0, 0, 0, 24, 4}, K::Array,
         {0, 0, 0, 0, 0}, 16, 3, 2, ok,
         {{0, 0, 16}, {16, 24, 16}, {32, 48, 16}, {48, 96, 16}, {64, 120, 16}, {80, 144, 16}}},
        {"an array block at an offset to tight host rows", false, K::Array, {4, 1, 1, 0, 0}, K::Host,
         {0, 0, 0, 0, 0}, 8, 2, 1, ok, {{0, 68, 8}, {8, 84, 8}}},
        {"host offsets, pitch and height into an array block at an offset", false, K::Host, {2, 1, 0, 10, 3},
         K::Array, {8, 2, 0, 0, 0}, 8, 1, 2, ok, {{40, 12, 8}, {88, 42, 8}}},
        {"device rows of 20 bytes into the array", false, K::Device, {4, 0, 0, 20, 3}, K::Array, {4, 0, 0, 0, 0}, 12,
         3, 1, ok, {{4, 4, 12}, {20, 24, 12}, {36, 44, 12}}},
        {"the array to device rows of 20 bytes and slices of 3 rows", false, K::Array, {0, 0, 0, 0, 0}, K::Device,
         {0, 0, 0, 20, 3}, 16, 3, 2, ok,
         {{0, 0, 16}, {20, 16, 16}, {40, 32, 16}, {60, 48, 16}, {80, 64, 16}, {100, 80, 16}}},
        {"device to device, both pitched", false, K::Device, {4, 1, 0, 16, 3}, K::Device, {8, 0, 0, 32, 2}, 8, 2, 2,
         ok, {{8, 20, 8}, {40, 36, 8}, {72, 68, 8}, {104, 84, 8}}},
        {"array to array, both at offsets", false, K::Array, {4, 1, 0, 0, 0}, K::Array, {8, 0, 1, 0, 0}, 8, 2, 1, ok,
         {{56, 20, 8}, {72, 36, 8}}},
        {"host to the second device slice", false, K::Host, {0, 0, 0, 0, 0}, K::Device, {0, 1, 1, 16, 4}, 16, 2, 1,
         ok, {{80, 0, 16}, {96, 16, 16}}},
        {"a device row ending at the allocation's end", false, K::Host, {0, 0, 0, 0, 0}, K::Device, {96, 0, 0, 0, 0},
         32, 1, 1, ok, {{96, 0, 32}}},
        {"a device row one byte past the allocation's end", false, K::Host, {0, 0, 0, 0, 0}, K::Device,
         {97, 0, 0, 0, 0}, 32, 1, 1, refused, {}},
        {"a device slice past the allocation's end", false, K::Host, {0, 0, 0, 0, 0}, K::Device, {0, 0, 2, 16, 4}, 16,
         1, 1, refused, {}},
        {"device source rows past the allocation's end", false, K::Device, {0, 0, 0, 16, 0}, K::Host,
         {0, 0, 0, 0, 0}, 16, 9, 1, refused, {}},
        {"past the array's width", false, K::Host, {0, 0, 0, 0, 0}, K::Array, {8, 0, 0, 0, 0}, 12, 1, 1, refused, {}},
        {"past the array's height", false, K::Array, {0, 2, 0, 0, 0}, K::Host, {0, 0, 0, 0, 0}, 16, 2, 1, refused,
         {}},
        {"past the array's depth", false, K::Host, {0, 0, 0, 0, 0}, K::Array, {0, 0, 1, 0, 0}, 16, 3, 2, refused, {}},
        {"an array x between elements", false, K::Host, {0, 0, 0, 0, 0}, K::Array, {2, 0, 0, 0, 0}, 4, 1, 1, refused,
         {}},
        {"a host pitch narrower than its offset row", false, K::Host, {4, 0, 0, 16, 0}, K::Array, {0, 0, 0, 0, 0}, 16,
         2, 1, refused, {}},
        {"a slice height shorter than its offset rows", false, K::Host, {0, 1, 0, 16, 3}, K::Array, {0, 0, 0, 0, 0},
         16, 3, 2, refused, {}},
        {"arrays of different element sizes", false, K::Array, {0, 0, 0, 0, 0}, K::ByteArray, {0, 0, 0, 0, 0}, 16, 3,
         2, refused, {}},
        {"2-D: host rows of 12 bytes into device rows of 32 at an offset", true, K::Host, {4, 0, 0, 12, 0}, K::Device,
         {8, 1, 0, 32, 0}, 6, 3, 1, ok, {{40, 4, 6}, {72, 16, 6}, {104, 28, 6}}},
        {"2-D: an array block to host rows of 20 bytes at an offset", true, K::Array, {4, 1, 0, 0, 0}, K::Host,
         {3, 2, 0, 20, 0}, 8, 2, 1, ok, {{43, 20, 8}, {63, 36, 8}}},
        {"2-D: device rows past the allocation's end", true, K::Device, {0, 7, 0, 16, 0}, K::Host, {0, 0, 0, 0, 0}, 16,
         2, 1, refused, {}},
        {"2-D: rows past the array's height", true, K::Host, {0, 0, 0, 0, 0}, K::Array, {0, 2, 0, 0, 0}, 16, 2, 1,
         refused, {}},
    };
    // 7 is odd, so i * 7 + 1 taken modulo 256 differs for each of the 256 offsets of the largest
    // place. Bytes read from a wrong offset therefore show up.
    const auto source = [](std::size_t i) { return static_cast<std::uint8_t>(i * 7 + 1); };
    // A constant fill for the destination, against which a write outside the named ranges stands
    // out.
    const auto untouched = [](std::size_t) { return std::uint8_t{0xEE}; };
    for (const CopyCase& c : cases)
        for (const bool async : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (async ? ", async" : ""));
            // A new driver for each run, declared before the places that hold its handles. It also
            // starts with no recorded copies, which the count of 1 below relies on.
            FakeCudaDriver driver;
            const Place src = place(driver, c.srcKind, source);
            Place dst = place(driver, c.dstKind, untouched);
            const std::vector<std::uint8_t> before = bytesOf(driver, src);
            // Starts as the destination's fill and then takes the ranges in moved, so one
            // comparison checks both the bytes that must arrive and those that must stay.
            std::vector<std::uint8_t> expected = bytesOf(driver, dst);
            for (const MovedBytes& r : c.moved) std::memcpy(expected.data() + r.to, before.data() + r.from, r.bytes);

            EXPECT_EQ(runCopy(c, src, dst, async), c.result);
            // This holds for refused cases too: a copy is recorded whether or not its arguments
            // pass, and the Async entries record into the same lists.
            EXPECT_EQ((c.planar ? driver.copies2D.size() : driver.copies3D.size()), 1u) << "the copy is recorded";
            EXPECT_EQ(bytesOf(driver, dst), expected);
            EXPECT_EQ(bytesOf(driver, src), before) << "the source changed";
            EXPECT_TRUE(driver.unexpectedCalls.empty());
        }
}
