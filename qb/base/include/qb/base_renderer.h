#pragma once

#include <cstdint>
#include <memory>

#include "qb/api_version.h"
#include "qb/device_objects.h"

namespace qb {

// Root of every renderer. A plain BaseRenderer is complete and draws nothing. The order of
// the virtual operations is shared by every renderer of the plug-ins.
// Life: setApiVersions (OpenGL renderers), init, per frame update or setData, render, the
// caller's buffer swap, finish.
class BaseRenderer {
public:
    // The format of the output texture createTexture makes.
    static constexpr ImageFormat kOutputTextureFormat = ImageFormat::RGBA8;

    BaseRenderer() = default;
    virtual ~BaseRenderer();
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    // inBuffer: count elements of four 32-bit values over the host data (not copied).
    virtual void createInputBuffer(std::int32_t a, std::int32_t b, std::int32_t count, std::int32_t unused,
                                   void* hostData);
    // Keeps the source size, then createTexture, createProgram, createGeometry.
    virtual void init(std::int32_t srcWidth, std::int32_t srcHeight, std::int32_t viewWidth, std::int32_t viewHeight,
                      std::int32_t textureMode, std::int32_t orientation);
    virtual void update() {}
    virtual void setData(const void*) {}
    virtual void setTime(float) {}
    virtual void render() {}
    virtual void setApiVersions(ApiVersion gl, ApiVersion es);
    virtual void finish() {}
    virtual BaseTexture2D* outputTexture() { return outTexture.get(); }
    virtual void updateTextureA() {}
    virtual void updateTextureB() {}
    virtual void setTextureAData(const void*) {}
    virtual void setTextureBData(const void*) {}
    virtual BaseTexture2D* textureA() { return outTexture.get(); }
    virtual BaseTexture2D* textureB() { return outTexture.get(); }
    virtual BaseBuffer* inputBuffer() { return inBuffer.get(); }
    virtual BaseBuffer* inputBufferB() { return inBuffer.get(); }
    virtual void createProgram() {}
    virtual void createGeometry() {}
    // outTexture = a texture of kOutputTextureFormat, width x height.
    virtual void createTexture();

protected:
    std::unique_ptr<BaseTexture2D> outTexture;
    std::unique_ptr<BaseBuffer> inBuffer;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

}  // namespace qb
