/*
 * Collects the strings, extensions and limits of the desktop OpenGL implementation into a GlInfo.
 * collectGlInfo first checks that the GL library can be loaded, then walks a version table from
 * the newest row down, opening a hidden window and context for each row until one becomes current.
 * In that context it reads the strings and runs the steps of all versions up to the row, so limits
 * accumulate in ascending version order. The getters need a current context, and the work goes
 * into a copy that replaces the caller's record only when complete. The libepoxy header stands
 * first because it must precede other GL headers.
 */
#include <epoxy/gl.h>

#include "sysinf/gl_info_collector.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <string>
#include <vector>

#include "desktop_gl_walk.h"
#include "graphics/glfw_graphics_context.h"
#include "graphics/glfw_graphics_window.h"
#include "lx/log.h"
#include "os/dynamic_library.h"
#include "split_words.h"
#include "sysinf/api_enum_tables.h"
#include "tfw/api_definition.h"

namespace sysinf {
namespace {

using lx::log::kError;
using lx::log::kWarning;
using lx::log::logf;

// Used for the availability probe; the GL calls themselves go through libepoxy.
constexpr const char* kGlLibrary = "libGL.so.1";

// Reads one pending error, which also clears it, so that an error is reported beside the call that
// raised it and not beside a later one. The error is logged and collection goes on.
void checkGlError(const char* call)
{
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) logf(kError, "%s generated: %s", call, error);
}

// A GL query that fails leaves its output alone, so the initial -1 is what the caller gets. A
// limit recorded as -1 therefore usually means that the context rejected the enum.
GLint getGlInteger(GLenum e)
{
    GLint v = -1;
    glGetIntegerv(e, &v);
    checkGlError("glGetIntegerv(e, &v)");
    return v;
}

// The 64-bit twin of getGlInteger, with the same -1 on failure. It needs a context that offers
// glGetInteger64v, which is core from 3.2 on.
GLint64 getGlInteger64(GLenum e)
{
    GLint64 v = -1;
    glGetInteger64v(e, &v);
    checkGlError("glGetInteger64v(e, &v)");
    return v;
}

// glGetString returns null on an error, and building a std::string from null is undefined, hence
// the empty string. The text is copied, so the result outlives the context.
std::string getGlString(GLenum e)
{
    const GLubyte* str = glGetString(e);
    checkGlError("str = glGetString(e)");
    return str ? reinterpret_cast<const char*>(str) : "";
}

// Reads one element of an indexed string list, as needed for extensions from 3.0 on; null is
// handled as in getGlString.
std::string getGlStringi(GLenum e, GLuint i)
{
    const GLubyte* str = glGetStringi(e, i);
    checkGlError("str = glGetStringi(e, i)");
    return str ? reinterpret_cast<const char*>(str) : "";
}

// Reads a list in two queries: num gives its length, query fills that many values, and the table
// turns them into names in the driver's order. A value the table does not list comes back as its
// decimal text.
std::vector<std::string> getGlEnumNames(GLenum num, GLenum query, const enum_names::EnumName* table)
{
    GLint n = -1;
    glGetIntegerv(num, &n);
    checkGlError("glGetIntegerv(num, &n)");
    std::vector<std::string> names;
    // Covers both an empty list and a failed length query, which leaves n at -1. Without it, -1
    // would be cast to a huge vector size.
    if (n <= 0) return names;
    // The vector must hold n values before the call, because glGetIntegerv writes the whole list
    // without being told the buffer's size.
    std::vector<GLint> v(static_cast<size_t>(n), 0);
    glGetIntegerv(query, v.data());
    checkGlError("glGetIntegerv(query, v.data())");
    for (GLint value : v) names.push_back(enumToString(table, value));
    return names;
}

struct GlLimit {
    GLenum e;
    const char* name;
};
// The # operator takes the argument before macro expansion, so GL_LIMIT(GL_MAX_LIGHTS) stores the
// text "GL_MAX_LIGHTS" beside the enum's number. Passing the enum through a second macro first
// would turn the stored name into that number.
#define GL_LIMIT(e) GlLimit{e, #e}

// Appends in list order without looking for an earlier entry of the same name, so a limit queried
// in two steps appears twice.
void appendLimits(GlInfo& gl, std::initializer_list<GlLimit> limits)
{
    for (const GlLimit& limit : limits) gl.limits.emplace_back(limit.name, getGlInteger(limit.e));
}

// For limits that may exceed a GLint, and for the steps from 3.2 on, where the 64-bit getter can
// be relied on.
void appendLimits64(GlInfo& gl, std::initializer_list<GlLimit> limits)
{
    for (const GlLimit& limit : limits) gl.limits.emplace_back(limit.name, getGlInteger64(limit.e));
}

// Reads what identifies the implementation. The version string has to come before the extensions,
// because the parsed major version decides how those are read.
void collectGlStrings(GlInfo& gl)
{
    gl.vendor = getGlString(GL_VENDOR);
    gl.version = getGlString(GL_VERSION);
    gl.renderer = getGlString(GL_RENDERER);

    tfw::ApiDefinition version;
    // The version stored is the one the context reports, which may be higher than the one it was
    // opened for: a context requested as 3.3 may answer 4.6.
    version.parseVersion(gl.version);
    gl.majorVersion = version.major();
    gl.minorVersion = version.minor();

    // Before 3.0 the extensions come as one space-separated string. Core profiles dropped that
    // form, so from major version 3 on they are counted and fetched one by one.
    if (gl.majorVersion < 3) {
        appendWords(getGlString(GL_EXTENSIONS), gl.extensions);
    } else {
        GLint count = 0;
        // If this query fails, count stays 0 and the list gets no entries.
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; i < count; ++i) gl.extensions.push_back(getGlStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    }
    // Drivers list extensions in no agreed order; sorting makes records comparable.
    std::sort(gl.extensions.begin(), gl.extensions.end());
}

// Has nothing to query, but the row still needs a function, since the walk calls every step
// through its pointer without a null check.
void limits10(GlInfo&) {}

// Many of these belong to the fixed-function pipeline. A context without the compatibility profile
// rejects them, which logs an error and records -1 for each.
void limits11(GlInfo& gl)
{
    appendLimits(gl, {GL_LIMIT(GL_MAX_TEXTURE_SIZE), GL_LIMIT(GL_MAX_LIST_NESTING), GL_LIMIT(GL_MAX_EVAL_ORDER),
                      GL_LIMIT(GL_MAX_LIGHTS), GL_LIMIT(GL_MAX_CLIP_PLANES), GL_LIMIT(GL_MAX_PIXEL_MAP_TABLE),
                      GL_LIMIT(GL_MAX_ATTRIB_STACK_DEPTH), GL_LIMIT(GL_MAX_MODELVIEW_STACK_DEPTH),
                      GL_LIMIT(GL_MAX_NAME_STACK_DEPTH), GL_LIMIT(GL_MAX_PROJECTION_STACK_DEPTH),
                      GL_LIMIT(GL_MAX_TEXTURE_STACK_DEPTH), GL_LIMIT(GL_MAX_CLIENT_ATTRIB_STACK_DEPTH),
                      GL_LIMIT(GL_ALPHA_BITS), GL_LIMIT(GL_BLUE_BITS), GL_LIMIT(GL_DEPTH_BITS),
                      GL_LIMIT(GL_GREEN_BITS), GL_LIMIT(GL_RED_BITS), GL_LIMIT(GL_STENCIL_BITS)});
    // Yields two values, width and height, so it goes straight into an array and not through the
    // single-value getter.
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, gl.maxViewportDims.data());
}

void limits12(GlInfo& gl)
{
    appendLimits(gl, {GL_LIMIT(GL_MAX_3D_TEXTURE_SIZE), GL_LIMIT(GL_MAX_ELEMENTS_VERTICES),
                      GL_LIMIT(GL_MAX_ELEMENTS_INDICES)});
    // This range and the next are pairs as well, the minimum followed by the maximum.
    glGetIntegerv(GL_ALIASED_LINE_WIDTH_RANGE, gl.aliasedLineWidthRange.data());
    glGetIntegerv(GL_ALIASED_POINT_SIZE_RANGE, gl.aliasedPointSizeRange.data());
}

void limits13(GlInfo& gl)
{
    appendLimits(gl, {GL_LIMIT(GL_MAX_CUBE_MAP_TEXTURE_SIZE), GL_LIMIT(GL_MAX_TEXTURE_UNITS)});
    // Assigned, not appended, unlike the limits: the list holds what this one query returned.
    gl.compressedTextureFormats =
        getGlEnumNames(GL_NUM_COMPRESSED_TEXTURE_FORMATS, GL_COMPRESSED_TEXTURE_FORMATS, glCompressedFormatNames);
}

void limits14(GlInfo& gl)
{
    appendLimits(gl, {GL_LIMIT(GL_MAX_TEXTURE_LOD_BIAS)});
}

void limits15(GlInfo&) {}

void limits20(GlInfo& gl)
{
    appendLimits(gl, {GL_LIMIT(GL_MAX_DRAW_BUFFERS), GL_LIMIT(GL_MAX_VERTEX_ATTRIBS),
                      GL_LIMIT(GL_MAX_TEXTURE_IMAGE_UNITS), GL_LIMIT(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS),
                      GL_LIMIT(GL_MAX_VERTEX_UNIFORM_COMPONENTS), GL_LIMIT(GL_MAX_VARYING_FLOATS),
                      GL_LIMIT(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS), GL_LIMIT(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS),
                      GL_LIMIT(GL_MAX_TEXTURE_COORDS)});
    // The shading language string exists from 2.0 on, which is why it is read here and not with
    // the other strings.
    gl.shadingLanguageVersion = getGlString(GL_SHADING_LANGUAGE_VERSION);
}

void limits21(GlInfo&) {}

void limits30(GlInfo& gl)
{
    appendLimits(gl, {GL_LIMIT(GL_MAJOR_VERSION), GL_LIMIT(GL_MINOR_VERSION), GL_LIMIT(GL_MAX_CLIP_DISTANCES),
                      GL_LIMIT(GL_MAX_ARRAY_TEXTURE_LAYERS), GL_LIMIT(GL_MAX_PROGRAM_TEXEL_OFFSET),
                      GL_LIMIT(GL_MAX_VARYING_COMPONENTS), GL_LIMIT(GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_COMPONENTS),
                      GL_LIMIT(GL_MAX_TRANSFORM_FEEDBACK_INTERLEAVED_COMPONENTS),
                      GL_LIMIT(GL_MAX_TRANSFORM_FEEDBACK_SEPARATE_ATTRIBS), GL_LIMIT(GL_MAX_RENDERBUFFER_SIZE),
                      GL_LIMIT(GL_MAX_COLOR_ATTACHMENTS), GL_LIMIT(GL_MAX_SAMPLES)});
}

void limits31(GlInfo& gl)
{
    appendLimits(gl, {GL_LIMIT(GL_MAX_TEXTURE_BUFFER_SIZE), GL_LIMIT(GL_MAX_RECTANGLE_TEXTURE_SIZE),
                      GL_LIMIT(GL_MAX_VERTEX_UNIFORM_BLOCKS), GL_LIMIT(GL_MAX_FRAGMENT_UNIFORM_BLOCKS),
                      GL_LIMIT(GL_MAX_COMBINED_UNIFORM_BLOCKS), GL_LIMIT(GL_MAX_UNIFORM_BUFFER_BINDINGS),
                      GL_LIMIT(GL_MAX_UNIFORM_BLOCK_SIZE), GL_LIMIT(GL_MAX_COMBINED_VERTEX_UNIFORM_COMPONENTS),
                      GL_LIMIT(GL_MAX_COMBINED_FRAGMENT_UNIFORM_COMPONENTS)});
}

// The first step to use the 64-bit getter. GL_MAX_SERVER_WAIT_TIMEOUT is in nanoseconds, so
// anything above about 2.1 seconds would not fit a GLint.
void limits32(GlInfo& gl)
{
    appendLimits64(gl, {GL_LIMIT(GL_MAX_GEOMETRY_TEXTURE_IMAGE_UNITS), GL_LIMIT(GL_MAX_GEOMETRY_UNIFORM_COMPONENTS),
                        GL_LIMIT(GL_MAX_GEOMETRY_OUTPUT_VERTICES), GL_LIMIT(GL_MAX_GEOMETRY_TOTAL_OUTPUT_COMPONENTS),
                        GL_LIMIT(GL_MAX_VERTEX_OUTPUT_COMPONENTS), GL_LIMIT(GL_MAX_GEOMETRY_INPUT_COMPONENTS),
                        GL_LIMIT(GL_MAX_GEOMETRY_OUTPUT_COMPONENTS), GL_LIMIT(GL_MAX_FRAGMENT_INPUT_COMPONENTS),
                        GL_LIMIT(GL_MAX_SERVER_WAIT_TIMEOUT), GL_LIMIT(GL_MAX_SAMPLE_MASK_WORDS),
                        GL_LIMIT(GL_MAX_COLOR_TEXTURE_SAMPLES), GL_LIMIT(GL_MAX_DEPTH_TEXTURE_SAMPLES),
                        GL_LIMIT(GL_MAX_INTEGER_SAMPLES)});
    // The compatibility limits once more, read with the 64-bit getter.
    appendLimits64(gl, {GL_LIMIT(GL_MAX_LIST_NESTING), GL_LIMIT(GL_MAX_EVAL_ORDER), GL_LIMIT(GL_MAX_LIGHTS),
                        GL_LIMIT(GL_MAX_CLIP_PLANES), GL_LIMIT(GL_MAX_PIXEL_MAP_TABLE),
                        GL_LIMIT(GL_MAX_ATTRIB_STACK_DEPTH), GL_LIMIT(GL_MAX_MODELVIEW_STACK_DEPTH),
                        GL_LIMIT(GL_MAX_NAME_STACK_DEPTH), GL_LIMIT(GL_MAX_PROJECTION_STACK_DEPTH),
                        GL_LIMIT(GL_MAX_TEXTURE_STACK_DEPTH), GL_LIMIT(GL_MAX_CLIENT_ATTRIB_STACK_DEPTH),
                        GL_LIMIT(GL_MAX_TEXTURE_UNITS), GL_LIMIT(GL_MAX_TEXTURE_COORDS)});
}

void limits33(GlInfo& gl)
{
    appendLimits64(gl, {GL_LIMIT(GL_MAX_DUAL_SOURCE_DRAW_BUFFERS)});
}

void limits40(GlInfo& gl)
{
    appendLimits64(
        gl, {GL_LIMIT(GL_MAX_PROGRAM_TEXTURE_GATHER_OFFSET), GL_LIMIT(GL_MAX_GEOMETRY_SHADER_INVOCATIONS),
             GL_LIMIT(GL_MAX_FRAGMENT_INTERPOLATION_OFFSET), GL_LIMIT(GL_MAX_VERTEX_STREAMS),
             GL_LIMIT(GL_MAX_SUBROUTINES), GL_LIMIT(GL_MAX_SUBROUTINE_UNIFORM_LOCATIONS),
             GL_LIMIT(GL_MAX_PATCH_VERTICES), GL_LIMIT(GL_MAX_TESS_GEN_LEVEL),
             GL_LIMIT(GL_MAX_TESS_CONTROL_UNIFORM_COMPONENTS), GL_LIMIT(GL_MAX_TESS_EVALUATION_UNIFORM_COMPONENTS),
             GL_LIMIT(GL_MAX_TESS_CONTROL_TEXTURE_IMAGE_UNITS), GL_LIMIT(GL_MAX_TESS_EVALUATION_TEXTURE_IMAGE_UNITS),
             GL_LIMIT(GL_MAX_TESS_CONTROL_OUTPUT_COMPONENTS), GL_LIMIT(GL_MAX_TESS_PATCH_COMPONENTS),
             GL_LIMIT(GL_MAX_TESS_CONTROL_TOTAL_OUTPUT_COMPONENTS), GL_LIMIT(GL_MAX_TESS_EVALUATION_OUTPUT_COMPONENTS),
             GL_LIMIT(GL_MAX_TESS_CONTROL_UNIFORM_BLOCKS), GL_LIMIT(GL_MAX_TESS_EVALUATION_UNIFORM_BLOCKS),
             GL_LIMIT(GL_MAX_TESS_CONTROL_INPUT_COMPONENTS), GL_LIMIT(GL_MAX_TESS_EVALUATION_INPUT_COMPONENTS),
             GL_LIMIT(GL_MAX_COMBINED_TESS_CONTROL_UNIFORM_COMPONENTS),
             GL_LIMIT(GL_MAX_COMBINED_TESS_EVALUATION_UNIFORM_COMPONENTS),
             GL_LIMIT(GL_MAX_TRANSFORM_FEEDBACK_BUFFERS), GL_LIMIT(GL_MAX_VERTEX_STREAMS)});
}

void limits41(GlInfo& gl)
{
    appendLimits64(gl, {GL_LIMIT(GL_MAX_VERTEX_UNIFORM_VECTORS), GL_LIMIT(GL_MAX_VARYING_VECTORS),
                        GL_LIMIT(GL_MAX_FRAGMENT_UNIFORM_VECTORS), GL_LIMIT(GL_MAX_VIEWPORTS)});
    gl.shaderCompiler = getGlInteger(GL_SHADER_COMPILER) != 0;
    // The read type and format depend on the framebuffer that is bound, here the default one of
    // the row's window. They are single enums, so they are translated directly, without a length
    // query.
    gl.colorReadType = enumToString(glPixelTypeNames, getGlInteger(GL_IMPLEMENTATION_COLOR_READ_TYPE));
    gl.colorReadFormat = enumToString(glPixelFormatNames, getGlInteger(GL_IMPLEMENTATION_COLOR_READ_FORMAT));
    // Drivers may offer no binary formats at all; the list is then empty.
    gl.programBinaryFormats =
        getGlEnumNames(GL_NUM_PROGRAM_BINARY_FORMATS, GL_PROGRAM_BINARY_FORMATS, glBinaryFormatNames);
    gl.shaderBinaryFormats = getGlEnumNames(GL_NUM_SHADER_BINARY_FORMATS, GL_SHADER_BINARY_FORMATS, glBinaryFormatNames);
}

void limits42(GlInfo& gl)
{
    appendLimits64(
        gl, {GL_LIMIT(GL_MAX_VERTEX_ATOMIC_COUNTER_BUFFERS), GL_LIMIT(GL_MAX_TESS_CONTROL_ATOMIC_COUNTER_BUFFERS),
             GL_LIMIT(GL_MAX_TESS_EVALUATION_ATOMIC_COUNTER_BUFFERS), GL_LIMIT(GL_MAX_GEOMETRY_ATOMIC_COUNTER_BUFFERS),
             GL_LIMIT(GL_MAX_FRAGMENT_ATOMIC_COUNTER_BUFFERS), GL_LIMIT(GL_MAX_COMBINED_ATOMIC_COUNTER_BUFFERS),
             GL_LIMIT(GL_MAX_VERTEX_ATOMIC_COUNTERS), GL_LIMIT(GL_MAX_TESS_CONTROL_ATOMIC_COUNTERS),
             GL_LIMIT(GL_MAX_TESS_EVALUATION_ATOMIC_COUNTERS), GL_LIMIT(GL_MAX_GEOMETRY_ATOMIC_COUNTERS),
             GL_LIMIT(GL_MAX_FRAGMENT_ATOMIC_COUNTERS), GL_LIMIT(GL_MAX_COMBINED_ATOMIC_COUNTERS),
             GL_LIMIT(GL_MAX_ATOMIC_COUNTER_BUFFER_SIZE), GL_LIMIT(GL_MAX_ATOMIC_COUNTER_BUFFER_BINDINGS),
             GL_LIMIT(GL_MAX_IMAGE_UNITS), GL_LIMIT(GL_MAX_COMBINED_IMAGE_UNITS_AND_FRAGMENT_OUTPUTS),
             GL_LIMIT(GL_MAX_IMAGE_SAMPLES), GL_LIMIT(GL_MAX_VERTEX_IMAGE_UNIFORMS),
             GL_LIMIT(GL_MAX_TESS_CONTROL_IMAGE_UNIFORMS), GL_LIMIT(GL_MAX_TESS_EVALUATION_IMAGE_UNIFORMS),
             GL_LIMIT(GL_MAX_GEOMETRY_IMAGE_UNIFORMS), GL_LIMIT(GL_MAX_FRAGMENT_IMAGE_UNIFORMS),
             GL_LIMIT(GL_MAX_COMBINED_IMAGE_UNIFORMS)});
}

// GL_MAX_ELEMENT_INDEX can be 4294967295, which is beyond a GLint's 2147483647 and needs the
// 64-bit getter.
void limits43(GlInfo& gl)
{
    appendLimits64(
        gl, {GL_LIMIT(GL_MAX_ELEMENT_INDEX), GL_LIMIT(GL_MAX_COMPUTE_UNIFORM_BLOCKS),
             GL_LIMIT(GL_MAX_COMPUTE_TEXTURE_IMAGE_UNITS), GL_LIMIT(GL_MAX_COMPUTE_IMAGE_UNIFORMS),
             GL_LIMIT(GL_MAX_COMPUTE_SHARED_MEMORY_SIZE), GL_LIMIT(GL_MAX_COMPUTE_UNIFORM_COMPONENTS),
             GL_LIMIT(GL_MAX_COMPUTE_ATOMIC_COUNTER_BUFFERS), GL_LIMIT(GL_MAX_COMPUTE_ATOMIC_COUNTERS),
             GL_LIMIT(GL_MAX_COMBINED_COMPUTE_UNIFORM_COMPONENTS), GL_LIMIT(GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS),
             GL_LIMIT(GL_MAX_DEBUG_MESSAGE_LENGTH), GL_LIMIT(GL_MAX_DEBUG_LOGGED_MESSAGES),
             GL_LIMIT(GL_MAX_DEBUG_GROUP_STACK_DEPTH), GL_LIMIT(GL_MAX_LABEL_LENGTH),
             GL_LIMIT(GL_MAX_UNIFORM_LOCATIONS), GL_LIMIT(GL_MAX_FRAMEBUFFER_WIDTH),
             GL_LIMIT(GL_MAX_FRAMEBUFFER_HEIGHT), GL_LIMIT(GL_MAX_FRAMEBUFFER_LAYERS),
             GL_LIMIT(GL_MAX_FRAMEBUFFER_SAMPLES), GL_LIMIT(GL_MAX_VERTEX_SHADER_STORAGE_BLOCKS),
             GL_LIMIT(GL_MAX_GEOMETRY_SHADER_STORAGE_BLOCKS), GL_LIMIT(GL_MAX_TESS_CONTROL_SHADER_STORAGE_BLOCKS),
             GL_LIMIT(GL_MAX_TESS_EVALUATION_SHADER_STORAGE_BLOCKS), GL_LIMIT(GL_MAX_FRAGMENT_SHADER_STORAGE_BLOCKS),
             GL_LIMIT(GL_MAX_COMPUTE_SHADER_STORAGE_BLOCKS), GL_LIMIT(GL_MAX_COMBINED_SHADER_STORAGE_BLOCKS),
             GL_LIMIT(GL_MAX_SHADER_STORAGE_BUFFER_BINDINGS), GL_LIMIT(GL_MAX_SHADER_STORAGE_BLOCK_SIZE),
             GL_LIMIT(GL_MAX_COMBINED_SHADER_OUTPUT_RESOURCES), GL_LIMIT(GL_MAX_VERTEX_ATTRIB_RELATIVE_OFFSET),
             GL_LIMIT(GL_MAX_VERTEX_ATTRIB_BINDINGS)});
    // The work group limits are indexed by dimension, 0 to 2 for x, y and z, and the indexed
    // getter returns one of them per call.
    for (GLuint i = 0; i < 3; ++i) {
        glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, i, &gl.maxComputeWorkGroupCount[i]);
        glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_SIZE, i, &gl.maxComputeWorkGroupSize[i]);
    }
}

void limits44(GlInfo& gl)
{
    appendLimits64(gl, {GL_LIMIT(GL_MAX_VERTEX_ATTRIB_STRIDE)});
}
#undef GL_LIMIT

// Ties a version to open a context for to the step that reads what this version introduced.
struct DesktopVersionRow {
    int major;
    int minor;
    void (*step)(GlInfo&);
};

// Ascending; each step appends what its version added.
const DesktopVersionRow kDesktopVersions[] = {
    {1, 0, limits10}, {1, 1, limits11}, {1, 2, limits12}, {1, 3, limits13}, {1, 4, limits14}, {1, 5, limits15},
    {2, 0, limits20}, {2, 1, limits21}, {3, 0, limits30}, {3, 1, limits31}, {3, 2, limits32}, {3, 3, limits33},
    {4, 0, limits40}, {4, 1, limits41}, {4, 2, limits42}, {4, 3, limits43}, {4, 4, limits44},
};
// Derived from the table, so a row added at the end becomes the first one tried, with no other
// change to the walk.
constexpr int kDesktopVersionCount = sizeof kDesktopVersions / sizeof kDesktopVersions[0];

// Owns the window and the context of one row for as long as the row is being read. The constructor
// does not make the context current; that is left to makeCurrent, whose failure the walk handles
// without an exception.
class GlfwRow : public GlRowContext {
public:
    GlfwRow(int major, int minor)
    {
        // The format is set before create so that the window is made with it.
        window_.setFormat(GraphicsFormat(8, 8, 8, 0, 24, 0, 0, true));
        window_.create(256, 256, "glinfocollector", false, {tfw::ApiDefinition(tfw::ApiDefinition::GL, major, minor)},
                       "desktop", true);
        // The context is built on the window's handle, so the window has to exist first.
        context_ = std::make_unique<GLFWGraphicsContext>(window_.handle(), false);
    }
    ~GlfwRow() override
    {
        // Detaches the context from the thread before it is destroyed, so that the next row starts
        // with nothing current.
        if (context_) context_->detachThread();
        context_.reset();  // the context object before its window
    }

    bool makeCurrent() override { return context_->makeCurrent(); }

private:
    // Declared before context_, so that the context is also destroyed first if members are torn
    // down without the destructor body.
    GLFWGraphicsWindow window_;
    std::unique_ptr<GLFWGraphicsContext> context_;
};

// libepoxy resolves GLX entry points with glXGetProcAddress, whose answers do not depend on the
// context, so nothing resolved for this collector's contexts has to be dropped.
void resetGlEntryPoints() {}

}  // namespace

// Needs no window or context: it loads the library and looks up one symbol. A missing library and
// a library without the symbol both give false.
bool glEntryPointAvailable(const char* library)
{
    os::DynamicLibrary gl;
    // Kept mapped: the window system and libepoxy load the same library.
    if (!gl.open(library, os::DynamicLibrary::kKeepLoaded)) return false;
    return gl.symbol("glGetString") != nullptr;
}

std::unique_ptr<GlRowContext> openGlfwRow(int major, int minor)
{
    return std::make_unique<GlfwRow>(major, minor);
}

// Rows are tried one at a time, and a row's context is destroyed before the next is opened. The
// opener must return a context or throw, since its result is dereferenced without a null check.
// Exceptions not derived from std::exception leave the function.
void walkDesktopGlVersions(GlInfo& gl, bool& hasGl, const GlRowOpener& open)
{
    for (int row = kDesktopVersionCount - 1; row >= 0 && !hasGl; --row) {
        const DesktopVersionRow& version = kDesktopVersions[row];
        try {
            const std::unique_ptr<GlRowContext> context = open(version.major, version.minor);
            if (!context->makeCurrent()) {
                // Without a current context every query would answer nothing.
                logf(kWarning, "OpenGL %s.%s context could not be made current", version.major, version.minor);
                continue;
            }
            // Working on a copy keeps a row that throws halfway from leaving its partial limits in
            // gl, where the next row would append to them.
            GlInfo record = gl;
            collectGlStrings(record);
            // Runs the steps from 1.0 up to this row. The 3.3 row has index 11, so steps 0 to 11
            // run and nothing from 4.0 on is queried, even if the driver gave a newer context.
            for (int step = 0; step <= row; ++step) kDesktopVersions[step].step(record);
            gl = std::move(record);
            // Set last, after the record is in place; it also ends the walk through the loop
            // condition.
            hasGl = true;
        } catch (const std::exception&) {
            // The window system has logged why; the next lower version may still open.
        }
    }
}

void collectDesktopGlInfo(GlInfo& gl, bool& hasGl)
{
    // Without the library no window is opened, and gl and hasGl keep the values they came with.
    if (!glEntryPointAvailable(kGlLibrary)) return;
    walkDesktopGlVersions(gl, hasGl, openGlfwRow);
    resetGlEntryPoints();
}

void collectGlInfo(SystemInfo& info)
{
    collectDesktopGlInfo(info.gl, info.hasGl);
}

// Adds nothing to the record.
void collectPlatformInfo(SystemInfo&) {}

}  // namespace sysinf
