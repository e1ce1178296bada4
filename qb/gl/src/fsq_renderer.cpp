#include "qb/gl/fsq_renderer.h"

#include <GL/glew.h>

#include <array>
#include <utility>

#include "qb/exception.h"
#include "qb/gl/gl_error.h"

namespace qb {
namespace gl {

namespace {

constexpr int kVertexCount = 6;
constexpr int kFloatsPerVertex = 5;  // x, y, z, u, v

using TexCoords = std::array<float, 2 * kVertexCount>;

// Texture coordinates of the six vertices (-1,-1) (1,-1) (1,1) (1,1) (-1,1) (-1,-1).
const TexCoords& texCoordsFor(std::int32_t orientation)
{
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

FSQRenderer::FSQRenderer() = default;

FSQRenderer::~FSQRenderer()
{
    if (vertexBufferId != 0) glDeleteBuffers(1, &vertexBufferId);
    if (vertexArrayId != 0) glDeleteVertexArrays(1, &vertexArrayId);
    texture.reset();
    if (samplerId != 0) glDeleteSamplers(1, &samplerId);
}

void FSQRenderer::init(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t windowWidth,
                       std::int32_t windowHeight, std::int32_t mode, std::int32_t turn)
{
    srcWidth = sourceWidth;
    srcHeight = sourceHeight;
    viewWidth = windowWidth;
    viewHeight = windowHeight;
    textureMode = mode;
    orientation = turn;
    createTexture();
    createProgram();
    createGeometry();
}

void FSQRenderer::createTexture()
{
    glGenSamplers(1, &samplerId);
    glSamplerParameteri(samplerId, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(samplerId, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(samplerId, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(samplerId, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    TexParameters parameters;
    addTexParameter(parameters, GL_TEXTURE_BASE_LEVEL, 0);
    addTexParameter(parameters, GL_TEXTURE_MAX_LEVEL, 0);
    addTexParameter(parameters, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    addTexParameter(parameters, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    addTexParameter(parameters, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    addTexParameter(parameters, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    const auto w = static_cast<std::uint32_t>(srcWidth);
    const auto h = static_cast<std::uint32_t>(srcHeight);
    const std::size_t values = static_cast<std::size_t>(w) * h * 4;
    if (textureMode == FLOAT_RGBA) {
        texture = std::make_unique<Texture2D>(static_cast<std::uint32_t>(GL_RGBA32F), parameters, w, h);
        floatStaging.assign(values, 0.0f);
    } else if (textureMode == BYTE_RGBA) {
        texture = std::make_unique<Texture2D>(static_cast<std::uint32_t>(GL_RGBA8), parameters, w, h);
        byteStaging.assign(values, 0);
    }
}

void FSQRenderer::createProgram()
{
    program.loadShader(kVertexShader, GL_VERTEX_SHADER);
    program.loadShader(kFragmentShader, GL_FRAGMENT_SHADER);
    program.buildForVersions(glVersion, esVersion, false);
    QB_GL_CHECK();
    program.use();
    positionLocation = program.attribLocation("in_Position");
    texCoordLocation = program.attribLocation("in_TexCoord");
    samplerLocation = program.uniformLocation("srcTex");
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(samplerLocation, 0);
    QB_GL_CHECK();
    glUseProgram(0);
    QB_GL_CHECK();
}

void FSQRenderer::createGeometry()
{
    static const float kPositions[2 * kVertexCount] = {-1, -1, 1, -1, 1, 1, 1, 1, -1, 1, -1, -1};
    const TexCoords& uv = texCoordsFor(orientation);
    float vertices[kVertexCount * kFloatsPerVertex];
    for (int i = 0; i < kVertexCount; ++i) {
        float* v = vertices + i * kFloatsPerVertex;
        v[0] = kPositions[2 * i];
        v[1] = kPositions[2 * i + 1];
        v[2] = 0.0f;
        v[3] = uv[2 * i];
        v[4] = uv[2 * i + 1];
    }
    vertexStride = kFloatsPerVertex * sizeof(float);

    glGenBuffers(1, &vertexBufferId);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBufferId);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    QB_GL_CHECK();

    glGenVertexArrays(1, &vertexArrayId);
    glBindVertexArray(vertexArrayId);
    glVertexAttribPointer(static_cast<GLuint>(positionLocation), 3, GL_FLOAT, GL_FALSE, vertexStride, nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(positionLocation));
    glVertexAttribPointer(static_cast<GLuint>(texCoordLocation), 2, GL_FLOAT, GL_FALSE, vertexStride,
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(static_cast<GLuint>(texCoordLocation));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    QB_GL_CHECK();
}

void FSQRenderer::update()
{
    if (!texture) return;
    if (textureMode == FLOAT_RGBA)
        texture->write(floatStaging.data());
    else if (textureMode == BYTE_RGBA)
        texture->write(byteStaging.data());
}

void FSQRenderer::setData(const void* pixels)
{
    if (texture) texture->write(pixels);
}

void FSQRenderer::setImage(const Image& image)
{
    if (textureMode != BYTE_RGBA || image.format() != Image::RGBA8 || image.width() != srcWidth ||
        image.height() != srcHeight)
        throw qb::Exception("[FSQRenderer] Error: The image does not match the texture.", __FILE__, __LINE__);
    setData(image.data());
}

void FSQRenderer::render()
{
    QB_GL_CHECK();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    QB_GL_CHECK();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    QB_GL_CHECK();
    const Viewport v = letterBox(srcWidth, srcHeight, viewWidth, viewHeight, orientation);
    glViewport(v.x, v.y, v.width, v.height);
    QB_GL_CHECK();

    program.use();
    program.setSampler(0, "srcTex");
    glBindSampler(0, samplerId);
    glActiveTexture(GL_TEXTURE0);
    if (texture) texture->bind();
    glBindVertexArray(vertexArrayId);
    glDrawArrays(GL_TRIANGLES, 0, kVertexCount);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glFinish();
    QB_GL_CHECK();
}

std::unique_ptr<BaseRenderer> createNoVizRenderer(const Image& image, ApiVersion glVersion, ApiVersion esVersion,
                                                  std::int32_t viewWidth, std::int32_t viewHeight)
{
    auto renderer = std::make_unique<FSQRenderer>();
    renderer->setApiVersions(glVersion, esVersion);
    renderer->init(image.width(), image.height(), viewWidth, viewHeight, FSQRenderer::BYTE_RGBA,
                   FSQRenderer::UPRIGHT);
    renderer->setImage(image);
    return renderer;
}

}  // namespace gl
}  // namespace qb
