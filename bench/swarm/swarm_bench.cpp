// The n-body force evaluation of cu_swarm on the executing test CUDA driver (its kernels' CUDA
// branch built as C++, blocks spread over the machine's own cores) against the same octree method
// in C++ on the thread pool, built for this machine's vectors (the build fails if the compiler
// leaves the walk or the direct sum scalar), on the same galaxy. Timed through the harness, the
// device as "ours" and the host as the baseline: the tree build (the device's buildTree; the same
// steps on the pool), the force evaluation over a tree already built (the device's CalculateForces
// with its tuned block size; the host walk, ranges of bodies taken as threads come free: the
// galaxy's centre costs more), and the direct O(n^2) sum on the host alone. Both build over the
// same bodies (in the key order the device's builds leave them); after the timed runs one more
// build and walk on each side are compared (nodes, forces), both trees' forces with the direct
// sum within the opening angle's error, and the direct sum with the scalar reference's on a
// sample of bodies.
//
// Run with the executing driver on the library path:
//   LD_LIBRARY_PATH=build/testing/cuda_exec build/benchbin/swarm_bench [bodies, default 131072]
// Exits with a failure when a comparison fails.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/harness.h"
#include "bench/kernel_code.h"
#include "bench/thread_pool.h"
#include "cu_swarm_calculator.h"
#include "cudaw/cudaw.h"
#include "host_nbody.h"
#include "nbody/bodies.h"
#include "nbody_reference/nbody_reference.h"
#include "qb/cu/base.h"
#include "qb/cu/environment.h"
#include "qb/cu/memory.h"
#include "qb/cu/stream.h"
#include "qb/resources.h"

namespace {

constexpr int kWarmups = 2;
constexpr int kRuns = 7;
constexpr int kDirectRuns = 3;
constexpr std::size_t kGrain = 256;            // bodies per range of the host walk
constexpr double kFlopsPerInteraction = 20.0;  // the usual count for one softened pair
// Bodies of the sample on which the direct sum is compared with the scalar reference's.
constexpr std::size_t kSampleRanges = 16, kSampleRange = 64;

// Both sides' trees and forces differ by rounding alone: the sums' order and fused multiply-adds.
constexpr double kCentreRounding = 1e-5;  // of the cube's edge, or of the node's mass
constexpr double kForceRms = 1e-4, kForceMax = 1e-3;  // relative, as the device's tests allow
// The tree's error against the direct sum at opening angle 0.5, relative (the default galaxy's:
// rms 0.010, largest 0.13); a walk that skips or doubles nodes is off by far more.
constexpr double kOpeningRms = 0.02, kOpeningMax = 0.25;

template <typename T>
std::vector<T> readDevice(const qb::cu::Buffer* buffer, std::size_t count)
{
    std::vector<T> values(count);
    QB_CU_CHECK(cudaw::cuMemcpyDtoH(values.data(), buffer->devicePointer, count * sizeof(T)));
    return values;
}

std::string errorsText(const nbody_reference::Errors& e)
{
    char text[64];
    std::snprintf(text, sizeof text, "relative rms %.2g, largest %.2g", e.rms, e.max);
    return text;
}

bool within(const nbody_reference::Errors& e, double rms, double max) { return e.rms <= rms && e.max <= max; }

// The device's nodes against the host's: the same nodes in the same order (bodies, children,
// levels), centres and masses equal but for rounding.
void compareTrees(const std::vector<swarm_bench::TreeNode>& device, const std::vector<swarm_bench::TreeNode>& host)
{
    std::size_t structure = 0;
    double centre = 0.0, mass = 0.0;
    float edge = 0.0f;
    std::memcpy(&edge, &host[0].first, sizeof edge);
    for (std::size_t k = 0; k < std::min(device.size(), host.size()); ++k) {
        const swarm_bench::TreeNode &d = device[k], &h = host[k];
        structure += (k != 0 && d.first != h.first) || d.bodies != h.bodies || d.firstChild != h.firstChild ||
                     d.levelChildren != h.levelChildren;
        for (int c = 0; c < 3; ++c) centre = std::max(centre, std::abs(double(d.centre[c]) - h.centre[c]) / edge);
        mass = std::max(mass, std::abs(double(d.centre[3]) - h.centre[3]) / std::max({d.centre[3], h.centre[3], 1e-30f}));
    }
    char detail[160];
    std::snprintf(detail, sizeof detail, "%zu and %zu nodes, %zu laid out otherwise; centres %.2g of the edge, masses %.2g apart",
                  device.size(), host.size(), structure, centre, mass);
    bench::agree("tree of both sides", device.size() == host.size() && structure == 0 && centre <= kCentreRounding &&
                                           mass <= kCentreRounding,
                 detail);
}

// The scalar reference's direct sum on a sample of bodies against the host's.
void compareDirectSumWithReference(const std::vector<float>& bodies, const std::vector<float>& direct, float softening2)
{
    const std::size_t n = bodies.size() / 4;
    // ranges apart (the reference adds each range's sums into its output)
    const std::size_t ranges = std::min(kSampleRanges, n / kSampleRange);
    std::vector<std::size_t> firsts;
    for (std::size_t r = 0; r < ranges; ++r) firsts.push_back(n * r / ranges);
    const std::vector<float> reference = nbody_reference::directAccelerations(
        bodies, softening2, [&](std::size_t, const std::function<void(std::size_t, std::size_t)>& body) {
            bench::hostPool().parallelFor(firsts.size(), [&](std::size_t first, std::size_t last) {
                for (std::size_t r = first; r < last; ++r) body(firsts[r], firsts[r] + kSampleRange);
            }, 1);
        });
    std::vector<float> sampleReference, sampleHost;
    for (std::size_t f : firsts) {
        sampleReference.insert(sampleReference.end(), &reference[4 * f], &reference[4 * (f + kSampleRange)]);
        sampleHost.insert(sampleHost.end(), &direct[4 * f], &direct[4 * (f + kSampleRange)]);
    }
    const nbody_reference::Errors e = nbody_reference::relativeErrors(sampleHost, sampleReference);
    bench::agree("host direct sum against the scalar reference's on " + std::to_string(sampleHost.size() / 4) + " bodies",
                 within(e, kForceRms, kForceMax), errorsText(e));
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
    const nbody_reference::TreeParameters parameters;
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
        bench::ThreadPool& pool = bench::hostPool();
        bench::machineLimits();
        std::printf("%d bodies, opening angle %.1f\n", bodies, parameters.theta);
        std::printf("ours: cu_swarm's kernels on the executing test CUDA driver (their CUDA branch built as C++, "
                    "blocks over %u host threads)\n",
                    bench::hostThreads());
        std::printf("baseline: C++ built %s (the build checked its packed square roots), %u threads (pool): the "
                    "device's tree built the device's way with a radix key sort and walked with leaf bodies in "
                    "vectors (the tree without fused multiply-adds, as the device's), the direct sum with targets "
                    "in vectors\n",
                    SWARM_BASELINE_FLAGS, pool.threads());

        const auto deviceBuild = [&] {
            calculator->buildTree();
            QB_CU_CHECK(calculator->stream()->synchronize());
        };
        const auto deviceForces = [&] {
            calculator->calculateForces();
            QB_CU_CHECK(calculator->stream()->synchronize());
        };
        const auto devicePositions = [&] { return readDevice<float>(calculator->positions(), 4 * std::size_t(bodies)); };
        // The bodies in the device's key order, as every build after the first finds them.
        deviceBuild();
        const std::vector<float> sorted = devicePositions();

        const double bodyBytes = 2.0 * 16.0 * bodies;  // positions in, accelerations out
        swarm_bench::HostOctree tree(parameters);
        const bench::Pair build = bench::measurePair(kWarmups, kRuns, deviceBuild, [&] { tree.build(sorted, pool); });
        bench::report("tree build (baseline: host, pool)", build, bench::Work{bodyBytes, 0.0});
        std::vector<float> hostForces;
        const bench::Pair forces =
            bench::measurePair(kWarmups, kRuns, deviceForces, [&] { tree.accelerations(hostForces, pool, kGrain); });
        bench::report("tree forces (baseline: host walk, pool)", forces, bench::Work{bodyBytes, 0.0});

        // One more build and walk on each side over the bodies as the device's build leaves them.
        deviceBuild();
        deviceForces();
        const std::vector<float> lastSorted = devicePositions();
        tree.build(lastSorted, pool);
        tree.accelerations(hostForces, pool, kGrain);
        const std::size_t nodeCount = std::size_t(readDevice<std::int32_t>(calculator->counterB(), 1)[0]);
        compareTrees(readDevice<swarm_bench::TreeNode>(calculator->nodes(), nodeCount), tree.nodes());
        const std::vector<float> deviceResult = readDevice<float>(calculator->forces(), 4 * std::size_t(bodies));
        const nbody_reference::Errors sides = nbody_reference::relativeErrors(deviceResult, hostForces);
        bench::agree("tree forces of both sides", within(sides, kForceRms, kForceMax), errorsText(sides));

        std::vector<float> direct;
        const bench::Sample directSum =
            bench::measure(1, kDirectRuns, [&] { swarm_bench::directAccelerations(lastSorted, parameters.softening2, direct, pool); });
        bench::report("direct sum (host, pool)", directSum,
                      bench::Work{bodyBytes, kFlopsPerInteraction * double(bodies) * double(bodies)}, "host");
        compareDirectSumWithReference(lastSorted, direct, parameters.softening2);
        const nbody_reference::Errors deviceOpening = nbody_reference::relativeErrors(deviceResult, direct);
        const nbody_reference::Errors hostOpening = nbody_reference::relativeErrors(hostForces, direct);
        bench::agree("device tree forces against the direct sum, within the opening angle's error",
                     within(deviceOpening, kOpeningRms, kOpeningMax), errorsText(deviceOpening));
        bench::agree("host tree forces against the direct sum, within the opening angle's error",
                     within(hostOpening, kOpeningRms, kOpeningMax), errorsText(hostOpening));
        std::printf("device tree forces %.3g bodies/s; ratio device tree forces / host direct sum %.2f\n",
                    bodies / forces.ours.median(), directSum.median() / forces.ours.median());
        bench::reportPackedCode(SWARM_BENCH_KERNEL_MODULE, {"CalculateForces", "WriteNodes", "ScatterDigits"});
        calculator.reset();
        environment->releaseContexts();
        qb::cu::Environment::release();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n(run with LD_LIBRARY_PATH naming the executing test driver's folder)\n", e.what());
        return 1;
    }
    return bench::exitStatus();
}
