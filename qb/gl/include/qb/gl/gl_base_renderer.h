#pragma once

#include <cstdint>

#include "qb/api_version.h"
#include "qb/base_renderer.h"

namespace qb {
namespace gl {

// The OpenGL side of every test renderer: loads the GL entry points, logs the context it
// runs on and keeps the API versions for the shader builder. Constructed, used and destroyed
// with the test's GL context current on the calling thread.
class GL_BaseRenderer : public BaseRenderer {
public:
    // Initialises GLEW (a failure is logged, later GL checks fail), drains the GL error
    // queue and logs six lines: "", vendor, renderer, version, GLSL version, "".
    GL_BaseRenderer();
    ~GL_BaseRenderer() override;

    // Read by renderers that build their programs in init: set before init.
    void setApiVersions(ApiVersion gl, ApiVersion es) override;
    // glFinish.
    void finish() override;
    // Keeps the source and window sizes, the texture mode and the orientation, then builds
    // texture, program and geometry (BaseRenderer's order).
    void init(std::int32_t srcWidth, std::int32_t srcHeight, std::int32_t viewWidth, std::int32_t viewHeight,
              std::int32_t textureMode, std::int32_t orientation) override;

    bool contextIsES() const { return isES; }
    ApiVersion openGlVersion() const { return glVersion; }
    ApiVersion openGlEsVersion() const { return esVersion; }

protected:
    bool isES = false;
    ApiVersion glVersion;
    ApiVersion esVersion;
    std::int32_t srcWidth = 0;
    std::int32_t srcHeight = 0;
    std::int32_t viewWidth = 0;
    std::int32_t viewHeight = 0;
    std::int32_t textureMode = 0;
    std::int32_t orientation = 0;
};

}  // namespace gl
}  // namespace qb
