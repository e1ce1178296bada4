// The n-body kernel text on the machine's OpenCL device, built as the staged data holds it
// (the dialect, then nbody.cl): the Morton keys of bodies inside and far outside the cube.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <memory>
#include <limits>
#include <vector>

#include "nbody_reference/nbody_reference.h"
#include "qb/cl/buffer.h"
#include "qb/cl/program.h"
#include "qb/cl/testing/device_context.h"
#include "qb/cl/testing/run_kernel.h"
#include "qb/work_size.h"

namespace {

constexpr int kLevels = 10;
constexpr int kCells = 1 << kLevels;

// The cells along x, y and z that a key of 3 x kLevels bits interleaves (x highest).
struct Cells {
    int x = 0, y = 0, z = 0;
};

Cells cellsOf(std::int32_t key)
{
    Cells c;
    for (int bit = 0; bit < kLevels; ++bit) {
        c.x |= ((key >> (3 * bit + 2)) & 1) << bit;
        c.y |= ((key >> (3 * bit + 1)) & 1) << bit;
        c.z |= ((key >> (3 * bit)) & 1) << bit;
    }
    return c;
}

class NBodyKernel : public qbcl_test::DeviceTest {
protected:
    void SetUp() override
    {
        DeviceTest::SetUp();
        const std::string data = NBODY_STAGE_DATA;
        program = std::make_unique<qb::cl::Program>(
            context.get(),
            std::vector<std::string>{qb::FileManager::readFile(data + qb::cl::kKernelDialect),
                                     qb::FileManager::readFile(data + "src_cl/nbody/nbody.cl")},
            "");
    }

    // EncodeMortons over the bodies in the cube of the two corners: (key, index) per body.
    std::vector<std::int32_t> keys(std::vector<float> bodies, std::vector<float> low, std::vector<float> high)
    {
        const std::size_t n = bodies.size() / 4;
        std::vector<std::int32_t> out(2 * n, -1);
        qb::cl::MemoryObjectList list;
        qb::cl::Buffer* positions =
            qb::cl::createBuffer(list, context.get(), bodies.size() * 4, bodies.data(), queue, CL_MEM_READ_ONLY);
        qb::cl::Buffer* keyBuffer =
            qb::cl::createBuffer(list, context.get(), out.size() * 4, out.data(), queue, CL_MEM_READ_WRITE);
        qb::cl::Buffer* a = qb::cl::createBuffer(list, context.get(), 16, low.data(), queue, CL_MEM_READ_ONLY);
        qb::cl::Buffer* b = qb::cl::createBuffer(list, context.get(), 16, high.data(), queue, CL_MEM_READ_ONLY);
        qb::cl::testing::runKernel(queue, program->kernel("EncodeMortons"), qb::WorkSize(n), qb::WorkSize(), positions,
                                   keyBuffer, a, b, std::int32_t(kLevels));
        QB_CL_CHECK(queue->enqueueReadBuffer(keyBuffer, out.data(), false));
        return out;
    }

    std::unique_ptr<qb::cl::Program> program;
};

// A coordinate far outside the cube (finite but huge), infinite or not a number takes an end
// cell, the one the CPU reference gives.
TEST_F(NBodyKernel, BodiesOutsideTheCubeTakeTheNearestEndCell)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float x, y, z;
        Cells cells;
    } cases[] = {
        {"inside", 0.0f, 0.5f, 0.9999f, {0, 511, 1023}},
        {"far outside above", 1e30f, 1e30f, 1e30f, {1023, 1023, 1023}},
        {"far outside below", -1e30f, -1e30f, -1e30f, {0, 0, 0}},
        {"largest floats", std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), 0.5f, {1023, 0, 511}},
        {"just outside", 1.5f, -0.5f, 1.0f, {1023, 0, 1023}},
        {"infinite", inf, -inf, 0.25f, {1023, 0, 255}},
        {"not a number", nan, 0.5f, nan, {0, 511, 0}},
    };
    std::vector<float> bodies;
    for (const Case& c : cases) bodies.insert(bodies.end(), {c.x, c.y, c.z, 1.0f});
    const std::vector<float> low = {0, 0, 0, 0}, high = {1, 1, 1, 0};
    const std::vector<std::int32_t> out = keys(bodies, low, high);

    const float edge = 1.0f * 1.0001f + 1e-6f;  // the kernel's cube around the corners
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(out[2 * i + 1], std::int32_t(i));
        const Cells got = cellsOf(out[2 * i]);
        EXPECT_EQ(got.x, c.cells.x);
        EXPECT_EQ(got.y, c.cells.y);
        EXPECT_EQ(got.z, c.cells.z);
        EXPECT_EQ(got.x, nbody_reference::cellOf(c.x, 0.0f, edge, kCells));
        EXPECT_EQ(got.y, nbody_reference::cellOf(c.y, 0.0f, edge, kCells));
        EXPECT_EQ(got.z, nbody_reference::cellOf(c.z, 0.0f, edge, kCells));
    }
}

}  // namespace
