/*
 * Checks the list of GLFW hints that glfwWindowRequest builds from a graphics format, a list of
 * API definitions and a profile string. The tests open no window and make no GLFW call themselves;
 * they only compare pairs of numbers. The first test compares a whole list, order included. The
 * others turn the list into a map and look up single hints, which also lets them check that a hint
 * is absent.
 */
#include <gtest/gtest.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <map>

#include "graphics/glfw_window_hints.h"

namespace {

using tfw::ApiDefinition;
using Hints = std::vector<std::pair<int, int>>;

// Drops the order so that a hint can be looked up by its key. If a key occurred twice, std::map
// would keep the first value and hide the second, so only the ordered comparison in
// DefaultFormatInOrder can notice a duplicate.
std::map<int, int> asMap(const Hints& hints)
{
    return std::map<int, int>(hints.begin(), hints.end());
}

}  // namespace

TEST(GlfwWindowHints, DefaultFormatInOrder)
{
    const GlfwWindowRequest r = glfwWindowRequest(GraphicsFormat(), {ApiDefinition(ApiDefinition::GL, 4, 3)},
                                                  "desktop_core", true, false);
    EXPECT_TRUE(r.desktop);
    EXPECT_TRUE(r.coreProfile);
    // Alpha, stencil and samples are -1 in the default format: no hint for them.
    const Hints expected = {
        {GLFW_CONTEXT_VERSION_MAJOR, 4}, {GLFW_CONTEXT_VERSION_MINOR, 3},
        {GLFW_RED_BITS, 5},              {GLFW_GREEN_BITS, 6},
        {GLFW_BLUE_BITS, 5},             {GLFW_DEPTH_BITS, 16},
        {GLFW_VISIBLE, GLFW_FALSE},      {GLFW_CLIENT_API, GLFW_OPENGL_API},
        {GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE}, {GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE},
        {GLFW_RESIZABLE, GLFW_FALSE},
    };
    // Comparing vectors checks count, order and values together, so a moved hint fails here even
    // when the map-based tests would pass.
    EXPECT_EQ(r.hints, expected);
}

TEST(GlfwWindowHints, ProfileAndVersionRules)
{
    // Holds two GL and two ES definitions with a CL one between them. A desktop profile must give
    // 4.5, the last GL entry, and an empty profile 3.1, the last ES entry, although a GL entry
    // follows it.
    const std::vector<ApiDefinition> mixed = {ApiDefinition(ApiDefinition::ES, 2, 0), ApiDefinition(ApiDefinition::GL, 3, 1),
                                              ApiDefinition(ApiDefinition::CL, 1, 2), ApiDefinition(ApiDefinition::ES, 3, 1),
                                              ApiDefinition(ApiDefinition::GL, 4, 5)};
    struct Case {
        const char* what;
        std::vector<ApiDefinition> versions;
        std::string profile;
        int api, major, minor;
        int profileHint;  // 0: none
        bool forwardCompat;
    } cases[] = {
        {"core 4.3", {ApiDefinition(ApiDefinition::GL, 4, 3)}, "desktop_core", GLFW_OPENGL_API, 4, 3, GLFW_OPENGL_CORE_PROFILE, true},
        {"core 3.2", {ApiDefinition(ApiDefinition::GL, 3, 2)}, "desktop_core", GLFW_OPENGL_API, 3, 2, GLFW_OPENGL_CORE_PROFILE, true},
        {"core 3.1: no profile", {ApiDefinition(ApiDefinition::GL, 3, 1)}, "desktop_core", GLFW_OPENGL_API, 3, 1, 0, false},
        {"desktop 3.3: compat", {ApiDefinition(ApiDefinition::GL, 3, 3)}, "desktop", GLFW_OPENGL_API, 3, 3, GLFW_OPENGL_COMPAT_PROFILE, false},
        {"desktop 2.1: no profile", {ApiDefinition(ApiDefinition::GL, 2, 1)}, "desktop", GLFW_OPENGL_API, 2, 1, 0, false},
        {"\"desktop\" anywhere", {ApiDefinition(ApiDefinition::GL, 4, 0)}, "my_desktop_core", GLFW_OPENGL_API, 4, 0, GLFW_OPENGL_COMPAT_PROFILE, false},
        {"last GL wins", mixed, "desktop", GLFW_OPENGL_API, 4, 5, GLFW_OPENGL_COMPAT_PROFILE, false},
        {"empty profile: ES, last ES wins", mixed, "", GLFW_OPENGL_ES_API, 3, 1, 0, false},
        {"ES ignores GL definitions", {ApiDefinition(ApiDefinition::GL, 4, 5)}, "es", GLFW_OPENGL_ES_API, 0, 0, 0, false},
        {"no definitions: 0.0", {}, "desktop", GLFW_OPENGL_API, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        const GlfwWindowRequest r = glfwWindowRequest(GraphicsFormat(), c.versions, c.profile, false, false);
        const auto hints = asMap(r.hints);
        EXPECT_EQ(hints.at(GLFW_CLIENT_API), c.api) << c.what;
        EXPECT_EQ(hints.at(GLFW_CONTEXT_VERSION_MAJOR), c.major) << c.what;
        EXPECT_EQ(hints.at(GLFW_CONTEXT_VERSION_MINOR), c.minor) << c.what;
        if (c.profileHint) {
            EXPECT_EQ(hints.count(GLFW_OPENGL_PROFILE), 1u) << c.what;
            // EXPECT_EQ does not stop the test, so without this guard a missing profile hint would
            // go on to at(), which throws and skips the remaining cases.
            if (hints.count(GLFW_OPENGL_PROFILE)) {
                EXPECT_EQ(hints.at(GLFW_OPENGL_PROFILE), c.profileHint) << c.what;
            }
        } else {
            EXPECT_EQ(hints.count(GLFW_OPENGL_PROFILE), 0u) << c.what;
        }
        EXPECT_EQ(hints.count(GLFW_OPENGL_FORWARD_COMPAT), c.forwardCompat ? 1u : 0u) << c.what;
        // The fourth argument is false in this loop; DefaultFormatInOrder passes true and expects
        // GLFW_VISIBLE to be false.
        EXPECT_EQ(hints.count(GLFW_VISIBLE), 0u) << c.what;
        EXPECT_EQ(hints.at(GLFW_RESIZABLE), GLFW_FALSE) << c.what;
    }
}

TEST(GlfwWindowHints, SizesOnlyWhenZeroOrMore)
{
    // Zero and -1 differ: the zeros for alpha, stencil and samples must arrive as hints with value
    // 0, whereas the format of -1 values below must leave the size hints out.
    const GlfwWindowRequest r = glfwWindowRequest(GraphicsFormat(8, 8, 8, 0, 24, 0, 0, true),
                                                  {ApiDefinition(ApiDefinition::ES, 3, 0)}, "", false, true);
    const auto hints = asMap(r.hints);
    for (int hint : {GLFW_RED_BITS, GLFW_GREEN_BITS, GLFW_BLUE_BITS}) EXPECT_EQ(hints.at(hint), 8);
    EXPECT_EQ(hints.at(GLFW_ALPHA_BITS), 0);
    EXPECT_EQ(hints.at(GLFW_DEPTH_BITS), 24);
    EXPECT_EQ(hints.at(GLFW_STENCIL_BITS), 0);
    EXPECT_EQ(hints.at(GLFW_SAMPLES), 0);
    EXPECT_EQ(hints.at(GLFW_OPENGL_DEBUG_CONTEXT), GLFW_TRUE);

    const auto none = asMap(glfwWindowRequest(GraphicsFormat(-1, -1, -1, -1, -1, -1, -1, false), {}, "desktop", false, false).hints);
    for (int hint : {GLFW_RED_BITS, GLFW_GREEN_BITS, GLFW_BLUE_BITS, GLFW_ALPHA_BITS, GLFW_DEPTH_BITS, GLFW_STENCIL_BITS,
                     GLFW_SAMPLES, GLFW_OPENGL_DEBUG_CONTEXT})
        EXPECT_EQ(none.count(hint), 0u) << hint;
}
