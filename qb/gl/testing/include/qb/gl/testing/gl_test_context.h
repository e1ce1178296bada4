#pragma once

// A hidden GLFW window with a current GLX context (desktop core or OpenGL ES) and loaded
// GLEW entry points, for the GL tests (xvfb-run -a on CI).
#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/glfw_graphics_context.h"
#include "graphics/glfw_graphics_window.h"
#include "qb/resources.h"

namespace qb {
namespace testing {

class GLTestContext {
public:
    enum Api { DESKTOP_45, ES_31 };

    explicit GLTestContext(Api api = DESKTOP_45, int width = 64, int height = 48)
    {
        GraphicsFormat format(8, 8, 8, 8, 24, -1, -1, false);
        window_.setFormat(format);
        if (api == ES_31)
            window_.create(width, height, "qb gl test", false, {tfw::ApiDefinition(tfw::ApiDefinition::ES, 3, 1)}, "es",
                           true);
        else
            window_.create(width, height, "qb gl test", false, {tfw::ApiDefinition(tfw::ApiDefinition::GL, 4, 5)},
                           "desktop_core", true);
        context_ = std::make_unique<GLFWGraphicsContext>(window_.handle(), false);
        context_->makeCurrent();
        glewExperimental = GL_TRUE;
        glewInit();
        while (glGetError() != GL_NO_ERROR) {
        }
    }
    ~GLTestContext() { context_->detachThread(); }

    GLFWGraphicsContext& context() { return *context_; }

private:
    GLFWGraphicsWindow window_;
    std::unique_ptr<GLFWGraphicsContext> context_;
};

// The staged data folder of the qb tests as the read path (ending in "/", as the program
// hands it to a test), restored afterwards.
class StagedReadPath {
public:
    explicit StagedReadPath(const std::string& path = std::string(QB_STAGE_DATA) + "/qb/")
        : previous_(Resources::instance().readPath())
    {
        Resources::instance().setReadPath(path);
    }
    ~StagedReadPath() { Resources::instance().setReadPath(previous_); }

private:
    std::string previous_;
};

// The GL source text of a shader object.
inline std::string shaderText(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
    glGetShaderSource(shader, length, nullptr, text.data());
    return text.data();
}

// The framebuffer's RGBA8 pixels, top row first.
inline std::vector<std::uint8_t> readFramebuffer(int width, int height)
{
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    std::vector<std::uint8_t> topFirst(rows.size());
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(rows.data() + (height - 1 - y) * stride, stride, topFirst.data() + y * stride);
    return topFirst;
}

}  // namespace testing
}  // namespace qb
