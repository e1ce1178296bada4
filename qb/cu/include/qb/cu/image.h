#pragma once

// The CUDA arrays of the library: 2-D and 3-D images, each an array with a surface object
// for writing and a texture object for reading (clamp, point filtering, element
// coordinates), made of its own or standing for an OpenGL texture registered with CUDA.
// Every array takes surface load/store access.

#include <cstdint>

#include "cudaw/cudaw.h"
#include "qb/cu/memory.h"
#include "qb/device_objects.h"
#include "qb/image_format.h"

namespace qb {
namespace cu {

class Stream;

// Bytes per pixel of the format codes the library knows; any other throws qb::Exception
// "[ImageFormats] Error: Unknown format.".
std::uint32_t bytesPerPixel(std::int32_t format);
CUDA_ARRAY_DESCRIPTOR arrayDescriptor(std::int32_t format, std::uint64_t width, std::uint64_t height);

// What both images are: an array of a format and size, with the surface object a kernel
// writes through and the texture object it reads through.
class ArrayImage : public Memory {
public:
    const void* readHandle() const override { return &textureObject; }
    const void* writeHandle() const override { return &surfaceObject; }

    std::int32_t format = 0;
    CUsurfObject surfaceObject = 0;
    CUtexObject textureObject = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;

protected:
    ArrayImage(void* host, std::uint32_t glTexture, std::int32_t flags, bool interop, std::int32_t format,
               std::uint64_t width, std::uint64_t height);
};

class Image2D : public ArrayImage {
public:
    // As Buffer over a CUDA array of the format (interop: the registered texture's array),
    // with a surface and a texture object over it (clamp, point filtering; integer reads
    // for codes 10 and 11 when integerReads is set and the array is not shared).
    Image2D(std::int32_t flags, std::int32_t format, std::uint64_t width, std::uint64_t height, void* host,
            std::uint32_t glTexture, Stream* stream, bool interop, bool deviceOnly);
    Image2D(std::int32_t format, std::uint64_t width, std::uint64_t height, void* host, std::uint32_t glTexture,
            Stream* stream, std::int32_t flags, bool interop);
    ~Image2D() override;

private:
    void construct(Stream* stream, bool deviceOnly, bool integerReads);
    void releaseDevice() noexcept;
};

// A 3-D image without a host copy: its data move between the caller's memory and the array
// (Stream::writeImage and Stream::readImage). Owned by whoever constructs it.
class Image3D : public ArrayImage {
public:
    // With interop and a GL name: the GL_TEXTURE_3D registered (register flags plus surface
    // load/store), mapped on the stream for its array and the views, then unmapped. Without:
    // a 3-D array of the format and size. Every call checked; a failure frees what was taken.
    Image3D(std::int32_t flags, std::int32_t format, std::uint64_t width, std::uint64_t height, std::uint64_t depth,
            std::uint32_t glTexture, Stream* stream, bool interop);
    // Unregisters the texture or destroys the array (the views go with the context); failures
    // are logged.
    ~Image3D() override;

    std::uint64_t depth = 0;

private:
    void construct(Stream* stream);
};

// Creation helpers: each builds the image and appends it to the list.
Image2D* createImage2D(MemoryObjectList* list, std::int32_t format, std::uint64_t width, std::uint64_t height,
                       std::uint32_t glTexture, Stream* stream, bool interop, std::int32_t flags);
Image2D* createImage2D(MemoryObjectList* list, std::int32_t format, std::uint64_t width, std::uint64_t height,
                       std::uint32_t glTexture, void* host, Stream* stream, bool interop, std::int32_t flags);
Image2D* createDeviceOnlyImage2D(MemoryObjectList* list, std::int32_t format, std::uint64_t width,
                                 std::uint64_t height);
Image2D* createImage2D(MemoryObjectList* list, std::int32_t format, std::uint64_t width, std::uint64_t height);
Image2D* createImage2D(MemoryObjectList* list, std::int32_t format, std::uint64_t width, std::uint64_t height,
                       void* host);
Image2D* createImage2D(MemoryObjectList* list, std::int32_t format, std::uint64_t width, std::uint64_t height,
                       void* host, Stream* stream);
// The texture's GL name, format and size.
Image2D* createImage2D(MemoryObjectList* list, const BaseTexture2D& texture, Stream* stream, bool interop,
                       std::int32_t flags);
Image2D* createImage2D(MemoryObjectList* list, const BaseTexture2D& texture, void* host, Stream* stream, bool interop,
                       std::int32_t flags);

}  // namespace cu
}  // namespace qb
