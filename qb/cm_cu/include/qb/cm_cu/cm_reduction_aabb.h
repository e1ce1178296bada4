#pragma once

#include <cstdint>

#include "qb/cm_cu/compute_module.h"
#include "qb/raytrace_cu/primitives.h"

namespace qb {
namespace cm_cu {

// The bounding box of an array of 32-byte boxes, as a compute module. Use: construct,
// loadPrograms, setup, setBuffers, run or verify, release. verify makes its own random boxes
// in the memory-object list and compares the device's box with the host's.
class CM_Reduction_AABB : public ComputeModule {
public:
    static constexpr const char* kFile = "src_cu/compute_module/rtm_reduction_aabb.ptx";

    void loadPrograms(qb::cu::Context* context, qb::cu::Stream* stream, qb::cu::MemoryObjectList* list) override;
    // count >= 1, block size 1 .. 512 (else qb::Exception); inner level bytes added to byteCounter.
    void setup(std::int32_t count, std::int32_t blockSize, std::int64_t& byteCounter);
    void setBuffers(qb::cu::Buffer* boxes, qb::cu::Buffer* box);
    void run() override;
    void tuneWorkGroups() override {}
    void release() override;
    // Logs "AABB reduction result: PASSED" or "FAILED"; true when every corner component is
    // within 0.000001 of the host's.
    bool verify() override;
    std::int32_t deviceBytes() override { return 0; }

    std::int32_t deviceIndex() const { return reduction_.deviceIndex(); }
    const CURTM_Reduction_AABB& reduction() const { return reduction_; }

private:
    CURTM_Reduction_AABB reduction_;
    qb::cu::MemoryObjectList* list_ = nullptr;
};

}  // namespace cm_cu
}  // namespace qb
