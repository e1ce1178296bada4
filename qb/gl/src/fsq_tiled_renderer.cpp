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
const Corners kRightPositions[3] = {
    {0, -1, 1, -1, 1, 1, 1, 1, 0, 1, 0, -1},
    {-1, 0, -1, -1, 1, -1, 1, -1, 1, 0, -1, 0},
    {1, 0, 1, 1, -1, 1, -1, 1, -1, 0, 1, 0},
};

int orientationIndex(std::int32_t orientation) { return orientation == 1 || orientation == 2 ? orientation : 0; }

}  // namespace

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
    if (samplerId != 0) glDeleteSamplers(1, &samplerId);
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

void FSQTiledRenderer::createProgram()
{
    const fsq::QuadProgram q = fsq::buildQuadProgram(program, glVersion, esVersion);
    positionLocation = q.positionLocation;
    texCoordLocation = q.texCoordLocation;
    samplerLocation = q.samplerLocation;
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

void FSQTiledRenderer::uploadStaging(Texture2D* texture)
{
    if (!texture) return;
    if (textureMode == FSQRenderer::FLOAT_RGBA)
        texture->write(floatStaging.data());
    else if (textureMode == FSQRenderer::BYTE_RGBA)
        texture->write(byteStaging.data());
}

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
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    QB_GL_CHECK();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    QB_GL_CHECK();
    const Viewport v = tiledViewport(srcWidth, srcHeight, viewWidth, viewHeight, orientation);
    glViewport(v.x, v.y, v.width, v.height);
    QB_GL_CHECK();

    program.use();
    program.setSampler(0, "srcTex");
    glBindSampler(0, samplerId);
    fsq::drawQuad({leftVertexBuffer, leftVertexArray}, left.get());
    fsq::drawQuad({rightVertexBuffer, rightVertexArray}, right.get());
    glUseProgram(0);
    glFinish();
    QB_GL_CHECK();
}

}  // namespace gl
}  // namespace qb
