/*
 * Checks the loader against fake driver libraries that export chosen sets of entry points. The
 * loader keeps its state in globals and reports on the standard streams, so a test runs it in a
 * child process, lets the child print what it observed, and compares the captured lines in the
 * parent. Since much of the output is compared line for line, a change to the loader's wording or
 * order has to be made here too. Two tests depend on the machine and skip when a driver is
 * installed or the toolkit stub is absent.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <vector>

#include "cudaw/cudaw.h"
#include "drivers/testing/child_run.h"
#include "drivers/testing/loader_answers.h"

using drivers_testing::ChildRun;
using drivers_testing::runInChild;
using drivers_testing::runProgram;
using Lines = std::vector<std::string>;

namespace {

std::string fake(const std::string& name) { return drivers_testing::fakeLibraryPath(FAKES_DIR, name); }

using drivers_testing::versionText;

// Loads one library in a fresh process and prints the loader's answers after its own lines.
ChildRun loadInChild(const std::string& path)
{
    return runInChild([&] {
        // Stays as it is when cudawInit does not write the path, so the printed line shows whether
        // it did.
        std::string from = "(unset)";
        const int32_t result = cudawInit(path.c_str(), &from);
        std::printf("result=%d loaded=%d from=%s level=%u gl=%u version=%s glversion=%s\n", result,
                    cudawIsLoaded() ? 1 : 0, from.c_str(), cudawFunctionSet(), cudawGLFunctionSet(),
                    versionText(cudawVersion).c_str(), versionText(cudawGLVersion).c_str());
        return 0;
    });
}

bool mapped(const std::string& path)
{
    // RTLD_NOLOAD returns a handle only when the library is already in the process, and never
    // loads it. Such a handle still counts as a reference, so it is closed again; otherwise the
    // check itself would keep the library loaded.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

std::string pointerText(const void* address)
{
    char text[32];
    std::snprintf(text, sizeof text, "%016" PRIXPTR, reinterpret_cast<uintptr_t>(address));
    return text;
}

struct LevelCase {
    const char* fake;
    const char* functionSetLine;  // after "[cudaw] Highest available function set: "
    const char* glLine;
    const char* facts;
};

}  // namespace

TEST(CudawInit, LevelsFollowTheCompleteSections)
{
    const LevelCase cases[] = {
        {"fake_cuda_set30", "3.0", "[cudaw] Cannot get any GL version. ", "level=3000 gl=0 version=3.0 glversion=0.0"},
        {"fake_cuda_with_Set31", "3.1", "[cudaw] Cannot get any GL version. ", "level=3010 gl=0 version=3.1 glversion=0.0"},
        {"fake_cuda_with_Set32", "3.2", "[cudaw] Cannot get any GL version. ", "level=3020 gl=0 version=3.2 glversion=0.0"},
        {"fake_cuda_with_Set40", "4.0", "[cudaw] Cannot get any GL version. ", "level=4000 gl=0 version=4.0 glversion=0.0"},
        {"fake_cuda_with_Set41", "4.1", "[cudaw] Cannot get any GL version. ", "level=4010 gl=0 version=4.1 glversion=0.0"},
        {"fake_cuda_with_Set42", "4.2", "[cudaw] Cannot get any GL version. ", "level=4020 gl=0 version=4.2 glversion=0.0"},
        {"fake_cuda_with_Set50", "5.0", "[cudaw] Cannot get any GL version. ", "level=5000 gl=0 version=5.0 glversion=0.0"},
        {"fake_cuda_with_Set55", "5.5", "[cudaw] Cannot get any GL version. ", "level=5050 gl=0 version=5.5 glversion=0.0"},
        {"fake_cuda_with_Set60", "6.0", "[cudaw] Cannot get any GL version. ", "level=6000 gl=0 version=6.0 glversion=0.0"},
        {"fake_cuda_with_Set65", "6.5", "[cudaw] Cannot get any GL version. ", "level=6050 gl=0 version=6.5 glversion=0.0"},
        {"fake_cuda_with_Set70", "7.0", "[cudaw] Cannot get any GL version. ", "level=7000 gl=0 version=7.0 glversion=0.0"},
        // Each section is judged alone.
        {"fake_cuda_set70_set40_incomplete", "7.0", "[cudaw] Cannot get any GL version. ", "level=7000 gl=0 version=7.0 glversion=0.0"},
        {"fake_cuda_gl30", "3.0", "[cudaw] Highest available GL function set: 3.0", "level=3000 gl=3000 version=3.0 glversion=3.0"},
        {"fake_cuda_gl41_gl30_incomplete", "3.0", "[cudaw] Highest available GL function set: 4.1", "level=3000 gl=4010 version=3.0 glversion=4.1"},
        {"fake_cuda_wgl_only", "3.0", "[cudaw] Highest available GL function set: 3.0", "level=3000 gl=3000 version=3.0 glversion=3.0"},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.fake);
        const std::string path = fake(c.fake);
        const ChildRun run = loadInChild(path);
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.lines(), (Lines{"[cudaw] CUDA library loaded from: " + path,
                                      std::string("[cudaw] Highest available function set: ") + c.functionSetLine,
                                      c.glLine,
                                      "result=0 loaded=1 from=" + path + " " + c.facts}));
    }
}

// A library that lacks part of the 3.0 set must leave nothing bound: it is unmapped, its addresses
// are dropped, and a second try starts from the beginning and fails the same way.
TEST(CudawInit, RejectsLibrariesWithoutTheWholeFirstSetAndUnloadsThem)
{
    for (const char* name : {"fake_cuda_set30_incomplete", "fake_cuda_nothing"}) {
        SCOPED_TRACE(name);
        const std::string path = fake(name);
        const ChildRun run = runInChild([&] {
            std::string from = "(unset)";
            const int32_t first = cudawInit(path.c_str(), &from);
            const bool unloaded = !mapped(path);
            const int32_t second = cudawInit(path.c_str(), &from);
            // no entry point may keep an address of the unloaded library
            const bool forgotten = !cudaw::cuInit && !cudaw::cuDeviceGet && !cudaw::cuCtxSynchronize;
            std::printf("results=%d,%d loaded=%d unloaded=%d forgotten=%d from=%s version=%s\n", first, second,
                        cudawIsLoaded() ? 1 : 0, unloaded ? 1 : 0, forgotten ? 1 : 0, from.c_str(),
                        versionText(cudawVersion).c_str());
            return 0;
        });
        ASSERT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.lines(), (Lines{"[cudaw] Could not load CUDA library", "[cudaw] Could not load CUDA library",
                                      "results=500,500 loaded=0 unloaded=1 forgotten=1 from=(unset) version=0.0"}));
    }
}

// While a library is open, a second cudawInit succeeds without looking at its path. cudawFree
// closes the library, but the levels keep their last values.
TEST(CudawInit, LoadedLibraryAnswersAtOnceUntilFreed)
{
    const std::string path = fake("fake_cuda_gl30");
    const std::string other = fake("fake_cuda_with_Set70");
    const ChildRun run = runInChild([&] {
        cudawFree();  // nothing loaded: no effect
        std::printf("before: loaded=%d version=%s glversion=%s\n", cudawIsLoaded() ? 1 : 0,
                    versionText(cudawVersion).c_str(), versionText(cudawGLVersion).c_str());
        cudawInit(path.c_str());
        std::string from = "(unset)";
        // The other library has the 7.0 set, so the level would read 7000 if this call had loaded
        // it; level=3000 and the untouched from show that it did not.
        const int32_t again = cudawInit(other.c_str(), &from);
        std::printf("again=%d from=%s level=%u\n", again, from.c_str(), cudawFunctionSet());
        cudawFree();
        std::printf("freed: loaded=%d level=%u gl=%u\n", cudawIsLoaded() ? 1 : 0, cudawFunctionSet(),
                    cudawGLFunctionSet());
        return 0;
    });
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines(), (Lines{"before: loaded=0 version=0.0 glversion=0.0",
                                  "[cudaw] CUDA library loaded from: " + path,
                                  "[cudaw] Highest available function set: 3.0",
                                  "[cudaw] Highest available GL function set: 3.0",
                                  "again=0 from=(unset) level=3000",
                                  "freed: loaded=0 level=3000 gl=3000"}));
}

// Both runs get a search path with a loadable default library. The first run, without a path,
// finds it by name; the second gives a path that does not exist and must fail instead of falling
// back to the default.
TEST(CudawInit, DefaultNameIsTheOnlyCandidateWithoutAPathAndNeverAfterOne)
{
    const std::string defaultDir = std::string(FAKES_DIR) + "/default";
    // The variable is set for a new program because the dynamic loader reads LD_LIBRARY_PATH at
    // program start; changing it inside a running process would come too late.
    const std::vector<std::string> env{"LD_LIBRARY_PATH=" + defaultDir};

    const ChildRun byDefault = runProgram(CUDAW_PROBE, {}, env);
    EXPECT_EQ(byDefault.exitCode, 0);
    // The name is printed as it was asked for, not as the full path where it was found.
    EXPECT_EQ(byDefault.lines(), (Lines{"[cudaw] CUDA library loaded from: libcuda.so.1",
                                        "[cudaw] Highest available function set: 3.0",
                                        "[cudaw] Cannot get any GL version. ",
                                        "result=0 loaded=1 from=libcuda.so.1"}));

    const ChildRun byPath = runProgram(CUDAW_PROBE, {defaultDir + "/no-such-library.so"}, env);
    EXPECT_EQ(byPath.exitCode, 0);
    EXPECT_EQ(byPath.lines(), (Lines{"[cudaw] Could not load CUDA library", "result=500 loaded=0 from=(unset)"}));
}

TEST(CudawInit, ReportsTheMissingDriverOfThisMachine)
{
    // The result depends on the machine, so a dlopen of the default name decides first whether the
    // failure can be expected at all.
    if (void* driver = dlopen(kCudawDefaultLibrary, RTLD_NOW | RTLD_LOCAL)) {
        dlclose(driver);
        GTEST_SKIP() << "a CUDA driver is installed";
    }
    const ChildRun run = runProgram(CUDAW_PROBE, {});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines(), (Lines{"[cudaw] Could not load CUDA library", "result=500 loaded=0 from=(unset)"}));
}

// Each refusal must name the library and the reason. A load error carries the system loader's text
// without a repeated path, a refused library names its first missing entry point, and an accepted
// one writes nothing extra.
TEST(CudawInit, AFailureSaysOnTheErrorStreamWhichLibraryItTriedAndWhy)
{
    const std::string missing = std::string(FAKES_DIR) + "/default/no-such-library.so";
    struct Case {
        const char* name;
        std::string path;       // empty: the default library
        std::string errorLine;  // empty: none
    };
    const std::string result = "; result 500 (CUDA_ERROR_NOT_FOUND)";
    // The table starts with cuInit, so a library without any entry point is reported by that name
    // although everything is missing.
    std::vector<Case> cases = {
        {"a path that does not load", missing,
         "[cudaw] Tried " + missing + ": cannot open shared object file: No such file or directory" + result},
        {"a library without cuEventDestroy", fake("fake_cuda_set30_incomplete"),
         "[cudaw] Tried " + fake("fake_cuda_set30_incomplete") + ": lacks cuEventDestroy" + result},
        {"a library without any entry point", fake("fake_cuda_nothing"),
         "[cudaw] Tried " + fake("fake_cuda_nothing") + ": lacks cuInit" + result},
        {"an accepted library", fake("fake_cuda_set30"), ""},
    };
    // The default name joins the cases only where it cannot load, since an installed driver would
    // give other lines.
    if (void* driver = dlopen(kCudawDefaultLibrary, RTLD_NOW | RTLD_LOCAL))
        dlclose(driver);
    else
        cases.push_back({"this machine without a CUDA driver", "",
                         "[cudaw] Tried libcuda.so.1: cannot open shared object file: No such file or directory" +
                             result});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildRun run = runInChild([&] {
            // the error stream into the captured output, after the standard output's lines
            dup2(STDOUT_FILENO, STDERR_FILENO);
            // An empty path stands for the call without a path, which needs null: an empty string
            // would be tried as a library name.
            const int32_t answer = cudawInit(c.path.empty() ? nullptr : c.path.c_str());
            std::printf("result=%d\n", answer);
            return 0;
        });
        ASSERT_EQ(run.exitCode, 0);
        Lines expected;
        if (c.errorLine.empty()) {
            expected = {"[cudaw] CUDA library loaded from: " + c.path, "[cudaw] Highest available function set: 3.0",
                        "[cudaw] Cannot get any GL version. ", "result=0"};
        } else {
            expected = {"[cudaw] Could not load CUDA library", c.errorLine, "result=500"};
        }
        EXPECT_EQ(run.lines(), expected);
    }
}

// The fake library exports newer variants of some names. The child compares bound pointers with
// the addresses of the exports they should have, and then prints the records kept for a choice of
// names.
TEST(CudawLookup, PrefersNewestVariantWithinEachEntrysRule)
{
    const std::string path = fake("fake_cuda_variants");
    const ChildRun run = runInChild([&] {
        if (cudawInit(path.c_str()) != 0) return 1;
        // Gets a handle to the copy that cudawInit loaded, so dlsym returns the very addresses the
        // loader saw.
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        auto boundTo = [&](void* entry, const char* exported) { return entry == dlsym(library, exported); };
        std::printf("bound=%d%d%d%d%d%d\n",
                    boundTo(reinterpret_cast<void*>(cudaw::cuMemAlloc), "cuMemAlloc_v2"),
                    boundTo(reinterpret_cast<void*>(cudaw::cuTexRefSetAddress2D), "cuTexRefSetAddress2D_v3"),
                    boundTo(reinterpret_cast<void*>(cudaw::cuCtxCreate), "cuCtxCreate_v2"),
                    boundTo(reinterpret_cast<void*>(cudaw::cuCtxSynchronize), "cuCtxSynchronize"),
                    boundTo(reinterpret_cast<void*>(cudaw::cuInit), "cuInit"),
                    cudaw::cuLinkCreate == nullptr);
        for (const char* name : {"cuCtxCreate", "cuCtxGetDevice", "cuCtxSynchronize", "cuInit", "cuLinkCreate",
                                 "cuMemAlloc", "cuTexRefSetAddress2D"}) {
            // at throws for a name without a record, so this also shows that a name which was not
            // found is recorded.
            const cudaw::BoundFunction& bound = cudaw::resolvedSymbols().at(name);
            std::printf("%s -> %s %s\n", name, bound.resolvedName.c_str(), bound.address ? "found" : "empty");
        }
        return 0;
    });
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines(), (Lines{"[cudaw] CUDA library loaded from: " + path,
                                  "[cudaw] Highest available function set: 3.0",
                                  "[cudaw] Cannot get any GL version. ",
                                  "bound=111111",
                                  "cuCtxCreate -> cuCtxCreate_v2 found",
                                  "cuCtxGetDevice -> cuCtxGetDevice found",
                                  "cuCtxSynchronize -> cuCtxSynchronize found",
                                  "cuInit -> cuInit found",
                                  "cuLinkCreate -> cuLinkCreate empty",
                                  "cuMemAlloc -> cuMemAlloc_v2 found",
                                  "cuTexRefSetAddress2D -> cuTexRefSetAddress2D_v3 found"}));
}

// The first library is refused after its 3.0 names were looked up, so cuMemAlloc already has a
// record under its plain name. The second library binds cuMemAlloc_v2, and the record must still
// show the first lookup.
TEST(CudawLookup, FirstRecordOfANameStaysAfterARetry)
{
    const std::string rejected = fake("fake_cuda_plain_rejected");
    const std::string accepted = fake("fake_cuda_variants");
    const ChildRun run = runInChild([&] {
        cudawInit(rejected.c_str());
        cudawInit(accepted.c_str());
        void* library = dlopen(accepted.c_str(), RTLD_NOW | RTLD_NOLOAD);
        const cudaw::BoundFunction& bound = cudaw::resolvedSymbols().at("cuMemAlloc");
        std::printf("entry=%d record=%s\n",
                    reinterpret_cast<void*>(cudaw::cuMemAlloc) == dlsym(library, "cuMemAlloc_v2"),
                    bound.resolvedName.c_str());
        return 0;
    });
    ASSERT_EQ(run.exitCode, 0);
    const Lines lines = run.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "[cudaw] Could not load CUDA library");
    EXPECT_EQ(lines.back(), "entry=1 record=cuMemAlloc");
}

// Before any load the registry prints nothing, since it is filled by lookups, while the table
// lists every entry as missing.
TEST(CudawPrint, TableBeforeAnyLibraryMarksEveryEntryAndRegistryIsEmpty)
{
    const ChildRun run = runInChild([] {
        cudawPrintResolvedSymbols();
        cudawPrintFunctions();
        return 0;
    });
    ASSERT_EQ(run.exitCode, 0);
    // rfind with position 0 tests for a prefix. Output that starts with the first header also
    // proves that the registry print before it wrote nothing.
    EXPECT_EQ(run.output.rfind("\n--- 3.0 ----\n\n[!]cuInit\t0000000000000000\n[!]cuDriverGetVersion\t", 0), 0u)
        << run.output.substr(0, 200);
    Lines headers;
    int entries = 0;
    for (const std::string& line : run.lines()) {
        if (line.rfind("--- ", 0) == 0) headers.push_back(line);
        else if (!line.empty()) {
            ++entries;
            EXPECT_EQ(line.rfind("[!]", 0), 0u) << line;
            // The last 17 characters are the tab and the 16 digits of a null address.
            EXPECT_EQ(line.substr(line.size() - 17), "\t0000000000000000") << line;
        }
    }
    // The number of entries in the entry list; adding or removing one changes it here and in the
    // registry test below.
    EXPECT_EQ(entries, 209);
    // 3.0 appears three times: for the first function set and for two GL sections, which share the
    // label.
    EXPECT_EQ(headers, (Lines{"--- 3.0 ----", "--- 3.1 ----", "--- 3.2 ----", "--- 4.0 ----", "--- 4.1 ----",
                              "--- 4.2 ----", "--- 5.0 ----", "--- 5.5 ----", "--- 6.0 ----", "--- 6.5 ----",
                              "--- 7.0 ----", "--- 3.0 ----", "--- 3.0 ----", "--- 4.1 ----"}));
}

// Compares the printed addresses with those this process gets from the same file, so the library
// has to land at the same address here as in the child.
TEST(CudawPrint, RegistryLinesCarryMarkTagAndAddressInNameOrder)
{
    const std::string path = fake("fake_cuda_variants");
    const ChildRun run = runInChild([&] {
        if (cudawInit(path.c_str()) != 0) return 1;
        cudawPrintResolvedSymbols();
        cudawPrintFunctions();
        return 0;
    });
    ASSERT_EQ(run.exitCode, 0);
    void* library = dlopen(path.c_str(), RTLD_NOW);
    ASSERT_NE(library, nullptr);
    const std::string memAlloc = pointerText(dlsym(library, "cuMemAlloc_v2"));
    const std::string texRef = pointerText(dlsym(library, "cuTexRefSetAddress2D_v3"));
    const std::string init = pointerText(dlsym(library, "cuInit"));
    const Lines lines = run.lines();

    // Skips the loader's three lines and takes one registry line for each entry; the function
    // table follows after that.
    Lines registry(lines.begin() + 3, lines.begin() + 3 + 209);
    // The registry is ordered by name, so the mark has to go before comparing; otherwise the
    // missing entries would break the order, as [ sorts before the letter c.
    auto withoutMark = [](const std::string& line) { return line.rfind("[!]", 0) == 0 ? line.substr(3) : line; };
    // Whole lines sort like the bare names, because the tab after a name is smaller than any
    // letter or digit, so a name comes before longer names that begin with it.
    EXPECT_TRUE(std::is_sorted(registry.begin(), registry.end(), [&](const std::string& a, const std::string& b) {
        return withoutMark(a) < withoutMark(b);
    }));
    auto has = [&](const std::string& line) {
        return std::find(registry.begin(), registry.end(), line) != registry.end();
    };
    EXPECT_TRUE(has("cuMemAlloc\tv2\t0x" + memAlloc));
    EXPECT_TRUE(has("cuTexRefSetAddress2D\tv3\t0x" + texRef));
    EXPECT_TRUE(has("cuInit\tv1\t0x" + init));
    EXPECT_TRUE(has("[!]cuLinkCreate\tv1\t0x0000000000000000"));
    EXPECT_TRUE(has("[!]cuGLGetDevices\tv1\t0x0000000000000000"));

    auto table = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(table("cuInit\t" + init));
    EXPECT_TRUE(table("cuMemAlloc\t" + memAlloc));
    EXPECT_TRUE(table("[!]cuLinkCreate\t0000000000000000"));
    dlclose(library);
}

// The toolkit's stub library exports entry points without a driver behind them, so it can test the
// full binding on a machine without a GPU. The test gives its path, because the default name does
// not point to it.
TEST(CudawInit, AcceptsTheToolkitStubByExplicitPath)
{
    std::string stub;
    for (const char* candidate : {"/usr/local/cuda/lib64/stubs/libcuda.so",
                                  "/usr/local/cuda/targets/x86_64-linux/lib/stubs/libcuda.so"}) {
        if (FILE* file = std::fopen(candidate, "rb")) {
            std::fclose(file);
            stub = candidate;
            break;
        }
    }
    if (stub.empty()) GTEST_SKIP() << "no CUDA toolkit stub library";

    const ChildRun run = runInChild([&] {
        if (cudawInit(stub.c_str()) != 0) return 1;
        // The call goes through the bound pointer into the stub, which answers 34.
        std::printf("cuInit=%d\n", static_cast<int>(cudaw::cuInit(0)));
        for (const char* name : {"cuCtxCreate", "cuCtxSynchronize", "cuTexRefSetAddress2D", "cuGLGetDevices"}) {
            const cudaw::BoundFunction& bound = cudaw::resolvedSymbols().at(name);
            // Prints the recorded name alone, so cuGLGetDevices reads the same whether its plain
            // name was found or nothing was.
            std::printf("%s -> %s\n", name, bound.resolvedName.c_str());
        }
        return 0;
    });
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.lines(), (Lines{"[cudaw] CUDA library loaded from: " + stub,
                                  "[cudaw] Highest available function set: 7.0",
                                  "[cudaw] Cannot get any GL version. ",
                                  "cuInit=34",  // CUDA_ERROR_STUB_LIBRARY
                                  "cuCtxCreate -> cuCtxCreate_v2",
                                  "cuCtxSynchronize -> cuCtxSynchronize",
                                  "cuTexRefSetAddress2D -> cuTexRefSetAddress2D_v3",
                                  "cuGLGetDevices -> cuGLGetDevices"}));
}
