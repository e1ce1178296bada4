/*
 * Prepares GL for the renderers: the constructor loads the entry points, logs the driver strings
 * and finds out whether the context is OpenGL ES. It needs a current context and has to run before
 * other calls that go through GLEW's pointers. Versions and sizes are only stored here, for
 * derived classes to use.
 */
#include "qb/gl/gl_base_renderer.h"

#include <GL/glew.h>

#include <cstring>
#include <string>

#include "lx/log.h"

namespace qb {
namespace gl {

namespace {

// glGetString returns null on an error, and a std::string must not be built from null.
std::string glText(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}

// GLEW's loader on the current context. The result does not stop the renderer, but a
// failure (an EGL context with the GLX-only GLEW, say) would leave null entry points.
void loadEntryPoints()
{
    glewExperimental = GL_TRUE;
    const GLenum status = glewInit();
    if (status != GLEW_OK)
        lx::log::logf(lx::log::kWarning, "glewInit failed: %s",
                      reinterpret_cast<const char*>(glewGetErrorString(status)));
}

}  // namespace

GL_BaseRenderer::GL_BaseRenderer()
{
    loadEntryPoints();
    // glewInit can leave a GL error behind; unread, it would surface at the next check and blame
    // an unrelated call.
    while (glGetError() != GL_NO_ERROR) {
    }
    const std::string version = glText(GL_VERSION);
    lx::log::Logger::log(lx::log::kInfo, "");
    lx::log::logf(lx::log::kInfo, "GL_VENDOR:\t %s", glText(GL_VENDOR));
    lx::log::logf(lx::log::kInfo, "GL_RENDERER:\t %s", glText(GL_RENDERER));
    lx::log::logf(lx::log::kInfo, "GL_VERSION:\t %s", version);
    lx::log::logf(lx::log::kInfo, "GLSL_VERSION:\t %s", glText(GL_SHADING_LANGUAGE_VERSION));
    lx::log::Logger::log(lx::log::kInfo, "");
    isES = version.find("OpenGL ES") != std::string::npos;
}

GL_BaseRenderer::~GL_BaseRenderer() = default;

void GL_BaseRenderer::setApiVersions(ApiVersion gl, ApiVersion es)
{
    glVersion = gl;
    esVersion = es;
}

void GL_BaseRenderer::finish() { glFinish(); }

void GL_BaseRenderer::init(std::int32_t sourceWidth, std::int32_t sourceHeight, std::int32_t windowWidth,
                           std::int32_t windowHeight, std::int32_t mode, std::int32_t turn)
{
    // Stored before the base class's init runs, so whatever it calls already finds them set.
    srcWidth = sourceWidth;
    srcHeight = sourceHeight;
    viewWidth = windowWidth;
    viewHeight = windowHeight;
    textureMode = mode;
    orientation = turn;
    BaseRenderer::init(sourceWidth, sourceHeight, windowWidth, windowHeight, mode, turn);
}

}  // namespace gl
}  // namespace qb
