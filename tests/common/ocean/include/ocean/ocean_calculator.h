#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "qb/cmwc_random.h"
#include "qb/work_size.h"

namespace qb {
class BaseTexture2D;
}

// The API-independent part of the ocean back ends: the interface the host drives, the
// initial wave spectrum h0 and the dispersion table omega (Phillips spectrum, Gaussian
// draws from a CMWC generator), and the calibration of the steps per compute call.
// Used on the test's thread. No virtual destructor: the host deletes the concrete type.
class QB_FFTCalculator {
public:
    // Spectrum parameters set by initSpectrum.
    static constexpr float kPatchLength = 2000.0f;
    static constexpr float kAmplitude = 0.35f;
    static constexpr float kWindX = 0.8f;
    static constexpr float kWindY = 0.6f;
    static constexpr float kWindSpeed = 600.0f;
    static constexpr float kDamping = 0.07f;
    static constexpr float kGravity = 981.0f;
    // One compute call should take this long after calibration.
    static constexpr double kBatchTargetUs = 40000.0;
    // Calibration doubles the batch until one call takes this long.
    static constexpr double kCalibrationCallUs = 1000000.0;
    // Bounds the doubling (and the result) for a back end whose calls take no time.
    static constexpr int kMaxCalibrationBatch = 1 << 24;

    // With interop, hands the two output textures to the compute API; releases them back.
    virtual void acquireGLObjects() = 0;
    virtual void releaseGLObjects() = 0;
    virtual void reserved() = 0;
    // Makes the two output images' contents visible to OpenGL.
    virtual void syncImages() = 0;
    // Runs batchCount() simulation steps at the time.
    virtual void compute(float time) = 0;

    // Not owned; the renderer's displacement and normal textures.
    void setTextures(qb::BaseTexture2D* displacement, qb::BaseTexture2D* normal);
    // The constants above, then h0 and omega for an (n + 1) x (n + 1) grid.
    void initSpectrum(int n);
    // Sets the batch count so that a compute call takes about kBatchTargetUs; returns
    // int(targetTime / 40.0), which callers ignore.
    int calibrateBatch(std::uint32_t targetTime);

    // A unit draw through uniform(0, 1) of the generator.
    float uniform(float a, float b) { return random_.uniform(a, b); }
    // Box-Muller, cosine branch: two unit draws.
    float gaussian();
    static float phillips(float kx, float ky, float windX, float windY, float windSpeed, float a, float damping);
    // Normalises the wind direction, then fills h0 (four draws per point, in row order)
    // and omega.
    void generateH0();

    int batchCount() const { return batchCount_; }
    int size() const { return n_; }
    // 2 x (n + 1)^2 floats (re, im) and (n + 1)^2 floats; point (column j, row i) at j + i (n + 1).
    const std::vector<float>& h0() const { return h0_; }
    const std::vector<float>& omega() const { return omega_; }
    bool isCPUDevice() const { return isCPU_; }
    bool usesInterop() const { return interop_; }

    // The calibration's clock, in microseconds; the monotonic clock unless replaced.
    void setClock(std::function<std::int64_t()> clockUs) { clockUs_ = std::move(clockUs); }

protected:
    explicit QB_FFTCalculator(qb::CmwcRandom& random = qb::CmwcRandom::shared());
    ~QB_FFTCalculator() = default;
    QB_FFTCalculator(const QB_FFTCalculator&) = delete;
    QB_FFTCalculator& operator=(const QB_FFTCalculator&) = delete;

    int batchCount_ = 1;
    bool isCPU_ = false;
    bool interop_ = false;
    int n_ = 0;
    float patchLength_ = 0.0f;
    float amplitude_ = 0.0f;
    float windX_ = 0.0f;
    float windY_ = 0.0f;
    float windSpeed_ = 0.0f;
    float damping_ = 0.0f;
    qb::BaseTexture2D* displacementTexture_ = nullptr;
    qb::BaseTexture2D* normalTexture_ = nullptr;
    std::vector<float> h0_;
    std::vector<float> omega_;
    qb::WorkSize transposeLocalSize_;

private:
    qb::CmwcRandom& random_;
    std::function<std::int64_t()> clockUs_;
};
