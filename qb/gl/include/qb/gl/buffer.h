#pragma once

#include <cstdint>

#include "qb/device_objects.h"

namespace qb {
namespace gl {

// A GL buffer object of a fixed size with an optional host copy (hostData). Created and
// released with the test's GL context current; GL errors throw GLException.
class Buffer : public BaseBuffer {
public:
    // Storage of sizeInBytes, first filled from hostData when given. Without hostData and
    // without noHostCopy the buffer allocates (uninitialised) and later frees its own host
    // copy; a given hostData stays the caller's.
    Buffer(std::uint32_t sizeInBytes, void* hostData, std::uint32_t target, bool noHostCopy);
    ~Buffer() override;

    void bind() override;
    // size bytes from source into the buffer (a mapped write); null does nothing.
    void write(const void* source) override;
    // size bytes from the buffer to destination (a mapped read); null does nothing.
    void read(void* destination) override;
    // write(hostData) and read(hostData).
    virtual void upload();
    virtual void download();

    std::uint32_t target() const { return target_; }

private:
    std::uint32_t target_;
};

}  // namespace gl
}  // namespace qb
