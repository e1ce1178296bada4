/*
 * Opens a driver library, binds its exports to the global entry-point pointers and works out which
 * function sets are complete. cudawInit accepts a library only when the whole 3.0 set resolves;
 * then the other sections are looked up, and the complete ones set the function-set and GL levels.
 * The pointers and the slot table come from one entry list, so they agree in content and order.
 * The state is kept in unguarded globals: cudawInit must not run on two threads at once, and entry
 * points must not be called before it has returned 0.
 */
#include "cudaw/cudaw.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "os/dynamic_library.h"

namespace cudaw {

#define CUDAW_ENTRY(section, lookup, name, params) PFN_##name name = nullptr;
#include "cudaw/cuda_entry_points.inc"
#undef CUDAW_ENTRY

namespace {

// One entry point as the generic code sees it. The pointers have different function types, so get
// and set hide the casts to and from void*; set(nullptr) unbinds.
struct EntrySlot {
    Section section;
    Lookup lookup;
    const char* name;
    void* (*get)();
    void (*set)(void* address);
};

// The table keeps the order of the entry list, which decides the entry point that firstMissing
// reports.
const EntrySlot kEntries[] = {
#define CUDAW_ENTRY(section, lookup, name, params)                                \
    {Section::section, Lookup::lookup, #name,                                     \
     [] { return reinterpret_cast<void*>(name); },                                \
     [](void* address) { name = reinterpret_cast<PFN_##name>(address); }},
#include "cudaw/cuda_entry_points.inc"
#undef CUDAW_ENTRY
};

struct SectionInfo {
    Section section;
    const char* label;
    bool gl;         // decides the GL level instead of the function-set level
    uint32_t level;  // the level a complete section gives
};

// Within the GL rows and within the others the levels never fall, because cudawInit lets the last
// complete section win.
const SectionInfo kSections[kSectionCount] = {
    {Section::Set30, "3.0", false, 3000}, {Section::Set31, "3.1", false, 3010},
    {Section::Set32, "3.2", false, 3020}, {Section::Set40, "4.0", false, 4000},
    {Section::Set41, "4.1", false, 4010}, {Section::Set42, "4.2", false, 4020},
    {Section::Set50, "5.0", false, 5000}, {Section::Set55, "5.5", false, 5050},
    {Section::Set60, "6.0", false, 6000}, {Section::Set65, "6.5", false, 6050},
    {Section::Set70, "7.0", false, 7000}, {Section::GL30, "3.0", true, 3000},
    {Section::WGLDevice, "3.0", true, 3000}, {Section::GL41, "4.1", true, 4010},
};

// Declared in this order: the exit unloader is destroyed first and still finds the library.
os::DynamicLibrary gLibrary;
uint32_t gFunctionSetLevel = 0;
uint32_t gGLFunctionSetLevel = 0;
std::map<std::string, BoundFunction> gResolvedSymbols;

struct ExitUnloader {
    ~ExitUnloader() { cudawFree(); }
} gExitUnloader;

// The exported names tried for an entry point, newest first.
std::vector<std::string> exportNames(const char* name, Lookup lookup)
{
    switch (lookup) {
    case Lookup::V2Only: return {std::string(name) + "_v2"};
    case Lookup::PlainOnly: return {name};
    case Lookup::Versioned: break;
    }
    // cuMemAlloc is tried as cuMemAlloc_v3, cuMemAlloc_v2 and then cuMemAlloc.
    return {std::string(name) + "_v3", std::string(name) + "_v2", name};
}

void* versionedLookup(const char* name, Lookup lookup)
{
    for (const std::string& exported : exportNames(name, lookup)) {
        if (void* address = gLibrary.symbol(exported.c_str())) {
            // emplace leaves an existing record alone, so a retry with another library rebinds the
            // entry point but keeps the first record.
            gResolvedSymbols.emplace(name, BoundFunction{exported, address});
            return address;
        }
    }
    gResolvedSymbols.emplace(name, BoundFunction{name, nullptr});
    return nullptr;
}

void lookUpSection(Section section)
{
    for (const EntrySlot& entry : kEntries)
        if (entry.section == section) entry.set(versionedLookup(entry.name, entry.lookup));
}

// The section's first entry point (table order) that has no address; null when none.
const EntrySlot* firstMissing(Section section)
{
    for (const EntrySlot& entry : kEntries)
        if (entry.section == section && !entry.get()) return &entry;
    // Also the answer for a section without entries, which therefore counts as complete.
    return nullptr;
}

bool sectionComplete(Section section) { return firstMissing(section) == nullptr; }

void printLine(const std::string& line, std::FILE* stream = stdout)
{
    std::fputs(line.c_str(), stream);
    std::fputc('\n', stream);
    // Flushing at once keeps the lines in order when both streams go to the same place.
    std::fflush(stream);
}

// "<candidate>: <reason>" from the system loader's message, which mostly begins with the
// candidate already.
std::string loadFailure(const std::string& candidate, const std::string& loaderError)
{
    const std::string prefix = candidate + ": ";
    // For the candidate a.so, both "a.so: not found" and "not found" give "a.so: not found".
    return prefix + (loaderError.rfind(prefix, 0) == 0 ? loaderError.substr(prefix.size()) : loaderError);
}

// Why no library is used, on the error stream beside the fixed line on standard output.
void printRefusals(const std::vector<std::string>& refusals)
{
    std::string line = "[cudaw] Tried";
    for (size_t i = 0; i < refusals.size(); ++i) line += (i ? "; " : " ") + refusals[i];
    printLine(line + "; result " + std::to_string(static_cast<int>(CUDA_ERROR_NOT_FOUND)) + " (CUDA_ERROR_NOT_FOUND)",
              stderr);
}

void splitLevel(uint32_t level, int32_t& major, int32_t& minor)
{
    major = static_cast<int32_t>(level / 1000);
    // 6050 gives 6 and 50 / 10 = 5, shown as 6.5; level 0 gives 0.0.
    minor = static_cast<int32_t>((level % 100) / 10);
}

std::string versionText(uint32_t level)
{
    int32_t major = 0;
    int32_t minor = 0;
    splitLevel(level, major, minor);
    return std::to_string(major) + "." + std::to_string(minor);
}

// One pointer form on every platform: 16 upper-case hex digits, no prefix.
std::string pointerText(const void* address)
{
    char text[32];
    std::snprintf(text, sizeof text, "%016" PRIXPTR, reinterpret_cast<uintptr_t>(address));
    return text;
}

}  // namespace

const std::map<std::string, BoundFunction>& resolvedSymbols() { return gResolvedSymbols; }

}  // namespace cudaw

using namespace cudaw;

int32_t cudawInit(const char* libraryPath, std::string* loadedFrom)
{
    // With a library already open the path is ignored, nothing is printed and loadedFrom stays as
    // the caller set it.
    if (gLibrary.isOpen()) return 0;

    const std::vector<std::string> pathVec{libraryPath ? libraryPath : kCudawDefaultLibrary};
    std::vector<std::string> refusals;  // why each candidate was passed over
    for (const std::string& candidate : pathVec) {
        if (!gLibrary.open(candidate)) {
            refusals.push_back(loadFailure(candidate, gLibrary.error()));
            continue;
        }
        // The 3.0 set alone decides acceptance, so it is looked up before any other section is
        // bound.
        lookUpSection(Section::Set30);
        const EntrySlot* missing = firstMissing(Section::Set30);
        if (!missing) {
            gLibrary.keepLoaded();  // driver threads may outlive the exit unloader
            printLine("[cudaw] CUDA library loaded from: " + candidate);
            if (loadedFrom) *loadedFrom = candidate;
            break;
        }
        refusals.push_back(candidate + ": lacks " + missing->name);
        // the addresses die with the library
        for (const EntrySlot& entry : kEntries)
            if (entry.section == Section::Set30) entry.set(nullptr);
        // Leaves the library closed, which the check after the loop reads as failure.
        gLibrary.close();
    }
    if (!gLibrary.isOpen()) {
        printLine("[cudaw] Could not load CUDA library");
        printRefusals(refusals);
        return CUDA_ERROR_NOT_FOUND;
    }

    // Missing entries are allowed from here on; their pointers are set to null, so callers test
    // the level or the pointer first.
    for (const SectionInfo& info : kSections)
        if (info.section != Section::Set30) lookUpSection(info.section);

    for (const SectionInfo& info : kSections) {
        // An incomplete section is passed over and does not end the search: with 7.0 complete and
        // 4.0 not, the level is still 7000.
        if (!sectionComplete(info.section)) continue;
        (info.gl ? gGLFunctionSetLevel : gFunctionSetLevel) = info.level;
    }

    printLine("[cudaw] Highest available function set: " + versionText(gFunctionSetLevel));
    if (gGLFunctionSetLevel != 0)
        printLine("[cudaw] Highest available GL function set: " + versionText(gGLFunctionSetLevel));
    else
        printLine("[cudaw] Cannot get any GL version. ");
    return 0;
}

void cudawFree() { gLibrary.close(); }

bool cudawIsLoaded() { return gLibrary.isOpen(); }

uint32_t cudawFunctionSet() { return gFunctionSetLevel; }

uint32_t cudawGLFunctionSet() { return gGLFunctionSetLevel; }

void cudawVersion(int32_t& major, int32_t& minor) { splitLevel(gFunctionSetLevel, major, minor); }

void cudawGLVersion(int32_t& major, int32_t& minor) { splitLevel(gGLFunctionSetLevel, major, minor); }

void cudawPrintFunctions()
{
    for (const SectionInfo& info : kSections) {
        std::printf("\n--- %s ----\n\n", info.label);
        for (const EntrySlot& entry : kEntries) {
            if (entry.section != info.section) continue;
            void* address = entry.get();
            // A null address selects the format with the [!] mark; both formats take the same two
            // strings.
            std::printf(address ? "%s\t%s\n" : "[!]%s\t%s\n", entry.name, pointerText(address).c_str());
        }
    }
    std::fflush(stdout);
}

void cudawPrintResolvedSymbols()
{
    for (const auto& [name, bound] : gResolvedSymbols) {
        // A name that was not found is recorded without a suffix, so it is tagged v1 too, and the
        // [!] mark and zero address tell it apart.
        const char* tag = bound.resolvedName.find("_v2") != std::string::npos   ? "v2"
                          : bound.resolvedName.find("_v3") != std::string::npos ? "v3"
                                                                                 : "v1";
        std::printf("%s%s\t%s\t0x%s\n", bound.address ? "" : "[!]", name.c_str(), tag,
                    pointerText(bound.address).c_str());
    }
    std::fflush(stdout);
}
