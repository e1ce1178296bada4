/*
 * Stores what device objects are given; a buffer borrows its host data unless ownsHostData is set
 * later.
 */
#include "qb/device_objects.h"

namespace qb {

BaseObject::~BaseObject()
{
    // Deleting through void* is undefined, hence the cast.
    if (ownsHostData) delete[] static_cast<std::uint8_t*>(hostData);
}

BaseBuffer::BaseBuffer(std::uint64_t sizeInBytes, void* data)
{
    size = sizeInBytes;
    hostData = data;
}

BaseTexture2D::BaseTexture2D(ImageFormat format, std::uint64_t width, std::uint64_t height)
    : format(format), width(width), height(height)
{
}

}  // namespace qb
