#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qb/camera.h"
#include "qb/work_size.h"
#include "vcm/vcm_calculator.h"
#include "vcm/vcm_camera.h"

namespace qb {
namespace cu {
class Buffer;
class Context;
class Image2D;
class Kernel;
class MemoryObjectList;
class Stream;
}  // namespace cu
namespace cm_cu {
class CM_Raytrace;
class CM_Reduction_AABB;
}  // namespace cm_cu
}  // namespace qb
class CURTM_Scan_INTSUM;

// The path tracer on CUDA: each iteration traces one light path and one camera path per
// pixel through the ray-casting module, bins the light vertices in a hash grid and
// accumulates the camera paths' radiance; the merge radius shrinks from iteration to
// iteration. Kernel arguments are bound once, scalars by the address of the calculator's own
// values. Use: the base's setters and setPaths, initCompute, setCamera, warmUp, then per
// frame mapOutput, iterate, unmapOutput, readOutput; release. Driver failures throw
// qb::cu::CUException, missing kernels qb::Exception. One thread, the context current.
class CU_LUMENCalculator : public vcm::QB_VCMCalculator {
public:
    static constexpr const char* kModule = "vcm";
    static constexpr const char* kHashGridFile = "src_cu/vcm/rt_vcmhashgrid.ptx";
    static constexpr const char* kKernelFile = "src_cu/vcm/rt_vcm.ptx";
    // The kernels of the module, in lookup order.
    static const std::vector<std::string>& kernelNames();
    // What bindKernelArgs binds to each kernel, in argument order.
    struct KernelBinding {
        const char* kernel;
        std::vector<std::string> arguments;
    };
    static const std::vector<KernelBinding>& kernelBindings();

    CU_LUMENCalculator();
    ~CU_LUMENCalculator() override;

    void initCompute(bool interop);
    // Restarts the accumulation when the camera moved (or no iteration ran yet).
    void setCamera(const qb::FreeCamera& camera);

    void mapOutput() override;
    void unmapOutput() override;
    void warmUp() override;
    void iterate() override;
    void readOutput() override;
    void release() override;
    void allocateResourceBuffers() override;
    void allocateComputeBuffers() override;

    // What tests read.
    const vcm::CameraBlock& cameraBlock() const { return block_; }
    const vcm::MergeFactors& factors() const { return factors_; }
    float radius() const { return radius_; }
    std::int32_t pixelCount() const { return pixelCount_; }
    qb::cu::Buffer* buffer(const std::string& name) const;
    qb::cu::Image2D* outputImage() const { return outputImage_; }
    qb::cu::Kernel* kernel(const std::string& name) const;
    qb::cm_cu::CM_Raytrace* raytrace() const { return raytrace_.get(); }

private:
    void bindKernelArgs();
    const void* valueAddress(const std::string& name) const;
    qb::cu::Buffer* sceneBuffer(const std::string& name) const;
    void lightPass();
    void buildHashGrid();
    void cameraPass();
    void trace();
    void launch(qb::cu::Kernel* kernel, const qb::WorkSize& global, const qb::WorkSize& local);
    void enqueueTuned(qb::cu::Kernel* kernel, const qb::WorkSize& global);
    // Rebinds the per-launch arguments of the kernel at their indices.
    void setIteration(qb::cu::Kernel* kernel, std::size_t index);
    void setLightPass(qb::cu::Kernel* kernel, std::size_t index, bool lightPass);
    qb::cu::Buffer* upload(const std::string& name, std::uint64_t bytes, const void* data);
    qb::cu::Buffer* deviceOnly(const std::string& name, std::uint64_t bytes);
    qb::WorkSize image() const;

    bool interop_ = false;
    qb::cu::Context* context_ = nullptr;
    qb::cu::Stream* stream_ = nullptr;
    qb::cu::MemoryObjectList* list_ = nullptr;
    std::vector<std::pair<std::string, qb::cu::Kernel*>> kernels_;
    std::vector<std::pair<std::string, qb::cu::Buffer*>> buffers_;
    qb::cu::Image2D* outputImage_ = nullptr;
    std::unique_ptr<CURTM_Scan_INTSUM> scan_;
    std::unique_ptr<qb::cm_cu::CM_Raytrace> raytrace_;
    std::unique_ptr<qb::cm_cu::CM_Reduction_AABB> reduction_;

    vcm::CameraBlock block_;
    vcm::CameraState camera_;
    vcm::MergeFactors factors_;
    float radius_ = 0.0f;
    float radius2_ = 0.0f;
    float iterationArg_ = 0.1f;
    std::int32_t pixelCount_ = 0;
    const std::int32_t lightPassOn_ = 1;
    const std::int32_t lightPassOff_ = 0;
    std::vector<std::uint32_t> seedCopy_;
};
