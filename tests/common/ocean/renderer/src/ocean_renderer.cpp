/*
 * Renders a frame in two passes that share one inverse view-projection matrix. setup builds the
 * programs, then the meshes, which need the programs' attribute locations, then the textures.
 * render updates the camera and its matrices, draws the sky without depth, and draws the water
 * with a projector derived from where the horizon falls in the window. The matrices stay in
 * members, so the accessors show the last frame.
 */
#include "ocean_renderer/ocean_renderer.h"

#include <GL/glew.h>

#include "ocean_renderer/mesh.h"
#include "qb/gl/gl_error.h"

namespace qb {
namespace gl {

namespace {

using math::Matrix44;
using math::Vector4;

Matrix44 scaling(float x, float y, float z) { return Matrix44(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1); }

Vector4 transformPoint(const Vector4& p, const Matrix44& m)
{
    // The inverse projection leaves a w other than 1, so dividing by it is needed to get a real
    // position.
    const Vector4 q = m * p;
    return Vector4(q.x / q.w, q.y / q.w, q.z / q.w, 1.0f);
}

std::unique_ptr<Program> buildProgram(const char* vertex, const char* fragment, ApiVersion gl, ApiVersion es)
{
    auto program = std::make_unique<Program>();
    program->loadShader(vertex, GL_VERTEX_SHADER);
    program->loadShader(fragment, GL_FRAGMENT_SHADER);
    program->buildForVersions(gl, es, true);
    return program;
}

}  // namespace

FFTRenderer::FFTRenderer() = default;

FFTRenderer::~FFTRenderer() = default;

void FFTRenderer::setup(std::int32_t width, std::int32_t height)
{
    width_ = width;
    height_ = height;
    aspect_ = static_cast<float>(width) / static_cast<float>(height);
    target_ = Vector4(0, 140, kDistanceFactor * 0.1f * 2000.0f, 1);

    sky_ = buildProgram("src_gl/ocean/skylight.vs", "src_gl/ocean/skylight.fs", glVersion, esVersion);
    ocean_ = buildProgram("src_gl/ocean/ocean_surface.vs", "src_gl/ocean/ocean_surface.fs", glVersion, esVersion);

    quad_ = std::make_unique<MeshFSQP>();
    quad_->setAttribute(sky_->attribLocation("a_Position0"));
    quad_->build();
    grid_ = std::make_unique<MeshGridTriList>();
    grid_->setAttribute(ocean_->attribLocation("a_Position"));
    grid_->build();
    // The texture units stay with the program.
    ocean_->use();
    ocean_->setSampler(0, "texDisp");
    ocean_->setSampler(1, "texNorm");
    glUseProgram(0);

    TexParameters parameters;
    addTexParameter(parameters, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // GL's default minifying filter expects mipmaps; a linear one needs just the base level.
    addTexParameter(parameters, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    // The simulated patch is periodic, so repeating it tiles without a seam.
    addTexParameter(parameters, GL_TEXTURE_WRAP_S, GL_REPEAT);
    addTexParameter(parameters, GL_TEXTURE_WRAP_T, GL_REPEAT);
    displacement_ = std::make_unique<Texture2D>(GL_RGBA32F, parameters, kTextureSize, kTextureSize);
    normal_ = std::make_unique<Texture2D>(GL_RGBA32F, parameters, kTextureSize, kTextureSize);
    QB_GL_CHECK();
}

float FFTRenderer::horizonOf(const Matrix44& r)
{
    // Takes the left window edge at depth 1 back to world space and finds where its height crosses
    // 0. With bottom.y = -300 and top.y = 100 the result is 0.75 of the window height. One edge is
    // enough as long as the camera does not roll.
    const Vector4 bottom = transformPoint(Vector4(-1, -1, 1, 1), r);
    const Vector4 top = transformPoint(Vector4(-1, 1, 1, 1), r);
    return -bottom.y / (top.y - bottom.y);
}

Matrix44 FFTRenderer::planeProjectionOf(const Vector4& e)
{
    // Follows the line from the eye through a point down to y = 0; the divide by w = p.y - e.y
    // comes later. From the eye (0, 200, 8000) through (0, 100, 4000) it lands at z = 0. A point
    // at eye height has no finite image.
    const float a = -e.y;
    return Matrix44(a, 0, 0, 0, e.x, -0.0f, e.z, 1, 0, 0, a, 0, 0, 0, 0, a);
}

Matrix44 FFTRenderer::projectorOf(float t, const Matrix44& r)
{
    // Read from left to right: the grid is laid into the x-y plane, moved to [0, 1], stretched to
    // [-0.5 t, t] in y, mapped to clip space and taken to the world by r. For t = 0.75, y runs
    // from -1.75 to 0.5, exactly the horizon line, and x from -1.2 to 1.2, leaving a margin for
    // displaced vertices at the sides and bottom.
    return Matrix44::rotation(-90.0f, 1, 0, 0) * Matrix44::translation(0.5f, 0.5f, 0) * scaling(1, t, 1) *
           scaling(1, 1.5f, 1) * Matrix44::translation(0, -0.5f * t, 0) * scaling(2, 2, 1) *
           Matrix44::translation(-1, -1, -1) * scaling(1.2f, 1, 1) * r;
}

void FFTRenderer::render()
{
    glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glViewport(0, 0, width_, height_);

    camera_.setPerspective(kFieldOfView, aspect_, kNear, 40000.0f * kDistanceFactor, false);
    camera_.setView(eye_, target_, up_);
    viewProjection_ = camera_.viewMatrix() * camera_.projectionMatrix();
    inverseViewProjection_ = Matrix44::inverse(viewProjection_);

    drawSky(inverseViewProjection_);
    glEnable(GL_DEPTH_TEST);
    drawOcean(inverseViewProjection_);
    // Waits for GL to finish, so time measured around render includes the drawing itself.
    glFinish();
    QB_GL_CHECK();
}

void FFTRenderer::drawSky(const Matrix44& r)
{
    // Turning the depth test off also stops depth writes; otherwise the quad, at the near plane,
    // would hide the water.
    glDisable(GL_DEPTH_TEST);
    sky_->use();
    sky_->setUniformMatrix(r.data(), "VPMatrixInv", 1);
    const float eye[4] = {eye_.x, eye_.y, eye_.z, eye_.w};
    sky_->setUniform4fv(eye, "eyePosW", 1);
    quad_->draw(GL_TRIANGLES);
    glUseProgram(0);
    QB_GL_CHECK();
}

void FFTRenderer::drawOcean(const Matrix44& r)
{
    glEnable(GL_CULL_FACE);
    ocean_->use();
    const Vector4 e = camera_.position();
    horizon_ = horizonOf(r);
    planeProjection_ = planeProjectionOf(e);
    projector_ = projectorOf(horizon_, r);
    // Applied from the left: grid to world, world to the water plane, plane to clip space.
    modelViewProjection_ = projector_ * planeProjection_ * viewProjection_;

    ocean_->setUniformMatrix(projector_.data(), "u_MMatrix", 1);
    ocean_->setUniformMatrix(viewProjection_.data(), "u_VPMatrix", 1);
    ocean_->setUniformMatrix(modelViewProjection_.data(), "u_MVPMatrix", 1);
    ocean_->setUniformMatrix(planeProjection_.data(), "u_PtPMatrix", 1);
    const float eye[4] = {e.x, e.y, e.z, e.w};
    ocean_->setUniform4fv(eye, "eyeW", 1);

    glActiveTexture(GL_TEXTURE0);
    displacement_->bind();
    glActiveTexture(GL_TEXTURE1);
    normal_->bind();
    grid_->draw(GL_TRIANGLES);
    // Back to unit 0, so that later texture binds do not land on unit 1.
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    QB_GL_CHECK();
}

}  // namespace gl
}  // namespace qb
