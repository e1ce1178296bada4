/*
 * Turns a GL error code into a named exception: checkError throws a GLException for a nonzero code
 * and returns quietly on 0.
 */
#include "qb/gl/gl_error.h"

namespace qb {
namespace gl {

GLException::GLException(const std::string& errorName, const std::string& file, int line)
    : qb::Exception("OpenGL error: [" + errorName + "]", file, line)
{
}

std::string glErrorName(std::uint32_t error)
{
    switch (error) {
    case 0x0500: return "GL_INVALID_ENUM";
    case 0x0501: return "GL_INVALID_VALUE";
    case 0x0502: return "GL_INVALID_OPERATION";
    case 0x0505: return "GL_OUT_OF_MEMORY";
    // Codes without a case end here: 0x0506, for one, is reported as GL_UNKNOWN_ERROR.
    default: return "GL_UNKNOWN_ERROR";
    }
}

void checkError(std::uint32_t error, const char* file, int line)
{
    if (error != 0) throw GLException(glErrorName(error), file, line);
}

}  // namespace gl
}  // namespace qb
