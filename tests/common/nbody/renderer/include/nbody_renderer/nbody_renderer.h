#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qb/gl/fsq_renderer.h"
#include "qb/gl/gl_base_renderer.h"
#include "qb/gl/program.h"
#include "qb/gl/texture2d.h"
#include "qb/math/matrix44.h"

namespace qb {
class FreeCamera;
}

namespace qb {
namespace gl {

// The size factor of the body sprites: 1 at 131,072 bodies, growing by one per halving
// below and shrinking as 1 / doublings above (262,144 bodies also give 1).
float bodySpriteFactor(std::int32_t bodyCount);

// The n-body test's fixed view: a 60-degree camera of width x height from 0.1 to 10000 set
// up from folder (a camera file there is read, then replaced by the fixed view).
void setUpNBodyCamera(FreeCamera& camera, const std::string& folder, std::int32_t width, std::int32_t height,
                      bool zeroToOneDepth);

// Where the black hole appears and whether the picture bends around it.
struct BlackHoleView {
    float texCoord[2] = {0.0f, 0.0f};  // in target texture coordinates
    float eye[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float ndcDepth = 0.0f;
    float distance = 0.0f;  // from the camera, over four components
    bool deform = false;    // the black hole lies on the camera's z side (dot >= 0)
};
// From the camera matrices (column-vector storage of qb::math, as the camera keeps them)
// and the black hole's position.
BlackHoleView blackHoleView(const math::Matrix44& view, const math::Matrix44& projection,
                            const math::Matrix44& world, const math::Vector4& blackHole);

// Draws the n-body frame: a sky box and the bodies (points expanded by a geometry shader,
// blended additively) into two float targets, then composites them into the window's
// letter-boxed viewport, bent around the black hole. Owns the two body vertex buffers that
// the calculator fills. Shaders from "src_gl/nbody/", the sky from
// "media/20/nbody/space2_hcross.png" (read path of qb::Resources). Constructed, set up,
// used and destroyed with the test's GL context current; GL errors throw GLException.
class NBodyRenderer : public GL_BaseRenderer {
public:
    static constexpr const char* kSkyImage = "media/20/nbody/space2_hcross.png";

    NBodyRenderer();
    ~NBodyRenderer() override;

    // Texture mode 2: RGBA32F targets and a float image; 1: RGBA8 targets and a byte image.
    void Setup(std::int32_t width, std::int32_t height, std::int32_t viewWidth, std::int32_t viewHeight,
               std::int32_t bodyCount, std::int32_t textureMode, std::int32_t orientation);
    std::uint32_t PositionBuffer() const { return positionBuffer_; }
    std::uint32_t VelocityBuffer() const { return velocityBuffer_; }
    void SetBlackHolePosition(const math::Vector4& position) { blackHole_ = position; }
    void SetCamera(const FreeCamera& camera);
    // One frame into the current window framebuffer; the time is not used.
    void Render(std::uint32_t timeMs);
    // The image of the texture mode into both targets.
    void update() override;

    Texture2D* target(int index) const { return targets_[index].get(); }
    std::int32_t bodyCount() const { return bodyCount_; }
    // What the last Render set.
    float lastFactor() const { return lastFactor_; }
    const Viewport& lastViewport() const { return lastViewport_; }
    const BlackHoleView& lastBlackHole() const { return lastBlackHole_; }

private:
    void CreateRenderTargets();
    void CreateBodyProgram();
    void CreateQuad();
    void CreateSkyBox();
    void drawSky();
    void drawBodies();
    void composite();

    Program quadProgram_;
    Program skyProgram_;
    Program bodyProgram_;
    std::uint32_t positionBuffer_ = 0;
    std::uint32_t velocityBuffer_ = 0;
    std::unique_ptr<Texture2D> targets_[2];
    std::uint32_t skyTexture_ = 0;
    std::uint32_t quadVertexArray_ = 0;
    std::uint32_t bodyVertexArray_ = 0;
    std::uint32_t skyVertexArray_ = 0;
    std::uint32_t skyVertexBuffer_ = 0;
    std::uint32_t framebuffer_ = 0;
    std::uint32_t quadPositionBuffer_ = 0;
    std::uint32_t quadTexCoordBuffer_ = 0;
    std::uint32_t quadIndexBuffer_ = 0;
    std::vector<float> floatImage_;
    std::vector<std::uint8_t> byteImage_;
    std::int32_t bodyCount_ = 0;
    math::Matrix44 view_;
    math::Matrix44 world_;
    math::Matrix44 projection_;
    math::Vector4 cameraPosition_{0, 0, 0, 1};
    math::Vector4 blackHole_{0, 0, 0, 1};
    float lastFactor_ = 0.0f;
    Viewport lastViewport_;
    BlackHoleView lastBlackHole_;
};

}  // namespace gl
}  // namespace qb
