/*
 * Implements a frame as three passes over shared state. Setup stores the sizes and the texture
 * mode first, because the Create functions it then calls read them, and those functions build the
 * targets, programs and vertex arrays that the passes use. Per frame, SetCamera copies the
 * matrices, then Render fills the offscreen framebuffer with the sky and the bodies. drawBodies
 * also computes the black hole's view and leaves it in lastBlackHole_, where composite reads it,
 * so the passes cannot be reordered. Blending is on for the first two passes and off for the last.
 */
#include "nbody_renderer/nbody_renderer.h"

#include <GL/glew.h>

#include <cmath>
#include <cstring>

#include "qb/camera.h"
#include "qb/gl/gl_error.h"
#include "qb/image.h"
#include "qb/image_files.h"

namespace qb {
namespace gl {

namespace {

// At this body count the logarithm in bodySpriteFactor is zero.
constexpr std::int32_t kReferenceBodyCount = 131072;
constexpr int kSkyVertexCount = 36;
constexpr int kSkyVertexFloats = 5;

// Six vertices per face (x, y, z, u, v), in the cross layout of the sky image.
constexpr float kThird = 1.0f / 3.0f, kTwoThirds = 2.0f / 3.0f;
// The image is divided into four columns and three rows. The four side faces fill the middle row,
// with the edge at x = -1, z = 1 appearing at both u = 0 and u = 1, the two ends of the strip. The
// y = 1 face takes the top cell of the second column and the y = -1 face the bottom one.
const float kSkyVertices[kSkyVertexCount * kSkyVertexFloats] = {
    -1, 1,  -1, 0.25f, kTwoThirds, -1, -1, -1, 0.25f, kThird,     1,  -1, -1, 0.5f,  kThird,
    1,  -1, -1, 0.5f,  kThird,     1,  1,  -1, 0.5f,  kTwoThirds, -1, 1,  -1, 0.25f, kTwoThirds,

    -1, -1, 1,  0.0f,  kThird,     -1, -1, -1, 0.25f, kThird,     -1, 1,  -1, 0.25f, kTwoThirds,
    -1, 1,  -1, 0.25f, kTwoThirds, -1, 1,  1,  0.0f,  kTwoThirds, -1, -1, 1,  0.0f,  kThird,

    1,  -1, -1, 0.5f,  kThird,     1,  -1, 1,  0.75f, kThird,     1,  1,  1,  0.75f, kTwoThirds,
    1,  1,  1,  0.75f, kTwoThirds, 1,  1,  -1, 0.5f,  kTwoThirds, 1,  -1, -1, 0.5f,  kThird,

    -1, -1, 1,  1.0f,  kThird,     -1, 1,  1,  1.0f,  kTwoThirds, 1,  1,  1,  0.75f, kTwoThirds,
    1,  1,  1,  0.75f, kTwoThirds, 1,  -1, 1,  0.75f, kThird,     -1, -1, 1,  1.0f,  kThird,

    -1, 1,  -1, 0.25f, kTwoThirds, 1,  1,  -1, 0.5f,  kTwoThirds, 1,  1,  1,  0.5f,  1.0f,
    1,  1,  1,  0.5f,  1.0f,       -1, 1,  1,  0.25f, 1.0f,       -1, 1,  -1, 0.25f, kTwoThirds,

    -1, -1, -1, 0.25f, kThird,     -1, -1, 1,  0.25f, 0.0f,       1,  -1, -1, 0.5f,  kThird,
    1,  -1, -1, 0.5f,  kThird,     -1, -1, 1,  0.25f, 0.0f,       1,  -1, 1,  0.5f,  0.0f,
};

// Leaves the new buffer bound to target. Null data only reserves the bytes, with undefined
// contents. For GL_ELEMENT_ARRAY_BUFFER the binding is stored in the current vertex array, so that
// array has to be bound before the call.
std::uint32_t newBuffer(std::uint32_t target, std::size_t bytes, const void* data)
{
    std::uint32_t name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(target, name);
    glBufferData(target, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    return name;
}

// Records the attribute in the vertex array that is bound at the time of the call. stride and
// offset are in bytes.
void floatAttribute(const Program& program, const char* name, std::uint32_t buffer, int size, int stride, int offset)
{
    const std::int32_t location = program.attribLocation(name);
    // A linker drops attributes that the shader does not use, so a missing name is skipped rather
    // than treated as an error.
    if (location < 0) return;
    // glVertexAttribPointer captures the buffer bound to GL_ARRAY_BUFFER at that moment, so this
    // binding has to come first.
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glVertexAttribPointer(static_cast<GLuint>(location), size, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(static_cast<std::intptr_t>(offset)));
    glEnableVertexAttribArray(static_cast<GLuint>(location));
}

// Zeroes the caller's name, so a second call does nothing, and a renderer that was never set up
// makes no GL call here.
void deleteBuffer(std::uint32_t& name)
{
    if (name != 0) glDeleteBuffers(1, &name);
    name = 0;
}

void deleteVertexArray(std::uint32_t& name)
{
    if (name != 0) glDeleteVertexArrays(1, &name);
    name = 0;
}

}  // namespace

// Works on the base-2 logarithm of the ratio to the reference count. 32,768 bodies give c = -2 and
// a factor of 2; 524,288 give c = 2 and a factor of 0.5. The count has to be positive for the
// logarithm to be finite.
float bodySpriteFactor(std::int32_t bodyCount)
{
    const double c =
        std::log(static_cast<double>(bodyCount) / static_cast<double>(kReferenceBodyCount)) / std::log(2.0);
    if (c > 0.0) return static_cast<float>(1.0 / c);
    if (c < 0.0) return static_cast<float>(-c);
    return 1.0f;
}

BlackHoleView blackHoleView(const math::Matrix44& view, const math::Matrix44& projection,
                            const math::Matrix44& world, const math::Vector4& blackHole)
{
    BlackHoleView v;
    const math::Vector4 eye = view * blackHole;
    const math::Vector4 clip = projection * eye;
    // The perspective divide gives normalized device coordinates, in which the visible x and y run
    // from -1 to 1.
    const math::Vector4 ndc{clip.x / clip.w, clip.y / clip.w, clip.z / clip.w, 1.0f};
    v.eye[0] = eye.x;
    v.eye[1] = eye.y;
    v.eye[2] = eye.z;
    v.eye[3] = eye.w;
    v.ndcDepth = ndc.z;
    // Maps -1..1 to 0..1, so a black hole in the middle of the picture (x = 0) gets 0.5.
    v.texCoord[0] = (ndc.x + 1.0f) * 0.5f;
    v.texCoord[1] = (ndc.y + 1.0f) * 0.5f;
    // Elements 12 to 15 are the fourth column of the camera-to-world matrix, its translation; 8 to
    // 11 are the third column, the camera's z axis in world space.
    const math::Vector4 cameraPosition{world[12], world[13], world[14], world[15]};
    const math::Vector4 zAxis{world[8], world[9], world[10], world[11]};
    const math::Vector4 toCamera = cameraPosition - blackHole;
    // With the camera at (0, 0, 5), unrotated, and the black hole at the origin, toCamera is (0,
    // 0, 5, 0), the dot product with (0, 0, 1, 0) is 5 and deform is true. With both w equal to 1
    // their difference is 0, so w adds nothing to the dot product or to the distance.
    v.deform = math::dot(toCamera, zAxis) >= 0.0f;
    v.distance = math::length(toCamera);
    return v;
}

void setUpNBodyCamera(FreeCamera& camera, const std::string& folder, std::int32_t width, std::int32_t height,
                      bool zeroToOneDepth)
{
    camera.setup(folder, width, height, 60.0f, 0.1f, 10000.0f, zeroToOneDepth);
    // The first two arguments are points (w = 1) about one unit apart. The third is a direction (w
    // = 0) of unit length, perpendicular to the line between them; keep these relations when
    // changing the numbers.
    camera.setView({-26.1429f, -47.2923f, -6.5804f, 1.0f}, {-26.0804f, -46.3243f, -6.33708f, 1.0f},
                   {-0.240715f, 0.251211f, -0.937523f, 0.0f});
}

NBodyRenderer::NBodyRenderer() = default;

// Deletes just the names held as plain integers. The targets and the programs are members with
// destructors of their own, which run after this body.
NBodyRenderer::~NBodyRenderer()
{
    for (std::uint32_t* buffer : {&positionBuffer_, &velocityBuffer_, &skyVertexBuffer_, &quadPositionBuffer_,
                                  &quadTexCoordBuffer_, &quadIndexBuffer_})
        deleteBuffer(*buffer);
    for (std::uint32_t* array : {&quadVertexArray_, &bodyVertexArray_, &skyVertexArray_}) deleteVertexArray(*array);
    if (skyTexture_ != 0) glDeleteTextures(1, &skyTexture_);
    if (framebuffer_ != 0) glDeleteFramebuffers(1, &framebuffer_);
}

void NBodyRenderer::Setup(std::int32_t width, std::int32_t height, std::int32_t viewW, std::int32_t viewH,
                          std::int32_t bodyCount, std::int32_t mode, std::int32_t orient)
{
    srcWidth = width;
    srcHeight = height;
    viewWidth = viewW;
    viewHeight = viewH;
    orientation = orient;
    textureMode = mode;
    bodyCount_ = bodyCount;

    glDisable(GL_DEPTH_TEST);
    // Color is added to what the target holds, while both alpha factors are zero, so every blended
    // write leaves alpha at 0.
    glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ZERO);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glViewport(0, 0, width, height);

    // Four components per pixel, widened before multiplying so that the product is not computed in
    // 32 bits. 1920 x 1080 gives 8,294,400 elements.
    const std::size_t texels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    // Only the image of the chosen mode is filled. With any other mode both stay empty and update
    // writes nothing.
    if (mode == 2) floatImage_.assign(texels, 0.0f);
    if (mode == 1) byteImage_.assign(texels, 0);

    CreateRenderTargets();
    CreateBodyProgram();
    CreateQuad();
    CreateSkyBox();
}

void NBodyRenderer::CreateRenderTargets()
{
    TexParameters parameters;
    addTexParameter(parameters, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    addTexParameter(parameters, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    addTexParameter(parameters, GL_TEXTURE_WRAP_S, GL_MIRRORED_REPEAT);
    addTexParameter(parameters, GL_TEXTURE_WRAP_T, GL_MIRRORED_REPEAT);
    addTexParameter(parameters, GL_TEXTURE_WRAP_R, GL_MIRRORED_REPEAT);
    // Every mode except 2 gets byte targets.
    const std::uint32_t format = textureMode == 2 ? GL_RGBA32F : GL_RGBA8;
    for (std::unique_ptr<Texture2D>& target : targets_)
        target = std::make_unique<Texture2D>(format, parameters, static_cast<std::uint32_t>(srcWidth),
                                             static_cast<std::uint32_t>(srcHeight));
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, targets_[0]->handle, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, targets_[1]->handle, 0);
    // The list of draw buffers is state of the framebuffer object, so binding framebuffer_ in
    // Render is enough to write to both targets again.
    const GLenum drawBuffers[2] = {GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1};
    glDrawBuffers(2, drawBuffers);
    glCheckFramebufferStatus(GL_FRAMEBUFFER);  // an incomplete target is not reported
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void NBodyRenderer::CreateBodyProgram()
{
    bodyProgram_.loadShader("src_gl/nbody/base.vert", GL_VERTEX_SHADER);
    bodyProgram_.addExtension("GL_EXT_shader_io_blocks", GL_VERTEX_SHADER);
    bodyProgram_.loadShader("src_gl/nbody/base.geom", GL_GEOMETRY_SHADER);
    bodyProgram_.addExtension("GL_EXT_geometry_shader", GL_GEOMETRY_SHADER);
    bodyProgram_.addExtension("GL_EXT_gpu_shader4", GL_GEOMETRY_SHADER);
    bodyProgram_.loadShader("src_gl/nbody/base.frag", GL_FRAGMENT_SHADER);
    bodyProgram_.buildForVersions(glVersion, esVersion, false);
    bodyProgram_.use();

    // Sixteen bytes are four floats per body: 131,072 bodies take 2,097,152 bytes in each buffer.
    const std::size_t bytes = static_cast<std::size_t>(bodyCount_) * 16;
    // Both buffers start with undefined contents, so they have to be filled before the first
    // Render draws from them.
    positionBuffer_ = newBuffer(GL_ARRAY_BUFFER, bytes, nullptr);
    velocityBuffer_ = newBuffer(GL_ARRAY_BUFFER, bytes, nullptr);
    glGenVertexArrays(1, &bodyVertexArray_);
    glBindVertexArray(bodyVertexArray_);
    floatAttribute(bodyProgram_, "bodyPosition", positionBuffer_, 4, 16, 0);
    floatAttribute(bodyProgram_, "bodyVelocity", velocityBuffer_, 4, 16, 0);
    glBindVertexArray(0);
    bodyProgram_.setSampler(0, "colorTexture");
    glUseProgram(0);
    glFinish();
}

void NBodyRenderer::CreateQuad()
{
    quadProgram_.loadShader("src_gl/nbody/quad.vert", GL_VERTEX_SHADER);
    quadProgram_.loadShader("src_gl/nbody/quad.frag", GL_FRAGMENT_SHADER);
    quadProgram_.buildForVersions(glVersion, esVersion, false);
    quadProgram_.use();
    const float positions[16] = {-1, -1, 0, 0, 1, -1, 0, 0, 1, 1, 0, 0, -1, 1, 0, 0};
    const float texCoords[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    // Two triangles share the diagonal from corner 0 to corner 2.
    const std::uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    glGenVertexArrays(1, &quadVertexArray_);
    glBindVertexArray(quadVertexArray_);
    quadPositionBuffer_ = newBuffer(GL_ARRAY_BUFFER, sizeof(positions), positions);
    floatAttribute(quadProgram_, "inPosition", quadPositionBuffer_, 4, 16, 0);
    quadTexCoordBuffer_ = newBuffer(GL_ARRAY_BUFFER, sizeof(texCoords), texCoords);
    floatAttribute(quadProgram_, "inTexCoord", quadTexCoordBuffer_, 2, 8, 0);
    // Created while the quad's vertex array is bound, which keeps the index binding. That is why
    // composite can draw with a null index offset after binding nothing but the array.
    quadIndexBuffer_ = newBuffer(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices);
    glBindVertexArray(0);
    // The numbers match the texture units to which composite binds targets_[0] and targets_[1].
    quadProgram_.setSampler(0, "colorTexture0");
    quadProgram_.setSampler(1, "colorTexture1");
    glUseProgram(0);
}

void NBodyRenderer::CreateSkyBox()
{
    glGenTextures(1, &skyTexture_);
    glBindTexture(GL_TEXTURE_2D, skyTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // The default minification filter needs mipmaps. None are uploaded, so without this line the
    // texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    const Image sky = loadPNG(kSkyImage, true);
    {
        // GL by default expects rows to start at multiples of four bytes, which three-byte pixels
        // do not guarantee: a row of 3 pixels is 9 bytes. The inner scope ends this object's life
        // right after the upload.
        TightRows tight;
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, sky.width(), sky.height(), 0, GL_RGB, GL_UNSIGNED_BYTE, sky.data());
    }
    glBindTexture(GL_TEXTURE_2D, 0);

    skyProgram_.loadShader("src_gl/nbody/skyBox.vert", GL_VERTEX_SHADER);
    skyProgram_.loadShader("src_gl/nbody/skyBox.frag", GL_FRAGMENT_SHADER);
    skyProgram_.buildForVersions(glVersion, esVersion, false);
    skyProgram_.use();
    glGenVertexArrays(1, &skyVertexArray_);
    glBindVertexArray(skyVertexArray_);
    skyVertexBuffer_ = newBuffer(GL_ARRAY_BUFFER, sizeof(kSkyVertices), kSkyVertices);
    // Five floats make 20 bytes per vertex; the texture coordinates start at byte 12, after the
    // three position floats.
    const int stride = kSkyVertexFloats * static_cast<int>(sizeof(float));
    floatAttribute(skyProgram_, "inPosition", skyVertexBuffer_, 3, stride, 0);
    floatAttribute(skyProgram_, "inTexCoord", skyVertexBuffer_, 2, stride, 12);
    glBindVertexArray(0);
    skyProgram_.setSampler(0, "colorTexture");
    glUseProgram(0);
}

// Takes copies, so later movement of the camera shows only after another call.
void NBodyRenderer::SetCamera(const FreeCamera& camera)
{
    view_ = camera.viewMatrix();
    world_ = camera.cameraToWorldMatrix();
    projection_ = camera.projectionMatrix();
    cameraPosition_ = camera.position();
}

// Uploads the host image, which Setup filled with zeros. The image's element type has to agree
// with the format that CreateRenderTargets chose for the same mode.
void NBodyRenderer::update()
{
    if (textureMode == 2)
        for (std::unique_ptr<Texture2D>& target : targets_) target->write(floatImage_.data());
    if (textureMode == 1)
        for (std::unique_ptr<Texture2D>& target : targets_) target->write(byteImage_.data());
}

void NBodyRenderer::Render(std::uint32_t)
{
    // Raises errors left by earlier GL calls before this frame adds its own.
    QB_GL_CHECK();
    // The previous frame's composite left the letter-boxed viewport set.
    glViewport(0, 0, srcWidth, srcHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    // Clears both attached targets, since both are draw buffers of the bound framebuffer.
    glClear(GL_COLOR_BUFFER_BIT);
    QB_GL_CHECK();
    // drawBodies switches blending off at its end, so each frame has to switch it on again.
    glEnable(GL_BLEND);
    drawSky();
    drawBodies();
    composite();
}

void NBodyRenderer::drawSky()
{
    skyProgram_.use();
    skyProgram_.setUniformMatrix(view_.data(), "viewMat", 1);
    skyProgram_.setUniformMatrix(projection_.data(), "projMat", 1);
    const float camPos[4] = {cameraPosition_.x, cameraPosition_.y, cameraPosition_.z, cameraPosition_.w};
    skyProgram_.setUniform4fv(camPos, "camPos", 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, skyTexture_);
    glBindVertexArray(skyVertexArray_);
    glDrawArrays(GL_TRIANGLES, 0, kSkyVertexCount);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glFinish();
}

void NBodyRenderer::drawBodies()
{
    bodyProgram_.use();
    lastFactor_ = bodySpriteFactor(bodyCount_);
    // Computed here for both passes: this one passes on the eye position and depth, composite the
    // texture position, distance and deform flag.
    lastBlackHole_ = blackHoleView(view_, projection_, world_, blackHole_);
    bodyProgram_.setUniformMatrix(view_.data(), "mv", 1);
    bodyProgram_.setUniformMatrix(projection_.data(), "p", 1);
    bodyProgram_.setUniform1f(lastFactor_, "factor");
    bodyProgram_.setUniform4fv(lastBlackHole_.eye, "bhPosW", 1);
    bodyProgram_.setUniform1f(lastBlackHole_.ndcDepth, "bhPosZ");
    glBindVertexArray(bodyVertexArray_);
    glDrawArrays(GL_POINTS, 0, bodyCount_);
    glBindVertexArray(0);
    glUseProgram(0);
    // The composited picture has to replace the window's pixels, not add to them.
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();
}

void NBodyRenderer::composite()
{
    float w = static_cast<float>(srcWidth), h = static_cast<float>(srcHeight);
    // Affects only the shader's texel size and ratio; letterBox gets the unswapped sizes and the
    // orientation itself. A 1920 x 1080 source with a non-zero orientation gives w / h = 0.5625
    // instead of about 1.78.
    if (orientation != 0) std::swap(w, h);
    lastViewport_ = letterBox(srcWidth, srcHeight, viewWidth, viewHeight, orientation);
    glViewport(lastViewport_.x, lastViewport_.y, lastViewport_.width, lastViewport_.height);
    QB_GL_CHECK();
    // glClear is not limited by the viewport, so the bars around the picture turn black as well.
    glClear(GL_COLOR_BUFFER_BIT);
    QB_GL_CHECK();

    quadProgram_.use();
    const float texelSize[2] = {1.0f / w, 1.0f / h};
    quadProgram_.setUniform2fv(lastBlackHole_.texCoord, "blackHolePos", 1);
    quadProgram_.setUniform2fv(texelSize, "texelSize", 1);
    quadProgram_.setUniform1f(w / h, "ratioX");
    quadProgram_.setUniform1f(lastBlackHole_.distance, "distFromCam");
    const std::int32_t deform = lastBlackHole_.deform ? 1 : 0;
    quadProgram_.setUniform1iv(&deform, "doDeform", 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, targets_[0]->handle);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, targets_[1]->handle);
    glBindVertexArray(quadVertexArray_);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    // Unbinds the targets so that they are not still bound as textures when the next frame draws
    // into them, and ends with unit 0 active.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glFinish();
    QB_GL_CHECK();
}

}  // namespace gl
}  // namespace qb
