// Programs, kernel look-up and kernel arguments over the recording fake driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qb/cu/base.h"
#include "qb/cu/memory.h"
#include "qb/cu/program.h"
#include "qb/cu/testing/cuda_fixture.h"

using namespace qb::cu;

namespace {

// Covers how a program finds kernels in its modules, how the required look-up reports a missing
// one, and how a kernel stores its argument pointers. The fixture writes two modules that both
// define "shared" and have one further kernel each, which shows which module answered a look-up.
// Programs are made by the context and go when it is released. The argument tests need no module,
// as they look only at the pointer array.
class ProgramTest : public cuda_fixture::CudaTest {
protected:
    ProgramTest()
    {
        writeModule("m1", cuda_fixture::entry("shared", "") + cuda_fixture::entry("first", ""));
        writeModule("m2", cuda_fixture::entry("shared", "") + cuda_fixture::entry("second", ""));
        context = firstContext();
    }
    Context* context = nullptr;
};

// A null function is enough, because these kernels are never launched.
Kernel fresh() { return Kernel(nullptr, "k"); }

}  // namespace

TEST_F(ProgramTest, KernelsResolveInModuleOrderOnceAndMissingOnesAreSearchedEachTime)
{
    Program* program = context->getProgram("p", std::vector<std::string>{"m1.ptx", "m2.ptx"});
    Kernel* shared = program->getKernel("shared");
    ASSERT_NE(shared, nullptr);
    Kernel* second = program->getKernel("second");
    ASSERT_NE(second, nullptr);
    CUfunction inFirst = nullptr;
    // Asks the driver directly for module 0's function, so that the comparison shows which of the
    // two "shared" kernels was chosen.
    ASSERT_EQ(cudaw::cuModuleGetFunction(&inFirst, program->modules()[0], "shared"), CUDA_SUCCESS);
    EXPECT_EQ(shared->function(), inFirst) << "the first module's function";
    EXPECT_EQ(shared->name(), "shared");

    driver.calls.clear();
    EXPECT_EQ(program->getKernel("shared"), shared);
    EXPECT_EQ(driver.callCount("cuModuleGetFunction"), 0) << "a found kernel is kept";
    EXPECT_EQ(program->getKernel("absent"), nullptr);
    EXPECT_EQ(program->kernel("absent"), nullptr);
    // Two look-ups across two modules make 4 calls: a miss is not remembered, so each look-up
    // searches again.
    EXPECT_EQ(driver.callCount("cuModuleGetFunction"), 4) << "both modules, both times";
}

// The required lookup hands out what getKernel finds, in any module of the program; a kernel
// that no module has fails with its name, the program's and the line asking for it.
TEST_F(ProgramTest, ARequiredKernelIsFoundOrNamedWithItsModuleAtTheCallersLine)
{
    Program* program = context->getProgram("p", std::vector<std::string>{"m1.ptx", "m2.ptx"});
    EXPECT_EQ(QB_CU_KERNEL(program, "p", "second"), program->getKernel("second"));
    EXPECT_EQ(QB_CU_KERNEL(program, "p", "first")->name(), "first");
    // The look-up stands two lines below this one. A line added or removed between them breaks the
    // expected message.
    const int line = __LINE__ + 2;
    try {
        QB_CU_KERNEL(program, "p", "third");
        FAIL() << "no exception";
    } catch (const qb::Exception& e) {
        const std::string site = "file: " + std::string(__FILE__) + ", line: " + std::to_string(line);
        EXPECT_EQ(std::string(e.what()), "kernel third missing from module p\n" + site + "\n");
    }
}

TEST_F(ProgramTest, OtherLookupFailuresThrowAndDestructionUnloadsEveryModule)
{
    Program* program = context->getProgram("p", std::vector<std::string>{"m1.ptx", "m2.ptx"});
    driver.failCall("cuModuleGetFunction", CUDA_ERROR_INVALID_HANDLE);
    // Only a kernel that is not found gives null; another driver error must not pass for a missing
    // kernel.
    EXPECT_THROW(program->getKernel("first"), CUException);
    EXPECT_EQ(driver.liveModules(), 2u);
    // This ends the program with its context, so neither pointer may be used afterwards.
    Environment::instance()->releaseContexts();
    EXPECT_EQ(driver.liveModules(), 0u);
}

TEST(KernelArguments, TheArrayGrowsByTenKeepingAtLeastOneNullEntryAfterTheHighest)
{
    struct Case {
        const char* name;
        std::vector<std::size_t> indexes;
        std::size_t entries;
    };
    // An index fits while index + 1 is below the entry count. Index 8 leaves entry 9 null in an
    // array of 10, index 9 would fill it and so grows the array to 20, and index 25 goes straight
    // to 30.
    const Case cases[] = {
        {"fresh", {}, 10},
        {"index 8 fits", {8}, 10},
        {"index 9 grows", {9}, 20},
        {"in order up to 19", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}, 30},
        {"index 25 at once", {25}, 30},
    };
    int values[32] = {};
    for (const Case& c : cases) {
        Kernel kernel = fresh();
        for (std::size_t i : c.indexes) kernel.setArgPointer(i, &values[i]);
        EXPECT_EQ(kernel.argumentCount(), c.entries) << c.name;
        for (std::size_t i : c.indexes) EXPECT_EQ(kernel.arguments()[i], &values[i]) << c.name;
        EXPECT_EQ(kernel.arguments()[kernel.argumentCount() - 1], nullptr) << c.name;
    }
}

TEST_F(ProgramTest, ArgumentBuilderFillsInOrderAndTracksOnlyTheMarkedBuffer)
{
    MemoryObjectList list;
    Buffer* a = createBuffer(&list, 16);
    Buffer* b = createBuffer(&list, 16);
    float scale = 2.0f;
    Kernel kernel = fresh();
    KernelArgs args(&kernel);
    args.arg(a);
    // Set after a was added, so only b is tracked. The pointer to scale is no buffer and adds
    // nothing to the tracked list.
    args.track = true;
    args.arg(b).arg(&scale);
    EXPECT_EQ(kernel.arguments()[0], &a->devicePointer);
    EXPECT_EQ(kernel.arguments()[1], &b->devicePointer);
    EXPECT_EQ(kernel.arguments()[2], &scale);
    EXPECT_EQ(kernel.arguments()[3], nullptr);
    EXPECT_EQ(kernel.trackedBuffers(), std::vector<Buffer*>{b});
}
