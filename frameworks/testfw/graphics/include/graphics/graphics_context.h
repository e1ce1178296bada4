#pragma once

#include <cstdint>

// The drawing surface the program lends a test. The slot order of the virtual operations
// is shared by the program and every plug-in: append nothing before the last one.
class GraphicsContext {
public:
    // Values of contextType(). Powers of two, but not a bit set.
    enum Type : std::int32_t {
        NONE = 0,
        OPENGL = 1,
        OPENGL_ES = 2,
        DIRECT3D11 = 4,
        // Clip depth runs from 0 to 1 in this context's projections.
        METAL = 8,
        VULKAN = 32,
        DIRECT3D12 = 64,
    };

    // Arguments of hasFlag().
    enum Flag : std::int32_t {
        CORE_PROFILE = 1,
        COMPATIBILITY_PROFILE = 2,
        DEBUG_CONTEXT = 4,
        FORWARD_COMPATIBLE = 8,
        ROBUST_ACCESS = 16,
        DEBUG_LAYER = 32,
    };

    virtual ~GraphicsContext() = default;
    virtual bool isValid() { return false; }
    virtual bool makeCurrent() = 0;
    virtual bool detachThread() = 0;
    virtual bool swapBuffers() = 0;
    virtual std::int32_t contextType() = 0;
    virtual std::int32_t majorVersion() = 0;
    virtual std::int32_t minorVersion() = 0;
    virtual bool hasFlag(int flag) = 0;
};

// A framebuffer request. A negative size requests nothing for that field.
struct GraphicsFormat {
    GraphicsFormat() = default;
    GraphicsFormat(std::int32_t red, std::int32_t green, std::int32_t blue, std::int32_t alpha,
                   std::int32_t depth, std::int32_t stencil, std::int32_t samples, bool bestMatch)
        : red(red), green(green), blue(blue), alpha(alpha), depth(depth), stencil(stencil),
          samples(samples), bestMatch(bestMatch)
    {
    }

    std::int32_t red = 5;
    std::int32_t green = 6;
    std::int32_t blue = 5;
    std::int32_t alpha = -1;
    std::int32_t depth = 16;
    std::int32_t stencil = -1;
    std::int32_t samples = -1;
    bool bestMatch = false;  // EGL: closest configuration instead of the first that satisfies
};
