/*
 * Prepares the host side of the ocean simulation. initSpectrum sets the sea's parameters and has
 * generateH0 fill the random start amplitudes and wave frequencies. calibrateBatch times compute
 * to choose how many steps one call runs, and leaves that number in batchCount_.
 */
#include "ocean/ocean_calculator.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831855f;

std::int64_t monotonicUs()
{
    // A steady clock does not jump when the system time is changed, so differences stay valid.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

QB_FFTCalculator::QB_FFTCalculator(qb::CmwcRandom& random) : random_(random), clockUs_(monotonicUs) {}

void QB_FFTCalculator::setTextures(qb::BaseTexture2D* displacement, qb::BaseTexture2D* normal)
{
    displacementTexture_ = displacement;
    normalTexture_ = normal;
}

void QB_FFTCalculator::initSpectrum(int n)
{
    n_ = n;
    patchLength_ = kPatchLength;
    amplitude_ = kAmplitude;
    // Set afresh on each call because generateH0 normalises the wind in place.
    windX_ = kWindX;
    windY_ = kWindY;
    windSpeed_ = kWindSpeed;
    damping_ = kDamping;
    const std::size_t points = static_cast<std::size_t>(n + 1) * static_cast<std::size_t>(n + 1);
    h0_.assign(2 * points, 0.0f);
    omega_.assign(points, 0.0f);
    generateH0();
}

float QB_FFTCalculator::gaussian()
{
    const float u1 = uniform(0.0f, 1.0f);
    const float u2 = uniform(0.0f, 1.0f);
    // Box-Muller transform. The floor on u1 keeps the logarithm finite and limits samples to about
    // 5.26 in size.
    return std::sqrt(-2.0f * std::log(std::max(u1, 1e-6f))) * std::cos(kTwoPi * u2);
}

float QB_FFTCalculator::phillips(float kx, float ky, float windX, float windY, float windSpeed, float a,
                                 float damping)
{
    const float l = windSpeed * windSpeed / kGravity;
    const float k2 = kx * kx + ky * ky;
    const float along = kx * windX + ky * windY;
    // k2 must not be 0, so generateH0 handles the origin itself. The squared projection on the
    // unit wind vector removes waves running across the wind; those running against it are scaled
    // by damping below.
    float p = a * std::exp(-1.0f / (k2 * l * l)) / (k2 * k2 * k2) * along * along;
    if (along < 0.0f) p *= damping;
    const float small = l / 1000.0f;
    return p * std::exp(-k2 * small * small);
}

void QB_FFTCalculator::generateH0()
{
    const float windLength = std::sqrt(windX_ * windX_ + windY_ * windY_);
    windX_ /= windLength;
    windY_ /= windLength;
    const float a = amplitude_ * 1e-7f;
    const float half = -static_cast<float>(n_) / 2.0f;
    const float frequencyStep = kTwoPi / patchLength_;
    const int stride = n_ + 1;
    for (int i = 0; i <= n_; ++i) {
        // For n_ = 512, indices 0, 256 and 512 give -256, 0 and 256 frequency steps.
        const float ky = (half + static_cast<float>(i)) * frequencyStep;
        for (int j = 0; j <= n_; ++j) {
            const float kx = (half + static_cast<float>(j)) * frequencyStep;
            const float amplitude =
                (kx == 0.0f && ky == 0.0f) ? 0.0f : std::sqrt(phillips(kx, ky, windX_, windY_, windSpeed_, a, damping_));
            const std::size_t index = static_cast<std::size_t>(j + i * stride);
            // The factor is the square root of 1/2, splitting the variance evenly between real and
            // imaginary part. Samples are drawn at the origin too, so the random sequence does not
            // depend on the amplitude.
            h0_[2 * index] = amplitude * gaussian() * 0.7071068f;
            h0_[2 * index + 1] = amplitude * gaussian() * 0.7071068f;
            omega_[index] = std::sqrt(kGravity * std::sqrt(kx * kx + ky * ky));
        }
    }
}

int QB_FFTCalculator::calibrateBatch(std::uint32_t targetTime)
{
    batchCount_ = 1;
    double elapsedUs = 0.0;
    do {
        const std::int64_t start = clockUs_();
        compute(0.0f);
        elapsedUs = static_cast<double>(clockUs_() - start);
        batchCount_ *= 2;
    } while (elapsedUs < kCalibrationCallUs && batchCount_ < kMaxCalibrationBatch);
    // Undoes the last doubling, to get back to the count that was timed: after runs of 1, 2 and 4
    // steps the variable holds 8, but elapsedUs belongs to 4.
    batchCount_ /= 2;
    const double perStepUs = elapsedUs / batchCount_;
    // If 4 steps took 2000 us, a step costs 500 us, and a target of 10000 us would give 20 steps.
    // A zero reading selects the maximum. Clamping before the cast keeps the count at 1 or more.
    const double steps = perStepUs > 0.0 ? kBatchTargetUs / perStepUs : kMaxCalibrationBatch;
    batchCount_ = static_cast<int>(std::clamp(steps, 1.0, static_cast<double>(kMaxCalibrationBatch)));
    return static_cast<int>(targetTime / 40.0);
}
