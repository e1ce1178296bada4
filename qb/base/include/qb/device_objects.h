#pragma once

#include <cstdint>

#include "qb/image_format.h"

namespace qb {

// Root of the device objects (buffers, textures): an API object name, an optional host copy
// of the contents and the byte size.
class BaseObject {
public:
    BaseObject() = default;
    virtual ~BaseObject();
    BaseObject(const BaseObject&) = delete;
    BaseObject& operator=(const BaseObject&) = delete;

    virtual void bind() = 0;
    virtual void write(const void* source) = 0;
    virtual void read(void* destination) = 0;

    std::uint32_t handle = 0;
    void* hostData = nullptr;
    std::uint64_t size = 0;
    bool ownsHostData = false;  // then the object frees hostData with delete[] of bytes
};

// A buffer; the base does nothing with its contents.
class BaseBuffer : public BaseObject {
public:
    BaseBuffer(std::uint64_t sizeInBytes, void* hostData);
    void bind() override {}
    void write(const void*) override {}
    void read(void*) override {}
};

// A 2D texture of an image format; the base does nothing with it.
class BaseTexture2D : public BaseObject {
public:
    BaseTexture2D(ImageFormat format, std::uint64_t width, std::uint64_t height);
    void bind() override {}
    void write(const void*) override {}
    void read(void*) override {}

    ImageFormat format;
    std::uint64_t width;
    std::uint64_t height;
};

}  // namespace qb
