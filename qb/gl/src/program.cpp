/*
 * Collects shader text per stage, compiles and links it into one GL program and sets that
 * program's uniforms. Sources, extensions and defines are gathered first; build then picks the
 * version line by the kind of context, compiles each stage that has source and links. After that
 * come use and the uniform setters, which write to the program in use. One slot number per stage
 * indexes the arrays of names, sources, headers and shader ids, while commonText goes into each
 * compiled stage.
 */
#include "qb/gl/program.h"

#include <GL/glew.h>

#include <cstring>
#include <iterator>
#include <vector>

#include "lx/log.h"
#include "qb/exception.h"
#include "qb/gl/gl_error.h"
#include "qb/resources.h"

namespace qb {
namespace gl {

namespace {

// The order defines the slot numbers: the constants below and the per-stage arrays rely on it.
constexpr std::uint32_t kStageTypes[kStageCount] = {GL_VERTEX_SHADER,          GL_FRAGMENT_SHADER,
                                                    GL_GEOMETRY_SHADER,        GL_TESS_CONTROL_SHADER,
                                                    GL_TESS_EVALUATION_SHADER, GL_COMPUTE_SHADER};
constexpr int kVertex = 0, kFragment = 1, kGeometry = 2, kCompute = 5;

// Sampler and image precisions of OpenGL ES, per stage; the program's common text collects
// them stage after stage.
const char* precisionLines(int slot)
{
    switch (slot) {
    case kGeometry:
        return "precision mediump sampler2D;\nprecision mediump sampler3D;\nprecision highp isampler2D;\n";
    case kCompute:
        return "precision highp sampler2D;\nprecision highp sampler3D;\nprecision highp image2D;\n"
               "precision highp image3D;\nprecision highp iimage2D;\nprecision highp uimage2D;\n";
    case kFragment:
        return "precision mediump sampler2D;\nprecision mediump sampler3D;\nprecision mediump sampler2DShadow;\n";
    default:
        return "";
    }
}

// Asks the context itself, since one Program can be built for GL or ES; a null version string
// counts as desktop GL.
bool contextIsES()
{
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return version && std::strstr(version, "OpenGL ES") != nullptr;
}

std::string shaderInfoLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return std::string();
    std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
    glGetShaderInfoLog(shader, length, nullptr, text.data());
    return text.data();
}

std::string programInfoLog(GLuint program)
{
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0) return std::string();
    std::vector<char> text(static_cast<std::size_t>(length) + 1, '\0');
    glGetProgramInfoLog(program, length, nullptr, text.data());
    return text.data();
}

void appendLine(std::string& text, const std::string& part)
{
    if (!part.empty()) text += part + "\n";
}

}  // namespace

int shaderStageIndex(std::uint32_t shaderType)
{
    for (int slot = 0; slot < kStageCount; ++slot)
        if (kStageTypes[slot] == shaderType) return slot;
    return -1;
}

std::int32_t shaderStageType(int slot)
{
    return slot >= 0 && slot < kStageCount ? static_cast<std::int32_t>(kStageTypes[slot]) : -1;
}

// The parts are joined as digits: ES 3 and 1 give "#version 310 es", GL 4 and 3 give "#version 430
// core". An ES part of -1 leaves the line out.
std::string versionText(bool isES, std::int32_t glMajor, std::int32_t glMinor, std::int32_t esMajor,
                        std::int32_t esMinor)
{
    if (isES) {
        if (esMajor == -1 || esMinor == -1) return std::string();
        return "#version " + std::to_string(esMajor) + std::to_string(esMinor) + "0 es\n\n";
    }
    // Minor 0 (4.0) is a version as well; only an unnamed version (major 0) has no line.
    if (glMajor == 0) return std::string();
    return "#version " + std::to_string(glMajor) + std::to_string(glMinor) + "0 core\n\n";
}

// A failed link throws after its log is written; a log of one character or less counts as empty.
void reportLinkStatus(bool linked, const std::string& infoLog, const char* file, int line)
{
    if (linked) {
        lx::log::Logger::log(lx::log::kInfo, "PROGRAM LINK_STATUS OK");
        lx::log::Logger::log(lx::log::kInfo, "");
        return;
    }
    lx::log::Logger::log(lx::log::kError, "PROGRAM LINK_STATUS");
    if (infoLog.size() > 1) lx::log::Logger::log(lx::log::kError, infoLog);
    throw qb::Exception("GL_BUILD_PROGRAM_FAILED", file, line);
}

Program::Program() = default;

Program::~Program()
{
    // Without a program id no GL call is made, so a Program that was never built can be destroyed
    // without a context.
    if (programId == 0) return;
    glUseProgram(0);
    for (GLuint& shader : shaderId) {
        if (shader == 0) continue;
        // glDeleteShader only flags a shader that is still attached, so it is detached first.
        glDetachShader(programId, shader);
        glDeleteShader(shader);
        shader = 0;
    }
    glDeleteProgram(programId);
}

int Program::slotOf(std::uint32_t shaderType) const
{
    const int slot = shaderStageIndex(shaderType);
    if (slot < 0) throw qb::Exception("[Program] Error: Unknown shader type.", __FILE__, __LINE__);
    return slot;
}

// Text is appended, so several files loaded for one stage compile as one source in call order,
// while stageName keeps only the last file.
void Program::loadShader(const std::string& file, std::uint32_t shaderType)
{
    const int slot = slotOf(shaderType);
    InputStream in = Resources::instance().open(file);
    const std::string text((std::istreambuf_iterator<char>(*in)), std::istreambuf_iterator<char>());
    stageName[slot] = file;
    stageSource[slot] += text + "\n\n";
}

void Program::setShaderSource(const std::string& source, std::uint32_t shaderType)
{
    const int slot = slotOf(shaderType);
    stageName[slot] = kTextSourceName;
    stageSource[slot] += source + "\n\n";
}

// Only ES builds use these lines; compileStage leaves them out on desktop GL.
void Program::addExtension(const std::string& name, std::uint32_t shaderType)
{
    stageExtensions[slotOf(shaderType)] += "#extension " + name + " : enable\n";
}

// Gives the compute source its sizes as defines, so it has to be called before build. The stored
// copies only feed the log line after compiling.
void Program::setWorkGroupSize(std::int32_t x, std::int32_t y, std::int32_t z)
{
    stageHeader[kCompute] += "#define WGSX " + std::to_string(x) + "\n" + "#define WGSY " + std::to_string(y) + "\n" +
                             "#define WGSZ " + std::to_string(z) + "\n";
    workGroupX = x;
    workGroupY = y;
    workGroupZ = z;
}

void Program::setWorkGroupSize(const WorkSize& size)
{
    setWorkGroupSize(static_cast<std::int32_t>(size.x()), static_cast<std::int32_t>(size.y()),
                     static_cast<std::int32_t>(size.z()));
}

void Program::buildForVersions(ApiVersion glVersion, ApiVersion esVersion, bool highPrecision)
{
    build(glVersion.major, glVersion.minor, esVersion.major, esVersion.minor, highPrecision);
}

void Program::build(std::int32_t glMajor, std::int32_t glMinor, std::int32_t esMajor, std::int32_t esMinor,
                    bool highPrecision)
{
    const bool isES = contextIsES();
    // GLSL ES has no default float precision in fragment shaders, so an ES build has to state one.
    if (isES) commonText += highPrecision ? "precision highp float;\n" : "precision mediump float;\n";
    const std::string version = versionText(isES, glMajor, glMinor, esMajor, esMinor);
    for (int slot = 0; slot < kStageCount; ++slot)
        if (!stageSource[slot].empty()) compileStage(slot, version, isES);
    link();
}

void Program::compileStage(int slot, const std::string& version, bool isES)
{
    const GLuint shader = glCreateShader(kStageTypes[slot]);
    shaderId[slot] = shader;
    // commonText grows from stage to stage in slot order: the fragment stage's lines do not reach
    // the vertex shader compiled before it, but a geometry stage compiled after it gets them as
    // well.
    if (isES) commonText += precisionLines(slot);

    // Order matters: #version has to come first, #extension before other code, and the defines
    // before the source that uses them.
    std::string text = version;
    if (isES) appendLine(text, stageExtensions[slot]);
    appendLine(text, commonText);
    appendLine(text, stageHeader[slot]);
    text += stageSource[slot];

    const char* source = text.c_str();
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);

    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) {
        lx::log::logf(lx::log::kInfo, "SHADER COMPILE_STATUS OK - %s", stageName[slot]);
        if (slot == kCompute)
            lx::log::logf(lx::log::kInfo, "SHADER WGSIZE - %s %s %s", workGroupX, workGroupY, workGroupZ);
        return;
    }
    const std::string log = shaderInfoLog(shader);
    // A failed compile does not throw here: the shader is still attached, so the link fails and
    // reportLinkStatus throws.
    if (log.size() > 1) {
        lx::log::logf(lx::log::kError, "SHADER COMPILE_STATUS - %s", stageName[slot]);
        lx::log::Logger::log(lx::log::kError, log);
    }
}

void Program::link()
{
    // Locations belong to one linked program, so those cached from a former link are dropped.
    uniformLocations_.clear();
    programId = glCreateProgram();
    for (GLuint shader : shaderId)
        if (shader != 0) glAttachShader(programId, shader);
    glLinkProgram(programId);
    GLint linked = GL_FALSE;
    glGetProgramiv(programId, GL_LINK_STATUS, &linked);
    reportLinkStatus(linked == GL_TRUE, linked == GL_TRUE ? std::string() : programInfoLog(programId), __FILE__,
                     __LINE__);
}

void Program::use() { glUseProgram(programId); }

std::int32_t Program::attribLocation(const std::string& name) const
{
    return glGetAttribLocation(programId, name.c_str());
}

// Each name is asked of GL once and then cached, -1 included. Locations exist only after a
// successful link.
std::int32_t Program::uniformLocation(const std::string& name) const
{
    const auto known = uniformLocations_.find(name);
    if (known != uniformLocations_.end()) return known->second;
    const std::int32_t location = glGetUniformLocation(programId, name.c_str());
    uniformLocations_.emplace(name, location);
    return location;
}

// The result depends on the GL state at the moment of the call, so set up the state for drawing
// first. A failure is logged, not thrown.
void Program::validate()
{
    glValidateProgram(programId);
    GLint status = GL_FALSE;
    glGetProgramiv(programId, GL_VALIDATE_STATUS, &status);
    if (status == GL_TRUE) {
        lx::log::Logger::log(lx::log::kInfo, "PROGRAM VALIDATE_STATUS OK");
        return;
    }
    const std::string log = programInfoLog(programId);
    if (log.size() > 1) {
        lx::log::Logger::log(lx::log::kError, "PROGRAM VALIDATE_STATUS");
        lx::log::Logger::log(lx::log::kError, log);
    }
}

// Passes the location to set; a name that is not an active uniform logs a warning and set is not
// called. The program has to be in use, as glUniform calls act on the current one.
template <typename Set>
void Program::setChecked(const std::string& name, const Set& set) const
{
    const std::int32_t location = uniformLocation(name);
    if (location == -1) {
        lx::log::logf(lx::log::kWarning, "Invalid uniform location - %s", name);
        return;
    }
    set(location);
}

void Program::setSampler(std::int32_t unit, const std::string& name)
{
    // The value is a texture unit number, such as 0 for GL_TEXTURE0, not a texture id.
    setChecked(name, [&](GLint location) { glUniform1i(location, unit); });
}

void Program::setUniform1iv(const std::int32_t* values, const std::string& name, std::int32_t count)
{
    setChecked(name, [&](GLint location) { glUniform1iv(location, count, values); });
}

void Program::setUniform1ui(std::uint32_t value, const std::string& name)
{
    setChecked(name, [&](GLint location) { glUniform1ui(location, value); });
}

void Program::setUniform1uiv(const std::uint32_t* values, const std::string& name, std::int32_t count)
{
    setChecked(name, [&](GLint location) { glUniform1uiv(location, count, values); });
}

void Program::setUniform1f(float value, const std::string& name)
{
    setChecked(name, [&](GLint location) { glUniform1f(location, value); });
}

void Program::setUniform1fv(const float* values, const std::string& name, std::int32_t count)
{
    setChecked(name, [&](GLint location) { glUniform1fv(location, count, values); });
}

// count is in vectors: 3 reads 6 floats from values. An unknown name gives location -1, which GL
// ignores without an error, and no warning is logged.
void Program::setUniform2fv(const float* values, const std::string& name, std::int32_t count)
{
    glUniform2fv(uniformLocation(name), count, values);
}

void Program::setUniform4fv(const float* values, const std::string& name, std::int32_t count)
{
    glUniform4fv(uniformLocation(name), count, values);
}

void Program::setUniformMatrix(const float* values, const std::string& name, std::int32_t count)
{
    // GL_FALSE means values are stored column by column, 16 floats per matrix.
    glUniformMatrix4fv(uniformLocation(name), count, GL_FALSE, values);
}

}  // namespace gl
}  // namespace qb
