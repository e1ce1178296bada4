/*
 * Builds the OpenGL objects of the test and draws its frame in five passes. The cages go into
 * baseTarget_, the shadow depths into shadowTarget_, the skydome and then the subdivided meshes
 * into subdivTarget_, and the merge pass combines both colour images in the window. initPrograms
 * has to come first, because the upload methods ask its programs for attribute locations and use
 * its render size. The passes share one convention: a texture's place in a bindTextures list is
 * the unit that buildProgram gave the sampler of the same place.
 */
#include "subdiv_renderer/cc_subdiv_renderer.h"

#include <GL/glew.h>

#include <cmath>
#include <cstring>

#include "lx/log.h"
#include "pxl/pxl_aabb.h"
#include "pxl/pxl_camera2.h"
#include "qb/exception.h"
#include "qb/gl/gl_error.h"
#include "subdiv/cc_subdiv_scene.h"

namespace qb {
namespace gl {

namespace {

constexpr float kMiB = 1048576.0f;

// Uploads one image and adds its size to the caller's byte total, which counts the base level but
// not the generated mipmaps.
void createImageTexture(GLuint& name, const qb::Image& image, GLint wrap, GLint filter, bool mipmaps, std::uint64_t& bytes)
{
    GLint internal;
    GLenum format;
    switch (image.format()) {
    case qb::Image::RGB8: internal = GL_RGB8, format = GL_RGB; break;
    case qb::Image::GREY8: internal = GL_R8, format = GL_RED; break;
    case qb::Image::RGBA8: internal = GL_RGBA8, format = GL_RGBA; break;
    // Thrown before a texture name is generated, so nothing is left to delete.
    default: throw qb::Exception("texture image without pixels", __FILE__, __LINE__);
    }
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Rows are tightly packed. An RGB image 5 pixels wide has 15-byte rows, while the default
    // alignment of 4 would make GL step 16 bytes and skew the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internal, image.width(), image.height(), 0, format, GL_UNSIGNED_BYTE, image.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    // The minifying filter must be set even without mipmaps: GL's default expects a full mipmap
    // chain, and a texture lacking one counts as incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    QB_GL_CHECK();
    bytes += image.byteCount();
}

// An empty vector still gets a buffer, of size zero, so the vertex array setup has a valid name to
// bind.
template <class T>
void createBuffer(GLuint& name, const std::vector<T>& data, GLenum target, GLenum usage, std::uint64_t& bytes)
{
    glGenBuffers(1, &name);
    glBindBuffer(target, name);
    glBufferData(target, GLsizeiptr(data.size() * sizeof(T)), data.empty() ? nullptr : data.data(), usage);
    glBindBuffer(target, 0);
    QB_GL_CHECK();
    bytes += data.size() * sizeof(T);
}

// Records the attribute layout and index buffer in one vertex array, so a pass binds a single
// object before drawing. Stride 0 means tightly packed values, one buffer per attribute.
void createVertexArray(GLuint& array, GLuint indexBuffer, const std::vector<CCSubdivRenderer::VertexAttrib>& attribs)
{
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    for (const CCSubdivRenderer::VertexAttrib& a : attribs) {
        if (a.location < 0) continue;  // the program does not use it
        // glVertexAttribPointer captures whichever buffer is bound here, so the bind has to come
        // before it for each attribute.
        glBindBuffer(GL_ARRAY_BUFFER, a.buffer);
        glVertexAttribPointer(GLuint(a.location), a.components, a.type, a.normalized, 0, nullptr);
        glEnableVertexAttribArray(GLuint(a.location));
    }
    // The element buffer binding belongs to the vertex array. It is made while the array is bound
    // and cleared after the array is unbound; clearing it earlier would detach the indices.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    QB_GL_CHECK();
}

// A colour texture (GL_RGB8) when color is asked for, a compared depth texture when depth is,
// else a depth renderbuffer; all width x height.
void createRenderTarget(GLuint& framebuffer, GLuint* color, GLuint* depth, GLuint& renderbuffer, int width, int height)
{
    // Null pixel pointers below allocate storage without contents; the passes fill it.
    if (color) {
        glGenTextures(1, color);
        glBindTexture(GL_TEXTURE_2D, *color);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        for (GLenum p : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER}) glTexParameteri(GL_TEXTURE_2D, p, GL_NEAREST);
        for (GLenum p : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) glTexParameteri(GL_TEXTURE_2D, p, GL_CLAMP_TO_EDGE);
    }
    if (depth) {
        glGenTextures(1, depth);
        glBindTexture(GL_TEXTURE_2D, *depth);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, width, height, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
        for (GLenum p : {GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER}) glTexParameteri(GL_TEXTURE_2D, p, GL_NEAREST);
        for (GLenum p : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T}) glTexParameteri(GL_TEXTURE_2D, p, GL_CLAMP_TO_EDGE);
        // With comparison on, a shadow sampler returns the result of the depth test instead of the
        // stored depth; GL_LESS passes where the reference is nearer than the stored value.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LESS);
    } else {
        // The renderbuffer name is written in this branch alone; a caller that asks for a depth
        // texture gets its variable back unchanged.
        glGenRenderbuffers(1, &renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, width, height);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (color) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *color, 0);
    if (depth)
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, *depth, 0);
    else
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffer);
    // A depth-only framebuffer has no colour attachment, so drawing and reading colour are
    // switched off to keep it complete under desktop GL rules.
    if (!color) {
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
        glReadBuffer(GL_NONE);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    // An incomplete framebuffer is logged and setup goes on; it does not throw here.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        lx::log::Logger::log(lx::log::kError, "FBO not valid");
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    QB_GL_CHECK();
}

// The first texture goes to unit 0, the next to unit 1 and so on. Inserting or moving one requires
// the same change in the sampler list of buildPrograms.
void bindTextures(std::initializer_list<GLuint> textures)
{
    GLenum unit = 0;
    for (GLuint t : textures) {
        glActiveTexture(GL_TEXTURE0 + unit++);
        glBindTexture(GL_TEXTURE_2D, t);
    }
}

void unbindTextures(int count)
{
    // Counts down so that unit 0 is the active one afterwards, ready for code that binds a texture
    // without choosing a unit.
    for (int k = count - 1; k >= 0; --k) {
        glActiveTexture(GL_TEXTURE0 + GLenum(k));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
}

// The program with its samplers on texture units 0, 1, ... in the order named (they stay).
std::unique_ptr<Program> buildProgram(const char* name, ApiVersion gl, ApiVersion es,
                                      std::initializer_list<const char*> samplers)
{
    auto program = std::make_unique<Program>();
    program->loadShader(std::string("src_gl/subdiv/") + name + ".vert", GL_VERTEX_SHADER);
    program->loadShader(std::string("src_gl/subdiv/") + name + ".frag", GL_FRAGMENT_SHADER);
    // A major version of 0 means none was set; GL 4.1 and ES 3.0 then take its place.
    program->buildForVersions(gl.major ? gl : ApiVersion{4, 1}, es.major ? es : ApiVersion{3, 0}, false);
    // Sampler uniforms are set on the program in use, so it is activated first. It stays active on
    // return, and buildPrograms resets it once at the end.
    program->use();
    std::int32_t unit = 0;
    for (const char* sampler : samplers) program->setSampler(unit++, sampler);
    return program;
}

// Names start at zero and stay so when an upload never ran, so a partly set up renderer can be
// destroyed.
void deleteBuffers(std::initializer_list<GLuint> names)
{
    for (GLuint n : names)
        if (n) glDeleteBuffers(1, &n);
}

void deleteTextures(std::initializer_list<GLuint> names)
{
    for (GLuint n : names)
        if (n) glDeleteTextures(1, &n);
}

}  // namespace

// The three light matrices stay identity until initPrograms computes them. The light direction is
// brought to unit length, and a vanishing one would be left as it is rather than divided by zero.
CCSubdivRenderer::CCSubdivRenderer()
{
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(lightView_, identity, sizeof identity);
    std::memcpy(lightProjection_, identity, sizeof identity);
    std::memcpy(depthBias_, identity, sizeof identity);
    const float length = std::sqrt(light_[0] * light_[0] + light_[1] * light_[1] + light_[2] * light_[2]);
    if (length > 1e-7f)
        for (float& c : light_) c /= length;
}

// Needs the GL context current. Raw names are deleted here; the five subdivision buffers and the
// programs follow through their unique_ptr members after this body.
CCSubdivRenderer::~CCSubdivRenderer()
{
    for (ControlMesh& m : meshes_) {
        deleteTextures({m.textures[0], m.textures[1], m.textures[2], m.textures[3], m.textures[4]});
        deleteBuffers({m.positions, m.normals, m.edges, m.texCoords, m.tangents, m.boneIndices, m.boneWeights});
        if (m.vertexArray) glDeleteVertexArrays(1, &m.vertexArray);
    }
    deleteTextures({environment_, lookup_, shadowMap_, baseImage_, subdivImage_});
    deleteBuffers({skyPositions_, skyTexCoords_, skyIndices_, mergeVertices_, mergeTexCoords_, mergeIndices_});
    for (GLuint a : {skyArray_, mergeArray_, subdivArray_, shadowArray_})
        if (a) glDeleteVertexArrays(1, &a);
    for (GLuint f : {shadowTarget_, baseTarget_, subdivTarget_})
        if (f) glDeleteFramebuffers(1, &f);
    for (GLuint r : {baseDepth_, subdivDepth_})
        if (r) glDeleteRenderbuffers(1, &r);
}

// Fits the render aspect into the window and centres it. 1280x720 in a 1600x720 window gives x
// 160, width 1280, height 720; in a 1000x1000 window it gives y 218, width 1000, height 562, the
// fractions being cut. Both heights must be non-zero.
CCSubdivRenderer::Viewport CCSubdivRenderer::letterBoxOf(int renderWidth, int renderHeight, int windowWidth,
                                                         int windowHeight)
{
    const float r = float(renderWidth) / float(renderHeight), w = float(windowWidth) / float(windowHeight);
    Viewport v;
    if (r <= w) {
        v.x = int((float(windowWidth) - float(windowHeight) * r) / 2);
        v.width = int(float(windowHeight) * r);
        v.height = windowHeight;
    } else {
        v.y = int((float(windowHeight) - float(windowWidth) / r) / 2);
        v.width = windowWidth;
        v.height = int(float(windowWidth) / r);
    }
    return v;
}

// Stores the render size that the offscreen targets are later created with, and computes the
// light's matrices once, as neither the light nor its box changes during the run.
void CCSubdivRenderer::initPrograms(int renderWidth, int renderHeight, int windowWidth, int windowHeight)
{
    letterBox_ = letterBoxOf(renderWidth, renderHeight, windowWidth, windowHeight);
    renderWidth_ = renderWidth;
    renderHeight_ = renderHeight;
    // GL keeps this colour as state, so it applies to the later colour clears of the window and
    // the cage image.
    glClearColor(0, 0, 0, 1);
    buildPrograms();

    PXL::Camera2 light;
    const PXL::Vector3D eye(light_[0], light_[1], light_[2]), centre(0, 0, 0), up(0, 0, 1);
    light.LookAt(eye, centre, up);
    // The light's view volume is fitted to a fixed box, not to the meshes' current bounds.
    light.FitBox(PXL::AABB(PXL::Vector3D(-10, -2, -22), PXL::Vector3D(11, 23, 25)), eye, centre, up);
    std::memcpy(lightView_, light.GetView().data(), sizeof lightView_);
    std::memcpy(lightProjection_, light.GetProjection().data(), sizeof lightProjection_);
    PXL::Matrix4x4 bias;
    // Maps clip coordinates from -1..1 to the 0..1 range of texture coordinates and depth: x = -1
    // gives 0 and x = 1 gives 1. The offsets sit in elements 12 to 14, where these matrices keep
    // their translation.
    const float b[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f, 1};
    std::memcpy(bias.data(), b, sizeof b);
    const PXL::Matrix4x4 depthBias = light.GetView() * light.GetProjection() * bias;  // view acts first
    std::memcpy(depthBias_, depthBias.data(), sizeof depthBias_);

    subdivIndexCount_ = 0;
    // Totals the indices of the whole mesh set, which lets drawShadow cover it in one call.
    if (scene_)
        for (const CCSubdivParams& p : scene_->params()) subdivIndexCount_ += 6 * p.levelFaceCount;
}

void CCSubdivRenderer::buildPrograms()
{
    base_ = buildProgram("base", glVersion, esVersion, {"colorTexture"});
    // This order fixes the units used by drawSubdivided: the shadow map is on unit 6 and the gloss
    // texture, although last in ControlMesh::textures, on unit 7.
    subdiv_ = buildProgram("subdiv", glVersion, esVersion,
                           {"colorTexture", "normalTexture", "specularTexture", "AOTexture", "envmapTexture",
                            "lookupTexture", "shadowMap", "glossTexture"});
    skydome_ = buildProgram("skydome", glVersion, esVersion, {"colorTexture"});
    shadow_ = buildProgram("shadow", glVersion, esVersion, {});
    merge_ = buildProgram("merge", glVersion, esVersion, {"baseTexture", "subdivTexture"});
    glUseProgram(0);
    QB_GL_CHECK();
}

// Creates the cage pass's objects: textures, level-0 buffers and a vertex array per mesh, the cage
// image, and the quad for merge. It stops at two meshes, the size of meshes_.
void CCSubdivRenderer::uploadSceneMeshes(const std::vector<CCIndexTable>& tables)
{
    // The running totals are remembered so that the log lines report the bytes added by this call
    // rather than everything so far.
    const std::uint64_t buffers0 = bufferBytes_, textures0 = textureBytes_;
    for (std::size_t i = 0; i < tables.size() && i < 2; ++i) {
        const CCIndexTable& t = tables[i];
        ControlMesh& m = meshes_[i];
        const GLenum usage = i == 0 ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW;
        m.edgeIndexCount = std::int32_t(t.edgeVertexList.size());
        if (scene_) {
            const SubDivMesh& control = scene_->controlMesh(int(i));
            // Sets the order in ControlMesh::textures. Displacement is left out, since no shader
            // here samples it.
            const int slots[5] = {SubDivMesh::Albedo, SubDivMesh::NormalMap, SubDivMesh::Specular,
                                  SubDivMesh::AmbientOcclusion, SubDivMesh::Gloss};
            for (int k = 0; k < 5; ++k)
                createImageTexture(m.textures[k], control.texture(slots[k]), GL_REPEAT, GL_LINEAR, true, textureBytes_);
        }
        createBuffer(m.positions, t.position, GL_ARRAY_BUFFER, usage, bufferBytes_);
        createBuffer(m.normals, t.normal, GL_ARRAY_BUFFER, usage, bufferBytes_);
        createBuffer(m.texCoords, t.texCoord, GL_ARRAY_BUFFER, usage, bufferBytes_);
        createBuffer(m.tangents, t.tangent, GL_ARRAY_BUFFER, usage, bufferBytes_);
        createBuffer(m.boneIndices, t.boneIndex, GL_ARRAY_BUFFER, usage, bufferBytes_);
        createBuffer(m.boneWeights, t.boneWeight, GL_ARRAY_BUFFER, usage, bufferBytes_);
        createBuffer(m.edges, t.edgeVertexList, GL_ELEMENT_ARRAY_BUFFER, usage, bufferBytes_);
        // glVertexAttribPointer converts the integer bone indices to float, and without
        // normalising, so index 5 reaches the shader as 5.0. The attribute must therefore be a
        // float vector there.
        createVertexArray(m.vertexArray, m.edges,
                          {{m.positions, base_->attribLocation("a_Position"), 4, GL_FLOAT, GL_FALSE},
                           {m.texCoords, base_->attribLocation("a_TexCoord"), 2, GL_FLOAT, GL_FALSE},
                           {m.boneIndices, base_->attribLocation("a_BoneIndices"), 4, GL_INT, GL_FALSE},
                           {m.boneWeights, base_->attribLocation("a_BoneWeight"), 4, GL_FLOAT, GL_FALSE}});
    }
    // The lookup image is kept in the skydome's texture slot 1; slot 0 is the environment image
    // that uploadSkydome takes.
    if (scene_) createImageTexture(lookup_, scene_->skydome().texture(1), GL_REPEAT, GL_LINEAR, false, textureBytes_);
    createRenderTarget(baseTarget_, &baseImage_, nullptr, baseDepth_, renderWidth_, renderHeight_);
    lx::log::logf(lx::log::kInfo, "OpenGL mesh object buffer size : %s Mbyte", float(bufferBytes_ - buffers0) / kMiB);
    lx::log::logf(lx::log::kInfo, "OpenGL mesh object texture size : %s Mbyte", float(textureBytes_ - textures0) / kMiB);

    // Two triangles covering clip space from -1 to 1, paired with texture coordinates from 0 to 1.
    // The shared corners are repeated, so the index list simply counts from 0 to 5.
    const std::vector<PXL::Vector2D> corners = {{-1, -1}, {-1, 1}, {1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const std::vector<PXL::Vector2D> uvs = {{0, 0}, {0, 1}, {1, 1}, {1, 1}, {1, 0}, {0, 0}};
    const std::vector<std::int32_t> quad = {0, 1, 2, 3, 4, 5};
    createBuffer(mergeVertices_, corners, GL_ARRAY_BUFFER, GL_STATIC_DRAW, bufferBytes_);
    createBuffer(mergeTexCoords_, uvs, GL_ARRAY_BUFFER, GL_STATIC_DRAW, bufferBytes_);
    createBuffer(mergeIndices_, quad, GL_ELEMENT_ARRAY_BUFFER, GL_STATIC_DRAW, bufferBytes_);
    createVertexArray(mergeArray_, mergeIndices_,
                      {{mergeVertices_, merge_->attribLocation("a_Position"), 2, GL_FLOAT, GL_FALSE},
                       {mergeTexCoords_, merge_->attribLocation("a_TexCoord"), 2, GL_FLOAT, GL_FALSE}});
}

// Needs skydome_ from initPrograms for the attribute locations. The index count is stored because
// the table itself is not kept for drawing.
void CCSubdivRenderer::uploadSkydome(const CCIndexTable& sky)
{
    const std::uint64_t buffers0 = bufferBytes_, textures0 = textureBytes_;
    skyIndexCount_ = std::int32_t(sky.triangleIndex.size());
    if (scene_) createImageTexture(environment_, scene_->skydome().texture(0), GL_REPEAT, GL_LINEAR, false, textureBytes_);
    createBuffer(skyPositions_, sky.position, GL_ARRAY_BUFFER, GL_STATIC_DRAW, bufferBytes_);
    createBuffer(skyTexCoords_, sky.texCoord, GL_ARRAY_BUFFER, GL_STATIC_DRAW, bufferBytes_);
    createBuffer(skyIndices_, sky.triangleIndex, GL_ELEMENT_ARRAY_BUFFER, GL_STATIC_DRAW, bufferBytes_);
    createVertexArray(skyArray_, skyIndices_,
                      {{skyPositions_, skydome_->attribLocation("a_Position"), 4, GL_FLOAT, GL_FALSE},
                       {skyTexCoords_, skydome_->attribLocation("a_TexCoord"), 2, GL_FLOAT, GL_FALSE}});
    lx::log::logf(lx::log::kInfo, "OpenGL skydome object buffer size : %s Mbyte", float(bufferBytes_ - buffers0) / kMiB);
    lx::log::logf(lx::log::kInfo, "OpenGL skydome object texture size : %s Mbyte",
                  float(textureBytes_ - textures0) / kMiB);
}

// Allocates without data, as the contents come from the calculator or uploadSubdivMesh. A vertex
// takes 16 bytes in each of three vector buffers and 8 for its texture coordinate, 56 in total; a
// quad takes six 4-byte indices, 24 bytes.
void CCSubdivRenderer::createSubdivBuffers(int vertexCount, int faceCount)
{
    const std::uint32_t V = std::uint32_t(vertexCount), F = std::uint32_t(faceCount);
    positions_ = std::make_unique<Buffer>(V * 16, nullptr, GL_ARRAY_BUFFER, true);
    normals_ = std::make_unique<Buffer>(V * 16, nullptr, GL_ARRAY_BUFFER, true);
    texCoords_ = std::make_unique<Buffer>(V * 8, nullptr, GL_ARRAY_BUFFER, true);
    tangents_ = std::make_unique<Buffer>(V * 16, nullptr, GL_ARRAY_BUFFER, true);
    indices_ = std::make_unique<Buffer>(F * 24, nullptr, GL_ELEMENT_ARRAY_BUFFER, true);
    // The normalised flag affects integer data only, so the float normals and tangents arrive at
    // their stored length.
    createVertexArray(subdivArray_, indices_->handle,
                      {{positions_->handle, subdiv_->attribLocation("a_Position"), 4, GL_FLOAT, GL_FALSE},
                       {normals_->handle, subdiv_->attribLocation("a_Normal"), 4, GL_FLOAT, GL_TRUE},
                       {texCoords_->handle, subdiv_->attribLocation("a_TexCoord"), 2, GL_FLOAT, GL_FALSE},
                       {tangents_->handle, subdiv_->attribLocation("a_Tangent"), 4, GL_FLOAT, GL_TRUE}});
    // Stays 0, because the shadow target keeps its depth in a texture that drawSubdivided can
    // sample.
    GLuint unused = 0;
    createRenderTarget(shadowTarget_, nullptr, &shadowMap_, unused, kShadowMapSize, kShadowMapSize);
    // The shadow program may place a_Position elsewhere than the subdiv program does, so it has a
    // vertex array of its own over the same buffers.
    createVertexArray(shadowArray_, indices_->handle,
                      {{positions_->handle, shadow_->attribLocation("a_Position"), 4, GL_FLOAT, GL_FALSE}});
    createRenderTarget(subdivTarget_, &subdivImage_, nullptr, subdivDepth_, renderWidth_, renderHeight_);
    lx::log::logf(lx::log::kInfo, "OpenGL subdiv mesh object buffer size : %s Mbyte",
                  float(V * 56 + F * 24) / kMiB);
}

void CCSubdivRenderer::uploadSubdivMesh(const std::vector<math::Vector4>& positions,
                                        const std::vector<math::Vector4>& normals,
                                        const std::vector<math::Vector4>& tangents,
                                        const std::vector<PXL::Vector2D>& texCoords,
                                        const std::vector<std::int32_t>& indices)
{
    const auto write = [](Buffer& b, const void* data, std::size_t bytes) {
        // write receives no length, so a shorter host vector has to be stopped before the copy; a
        // longer one is accepted.
        if (bytes < b.size) throw qb::Exception("host copy smaller than its buffer", __FILE__, __LINE__);
        b.write(data);
    };
    write(*positions_, positions.data(), positions.size() * sizeof(math::Vector4));
    write(*normals_, normals.data(), normals.size() * sizeof(math::Vector4));
    write(*tangents_, tangents.data(), tangents.size() * sizeof(math::Vector4));
    write(*texCoords_, texCoords.data(), texCoords.size() * sizeof(PXL::Vector2D));
    write(*indices_, indices.data(), indices.size() * sizeof(std::int32_t));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    QB_GL_CHECK();
}

void CCSubdivRenderer::update() { glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); }

// The shadow map must exist before the subdivided meshes sample it, the skydome pass prepares the
// target they draw into, and merge reads both finished images. glFinish then waits until GL has
// completed the frame.
void CCSubdivRenderer::draw(const Camera& camera, int animationTimeMs, const float* bones)
{
    drawCages(camera, bones);
    drawShadow();
    drawSkydome(camera);
    drawSubdivided(camera);
    merge(animationTimeMs);
    glFinish();
}

// Draws the level-0 meshes with their bones applied in the shader, so the cages follow the pose
// without their buffers being rewritten.
void CCSubdivRenderer::drawCages(const Camera& camera, const float* bones)
{
    base_->use();
    base_->setUniformMatrix(camera.projectionMatrix().data(), "projMat", 1);
    base_->setUniformMatrix(camera.viewMatrix().data(), "viewMat", 1);
    base_->setUniformMatrix(bones, "boneMat", kBoneCount);
    glBindFramebuffer(GL_FRAMEBUFFER, baseTarget_);
    glViewport(0, 0, renderWidth_, renderHeight_);
    glEnable(GL_DEPTH_TEST);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    for (ControlMesh& m : meshes_) {
        // A mesh that was never uploaded has no vertex array and is skipped.
        if (!m.vertexArray) continue;
        bindTextures({m.textures[0], m.textures[1]});
        glBindVertexArray(m.vertexArray);
        // The edge list is read as pairs of vertex numbers, one line per pair.
        glDrawElements(GL_LINES, m.edgeIndexCount, GL_UNSIGNED_INT, nullptr);
        glBindVertexArray(0);
        unbindTextures(2);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_DEPTH_TEST);
    glUseProgram(0);
    QB_GL_CHECK();
}

// Renders depth from the light's view. No textures are needed, so both meshes go in a single call
// over the shared index buffer.
void CCSubdivRenderer::drawShadow()
{
    shadow_->use();
    shadow_->setUniformMatrix(lightProjection_, "projMat", 1);
    shadow_->setUniformMatrix(lightView_, "viewMat", 1);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowTarget_);
    // The shadow map differs in size from the render images, so each pass sets its own viewport.
    glViewport(0, 0, kShadowMapSize, kShadowMapSize);
    glEnable(GL_DEPTH_TEST);
    glClear(GL_DEPTH_BUFFER_BIT);
    glBindVertexArray(shadowArray_);
    glDrawElements(GL_TRIANGLES, subdivIndexCount_, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_DEPTH_TEST);
    glUseProgram(0);
    QB_GL_CHECK();
}

// Leaves subdivTarget_ bound and the depth test enabled on return. drawSubdivided relies on both,
// as it sets up neither itself.
void CCSubdivRenderer::drawSkydome(const Camera& camera)
{
    skydome_->use();
    skydome_->setUniformMatrix(camera.projectionMatrix().data(), "projMat", 1);
    skydome_->setUniformMatrix(camera.viewMatrix().data(), "viewMat", 1);
    glBindFramebuffer(GL_FRAMEBUFFER, subdivTarget_);
    glViewport(0, 0, renderWidth_, renderHeight_);
    glEnable(GL_DEPTH_TEST);
    // Just the depth is cleared; the colour comes from drawing the dome.
    glClear(GL_DEPTH_BUFFER_BIT);
    bindTextures({environment_});
    glBindVertexArray(skyArray_);
    glDrawElements(GL_TRIANGLES, skyIndexCount_, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    unbindTextures(1);
    glUseProgram(0);
    QB_GL_CHECK();
}

// Has to follow drawSkydome directly, then undoes the depth test and framebuffer binding that pass
// left behind. The meshes share buffers but not textures, hence one draw call each.
void CCSubdivRenderer::drawSubdivided(const Camera& camera)
{
    subdiv_->use();
    subdiv_->setUniformMatrix(camera.projectionMatrix().data(), "projMat", 1);
    subdiv_->setUniformMatrix(camera.viewMatrix().data(), "viewMat", 1);
    subdiv_->setUniformMatrix(depthBias_, "depthBiasMVP", 1);
    const math::Vector4 eye = camera.position();
    // Passes four floats starting at x, so the vector's components must lie next to each other in
    // memory.
    subdiv_->setUniform4fv(&eye.x, "cameraPos", 1);
    const float towardLight[4] = {-light_[0], -light_[1], -light_[2], 0};
    subdiv_->setUniform4fv(towardLight, "light_dir", 1);
    // Counts indices, not faces. If mesh 0 has 1000 final quads, first becomes 6000 and mesh 1 is
    // read from byte offset 24000. This needs the meshes' index ranges to follow one another in
    // mesh order without gaps.
    int first = 0;
    for (int j = 0; j < 2 && scene_; ++j) {
        const ControlMesh& m = meshes_[j];
        const int count = 6 * scene_->params()[j].levelFaceCount;
        // The order is that of the subdiv program's samplers, which is why textures[4], the gloss
        // image, comes after the shadow map.
        bindTextures({m.textures[0], m.textures[1], m.textures[2], m.textures[3], environment_, lookup_, shadowMap_,
                      m.textures[4]});
        glBindVertexArray(subdivArray_);
        glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(std::uintptr_t(first) * sizeof(std::uint32_t)));
        glBindVertexArray(0);
        unbindTextures(8);
        first += count;
    }
    glDisable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glUseProgram(0);
    QB_GL_CHECK();
}

// Draws into the window's framebuffer, which drawSubdivided bound again, with the depth test
// already off. The viewport limits the quad to the letter box; the area around it keeps the colour
// from update.
void CCSubdivRenderer::merge(int animationTimeMs)
{
    merge_->use();
    glViewport(letterBox_.x, letterBox_.y, letterBox_.width, letterBox_.height);
    const std::int32_t time = animationTimeMs;
    merge_->setUniform1iv(&time, "animTime", 1);
    bindTextures({baseImage_, subdivImage_});
    glBindVertexArray(mergeArray_);
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    unbindTextures(2);
    glUseProgram(0);
    QB_GL_CHECK();
}

}  // namespace gl
}  // namespace qb
