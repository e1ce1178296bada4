#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "qb/camera.h"
#include "qb/gl/buffer.h"
#include "qb/gl/gl_base_renderer.h"
#include "qb/gl/program.h"
#include "qb/math/matrix44.h"

namespace qb {
namespace gl {

// Draws the zero iso-surface of the level set by marching cubes on the GPU: one point per
// voxel goes through a geometry shader that looks the cell's case up in two integer
// textures and emits its triangles. Owns the two 3-D R32F textures that hold the level set
// (written by the compute back ends with interop, uploaded by the host otherwise). Created,
// used and destroyed with the test's GL context current; GL errors throw GLException, a
// missing shader or picture the loader's error.
class LSSegRenderer : public GL_BaseRenderer {
public:
    static constexpr const char* kVertexShader = "src_gl/lsseg/marchingcubes.vert";
    static constexpr const char* kGeometryShader = "src_gl/lsseg/marchingcubes.geom";
    static constexpr const char* kFragmentShader = "src_gl/lsseg/marchingcubes.frag";
    static constexpr const char* kMatcap = "/media/20/lsseg/matcap.png";
    static constexpr const char* kSecondColour = "/media/20/lsseg/ice-snow.png";
    // The surface turns about y by this many degrees per millisecond of the time.
    static constexpr float kDegreesPerMs = 0.0575f;

    LSSegRenderer() = default;
    // Deletes the textures and the vertex array; checks the GL error.
    ~LSSegRenderer() override;

    // Stores the size, sets the camera's view, builds the program and the geometry, and
    // enables the depth test. Set the API versions first.
    void setVolumeSize(std::int32_t width, std::int32_t height, std::int32_t depth);
    std::uint32_t volumeTexture0() const { return levelSetTextures[0]; }
    std::uint32_t volumeTexture1() const { return levelSetTextures[1]; }
    // Replaces the whole texture with width x height x depth floats.
    void uploadVolume(std::uint32_t texture, const float* data);
    // One frame of the surface in the texture, turned for the time.
    void renderVolume(std::int32_t viewWidth, std::int32_t viewHeight, std::uint32_t levelSetTexture,
                      std::uint32_t timeMs);

    void createProgram() override;
    void createGeometry() override;

    // T(-0.5, -0.5, -0.5), Rx(-90), S(2, 2, -2), Rx(-45), Ry(time x kDegreesPerMs), applied in
    // that order.
    static math::Matrix44 modelMatrix(std::uint32_t timeMs);
    const Camera& camera() const { return camera_; }

private:
    std::array<std::int32_t, 3> volumeSize{0, 0, 0};
    Camera camera_;
    std::int32_t positionLocation = -1;
    std::unique_ptr<Program> program;
    std::unique_ptr<Buffer> points;
    std::uint32_t vertexArray = 0;
    std::array<std::uint32_t, 2> levelSetTextures{0, 0};
    std::uint32_t cubeFlagsTexture = 0;
    std::uint32_t triangleTableTexture = 0;
    std::uint32_t matcapTexture = 0;
    std::uint32_t secondColourTexture = 0;
};

}  // namespace gl
}  // namespace qb
