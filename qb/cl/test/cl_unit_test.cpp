// Parts of the OpenCL library that make no OpenCL call.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lx/testing/log_capture.h"
#include "qb/cl/base.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/context.h"
#include "qb/cl/image_formats.h"
#include "qb/cl/program.h"
#include "qb/cl/testing/device_context.h"
#include "qb/testing/temp_folder.h"

using namespace qb::cl;
using qbcl_test::firstLine;
using qbcl_test::thrownText;

namespace {

// A context over one placeholder device: enough for what makes no OpenCL call.
std::unique_ptr<Context> offlineContext(std::int32_t clMajor = 0)
{
    // One null device gives the context a device count of one without a real handle. Tests below
    // lean on that count: two binaries are one too many, and device index 1 lies just past the
    // end.
    auto context = std::make_unique<Context>(nullptr, std::vector<cl_device_id>{nullptr},
                                             std::vector<cl_context_properties>{0});
    // With no driver to ask, the version is set by hand. The default of 0 keeps version-dependent
    // behaviour off, such as the -cl-std option that completeOptions adds.
    context->clCVersionMajor = clMajor;
    return context;
}

}  // namespace

// The table covers both ends of the OpenCL 1.1 ranges, -1 to -14 and -30 to -64, and the values
// just outside them. Codes -15 and -65 belong to OpenCL 1.2 and -1001 to the ICD loader, so they
// get the fallback name, as do the success code 0 and a positive value.
TEST(ClErrors, NamesOpenCL11CodesAndNothingElse)
{
    const struct {
        cl_int status;
        const char* name;
    } cases[] = {{-1, "CL_DEVICE_NOT_FOUND"},
                 {-5, "CL_OUT_OF_RESOURCES"},
                 {-14, "CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST"},
                 {-30, "CL_INVALID_VALUE"},
                 {-48, "CL_INVALID_KERNEL"},
                 {-54, "CL_INVALID_WORK_GROUP_SIZE"},
                 {-64, "CL_INVALID_PROPERTY"},
                 {-15, "CL_UNKNOWN_ERROR"},
                 {-29, "CL_UNKNOWN_ERROR"},
                 {-65, "CL_UNKNOWN_ERROR"},
                 {-1001, "CL_UNKNOWN_ERROR"},
                 {0, "CL_UNKNOWN_ERROR"},
                 {1, "CL_UNKNOWN_ERROR"}};
    for (const auto& c : cases) EXPECT_STREQ(clErrorName(c.status), c.name) << c.status;
}

TEST(ClErrors, CheckErrorThrowsTheNameWithTheCallSite)
{
    cl_int ok = 0;
    EXPECT_NO_THROW(checkError(ok, "a.cpp", 1));
    cl_int bad = -30;
    try {
        checkError(bad, "kernels.cpp", 412);
        // FAIL returns from the test body and throws nothing, so the handler below sees just what
        // checkError threw.
        FAIL() << "no exception";
    } catch (const CLException& e) {
        EXPECT_STREQ(e.what(), "OpenCL error: [CL_INVALID_VALUE]\nfile: kernels.cpp, line: 412\n");
    }
}

// Status 0 leaves the log empty, so a release can be passed through without testing its result
// first. For -48 the text of the call, the error name and the call site go into one warning.
TEST(ClErrors, AFailedReleaseIsLoggedNotThrown)
{
    lx::testing::LogCapture log;
    logFailedRelease(0, "clReleaseKernel(k)", "k.cpp", 3);
    EXPECT_TRUE(log.messages().empty());
    logFailedRelease(-48, "clReleaseKernel(k)", "k.cpp", 3);
    EXPECT_TRUE(log.contains(lx::log::kWarning, "clReleaseKernel(k) failed: [CL_INVALID_KERNEL] file: k.cpp, line: 3"));
}

// A version counts when it directly follows "OpenCL " in that exact case. In "OpenCL C 2.0 driver
// OpenCL 1.1" the C spoils the first match, so the result is 1.1. A text without a recognised
// version, which includes the 3.0 one here, gives 0.0.0 and no error.
TEST(ClVersions, ParsesTheKnownVersionTexts)
{
    const struct {
        const char* text;
        std::int32_t major, minor;
    } cases[] = {{"OpenCL 1.2 AMD-APP (3444.0)", 1, 2},
                 {"OpenCL 2.1 NEO", 2, 1},
                 {"OpenCL 1.1 then OpenCL 2.0", 2, 0},
                 {"OpenCL C 2.0 driver OpenCL 1.1", 1, 1},
                 {"OpenCL 3.0 PoCL HSTR: pthread", 0, 0},
                 {"opencl 1.2", 0, 0},
                 {"", 0, 0}};
    for (const auto& c : cases) {
        const CLVersion v = parseCLVersion(c.text);
        EXPECT_EQ(v.major, c.major) << c.text;
        EXPECT_EQ(v.minor, c.minor) << c.text;
        EXPECT_EQ(v.third, 0) << c.text;
    }
}

// The first part that differs decides: 2.0.0 is at least 1.2.0 despite its smaller minor number,
// and 1.1.0 falls short of 1.1.1. The 0.0.0 of an unrecognised text fails even a test for 1.0.0.
TEST(ClVersions, ComparesLexicographically)
{
    EXPECT_TRUE(clVersionAtLeast({2, 1, 0}, 2, 0, 0));
    EXPECT_FALSE(clVersionAtLeast({1, 2, 0}, 2, 0, 0));
    EXPECT_FALSE(clVersionAtLeast({0, 0, 0}, 1, 0, 0));
    EXPECT_TRUE(clVersionAtLeast({1, 1, 0}, 1, 1, 0));
    EXPECT_TRUE(clVersionAtLeast({2, 0, 0}, 1, 2, 0));
    EXPECT_FALSE(clVersionAtLeast({1, 1, 0}, 1, 1, 1));
}

TEST(ClTexts, ReducesWhitespaceRuns)
{
    const struct {
        const char* name;
        std::string in, out;
    } cases[] = {{"device name", "  Radeon\t \tPro  W7900 \r\n", "Radeon Pro W7900"},
                 {"two letters", "\t a  b \n", "a b"},
                 {"blanks only", " \r\n\t ", ""},
                 {"no set characters", "pthread-cpu", "pthread-cpu"},
                 {"empty", "", ""}};
    for (const auto& c : cases) EXPECT_EQ(reduceWhitespace(c.in), c.out) << c.name;
    // The fill text goes in once per run, not once per character, so two blanks give a single
    // "__". The third argument names the characters that count as blank.
    EXPECT_EQ(reduceWhitespace("a  b", "__", " "), "a__b");
}

// The text has a fixed order, standard, fast math, then defines, whatever order the setters were
// called in; the defines keep their own order. The blank before the defines is written even when
// nothing surrounds it, so empty options give " ".
TEST(ClBuildOptions, OptionStrings)
{
    struct Case {
        const char* name;
        void (*fill)(BuildOptions&);
        const char* text;
    };
    // A float is printed with 14 decimals, which shows the rounding of 0.1f as 0.10000000149012.
    // The f suffix keeps the constant single precision in OpenCL C, where an unsuffixed one is a
    // double.
    const Case cases[] = {
        {"empty", [](BuildOptions&) {}, " "},
        {"int define", [](BuildOptions& o) { o.define("SAMPLE_COUNT", 256); }, " -D SAMPLE_COUNT=256 "},
        {"define without value", [](BuildOptions& o) { o.define("USENATIVE"); }, " -D USENATIVE=1 "},
        {"float 0.1 widened", [](BuildOptions& o) { o.define("EPS", 0.1f); }, " -D EPS=0.10000000149012f "},
        {"float 0.5", [](BuildOptions& o) { o.define("HALF", 0.5f); }, " -D HALF=0.50000000000000f "},
        {"everything in order",
         [](BuildOptions& o) {
             o.define("A", 16);
             o.setFastRelaxedMath();
             o.setCLStd(1, 2);
             // This replaces the standard set on the line before, so the text holds CL2.0 and no
             // trace of 1.2.
             o.setCLStd(2, 0);
             o.define("B", -3);
         },
         "-cl-std=CL2.0 -cl-fast-relaxed-math -D A=16 -D B=-3 "},
        {"fast math twice",
         [](BuildOptions& o) {
             o.setFastRelaxedMath();
             o.setFastRelaxedMath();
         },
         "-cl-fast-relaxed-math-cl-fast-relaxed-math "},
    };
    for (const Case& c : cases) {
        BuildOptions options;
        c.fill(options);
        EXPECT_EQ(options.toString(), c.text) << c.name;
        const BuildOptions copy(options);
        EXPECT_EQ(copy.toString(), c.text) << c.name << " (copy)";
    }
    BuildOptions o;
    o.define("N", 16);
    o.define("F", 0.1f);
    // The prologue gives the same defines as source lines, and here the float goes without the f
    // suffix that toString adds.
    EXPECT_EQ(o.prologue(), "#define N 16\n#define F 0.10000000149012\n");
}

// The -cl-std option needs both compileClStd and major version 2, so 1.2 does not get it even with
// the setting on. USENATIVE follows the caller's defines. The 2.1 text has two blanks in a row:
// one ends the standard, the other precedes the defines, and no fast-math flag stands between
// them.
TEST(ClBuildOptions, TheContextCompletesTheCallersOptions)
{
    struct Case {
        const char* name;
        std::int32_t major, minor;
        bool compileClStd, fastMath, nativeMath;
        const char* text;
    };
    const Case cases[] = {
        {"2.0 with standard", 2, 0, true, true, false, "-cl-std=CL2.0 -cl-fast-relaxed-math -D SAMPLE_COUNT=256 "},
        {"2.1 minor kept", 2, 1, true, false, false, "-cl-std=CL2.1  -D SAMPLE_COUNT=256 "},
        {"1.2 never", 1, 2, true, true, false, "-cl-fast-relaxed-math -D SAMPLE_COUNT=256 "},
        {"standard off", 2, 0, false, true, false, "-cl-fast-relaxed-math -D SAMPLE_COUNT=256 "},
        {"native after caller's", 0, 0, true, true, true,
         "-cl-fast-relaxed-math -D SAMPLE_COUNT=256 -D USENATIVE=1 "},
        {"nothing added", 0, 0, true, false, false, " -D SAMPLE_COUNT=256 "},
    };
    // One object serves every case, so a change made to it by completeOptions would pile up and
    // spoil the later texts too.
    BuildOptions options;
    options.define("SAMPLE_COUNT", 256);
    for (const Case& c : cases) {
        const auto context = offlineContext(c.major);
        context->clCVersionMinor = c.minor;
        context->compileClStd = c.compileClStd;
        context->fastMath = c.fastMath;
        context->nativeMath = c.nativeMath;
        EXPECT_EQ(context->completeOptions(options), c.text) << c.name;
    }
    EXPECT_EQ(options.toString(), " -D SAMPLE_COUNT=256 ") << "the caller's options are not changed";
}

// Flags 5 show the order of the checks: with version 1 the device queue is refused as unavailable,
// with version 2 the same flags fail as a mix of host and device. Flags 3 and 11 both contain bits
// 1 and 2, the in-order and out-of-order pair, so an additional bit does not hide that conflict.
TEST(ClCommandQueue, RefusesBadFlagSetsBeforeAnyOpenCLCall)
{
    const struct {
        std::int32_t flags;
        std::int32_t clMajor;
        const char* text;
    } cases[] = {{0, 1, "[CommandQueue] Error: Flags not set properly, must be non-zero"},
                 {3, 1, "[CommandQueue] Error: Flags not set properly, in-order and out-of-order flags both set"},
                 {11, 2, "[CommandQueue] Error: Flags not set properly, in-order and out-of-order flags both set"},
                 {4, 1, "[CommandQueue] Error: Device side queue is not available"},
                 {5, 1, "[CommandQueue] Error: Device side queue is not available"},
                 {5, 2, "[CommandQueue] Error: Host and device flag both set"},
                 {6, 2, "[CommandQueue] Error: Host and device flag both set"}};
    for (const auto& c : cases) {
        const auto context = offlineContext(c.clMajor);
        EXPECT_EQ(firstLine(thrownText([&] { CommandQueue(context.get(), nullptr, c.flags, 0); })), c.text)
            << "flags " << c.flags;
    }
}

// With one device in the context, the indexes 1 and -1 miss the list on either side;
// createCommandQueue then returns null and adds no queue. While there are no queues,
// setDefaultQueue ignores even index 0. An unknown program name throws instead.
TEST(ClContext, QueueAndDefaultIndexesOutsideTheListsChangeNothing)
{
    const auto context = offlineContext();
    EXPECT_EQ(context->createCommandQueue(1, 0, 1), nullptr);
    EXPECT_EQ(context->createCommandQueue(1, 0, -1), nullptr);
    EXPECT_EQ(context->queueCount(), 0u);
    context->setDefaultQueue(0);
    context->setDefaultQueue(-1);
    EXPECT_EQ(context->queueCount(), 0u);
    EXPECT_THROW(context->program("none"), std::out_of_range);
}

// Two binaries meet a context with one device. The counts are compared first, so it does not
// matter that these one-byte contents are no real programs.
TEST(ClProgram, BinariesForAnotherDeviceCountAreRefusedFirst)
{
    const auto context = offlineContext();
    EXPECT_EQ(firstLine(thrownText([&] { Program(context.get(), std::vector<Binary>{Binary{1}, Binary{2}}); })),
              "The number of binaries does not match the number of devices in the context");
}

// The cases pin at least 3 runs, at most 10, and in between another run while the total is under
// the budget. Three runs of 3400 us make 10200 and stop; three of 3300 make 9900, so a fourth
// follows. With 0 us the total does not grow, and the cap of 10 is what ends the loop.
TEST(ClTuning, TimedRunsStayWithinTheBudgetAndBounds)
{
    // Runs a kernel of a fixed duration through the rule and counts the timed runs.
    auto runsFor = [](std::int64_t usPerRun) {
        std::uint32_t runs = 0;
        std::int64_t total = 0;
        while (tuning::anotherRun(total, runs)) {
            total += usPerRun;
            ++runs;
        }
        return runs;
    };
    const struct {
        std::int64_t us;
        std::uint32_t runs;
    } cases[] = {{5000, 3}, {500, 10}, {20000, 3}, {3400, 3}, {3300, 4}, {1000, 10}, {1100, 10}, {0, 10}};
    for (const auto& c : cases) EXPECT_EQ(runsFor(c.us), c.runs) << c.us << " us per run";
}

// The result is an index, not a mean. In {9, 4, 4, 6} index 1 is kept because the 4 after it is
// not smaller; a later candidate has to be strictly faster to win.
TEST(ClTuning, TheEarliestOfEqualMeansWins)
{
    EXPECT_EQ(tuning::bestCandidate({7}), 0u);
    EXPECT_EQ(tuning::bestCandidate({9, 4, 4, 6}), 1u);
    EXPECT_EQ(tuning::bestCandidate({3, 3, 3}), 0u);
    EXPECT_EQ(tuning::bestCandidate({5, 6, 2}), 2u);
}

// Each format under its stored code (the numbers never change) and its OpenCL form.
TEST(ClImageFormats, MapsTheQbCodes)
{
    using F = qb::ImageFormat;
    // The pixel size is channels times bytes per channel: RGBA with 32-bit floats gives 4 * 4 =
    // 16, R with an 8-bit type gives 1.
    const struct {
        F format;
        std::int32_t code;
        cl_channel_order order;
        cl_channel_type type;
        std::uint64_t pixelSize;
    } cases[] = {{F::RGBA32F, 1, CL_RGBA, CL_FLOAT, 16},         {F::R32F, 3, CL_R, CL_FLOAT, 4},
                 {F::RGBA8, 5, CL_RGBA, CL_UNORM_INT8, 4},       {F::R8, 6, CL_R, CL_UNORM_INT8, 1},
                 {F::RGBA8I, 8, CL_RGBA, CL_SIGNED_INT8, 4},     {F::R8I, 9, CL_R, CL_SIGNED_INT8, 1},
                 {F::RGBA8UI, 10, CL_RGBA, CL_UNSIGNED_INT8, 4}, {F::R8UI, 11, CL_R, CL_UNSIGNED_INT8, 1},
                 {F::RGBA32UI, 12, CL_RGBA, CL_UNSIGNED_INT32, 16}};
    for (const auto& c : cases) {
        EXPECT_EQ(static_cast<std::int32_t>(c.format), c.code);
        const cl_image_format f = ImageFormats::toCLFormat(c.format);
        EXPECT_EQ(f.image_channel_order, c.order) << c.code;
        EXPECT_EQ(f.image_channel_data_type, c.type) << c.code;
        EXPECT_EQ(ImageFormats::pixelSize(f), c.pixelSize) << c.code;
    }
    // None of these codes is in the table above: some are gaps in the numbering, 13 follows the
    // last code and -1 lies below the first. An unlisted value throws and gets no default format.
    for (std::int32_t code : {0, 2, 4, 7, 13, -1})
        EXPECT_EQ(firstLine(thrownText([&] { ImageFormats::toCLFormat(static_cast<F>(code)); })),
                  "[ImageFormats] Error: Unknown format.")
            << code;
    for (cl_channel_order order : {CL_RG, CL_RA, CL_RGB})
        EXPECT_EQ(firstLine(thrownText([&] { ImageFormats::pixelSize(ImageFormats::makeFormat(order, CL_FLOAT)); })),
                  "[ImageFormats] Error: Unknown format.");
    // This type packs the whole pixel into 16 bits, so channels times bytes does not apply and
    // pixelSize refuses it.
    EXPECT_THROW(ImageFormats::pixelSize(ImageFormats::makeFormat(CL_RGBA, CL_UNORM_SHORT_565)), qb::Exception);
    EXPECT_EQ(ImageFormats::pixelSize(ImageFormats::makeFormat(CL_BGRA, CL_HALF_FLOAT)), 8u);
    EXPECT_EQ(ImageFormats::name(CL_RGBx), "CL_RGBx");
    EXPECT_EQ(ImageFormats::name(CL_UNORM_INT_101010), "CL_UNORM_INT_101010");
    EXPECT_EQ(ImageFormats::name(0x1234), "Unknown");
}

TEST(ClFiles, ReadingFailuresNameThePath)
{
    qb::testing::TempFolder folder;
    qb::testing::writeFile(folder.file("empty.cl"), "");
    // The length 3 is passed so that the zero byte stays in the string; built from the bare
    // literal it would end after "a".
    qb::testing::writeFile(folder.file("one.cl"), std::string("a\0b", 3));
    EXPECT_EQ(firstLine(thrownText([&] { qb::FileManager::readFile(folder.file("none.cl")); })),
              "[FileManager] Cannot open file: " + folder.file("none.cl"));
    EXPECT_EQ(firstLine(thrownText([&] { qb::FileManager::readFile(folder.file("empty.cl")); })),
              "File empty: " + folder.file("empty.cl"));

    const std::string one = folder.file("one.cl"), none = folder.file("none.cl");
    // The first argument is the number of paths that follow. One unreadable path fails the whole
    // call, even if an earlier file could be read.
    EXPECT_EQ(loadFiles(1, one.c_str()), std::vector<std::string>{std::string("a\0b", 3)});
    EXPECT_EQ(firstLine(thrownText([&] { loadFiles(2, one.c_str(), none.c_str()); })), "Error opening file");
    EXPECT_EQ(firstLine(thrownText([&] { loadProgramSources(nullptr, folder.path() + "/", {"x.cl", "y.cl"}, ""); })),
              "Can't find opencl source/binary files");
}

TEST(ClFiles, WritingFailuresAreReported)
{
    qb::testing::TempFolder folder;
    const std::string binary = folder.file("prog.bin"), sources = folder.file("prog.cl");
    // The file receives the first binary alone, bytes 1, 0 and 2; the 9 of the second does not
    // appear in it.
    saveBinary({Binary{1, 0, 2}, Binary{9}}, binary);
    EXPECT_EQ(qb::testing::readFile(binary), std::string("\x01\x00\x02", 3));
    saveSources({"kernel void a() {}", "kernel void b() {}"}, sources);
    EXPECT_EQ(qb::testing::readFile(sources), "kernel void a() {}\nkernel void b() {}\n");

    const std::string missing = folder.file("no folder/prog.bin");
    EXPECT_EQ(firstLine(thrownText([&] { saveBinary({Binary{1}}, missing); })),
              "[cl::saveBinary] Cannot write file: " + missing);
    // An empty list counts as a write failure with the same text, although this path was written
    // without trouble above.
    EXPECT_EQ(firstLine(thrownText([&] { saveBinary({}, binary); })), "[cl::saveBinary] Cannot write file: " + binary);
    EXPECT_EQ(firstLine(thrownText([&] { saveSources({"x"}, missing); })),
              "[cl::saveSources] Cannot write file: " + missing);
}

TEST(ClVectors, ComponentwiseOperations)
{
    const Float4 a = makeFloat4(1, 2, 3, 4), b = makeFloat4(0.5f, -1, 2, 8);
    auto same = [](const Float4& v, float x, float y, float z, float w) {
        return v.s[0] == x && v.s[1] == y && v.s[2] == z && v.s[3] == w;
    };
    EXPECT_TRUE(same(a * 2.0f, 2, 4, 6, 8));
    EXPECT_TRUE(same(a + 1.0f, 2, 3, 4, 5));
    EXPECT_TRUE(same(a - 1.0f, 0, 1, 2, 3));
    EXPECT_TRUE(same(a * b, 0.5f, -2, 6, 32));
    EXPECT_TRUE(same(a - b, 0.5f, 3, 1, -4));
    Float4 c = a;
    EXPECT_TRUE(same(c += b, 1.5f, 1, 5, 12));
    EXPECT_TRUE(same(c -= b, 1, 2, 3, 4));
    // The fourth component stays out: 0.5 - 2 + 6 = 4.5, where including it would add 4 * 8 = 32.
    EXPECT_EQ(dot3(a, b), 0.5f - 2 + 6);
    // The fourth component is ignored, 4 against 99, and a small difference is tolerated: 0.000001
    // passes, 0.0001 does not.
    EXPECT_TRUE(equal3(a, makeFloat4(1.000001f, 2, 3, 99)));
    EXPECT_FALSE(equal3(a, makeFloat4(1.0001f, 2, 3, 4)));
    const Float2 f2 = makeFloat2(3, 4);
    const Int4 i4 = makeInt4(1, -2, 3, -4);
    EXPECT_EQ(f2.s[1], 4);
    EXPECT_EQ(i4.s[3], -4);
    // OpenCL defines float4 and int4 as 16 bytes and float2 as 8. A host type of another size
    // would shift the elements of arrays shared with kernels.
    static_assert(sizeof(Float4) == 16 && sizeof(Int4) == 16 && sizeof(Float2) == 8, "host vector layout");
}
