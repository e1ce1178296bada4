#pragma once

#include <cstdint>
#include <string>

#include "qb/exception.h"

namespace qb {
namespace gl {

// An OpenGL error: "OpenGL error: [<name>]" with the call site of the failed check.
class GLException : public qb::Exception {
public:
    GLException(const std::string& errorName, const std::string& file, int line);
};

// "GL_INVALID_ENUM", "GL_INVALID_VALUE", "GL_INVALID_OPERATION", "GL_OUT_OF_MEMORY"; every
// other code "GL_UNKNOWN_ERROR".
std::string glErrorName(std::uint32_t error);

// Throws GLException for a code other than 0 (GL_NO_ERROR), naming the caller's file and line.
void checkError(std::uint32_t error, const char* file, int line);

}  // namespace gl
}  // namespace qb

// Checks glGetError at this call site. Needs the GL declarations (GL/glew.h) included.
#define QB_GL_CHECK() ::qb::gl::checkError(glGetError(), __FILE__, __LINE__)
