/*
 * Checks how Program turns stage sources into a linked GL program, on desktop and ES contexts.
 * Sources are gathered per stage by setShaderSource or loadShader, then build puts the version,
 * extension, define and precision lines in front, compiles each stage and links. The tests read
 * the final text back from the shader objects, where slot 0 is vertex, 1 fragment, 2 geometry and
 * 5 compute. A LogCapture is started before build, because compile failures are reported in the
 * log while the exception comes from the link. The uniform, validation and destructor tests then
 * work on a program that was built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "lx/testing/log_capture.h"
#include "qb/gl/program.h"
#include "qb/gl/testing/gl_test_context.h"
#include "qb/testing/temp_folder.h"

using lx::testing::LogCapture;
using qb::gl::Program;
using qb::testing::GLTestContext;

namespace {

// None of these sources has a #version line, since build writes it and GLSL wants it ahead of the
// code.
const std::string kVertex = "in vec3 p;\nvoid main() { gl_Position = vec4(p, 1.0); }";
const std::string kFragment = "out vec4 color;\nvoid main() { color = vec4(1.0); }";
const std::string kGeometry =
    "layout(triangles) in;\nlayout(triangle_strip, max_vertices = 3) out;\n"
    "void main() { for (int i = 0; i < 3; ++i) { gl_Position = gl_in[i].gl_Position; EmitVertex(); } EndPrimitive(); }";
// WGSX, WGSY and WGSZ are not defined here; the source compiles only with the defines that build
// adds from the work group size.
const std::string kCompute =
    "layout(local_size_x = WGSX, local_size_y = WGSY, local_size_z = WGSZ) in;\n"
    "layout(std430, binding = 0) buffer Out { uint values[]; };\n"
    "void main() { values[gl_GlobalInvocationID.x] = uint(WGSX * WGSY * WGSZ); }";

// The precision lines expected on ES add up by stage: vertex gets this one, fragment also the next
// set, and geometry all three.
const std::string kFloat = "precision mediump float;\n";
const std::string kFragmentLines =
    "precision mediump sampler2D;\nprecision mediump sampler3D;\nprecision mediump sampler2DShadow;\n";
const std::string kGeometryLines =
    "precision mediump sampler2D;\nprecision mediump sampler3D;\nprecision highp isampler2D;\n";

// Returns the message so that a test can compare or print it. Only exceptions derived from
// std::exception are caught; the fixed text at the end makes a missing throw fail the comparison.
std::string thrownText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// With a start position of 0, rfind can match only at the very beginning, so it does not scan the
// rest of the text.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

TEST(ProgramDesktop, StageTextsCarryTheVersionLineOnly)
{
    GLTestContext gl;
    struct Case {
        const char* name;
        int major, minor;
        std::string version;
    } cases[] = {
        {"4.1", 4, 1, "#version 410 core\n\n"},
        {"4.0 (minor 0)", 4, 0, "#version 400 core\n\n"},
        {"3.3", 3, 3, "#version 330 core\n\n"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Program program;
        program.setShaderSource(kVertex, GL_VERTEX_SHADER);
        program.setShaderSource(kFragment, GL_FRAGMENT_SHADER);
        // The expected vertex text below has no #extension line, so on desktop this request must
        // leave no trace.
        program.addExtension("GL_EXT_geometry_shader", GL_VERTEX_SHADER);  // OpenGL ES only
        // The arguments are the desktop version, the ES version and the high precision flag. On a
        // desktop context the first pair makes the version line, 4 and 1 giving 410, and the ES
        // pair does not show.
        ASSERT_NO_THROW(program.build(c.major, c.minor, 3, 0, false)) << c.name;
        EXPECT_EQ(qb::testing::shaderText(program.shader(0)), c.version + kVertex + "\n\n") << c.name;
        EXPECT_EQ(qb::testing::shaderText(program.shader(1)), c.version + kFragment + "\n\n") << c.name;
        EXPECT_EQ(program.common(), "") << c.name;
        EXPECT_NE(program.id(), 0u) << c.name;
        // Stages without a source get no shader object and keep the name 0.
        for (int slot = 2; slot < qb::gl::kStageCount; ++slot) EXPECT_EQ(program.shader(slot), 0u) << c.name;
        // A source given as a string is logged as shaderSrc, while one loaded from a file is
        // logged under its path. The log ends with an empty message after the link.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"3 SHADER COMPILE_STATUS OK - shaderSrc",
                                                          "3 SHADER COMPILE_STATUS OK - shaderSrc",
                                                          "3 PROGRAM LINK_STATUS OK", "3 "}))
            << c.name;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.name;
    }
}

TEST(ProgramDesktop, ComputeStageGetsTheWorkGroupDefines)
{
    GLTestContext gl;
    LogCapture log;
    Program program;
    // The size has to be known before build, which writes it into the source as defines.
    program.setWorkGroupSize(qb::WorkSize(8, 8, 1));
    program.setShaderSource(kCompute, GL_COMPUTE_SHADER);
    // Compute shaders entered desktop GL with version 4.3, so a lower version line would not do
    // here.
    program.build(4, 3, 3, 1, false);
    EXPECT_EQ(qb::testing::shaderText(program.shader(5)),
              "#version 430 core\n\n#define WGSX 8\n#define WGSY 8\n#define WGSZ 1\n\n" + kCompute + "\n\n");
    EXPECT_TRUE(log.contains(3, "SHADER COMPILE_STATUS OK - shaderSrc"));
    EXPECT_TRUE(log.contains(3, "SHADER WGSIZE - 8 8 1"));

    // It runs with the defined sizes.
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, buffer);
    // Room for 64 uints, one for each of the 8 * 8 * 1 invocations in a group.
    glBufferData(GL_SHADER_STORAGE_BUFFER, 64 * 4, nullptr, GL_STATIC_DRAW);
    program.use();
    // One group runs 64 invocations. Their global x goes from 0 to 7, so the first 8 values are
    // written, each with 8 * 8 * 1 = 64.
    glDispatchCompute(1, 1, 1);
    // Without this barrier the read below might not see what the shader wrote.
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    std::uint32_t first = 0;
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, 4, &first);
    EXPECT_EQ(first, 64u);
    glDeleteBuffers(1, &buffer);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(ProgramDesktop, CompileErrorIsLoggedAndTheLinkRaises)
{
    GLTestContext gl;
    LogCapture log;
    Program program;
    program.setShaderSource(kVertex, GL_VERTEX_SHADER);
    // The fragment stage uses a name that is not declared, so it fails to compile while the vertex
    // stage is fine.
    program.setShaderSource("out vec4 color;\nvoid main() { color = undeclared; }", GL_FRAGMENT_SHADER);
    // build goes on to the link after the failed compile, and it is the failed link that throws.
    const std::string text = thrownText([&] { program.build(4, 1, 3, 0, false); });
    EXPECT_TRUE(startsWith(text, "GL_BUILD_PROGRAM_FAILED")) << text;
    const auto lines = log.messages();
    // Gives the index of the first message with exactly this text, or the number of messages when
    // there is none.
    const auto at = [&](const std::string& t) {
        return std::find_if(lines.begin(), lines.end(), [&](const auto& m) { return m.second == t; }) - lines.begin();
    };
    const auto compile = at("SHADER COMPILE_STATUS - shaderSrc");
    const auto link = at("PROGRAM LINK_STATUS");
    // Covers two cases at once: the message is missing, or nothing follows it. With 10 messages
    // and no match the index is 10, and 11 is not below 10.
    ASSERT_LT(compile + 1, static_cast<long>(lines.size()));
    ASSERT_LT(link + 1, static_cast<long>(lines.size()));
    EXPECT_EQ(lines[compile].first, 5);
    // The driver's own info log comes as the next message and should name the identifier.
    EXPECT_NE(lines[compile + 1].second.find("undeclared"), std::string::npos) << lines[compile + 1].second;
    EXPECT_EQ(lines[compile + 1].first, 5);
    EXPECT_EQ(lines[link].first, 5);
    EXPECT_FALSE(lines[link + 1].second.empty());
    EXPECT_TRUE(log.contains(3, "SHADER COMPILE_STATUS OK - shaderSrc")) << "the vertex stage compiled";
    EXPECT_NE(program.id(), 0u) << "the program object stays for the destructor";
}

TEST(ProgramDesktop, LinkErrorRaisesWithItsLog)
{
    GLTestContext gl;
    LogCapture log;
    Program program;
    // Each stage is valid alone, but a leaves the vertex stage as vec2 and enters the fragment
    // stage as vec3. Only the link compares the two.
    program.setShaderSource("out vec2 a;\nvoid main() { a = vec2(0.0); gl_Position = vec4(0.0); }", GL_VERTEX_SHADER);
    program.setShaderSource("in vec3 a;\nout vec4 color;\nvoid main() { color = vec4(a, 1.0); }", GL_FRAGMENT_SHADER);
    EXPECT_TRUE(startsWith(thrownText([&] { program.build(4, 1, 3, 0, false); }), "GL_BUILD_PROGRAM_FAILED"));
    EXPECT_EQ(log.linesContaining("COMPILE_STATUS OK").size(), 2u);
    const auto lines = log.lines();
    const auto link = std::find(lines.begin(), lines.end(), "5 PROGRAM LINK_STATUS");
    // Both asserts guard the iterator: the next line must exist before it is read.
    ASSERT_NE(link, lines.end());
    ASSERT_NE(link + 1, lines.end());
    EXPECT_NE((link + 1)->find("a"), std::string::npos) << *(link + 1);
}

TEST(ProgramDesktop, SourcesFromFilesAppendAndMissingFilesFailFirst)
{
    GLTestContext gl;
    qb::testing::TempFolder folder;
    qb::testing::writeFile(folder.file("shaders/part1.vs"), "in vec3 p;");
    qb::testing::writeFile(folder.file("shaders/part2.vs"), "void main() { gl_Position = vec4(p, 1.0); }");
    // Makes the temporary folder the read path, so the relative shader names below resolve there.
    // The old path comes back when this object goes out of scope.
    qb::testing::StagedReadPath readPath(folder.path());
    LogCapture log;
    Program program;
    program.loadShader("shaders/part1.vs", GL_VERTEX_SHADER);
    program.loadShader("shaders/part2.vs", GL_VERTEX_SHADER);
    program.setShaderSource(kFragment, GL_FRAGMENT_SHADER);
    // The failed load adds nothing to the fragment stage, so the build below still succeeds with
    // kFragment alone.
    EXPECT_EQ(thrownText([&] { program.loadShader("shaders/missing.fs", GL_FRAGMENT_SHADER); }), "FILE_OPEN_FAILED");
    program.build(4, 1, 3, 0, false);
    // Each piece is followed by an empty line, which keeps the two files apart although neither
    // ends in a newline.
    EXPECT_EQ(qb::testing::shaderText(program.shader(0)),
              "#version 410 core\n\nin vec3 p;\n\nvoid main() { gl_Position = vec4(p, 1.0); }\n\n");
    // A stage made from several files is logged under the name of the last one.
    EXPECT_TRUE(log.contains(3, "SHADER COMPILE_STATUS OK - shaders/part2.vs"));
}

TEST(ProgramDesktop, UniformSettersAndValidation)
{
    GLTestContext gl;
    LogCapture log;
    Program program;
    program.setShaderSource(kVertex, GL_VERTEX_SHADER);
    // The output depends on every uniform here. A driver may drop one that has no effect, and it
    // would then have no location to set or query.
    program.setShaderSource(
        "uniform sampler2D tex; uniform int ints[2]; uniform uint one; uniform uint uints[2]; uniform float f;\n"
        "uniform float fs[2]; uniform vec2 v2; uniform vec4 v4; uniform mat4 m;\nout vec4 color;\n"
        "void main() { color = texture(tex, v2) + vec4(float(ints[0] + ints[1]) + float(one + uints[0] + uints[1]) + "
        "f + fs[0] + fs[1]) + v4 + m[3]; }",
        GL_FRAGMENT_SHADER);
    program.build(4, 1, 3, 0, false);
    // The glUniform calls act on the program in use, so this must come before the setters.
    program.use();
    const GLuint id = program.id();
    const std::int32_t ints[2] = {3, -4};
    const std::uint32_t uints[2] = {5, 6};
    const float fs[2] = {0.25f, 0.5f};
    const float v2[2] = {1.5f, 2.5f};
    const float v4[4] = {1, 2, 3, 4};
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(i);
    // The value comes first and the name second. For a sampler the value is the texture unit, not
    // a texture name.
    program.setSampler(3, "tex");
    program.setUniform1iv(ints, "ints", 2);
    program.setUniform1ui(7, "one");
    program.setUniform1uiv(uints, "uints", 2);
    program.setUniform1f(0.125f, "f");
    program.setUniform1fv(fs, "fs", 2);
    program.setUniform2fv(v2, "v2", 1);
    program.setUniform4fv(v4, "v4", 1);
    program.setUniformMatrix(m, "m", 1);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    GLint i = 0;
    glGetUniformiv(id, program.uniformLocation("tex"), &i);
    EXPECT_EQ(i, 3);
    // An array's plain name stands for element 0. Asking for element 1 shows that the whole array
    // was passed on, not just its first value.
    glGetUniformiv(id, program.uniformLocation("ints[1]"), &i);
    EXPECT_EQ(i, -4);
    GLuint u = 0;
    glGetUniformuiv(id, program.uniformLocation("one"), &u);
    EXPECT_EQ(u, 7u);
    glGetUniformuiv(id, program.uniformLocation("uints[1]"), &u);
    EXPECT_EQ(u, 6u);
    float f[16] = {};
    glGetUniformfv(id, program.uniformLocation("f"), f);
    EXPECT_EQ(f[0], 0.125f);
    glGetUniformfv(id, program.uniformLocation("fs[1]"), f);
    EXPECT_EQ(f[0], 0.5f);
    glGetUniformfv(id, program.uniformLocation("v2"), f);
    EXPECT_EQ(f[1], 2.5f);
    glGetUniformfv(id, program.uniformLocation("v4"), f);
    EXPECT_EQ(f[3], 4.0f);
    glGetUniformfv(id, program.uniformLocation("m"), f);
    // Index 13 is column 3, row 1 in column-major order. Had the matrix been transposed, the value
    // there would be 7.
    EXPECT_EQ(f[13], 13.0f) << "not transposed";

    // Names the program lacks: the checked setters log and set nothing.
    log.clear();
    program.setSampler(1, "nope");
    program.setUniform1iv(ints, "nope", 2);
    program.setUniform1ui(1, "nope");
    program.setUniform1uiv(uints, "nope", 2);
    program.setUniform1f(1, "nope");
    program.setUniform1fv(fs, "nope", 2);
    program.setUniform4fv(v4, "nope", 1);  // passed on unchecked: GL ignores location -1
    // Six checked setters were called with the unknown name, one message each; setUniform4fv adds
    // none.
    EXPECT_EQ(log.lines(), std::vector<std::string>(6, "4 Invalid uniform location - nope"));
    EXPECT_EQ(program.attribLocation("p"), 0);
    EXPECT_EQ(program.attribLocation("nope"), -1);
    EXPECT_EQ(program.uniformLocation("nope"), -1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    log.clear();
    program.validate();
    EXPECT_EQ(log.lines(), std::vector<std::string>{"3 PROGRAM VALIDATE_STATUS OK"});
}

TEST(ProgramDesktop, DestructionReleasesTheGLObjects)
{
    GLTestContext gl;
    GLuint programId = 0, vertexId = 0, fragmentId = 0;
    {
        Program program;
        program.setShaderSource(kVertex, GL_VERTEX_SHADER);
        program.setShaderSource(kFragment, GL_FRAGMENT_SHADER);
        program.build(4, 1, 3, 0, false);
        // Left in use on purpose. GL only marks a current program for deletion, so the destructor
        // has to unbind it before the name can go away.
        program.use();
        // The names are copied out because they are needed after the Program is gone.
        programId = program.id();
        vertexId = program.shader(0);
        fragmentId = program.shader(1);
        ASSERT_TRUE(glIsProgram(programId));
    }
    // Starts at -1 so that the expected 0 must come from GL.
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
    EXPECT_FALSE(glIsProgram(programId));
    // A shader that is still attached to a program outlives its own deletion, so these checks need
    // the program to be gone as well.
    EXPECT_FALSE(glIsShader(vertexId));
    EXPECT_FALSE(glIsShader(fragmentId));
    { Program unbuilt; }  // releases nothing
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(ProgramES, PreludeTable)
{
    GLTestContext gl(GLTestContext::ES_31);
    ASSERT_EQ(gl.context().contextType(), GraphicsContext::OPENGL_ES);
    const std::string es310 = "#version 310 es\n\n";
    const std::string extension = "#extension GL_EXT_geometry_shader : enable\n";
    const std::string vs = "in vec3 p;\nvoid main() { gl_Position = vec4(p, 1.0); }";
    const std::string fs = "out vec4 color;\nvoid main() { color = vec4(1.0); }";

    LogCapture log;
    Program program;
    program.setShaderSource(vs, GL_VERTEX_SHADER);
    program.setShaderSource(fs, GL_FRAGMENT_SHADER);
    program.setShaderSource(kGeometry, GL_GEOMETRY_SHADER);
    // OpenGL ES 3.1 has no geometry stage in its core, so this stage needs the extension. It is
    // asked for by stage, and the other two texts do not carry it.
    program.addExtension("GL_EXT_geometry_shader", GL_GEOMETRY_SHADER);
    // On an ES context the second version pair counts: 3 and 1 give "310 es", and the desktop pair
    // 4 and 1 is not used.
    ASSERT_NO_THROW(program.build(4, 1, 3, 1, false)) << ::testing::PrintToString(log.lines());
    EXPECT_EQ(qb::testing::shaderText(program.shader(0)), es310 + kFloat + "\n" + vs + "\n\n");
    EXPECT_EQ(qb::testing::shaderText(program.shader(1)), es310 + kFloat + kFragmentLines + "\n" + fs + "\n\n");
    // The extension line stands between the version line and the precision lines, because GLSL
    // requires #extension directives ahead of any other code.
    EXPECT_EQ(qb::testing::shaderText(program.shader(2)),
              es310 + extension + "\n" + kFloat + kFragmentLines + kGeometryLines + "\n" + kGeometry + "\n\n");
    // common() ends up with the full set of precision lines, although the vertex and fragment
    // texts each carry only a part of it. Version and extension lines are not in it.
    EXPECT_EQ(program.common(), kFloat + kFragmentLines + kGeometryLines);
    EXPECT_EQ(log.linesContaining("COMPILE_STATUS OK").size(), 3u);
}

TEST(ProgramES, VersionsAndPrecision)
{
    GLTestContext gl(GLTestContext::ES_31);
    const std::string vs = "void main() { gl_Position = vec4(0.0); }";
    const std::string fs = "out mediump vec4 color;\nvoid main() { color = vec4(1.0); }";
    struct Case {
        const char* name;
        int esMajor, esMinor;
        bool highPrecision;
        std::string vertexText;
        bool links;
    } cases[] = {
        {"3.0", 3, 0, false, "#version 300 es\n\n" + kFloat + "\n" + vs + "\n\n", true},
        {"high precision", 3, 0, true, "#version 300 es\n\nprecision highp float;\n\n" + vs + "\n\n", true},
        // No version line: GLSL ES 1.00, where "out" is no storage qualifier.
        {"ES version -1", -1, -1, false, kFloat + "\n" + vs + "\n\n", false},
    };
    for (const Case& c : cases) {
        LogCapture log;
        Program program;
        program.setShaderSource(vs, GL_VERTEX_SHADER);
        program.setShaderSource(fs, GL_FRAGMENT_SHADER);
        // The message is caught instead of asserting no throw, because one of the cases has to
        // fail.
        const std::string thrown = thrownText([&] { program.build(4, 5, c.esMajor, c.esMinor, c.highPrecision); });
        // The shader objects remain after a failed build, so the text can be checked in the
        // failing case too.
        EXPECT_EQ(qb::testing::shaderText(program.shader(0)), c.vertexText) << c.name;
        // Compares two truth values: the build must throw exactly when the case is not expected to
        // link.
        EXPECT_EQ(startsWith(thrown, "GL_BUILD_PROGRAM_FAILED"), !c.links) << c.name << ": " << thrown;
    }
}
