// Buffers, 2-D and 3-D images and the memory-object list over the recording fake driver.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qb/cu/base.h"
#include "qb/cu/image.h"
#include "qb/cu/memory.h"
#include "qb/cu/stream.h"
#include "qb/cu/testing/cuda_fixture.h"

using namespace qb::cu;
using Lines = std::vector<std::string>;

namespace {

// Creates memory objects through the factory functions or the constructors and compares the calls,
// descriptors and live counts the fake driver recorded with the expected ones. The fixture first
// makes a context and a stream, then clears the call log, so that a test sees only its own calls.
// Objects made through the list belong to it until destroyMemoryObject or the list's own
// destruction ends them. As a member of the derived fixture, the list goes before the base
// fixture's destructor runs. The failure tests arm one driver call or pass refused arguments, then
// expect the live counts back at zero.
class MemoryTest : public cuda_fixture::CudaTest {
protected:
    MemoryTest()
    {
        // The context has to exist before the next line, which makes the stream on the
        // environment's current context.
        firstContext();
        stream = Environment::instance()->currentContext()->createStream(0);
        driver.calls.clear();
    }
    // Borrowed from the context that made it; the fixture does not delete it.
    Stream* stream = nullptr;
    MemoryObjectList list;
};

}  // namespace

// Runs without the fixture, since both functions only turn a format code into numbers. The byte
// count has to agree with the descriptor: code 1 has 4 channels of 4-byte floats, so 16 bytes, and
// code 6 has one 8-bit channel, so 1 byte.
TEST(CudaImageFormats, BytesPerPixelAndArrayDescriptors)
{
    struct Case {
        std::int32_t code;
        std::uint32_t bytes;
        CUarray_format format;
        unsigned int channels;
    };
    const Case known[] = {{1, 16, CU_AD_FORMAT_FLOAT, 4},        {3, 4, CU_AD_FORMAT_FLOAT, 1},
                          {5, 4, CU_AD_FORMAT_UNSIGNED_INT8, 4}, {6, 1, CU_AD_FORMAT_UNSIGNED_INT8, 1},
                          {8, 4, CU_AD_FORMAT_SIGNED_INT8, 4},   {9, 1, CU_AD_FORMAT_SIGNED_INT8, 1},
                          {10, 4, CU_AD_FORMAT_UNSIGNED_INT8, 4}, {11, 1, CU_AD_FORMAT_UNSIGNED_INT8, 1}};
    for (const Case& c : known) {
        EXPECT_EQ(bytesPerPixel(c.code), c.bytes) << c.code;
        const CUDA_ARRAY_DESCRIPTOR d = arrayDescriptor(c.code, 640, 480);
        EXPECT_EQ(d.Width, 640u);
        EXPECT_EQ(d.Height, 480u);
        EXPECT_EQ(d.Format, c.format) << c.code;
        EXPECT_EQ(d.NumChannels, c.channels) << c.code;
    }
    // These are the codes from 0 to 12 that the table above leaves out, so the gaps between known
    // codes are tried as well as both ends.
    for (std::int32_t unknown : {0, 2, 4, 7, 12}) {
        try {
            bytesPerPixel(unknown);
            // ADD_FAILURE records the failure and goes on, so the remaining codes are still tried.
            ADD_FAILURE() << unknown;
        } catch (const qb::Exception& e) {
            // rfind with position 0 can match only at the start, which makes this a prefix test;
            // what follows the prefix in the message is left open.
            EXPECT_EQ(std::string(e.what()).rfind("[ImageFormats] Error: Unknown format.", 0), 0u);
        }
        EXPECT_THROW(arrayDescriptor(unknown, 1, 1), qb::Exception);
    }
}

TEST_F(MemoryTest, BufferCreationFormsAsRecordedCalls)
{
    std::uint8_t caller[32];
    for (int i = 0; i < 32; ++i) caller[i] = std::uint8_t(i);
    struct Case {
        const char* name;
        // Creation is deferred to the loop so that the log can be cleared right before it. The
        // lambdas capture by reference, which holds because they run while this function's locals
        // are alive.
        std::function<Buffer*()> create;
        Lines calls;
        // False for caller data and also for a device-only buffer, which has no host side to own.
        bool ownsHost;
        bool deviceOnly;
    };
    // Caller bytes are uploaded only when a stream comes with them. In the last row the 0 after
    // the size is the GL name: with no name to share, the buffer falls back to its own allocation
    // and host copy, and the stream alone causes no upload.
    const Case cases[] = {
        {"own host copy", [&] { return createBuffer(&list, 32); }, {"cuMemAlloc"}, true, false},
        {"caller data, no stream: nothing uploaded", [&] { return createBuffer(&list, 32, caller); }, {"cuMemAlloc"},
         false, false},
        {"caller data with a stream: uploaded", [&] { return createBuffer(&list, 32, caller, stream); },
         {"cuMemAlloc", "cuMemcpyHtoD"}, false, false},
        {"device-only", [&] { return createDeviceOnlyBuffer(&list, 32); }, {"cuMemAlloc"}, false, true},
        {"interop asked without a GL name", [&] { return createBuffer(&list, 32, 0, stream, true, 0); },
         {"cuMemAlloc"}, true, false},
    };
    for (const Case& c : cases) {
        driver.calls.clear();
        Buffer* buffer = c.create();
        EXPECT_EQ(driver.callNames(), c.calls) << c.name;
        // Each row expects cuMemAlloc first, so entry 0 holds the allocated size. at() throws if
        // nothing was recorded, where [] would be undefined.
        EXPECT_EQ(driver.calls.at(0).bytes, 32u) << c.name;
        EXPECT_EQ(buffer->size, 32u) << c.name;
        EXPECT_EQ(buffer->ownsHostData, c.ownsHost) << c.name;
        EXPECT_EQ(buffer->deviceOnly(), c.deviceOnly) << c.name;
        EXPECT_FALSE(buffer->interop) << c.name;
        // The handles are the address of the field and not the device pointer itself, because
        // kernel arguments are passed as pointers to their values.
        EXPECT_EQ(buffer->readHandle(), &buffer->devicePointer);
        EXPECT_EQ(buffer->writeHandle(), &buffer->devicePointer);
    }
    // No row destroys its buffer, so the five add up here and are freed with the list.
    EXPECT_EQ(list.size(), 5u);
}

TEST_F(MemoryTest, UploadedCallerDataReachesTheDeviceAndIsNeverFreed)
{
    std::vector<std::uint8_t> caller(16, 0x5A);
    Buffer* buffer = createBuffer(&list, 16, caller.data(), stream);
    // The fake driver's device pointers are addresses in host memory, which is why the cast result
    // can be read directly. A real device pointer could not be read this way.
    const auto* device = reinterpret_cast<const std::uint8_t*>(buffer->devicePointer);
    EXPECT_EQ(std::vector<std::uint8_t>(device, device + 16), caller);
    // This takes the buffer off the list and ends it, so the pointer must not be used afterwards.
    destroyMemoryObject(&list, buffer);
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(driver.liveAllocations(), 0u);
    EXPECT_EQ(caller, std::vector<std::uint8_t>(16, 0x5A)) << "the caller's bytes are left alone";
}

TEST_F(MemoryTest, ImageCreationFormsAsRecordedCalls)
{
    Image2D* rgba = createImage2D(&list, 5, 640, 480);
    // 640 x 480 pixels at 4 bytes make 1228800; the same size in code 1, at 16 bytes a pixel,
    // makes 4915200.
    EXPECT_EQ(rgba->size, 1228800u);
    EXPECT_EQ(createImage2D(&list, 1, 640, 480)->size, 4915200u);
    // The array has to come first because both views are created on it. Without caller data there
    // is no copy call.
    EXPECT_EQ(driver.callNames(), (Lines{"cuArray3DCreate", "cuSurfObjectCreate", "cuTexObjectCreate", "cuArray3DCreate",
                                         "cuSurfObjectCreate", "cuTexObjectCreate"}));
    // An ASSERT, because the lines below index into the vector and must not run if it is too
    // short.
    ASSERT_EQ(driver.surfaceResources.size(), 2u);
    EXPECT_EQ(driver.surfaceResources[0].resType, CU_RESOURCE_TYPE_ARRAY);
    EXPECT_EQ(driver.surfaceResources[0].res.array.hArray, rgba->array);
    const CUDA_TEXTURE_DESC& texture = driver.textureDescriptions[0];
    for (CUaddress_mode mode : texture.addressMode) EXPECT_EQ(mode, CU_TR_ADDRESS_MODE_CLAMP);
    EXPECT_EQ(texture.filterMode, CU_TR_FILTER_MODE_POINT);
    // Code 5 has the same array descriptor as code 10, and this flag tells their textures apart.
    // Without the integer flag an 8-bit texel of 255 is read as 1.0, with it as 255.
    EXPECT_EQ(texture.flags, 0u);
    EXPECT_EQ(rgba->readHandle(), &rgba->textureObject);
    EXPECT_EQ(rgba->writeHandle(), &rgba->surfaceObject);
    EXPECT_NE(rgba->textureObject, rgba->surfaceObject);
    EXPECT_TRUE(rgba->ownsHostData);

    // Integer reads only for the unsigned integer codes, and never through constructor B.
    struct Case {
        const char* name;
        std::int32_t format;
        bool viaB;
        unsigned int flags;
    };
    const Case cases[] = {{"code 10", 10, false, CU_TRSF_READ_AS_INTEGER},
                          {"code 11", 11, false, CU_TRSF_READ_AS_INTEGER},
                          {"code 8", 8, false, 0},
                          {"code 9", 9, false, 0},
                          {"code 10 through constructor B", 10, true, 0}};
    for (const Case& c : cases) {
        // Clearing first makes entry 0 the description of this row's image, and the size check
        // below shows that exactly one was made.
        driver.textureDescriptions.clear();
        // This row calls the constructor directly and hands the object to the list, which then
        // owns it like the images made by createImage2D.
        if (c.viaB)
            list.add(std::make_unique<Image2D>(c.format, 4, 4, nullptr, 0, nullptr, 0, false));
        else
            createImage2D(&list, c.format, 4, 4);
        ASSERT_EQ(driver.textureDescriptions.size(), 1u) << c.name;
        EXPECT_EQ(driver.textureDescriptions[0].flags, c.flags) << c.name;
    }
}

TEST_F(MemoryTest, ImagesFromTexturesAndCallerData)
{
    qb::BaseTexture2D texture(qb::ImageFormat::R32F, 8, 2);
    std::vector<float> pixels(16, 2.5f);
    Image2D* image = createImage2D(&list, texture, pixels.data(), stream, false, 0);
    // Format and size come from the texture description: R32F maps to code 3, and 8 x 2 pixels of
    // 4 bytes give 64. Only the pixels come from the caller.
    EXPECT_EQ(image->format, 3);
    EXPECT_EQ(image->width, 8u);
    EXPECT_EQ(image->size, 64u);
    // Interop is off, so the image has its own array; the upload comes last, once the array and
    // both views exist.
    EXPECT_EQ(driver.callNames(), (Lines{"cuArray3DCreate", "cuSurfObjectCreate", "cuTexObjectCreate", "cuMemcpy2D"}));
    EXPECT_EQ(driver.arrayDescriptors.back().Format, CU_AD_FORMAT_FLOAT);
    std::vector<float> back(16);
    std::memcpy(back.data(), driver.arrayBytes(image->array).data(), 64);
    EXPECT_EQ(back, pixels);
    EXPECT_FALSE(image->ownsHostData);
}

// Every image gets a surface object, which the driver makes only on arrays with load/store
// access: own arrays ask for it, and so does the registration of a shared texture, whatever
// the caller's flags.
TEST_F(MemoryTest, ImagesAreMadeWithSurfaceLoadStoreAccess)
{
    createImage2D(&list, 5, 4, 4);
    // Guards the index on the next line.
    ASSERT_EQ(driver.arrayFlags.size(), 1u);
    EXPECT_EQ(driver.arrayFlags[0], static_cast<unsigned int>(CUDA_ARRAY3D_SURFACE_LDST));

    CUDA_ARRAY_DESCRIPTOR rgba32f{};
    rgba32f.Width = 4;
    rgba32f.Height = 2;
    rgba32f.Format = CU_AD_FORMAT_FLOAT;
    rgba32f.NumChannels = 4;
    // The fake must know texture 7 before it can be registered. The descriptor, four float
    // channels at 4 x 2, matches the format code 1 and the size passed to createImage2D below.
    driver.setGLTexture(7, rgba32f);
    const unsigned int writeDiscard = 0x02;
    Image2D* shared = createImage2D(&list, 1, 4, 2, 7, stream, true, static_cast<std::int32_t>(writeDiscard));
    ASSERT_EQ(driver.imageRegisterFlags.size(), 1u);
    // The caller's flag has to survive next to the added one: 0x02 | 0x04 gives 0x06.
    EXPECT_EQ(driver.imageRegisterFlags[0], writeDiscard | CU_GRAPHICS_REGISTER_FLAGS_SURFACE_LDST);
    EXPECT_TRUE(shared->interop);
    EXPECT_NE(shared->surfaceObject, 0u);
    // OpenGL may not touch a resource while CUDA has it mapped, so creation has to leave the
    // texture unmapped.
    EXPECT_FALSE(shared->mapped);
    destroyMemoryObject(&list, shared);
    EXPECT_EQ(driver.liveResources(), 0u);
}

// A 3-D image of its own: one array of the format, size and depth with load/store access, the
// two views on it (clamped on all three axes, point sampled, element reads), no host copy;
// its destruction destroys the array.
TEST_F(MemoryTest, AThreeDImageIsAnArrayWithItsViewsAndNoHostCopy)
{
    // In order, the arguments are the registration flags, format code, width, height, depth, GL
    // texture name, stream and interop. Flags and name stay 0 for an image with its own array.
    auto image = std::make_unique<Image3D>(0, 3, 6, 4, 2, 0, stream, false);
    EXPECT_EQ(driver.callNames(), (Lines{"cuArray3DCreate", "cuSurfObjectCreate", "cuTexObjectCreate"}));
    ASSERT_EQ(driver.arrayDescriptors.size(), 1u);
    EXPECT_EQ(driver.arrayDescriptors[0].Width, 6u);
    EXPECT_EQ(driver.arrayDescriptors[0].Height, 4u);
    // The depth is recorded apart from the descriptor, because CUDA_ARRAY_DESCRIPTOR has only
    // width and height.
    EXPECT_EQ(driver.arrayDepths[0], 2u);
    EXPECT_EQ(driver.arrayDescriptors[0].Format, CU_AD_FORMAT_FLOAT);
    EXPECT_EQ(driver.arrayDescriptors[0].NumChannels, 1u);
    EXPECT_EQ(driver.arrayFlags[0], static_cast<unsigned int>(CUDA_ARRAY3D_SURFACE_LDST));
    EXPECT_EQ(driver.surfaceResources.at(0).res.array.hArray, image->array);
    const CUDA_TEXTURE_DESC& texture = driver.textureDescriptions.at(0);
    for (CUaddress_mode mode : texture.addressMode) EXPECT_EQ(mode, CU_TR_ADDRESS_MODE_CLAMP);
    EXPECT_EQ(texture.filterMode, CU_TR_FILTER_MODE_POINT);
    EXPECT_EQ(texture.flags, 0u);
    // Bytes per pixel times width, height and depth: 4 x 6 x 4 x 2 = 192.
    EXPECT_EQ(image->size, 4u * 6 * 4 * 2);
    EXPECT_EQ(image->depth, 2u);
    EXPECT_EQ(image->readHandle(), &image->textureObject);
    EXPECT_EQ(image->writeHandle(), &image->surfaceObject);
    EXPECT_TRUE(image->deviceOnly());
    EXPECT_FALSE(image->interop);

    EXPECT_EQ(driver.liveArrays(), 1u);
    driver.calls.clear();
    // The image is held by this pointer and not by the list, so reset() runs its destructor at
    // once, and the cleared log shows only what that does.
    image.reset();
    EXPECT_EQ(driver.callNames(), Lines{"cuArrayDestroy"});
    EXPECT_EQ(driver.liveArrays(), 0u);
}

// Over a GL 3-D texture: registered as one with load/store access added to the caller's
// flags, mapped on the stream for its array and the views, unmapped; destruction
// unregisters it and leaves the texture's array to OpenGL.
TEST_F(MemoryTest, AThreeDImageOverATextureIsRegisteredAsAThreeDTextureAndUnregistered)
{
    CUDA_ARRAY_DESCRIPTOR r32f{};
    r32f.Width = 8;
    r32f.Height = 4;
    r32f.Format = CU_AD_FORMAT_FLOAT;
    r32f.NumChannels = 1;
    // The last argument is the depth of the texture; the calls for 2-D textures leave it out.
    driver.setGLTexture(9, r32f, 3);
    const unsigned int writeDiscard = 0x02;
    auto image = std::make_unique<Image3D>(static_cast<std::int32_t>(writeDiscard), 3, 8, 4, 3, 9, stream, true);
    EXPECT_EQ(driver.callNames(),
              (Lines{"cuGraphicsGLRegisterImage", "cuGraphicsMapResources", "cuGraphicsSubResourceGetMappedArray",
                     "cuSurfObjectCreate", "cuTexObjectCreate", "cuGraphicsUnmapResources"}));
    // Both calls must go to the caller's stream, since mapping and unmapping are ordered only
    // against work on the stream they are given.
    for (const auto& call : driver.calls) {
        if (call.name == "cuGraphicsMapResources" || call.name == "cuGraphicsUnmapResources") {
            EXPECT_EQ(call.stream, stream->handle()) << call.name;
        }
    }
    // No GL header is included here, so the texture target is written out as a number.
    const unsigned int kGLTexture3D = 0x806F;
    EXPECT_EQ(driver.imageRegisterTargets, std::vector<unsigned int>{kGLTexture3D});
    EXPECT_EQ(driver.imageRegisterFlags, std::vector<unsigned int>{writeDiscard | CU_GRAPHICS_REGISTER_FLAGS_SURFACE_LDST});
    EXPECT_TRUE(image->interop);
    EXPECT_FALSE(image->mapped);
    // The image must have taken the texture's own array, which has the 3 slices set above.
    EXPECT_EQ(driver.findArray(image->array)->depth, 3u);
    EXPECT_EQ(driver.surfaceResources.at(0).res.array.hArray, image->array);

    driver.calls.clear();
    image.reset();
    EXPECT_EQ(driver.callNames(), Lines{"cuGraphicsUnregisterResource"});
    EXPECT_EQ(driver.liveResources(), 0u);
}

// Each row stops construction at a different step, so a different set of resources has been taken
// by then: an array, or a registration that may already have been mapped.
TEST_F(MemoryTest, AFailedThreeDImageFreesWhatItTook)
{
    CUDA_ARRAY_DESCRIPTOR r32f{};
    r32f.Width = 2;
    r32f.Height = 2;
    r32f.Format = CU_AD_FORMAT_FLOAT;
    r32f.NumChannels = 1;
    driver.setGLTexture(9, r32f, 2);
    struct Case {
        const char* name;
        const char* failing;
        // 0 gives the image its own array; any other name also turns interop on in the loop below.
        std::uint32_t glTexture;
    };
    const Case cases[] = {
        {"surface on its own array", "cuSurfObjectCreate", 0},
        {"texture on its own array", "cuTexObjectCreate", 0},
        {"mapping a registered texture", "cuGraphicsMapResources", 9},
        {"texture on a registered texture", "cuTexObjectCreate", 9},
    };
    for (const Case& c : cases) {
        driver.failCall(c.failing, CUDA_ERROR_OUT_OF_MEMORY);
        try {
            // After the throw there is no object left for the test to destroy, so the live counts
            // below show whether the constructor itself gave back what it had taken.
            Image3D image(0, 3, 2, 2, 2, c.glTexture, stream, c.glTexture != 0);
            ADD_FAILURE() << c.name << ": made";
        } catch (const CUException& e) {
            EXPECT_EQ(std::string(e.what()).rfind("CUDA error: [CUDA_ERROR_OUT_OF_MEMORY]", 0), 0u) << c.name;
        }
        EXPECT_EQ(driver.liveArrays(), 0u) << c.name;
        EXPECT_EQ(driver.liveResources(), 0u) << c.name;
    }
}

TEST_F(MemoryTest, TheListDeletesInCreationOrderAndLeavesStrangersAlone)
{
    // This hides the fixture's list. It is on the heap so that the delete below, and the calls it
    // causes, happen at a chosen point.
    auto* list = new MemoryObjectList();
    Buffer* first = createBuffer(list, 8);
    Image2D* second = createImage2D(list, 6, 2, 2);
    Buffer* third = createBuffer(list, 8);
    // Never added to the list, and on the stack, so deleting it would be undefined. Its device
    // pointer, still set after the call, shows that it was left alone; its own destructor frees it
    // at the end of the test.
    Buffer stranger(8, nullptr, 0, nullptr, 0, false);
    destroyMemoryObject(list, &stranger);
    EXPECT_EQ(list->size(), 3u);
    EXPECT_NE(stranger.devicePointer, 0u);
    // Saved now because the buffers are gone once the list is deleted.
    const CUdeviceptr firstPointer = first->devicePointer;
    const CUdeviceptr thirdPointer = third->devicePointer;
    (void)second;
    driver.calls.clear();
    delete list;
    // The image sits between two buffers, so deleting by type would give another order. The two
    // cuMemFree calls look alike by name, so their pointers tell them apart.
    ASSERT_EQ(driver.callNames(), (Lines{"cuMemFree", "cuArrayDestroy", "cuMemFree"}));
    EXPECT_EQ(driver.calls[0].device, firstPointer);
    EXPECT_EQ(driver.calls[2].device, thirdPointer);
}

TEST_F(MemoryTest, AFailedConstructionFreesWhatItTook)
{
    struct Case {
        const char* name;
        // Null arms no driver failure; the constructor then has to refuse the arguments by itself.
        const char* failing;
        std::function<void()> create;
    };
    std::uint8_t host[16] = {};
    // The upload rows fail last, when the allocation, or the array and both views, already exist
    // and have to be undone.
    const Case cases[] = {
        {"buffer upload", "cuMemcpyHtoD", [&] { createBuffer(&list, 16, host, stream); }},
        {"device-only buffer given a stream", nullptr,
         [&] { list.add(std::make_unique<Buffer>(0, 16, nullptr, 0, stream, false, true)); }},
        {"image surface", "cuSurfObjectCreate", [&] { createImage2D(&list, 5, 2, 2); }},
        {"image texture", "cuTexObjectCreate", [&] { createImage2D(&list, 5, 2, 2); }},
        {"image upload", "cuMemcpy2D", [&] { createImage2D(&list, 5, 2, 2, host, stream); }},
    };
    for (const Case& c : cases) {
        if (c.failing) driver.failCall(c.failing, CUDA_ERROR_OUT_OF_MEMORY);
        // EXPECT_THROW accepts derived types too, so one check covers driver failures and refused
        // arguments.
        EXPECT_THROW(c.create(), qb::Exception) << c.name;
        EXPECT_EQ(driver.liveAllocations(), 0u) << c.name;
        EXPECT_EQ(driver.liveArrays(), 0u) << c.name;
        // An object that failed to construct must not stay on the list, which would otherwise
        // destroy it later.
        EXPECT_EQ(list.size(), 0u) << c.name;
    }
}

TEST_F(MemoryTest, SharedBuffersRegisterMapForTheirPointerAndUnregister)
{
    driver.setGLBufferBytes(3, 128);
    std::vector<std::uint8_t> host(128, 0x11);
    // The size is passed as 0, as it is taken from the GL buffer: 128 bytes, as set above.
    Buffer* shared = createBuffer(&list, 0, 3, host.data(), stream, true, 0);
    // There are two rounds of mapping: the first finds the pointer and the size, the second does
    // the upload. The pointer is asked for again because it may change with each mapping.
    EXPECT_EQ(driver.callNames(),
              (Lines{"cuGraphicsGLRegisterBuffer", "cuGraphicsMapResources", "cuGraphicsResourceGetMappedPointer",
                     "cuGraphicsUnmapResources", "cuGraphicsMapResources", "cuGraphicsResourceGetMappedPointer",
                     "cuMemcpyHtoD", "cuGraphicsUnmapResources"}));
    EXPECT_EQ(shared->size, 128u);
    EXPECT_FALSE(shared->mapped);
    const auto* device = reinterpret_cast<const std::uint8_t*>(shared->devicePointer);
    EXPECT_EQ(std::vector<std::uint8_t>(device, device + 128), host);
    driver.calls.clear();
    destroyMemoryObject(&list, shared);
    EXPECT_EQ(driver.callNames(), Lines{"cuGraphicsUnregisterResource"});
    EXPECT_EQ(driver.liveResources(), 0u);

    // A registration whose mapping fails is unregistered again.
    driver.failCall("cuGraphicsResourceGetMappedPointer", CUDA_ERROR_MAP_FAILED);
    // By the time the pointer is asked for, the buffer is registered and mapped, so the
    // constructor has a live registration to undo before the exception leaves it.
    EXPECT_THROW(createBuffer(&list, 0, 3, stream, true, 0), CUException);
    EXPECT_EQ(driver.liveResources(), 0u);
}
