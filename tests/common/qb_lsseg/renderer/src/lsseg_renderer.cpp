/*
 * Turns a level-set texture into a picture of its zero surface. setVolumeSize has to run first: it
 * builds the program, then the textures and the point grid that renderVolume draws from. Each
 * frame then takes a level-set texture by name, binds it with the lookup tables and pictures to
 * fixed texture units, and draws the grid. The methods unbind what they bound before they return,
 * so callers find texture unit 0 active and nothing of the renderer's left bound.
 */
#include "qb_lsseg_renderer/lsseg_renderer.h"

#include <GL/glew.h>

#include <vector>

#include "qb/gl/gl_error.h"
#include "qb/image_files.h"
#include "qb_lsseg/marching_cubes_tables.h"

namespace qb {
namespace gl {
namespace {

constexpr float kBaseColour[4] = {0.8666667f, 0.25490198f, 0.20392157f, 1.0f};

void setFilterAndWrap(GLenum target, GLint filter)
{
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The third wrap direction matters only for a 3-D texture.
    if (target == GL_TEXTURE_3D) glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
}

// A one-level 2-D texture with the pixels.
std::uint32_t texture2D(GLenum internalFormat, GLint filter, GLsizei width, GLsizei height, GLenum format,
                        GLenum type, const void* pixels)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    setFilterAndWrap(GL_TEXTURE_2D, filter);
    glTexStorage2D(GL_TEXTURE_2D, 1, internalFormat, width, height);
    // Rows are tightly packed: an RGB picture 5 pixels wide has 15 bytes a row, while the default
    // alignment of 4 would make GL step 16. The default is put back after the upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, format, type, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    QB_GL_CHECK();
    return name;
}

// Rejects any other pixel format, because the upload reads exactly three bytes per pixel.
std::uint32_t pictureTexture(const char* name)
{
    const Image image = loadPNG(name, false);
    if (image.format() != Image::RGB8) throw qb::Exception(std::string("Not an 8-bit RGB picture: ") + name, __FILE__, __LINE__);
    return texture2D(GL_RGB8, GL_LINEAR, image.width(), image.height(), GL_RGB, GL_UNSIGNED_BYTE, image.data());
}

math::Matrix44 scaling(float x, float y, float z) { return math::Matrix44(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1); }

// Clears the name as well, so a second call on the same variable does nothing.
void deleteTexture(std::uint32_t& name)
{
    if (name != 0) glDeleteTextures(1, &name);
    name = 0;
}

}  // namespace

LSSegRenderer::~LSSegRenderer()
{
    for (std::uint32_t& t : levelSetTextures) deleteTexture(t);
    deleteTexture(cubeFlagsTexture);
    deleteTexture(triangleTableTexture);
    deleteTexture(matcapTexture);
    deleteTexture(secondColourTexture);
    if (vertexArray != 0) glDeleteVertexArrays(1, &vertexArray);
    try {
        QB_GL_CHECK();
    } catch (const std::exception&) {
        // destructors never throw; the next check reports the context's state
    }
}

// Matrices multiply from left to right in the order they apply, as for row vectors. The point
// (0.5, 0.5, 0.5) moves to the origin first, and neither the scaling nor the rotations move it
// from there, so the volume turns about it. One full turn takes 360 / 0.0575, about 6261 ms.
math::Matrix44 LSSegRenderer::modelMatrix(std::uint32_t timeMs)
{
    return math::Matrix44::translation(-0.5f, -0.5f, -0.5f) * math::Matrix44::rotation(-90.0f, 1, 0, 0) *
           scaling(2.0f, 2.0f, -2.0f) * math::Matrix44::rotation(-45.0f, 1, 0, 0) *
           math::Matrix44::rotation(static_cast<float>(timeMs) * kDegreesPerMs, 0, 1, 0);
}

void LSSegRenderer::setVolumeSize(std::int32_t width, std::int32_t height, std::int32_t depth)
{
    // The order matters: createProgram copies the size into uniforms, and createGeometry needs
    // both the size and the attribute location that createProgram looks up.
    volumeSize = {width, height, depth};
    camera_.setView(math::Vector4{-1.75f, -0.75f, 1.75f, 1.0f}, math::Vector4{0, 0, 0, 1}, math::Vector4{0, 1, 0, 0});
    createProgram();
    createGeometry();
    glEnable(GL_DEPTH_TEST);
    QB_GL_CHECK();
}

void LSSegRenderer::createProgram()
{
    program = std::make_unique<Program>();
    program->loadShader(kVertexShader, GL_VERTEX_SHADER);
    program->loadShader(kGeometryShader, GL_GEOMETRY_SHADER);
    program->loadShader(kFragmentShader, GL_FRAGMENT_SHADER);
    program->addExtension("GL_EXT_geometry_shader", GL_GEOMETRY_SHADER);
    program->addExtension("GL_EXT_gpu_shader4", GL_GEOMETRY_SHADER);
    program->buildForVersions(glVersion, esVersion, false);
    positionLocation = program->attribLocation("a_Position");
    // What stays for the volume's life stays with the program: texture units, colour, grid.
    program->use();
    // These unit numbers have to match the bindings in renderVolume: the 3-D level set on unit 0,
    // then the entries of textures2D on units 1 to 4.
    program->setSampler(0, "volumeTex");
    program->setSampler(1, "cubeFlagsTex");
    program->setSampler(2, "triTableTex");
    program->setSampler(3, "textureMap");
    program->setSampler(4, "normalMap");
    program->setUniform4fv(kBaseColour, "color", 1);
    program->setUniform1f(0.0f, "isolevel");
    program->setUniform1f(static_cast<float>(volumeSize[0]), "volumeW");
    program->setUniform1f(static_cast<float>(volumeSize[1]), "volumeH");
    program->setUniform1f(static_cast<float>(volumeSize[2]), "volumeD");
    // Uniform values belong to the program object, so they survive this and need no resetting per
    // frame.
    glUseProgram(0);
    QB_GL_CHECK();
}

void LSSegRenderer::createGeometry()
{
    const auto [w, h, d] = volumeSize;
    // New texture storage has undefined contents, so both textures start from zeros.
    const std::vector<float> zeros(static_cast<std::size_t>(w) * h * d, 0.0f);
    for (std::uint32_t& name : levelSetTextures) {
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_3D, name);
        setFilterAndWrap(GL_TEXTURE_3D, GL_LINEAR);
        // The storage is immutable: later uploads can replace the values but not the size.
        glTexStorage3D(GL_TEXTURE_3D, 1, GL_R32F, w, h, d);
        glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, w, h, d, GL_RED, GL_FLOAT, zeros.data());
    }
    glBindTexture(GL_TEXTURE_3D, 0);
    QB_GL_CHECK();

    // Integer textures must use nearest filtering; with linear filtering they would be incomplete.
    // The edge table is one row with a texel per case.
    cubeFlagsTexture = texture2D(GL_R32I, GL_NEAREST, 256, 1, GL_RED_INTEGER, GL_INT, marching_cubes::edgeTable().data());
    // Each case is a row of 16 texels, which matches the memory layout of the nested arrays, so
    // column and case serve directly as texel coordinates.
    triangleTableTexture =
        texture2D(GL_R32I, GL_NEAREST, 16, 256, GL_RED_INTEGER, GL_INT, marching_cubes::triangleTable().data());
    matcapTexture = pictureTexture(kMatcap);
    secondColourTexture = pictureTexture(kSecondColour);

    std::vector<float> grid;
    grid.reserve(zeros.size() * 4);
    // One point per voxel, carrying its integer coordinates with w = 1, in the x-fastest order of
    // the volume data.
    for (std::int32_t z = 0; z < d; ++z)
        for (std::int32_t y = 0; y < h; ++y)
            for (std::int32_t x = 0; x < w; ++x) grid.insert(grid.end(), {float(x), float(y), float(z), 1.0f});
    points = std::make_unique<Buffer>(static_cast<std::uint32_t>(grid.size() * sizeof(float)), grid.data(),
                                      GL_ARRAY_BUFFER, true);
    glGenVertexArrays(1, &vertexArray);
    glBindVertexArray(vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, points->handle);
    glEnableVertexAttribArray(static_cast<GLuint>(positionLocation));
    // The vertex array records the buffer bound at this call, so the points have to be bound
    // before it. The stride of 16 bytes is four floats and the null pointer means offset 0.
    glVertexAttribPointer(static_cast<GLuint>(positionLocation), 4, GL_FLOAT, GL_FALSE, 16, nullptr);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    QB_GL_CHECK();
}

// The data is x fastest without gaps. Rows of floats are multiples of 4 bytes, so they suit the
// default unpack alignment.
void LSSegRenderer::uploadVolume(std::uint32_t texture, const float* data)
{
    glBindTexture(GL_TEXTURE_3D, texture);
    glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, volumeSize[0], volumeSize[1], volumeSize[2], GL_RED, GL_FLOAT, data);
    glBindTexture(GL_TEXTURE_3D, 0);
    QB_GL_CHECK();
}

void LSSegRenderer::renderVolume(std::int32_t viewWidth, std::int32_t viewHeight, std::uint32_t levelSetTexture,
                                 std::uint32_t timeMs)
{
    // Set anew for each frame, so the aspect ratio follows a resized view.
    camera_.setPerspective(60.0f, static_cast<float>(viewWidth) / static_cast<float>(viewHeight), 0.25f, 100.0f, false);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, 0, viewWidth, viewHeight);

    program->use();
    const math::Matrix44 model = modelMatrix(timeMs);
    const math::Matrix44 mvp = model * camera_.viewMatrix() * camera_.projectionMatrix();
    // u_MVMat receives the model matrix alone; view and projection enter only through u_MVPMat.
    program->setUniformMatrix(model.data(), "u_MVMat", 1);
    program->setUniformMatrix(mvp.data(), "u_MVPMat", 1);

    const std::uint32_t textures2D[4] = {cubeFlagsTexture, triangleTableTexture, matcapTexture, secondColourTexture};
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_3D, levelSetTexture);
    for (int unit = 1; unit <= 4; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, textures2D[unit - 1]);
    }
    glBindVertexArray(vertexArray);
    glDrawArrays(GL_POINTS, 0, volumeSize[0] * volumeSize[1] * volumeSize[2]);
    glBindVertexArray(0);
    for (int unit = 4; unit >= 1; --unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // Leaves unit 0 active, the unit the level set was bound to.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_3D, 0);
    glUseProgram(0);
    QB_GL_CHECK();
    // Waits until the GPU has finished the frame, so its reads of the level set are over when the
    // method returns. The check after it covers errors of the wait itself.
    glFinish();
    QB_GL_CHECK();
}

}  // namespace gl
}  // namespace qb
