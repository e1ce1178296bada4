#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qb/camera.h"
#include "qb/math/vector4.h"
#include "qb/scene/mesh_description.h"
#include "sss/sss_device_objects.h"
#include "sss/sss_material.h"

namespace qb {
class BaseTexture2D;
class SceneLoader;
}  // namespace qb

// The device camera record: 80 bytes of floats, the eye position, then the directions of
// the corner rays through (-1, -1), (+1, -1), (-1, +1) and (+1, +1).
struct SSSCameraRecord {
    float eye[4];
    float bottomLeft[4];
    float bottomRight[4];
    float topLeft[4];
    float topRight[4];
};
static_assert(sizeof(SSSCameraRecord) == 80, "camera records are 80 bytes");

// The light of each view (x, y, z, 1), in view order: what the host uploads as the views'
// parameters and what the precomputed triangle arrays are lit by.
const std::vector<qb::math::Vector4>& sssViewParameters();

// A mesh name cut at "_" from the left into at most five fields; the text after the last
// "_" is never a field ("sss_skin1_body" gives "sss", "skin1").
std::vector<std::string> meshNameFields(const std::string& name);

// One material per scattering mesh (field 0 "sss", field 1 its table name) in list order,
// derived, with its range of the packed triangles (every mesh, in list order, contributes
// its index count / 3 triangles) and samplePoints sample points after those of the
// materials before it. Throws qb::Exception for a scattering mesh whose material has no
// table row, whose index range is unset or whose triangles are not all static ones.
std::vector<SSSMaterial> scatteringMaterials(const qb::SceneDesc& desc, std::int32_t samplePoints);

// The compute side of the scattering test, shared by its back ends: the host's set-up,
// the materials of the scene, the camera record and the two per-frame ratios. The host
// creates one, sets it up, calls initialize once, then per frame beginFrame,
// acquireGLObjects, runFrame, releaseGLObjects and readCounters, and at the end
// releaseResources before deleting it. One thread (the test's), with its GL context current.
class QB_SSSCalculator {
public:
    static constexpr std::int32_t kSamplePointsPerMaterial = 8192;

    virtual ~QB_SSSCalculator();
    QB_SSSCalculator(const QB_SSSCalculator&) = delete;
    QB_SSSCalculator& operator=(const QB_SSSCalculator&) = delete;

    // The shared output image: usable by the compute API for the frame / back to OpenGL.
    virtual void acquireGLObjects() = 0;
    virtual void releaseGLObjects() = 0;
    // runFrame with the warm-up flag set (the back ends tune their work sizes then).
    virtual void warmUp();
    // One frame of every view into the output image.
    virtual void runFrame() = 0;
    // The three precomputed arrays recomputed on the device.
    virtual void precomputeTriangleData() = 0;
    // Nothing to do before a frame.
    virtual void beginFrame();
    // Without interop the frame is copied into the OpenGL texture; the ratios of the last
    // frame's two counters (counterRatios).
    virtual void readCounters(float& pixelRatio, float& sampleRatio) = 0;
    // Every device object the calculator created; also after a failed initialize.
    virtual void releaseResources() = 0;
    // The first cameraCount() cameras / parameters into their device buffers.
    virtual void uploadCameras(std::vector<qb::Camera*> cameras) = 0;
    virtual void uploadCameraParams(const std::vector<qb::math::Vector4>& parameters) = 0;
    // The steps of initialize after prepareScene.
    virtual void buildKernels() = 0;
    virtual void createSceneBuffers() = 0;
    virtual void createWorkBuffers() = 0;
    virtual void setKernelArgs() = 0;

    // The host's set-up, before initialize. Pointers are not owned.
    void setInterop(bool interop) { interop_ = interop; }
    void setOutputTexture(qb::BaseTexture2D* texture) { outputTexture_ = texture; }
    void setSceneLoader(qb::SceneLoader* loader) { sceneLoader_ = loader; }
    void setSeeds(const std::uint32_t* seeds) { seeds_ = seeds; }
    void setSampleCount(std::int32_t count) { sampleCount_ = count; }
    // Three views instead of one; the camera count follows.
    void setThreeCamera(bool threeCamera);
    // The contents of "triangleSum.dat", "triangleWeights.dat" and "irradiance.dat".
    void setTriangleSums(std::vector<std::uint32_t> words) { triangleSums_ = std::move(words); }
    void setTriangleWeights(std::vector<std::uint32_t> words) { triangleWeights_ = std::move(words); }
    void setIrradiance(std::vector<std::uint32_t> words) { irradiance_ = std::move(words); }

    // prepareScene, the check of the precomputed arrays, then buildKernels,
    // createSceneBuffers, createWorkBuffers and setKernelArgs. Throws qb::Exception for a
    // scene without scattering meshes or precomputed arrays shorter than the back ends
    // upload (camera count x materials words of sums, camera count x static triangles of
    // the two others), before any device work.
    void initialize();
    // The materials of the scene loader's mesh list (scatteringMaterials) and their sample
    // points; a list without a scattering mesh throws qb::Exception.
    void prepareScene();
    // Eye position and corner ray directions of the camera (its cornerRays as
    // updateCornerRays left them).
    static void packCamera(const qb::Camera& camera, SSSCameraRecord& record);
    // pixel ratio = (pixels - c1) / pixels, sample ratio = c2 / ((pixels - c1) x samples);
    // both 0 when no pixel is covered (c1 == pixels).
    static void counterRatios(std::int32_t pixels, std::int32_t c1, std::int32_t c2, std::int32_t sampleCount,
                              float& pixelRatio, float& sampleRatio);

    const std::vector<SSSMaterial>& materials() const { return materials_; }
    std::int32_t totalSamplePoints() const { return totalSamplePoints_; }
    std::int32_t cameraCount() const { return cameraCount_; }
    std::int32_t sampleCount() const { return sampleCount_; }
    std::int32_t frameIndex() const { return frameIndex_; }
    bool threeCamera() const { return threeCamera_; }
    bool warmingUp() const { return warmUp_; }

protected:
    QB_SSSCalculator() = default;

    // Words the back ends upload from the precomputed arrays.
    std::size_t triangleSumWords() const;
    std::size_t triangleWordsPerArray() const;
    // The output image's pixels (after buildKernels).
    std::uint64_t imagePixels() const;

    // The scene's buffers in the back end's objects (an SSSDeviceObjects): per view the
    // camera record and parameter, device-only (deviceOnly(bytes)); then the precomputed
    // arrays and the material records, uploaded (uploaded(bytes, data)).
    template <class Objects, class DeviceOnly, class Uploaded>
    void makeSceneBuffers(Objects& objects, DeviceOnly deviceOnly, Uploaded uploaded)
    {
        for (std::int32_t k = 0; k < cameraCount_; ++k) {
            objects.cameras[k] = deviceOnly(sizeof(SSSCameraRecord));
            objects.cameraParams[k] = deviceOnly(kSSSCameraParamBytes);
        }
        materialRecords_.clear();
        for (const SSSMaterial& m : materials_) materialRecords_.push_back(packMaterial(m));
        const auto words = [](std::size_t count) { return static_cast<std::uint64_t>(count) * 4; };
        objects.triangleSums = uploaded(words(triangleSumWords()), triangleSums_.data());
        objects.triangleWeights = uploaded(words(triangleWordsPerArray()), triangleWeights_.data());
        objects.irradiance = uploaded(words(triangleWordsPerArray()), irradiance_.data());
        objects.materials = uploaded(materialRecords_.size() * sizeof(SSSMaterialRecord), materialRecords_.data());
    }
    // The per-frame buffers in the back end's objects (SSSDeviceObjects::createWorkBuffers).
    template <class Objects, class DeviceOnly>
    void makeWorkBuffers(Objects& objects, DeviceOnly deviceOnly)
    {
        objects.createWorkBuffers(cameraCount_, imagePixels(), static_cast<std::uint64_t>(totalSamplePoints_),
                                  deviceOnly);
    }

    qb::BaseTexture2D* outputTexture_ = nullptr;
    qb::SceneLoader* sceneLoader_ = nullptr;
    std::vector<SSSMaterial> materials_;
    std::vector<std::uint32_t> triangleSums_;
    std::vector<std::uint32_t> triangleWeights_;
    std::vector<std::uint32_t> irradiance_;
    // The uploaded material records (the material buffer keeps pointing at them).
    std::vector<SSSMaterialRecord> materialRecords_;
    std::int32_t frameIndex_ = 1;  // 1 until the first measured frame has run
    std::int32_t sampleCount_ = 0;
    std::int32_t totalSamplePoints_ = 0;
    std::int32_t cameraCount_ = 1;
    std::int32_t imageWidth_ = 0;  // set by buildKernels
    std::int32_t imageHeight_ = 0;
    const std::uint32_t* seeds_ = nullptr;
    bool interop_ = false;
    bool threeCamera_ = false;
    bool warmUp_ = false;

private:
    void checkPrecomputedArrays() const;
};
