// The level-set update kernel on the machine's OpenCL device (PoCL: the same cores) against
// the host reference of the same update run by one thread per core. Prints voxel updates
// per second and the ratio. Usage: contour_bench [half]  ("half": the 96 x 112 x 96 grid).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_support.h"
#include "cl_contour_calculator.h"
#include "phantom.h"
#include "qb/resources.h"
#include "qb_lsseg_reference/lsseg_reference.h"
#include "qb_lsseg/lsseg_volume.h"

namespace {

constexpr int kIterations = 64;
constexpr int kRepeats = 3;

// kIterations reference updates, each split into one slab of slices per hardware thread.
void hostUpdates(std::vector<float>& current, std::vector<float>& other, const std::vector<float>& smoothed,
                 const lsseg_reference::Size& size)
{
    for (int i = 0; i < kIterations; ++i) {
        bench::parallelFor(static_cast<std::size_t>(size[2]), [&](std::size_t begin, std::size_t end) {
            lsseg_reference::update(current.data(), other.data(), smoothed.data(), size, static_cast<int>(begin),
                                    static_cast<int>(end));
        });
        std::swap(current, other);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const bool half = argc > 1 && std::strcmp(argv[1], "half") == 0;
    LSSegVolume volume;
    volume.fromBytes(lsseg_phantom::makeVolume(), "brain.rawb");
    if (half) volume.halve();
    const lsseg_reference::Size size = volume.paddedSize;
    const double voxels = static_cast<double>(LSSegVolume::voxelCount(size));

    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    if (!bench::findDevice(platform, device)) return 1;
    const std::unique_ptr<qb::cl::Context> context = bench::createContext(platform, device);
    qb::Resources::instance().setReadPath(CONTOUR_DATA_DIR);

    std::vector<float> readBack(static_cast<std::size_t>(voxels));
    CL_CONTOURCalculator calc;
    calc.volumeData = volume.paddedFloats.data();
    calc.readBack = readBack.data();
    calc.volumeSize = size;
    calc.gridSize = size;
    calc.scale = half ? 2 : 1;
    calc.iterations = kIterations;
    calc.init(*context, false);
    calc.compute();  // warm-up
    const double deviceSeconds = bench::bestSeconds(kRepeats, [&] { calc.compute(); });

    std::vector<float> smoothed(readBack.size()), current(readBack.size()), other(readBack.size());
    lsseg_reference::gauss3x3x3(volume.paddedFloats.data(), smoothed.data(), size);
    lsseg_reference::initLevelSet(current.data(), size);
    for (const LSSegSeed& s : kLSSegSeeds) {
        lsseg_reference::addSeed(current.data(), other.data(), s.scaled(calc.scale), size);
        std::swap(current, other);
    }
    const double host = bench::bestSeconds(kRepeats, [&] { hostUpdates(current, other, smoothed, size); });

    const double deviceRate = kIterations * voxels / deviceSeconds, hostRate = kIterations * voxels / host;
    std::printf("grid %d x %d x %d, %d updates per call, %u host threads\n", size[0], size[1], size[2], kIterations,
                bench::hostThreads());
    std::printf("update_ls (OpenCL): %8.1f Mvoxel updates/s (%.3f s)\n", deviceRate / 1e6, deviceSeconds);
    std::printf("host reference    : %8.1f Mvoxel updates/s (%.3f s)\n", hostRate / 1e6, host);
    std::printf("ratio OpenCL / host: %.2f\n", deviceRate / hostRate);
    return 0;
}
