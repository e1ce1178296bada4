/*
 * Fills the OpenCL entry-point pointers from a library opened at run time and works out which API
 * levels it offers. One macro list is expanded into the pointer definitions and into a slot table,
 * which the group helpers scan. clewInit resolves CL10 first and accepts or rejects the library on
 * it, then resolves the later groups and sets both levels. The pointers, the library and the
 * levels are shared without a lock, so loading must finish before other threads call through them.
 */
#include "clew/clew.h"

#include <cstdio>
#include <vector>

#include "os/dynamic_library.h"

namespace clew {

#define CLEW_ENTRY(group, name) PFN_##name name = nullptr;
#include "clew/cl_entry_points.inc"
#undef CLEW_ENTRY

namespace {

// The pointers all have different types, so a slot holds captureless functions that touch its
// pointer instead of the pointer's address.
struct EntrySlot {
    Group group;
    const char* name;
    bool (*present)();
    void (*resolve)(const os::DynamicLibrary& library);
    void (*forget)();
};

// One typed lookup for every entry point: the exact name, no alternatives.
template <typename F>
void typedLookup(F& entry, const os::DynamicLibrary& library, const char* name)
{
    // A name the library does not export leaves the pointer null, which present() later reports as
    // missing.
    entry = library.function<F>(name);
}

const EntrySlot kEntries[] = {
#define CLEW_ENTRY(group, name)                                                         \
    {Group::group, #name, [] { return name != nullptr; },                               \
     [](const os::DynamicLibrary& library) { typedLookup(name, library, #name); },    \
     [] { name = nullptr; }},
#include "clew/cl_entry_points.inc"
#undef CLEW_ENTRY
};

// Matches no case in the level switches, so they take their default branch.
constexpr int32_t kNoLevel = 4;

struct GroupLevel {
    Group group;
    bool gl;        // decides the GL-sharing level instead of the OpenCL level
    int32_t level;  // the level a complete group gives
};

// In the order the groups are judged; a later complete group overrides an earlier one.
const GroupLevel kGroupLevels[] = {
    {Group::CL10, false, 0}, {Group::CL11, false, 1},     {Group::CL12, false, 2},
    {Group::CL20, false, 3}, {Group::GLSharing, true, 0}, {Group::GLTexture, true, 2},
};

// CL10 is absent because clewInit has already resolved it for the acceptance check.
const Group kLaterGroups[] = {Group::CL11,      Group::CL12,           Group::CL20,
                              Group::GLSharing, Group::GLContextQuery, Group::GLTexture,
                              Group::EGLSharing};

// Declared in this order: the exit unloader is destroyed first and still finds the library.
os::DynamicLibrary gLibrary;
int32_t gLevel = kNoLevel;
int32_t gGLLevel = kNoLevel;

struct ExitUnloader {
    ~ExitUnloader() { clewFree(); }
} gExitUnloader;

void resolveGroup(Group group)
{
    for (const EntrySlot& entry : kEntries)
        if (entry.group == group) entry.resolve(gLibrary);
}

void forgetGroup(Group group)
{
    for (const EntrySlot& entry : kEntries)
        if (entry.group == group) entry.forget();
}

bool groupComplete(Group group)
{
    for (const EntrySlot& entry : kEntries)
        if (entry.group == group && !entry.present()) return false;
    return true;
}

// Looks at four CL10 pointers only. A library with just these loads successfully, yet its CL10
// group is incomplete and the level stays 4.
bool acceptable()
{
    return clGetPlatformIDs && clGetDeviceIDs && clGetPlatformInfo && clGetDeviceInfo;
}

void printLine(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

const char* levelLine(int32_t level)
{
    switch (level) {
    case 0: return "[clew] Highest available: OpenCL 1.0";
    case 1: return "[clew] Highest available: OpenCL 1.1";
    case 2: return "[clew] Highest available: OpenCL 1.2";
    case 3: return "[clew] Highest available: OpenCL 2.0";
    default: return "[clew] Cannot get any version. ";
    }
}

const char* glLevelLine(int32_t level)
{
    switch (level) {
    case 0: return "[clew] Highest available GL extensions: 1.0";
    case 2: return "[clew] Highest available GL extensions: 1.2";
    default: return "[clew] Cannot get any GL version. ";
    }
}

}  // namespace
}  // namespace clew

using namespace clew;

int32_t clewInit(const char* libraryPath, std::string* loadedFrom)
{
    // A repeated call ignores its path and leaves loadedFrom untouched.
    if (gLibrary.isOpen()) return 0;

    const std::vector<std::string> candidates{libraryPath ? libraryPath : kClewDefaultLibrary};
    for (const std::string& candidate : candidates) {
        if (!gLibrary.open(candidate)) continue;
        resolveGroup(Group::CL10);
        if (acceptable()) {
            gLibrary.keepLoaded();  // driver threads may outlive the exit unloader
            printLine("[clew] OpenCL loaded from: " + candidate);
            if (loadedFrom) *loadedFrom = candidate;
            break;
        }
        forgetGroup(Group::CL10);  // its addresses die with the library
        gLibrary.close();
    }
    // Covers both failures, since a rejected library was closed again in the loop.
    if (!gLibrary.isOpen()) {
        printLine("[clew] Could not load OpenCL");
        return 1;
    }

    for (Group group : kLaterGroups) resolveGroup(group);
    // Groups are judged independently and the last complete one wins: with CL10, CL11 and CL20
    // complete but CL12 not, gLevel goes 0, 1, 3.
    for (const GroupLevel& rule : kGroupLevels)
        if (groupComplete(rule.group)) (rule.gl ? gGLLevel : gLevel) = rule.level;

    printLine(levelLine(gLevel));
    // Without an OpenCL level the GL line is left out, whatever gGLLevel holds.
    if (gLevel != kNoLevel) printLine(glLevelLine(gGLLevel));
    return 0;
}

int32_t clewFree()
{
    // Levels and pointers are not reset: after freeing an OpenCL 1.1 library, clewLevel() still
    // gives 1 while clewIsLoaded() gives false.
    gLibrary.close();
    return 0;
}

bool clewIsLoaded() { return gLibrary.isOpen(); }

int32_t clewLevel() { return gLevel; }

int32_t clewGLLevel() { return gGLLevel; }

void clewVersion(int32_t& major, int32_t& minor)
{
    switch (gLevel) {
    case 0: major = 1; minor = 0; break;
    case 1: major = 1; minor = 1; break;
    case 2: major = 1; minor = 2; break;
    case 3: major = 2; minor = 0; break;
    default: major = 0; minor = 0; break;
    }
}

void clewGLVersion(int32_t& major, int32_t& minor)
{
    switch (gGLLevel) {
    case 0: major = 1; minor = 0; break;
    case 2: major = 1; minor = 2; break;
    default: major = 0; minor = 0; break;
    }
}
