/*
 * Creates two- and three-dimensional images that kernels reach through a surface object for
 * writing and a texture object for reading. The storage is either a CUDA array made here or, with
 * interop, the array of a registered GL texture. Each constructor sets the size, then runs its
 * construct steps under constructOrRelease, so a failed step gives back what the earlier ones
 * took. The create functions funnel into the Image2D constructor and hand the result to a
 * MemoryObjectList, whose pointer they return.
 */
#include "qb/cu/image.h"

#include <GL/glew.h>

#include <algorithm>

#include "construction.h"
#include "qb/cu/base.h"
#include "qb/cu/stream.h"
#include "qb/exception.h"

namespace qb {
namespace cu {

namespace {

// One pixel format: bytesPerPixel is channels times the element size, for example 4 floats of 4
// bytes make 16.
struct FormatRow {
    std::int32_t code;
    std::uint32_t bytesPerPixel;
    CUarray_format arrayFormat;
    unsigned int channels;
};

// Codes 5 and 10, and likewise 6 and 11, have the same layout and differ only in how
// readsAsInteger lets a kernel read them.
const FormatRow kFormats[] = {
    {1, 16, CU_AD_FORMAT_FLOAT, 4},        {3, 4, CU_AD_FORMAT_FLOAT, 1},
    {5, 4, CU_AD_FORMAT_UNSIGNED_INT8, 4}, {6, 1, CU_AD_FORMAT_UNSIGNED_INT8, 1},
    {8, 4, CU_AD_FORMAT_SIGNED_INT8, 4},   {9, 1, CU_AD_FORMAT_SIGNED_INT8, 1},
    {10, 4, CU_AD_FORMAT_UNSIGNED_INT8, 4}, {11, 1, CU_AD_FORMAT_UNSIGNED_INT8, 1},
};

// Throws for a code without a row, so every size and descriptor built from a format also checks
// it.
const FormatRow& formatRow(std::int32_t format)
{
    for (const FormatRow& row : kFormats)
        if (row.code == format) return row;
    throw qb::Exception("[ImageFormats] Error: Unknown format.", __FILE__, __LINE__);
}

// Formats whose texels a kernel reads as integers.
bool readsAsInteger(std::int32_t format) { return format == 10 || format == 11; }

// The image's surface object for writing and texture object for reading over its array.
void createViews(ArrayImage& image, bool integerReads)
{
    CUDA_RESOURCE_DESC resource{};
    resource.resType = CU_RESOURCE_TYPE_ARRAY;
    resource.res.array.hArray = image.array;
    QB_CU_CHECK(cudaw::cuSurfObjectCreate(&image.surfaceObject, &resource));
    CUDA_TEXTURE_DESC description{};
    // Coordinates beyond the edge read the nearest edge texel, and point filtering returns single
    // texels without blending them.
    std::fill(std::begin(description.addressMode), std::end(description.addressMode), CU_TR_ADDRESS_MODE_CLAMP);
    description.filterMode = CU_TR_FILTER_MODE_POINT;
    // Without the flag 8-bit texels reach the kernel as normalized floats, so an unsigned 255
    // reads as 1.0; with it the kernel gets 255. Float formats are unaffected.
    description.flags = integerReads ? CU_TRSF_READ_AS_INTEGER : 0;
    QB_CU_CHECK(cudaw::cuTexObjectCreate(&image.textureObject, &resource, &description, nullptr));
}

// The image's GL texture of the target registered, mapped for its array and the views over
// it, and unmapped again.
void registerTexture(ArrayImage& image, GLenum target, Stream* stream)
{
    // the views include a surface object, which needs load/store access to the array
    const auto flags = static_cast<unsigned int>(image.registerFlags) | CU_GRAPHICS_REGISTER_FLAGS_SURFACE_LDST;
    QB_CU_CHECK(cudaw::cuGraphicsGLRegisterImage(&image.graphicsResource, image.glObject, target, flags));
    QB_CU_CHECK(cudaw::cuGraphicsMapResources(1, &image.graphicsResource, streamHandle(stream)));
    // The array can be asked for only while the resource is mapped, so this and the views sit
    // between map and unmap. The zeros choose the first layer and mip level 0.
    QB_CU_CHECK(cudaw::cuGraphicsSubResourceGetMappedArray(&image.array, image.graphicsResource, 0, 0));
    createViews(image, false);
    QB_CU_CHECK(cudaw::cuGraphicsUnmapResources(1, &image.graphicsResource, streamHandle(stream)));
}

// An array of the format and size (depth 0: two-dimensional) with surface load/store access.
void createArray(Memory& image, std::int32_t format, std::uint64_t width, std::uint64_t height, std::uint64_t depth)
{
    // The two-dimensional descriptor supplies the element type and channel count, which keeps the
    // format table the only source of both.
    const CUDA_ARRAY_DESCRIPTOR plain = arrayDescriptor(format, width, height);
    CUDA_ARRAY3D_DESCRIPTOR descriptor{};
    descriptor.Width = plain.Width;
    descriptor.Height = plain.Height;
    descriptor.Depth = depth;
    descriptor.Format = plain.Format;
    descriptor.NumChannels = plain.NumChannels;
    // Without this flag no surface object could be created over the array.
    descriptor.Flags = CUDA_ARRAY3D_SURFACE_LDST;
    QB_CU_CHECK(cudaw::cuArray3DCreate(&image.array, &descriptor));
}

// The registration or the array; the surface and texture objects go with the context.
void releaseArray(Memory& image) noexcept
{
    // With interop the array belongs to the GL texture, so only the registration is given back;
    // otherwise the array itself is destroyed. Clearing the handle makes a second call do nothing.
    if (image.interop && image.graphicsResource) {
        QB_CU_RELEASE(cudaw::cuGraphicsUnregisterResource(image.graphicsResource));
        image.graphicsResource = nullptr;
    } else if (!image.interop && image.array) {
        QB_CU_RELEASE(cudaw::cuArrayDestroy(image.array));
        image.array = nullptr;
    }
}

}  // namespace

std::uint32_t bytesPerPixel(std::int32_t format) { return formatRow(format).bytesPerPixel; }

CUDA_ARRAY_DESCRIPTOR arrayDescriptor(std::int32_t format, std::uint64_t width, std::uint64_t height)
{
    const FormatRow& row = formatRow(format);
    CUDA_ARRAY_DESCRIPTOR descriptor{};
    descriptor.Width = width;
    descriptor.Height = height;
    descriptor.Format = row.arrayFormat;
    descriptor.NumChannels = row.channels;
    return descriptor;
}

ArrayImage::ArrayImage(void* host, std::uint32_t glTexture, std::int32_t flags, bool interopRequested,
                       std::int32_t formatCode, std::uint64_t w, std::uint64_t h)
    : Memory(host, glTexture, flags, interopRequested), format(formatCode), width(w), height(h)
{
}

Image2D::Image2D(std::int32_t flags, std::int32_t formatCode, std::uint64_t w, std::uint64_t h, void* host,
                 std::uint32_t glTexture, Stream* stream, bool interopRequested, bool deviceOnlyRequested)
    : ArrayImage(host, glTexture, flags, interopRequested, formatCode, w, h)
{
    // The product is 64 bits wide: format 1 at 1024 x 1024 gives 16 * 1048576 = 16777216 bytes. An
    // unknown format throws here, before anything has been taken.
    size = bytesPerPixel(format) * width * height;
    // The destructor does not run for an object whose constructor throws, so the release has to be
    // passed in here.
    constructOrRelease([&] { construct(stream, deviceOnlyRequested, readsAsInteger(format)); },
                       [&] { releaseDevice(); });
}

Image2D::Image2D(std::int32_t formatCode, std::uint64_t w, std::uint64_t h, void* host, std::uint32_t glTexture,
                 Stream* stream, std::int32_t flags, bool interopRequested)
    : ArrayImage(host, glTexture, flags, interopRequested, formatCode, w, h)
{
    size = bytesPerPixel(format) * width * height;
    // Unlike the other constructor, this one always reads 8-bit texels as normalized floats and
    // always wants a host side.
    constructOrRelease([&] { construct(stream, false, false); }, [&] { releaseDevice(); });
}

void Image2D::construct(Stream* stream, bool deviceOnlyRequested, bool integerReads)
{
    if (interop) {
        registerTexture(*this, GL_TEXTURE_2D, stream);
        // The caller's pixels go into the GL texture, which the device may write only while it is
        // mapped.
        if (stream && hostData) {
            QB_CU_CHECK(stream->mapImage(this));
            QB_CU_CHECK(stream->writeImage(this, false));
            QB_CU_CHECK(stream->unmap(this));
        }
        return;
    }
    createArray(*this, format, width, height, 0);
    createViews(*this, integerReads);
    // Without host memory a copy of its own is allocated and nothing is uploaded, as its content
    // is not set yet. Given host memory is uploaded at once if there is a stream; without one the
    // array stays unfilled until the first write.
    if (!hostData && !deviceOnlyRequested) {
        allocateHostCopy();
    } else if (stream) {
        QB_CU_CHECK(stream->writeImage(this, false));
    }
}

Image2D::~Image2D() { releaseDevice(); }

void Image2D::releaseDevice() noexcept
{
    // The host copy goes last and only if it was allocated here; memory passed in by the caller is
    // left to the caller.
    releaseArray(*this);
    freeHostCopy();
}

Image3D::Image3D(std::int32_t flags, std::int32_t formatCode, std::uint64_t w, std::uint64_t h, std::uint64_t d,
                 std::uint32_t glTexture, Stream* stream, bool interopRequested)
    : ArrayImage(nullptr, glTexture, flags, interopRequested, formatCode, w, h), depth(d)
{
    // Format 3 at 64 x 32 x 16 gives 4 * 32768 = 131072 bytes.
    size = bytesPerPixel(format) * width * height * depth;
    // A volume never has a host copy, so releasing the array is enough; Stream::writeImage takes
    // the host memory with each call instead.
    constructOrRelease([&] { construct(stream); }, [&] { releaseArray(*this); });
}

void Image3D::construct(Stream* stream)
{
    if (interop) return registerTexture(*this, GL_TEXTURE_3D, stream);
    createArray(*this, format, width, height, depth);
    createViews(*this, false);
}

Image3D::~Image3D() { releaseArray(*this); }

Image2D* createImage2D(MemoryObjectList* list, std::int32_t format, std::uint64_t width, std::uint64_t height,
                       std::uint32_t glTexture, Stream* stream, bool interop, std::int32_t flags)
{
    return createImage2D(list, format, width, height, glTexture, nullptr, stream, interop, flags);
}

Image2D* createImage2D(MemoryObjectList* list, std::int32_t format, std::uint64_t width, std::uint64_t height,
                       std::uint32_t glTexture, void* host, Stream* stream, bool interop, std::int32_t flags)
{
    // The image is complete before the list sees it, so a throwing constructor leaves the list
    // unchanged.
    return list->add(std::make_unique<Image2D>(flags, format, width, height, host, glTexture, stream, interop, false));
}

Image2D* createDeviceOnlyImage2D(MemoryObjectList* list, std::int32_t format, std::uint64_t width,
                                 std::uint64_t height)
{
    // The stream must stay null: with one, construct would go on to upload from a host copy that
    // does not exist.
    return list->add(std::make_unique<Image2D>(0, format, width, height, nullptr, 0, nullptr, false, true));
}

Image2D* createImage2D(MemoryObjectList* list, std::int32_t format, std::uint64_t width, std::uint64_t height)
{
    // Null for both ends in an image with its own host copy and no first upload.
    return createImage2D(list, format, width, height, nullptr, nullptr);
}

Image2D* createImage2D(MemoryObjectList* list, std::int32_t format, std::uint64_t width, std::uint64_t height,
                       void* host)
{
    return createImage2D(list, format, width, height, host, nullptr);
}

Image2D* createImage2D(MemoryObjectList* list, std::int32_t format, std::uint64_t width, std::uint64_t height,
                       void* host, Stream* stream)
{
    // GL texture 0 means none, which also rules out interop.
    return createImage2D(list, format, width, height, 0, host, stream, false, 0);
}

Image2D* createImage2D(MemoryObjectList* list, const BaseTexture2D& texture, Stream* stream, bool interop,
                       std::int32_t flags)
{
    return createImage2D(list, texture, nullptr, stream, interop, flags);
}

Image2D* createImage2D(MemoryObjectList* list, const BaseTexture2D& texture, void* host, Stream* stream, bool interop,
                       std::int32_t flags)
{
    // The texture's format enum is used directly as a code of the format table, so the two
    // numberings must agree.
    return createImage2D(list, static_cast<std::int32_t>(texture.format), texture.width, texture.height,
                         texture.handle, host, stream, interop, flags);
}

}  // namespace cu
}  // namespace qb
