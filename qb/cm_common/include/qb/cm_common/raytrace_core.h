#pragma once

// The part of the ray-casting module that is the same on both compute APIs: its state, the
// inputs of a pass, the work buffers, one pass and the timing of the intersection kernels.
// Api names the API's types and calls:
//   Buffer, Kernel, KernelArgs, Queue, MemoryList, Status, kSuccess;
//   threshold(const float&): the extended intersection's first argument as the API passes it
//     (the float must outlive the launch);
//   noLocalSize(): the local size of a range of neither 1 nor 2 dimensions;
//   argsStatus(args), launch(queue, kernel, global, local), wait(queue): statuses to check;
//   keepFirstError(status, next); check(status, file, line): throws on a failure.

#include <cstdint>
#include <string>
#include <vector>

#include "qb/cm_common/raytrace_module.h"
#include "qb/cm_common/scene_packing.h"
#include "qb/exception.h"
#include "qb/timer.h"
#include "qb/work_size.h"

namespace qb {
namespace cm {

// Throws qb::Exception "[CM_Raytrace] Error: <what>" from the call site.
[[noreturn]] inline void refuse(const std::string& what, const char* file, int line)
{
    throw qb::Exception("[CM_Raytrace] Error: " + what, file, line);
}

template <class Api>
class RaytraceCore : public RaytraceParameters {
public:
    using Buffer = typename Api::Buffer;
    using Kernel = typename Api::Kernel;

    // The packed host vertex streams (valid once the scene is loaded).
    struct Outputs {
        const std::vector<Float2>* texCoords = nullptr;
        const std::vector<Float4>* tangents = nullptr;
        const std::vector<Float4>* normals = nullptr;
        const std::vector<Float4>* positions = nullptr;
    };

    const Outputs& outputs()
    {
        outputs_ = {&packed_.texCoords, &packed_.tangents, &packed_.normals, &packed_.positions};
        return outputs_;
    }

    // The local sizes of a pass over `range`: the clear's (and the camera rays') and the
    // intersection's, from the tuned intersection size.
    static qb::WorkSize firstLocalSize(const qb::WorkSize& range)
    {
        return qb::cm::firstLocalSize(range, Api::noLocalSize());
    }
    static qb::WorkSize intersectionLocalSize(const qb::WorkSize& range, const qb::WorkSize& tuned)
    {
        return qb::cm::intersectionLocalSize(range, tuned, Api::noLocalSize());
    }

    // Device objects, for the calculators that read them and for tests.
    Buffer* rayBuffer() const { return rayBuffer_; }
    Buffer* rayValueBuffer() const { return rayValueBuffer_; }
    Buffer* hitBuffer() const { return hitBuffer_; }
    Buffer* positionBuffer() const { return scene_.positions; }
    Buffer* normalBuffer() const { return scene_.normals; }
    Buffer* triangleBuffer() const { return scene_.triangles; }
    std::int64_t sceneBytes() const { return sceneBytes_; }
    std::int64_t workBytes() const { return workBytes_; }
    const PackedScene& packed() const { return packed_; }

protected:
    static constexpr float kTuningParameter = 0.1f;

    // Buffers given (non-null) replace the module's; the range and both blocks are stored.
    void storeInputs(Buffer* rays, Buffer* rayValues, Buffer* hits, const qb::WorkSize& range,
                     const void* cameraBlock, const void* secondBlock)
    {
        if (rays) rayBuffer_ = rays;
        if (rayValues) rayValueBuffer_ = rayValues;
        if (hits) hitBuffer_ = hits;
        rayRange_ = range;
        cameraBlock_ = cameraBlock;
        secondBlock_ = secondBlock;
    }

    // With extraBuffers the device-only hit and value buffers, with primaryRays the ray, ray
    // value and hit buffers (rayBuffer(bytes)), per pixel of the grid; workBytes becomes what
    // a pass uses per pixel: a ray value, a hit and its hit data.
    template <class DeviceOnly, class RayBuffer>
    void createWorkBuffers(DeviceOnly deviceOnly, RayBuffer rayBuffer)
    {
        const std::uint64_t pixels = std::uint64_t(settings_.width) * std::uint64_t(settings_.height);
        if (settings_.extraBuffers && pixels != 0) {
            extraHitBuffer_ = deviceOnly(16 * pixels);
            extraValueBuffer_ = deviceOnly(4 * pixels);
        }
        if (settings_.primaryRays && pixels != 0) {
            rayBuffer_ = rayBuffer(32 * pixels);
            rayValueBuffer_ = rayBuffer(4 * pixels);
            hitBuffer_ = rayBuffer(16 * pixels);
        }
        workBytes_ = (16 + 4 + 16 + 96) * std::int64_t(pixels);
    }

    void requireRayBuffers() const
    {
        if (!rayBuffer_ || !rayValueBuffer_ || !hitBuffer_)
            refuse("no ray, ray value or hit buffer set", __FILE__, __LINE__);
    }

    // Clear, camera rays (primaryRays), intersection: the kd-tree one with
    // intersectionLocalSize(range, kdLocalSize), the extended one with extendedLocalSize.
    void runPass(typename Api::Queue* queue, const qb::WorkSize& kdLocalSize, const qb::WorkSize& extendedLocalSize)
    {
        requireRayBuffers();
        const qb::WorkSize first = firstLocalSize(rayRange_);
        check(Api::argsStatus(KernelArgs(clearHits_).arg(hitBuffer_)), __LINE__);
        check(Api::launch(queue, clearHits_, rayRange_, first), __LINE__);
        if (settings_.primaryRays) {
            check(primaryRayArgs(), __LINE__);
            check(Api::launch(queue, primaryRaysKernel_, rayRange_, first), __LINE__);
        }
        check(setIntersectionArgs(settings_.extendedParameter), __LINE__);
        if (settings_.extendedIntersection)
            check(Api::launch(queue, intersectKDEX_, rayRange_, extendedLocalSize), __LINE__);
        else
            check(Api::launch(queue, intersectKD_, rayRange_, intersectionLocalSize(rayRange_, kdLocalSize)), __LINE__);
    }

    // Camera rays over the width x height grid, then each intersection kernel's candidates
    // timed in list order; the fastest (the earliest of equals) becomes its local size.
    void tuneIntersection(typename Api::Queue* queue)
    {
        check(Api::argsStatus(KernelArgs(clearHits_).arg(hitBuffer_)), __LINE__);
        if (settings_.primaryRays) {
            check(primaryRayArgs(), __LINE__);
            check(Api::launch(queue, primaryRaysKernel_, grid(), qb::WorkSize(8, 8)), __LINE__);
        }
        check(Api::wait(queue), __LINE__);
        tuneKernel(queue, intersectKD_, kdWorkSizes_, kdLocalSize_, "wgsKD");
        if (settings_.extendedIntersection)
            tuneKernel(queue, intersectKDEX_, kdexWorkSizes_, kdexLocalSize_, "wgsKDEX");
    }

    qb::WorkSize rayRange_;
    qb::WorkSize kdLocalSize_, kdexLocalSize_, bvhLocalSize_;
    std::vector<qb::WorkSize> kdWorkSizes_, kdexWorkSizes_, bvhWorkSizes_;
    typename Api::MemoryList* memoryList_ = nullptr;
    std::int64_t sceneBytes_ = 0;
    std::int64_t workBytes_ = 0;
    const void* cameraBlock_ = nullptr;
    const void* secondBlock_ = nullptr;
    Outputs outputs_;
    PackedScene packed_;

    Kernel* intersectKD_ = nullptr;
    Kernel* intersectKDEX_ = nullptr;
    Kernel* intersectBVH_ = nullptr;
    Kernel* clearHits_ = nullptr;
    Kernel* primaryRaysKernel_ = nullptr;

    Buffer* rayBuffer_ = nullptr;
    Buffer* rayValueBuffer_ = nullptr;
    Buffer* hitBuffer_ = nullptr;
    Buffer* extraHitBuffer_ = nullptr;
    Buffer* extraValueBuffer_ = nullptr;
    SceneBuffers<Buffer> scene_;

private:
    using KernelArgs = typename Api::KernelArgs;
    using Status = typename Api::Status;

    static void check(Status status, int line) { Api::check(status, __FILE__, line); }

    qb::WorkSize grid() const { return qb::WorkSize(std::uint64_t(settings_.width), std::uint64_t(settings_.height)); }

    Status primaryRayArgs()
    {
        return Api::argsStatus(KernelArgs(primaryRaysKernel_).arg(scene_.camera).arg(rayValueBuffer_).arg(rayBuffer_));
    }

    // The ten arguments of the kd-tree intersection and, with extendedIntersection, the
    // fifteen of the extended one, whose first is `parameter`.
    Status setIntersectionArgs(const float& parameter)
    {
        KernelArgs kd(intersectKD_);
        scene_.kdArgs(kd, rayValueBuffer_, rayBuffer_, hitBuffer_);
        Status status = Api::argsStatus(kd);
        if (!settings_.extendedIntersection) return status;
        KernelArgs ex(intersectKDEX_);
        scene_.kdexArgs(ex, Api::threshold(parameter), rayValueBuffer_, rayBuffer_, hitBuffer_);
        Api::keepFirstError(status, Api::argsStatus(ex));
        return status;
    }

    // Per candidate: one untimed clear-and-intersect pair, then three timed together.
    void tuneKernel(typename Api::Queue* queue, Kernel* kernel, std::vector<qb::WorkSize>& candidates,
                    qb::WorkSize& best, const char* label)
    {
        check(setIntersectionArgs(kTuningParameter), __LINE__);
        const qb::WorkSize range = grid();
        auto pair = [&] {
            Status status = Api::launch(queue, clearHits_, range, qb::WorkSize(8, 8));
            Api::keepFirstError(status, Api::launch(queue, kernel, range, best));
            return status;
        };
        best = fastestCandidate(
            candidates, label,
            [&](const qb::WorkSize& candidate) {
                best = candidate;
                Status status = pair();
                Api::keepFirstError(status, Api::wait(queue));
                check(status, __LINE__);
                qb::Timer timer;
                timer.reset();
                timer.start();
                status = Api::kSuccess;
                for (int r = 0; r < 3; ++r) Api::keepFirstError(status, pair());
                check(status, __LINE__);
                check(Api::wait(queue), __LINE__);
                timer.stop();
                return std::uint32_t(timer.elapsedUs());
            },
            best);
    }
};

}  // namespace cm
}  // namespace qb
