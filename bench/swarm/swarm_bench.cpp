// The n-body force evaluation of cu_swarm on the executing test CUDA driver (its kernels on
// PoCL: the machine's own cores) against the same octree method in C++ on the thread pool
// (ranges of bodies taken as threads come free: the galaxy's centre costs more), on the same
// galaxy. Timed on both sides through the harness: the force evaluation over a tree already
// built (the device's CalculateForces with its tuned block size; the host walk), the tree build
// separately, and once the direct O(n^2) sum on the pool.
//
// Run with the executing driver on the library path:
//   LD_LIBRARY_PATH=build/testing/cuda_exec build/benchbin/swarm_bench [bodies, default 131072]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "bench/harness.h"
#include "bench/thread_pool.h"
#include "cu_swarm_calculator.h"
#include "nbody/bodies.h"
#include "nbody_reference/nbody_reference.h"
#include "qb/cu/base.h"
#include "qb/cu/environment.h"
#include "qb/cu/stream.h"
#include "qb/resources.h"

namespace {

constexpr int kWarmups = 2;
constexpr int kRuns = 7;
constexpr std::size_t kGrain = 256;  // bodies per range on the pool
constexpr double kFlopsPerInteraction = 20.0;  // the usual count for one softened pair

void onPool(std::size_t count, const std::function<void(std::size_t, std::size_t)>& body)
{
    bench::hostPool().parallelFor(count, body, kGrain);
}

}  // namespace

int main(int argc, char** argv)
{
    const int bodies = argc > 1 ? std::atoi(argv[1]) : 131072;
    if (!nbody::checkBodyCount(bodies).empty()) {
        std::fprintf(stderr, "%s\n", nbody::checkBodyCount(bodies).c_str());
        return 2;
    }
    const nbody::Galaxy galaxy = nbody::makeDiskGalaxy(static_cast<std::size_t>(bodies), 2015);
    try {
        qb::Resources::instance().setReadPath(SWARM_BENCH_DATA);
        qb::cu::Environment* environment = qb::cu::Environment::instance();
        environment->createContexts();
        environment->setCurrentDevice(0);
        auto calculator = std::make_unique<CU_SWARMCalculator>();
        calculator->init(bodies, 1280, 720);
        calculator->setBodies(galaxy.positions, galaxy.velocities);
        calculator->initCompute(0, false, SWARM_BENCH_DATA, SWARM_BENCH_DATA);
        calculator->allocateBuffers();
        calculator->warmUp();  // tunes the force kernel's block size
        bench::machineLimits();
        std::printf("%d bodies, %u host threads, opening angle 0.5\n", bodies, bench::hostThreads());

        const double bodyBytes = 2.0 * 16.0 * bodies;  // positions in, accelerations out
        std::unique_ptr<nbody_reference::Octree> tree;
        const bench::Pair build = bench::measurePair(
            kWarmups, kRuns,
            [&] {
                calculator->buildTree();
                QB_CU_CHECK(calculator->stream()->synchronize());
            },
            [&] { tree = std::make_unique<nbody_reference::Octree>(galaxy.positions, nbody_reference::TreeParameters{}); });
        bench::report("swarm tree build (host: one thread)", build, bench::Work{bodyBytes, 0.0});

        calculator->buildTree();
        QB_CU_CHECK(calculator->stream()->synchronize());
        const bench::Pair forces = bench::measurePair(
            kWarmups, kRuns,
            [&] {
                calculator->calculateForces();
                QB_CU_CHECK(calculator->stream()->synchronize());
            },
            [&] { tree->accelerations(onPool); });
        bench::report("swarm tree forces (host: pool)", forces, bench::Work{bodyBytes, 0.0});

        const bench::Sample direct = bench::measure(0, 1, [&] {
            nbody_reference::directAccelerations(galaxy.positions, nbody_reference::TreeParameters{}.softening2, onPool);
        });
        bench::report("swarm direct sum (host: pool)", direct,
                      bench::Work{bodyBytes, kFlopsPerInteraction * double(bodies) * double(bodies)});
        std::printf("device tree forces %.3g bodies/s; ratio device tree forces / direct sum %.2f\n",
                    bodies / forces.ours.median(), direct.median() / forces.ours.median());
        calculator.reset();
        environment->releaseContexts();
        qb::cu::Environment::release();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n(run with LD_LIBRARY_PATH naming the executing test driver's folder)\n", e.what());
        return 1;
    }
    return 0;
}
