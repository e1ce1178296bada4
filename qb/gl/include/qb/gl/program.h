#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "qb/api_version.h"
#include "qb/work_size.h"

namespace qb {
namespace gl {

// Stage slots in build order: vertex, fragment, geometry, tessellation control,
// tessellation evaluation, compute.
constexpr int kStageCount = 6;
// The slot of a GL shader type (GL_VERTEX_SHADER ...), -1 for any other value.
int shaderStageIndex(std::uint32_t shaderType);
// The GL shader type of a slot, -1 for any other slot.
std::int32_t shaderStageType(int slot);

// One GLSL program: up to six stage sources, each prefixed at build time with a version line
// and, on OpenGL ES, extension and precision lines. Belongs to the thread whose GL context
// is current; every operation needs that context. Operations taking a shader type throw
// qb::Exception for a type outside the six.
class Program {
public:
    // The source name of a stage given as text.
    static constexpr const char* kTextSourceName = "shaderSrc";

    Program();
    // Built: glUseProgram(0), detaches and deletes the shaders, deletes the program.
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Appends the file's text and "\n\n" to the stage; the file is relative to the read path
    // (qb::Resources), a missing one throws "FILE_OPEN_FAILED" before any GL call.
    void loadShader(const std::string& file, std::uint32_t shaderType);
    // Appends the text and "\n\n" to the stage.
    void setShaderSource(const std::string& source, std::uint32_t shaderType);
    // "#extension <name> : enable", put before the stage on OpenGL ES only.
    void addExtension(const std::string& name, std::uint32_t shaderType);
    // The WGSX, WGSY, WGSZ defines of the compute stage.
    void setWorkGroupSize(std::int32_t x, std::int32_t y, std::int32_t z);
    void setWorkGroupSize(const WorkSize& size);

    // Composes, compiles and links once the sources are set. Desktop: "#version <major><minor>0
    // core" unless major is 0; OpenGL ES (GL_VERSION says so): "#version <major><minor>0 es"
    // unless a number is -1, with precision lines (highp floats when highPrecision). A compile
    // failure is logged; a failed link throws qb::Exception "GL_BUILD_PROGRAM_FAILED".
    void build(std::int32_t glMajor, std::int32_t glMinor, std::int32_t esMajor, std::int32_t esMinor,
               bool highPrecision);
    void buildForVersions(ApiVersion glVersion, ApiVersion esVersion, bool highPrecision);

    void use();
    // The GL answers as they are (-1 for a name the program lacks). A uniform's location is
    // asked of GL once per link and remembered, so per-frame setters look up nothing.
    std::int32_t attribLocation(const std::string& name) const;
    std::int32_t uniformLocation(const std::string& name) const;
    // Logs the validation status; throws nothing.
    void validate();

    // Set on the program in use (call use() first). The first six log "Invalid uniform
    // location - <name>" (4) and set nothing for a name the program lacks.
    void setSampler(std::int32_t unit, const std::string& name);
    void setUniform1iv(const std::int32_t* values, const std::string& name, std::int32_t count);
    void setUniform1ui(std::uint32_t value, const std::string& name);
    void setUniform1uiv(const std::uint32_t* values, const std::string& name, std::int32_t count);
    void setUniform1f(float value, const std::string& name);
    void setUniform1fv(const float* values, const std::string& name, std::int32_t count);
    void setUniform2fv(const float* values, const std::string& name, std::int32_t count);
    void setUniform4fv(const float* values, const std::string& name, std::int32_t count);
    // 4 x 4 matrices, not transposed.
    void setUniformMatrix(const float* values, const std::string& name, std::int32_t count);

    std::uint32_t id() const { return programId; }
    std::uint32_t shader(int slot) const { return shaderId.at(slot); }
    const std::string& common() const { return commonText; }

private:
    int slotOf(std::uint32_t shaderType) const;
    // Calls set with the uniform's location; logs a name the program lacks instead.
    template <typename Set>
    void setChecked(const std::string& name, const Set& set) const;
    void compileStage(int slot, const std::string& versionText, bool isES);
    void link();

    std::string commonText;
    std::array<std::string, kStageCount> stageName;
    std::array<std::string, kStageCount> stageExtensions;
    std::array<std::string, kStageCount> stageHeader;
    std::array<std::string, kStageCount> stageSource;
    std::int32_t workGroupX = 0;
    std::int32_t workGroupY = 0;
    std::int32_t workGroupZ = 0;
    std::array<std::uint32_t, kStageCount> shaderId{};
    std::uint32_t programId = 0;
    mutable std::unordered_map<std::string, std::int32_t> uniformLocations_;
};

// The version lines of a build: "#version 410 core\n\n", "#version 310 es\n\n" or "".
std::string versionText(bool isES, std::int32_t glMajor, std::int32_t glMinor, std::int32_t esMajor,
                        std::int32_t esMinor);

// Logs a link result: "PROGRAM LINK_STATUS OK" and an empty line (3), or "PROGRAM LINK_STATUS"
// and the info log when it is longer than one character (5), and then throws qb::Exception
// "GL_BUILD_PROGRAM_FAILED" with the call site, with or without a log.
void reportLinkStatus(bool linked, const std::string& infoLog, const char* file, int line);

}  // namespace gl
}  // namespace qb
