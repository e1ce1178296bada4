/*
 * Wraps the box reduction as a compute module and adds a self-test. loadPrograms must come first,
 * since it initialises the reduction and keeps the list verify allocates from; setup must then fix
 * the count that both run and verify work with. verify reduces random boxes on host and device and
 * compares the corners.
 */
#include "qb/cm_cu/cm_reduction_aabb.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "lx/log.h"
#include "qb/cu/base.h"
#include "qb/cu/memory.h"
#include "qb/cu/stream.h"
#include "qb/resources.h"

namespace qb {
namespace cm_cu {

namespace {

struct Box {
    float min[4];
    float max[4];
};
static_assert(sizeof(Box) == qb::rtm::kBoxBytes, "boxes are 32 bytes");

constexpr float kFloatMax = 3.4028235e38f;
constexpr float kTolerance = 0.000001f;

// In -100 .. 100: rand() taken to 15 bits, whatever the C library's RAND_MAX.
float randomCoordinate() { return float(std::rand() % 32768) / 32767.0f * 200.0f - 100.0f; }

}  // namespace

void CM_Reduction_AABB::loadPrograms(qb::cu::Context* context, qb::cu::Stream* stream, qb::cu::MemoryObjectList* list)
{
    // Qualified because this class's own setup hides the base's three-pointer one.
    ComputeModule::setup(context, stream, list);
    list_ = list;
    reduction_.init(0, context, stream, qb::Resources::instance().readPath() + kFile);
}

void CM_Reduction_AABB::setup(std::int32_t count, std::int32_t blockSize, std::int64_t& byteCounter)
{
    reduction_.setup(count, blockSize, byteCounter);
}

void CM_Reduction_AABB::setBuffers(qb::cu::Buffer* boxes, qb::cu::Buffer* box) { reduction_.setBuffers(boxes, box); }

void CM_Reduction_AABB::run() { reduction_.run(); }

void CM_Reduction_AABB::release() { reduction_.release(); }

bool CM_Reduction_AABB::verify()
{
    const std::int32_t n = reduction_.count();
    // A negative count becomes zero here instead of a huge unsigned size.
    std::vector<Box> boxes(std::size_t(std::max(n, 0)));
    // Starts inside out, so the first box replaces all six coordinates.
    Box expected{{kFloatMax, kFloatMax, kFloatMax, 1.0f}, {-kFloatMax, -kFloatMax, -kFloatMax, 1.0f}};
    for (Box& b : boxes) {
        // Minimum and maximum are drawn independently and may cross; the comparison still holds
        // because each side is reduced on its own.
        for (float* v : {&b.min[0], &b.min[1], &b.min[2], &b.max[0], &b.max[1], &b.max[2]}) *v = randomCoordinate();
        b.min[3] = b.max[3] = 1.0f;
        for (int c = 0; c < 3; ++c) {
            expected.min[c] = std::min(expected.min[c], b.min[c]);
            expected.max[c] = std::max(expected.max[c], b.max[c]);
        }
    }
    Box result{};
    qb::cu::Buffer* input = qb::cu::createBuffer(list_, boxes.size() * sizeof(Box), boxes.data(), stream);
    qb::cu::Buffer* output = qb::cu::createBuffer(list_, sizeof(Box), &result, stream);
    QB_CU_CHECK(stream->synchronize());
    // Replaces the buffers the caller had set, so setBuffers is needed again before the next run.
    // Both test buffers stay in the list until its owner deletes them.
    setBuffers(input, output);
    run();
    QB_CU_CHECK(stream->synchronize());
    // No destination is named: the buffer was created over result and copies back there, so result
    // must outlive the read.
    QB_CU_CHECK(stream->readBuffer(output, true));
    QB_CU_CHECK(stream->synchronize());
    bool passed = true;
    for (int c = 0; c < 3; ++c)
        passed = passed && std::fabs(result.min[c] - expected.min[c]) <= kTolerance &&
                 std::fabs(result.max[c] - expected.max[c]) <= kTolerance;
    lx::log::logf(lx::log::kInfo, "");
    lx::log::logf(lx::log::kInfo, "AABB reduction result: %s", passed ? "PASSED" : "FAILED");
    lx::log::logf(lx::log::kInfo, "");
    return passed;
}

}  // namespace cm_cu
}  // namespace qb
