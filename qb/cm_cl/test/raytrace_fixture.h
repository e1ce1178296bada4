#pragma once

// The ray-casting module on the machine's OpenCL device over a random triangle soup whose
// kd-tree is built as the test hosts build it, with ray transfers for the tests.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kdtree_reference/ray_cast.h"
#include "kdtree_reference/soup.h"
#include "qb/cl/buffer.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/testing/device_context.h"
#include "qb/cm_cl/cm_raytrace.h"
#include "qb/resources.h"
#include "sss/kdtree_builder.h"

namespace raytrace_test {

using qb::cm::HitRecord;
using qb::cm::RayRecord;

class RaytraceTest : public qbcl_test::DeviceTest {
protected:
    static constexpr std::size_t kTriangles = 400;

    void SetUp() override
    {
        qbcl_test::DeviceTest::SetUp();
        qb::Resources::instance().setReadPath(RAYTRACE_DATA_DIR);
        soup = kdtree_reference::randomSoup(kTriangles, 0.3f, 77);
        kdtree_reference::soupScene(soup, 150, desc, geometry);
        sss::buildKdTree(desc, geometry);
        kdTriangles = geometry.tris;
    }

    // The module with the calculator's settings, or with the given ones.
    void load(bool packTextures = true, bool primaryRays = false, std::int32_t width = 64, std::int32_t height = 64,
              bool extended = false, float parameter = 0.0f, bool meshUpdate = false)
    {
        module = std::make_unique<cm::CM_Raytrace>();
        module->setParameters(&desc, &geometry, width, height, packTextures, primaryRays, extended, parameter,
                              meshUpdate, false, false);
        module->loadPrograms(context.get(), queue, &list);
    }

    template <class T>
    qb::cl::Buffer* deviceArray(const std::vector<T>& values)
    {
        const std::uint64_t bytes = values.size() * sizeof(T);
        qb::cl::Buffer* buffer = qb::cl::createBuffer(list, context.get(), bytes, CL_MEM_READ_WRITE);
        EXPECT_EQ(queue->enqueueWriteBuffer(buffer, true, 0, bytes, values.data()), CL_SUCCESS);
        return buffer;
    }

    template <class T>
    std::vector<T> read(qb::cl::Buffer* buffer, std::size_t count)
    {
        std::vector<T> values(count);
        EXPECT_EQ(queue->enqueueReadBuffer(buffer, true, 0, count * sizeof(T), values.data()), CL_SUCCESS);
        return values;
    }

    // Casts the rays over the range on the device (values: one per ray) and returns the hits.
    std::vector<HitRecord> cast(const std::vector<RayRecord>& rays, const std::vector<std::int32_t>& values,
                                const qb::WorkSize& range)
    {
        qb::cl::Buffer* hits = deviceArray(std::vector<HitRecord>(rays.size()));
        module->setInputs(deviceArray(rays), deviceArray(values), hits, range, nullptr, nullptr);
        module->run();
        EXPECT_EQ(queue->finish(), CL_SUCCESS);
        return read<HitRecord>(hits, rays.size());
    }

    std::vector<kdtree_reference::Triangle3> soup;
    qb::SceneDesc desc;
    qb::SceneGeometry geometry;
    std::vector<float> kdTriangles;  // the triangle array as built
    qb::cl::MemoryObjectList list;
    std::unique_ptr<cm::CM_Raytrace> module;
};

}  // namespace raytrace_test
