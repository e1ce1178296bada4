#pragma once

#include <cstdint>
#include <memory>

#include "qb/camera.h"
#include "qb/gl/gl_base_renderer.h"
#include "qb/gl/program.h"
#include "qb/gl/texture2d.h"
#include "qb/math/matrix44.h"
#include "qb/math/vector4.h"

namespace qb {
namespace gl {

class MeshFSQP;
class MeshGridTriList;

// Draws the ocean: a sky pass over a full-screen quad, then the water as a projected grid
// that the vertex stage casts from the camera onto the plane y = 0 and displaces with the
// displacement texture; shaded with the normal texture. Owns the two 512 x 512 RGBA32F
// textures the calculator writes. Matrices are qb::math's (A * B applies A first), passed
// to GLSL unchanged. Used with its GL context current; GL errors throw GLException.
class FFTRenderer : public GL_BaseRenderer {
public:
    static constexpr std::uint32_t kTextureSize = 512;
    static constexpr float kFieldOfView = 60.0f;
    static constexpr float kNear = 100.0f;
    static constexpr std::uint32_t kDistanceFactor = 8;

    FFTRenderer();
    ~FFTRenderer() override;

    // Programs, meshes and textures for a window of the size; after setApiVersions.
    void setup(std::int32_t width, std::int32_t height);
    void render() override;

    Texture2D* displacementTexture() const { return displacement_.get(); }
    Texture2D* normalTexture() const { return normal_.get(); }

    // The matrices of the last frame: projector M, view-projection, plane projection PtP;
    // and the horizon's height as a fraction of the window.
    const math::Matrix44& projectorMatrix() const { return projector_; }
    const math::Matrix44& viewProjection() const { return viewProjection_; }
    const math::Matrix44& planeProjection() const { return planeProjection_; }
    float horizonFraction() const { return horizon_; }
    float aspect() const { return aspect_; }

    // M, PtP and t of a camera (view-projection inverse r, position e), as render sets them.
    static float horizonOf(const math::Matrix44& inverseViewProjection);
    static math::Matrix44 planeProjectionOf(const math::Vector4& eye);
    static math::Matrix44 projectorOf(float horizon, const math::Matrix44& inverseViewProjection);

private:
    void drawSky(const math::Matrix44& inverseViewProjection);
    void drawOcean(const math::Matrix44& inverseViewProjection);

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    float aspect_ = 1.0f;
    math::Vector4 eye_{0, 200, 8000, 1};
    math::Vector4 target_{0, 140, 1600, 1};
    math::Vector4 up_{0, 1, 0, 0};
    Camera camera_;
    std::unique_ptr<Program> sky_;
    std::unique_ptr<Program> ocean_;
    std::unique_ptr<MeshFSQP> quad_;
    std::unique_ptr<MeshGridTriList> grid_;
    std::unique_ptr<Texture2D> displacement_;
    std::unique_ptr<Texture2D> normal_;
    math::Matrix44 projector_;
    math::Matrix44 viewProjection_;
    math::Matrix44 inverseViewProjection_;
    math::Matrix44 modelViewProjection_;
    math::Matrix44 planeProjection_;
    float horizon_ = 0.0f;
};

}  // namespace gl
}  // namespace qb
