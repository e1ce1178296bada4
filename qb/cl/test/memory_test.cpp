// Memory objects on the machine's OpenCL device.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "qb/cl/buffer.h"
#include "qb/cl/image_formats.h"
#include "qb/cl/kernel.h"
#include "qb/cl/mapped_buffer.h"
#include "qb/cl/program.h"
#include "qb/cl/testing/device_context.h"
#include "qb/device_objects.h"

using namespace qb::cl;
using qbcl_test::firstLine;
using qbcl_test::thrownText;

namespace {

// Compared with the first line of the exception text, since further lines may follow it.
const char* const kDeviceOnly = "[CommandQueue] Error: Cannot call this on device only memory object.";

// Byte i is i * 31 + seed * 7 + i / 5, cut to 8 bits: with seed 1, byte 10 is 310 + 7 + 2 = 319,
// stored as 63. The i / 5 term keeps the pattern from repeating after 256 bytes, so data from a
// wrong offset is noticed in the 1000-byte buffers as well.
std::vector<unsigned char> pattern(std::size_t n, unsigned seed)
{
    std::vector<unsigned char> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>((i * 31 + seed * 7 + i / 5) & 0xFF);
    return bytes;
}

using MemoryTest = qbcl_test::DeviceTest;

}  // namespace

TEST_F(MemoryTest, BufferRoundTripsThroughTheHostCopy)
{
    MemoryObjectList list;
    Buffer* buffer = createBuffer(list, context.get(), 1000, CL_MEM_READ_WRITE);
    EXPECT_TRUE(buffer->ownsHostCopy);
    EXPECT_FALSE(buffer->isDeviceOnly());
    const std::vector<unsigned char> data = pattern(1000, 1);
    std::memcpy(buffer->hostPtr, data.data(), data.size());
    ASSERT_EQ(queue->enqueueWriteBuffer(buffer, false), CL_SUCCESS);
    // Wiping the host copy between write and read means the bytes compared below can only have
    // come back from the device.
    std::memset(buffer->hostPtr, 0, 1000);
    ASSERT_EQ(queue->enqueueReadBuffer(buffer, false), CL_SUCCESS);
    EXPECT_EQ(std::memcmp(buffer->hostPtr, data.data(), 1000), 0);

    // A range, and a copy to a second buffer.
    std::vector<unsigned char> part(10);
    // Here the flag comes before the range and is true, while the calls that take a pointer first
    // pass false, although both results are compared at once. The flag cannot be carried over
    // unchanged from one form to the other.
    ASSERT_EQ(queue->enqueueReadBuffer(buffer, true, 100, 10, part.data()), CL_SUCCESS);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), data.begin() + 100));
    // This buffer has no host copy, so its contents are fetched into memory of the test's own.
    Buffer* copy = createDeviceOnlyBuffer(list, context.get(), 1000, CL_MEM_READ_WRITE);
    ASSERT_EQ(queue->enqueueCopyBuffer(buffer, copy), CL_SUCCESS);
    std::vector<unsigned char> back(1000);
    ASSERT_EQ(queue->enqueueReadBuffer(copy, back.data(), false), CL_SUCCESS);
    EXPECT_EQ(back, data);

    // Clearing is checked on both kinds of buffer, with and without a host copy. The vector still
    // holds the pattern here, so zeros prove that the device memory was cleared and read.
    ASSERT_EQ(queue->clearBuffer(buffer, false), CL_SUCCESS);
    ASSERT_EQ(queue->enqueueReadBuffer(buffer, back.data(), false), CL_SUCCESS);
    EXPECT_EQ(back, std::vector<unsigned char>(1000, 0));
    ASSERT_EQ(queue->clearBuffer(copy, false), CL_SUCCESS);
    ASSERT_EQ(queue->enqueueReadBuffer(copy, back.data(), false), CL_SUCCESS);
    EXPECT_EQ(back, std::vector<unsigned char>(1000, 0));
}

TEST_F(MemoryTest, TheCallersMemoryIsUploadedWithAQueueAndKept)
{
    MemoryObjectList list;
    std::vector<unsigned char> data = pattern(256, 2);
    // The queue is what makes creation upload the data; the second buffer, made without one, just
    // refers to the same memory. Neither copies the bytes into a host copy of its own, so the
    // vector must stay alive and must not be resized while the buffers use it.
    Buffer* uploaded = createBuffer(list, context.get(), 256, data.data(), queue, CL_MEM_READ_WRITE);
    Buffer* notUploaded = createBuffer(list, context.get(), 256, data.data(), CL_MEM_READ_WRITE);
    EXPECT_FALSE(uploaded->ownsHostCopy);
    EXPECT_EQ(uploaded->hostPtr, data.data());
    std::vector<unsigned char> back(256);
    ASSERT_EQ(queue->enqueueReadBuffer(uploaded, back.data(), false), CL_SUCCESS);
    EXPECT_EQ(back, data);
    EXPECT_EQ(notUploaded->hostPtr, data.data());
    // Destroying the buffer must leave the memory alone, because the vector will free it. The
    // buffer without a queue stays in the list.
    list.destroy(uploaded);
    EXPECT_EQ(data, pattern(256, 2)) << "the caller's memory outlives the buffer";
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(MemoryTest, DeviceOnlyObjectsRefuseHostCopyTransfers)
{
    MemoryObjectList list;
    Buffer* buffer = createDeviceOnlyBuffer(list, context.get(), 64, CL_MEM_READ_WRITE);
    Image2D* image = createDeviceOnlyImage2D(list, context.get(), qb::ImageFormat::RGBA8, 4, 4, CL_MEM_READ_WRITE);
    EXPECT_TRUE(buffer->isDeviceOnly());
    // 4 * 4 pixels of 4 bytes: the size is known even though no host memory stands behind the
    // image.
    EXPECT_EQ(image->size, 64u);
    // These forms are given no pointer and would fall back on the host copy, so they must throw
    // rather than use a null one.
    EXPECT_EQ(firstLine(thrownText([&] { queue->enqueueWriteBuffer(buffer, false); })), kDeviceOnly);
    EXPECT_EQ(firstLine(thrownText([&] { queue->enqueueReadBuffer(buffer, true); })), kDeviceOnly);
    EXPECT_EQ(firstLine(thrownText([&] { queue->enqueueReadImage(image, false); })), kDeviceOnly);
    EXPECT_EQ(firstLine(thrownText([&] { queue->uploadBuffer(buffer, false); })), kDeviceOnly);
    EXPECT_EQ(firstLine(thrownText([&] { queue->synchronize(image, false); })), kDeviceOnly);
    // A device-only buffer given a queue fails at creation and is not listed.
    EXPECT_EQ(firstLine(thrownText([&] { Buffer(context.get(), CL_MEM_READ_WRITE, 16, nullptr, 0, queue, false, true); })),
              kDeviceOnly);
    // The two objects made at the top are still the only ones listed.
    EXPECT_EQ(list.size(), 2u);
}

TEST_F(MemoryTest, ImagesRoundTripOverTheFormatTable)
{
    // Odd sizes, so that rows of one-byte pixels are not multiples of four.
    const std::uint64_t width = 7, height = 5;
    using F = qb::ImageFormat;
    for (F code : {F::RGBA32F, F::R32F, F::RGBA8, F::R8, F::RGBA8I, F::R8I, F::RGBA8UI, F::R8UI, F::RGBA32UI}) {
        SCOPED_TRACE("format code " + std::to_string(static_cast<int>(code)));
        const cl_image_format format = ImageFormats::toCLFormat(code);
        // The lookup key joins channel order and data type with " + ", as in "CL_RGBA +
        // CL_UNORM_INT8", and it has to match exactly, spaces included.
        const std::string name =
            ImageFormats::name(format.image_channel_order) + " + " + ImageFormats::name(format.image_channel_data_type);
        ASSERT_TRUE(context->supportsImage2DFormat(name)) << name;
        MemoryObjectList list;
        Image2D* image = createImage2D(list, context.get(), code, width, height, CL_MEM_READ_WRITE);
        // 35 pixels, so 560 bytes for RGBA32F and 35 for R8, with no padding between rows.
        ASSERT_EQ(image->size, ImageFormats::pixelSize(format) * width * height);
        // Float channels get finite values; the other kinds any bytes.
        std::vector<unsigned char> data = pattern(image->size, static_cast<unsigned>(code));
        if (code == F::RGBA32F || code == F::R32F) {
            auto* floats = reinterpret_cast<float*>(data.data());
            for (std::size_t i = 0; i < image->size / 4; ++i) floats[i] = static_cast<float>(i) * 0.25f - 3.0f;
        }
        std::memcpy(image->hostPtr, data.data(), data.size());
        ASSERT_EQ(queue->enqueueWriteImage(image, false), CL_SUCCESS);

        // The pattern was never placed in this image's host copy. It gets there only through the
        // device: written to the first image, copied across, then read back.
        Image2D* copy = createImage2D(list, context.get(), code, width, height, CL_MEM_READ_WRITE);
        ASSERT_EQ(queue->enqueueCopyImage(image, copy), CL_SUCCESS);
        ASSERT_EQ(queue->enqueueReadImage(copy, false), CL_SUCCESS);
        EXPECT_EQ(std::memcmp(copy->hostPtr, data.data(), data.size()), 0);

        ASSERT_EQ(queue->clearImage(image), CL_SUCCESS);
        ASSERT_EQ(queue->finish(), CL_SUCCESS);
        // Filled with ones so that a byte the read left untouched would not pass for a cleared
        // one.
        std::vector<unsigned char> back(image->size, 1);
        ASSERT_EQ(queue->enqueueReadImage(image, back.data(), false), CL_SUCCESS);
        EXPECT_EQ(back, std::vector<unsigned char>(image->size, 0));
    }
}

TEST_F(MemoryTest, ImagesFromHostMemoryAndTextures)
{
    MemoryObjectList list;
    std::vector<unsigned char> data = pattern(3 * 2 * 4, 9);
    // A queue given at creation uploads the pixels, as it does for buffers, so they can be read
    // back without a separate write.
    Image2D* image = createImage2D(list, context.get(), qb::ImageFormat::RGBA8UI, 3, 2, data.data(), queue,
                                   CL_MEM_READ_WRITE);
    std::vector<unsigned char> back(data.size());
    ASSERT_EQ(queue->enqueueReadImage(image, back.data(), false), CL_SUCCESS);
    EXPECT_EQ(back, data);

    // Sharing asked for on a context without it: an ordinary host-backed image.
    qb::BaseTexture2D texture(qb::ImageFormat::RGBA8, 8, 4);
    // 77 is not the name of a real texture, and this fixture creates no OpenGL context. The number
    // is merely stored, so creating the image must not call OpenGL.
    texture.handle = 77;
    Image2D* fromTexture = createImage2D(list, context.get(), &texture, true, CL_MEM_READ_WRITE);
    EXPECT_FALSE(fromTexture->isGLShared());
    EXPECT_EQ(fromTexture->glObject, 77u);
    EXPECT_EQ(fromTexture->width, 8u);
    EXPECT_EQ(fromTexture->size, 8u * 4 * 4);
    EXPECT_TRUE(fromTexture->ownsHostCopy);

    // The volume has 3 * 2 * 2 = 12 voxels of one byte, so it takes the first 12 of the 24 bytes
    // in data.
    Image3D* volume = createImage3D(list, context.get(), CL_MEM_READ_WRITE, qb::ImageFormat::R8, 3, 2, 2, data.data(),
                                    0, queue, false);
    ASSERT_EQ(volume->size, 3u * 2 * 2);
    std::vector<unsigned char> voxels(volume->size);
    ASSERT_EQ(queue->enqueueReadImage3D(volume, voxels.data()), CL_SUCCESS);
    EXPECT_TRUE(std::equal(voxels.begin(), voxels.end(), data.begin()));

    const auto unknown = static_cast<qb::ImageFormat>(7);
    EXPECT_EQ(firstLine(thrownText([&] { createImage2D(list, context.get(), unknown, 4, 4, CL_MEM_READ_WRITE); })),
              "[ImageFormats] Error: Unknown format.");
    // Image, texture image and volume; the creation that threw must not have added an entry.
    EXPECT_EQ(list.size(), 3u);
}

TEST_F(MemoryTest, MappingGivesTheContents)
{
    MemoryObjectList list;
    std::vector<unsigned char> data = pattern(128, 4);
    Buffer* buffer = createBuffer(list, context.get(), 128, data.data(), queue, CL_MEM_READ_WRITE);
    // The pointer is read as soon as the call returns, so the mapping has to be complete by then.
    ASSERT_EQ(queue->enqueueMapBuffer(buffer, false), CL_SUCCESS);
    ASSERT_NE(buffer->mappedPtr, nullptr);
    EXPECT_EQ(std::memcmp(buffer->mappedPtr, data.data(), 128), 0);
    // The pattern starts with 28, so 0xAB is a real change. A write through the mapping is sure to
    // reach the device only after the unmap, which is why the read comes after it.
    static_cast<unsigned char*>(buffer->mappedPtr)[0] = 0xAB;
    ASSERT_EQ(queue->enqueueUnmap(buffer), CL_SUCCESS);
    EXPECT_EQ(buffer->mappedPtr, nullptr);
    unsigned char first = 0;
    ASSERT_EQ(queue->enqueueReadBuffer(buffer, true, 0, 1, &first), CL_SUCCESS);
    EXPECT_EQ(first, 0xAB);

    Image2D* image = createImage2D(list, context.get(), qb::ImageFormat::R8, 5, 3, CL_MEM_READ_WRITE);
    ASSERT_EQ(queue->enqueueMapImage(image, false), CL_SUCCESS);
    EXPECT_NE(image->mappedPtr, nullptr);
    ASSERT_EQ(queue->enqueueUnmap(image), CL_SUCCESS);
}

TEST_F(MemoryTest, MappedBufferOfTheBestModeIsAHostAllocationWithoutSVM)
{
    // The expectations below hold for a context without shared virtual memory. On a device that
    // has it, the test stops here.
    ASSERT_EQ(context->svmCapabilities, 0u);
    EXPECT_EQ(MappedBuffer::bestMode(context.get()), 0);
    EXPECT_TRUE(MappedBuffer::supportsMode(context.get(), 0));
    for (std::int32_t mode : {1, 2, 3, 4, 5, 6}) EXPECT_FALSE(MappedBuffer::supportsMode(context.get(), mode)) << mode;

    const std::uint64_t alignment = DeviceAlignment(context.get(), 0);
    EXPECT_GE(alignment, 4096u);
    // An alignment of 0 is the answer for a mode that is out of range or that this context does
    // not support.
    EXPECT_EQ(DeviceAlignment(context.get(), -1), 0u);
    EXPECT_EQ(DeviceAlignment(context.get(), 1), 0u);

    MemoryObjectList list;
    // Mode 5 is not supported here, so creation falls back to mode 0 instead of failing. Callers
    // have to read the mode from the object and not rely on the one they asked for.
    MappedBuffer* mapped = createMappedBuffer(list, context.get(), 64 * 4, CL_MEM_READ_WRITE, 5);
    EXPECT_EQ(mapped->mode, 0);
    ASSERT_NE(mapped->handle, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(mapped->allocation) % alignment, 0u);
    auto* values = static_cast<std::int32_t*>(mapped->allocation);
    // The values go straight into the host allocation, without a write through the queue, and must
    // show up in the mapping: element 63 holds 63.
    std::iota(values, values + 64, 0);
    ASSERT_EQ(queue->enqueueMapBuffer(mapped, false), CL_SUCCESS);
    ASSERT_NE(mapped->mappedPtr, nullptr);
    EXPECT_EQ(static_cast<std::int32_t*>(mapped->mappedPtr)[63], 63);
    ASSERT_EQ(queue->enqueueUnmap(mapped), CL_SUCCESS);
    EXPECT_EQ(mapped->mappedPtr, nullptr);

    // Mode 4 on this context: aligned host memory without a handle, nothing to map.
    MappedBuffer* system = createMappedBuffer(list, context.get(), 32, 0, 4);
    EXPECT_EQ(system->handle, nullptr);
    EXPECT_NE(system->allocation, nullptr);
    // Mapping reports success although there is no pointer to use, so the status alone does not
    // tell whether mappedPtr is valid.
    EXPECT_EQ(queue->enqueueMapBuffer(system, false), CL_SUCCESS);
    EXPECT_EQ(system->mappedPtr, nullptr);
}

TEST_F(MemoryTest, DestroyingRemovesOnlyListedObjects)
{
    MemoryObjectList list, other;
    Buffer* a = createBuffer(list, context.get(), 16, CL_MEM_READ_WRITE);
    Buffer* b = createBuffer(other, context.get(), 16, CL_MEM_READ_WRITE);
    // b belongs to the other list, so this call must neither free it nor drop an entry here.
    destroyMemoryObject(list, b);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_TRUE(other.contains(b));
    destroyMemoryObject(list, a);
    EXPECT_EQ(list.size(), 0u);
    // a has been destroyed and serves only as an address to look up; it must not be dereferenced.
    EXPECT_FALSE(list.contains(a));
}
