#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>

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
    for (const auto& c : cases) EXPECT_EQ(isPlainLibraryName(c.name), c.plain) << '"' << c.name << '"';
}

TEST(PluginFiles, FileNameCarriesTheDebugMarker)
{
    EXPECT_EQ(pluginLibraryPath("/opt/calcuvia/plugins", "cl_swell", false), "/opt/calcuvia/plugins/cl_swell.so");
    EXPECT_EQ(pluginLibraryPath("/opt/calcuvia/plugins", "cl_swell", true), "/opt/calcuvia/plugins/cl_swell_d.so");
    // The build names its plug-ins the way this configuration's program looks for them.
    EXPECT_EQ(pluginLibraryPath(FIXTURE_PLUGIN_DIR, "runner_fixture"), FIXTURE_PLUGIN_FILE);
}

// Names of the defined dynamic symbols of a shared library.
std::set<std::string> dynamicExports(const std::string& file)
{
    std::set<std::string> names;
    const std::string command = "nm -D --defined-only '" + file + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe) return names;
    char line[1024];
    while (fgets(line, sizeof line, pipe.get())) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name) names.insert(name);
    }
    return names;
}

TEST(PluginFiles, FixturePluginsExportOnlyTheirFactory)
{
    EXPECT_EQ(dynamicExports(FIXTURE_PLUGIN_FILE), std::set<std::string>{"create_test_runner_fixture"});
    EXPECT_EQ(dynamicExports(FIXTURE_HELPER_FILE), std::set<std::string>{"create_test_null_fixture"});
}

}  // namespace
