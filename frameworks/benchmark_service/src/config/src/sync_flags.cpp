/*
 * Turns the platform name and the reported OpenGL or OpenGL ES level into an ordered list of data
 * file flags. The machine's API levels are wrapped as ApiDefinition values and compared with fixed
 * required levels; each level that is met appends its flags. Desktop platforms are judged by
 * OpenGL, apple and android by OpenGL ES.
 */
#include <initializer_list>

#include "config/application_config.h"
#include "lx/log.h"
#include "sysinf/system_info.h"
#include "tfw/api_definition.h"

namespace bsvc {

namespace {

using tfw::ApiDefinition;

ApiDefinition offered(ApiDefinition::Type type, const sysinf::GlInfo& info)
{
    return ApiDefinition(type, info.majorVersion, info.minorVersion, info.extensions);
}

// The required levels are function-local statics, built on first use and then shared, so the
// returned references stay valid for later calls.
const ApiDefinition& gl33()
{
    static const ApiDefinition level(ApiDefinition::GL, 3, 3,
                                     {"GL_ARB_texture_storage", "GL_ARB_shading_language_420pack"});
    return level;
}

// The extensions matter at exactly this version: 4.2 without GL_ARB_compute_shader fails, while
// 4.3 passes with an empty extension list.
const ApiDefinition& gl42()
{
    static const ApiDefinition level(
        ApiDefinition::GL, 4, 2,
        {"GL_ARB_shader_storage_buffer_object", "GL_ARB_explicit_uniform_location", "GL_ARB_compute_shader"});
    return level;
}

const ApiDefinition& es30()
{
    static const ApiDefinition level(ApiDefinition::ES, 3, 0);
    return level;
}

const ApiDefinition& es31()
{
    static const ApiDefinition level(ApiDefinition::ES, 3, 1);
    return level;
}

// Same version as es31 but with required extensions, so a plain ES 3.1 device meets es31 and not
// this level.
const ApiDefinition& es31aep()
{
    static const ApiDefinition level(
        ApiDefinition::ES, 3, 1,
        {"KHR_texture_compression_astc_ldr", "EXT_draw_buffers_indexed", "EXT_tessellation_shader",
         "EXT_texture_cube_map_array", "EXT_geometry_shader", "EXT_gpu_shader5", "EXT_shader_io_blocks"});
    return level;
}

void add(std::vector<std::string>& flags, std::initializer_list<const char*> more)
{
    flags.insert(flags.end(), more.begin(), more.end());
}

}  // namespace

// Flags are appended from the highest level down, after the common ones, and callers receive them
// in that order.
std::vector<std::string> ApplicationConfig::syncFlags(const sysinf::SystemInfo& systemInfo) const
{
    const ApiDefinition gl = offered(ApiDefinition::GL, systemInfo.gl);
    const ApiDefinition es = offered(ApiDefinition::ES, systemInfo.gles);
    std::vector<std::string> flags;
    if (platform == "apple") {
        add(flags, {"mobile", "common_pvrtc4", "common_etc1"});
        // The level checks are separate ifs, so levels add up: ES 3.1 gets the es31 flags and the
        // es3 flags. The es2 flags are the fallback when even ES 3.0 is missing.
        if (es.satisfies(es31())) add(flags, {"es31", "es31_etc2"});
        if (es.satisfies(es30())) add(flags, {"es3", "es3_etc2"});
        else add(flags, {"es2", "es2_pvrtc4"});
    } else if (platform == "android") {
        add(flags, {"mobile", "common_etc1"});
        if (es.satisfies(es31aep())) add(flags, {"es31_aep", "es31_aep_astc"});
        if (es.satisfies(es31())) add(flags, {"es31", "es31_etc2"});
        if (es.satisfies(es30())) add(flags, {"es3", "es3_etc2"});
        else add(flags, {"es2", "es2_etc1"});
    } else if (platform == "macosx" || platform == "linux" || platform == "windows") {
        add(flags, {"common_dxt1", "common_etc1"});
        // On the desktop one OpenGL level grants both the es31 and the es31_aep flags. OpenGL 4.2
        // without the compute extensions skips this line but still gets the es3 flags below.
        if (gl.satisfies(gl42())) add(flags, {"es31", "es31_dxt1", "es31_aep", "es31_aep_dxt5"});
        if (gl.satisfies(gl33())) add(flags, {"es3", "es3_dxt1", "es3_dxt5"});
        else add(flags, {"es2", "es2_dxt1"});
    } else {
        // The comparison is case-sensitive, so "Windows" ends up here too and the list stays
        // empty.
        lx::log::Logger::log(lx::log::kFatal, "Sync flags cannot be generated.");
    }
    return flags;
}

}  // namespace bsvc
