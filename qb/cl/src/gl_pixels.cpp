/*
 * Translates texture format codes into the format and type pair that OpenGL pixel transfers take,
 * and turns a pending OpenGL error into an exception that names it.
 */
#include "src/gl_pixels.h"

#include <string>

#include "qb/exception.h"

namespace qb {
namespace cl {
namespace gl_pixels {

PixelFormat pixelFormat(std::int32_t formatCode)
{
    // The _INTEGER formats carry whole numbers unchanged, while codes 5 and 6 use bytes that stand
    // for normalized values. Codes 2, 4 and 7 have no entry and throw.
    switch (formatCode) {
    case 1: return {GL_RGBA, GL_FLOAT};
    case 3: return {GL_RED, GL_FLOAT};
    case 5: return {GL_RGBA, GL_UNSIGNED_BYTE};
    case 6: return {GL_RED, GL_UNSIGNED_BYTE};
    case 8: return {GL_RGBA_INTEGER, GL_BYTE};
    case 9: return {GL_RED_INTEGER, GL_BYTE};
    case 10: return {GL_RGBA_INTEGER, GL_UNSIGNED_BYTE};
    case 11: return {GL_RED_INTEGER, GL_UNSIGNED_BYTE};
    default: throw qb::Exception("[ImageFormats] Error: Unknown format.", __FILE__, __LINE__);
    }
}

namespace {

const char* errorName(GLenum error)
{
    switch (error) {
    case GL_INVALID_ENUM: return "GL_INVALID_ENUM";
    case GL_INVALID_VALUE: return "GL_INVALID_VALUE";
    case GL_INVALID_OPERATION: return "GL_INVALID_OPERATION";
    case GL_STACK_OVERFLOW: return "GL_STACK_OVERFLOW";
    case GL_STACK_UNDERFLOW: return "GL_STACK_UNDERFLOW";
    case GL_OUT_OF_MEMORY: return "GL_OUT_OF_MEMORY";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "GL_INVALID_FRAMEBUFFER_OPERATION";
    default: return "GL_UNKNOWN_ERROR";
    }
}

}  // namespace

void checkGLError(const char* file, int line)
{
    // glGetError also clears the error it returns. An error left by an earlier OpenGL call shows
    // up here as well, so the reported place may lie after its cause.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) throw qb::Exception(std::string("OpenGL error: [") + errorName(error) + "]", file, line);
}

}  // namespace gl_pixels
}  // namespace cl
}  // namespace qb
