#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qb/work_size.h"
#include "sss/sss_calculator.h"
#include "sss/sss_device_objects.h"

namespace qb {
namespace cm_cu {
class CM_Raytrace;
}  // namespace cm_cu
namespace cu {
class Buffer;
class Context;
class Image2D;
class Kernel;
class MemoryObjectList;
class Program;
class Stream;
}  // namespace cu
}  // namespace qb

// The CUDA back end of the scattering test: the frame of the OpenCL back end (the same
// kernels, arguments, launch sizes and order) on one stream of the current CUDA context,
// with the CUDA ray-casting module. Kernels from the data folder's module
// "src_cu/sss/sss.ptx", which reads the scene's strides from the camera parameter (words
// 4, 5, 6 after the light: static vertices, materials, pixels). Every driver result is
// checked (qb::cu::CUException); a missing context, stream or kernel throws qb::Exception.
// The test's thread, with its OpenGL context current.
class CU_DERMISCalculator : public QB_SSSCalculator {
public:
    static constexpr const char* kProgram = "sss";
    static constexpr const char* kFile = "src_cu/sss/sss.ptx";
    static constexpr std::size_t kCameraParamBytes = kSSSCameraParamBytes;

    CU_DERMISCalculator();
    ~CU_DERMISCalculator() override;

    // After the host's set-up: the context the test base made current (not owned; it must
    // outlive the calculator), then initialize.
    void init(qb::cu::Context& context);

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
    qb::cu::Stream* stream() const { return stream_; }
    qb::cu::Image2D* outputImage() const { return objects_.outputImage; }
    qb::cu::Buffer* camera(int view) const { return objects_.cameras[view]; }
    qb::cu::Buffer* cameraParameter(int view) const { return objects_.cameraParams[view]; }
    qb::cu::Buffer* accumulation(int view) const { return objects_.accum[view]; }
    qb::cu::Buffer* hitData() const { return objects_.hitData; }
    qb::cu::Buffer* samplePoints() const { return objects_.samplePoints; }
    qb::cu::Buffer* sampleRays() const { return objects_.sampleRays; }
    qb::cu::Buffer* sampleRayWords() const { return objects_.sampleRayWords; }
    qb::cu::Buffer* sampleHits() const { return objects_.sampleHits; }
    qb::cu::Buffer* primaryHits() const { return objects_.primaryHits; }
    qb::cu::Buffer* primaryRays() const { return objects_.primaryRays; }
    qb::cu::Buffer* primaryRayWords() const { return objects_.primaryRayWords; }
    qb::cu::Buffer* seedBuffer() const { return objects_.seeds; }
    qb::cu::Buffer* materialBuffer() const { return objects_.materials; }
    qb::cu::Buffer* triangleSumBuffer() const { return objects_.triangleSums; }
    qb::cu::Buffer* triangleWeightBuffer() const { return objects_.triangleWeights; }
    qb::cu::Buffer* irradianceBuffer() const { return objects_.irradiance; }
    qb::cu::Buffer* counter(int index) const { return index == 1 ? objects_.counter1 : objects_.counter2; }
    const std::array<std::int32_t, 2>& lastCounters() const { return counters_; }
    qb::cm_cu::CM_Raytrace* raytrace() const { return raytrace_.get(); }

private:
    void viewPass(const SSSView& view, bool tune);
    void launch(qb::cu::Kernel* kernel, const qb::WorkSize& global, bool tune);
    qb::cu::Buffer* deviceOnly(std::uint64_t bytes);
    qb::cu::Buffer* uploaded(std::uint64_t bytes, const void* data);

    qb::cu::Context* context_ = nullptr;
    qb::cu::Stream* stream_ = nullptr;
    qb::cu::MemoryObjectList* memory_ = nullptr;
    qb::cu::Program* program_ = nullptr;

    std::unique_ptr<qb::cm_cu::CM_Raytrace> raytrace_;
    SSSDeviceObjects<qb::cu::Buffer, qb::cu::Image2D> objects_;
    SSSKernels<qb::cu::Kernel> k_;
    std::array<std::int32_t, 2> counters_ = {0, 0};

    // What the kernels' argument arrays point at: they must outlive every launch.
    std::vector<SSSView> views_;
    std::int32_t materialCount_ = 0;
    std::int32_t precomputeView_ = 0;
    std::int32_t precomputeTriangles_ = 0;
    const std::int32_t zero_ = 0;
    const std::int32_t one_ = 1;
};
