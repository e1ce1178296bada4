/*
 * Draws two RGBA images of the same size as adjoining tiles in one letter-boxed viewport. Each
 * tile has its own texture and quad, while program, sampler and staging arrays are shared.
 * createGeometry needs the attribute locations of the built program. Pixels go in through staging
 * and the update methods, or directly through the two setters; render draws the left tile, then
 * the right.
 */
#include "qb/gl/fsq_tiled_renderer.h"

#include <GL/glew.h>

#include "fsq_quad.h"
#include "qb/gl/gl_error.h"

namespace qb {
namespace gl {

namespace {

using Corners = float[2 * fsq::kVertexCount];

// Texture coordinates of every tile's six vertices.
const Corners kTexCoords = {0, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 1};
// Positions of the left and right tile's vertices by orientation.
const Corners kLeftPositions[3] = {
    {-1, -1, 0, -1, 0, 1, 0, 1, -1, 1, -1, -1},
    {-1, 1, -1, 0, 1, 0, 1, 0, 1, 1, -1, 1},
    {1, -1, 1, 0, -1, 0, -1, 0, -1, -1, 1, -1},
};
// Texture coordinates stay fixed and the positions turn instead, in the same index order as
// kLeftPositions. At index 0 the tiles meet at x = 0; at index 1 the left tile is the upper half
// and the right one the lower, and at index 2 the reverse.
const Corners kRightPositions[3] = {
    {0, -1, 1, -1, 1, 1, 1, 1, 0, 1, 0, -1},
    {-1, 0, -1, -1, 1, -1, 1, -1, 1, 0, -1, 0},
    {1, 0, 1, 1, -1, 1, -1, 1, -1, 0, 1, 0},
};

// Anything but 1 or 2 counts as 0, which keeps the table index in range.
int orientationIndex(std::int32_t orientation) { return orientation == 1 || orientation == 2 ? orientation : 0; }

}  // namespace

// Two 100 x 100 tiles in a 400 x 100 window have aspect 200 / 100 = 2, so width = 200 and x = (400
// - 200) / 2 = 100.
Viewport FSQTiledRenderer::tiledViewport(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t windowWidth,
                                         std::int32_t windowHeight, std::int32_t turn)
{
    // two tiles side by side; letterBox exchanges width and height for the stacked turns
    return letterBox(2 * sourceWidth, sourceHeight, windowWidth, windowHeight, orientationIndex(turn));
}

FSQTiledRenderer::FSQTiledRenderer() = default;

FSQTiledRenderer::~FSQTiledRenderer()
{
    fsq::QuadObjects l{leftVertexBuffer, leftVertexArray}, r{rightVertexBuffer, rightVertexArray};
    fsq::deleteQuad(l);
    fsq::deleteQuad(r);
    left.reset();
    right.reset();
}

void FSQTiledRenderer::createTexture()
{
    samplerId = fsq::createLinearSampler();
    left = fsq::createTexture(textureMode, srcWidth, srcHeight);
    right = fsq::createTexture(textureMode, srcWidth, srcHeight);
    const std::size_t values = static_cast<std::size_t>(srcWidth) * static_cast<std::size_t>(srcHeight) * 4;
    floatStaging.assign(values, 0.0f);
    byteStaging.assign(values, 0);
}

void FSQTiledRenderer::createGeometry()
{
    const fsq::QuadProgram q{positionLocation, texCoordLocation, samplerLocation};
    const int o = orientationIndex(orientation);
    const fsq::QuadObjects l = fsq::createQuad(q, kLeftPositions[o], kTexCoords);
    const fsq::QuadObjects r = fsq::createQuad(q, kRightPositions[o], kTexCoords);
    leftVertexBuffer = l.vertexBuffer;
    leftVertexArray = l.vertexArray;
    rightVertexBuffer = r.vertexBuffer;
    rightVertexArray = r.vertexArray;
    vertexStride = fsq::kVertexStride;
}

// Both tiles upload from the same staging arrays, so finish one tile's update before filling them
// for the other.
void FSQTiledRenderer::updateTextureA() { uploadStaging(left.get()); }
void FSQTiledRenderer::updateTextureB() { uploadStaging(right.get()); }

void FSQTiledRenderer::setTextureAData(const void* pixels)
{
    if (left) left->write(pixels);
}

void FSQTiledRenderer::setTextureBData(const void* pixels)
{
    if (right) right->write(pixels);
}

void FSQTiledRenderer::render()
{
    beginDraw(tiledViewport(srcWidth, srcHeight, viewWidth, viewHeight, orientation));
    fsq::drawQuad({leftVertexBuffer, leftVertexArray}, left.get());
    fsq::drawQuad({rightVertexBuffer, rightVertexArray}, right.get());
    endDraw();
}

}  // namespace gl
}  // namespace qb
