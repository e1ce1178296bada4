/*
 * Builds and draws the textured quads of the full-screen renderers. The program comes first,
 * because createQuad wires the vertex attributes to the locations buildQuadProgram found; drawQuad
 * then needs that program in use. Texture unit 0 links the two: the sampler uniform points at it
 * and drawQuad binds the texture there. Callers own the returned ids and release quads with
 * deleteQuad.
 */
#include "fsq_quad.h"

#include <GL/glew.h>

#include "qb/gl/fsq_renderer.h"
#include "qb/gl/gl_error.h"

namespace qb {
namespace gl {
namespace fsq {

std::uint32_t createLinearSampler()
{
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping keeps linear filtering at a border from mixing in texels of the opposite edge, as
    // GL's default repeat would.
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return sampler;
}

// Filter and wrap equal those of createLinearSampler, so sampling gives the same result with or
// without the sampler bound.
TexParameters linearTextureParameters()
{
    TexParameters parameters;
    addTexParameter(parameters, GL_TEXTURE_BASE_LEVEL, 0);
    addTexParameter(parameters, GL_TEXTURE_MAX_LEVEL, 0);
    addTexParameter(parameters, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    addTexParameter(parameters, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    addTexParameter(parameters, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    addTexParameter(parameters, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return parameters;
}

std::unique_ptr<Texture2D> createTexture(std::int32_t textureMode, std::int32_t width, std::int32_t height)
{
    // Sizes must be positive: -1 would become 4294967295 here.
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    if (textureMode == FSQRenderer::FLOAT_RGBA)
        return std::make_unique<Texture2D>(static_cast<std::uint32_t>(GL_RGBA32F), linearTextureParameters(), w, h);
    if (textureMode == FSQRenderer::BYTE_RGBA)
        return std::make_unique<Texture2D>(static_cast<std::uint32_t>(GL_RGBA8), linearTextureParameters(), w, h);
    return nullptr;
}

QuadProgram buildQuadProgram(Program& program, ApiVersion glVersion, ApiVersion esVersion)
{
    program.loadShader(FSQRenderer::kVertexShader, GL_VERTEX_SHADER);
    program.loadShader(FSQRenderer::kFragmentShader, GL_FRAGMENT_SHADER);
    program.buildForVersions(glVersion, esVersion, false);
    QB_GL_CHECK();
    // glUniform1i writes to the program in use, so this has to come before it; the value stays
    // with the program after glUseProgram(0).
    program.use();
    QuadProgram q;
    q.positionLocation = program.attribLocation("in_Position");
    q.texCoordLocation = program.attribLocation("in_TexCoord");
    q.samplerLocation = program.uniformLocation("srcTex");
    glActiveTexture(GL_TEXTURE0);
    glUniform1i(q.samplerLocation, 0);
    QB_GL_CHECK();
    glUseProgram(0);
    QB_GL_CHECK();
    return q;
}

QuadObjects createQuad(const QuadProgram& program, const float* positions, const float* texCoords)
{
    // Interleaves the two inputs: vertex 1 fills floats 5 to 9 from positions[2], positions[3], 0,
    // texCoords[2] and texCoords[3].
    float vertices[kVertexCount * kFloatsPerVertex];
    for (int i = 0; i < kVertexCount; ++i) {
        float* v = vertices + i * kFloatsPerVertex;
        v[0] = positions[2 * i];
        v[1] = positions[2 * i + 1];
        v[2] = 0.0f;
        v[3] = texCoords[2 * i];
        v[4] = texCoords[2 * i + 1];
    }
    QuadObjects quad;
    glGenBuffers(1, &quad.vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, quad.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    QB_GL_CHECK();

    glGenVertexArrays(1, &quad.vertexArray);
    glBindVertexArray(quad.vertexArray);
    const auto position = static_cast<GLuint>(program.positionLocation);
    const auto texCoord = static_cast<GLuint>(program.texCoordLocation);
    // Each pointer call records the buffer now bound to GL_ARRAY_BUFFER in the vertex array, so it
    // stays bound until both are set. The stride is 5 x 4 = 20 bytes, with u, v at byte 12.
    glVertexAttribPointer(position, 3, GL_FLOAT, GL_FALSE, kVertexStride, nullptr);
    glEnableVertexAttribArray(position);
    glVertexAttribPointer(texCoord, 2, GL_FLOAT, GL_FALSE, kVertexStride, reinterpret_cast<const void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(texCoord);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    QB_GL_CHECK();
    return quad;
}

void deleteQuad(QuadObjects& quad)
{
    if (quad.vertexBuffer != 0) glDeleteBuffers(1, &quad.vertexBuffer);
    if (quad.vertexArray != 0) glDeleteVertexArrays(1, &quad.vertexArray);
    // Zeroed ids make a second call do nothing.
    quad = QuadObjects();
}

void drawQuad(const QuadObjects& quad, Texture2D* texture)
{
    glActiveTexture(GL_TEXTURE0);
    // Null skips the bind, yet the quad is still drawn.
    if (texture) texture->bind();
    glBindVertexArray(quad.vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, kVertexCount);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

}  // namespace fsq
}  // namespace gl
}  // namespace qb
