/*
 * Draws one RGBA image as a quad, letter-boxed to keep its aspect ratio and turned by orientation.
 * FSQBaseRenderer holds what a frame needs whatever its layout: program, sampler, staging arrays,
 * start and end of drawing; FSQRenderer adds one texture and one quad. createProgram has to run
 * before createGeometry, which uses its attribute locations. Pixels arrive through the staging
 * arrays and update, or directly through setData and setImage, and render draws what the texture
 * then holds.
 */
#include "qb/gl/fsq_renderer.h"

#include <GL/glew.h>

#include <array>
#include <utility>

#include "qb/exception.h"
#include "qb/gl/gl_error.h"
#include "fsq_quad.h"

namespace qb {
namespace gl {

namespace {

using TexCoords = std::array<float, 2 * fsq::kVertexCount>;

// Texture coordinates of the six vertices (-1,-1) (1,-1) (1,1) (1,1) (-1,1) (-1,-1).
const TexCoords& texCoordsFor(std::int32_t orientation)
{
    // v = 1 at the lower vertices puts the first pixel row at the top of the window. In the
    // clockwise set (0, 0) belongs to vertex (1, 1), so the image's top left corner lands top
    // right; in the counter-clockwise set it lands bottom left.
    static const TexCoords kUpright = {0, 1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 1};
    static const TexCoords kClockwise = {1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 1};
    static const TexCoords kCounterClockwise = {0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0};
    switch (orientation) {
    case FSQRenderer::CLOCKWISE: return kClockwise;
    case FSQRenderer::COUNTER_CLOCKWISE: return kCounterClockwise;
    default: return kUpright;
    }
}

}  // namespace

// Fits the largest centred rectangle of the image's aspect into the view, cutting off fractions;
// all sizes must be positive. A 200 x 100 source in a 400 x 400 view has aspect 2 against 1, so
// height = 400 / 2 = 200 and y = (400 - 200) / 2 = 100. Turned, the aspect is 0.5 and the bars
// move to the sides: x = 100, width = 200.
Viewport letterBox(std::int32_t srcWidth, std::int32_t srcHeight, std::int32_t viewWidth, std::int32_t viewHeight,
                   std::int32_t orientation)
{
    float w = static_cast<float>(srcWidth);
    float h = static_cast<float>(srcHeight);
    if (orientation != FSQRenderer::UPRIGHT) std::swap(w, h);
    const float imageAspect = w / h;
    const float vw = static_cast<float>(viewWidth);
    const float vh = static_cast<float>(viewHeight);
    Viewport v;
    if (vw / vh >= imageAspect) {
        v.x = static_cast<std::int32_t>((vw - vh * imageAspect) / 2.0f);
        v.width = static_cast<std::int32_t>(vh * imageAspect);
        v.height = viewHeight;
    } else {
        v.y = static_cast<std::int32_t>((vh - vw / imageAspect) / 2.0f);
        v.width = viewWidth;
        v.height = static_cast<std::int32_t>(vw / imageAspect);
    }
    return v;
}

FSQBaseRenderer::~FSQBaseRenderer()
{
    if (samplerId != 0) glDeleteSamplers(1, &samplerId);
}

void FSQBaseRenderer::createProgram()
{
    const fsq::QuadProgram q = fsq::buildQuadProgram(program, glVersion, esVersion);
    positionLocation = q.positionLocation;
    texCoordLocation = q.texCoordLocation;
    samplerLocation = q.samplerLocation;
}

// The mode picks the staging array, which must still hold the width x height x 4 values
// createTexture gave it.
void FSQBaseRenderer::uploadStaging(Texture2D* texture)
{
    if (!texture) return;
    if (textureMode == FSQRenderer::FLOAT_RGBA)
        texture->write(floatStaging.data());
    else if (textureMode == FSQRenderer::BYTE_RGBA)
        texture->write(byteStaging.data());
}

void FSQBaseRenderer::beginDraw(const Viewport& v)
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    QB_GL_CHECK();
    // glClear ignores the viewport, so the bars outside the letter box turn black too.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    QB_GL_CHECK();
    glViewport(v.x, v.y, v.width, v.height);
    QB_GL_CHECK();
    program.use();  // its sampler uniform was set to unit 0 when it was built
    // A sampler bound to the unit overrides the texture's own filter and wrap settings.
    glBindSampler(0, samplerId);
}

void FSQBaseRenderer::endDraw()
{
    glUseProgram(0);
    glFinish();
    QB_GL_CHECK();
}

FSQRenderer::FSQRenderer() = default;

FSQRenderer::~FSQRenderer()
{
    fsq::QuadObjects quad{vertexBufferId, vertexArrayId};
    fsq::deleteQuad(quad);
    texture.reset();
}

void FSQRenderer::createTexture()
{
    samplerId = fsq::createLinearSampler();
    texture = fsq::createTexture(textureMode, srcWidth, srcHeight);
    const std::size_t values = static_cast<std::size_t>(srcWidth) * static_cast<std::size_t>(srcHeight) * 4;
    if (textureMode == FLOAT_RGBA)
        floatStaging.assign(values, 0.0f);
    else if (textureMode == BYTE_RGBA)
        byteStaging.assign(values, 0);
}

void FSQRenderer::createGeometry()
{
    static const float kPositions[2 * fsq::kVertexCount] = {-1, -1, 1, -1, 1, 1, 1, 1, -1, 1, -1, -1};
    const fsq::QuadObjects quad =
        fsq::createQuad({positionLocation, texCoordLocation, samplerLocation}, kPositions, texCoordsFor(orientation).data());
    vertexBufferId = quad.vertexBuffer;
    vertexArrayId = quad.vertexArray;
    vertexStride = fsq::kVertexStride;
}

void FSQRenderer::update() { uploadStaging(texture.get()); }

void FSQRenderer::setData(const void* pixels)
{
    if (texture) texture->write(pixels);
}

void FSQRenderer::setImage(const Image& image)
{
    // The upload takes its size from the texture, not from the image, so a smaller image would be
    // read past its end.
    if (textureMode != BYTE_RGBA || image.format() != Image::RGBA8 || image.width() != srcWidth ||
        image.height() != srcHeight)
        throw qb::Exception("[FSQRenderer] Error: The image does not match the texture.", __FILE__, __LINE__);
    setData(image.data());
}

void FSQRenderer::render()
{
    QB_GL_CHECK();
    beginDraw(letterBox(srcWidth, srcHeight, viewWidth, viewHeight, orientation));
    fsq::drawQuad({vertexBufferId, vertexArrayId}, texture.get());
    endDraw();
}

std::unique_ptr<BaseRenderer> createNoVizRenderer(const Image& image, ApiVersion glVersion, ApiVersion esVersion,
                                                  std::int32_t viewWidth, std::int32_t viewHeight)
{
    auto renderer = std::make_unique<FSQRenderer>();
    // createProgram reads the versions, so they are set first; setImage compares with the size and
    // mode that init stores, so it comes last.
    renderer->setApiVersions(glVersion, esVersion);
    renderer->init(image.width(), image.height(), viewWidth, viewHeight, FSQRenderer::BYTE_RGBA,
                   FSQRenderer::UPRIGHT);
    renderer->setImage(image);
    return renderer;
}

}  // namespace gl
}  // namespace qb
