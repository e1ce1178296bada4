/*
 * Table-driven checks of the flag lists that syncFlags builds for a platform and an API level. A
 * helper fills a config and a system info from each case, and the result is compared with the
 * whole expected list, so both the order and the absence of extra flags are tested. The cases sit
 * on both sides of each required level.
 */
#include <gtest/gtest.h>

#include "config/application_config.h"
#include "sysinf/system_info.h"

using namespace bsvc;

namespace {

using Flags = std::vector<std::string>;

// These lists repeat the extensions required in sync_flags.cpp and must change together with them.
const Flags kGl33 = {"GL_ARB_texture_storage", "GL_ARB_shading_language_420pack"};
const Flags kGl42 = {"GL_ARB_shader_storage_buffer_object", "GL_ARB_explicit_uniform_location",
                     "GL_ARB_compute_shader"};
const Flags kAep = {"KHR_texture_compression_astc_ldr", "EXT_draw_buffers_indexed", "EXT_tessellation_shader",
                    "EXT_texture_cube_map_array", "EXT_geometry_shader", "EXT_gpu_shader5", "EXT_shader_io_blocks"};

// Takes the first list by value, so the shared constants are not modified.
Flags join(Flags a, const Flags& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Case {
    const char* name;
    const char* platform;
    int major;
    int minor;
    Flags extensions;
    Flags expected;
};

// Writes the same version and extensions to the OpenGL and OpenGL ES records, so one case layout
// serves desktop and mobile platforms; syncFlags picks the record by platform.
Flags flagsFor(const char* platform, int major, int minor, const Flags& extensions)
{
    ApplicationConfig config;
    config.platform = platform;
    sysinf::SystemInfo info;
    for (sysinf::GlInfo* gl : {&info.gl, &info.gles}) {
        gl->majorVersion = major;
        gl->minorVersion = minor;
        gl->extensions = extensions;
    }
    return config.syncFlags(info);
}

}  // namespace

TEST(SyncFlags, DesktopPlatformsByOpenGlLevel)
{
    // The es3 flags are part of this list because a higher level includes the lower ones.
    const Flags es31 = {"common_dxt1", "common_etc1", "es31", "es31_dxt1", "es31_aep", "es31_aep_dxt5",
                        "es3", "es3_dxt1", "es3_dxt5"};
    const Flags es3 = {"common_dxt1", "common_etc1", "es3", "es3_dxt1", "es3_dxt5"};
    const Flags es2 = {"common_dxt1", "common_etc1", "es2", "es2_dxt1"};
    // At exactly the required version one missing extension drops the result a level: 4.2 without
    // GL_ARB_compute_shader gives es3, and 3.3 with only GL_ARB_texture_storage gives es2. A
    // version above the level needs no extensions, as 4.3 shows, while 3.2 stays at es2 even with
    // both 3.3 extensions.
    const Case cases[] = {
        {"4.5 with all extensions", "windows", 4, 5, join(kGl42, kGl33), es31},
        {"4.5 without extensions", "windows", 4, 5, {}, es31},
        {"linux like windows", "linux", 4, 5, join(kGl42, kGl33), es31},
        {"macosx like windows", "macosx", 4, 5, {}, es31},
        {"4.2 with the compute extensions", "linux", 4, 2, kGl42, es31},
        {"4.2 without GL_ARB_compute_shader", "linux", 4, 2,
         {"GL_ARB_shader_storage_buffer_object", "GL_ARB_explicit_uniform_location"}, es3},
        {"4.3 without extensions", "linux", 4, 3, {}, es31},
        {"3.3 with its extensions", "linux", 3, 3, kGl33, es3},
        {"3.3 without GL_ARB_shading_language_420pack", "linux", 3, 3, {"GL_ARB_texture_storage"}, es2},
        {"3.2", "linux", 3, 2, kGl33, es2},
        {"no OpenGL", "linux", 0, 0, {}, es2},
    };
    // The case name is printed on failure, since the loop would otherwise not tell which row
    // differs.
    for (const Case& c : cases) EXPECT_EQ(flagsFor(c.platform, c.major, c.minor, c.extensions), c.expected) << c.name;
}

TEST(SyncFlags, MobilePlatformsByOpenGlEsLevel)
{
    // ES 3.1 reaches the es31_aep flags on android only with the whole kAep list, but ES 3.2
    // reaches them with no extensions. The apple rows never contain them.
    const Case cases[] = {
        {"apple ES 3.1", "apple", 3, 1, {},
         {"mobile", "common_pvrtc4", "common_etc1", "es31", "es31_etc2", "es3", "es3_etc2"}},
        {"apple ES 3.0", "apple", 3, 0, {}, {"mobile", "common_pvrtc4", "common_etc1", "es3", "es3_etc2"}},
        {"apple ES 2.0", "apple", 2, 0, {}, {"mobile", "common_pvrtc4", "common_etc1", "es2", "es2_pvrtc4"}},
        {"android ES 3.1 AEP", "android", 3, 1, kAep,
         {"mobile", "common_etc1", "es31_aep", "es31_aep_astc", "es31", "es31_etc2", "es3", "es3_etc2"}},
        {"android ES 3.1", "android", 3, 1, {}, {"mobile", "common_etc1", "es31", "es31_etc2", "es3", "es3_etc2"}},
        {"android ES 3.2", "android", 3, 2, {},
         {"mobile", "common_etc1", "es31_aep", "es31_aep_astc", "es31", "es31_etc2", "es3", "es3_etc2"}},
        {"android ES 2.0", "android", 2, 0, {}, {"mobile", "common_etc1", "es2", "es2_etc1"}},
    };
    for (const Case& c : cases) EXPECT_EQ(flagsFor(c.platform, c.major, c.minor, c.extensions), c.expected) << c.name;
}

// The version is high enough for every desktop level, so the empty result comes from the platform
// name alone. "Windows" shows that the match is case-sensitive.
TEST(SyncFlags, UnknownPlatformGetsNone)
{
    EXPECT_TRUE(flagsFor("haiku", 4, 5, {}).empty());
    EXPECT_TRUE(flagsFor("Windows", 4, 5, {}).empty());
    EXPECT_TRUE(flagsFor("", 4, 5, {}).empty());
}
