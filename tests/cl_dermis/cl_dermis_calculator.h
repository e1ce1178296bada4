#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qb/cl/buffer.h"
#include "qb/cl/program.h"
#include "qb/work_size.h"
#include "sss/sss_calculator.h"
#include "sss/sss_device_objects.h"

namespace cm {
class CM_Raytrace;
}  // namespace cm

namespace qb {
namespace cl {
class CommandQueue;
class Context;
class Kernel;
}  // namespace cl
}  // namespace qb

// The OpenCL back end of the scattering test. Per view and frame: jittered primary rays,
// their hits through the ray-casting module, the scattering hit data, sample points on each
// scattering mesh with shadow rays cast by the module, the dipole sum per covered pixel
// added to the view's accumulation, and the accumulated mean into the output image (shared
// with the OpenGL texture when interop is on and the context can, else copied by
// readCounters). Kernels from the data folder's "src_cl/sss/sss.cl". Every OpenCL status is
// checked (qb::cl::CLException); the test's thread, with its OpenGL context current.
class CL_DERMISCalculator : public QB_SSSCalculator {
public:
    static constexpr std::int32_t kWarmUpSamples = 16;

    CL_DERMISCalculator();
    ~CL_DERMISCalculator() override;

    // The programs' sources (after the kernel dialect) and build options: samples per pixel,
    // the static triangles and materials (strides of the per-view arrays), the image's pixels.
    static std::vector<std::string> programSources();
    static qb::cl::BuildOptions programOptions(std::int32_t samples, std::int32_t triangles, std::int32_t materials,
                                               std::int32_t pixels);

    // After the host's set-up: the context (not owned; it must outlive the calculator), then
    // initialize.
    void init(qb::cl::Context& context);

    void acquireGLObjects() override;
    void releaseGLObjects() override;
    void runFrame() override;
    void precomputeTriangleData() override;
    void readCounters(float& pixelRatio, float& sampleRatio) override;
    void releaseResources() override;
    void uploadCameras(std::vector<qb::Camera*> cameras) override;
    void uploadCameraParams(const std::vector<qb::math::Vector4>& parameters) override;
    void buildKernels() override;
    void createSceneBuffers() override;
    void createWorkBuffers() override;
    void setKernelArgs() override;

    // For tests: the device objects and the two counters of the last frame.
    qb::cl::CommandQueue* queue() const { return queue_; }
    qb::cl::Image2D* outputImage() const { return objects_.outputImage; }
    qb::cl::Buffer* accumulation(int view) const { return objects_.accum[view]; }
    qb::cl::Buffer* hitData() const { return objects_.hitData; }
    qb::cl::Buffer* samplePoints() const { return objects_.samplePoints; }
    qb::cl::Buffer* sampleHits() const { return objects_.sampleHits; }
    qb::cl::Buffer* primaryHits() const { return objects_.primaryHits; }
    qb::cl::Buffer* primaryRays() const { return objects_.primaryRays; }
    qb::cl::Buffer* seedBuffer() const { return objects_.seeds; }
    const std::array<std::int32_t, 2>& lastCounters() const { return counters_; }
    cm::CM_Raytrace* raytrace() const { return raytrace_.get(); }
    const qb::cl::MemoryObjectList& memoryObjects() const { return memory_; }

private:
    void viewPass(const SSSView& view, bool tune);
    void launch(qb::cl::Kernel* kernel, const qb::WorkSize& global, bool tune);
    qb::cl::Buffer* deviceOnly(std::uint64_t bytes);
    qb::cl::Buffer* uploaded(std::uint64_t bytes, const void* data);

    qb::cl::Context* context_ = nullptr;
    qb::cl::CommandQueue* queue_ = nullptr;
    qb::cl::Program* program_ = nullptr;
    qb::cl::Program* warmUpProgram_ = nullptr;

    // Every device object below, the module's included; released in releaseResources.
    qb::cl::MemoryObjectList memory_;
    std::unique_ptr<cm::CM_Raytrace> raytrace_;
    SSSDeviceObjects<qb::cl::Buffer, qb::cl::Image2D> objects_;
    SSSKernels<qb::cl::Kernel> k_;
    std::array<std::int32_t, 2> counters_ = {0, 0};
};
