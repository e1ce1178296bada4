#pragma once

// The pieces the full-screen-quad renderers share: the linear clamp-to-edge sampler and
// texture parameters, the quad program and one quad's vertex array. GL errors throw.
#include <cstdint>
#include <memory>

#include "qb/api_version.h"
#include "qb/gl/program.h"
#include "qb/gl/texture2d.h"

namespace qb {
namespace gl {
namespace fsq {

constexpr int kVertexCount = 6;      // two triangles
constexpr int kFloatsPerVertex = 5;  // x, y, z, u, v
constexpr int kVertexStride = kFloatsPerVertex * sizeof(float);

// A sampler with linear filtering and clamp-to-edge wrapping.
std::uint32_t createLinearSampler();
// Texture parameters to match it (base and maximum level 0).
TexParameters linearTextureParameters();
// An RGBA8 (mode 1) or RGBA32F (mode 2) texture of that size; null for other modes.
std::unique_ptr<Texture2D> createTexture(std::int32_t textureMode, std::int32_t width, std::int32_t height);

struct QuadProgram {
    std::int32_t positionLocation = 0;
    std::int32_t texCoordLocation = 0;
    std::int32_t samplerLocation = 0;
};
// Builds "src_gl/common/fsq.vs" and "fsq.fs" for the versions and sets "srcTex" to unit 0.
QuadProgram buildQuadProgram(Program& program, ApiVersion glVersion, ApiVersion esVersion);

// One quad: positions (x, y) and texture coordinates (u, v) of its six vertices, z = 0.
struct QuadObjects {
    std::uint32_t vertexBuffer = 0;
    std::uint32_t vertexArray = 0;
};
QuadObjects createQuad(const QuadProgram& program, const float* positions, const float* texCoords);
void deleteQuad(QuadObjects& quad);

// Draws a quad with the texture on unit 0 (the program in use).
void drawQuad(const QuadObjects& quad, Texture2D* texture);

}  // namespace fsq
}  // namespace gl
}  // namespace qb
