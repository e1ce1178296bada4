/*
 * Prepares a subdivision run: it takes in the displacement image and graphics buffers, picks
 * work-group sizes, estimates how many steps fit in a batch and adds up buffer sizes. Tuning needs
 * the candidate list to be built first and leaves indices into that list, so rebuilding the list
 * calls for tuning again. Both measurements repeat real kernel runs until enough time has
 * gathered.
 */
#include "subdiv/cc_subdiv_calculator.h"

#include <algorithm>
#include <limits>

#include "lx/log.h"
#include "qb/timer.h"

namespace {

constexpr std::uint32_t kTuningBudgetUs = 1000000;
constexpr std::uint32_t kBatchUs = 33333;
constexpr std::int64_t kCalibrationMs = 200;

}  // namespace

int floorLog2(int value)
{
    // Values of 1 or less give 0; 100 halves to 50, 25, 12, 6, 3, 1 and gives 6.
    int n = 0;
    while (value > 1) {
        value /= 2;
        ++n;
    }
    return n;
}

void QB_CCSubdivCalculator::setDisplacementMap(const qb::Image* image)
{
    displacementImage = image;
    // One byte is read per pixel, so the image is taken as single-channel. A null image empties
    // the array, and pixels past the end of the bytes stay 0.
    const std::size_t pixels = image ? std::size_t(image->width()) * std::size_t(image->height()) : 0;
    displacement.assign(pixels, 0.0f);
    for (std::size_t i = 0; i < pixels && i < image->byteCount(); ++i) displacement[i] = float(image->data()[i]) / 255.0f;
}

void QB_CCSubdivCalculator::setGraphicsBuffers(bool useInterop, qb::BaseBuffer* positions, qb::BaseBuffer* indices,
                                               qb::BaseBuffer* normals, qb::BaseBuffer* tangents,
                                               qb::BaseBuffer* texCoords)
{
    interop = useInterop;
    positionBuffer = positions;
    indexBuffer = indices;
    normalBuffer = normals;
    tangentBuffer = tangents;
    texCoordBuffer = texCoords;
}

void QB_CCSubdivCalculator::buildWorkSizeCandidates()
{
    candidates.clear();
    const int largest = maxWorkGroupSize();
    // Candidates are powers of two from 16 up to half the largest power that fits: a limit of 256
    // gives 16, 32, 64 and 128. Below 32 the list would be empty, so the limit itself is used,
    // raised to at least 1.
    const int n = floorLog2(largest) - 4;
    for (int i = 0; i < n; ++i) candidates.emplace_back(std::uint64_t(1) << (4 + i));
    if (candidates.empty()) candidates.emplace_back(std::uint64_t(std::max(largest, 1)));
}

void QB_CCSubdivCalculator::tuneWorkSizes()
{
    lx::log::Logger::log(lx::log::kInfo, "Warmup start");
    qb::Timer whole;
    whole.reset();
    whole.start();
    const std::size_t n = candidates.size();
    std::vector<std::uint32_t> copy(n, 0), others(n, 0), subdiv(n, 0), table(n, 0);
    const std::uint32_t budget = kTuningBudgetUs / std::uint32_t(std::max<std::size_t>(n, 1));
    for (std::size_t c = 0; c < n; ++c) {
        std::uint32_t runs = 0;
        // The sums must grow on each pass for this to end, and only the subdivision and table sums
        // are tested. One pass is certain, so runs is never 0 in the divisions.
        do {
            measureKernels(int(c), copy[c], others[c], subdiv[c], table[c]);
            ++runs;
        } while (!(subdiv[c] > budget) && !(table[c] > budget));
        copy[c] /= runs;
        others[c] /= runs;
        subdiv[c] /= runs;
        table[c] /= runs;
    }
    std::uint32_t best[4] = {std::numeric_limits<std::uint32_t>::max(), std::numeric_limits<std::uint32_t>::max(),
                             std::numeric_limits<std::uint32_t>::max(), std::numeric_limits<std::uint32_t>::max()};
    int chosen[4] = {0, 0, 0, 0};
    for (std::size_t c = 0; c < n; ++c) {
        const qb::WorkSize& w = candidates[c];
        lx::log::logf(lx::log::kInfo,
                      "Worksize(%s, %s, %s): copy kernel time: %s us, others kernel time: %s us, subdivision kernel "
                      "time: %s us, table update time: %s us",
                      w.x(), w.y(), w.z(), copy[c], others[c], subdiv[c], table[c]);
        const std::uint32_t times[4] = {copy[c], others[c], subdiv[c], table[c]};
        // The strict comparison keeps the earlier, smaller size on a tie.
        for (int g = 0; g < 4; ++g)
            if (times[g] < best[g]) {
                best[g] = times[g];
                chosen[g] = int(c);
            }
    }
    const char* lines[4] = {"Best workgroup size to copy kernels is      : %s, %s, %s",
                            "Best workgroup size to others kernels is      : %s, %s, %s",
                            "Best workgroup size to subdiv kernels is      : %s, %s, %s",
                            "Best workgroup size to table update kernels is: %s, %s, %s"};
    for (int g = 0; g < 4; ++g) {
        const qb::WorkSize& w = candidates[chosen[g]];
        lx::log::logf(lx::log::kInfo, lines[g], w.x(), w.y(), w.z());
    }
    copyWorkSize = chosen[0];
    othersWorkSize = chosen[1];
    subdivWorkSize = chosen[2];
    tableWorkSize = chosen[3];
    whole.stop();
    lx::log::logf(lx::log::kInfo, "Warmup time: %s ms", whole.elapsedMs());
}

unsigned int QB_CCSubdivCalculator::calibrateBatchCount()
{
    qb::Timer timer;
    timer.reset();
    synchronize();
    std::uint64_t steps = 0;
    // Synchronizing inside the timed part makes the time cover finished work, not just queued
    // work.
    while (timer.elapsedMs() < kCalibrationMs) {
        timer.start();
        subdivide();
        synchronize();
        timer.stop();
        ++steps;
    }
    // a step faster than a microsecond counts as one, so the batch stays finite
    const std::uint64_t average = std::max<std::uint64_t>(std::uint64_t(timer.elapsedUs()) / steps, 1);
    // At 500 us a step this gives 33333 / 500 = 66 steps; a step slower than the batch time gives
    // 0, raised to 1.
    return std::max<unsigned int>(unsigned(kBatchUs / average), 1u);
}

void QB_CCSubdivCalculator::computeBufferSizes()
{
    for (const CCSubdivParams& p : *meshInfos) {
        maxFaces = std::max(maxFaces, p.levelFaceCount);
        maxEdges = std::max(maxEdges, p.levelEdgeCount);
        maxVertices = std::max(maxVertices, p.levelVertexCount);
        totalFaces += p.levelFaceCount;
        totalVertices += p.levelVertexCount;
    }
    level0 = meshInfos->empty() ? 0 : meshInfos->front().level;
    // The parity of the first mesh's level picks the side: level 3 sets interopB, level 2
    // interopA.
    if (interop) {
        if (level0 % 2) interopB = true;
        else interopA = true;
    }
}
