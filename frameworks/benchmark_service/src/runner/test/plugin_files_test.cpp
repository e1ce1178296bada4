/*
 * Checks which library names are accepted, how their paths are built and which symbols the built
 * fixture plug-ins export. The fixture macros come from the build, so a build that names its
 * plug-ins differently from pluginLibraryPath fails here.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lx/testing/dynamic_symbols.h"
#include "runner/plugin_files.h"

using namespace bsvc;

namespace {

TEST(PluginFiles, OnlyPlainLibraryNamesAreAccepted)
{
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {
        {"cl_swell", true}, {"Lib_9", true},   {"", false},      {"../cl_swell", false}, {"sub/cl_swell", false},
        {"/tmp/x", false},  {"x.so", false},   {"a b", false},   {"cu-flow", false},     {"caf\xc3\xa9", false},
        {"..", false},      {"x\n", false},
    };
    // The quotes in the message make empty names and trailing line breaks visible.
    for (const auto& c : cases) EXPECT_EQ(isPlainLibraryName(c.name), c.plain) << '"' << c.name << '"';
}

TEST(PluginFiles, FileNameCarriesTheDebugMarker)
{
    EXPECT_EQ(pluginLibraryPath("/opt/calcuvia/plugins", "cl_swell", false), "/opt/calcuvia/plugins/cl_swell.so");
    EXPECT_EQ(pluginLibraryPath("/opt/calcuvia/plugins", "cl_swell", true), "/opt/calcuvia/plugins/cl_swell_d.so");
    // The build names its plug-ins the way this configuration's program looks for them.
    EXPECT_EQ(pluginLibraryPath(FIXTURE_PLUGIN_DIR, "runner_fixture"), FIXTURE_PLUGIN_FILE);
}

TEST(PluginFiles, FixturePluginsExportOnlyTheirFactory)
{
    // Compares the whole set of exports, so one additional visible symbol fails, just like a
    // missing factory.
    EXPECT_EQ(lx::testing::dynamicExports(FIXTURE_PLUGIN_FILE), std::set<std::string>{"create_test_runner_fixture"});
    EXPECT_EQ(lx::testing::dynamicExports(FIXTURE_HELPER_FILE), std::set<std::string>{"create_test_null_fixture"});
}

}  // namespace
