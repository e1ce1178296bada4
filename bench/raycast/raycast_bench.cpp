// The ray-casting module on the machine's OpenCL device (PoCL: the same cores) against the
// host walk along the ropes of the same kd-tree on the thread pool (ranges of rays taken as
// threads come free), on the same rays through the subsurface-scattering scene. Both sides
// find the nearest hit of every ray; the device pass is the module's (clear the hits,
// intersect). Timed through the harness; prints rays per second and the ratio.
// Usage: CALCUVIA_ALLOW_CPU_DEVICES=1 raycast_bench [grid edge, default 512]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/harness.h"
#include "bench/kernel_code.h"
#include "bench/thread_pool.h"
#include "kdtree_reference/ray_cast.h"
#include "kdtree_reference/soup.h"
#include "qb/cl/buffer.h"
#include "qb/cl/command_queue.h"
#include "qb/cm_cl/cm_raytrace.h"
#include "qb/resources.h"
#include "qb/scene/scene_loader.h"

namespace {

constexpr int kWarmups = 2;
constexpr int kRuns = 41;
constexpr std::size_t kGrain = 256;  // rays per range on the pool

// Random rays of the unit cube stretched over the scene box.
std::vector<qb::cm::RayRecord> sceneRays(std::size_t count, const qb::KDAABB& box)
{
    std::vector<qb::cm::RayRecord> rays = kdtree_reference::randomRays(count, 5);
    for (auto& r : rays)
        for (int a = 0; a < 3; ++a) {
            const float c = 0.5f * (box.min[a] + box.max[a]), h = 0.5f * (box.max[a] - box.min[a]);
            r.origin[a] = c + h * r.origin[a];
            r.direction[a] *= h;
        }
    return rays;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t edge = argc > 1 ? std::size_t(std::atoi(argv[1])) : 512;
    const std::size_t count = edge * edge;

    bench::captureKernelBinaries();
    qb::SceneLoader loader;
    loader.selectScene(qb::PXLMEDIA_BEAR);
    const std::string cache =
        (std::filesystem::temp_directory_path() / ("calcuvia-raycast-bench-" + std::to_string(::getpid()) + "/")).string();
    loader.setPaths(RAYCAST_BENCH_DATA, cache);
    loader.loadScene(qb::kFlatScene);
    loader.loadKdTree();
    const qb::SceneGeometry kd = loader.geometry();  // the host's copy, before the module grows it
    const std::vector<qb::cm::RayRecord> rays = sceneRays(count, kd.kdAABB[0]);

    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    if (!bench::findDevice(platform, device)) return 1;
    const std::unique_ptr<qb::cl::Context> context = bench::createContext(platform, device);
    qb::cl::CommandQueue* queue = context->defaultQueue();
    qb::Resources::instance().setReadPath(RAYCAST_BENCH_DATA);
    qb::cl::MemoryObjectList list;
    cm::CM_Raytrace module;
    module.setParameters(&loader, int(edge), int(edge), true, false, false, 0.0f, false, false, false);
    module.loadPrograms(context.get(), queue, &list);
    const std::vector<std::int32_t> values(count, 0);
    auto upload = [&](std::uint64_t bytes, const void* data) {
        qb::cl::Buffer* b = qb::cl::createBuffer(list, context.get(), bytes, CL_MEM_READ_WRITE);
        QB_CL_CHECK(queue->enqueueWriteBuffer(b, true, 0, bytes, data));
        return b;
    };
    module.setInputs(upload(32 * count, rays.data()), upload(4 * count, values.data()),
                     qb::cl::createBuffer(list, context.get(), 16 * count, CL_MEM_READ_WRITE), qb::WorkSize(edge, edge),
                     nullptr, nullptr);
    auto pass = [&] {
        module.run();
        QB_CL_CHECK(queue->finish());
    };
    bench::machineLimits();
    pass();  // the kernels' first launch compiles them for the work-group size

    std::vector<qb::cm::HitRecord> hits(count);
    const bench::Pair pair = bench::measurePair(kWarmups, kRuns, pass, [&] {
        bench::hostPool().parallelFor(
            count,
            [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) hits[i] = kdtree_reference::castRopes(kd, rays[i]);
            },
            kGrain);
    });

    // the two sides agree (close calls aside)
    std::vector<qb::cm::HitRecord> deviceHits(count);
    QB_CL_CHECK(queue->enqueueReadBuffer(module.hitBuffer(), true, 0, 16 * count, deviceHits.data()));
    std::size_t same = 0, hitting = 0;
    for (std::size_t i = 0; i < count; ++i) {
        same += deviceHits[i].triangle == hits[i].triangle;
        hitting += hits[i].triangle >= 0;
    }

    std::printf("scene %s: %zu triangles, %zu kd-tree nodes; %zu x %zu rays (%zu hit), %u host threads\n",
                loader.sceneFile().c_str(), kd.tris.size() / 12, kd.kdNodePool.size(), edge, edge, hitting,
                bench::hostThreads());
    // a ray grazing an edge or a split plane may find the neighbour on one side only
    bench::agree("hit triangles", (count - same) * 10000 <= count,
                 std::to_string(same) + " of " + std::to_string(count) + " rays the same, 1 in 10,000 may differ");
    // rays in, hits out: the least memory traffic
    bench::report("raycast " + std::to_string(count) + " rays (host: pool)", pair,
                  bench::Work{double(sizeof(qb::cm::RayRecord) + sizeof(qb::cm::HitRecord)) * double(count), 0.0});
    std::printf("CM_Raytrace (OpenCL): %8.2f Mrays/s; host rope walk: %8.2f Mrays/s\n",
                double(count) / pair.ours.median() * 1e-6, double(count) / pair.baseline.median() * 1e-6);
    bench::reportPackedCode({"intersectScene_KDTree"});
    std::filesystem::remove_all(cache);
    return bench::exitStatus();
}
