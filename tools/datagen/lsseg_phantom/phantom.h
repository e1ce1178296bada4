#pragma once

// A synthetic head phantom for the level-set test: a scalp shell around a grey brain, two
// bright hemispheres and four small bright nuclei (the structures the level set segments),
// two dark ventricles, and noise. Deterministic (fixed seed). Also the two 8-bit RGB
// textures the marching-cubes renderer shades with.

#include <cstdint>
#include <vector>

#include "qb/image.h"

namespace lsseg_phantom {

constexpr std::int32_t kWidth = 181;
constexpr std::int32_t kHeight = 217;
constexpr std::int32_t kDepth = 181;

// Intensities before noise.
constexpr float kBackground = 4.0f;
constexpr float kScalp = 70.0f;
constexpr float kBrain = 110.0f;
constexpr float kVentricle = 40.0f;
constexpr float kBright = 200.0f;
constexpr float kNoiseSigma = 10.0f;

struct Ellipsoid {
    float cx, cy, cz;
    float rx, ry, rz;
    bool contains(float x, float y, float z) const;
};

const std::vector<Ellipsoid>& brightStructures();
const std::vector<Ellipsoid>& ventricles();

// Whether the voxel belongs to a bright structure (before noise).
bool isBright(std::int32_t x, std::int32_t y, std::int32_t z);
// The noiseless intensity of a voxel.
float intensity(std::int32_t x, std::int32_t y, std::int32_t z);

// kWidth x kHeight x kDepth bytes, x fastest.
std::vector<std::uint8_t> makeVolume();

// A matcap: a lit sphere on a square, RGB.
qb::Image makeMatcap(std::int32_t size);
// A bluish-white ice and snow texture, RGB.
qb::Image makeIceSnow(std::int32_t size);

}  // namespace lsseg_phantom
