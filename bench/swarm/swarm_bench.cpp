// The n-body force evaluation of cu_swarm on the executing test CUDA driver (its kernels on
// PoCL: the machine's own cores) against the same octree method in plain multithreaded C++
// and against the direct O(n^2) sum, one thread per core, on the same galaxy. Timed on
// every side: the force evaluation over a tree already built (the device's CalculateForces
// with its tuned block size; the host walk), the tree build separately, and the direct sum.
// Prints seconds, rates in bodies per second and the ratios.
//
// Run with the executing driver on the library path:
//   LD_LIBRARY_PATH=build/testing/cuda_exec build/benchbin/swarm_bench [bodies, default 131072]
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "cu_swarm_calculator.h"
#include "nbody/bodies.h"
#include "nbody_reference/nbody_reference.h"
#include "qb/cu/base.h"
#include "qb/cu/environment.h"
#include "qb/cu/stream.h"
#include "qb/resources.h"

namespace {

constexpr int kRepeats = 3;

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

        const double deviceBuild = bench::bestSeconds(kRepeats, [&] {
            calculator->buildTree();
            QB_CU_CHECK(calculator->stream()->synchronize());
        });
        const double deviceForces = bench::bestSeconds(kRepeats, [&] {
            calculator->calculateForces();
            QB_CU_CHECK(calculator->stream()->synchronize());
        });

        std::unique_ptr<nbody_reference::Octree> tree;
        const double hostBuild = bench::bestSeconds(
            kRepeats, [&] { tree = std::make_unique<nbody_reference::Octree>(galaxy.positions, nbody_reference::TreeParameters{}); });
        const double hostForces = bench::bestSeconds(kRepeats, [&] { tree->accelerations(bench::hostThreads()); });
        const double direct = bench::seconds(
            [&] { nbody_reference::directAccelerations(galaxy.positions, nbody_reference::TreeParameters{}.softening2, bench::hostThreads()); });

        std::printf("%d bodies, %u host threads, opening angle 0.5\n", bodies, bench::hostThreads());
        std::printf("device tree build     %9.4f s\n", deviceBuild);
        std::printf("host tree build       %9.4f s\n", hostBuild);
        std::printf("device tree forces    %9.4f s  (%.3g bodies/s)\n", deviceForces, bodies / deviceForces);
        std::printf("host tree forces      %9.4f s  (%.3g bodies/s)\n", hostForces, bodies / hostForces);
        std::printf("host direct sum       %9.4f s  (%.3g bodies/s)\n", direct, bodies / direct);
        std::printf("ratio device / host tree forces: %.2f (above 1: the device is faster)\n", hostForces / deviceForces);
        std::printf("ratio device tree / direct sum:  %.2f\n", direct / deviceForces);
        calculator.reset();
        environment->releaseContexts();
        qb::cu::Environment::release();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n(run with LD_LIBRARY_PATH naming the executing test driver's folder)\n", e.what());
        return 1;
    }
    return 0;
}
