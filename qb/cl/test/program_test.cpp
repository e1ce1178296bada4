// Programs, kernels and arguments on the machine's OpenCL device.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "lx/testing/log_capture.h"
#include "qb/cl/buffer.h"
#include "qb/cl/kernel.h"
#include "qb/cl/program.h"
#include "qb/cl/testing/device_context.h"
#include "qb/resources.h"
#include "qb/testing/temp_folder.h"

using namespace qb::cl;
using qbcl_test::firstLine;
using qbcl_test::thrownText;

namespace {

// VALUE and FACTOR are defined nowhere in the source, so it compiles only with options that supply
// both. The two kernels take their arguments in the same order: the buffer, then a 4-byte value.
const char* const kFillSource = R"(
kernel void fill(global int* out, int offset)
{
    out[get_global_id(0)] = VALUE + offset;
}
kernel void scale(global float* out, float factor)
{
    out[get_global_id(0)] = FACTOR * factor;
}
)";

// A data folder of the test's own, set as the read path.
class ProgramTest : public qbcl_test::DeviceTest {
protected:
    // The read path ends in a slash because relative names such as src_cl/fill.cl are appended to
    // it. Resources is a single shared instance, so each test points it at its own folder before
    // creating programs.
    void SetUp() override
    {
        DeviceTest::SetUp();
        qb::Resources::instance().setReadPath(data.path() + "/");
        qb::testing::writeFile(data.file("src_cl/fill.cl"), kFillSource);
    }

    // Runs fill over n items and returns what it wrote.
    std::vector<std::int32_t> runFill(Program* program, std::int32_t offset, std::size_t n = 16)
    {
        MemoryObjectList list;
        Buffer* out = createBuffer(list, context.get(), n * 4, CL_MEM_READ_WRITE);
        Kernel* fill = program->kernel("fill");
        cl_int status = KernelArgs(fill).arg(out).arg(offset).status();
        // GoogleTest's ASSERT macros need a function returning void, so failures here leave as
        // exceptions from QB_CL_CHECK. Each step is checked before the next one uses its result.
        QB_CL_CHECK(status);
        status = queue->enqueueKernel(fill, qb::WorkSize(n), false);
        QB_CL_CHECK(status);
        status = queue->enqueueReadBuffer(out, false);
        QB_CL_CHECK(status);
        const auto* values = static_cast<const std::int32_t*>(out->hostPtr);
        // Copied out because the buffer and its host copy belong to the list, which ends with this
        // function.
        return std::vector<std::int32_t>(values, values + n);
    }

    qb::testing::TempFolder data;
};

// The options keep the order of the calls, so VALUE comes before FACTOR in the text handed to the
// compiler.
BuildOptions valueOptions(std::int32_t value)
{
    BuildOptions options;
    options.define("VALUE", value);
    options.define("FACTOR", 0.5f);
    return options;
}

}  // namespace

TEST_F(ProgramTest, BuildsFromTheDataFolderWithTheDefines)
{
    lx::testing::LogCapture log;
    Program* program = context->createProgram("fill", "src_cl/fill.cl", valueOptions(40));
    // The fast-math option is there without being asked for. The float is written with a decimal
    // point and an f, so OpenCL takes it as single precision, and each define ends in a space, the
    // last one too.
    EXPECT_EQ(program->options(), "-cl-fast-relaxed-math -D VALUE=40 -D FACTOR=0.50000000000000f ");
    // VALUE 40 plus offset 2.
    EXPECT_EQ(runFill(program, 2), std::vector<std::int32_t>(16, 42));
    EXPECT_EQ(program->kernels().size(), 2u);
    EXPECT_TRUE(log.contains(lx::log::kInfo, "OpenCL program created, cl sources loaded."));
    EXPECT_TRUE(log.contains(lx::log::kInfo, "OpenCL program executable has been built."));
    // The work-group size is logged once per kernel name, not again when the kernel is run or
    // looked up.
    EXPECT_EQ(log.count("  [fill] Maximum work-group size: " + std::to_string(program->kernel("fill")->maxWorkGroupSize())), 1);
    EXPECT_EQ(context->program("fill"), program);
    EXPECT_THROW(program->kernel("missing"), std::out_of_range);
}

TEST_F(ProgramTest, APathThatHoldsTheDataFolderIsUsedUnchanged)
{
    // This path already begins with the read path, and putting the folder in front a second time
    // would name a file that does not exist.
    Program* program = context->createProgram("full", data.file("src_cl/fill.cl"), valueOptions(1));
    EXPECT_EQ(runFill(program, 0, 4), std::vector<std::int32_t>(4, 1));
}

TEST_F(ProgramTest, ANameIsBuiltOnceButItsFilesAreReadEachTime)
{
    Program* first = context->createProgram("fill", "src_cl/fill.cl", valueOptions(7));
    // The stored program is found by its name alone. The new options are ignored, so the kernel
    // still yields 7 and not 9; a different configuration needs a different name.
    Program* second = context->createProgram("fill", "src_cl/fill.cl", valueOptions(9));
    EXPECT_EQ(first, second);
    EXPECT_EQ(runFill(second, 0, 4), std::vector<std::int32_t>(4, 7));
    std::filesystem::remove(data.file("src_cl/fill.cl"));
    // The program is still stored, yet the call throws: the source files are opened before the
    // stored program is returned, so they must stay in place as long as the name is requested.
    EXPECT_EQ(firstLine(thrownText([&] { context->createProgram("fill", "src_cl/fill.cl", valueOptions(7)); })),
              "[FileManager] Cannot open file: " + data.file("src_cl/fill.cl"));
}

TEST_F(ProgramTest, ABuildErrorIsReportedWithItsLogAndNothingIsStored)
{
    lx::testing::LogCapture log;
    // The undeclared name nope serves as a marker that the compiler's message repeats, which lets
    // the checks below find that message in each place it should reach.
    qb::testing::writeFile(data.file("src_cl/broken.cl"), "kernel void broken(global int* out) { out[0] = nope; }\n");
    const std::string text = thrownText([&] { context->createProgram("broken", "src_cl/broken.cl", BuildOptions()); });
    EXPECT_EQ(firstLine(text), "OpenCL error: [CL_BUILD_PROGRAM_FAILURE]");
    const std::vector<std::string> logs = log.linesContaining("CL program build log (device 0):\n");
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_NE(logs[0].find("nope"), std::string::npos) << logs[0];
    // The message carries the device's log between its first line and the call site, and
    // so does the error entry of the log.
    const std::size_t logAt = text.find("\nbuild log of device 0:\n");
    ASSERT_NE(logAt, std::string::npos) << text;
    // If the marker were missing after the build log heading, find would return npos, the largest
    // value, and the comparison would fail as well.
    EXPECT_LT(text.find("nope", logAt), text.find("\nfile: ")) << text;
    const std::vector<std::string> failures =
        log.linesContaining("OpenCL program build failed: [CL_BUILD_PROGRAM_FAILURE]");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("nope"), std::string::npos) << failures[0];
    // A failed build must leave no entry under the name, or the second attempt below would get the
    // broken program back.
    EXPECT_THROW(context->program("broken"), std::out_of_range);
    // The name is tried again once the source is mended.
    qb::testing::writeFile(data.file("src_cl/broken.cl"), "kernel void broken(global int* out) { out[0] = 1; }\n");
    EXPECT_NO_THROW(context->createProgram("broken", "src_cl/broken.cl", BuildOptions()));
}

TEST_F(ProgramTest, ProgramSourcesFromTheFilesThatExist)
{
    BuildOptions options = valueOptions(5);
    // A file that cannot be found is skipped, and the program is built from the rest. The caller
    // owns the result, hence the unique_ptr.
    std::unique_ptr<Program> program(
        loadProgramSources(context.get(), data.path() + "/src_cl/", {"missing.cl", "fill.cl"}, options.toString()));
    EXPECT_EQ(runFill(program.get(), 1, 4), std::vector<std::int32_t>(4, 6));
    EXPECT_THROW(context->program("fill"), std::out_of_range) << "not cached in the context";
}

// The program the binaries come from is gone before they are rebuilt: with its kernel cache
// off, PoCL unpacks a binary into its source program's build folder and removes that folder
// when either program goes, at times on one of its own threads while the other program
// still works in it.
TEST_F(ProgramTest, BinariesRebuildTheSameKernels)
{
    std::vector<Binary> binaries;
    {
        const std::unique_ptr<Program> source(
            loadProgramSources(context.get(), data.path() + "/src_cl/", {"fill.cl"}, valueOptions(3).toString()));
        // The binaries are held outside this block, so they outlive the program they were taken
        // from.
        binaries = source->binaries();
    }
    ASSERT_EQ(binaries.size(), 1u);
    ASSERT_FALSE(binaries[0].empty());
    saveBinary(binaries, data.file("fill.bin"));
    // With a single binary the file has the size of its bytes, so nothing is added around them.
    EXPECT_EQ(qb::testing::readFile(data.file("fill.bin")).size(), binaries[0].size());

    Program fromBinary(context.get(), binaries);
    EXPECT_EQ(fromBinary.options(), "");
    // The binary was compiled with VALUE 3, so 3 + 10 = 13 comes out although the rebuilt program
    // has no options of its own.
    EXPECT_EQ(runFill(&fromBinary, 10, 8), std::vector<std::int32_t>(8, 13));
}

TEST_F(ProgramTest, KernelArgumentsAreSetInOrderAndTrackedOnRequest)
{
    Program* program = context->createProgram("fill", "src_cl/fill.cl", valueOptions(0));
    Kernel* fill = program->kernel("fill");
    EXPECT_EQ(fill->localSize().dims(), 0) << "a fresh kernel leaves the local size to OpenCL";
    MemoryObjectList list;
    Buffer* out = createBuffer(list, context.get(), 64, CL_MEM_READ_WRITE);

    KernelArgs args(fill);
    args.arg(out).arg(std::int32_t(1));
    EXPECT_EQ(args.status(), CL_SUCCESS);
    // The index is the position of the next argument, so it equals the number set so far.
    EXPECT_EQ(args.index(), 2);
    EXPECT_TRUE(fill->trackedBuffers().empty());

    // track, then a value: nothing is tracked and the flag does not carry over.
    KernelArgs(fill).track().arg(std::int32_t(0)).arg(out);
    EXPECT_TRUE(fill->trackedBuffers().empty());
    KernelArgs(fill).track().arg(out).track().arg(std::int32_t(0));
    // The tracked list belongs to the kernel and not to KernelArgs, so it keeps growing across
    // these temporaries and does not merge duplicates.
    KernelArgs(fill).track().arg(out);
    EXPECT_EQ(fill->trackedBuffers(), (std::vector<Buffer*>{out, out})) << "listed every time";
}

TEST_F(ProgramTest, AnArgumentOfTheWrongSizeIsReported)
{
    Program* program = context->createProgram("fill", "src_cl/fill.cl", valueOptions(0));
    Kernel* scale = program->kernel("scale");
    MemoryObjectList list;
    Buffer* out = createBuffer(list, context.get(), 64, CL_MEM_READ_WRITE);
    const double wide = 2.0;
    // A double has 8 bytes and the kernel's float 4. The call returns the error code and does not
    // throw, which leaves the check to the caller.
    EXPECT_EQ(scale->setArgBytes(1, sizeof wide, &wide), CL_INVALID_ARG_SIZE);
    // A 4-byte value where the kernel takes a buffer, and a buffer where it takes a float.
    const cl_int status = KernelArgs(scale).arg(std::int32_t(3)).arg(out).status();
    EXPECT_NE(status, CL_SUCCESS);
    EXPECT_EQ(firstLine(thrownText([&] { QB_CL_CHECK(status); })), "OpenCL error: [CL_INVALID_ARG_SIZE]");
    // A new KernelArgs starts again at argument 0 with a clean status, so the kernel is usable
    // after the failed attempts.
    EXPECT_EQ(KernelArgs(scale).arg(out).arg(2.0f).status(), CL_SUCCESS);
}

// Two failures with different codes: the status is the first one's, never a blend of
// both (CL_INVALID_ARG_SIZE | CL_INVALID_ARG_INDEX is CL_INVALID_ARG_INDEX).
TEST_F(ProgramTest, TheFirstFailingArgumentGivesTheStatus)
{
    Program* program = context->createProgram("fill", "src_cl/fill.cl", valueOptions(0));
    Kernel* scale = program->kernel("scale");
    const std::int32_t three = 3;
    const float factor = 2.0f;
    // The two codes are first established one by one, so the chain below is known to meet both
    // failures.
    ASSERT_EQ(scale->setArg(0, &three), CL_INVALID_ARG_SIZE) << "a 4-byte value for the buffer";
    ASSERT_EQ(scale->setArg(2, &factor), CL_INVALID_ARG_INDEX) << "scale takes two arguments";
    KernelArgs args(scale);
    // Argument 0 fails with CL_INVALID_ARG_SIZE (-51), 1 succeeds and 2 fails with
    // CL_INVALID_ARG_INDEX (-49). The success in between must not reset the status, and the later
    // code must not replace it. The index moves on past failures, so it ends at 3.
    args.arg(three).arg(factor).arg(factor);
    EXPECT_EQ(args.index(), 3);
    EXPECT_EQ(firstLine(thrownText([&] { QB_CL_CHECK(args.status()); })), "OpenCL error: [CL_INVALID_ARG_SIZE]");
}

TEST_F(ProgramTest, DeviceQueriesReadTheDevice)
{
    // The array's length is derived from what the device returns, and it must match the number of
    // dimensions the device reports.
    EXPECT_EQ(getDeviceInfoSizeArray(device(), CL_DEVICE_MAX_WORK_ITEM_SIZES).size(),
              getDeviceInfoUInt(device(), CL_DEVICE_MAX_WORK_ITEM_DIMENSIONS));
    const std::string name = getDeviceInfoString(device(), CL_DEVICE_NAME);
    EXPECT_FALSE(name.empty());
    // Device names may carry padding or repeated blanks; reducing one again must change nothing if
    // the query has already done so.
    EXPECT_EQ(name, reduceWhitespace(name));
    EXPECT_GE(getDeviceInfoSize(device(), CL_DEVICE_MAX_WORK_GROUP_SIZE), 1u);
    EXPECT_FALSE(getPlatformInfoString(context->platformId(), CL_PLATFORM_VERSION).empty());
    const std::string type = deviceClassName(device());
    EXPECT_EQ(type, isCPUDevice(device()) ? "CPU" : type);
    EXPECT_TRUE(type == "CPU" || type == "iGPU" || type == "dGPU" || type == "ACC") << type;
    EXPECT_TRUE(context->supportsImage2DFormat("CL_RGBA + CL_UNORM_INT8"));
    // The format name is matched as exact text, so leaving out the blanks around the plus sign
    // makes a supported format look unsupported.
    EXPECT_FALSE(context->supportsImage2DFormat("CL_RGBA+CL_UNORM_INT8"));

    Program* program = context->createProgram("fill", "src_cl/fill.cl", valueOptions(0));
    Kernel* fill = program->kernel("fill");
    EXPECT_EQ(getKernelInfoString(fill->handle(), CL_KERNEL_FUNCTION_NAME), "fill");
    EXPECT_EQ(getKernelInfoUInt(fill->handle(), CL_KERNEL_NUM_ARGS), 2u);
    // OpenCL returns three sizes even for a kernel that, like fill, declares no required
    // work-group size.
    EXPECT_EQ(getKernelWorkGroupInfoSizeArray(fill->handle(), device(), CL_KERNEL_COMPILE_WORK_GROUP_SIZE).size(), 3u);
}
