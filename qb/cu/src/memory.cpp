#include "qb/cu/memory.h"

#include <GL/glew.h>

#include <algorithm>
#include <cstring>

#include "qb/cu/base.h"
#include "qb/cu/stream.h"
#include "qb/exception.h"

namespace qb {
namespace cu {

namespace {

struct FormatRow {
    std::int32_t code;
    std::uint32_t bytesPerPixel;
    CUarray_format arrayFormat;
    unsigned int channels;
};

const FormatRow kFormats[] = {
    {1, 16, CU_AD_FORMAT_FLOAT, 4},        {3, 4, CU_AD_FORMAT_FLOAT, 1},
    {5, 4, CU_AD_FORMAT_UNSIGNED_INT8, 4}, {6, 1, CU_AD_FORMAT_UNSIGNED_INT8, 1},
    {8, 4, CU_AD_FORMAT_SIGNED_INT8, 4},   {9, 1, CU_AD_FORMAT_SIGNED_INT8, 1},
    {10, 4, CU_AD_FORMAT_UNSIGNED_INT8, 4}, {11, 1, CU_AD_FORMAT_UNSIGNED_INT8, 1},
};

const FormatRow& formatRow(std::int32_t format)
{
    for (const FormatRow& row : kFormats)
        if (row.code == format) return row;
    throw qb::Exception("[ImageFormats] Error: Unknown format.", __FILE__, __LINE__);
}

// Formats whose texels a kernel reads as integers.
bool readsAsInteger(std::int32_t format) { return format == 10 || format == 11; }

CUstream streamHandle(Stream* stream) { return stream ? stream->handle() : nullptr; }

// Runs the construction steps; on a throw, releases what they took and passes it on.
template <typename Steps, typename Release>
void constructOrRelease(const Steps& steps, const Release& release)
{
    try {
        steps();
    } catch (...) {
        release();
        throw;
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

Memory::Memory(void* host, std::uint32_t glName, std::int32_t flags, bool interopRequested)
    : hostData(host), glObject(glName), registerFlags(flags), interop(interopRequested && glName != 0)
{
}

Memory::~Memory() = default;

void Memory::allocateHostCopy()
{
    hostData = new std::uint8_t[size];
    ownsHostData = true;
}

void Memory::freeHostCopy() noexcept
{
    if (ownsHostData && hostData) delete[] static_cast<std::uint8_t*>(hostData);
    if (ownsHostData) hostData = nullptr;
    ownsHostData = false;
}

Buffer::Buffer(std::int32_t flags, std::uint64_t bytes, void* host, std::uint32_t glBuffer, Stream* stream,
               bool interopRequested, bool deviceOnlyRequested)
    : Memory(host, glBuffer, flags, interopRequested)
{
    size = bytes;
    constructOrRelease([&] { construct(stream, deviceOnlyRequested); }, [&] { releaseDevice(); });
}

void Buffer::construct(Stream* stream, bool deviceOnlyRequested)
{
    if (interop) {
        QB_CU_CHECK(cudaw::cuGraphicsGLRegisterBuffer(&graphicsResource, glObject,
                                                      static_cast<unsigned int>(registerFlags)));
        QB_CU_CHECK(cudaw::cuGraphicsMapResources(1, &graphicsResource, streamHandle(stream)));
        std::size_t mappedSize = 0;
        QB_CU_CHECK(cudaw::cuGraphicsResourceGetMappedPointer(&devicePointer, &mappedSize, graphicsResource));
        size = mappedSize;
        QB_CU_CHECK(cudaw::cuGraphicsUnmapResources(1, &graphicsResource, streamHandle(stream)));
        if (stream && hostData) {
            QB_CU_CHECK(stream->mapBuffer(this));
            QB_CU_CHECK(stream->writeBuffer(this, false));
            QB_CU_CHECK(stream->unmap(this));
        }
        return;
    }
    QB_CU_CHECK(cudaw::cuMemAlloc(&devicePointer, size));
    if (!hostData && !deviceOnlyRequested) {
        allocateHostCopy();
    } else if (stream) {
        QB_CU_CHECK(stream->writeBuffer(this, false));
    }
}

Buffer::~Buffer() { releaseDevice(); }

void Buffer::releaseDevice() noexcept
{
    if (interop && graphicsResource) {
        QB_CU_RELEASE(cudaw::cuGraphicsUnregisterResource(graphicsResource));
        graphicsResource = nullptr;
    } else if (!interop && devicePointer) {
        QB_CU_RELEASE(cudaw::cuMemFree(devicePointer));
        devicePointer = 0;
    }
    freeHostCopy();
}

Image2D::Image2D(std::int32_t flags, std::int32_t formatCode, std::uint64_t w, std::uint64_t h, void* host,
                 std::uint32_t glTexture, Stream* stream, bool interopRequested, bool deviceOnlyRequested)
    : Memory(host, glTexture, flags, interopRequested), format(formatCode), width(w), height(h)
{
    size = bytesPerPixel(format) * width * height;
    constructOrRelease([&] { construct(stream, deviceOnlyRequested, readsAsInteger(format)); },
                       [&] { releaseDevice(); });
}

Image2D::Image2D(std::int32_t formatCode, std::uint64_t w, std::uint64_t h, void* host, std::uint32_t glTexture,
                 Stream* stream, std::int32_t flags, bool interopRequested)
    : Memory(host, glTexture, flags, interopRequested), format(formatCode), width(w), height(h)
{
    size = bytesPerPixel(format) * width * height;
    constructOrRelease([&] { construct(stream, false, false); }, [&] { releaseDevice(); });
}

void Image2D::construct(Stream* stream, bool deviceOnlyRequested, bool integerReads)
{
    if (interop) {
        // the views include a surface object, which needs load/store access to the array
        const auto flags = static_cast<unsigned int>(registerFlags) | CU_GRAPHICS_REGISTER_FLAGS_SURFACE_LDST;
        QB_CU_CHECK(cudaw::cuGraphicsGLRegisterImage(&graphicsResource, glObject, GL_TEXTURE_2D, flags));
        QB_CU_CHECK(cudaw::cuGraphicsMapResources(1, &graphicsResource, streamHandle(stream)));
        QB_CU_CHECK(cudaw::cuGraphicsSubResourceGetMappedArray(&array, graphicsResource, 0, 0));
        createViews(false);
        QB_CU_CHECK(cudaw::cuGraphicsUnmapResources(1, &graphicsResource, streamHandle(stream)));
        if (stream && hostData) {
            QB_CU_CHECK(stream->mapImage(this));
            QB_CU_CHECK(stream->writeImage(this, false));
            QB_CU_CHECK(stream->unmap(this));
        }
        return;
    }
    const CUDA_ARRAY_DESCRIPTOR plain = arrayDescriptor(format, width, height);
    CUDA_ARRAY3D_DESCRIPTOR descriptor{};
    descriptor.Width = plain.Width;
    descriptor.Height = plain.Height;
    descriptor.Format = plain.Format;
    descriptor.NumChannels = plain.NumChannels;
    descriptor.Flags = CUDA_ARRAY3D_SURFACE_LDST;
    QB_CU_CHECK(cudaw::cuArray3DCreate(&array, &descriptor));
    createViews(integerReads);
    if (!hostData && !deviceOnlyRequested) {
        allocateHostCopy();
    } else if (stream) {
        QB_CU_CHECK(stream->writeImage(this, false));
    }
}

void Image2D::createViews(bool integerReads)
{
    CUDA_RESOURCE_DESC resource{};
    resource.resType = CU_RESOURCE_TYPE_ARRAY;
    resource.res.array.hArray = array;
    QB_CU_CHECK(cudaw::cuSurfObjectCreate(&surfaceObject, &resource));
    CUDA_TEXTURE_DESC texture{};
    std::fill(std::begin(texture.addressMode), std::end(texture.addressMode), CU_TR_ADDRESS_MODE_CLAMP);
    texture.filterMode = CU_TR_FILTER_MODE_POINT;
    texture.flags = integerReads ? CU_TRSF_READ_AS_INTEGER : 0;
    QB_CU_CHECK(cudaw::cuTexObjectCreate(&textureObject, &resource, &texture, nullptr));
}

Image2D::~Image2D() { releaseDevice(); }

void Image2D::releaseDevice() noexcept
{
    // the surface and texture objects go with the context
    if (interop && graphicsResource) {
        QB_CU_RELEASE(cudaw::cuGraphicsUnregisterResource(graphicsResource));
        graphicsResource = nullptr;
    } else if (!interop && array) {
        QB_CU_RELEASE(cudaw::cuArrayDestroy(array));
        array = nullptr;
    }
    freeHostCopy();
}

void destroyMemoryObject(MemoryObjectList* list, Memory* object) { list->destroy(object); }

Buffer* createBuffer(MemoryObjectList* list, std::uint64_t size, std::uint32_t glBuffer, Stream* stream, bool interop,
                     std::int32_t flags)
{
    return createBuffer(list, size, glBuffer, nullptr, stream, interop, flags);
}

Buffer* createBuffer(MemoryObjectList* list, std::uint64_t size, std::uint32_t glBuffer, void* host, Stream* stream,
                     bool interop, std::int32_t flags)
{
    return list->add(std::make_unique<Buffer>(flags, size, host, glBuffer, stream, interop, false));
}

Buffer* createDeviceOnlyBuffer(MemoryObjectList* list, std::uint64_t size)
{
    return list->add(std::make_unique<Buffer>(0, size, nullptr, 0, nullptr, false, true));
}

Buffer* createBuffer(MemoryObjectList* list, std::uint64_t size) { return createBuffer(list, size, nullptr, nullptr); }

Buffer* createBuffer(MemoryObjectList* list, std::uint64_t size, void* host)
{
    return createBuffer(list, size, host, nullptr);
}

Buffer* createBuffer(MemoryObjectList* list, std::uint64_t size, void* host, Stream* stream)
{
    return createBuffer(list, size, 0, host, stream, false, 0);
}

Image2D* createImage2D(MemoryObjectList* list, std::int32_t format, std::uint64_t width, std::uint64_t height,
                       std::uint32_t glTexture, Stream* stream, bool interop, std::int32_t flags)
{
    return createImage2D(list, format, width, height, glTexture, nullptr, stream, interop, flags);
}

Image2D* createImage2D(MemoryObjectList* list, std::int32_t format, std::uint64_t width, std::uint64_t height,
                       std::uint32_t glTexture, void* host, Stream* stream, bool interop, std::int32_t flags)
{
    return list->add(std::make_unique<Image2D>(flags, format, width, height, host, glTexture, stream, interop, false));
}

Image2D* createDeviceOnlyImage2D(MemoryObjectList* list, std::int32_t format, std::uint64_t width,
                                 std::uint64_t height)
{
    return list->add(std::make_unique<Image2D>(0, format, width, height, nullptr, 0, nullptr, false, true));
}

Image2D* createImage2D(MemoryObjectList* list, std::int32_t format, std::uint64_t width, std::uint64_t height)
{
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
    return createImage2D(list, static_cast<std::int32_t>(texture.format), texture.width, texture.height,
                         texture.handle, host, stream, interop, flags);
}

}  // namespace cu
}  // namespace qb
