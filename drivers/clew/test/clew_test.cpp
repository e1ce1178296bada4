/*
 * Checks loading, rejection and level selection with fake OpenCL libraries that export chosen sets
 * of entry points. Nearly all the work happens in child processes, because clew keeps its library,
 * pointers and levels in static storage and freeing does not reset the levels. A child prints what
 * it saw as text, and the parent compares those lines, including the ones clew prints itself.
 * Output order therefore matters as much as the values.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "clew/clew.h"
#include "drivers/testing/child_run.h"
#include "drivers/testing/loader_answers.h"

using drivers_testing::ChildRun;
using drivers_testing::runInChild;
using drivers_testing::runProgram;
using Lines = std::vector<std::string>;

namespace {

std::string fake(const std::string& name) { return drivers_testing::fakeLibraryPath(FAKES_DIR, name); }

using drivers_testing::versionText;

// Puts the whole visible state on one line, so a single string comparison covers all of it.
// versionText receives the version function itself and calls it.
std::string facts()
{
    char text[160];
    std::snprintf(text, sizeof text, "loaded=%d level=%d gl=%d version=%s glversion=%s", clewIsLoaded() ? 1 : 0,
                  clewLevel(), clewGLLevel(), versionText(clewVersion).c_str(), versionText(clewGLVersion).c_str());
    return text;
}

// The "(unset)" start value shows whether clewInit wrote the path: it stays in the output when
// loading fails.
ChildRun loadInChild(const std::string& path)
{
    return runInChild([&] {
        std::string from = "(unset)";
        const int32_t result = clewInit(path.c_str(), &from);
        std::printf("result=%d from=%s %s\n", result, from.c_str(), facts().c_str());
        return 0;
    });
}

// RTLD_NOLOAD yields a handle only if the library is already in the process. That handle adds a
// reference, which dlclose gives back; otherwise asking would itself keep the library mapped.
bool mapped(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

struct LevelCase {
    const char* fake;
    Lines lines;  // after the loaded-from line
    const char* facts;
};

}  // namespace

// The first case has the four acceptance entry points and little else, so it loads with result 0
// but keeps level 4. The case with an incomplete 1.2 group still reaches level 3, since a gap in
// one group does not cap the later ones.
TEST(ClewInit, LevelsFollowTheCompleteGroups)
{
    const LevelCase cases[] = {
        {"fake_cl_acceptance_only", {"[clew] Cannot get any version. "},
         "loaded=1 level=4 gl=4 version=0.0 glversion=0.0"},
        {"fake_cl_10_glsharing",
         {"[clew] Highest available: OpenCL 1.0", "[clew] Highest available GL extensions: 1.0"},
         "loaded=1 level=0 gl=0 version=1.0 glversion=1.0"},
        {"fake_cl_11", {"[clew] Highest available: OpenCL 1.1", "[clew] Cannot get any GL version. "},
         "loaded=1 level=1 gl=4 version=1.1 glversion=0.0"},
        // Each group is judged alone.
        {"fake_cl_12_without_unload_compiler",
         {"[clew] Highest available: OpenCL 1.2", "[clew] Cannot get any GL version. "},
         "loaded=1 level=2 gl=4 version=1.2 glversion=0.0"},
        {"fake_cl_20_with_12_incomplete",
         {"[clew] Highest available: OpenCL 2.0", "[clew] Cannot get any GL version. "},
         "loaded=1 level=3 gl=4 version=2.0 glversion=0.0"},
        {"fake_cl_gltexture_without_3d",
         {"[clew] Highest available: OpenCL 1.0", "[clew] Highest available GL extensions: 1.2"},
         "loaded=1 level=0 gl=2 version=1.0 glversion=1.2"},
        // The GL context query and the EGL group decide nothing.
        {"fake_cl_without_query_and_egl",
         {"[clew] Highest available: OpenCL 2.0", "[clew] Highest available GL extensions: 1.2"},
         "loaded=1 level=3 gl=2 version=2.0 glversion=1.2"},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.fake);
        const std::string path = fake(c.fake);
        const ChildRun run = loadInChild(path);
        ASSERT_EQ(run.exitCode, 0);
        // The path is known only at run time, so the first and last lines are built here around
        // the fixed lines of the case. A successful load without any level gives three lines, the
        // others four.
        Lines expected{"[clew] OpenCL loaded from: " + path};
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back("result=0 from=" + path + " " + c.facts);
        EXPECT_EQ(run.lines(), expected);
    }
}

// Each library lacks one of the four required names, which shows that every one of them is needed
// by itself.
TEST(ClewInit, RejectsLibrariesWithoutAnAcceptanceEntryPointAndUnloadsThem)
{
    for (const char* missing : {"clGetPlatformIDs", "clGetDeviceIDs", "clGetPlatformInfo", "clGetDeviceInfo"}) {
        SCOPED_TRACE(missing);
        const std::string path = fake(std::string("fake_cl_without_") + missing);
        const ChildRun run = runInChild([&] {
            std::string from = "(unset)";
            const int32_t first = clewInit(path.c_str(), &from);
            // Has to be asked between the two calls, so that it tells the state the first
            // rejection left behind.
            const bool unloaded = !mapped(path);
            // The second call must make a full new attempt. If the rejected library still counted
            // as open, it would return 0 and print nothing.
            const int32_t second = clewInit(path.c_str(), &from);
            // no entry point may keep an address of the unloaded library
            const bool forgotten = !clew::clGetPlatformIDs && !clew::clGetDeviceIDs && !clew::clGetPlatformInfo &&
                                   !clew::clGetDeviceInfo && !clew::clCreateContext;
            std::printf("results=%d,%d unloaded=%d forgotten=%d from=%s %s\n", first, second, unloaded ? 1 : 0,
                        forgotten ? 1 : 0, from.c_str(), facts().c_str());
            return 0;
        });
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.lines(), (Lines{"[clew] Could not load OpenCL", "[clew] Could not load OpenCL",
                                      "results=1,1 unloaded=1 forgotten=1 from=(unset) loaded=0 level=4 gl=4 "
                                      "version=0.0 glversion=0.0"}));
    }
}

// The second path would give level 3 if it were opened. Level 1 and the untouched from text show
// that it was ignored.
TEST(ClewInit, LoadedLibraryAnswersAtOnceUntilFreed)
{
    const std::string path = fake("fake_cl_11");
    const std::string other = fake("fake_cl_without_query_and_egl");
    const ChildRun run = runInChild([&] {
        // Freeing before any load is allowed and also returns 0.
        const int32_t freedNothing = clewFree();
        std::printf("free=%d %s\n", freedNothing, facts().c_str());
        clewInit(path.c_str());
        std::string from = "(unset)";
        const int32_t again = clewInit(other.c_str(), &from);
        std::printf("again=%d from=%s %s\n", again, from.c_str(), facts().c_str());
        // Afterwards loaded turns 0 while level remains 1, as the last expected line records.
        const int32_t freed = clewFree();
        std::printf("free=%d %s\n", freed, facts().c_str());
        return 0;
    });
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines(), (Lines{"free=0 loaded=0 level=4 gl=4 version=0.0 glversion=0.0",
                                  "[clew] OpenCL loaded from: " + path,
                                  "[clew] Highest available: OpenCL 1.1",
                                  "[clew] Cannot get any GL version. ",
                                  "again=0 from=(unset) loaded=1 level=1 gl=4 version=1.1 glversion=0.0",
                                  "free=0 loaded=0 level=1 gl=4 version=1.1 glversion=0.0"}));
}

TEST(ClewInit, GivenPathIsTheOnlyCandidate)
{
    // The machine's own libOpenCL.so.1 would load; it must not be tried after a given path.
    const ChildRun run = runProgram(CLEW_PROBE, {std::string(FAKES_DIR) + "/no-such-library.so"});
    // The probe returns 0 whether or not the library loads, so this only shows that it ran to its
    // end; the printed result=1 carries the answer.
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines(), (Lines{"[clew] Could not load OpenCL", "result=1 loaded=0 from=(unset)"}));
}

// Each printed digit is one comparison. The first two match pointers with the addresses dlsym
// gives for the same names, and the last two require null for names this library lacks, so no
// substitute was taken.
TEST(ClewInit, EntryPointsAreTheLibrarysExportsByExactName)
{
    const std::string path = fake("fake_cl_gltexture_without_3d");
    const ChildRun run = runInChild([&] {
        if (clewInit(path.c_str()) != 0) return 1;
        // Reaches the copy clewInit has loaded instead of loading another. The comparison must be
        // made in this process, where the addresses are valid.
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        std::printf("%d%d%d%d\n", reinterpret_cast<void*>(clew::clGetPlatformIDs) == dlsym(library, "clGetPlatformIDs"),
                    reinterpret_cast<void*>(clew::clCreateFromGLTexture) == dlsym(library, "clCreateFromGLTexture"),
                    clew::clCreateFromGLTexture3D == nullptr, clew::clCreateSubBuffer == nullptr);
        return 0;
    });
    ASSERT_EQ(run.exitCode, 0);
    ASSERT_FALSE(run.lines().empty());
    // Only the last line is the test's own; clewInit prints its lines before it.
    EXPECT_EQ(run.lines().back(), "1111");
}
