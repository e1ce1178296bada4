#pragma once
// What the path tracer's host computes per camera and per iteration: the 176-byte camera
// block, the camera-change test, the shrinking merge radius and the factors derived from it.
#include <cstdint>

#include "qb/camera.h"
#include "qb/math/vector4.h"

namespace vcm {

// 176 bytes: the world-to-raster matrix (row-vector convention, row-major: v x M), the camera
// position, the viewing direction (the negated z axis), the corner directions of NDC (-1, -1),
// (1, -1), (-1, 1), (1, 1), the image-plane distance W / (2 tan(fov / 2)), lens radius, focal
// distance, one spare float.
struct CameraBlock {
    float worldToRaster[16] = {};
    float position[4] = {};
    float direction[4] = {};
    float corners[4][4] = {};
    float imagePlane = 0.0f;
    float lensRadius = 0.0f;
    float focalDistance = 0.0f;
    float spare = 0.0f;
};
static_assert(sizeof(CameraBlock) == 176, "the camera block is 176 bytes");

// The camera's corner rays must be up to date (updateCornerRays).
CameraBlock cameraBlock(const qb::Camera& camera, std::int32_t width, std::int32_t height);

// The camera state an accumulation started from.
struct CameraState {
    qb::math::Vector4 position{0, 0, 0, 0};
    qb::math::Vector4 zAxis{0, 0, 0, 0};
    float lensRadius = 0.0f;
    float focalDistance = 0.0f;
};
CameraState cameraState(const qb::Camera& camera);
// Changed: |new . stored - new . new| > 1e-8 (over four components), more than one degree
// between the z axes, or lens radius or focal distance off by more than 1e-4.
bool cameraChanged(const CameraState& stored, const CameraState& now);

// The merge radius of an iteration (1 for the first after a restart): factor x scene radius
// / iteration^((1 - alpha) / 2), at least 1e-7.
float mergeRadius(float initialFactor, float sceneRadius, float iteration, float alpha);

// The values the kernels read for a radius over pixelCount light paths.
struct MergeFactors {
    float inverseCellSize = 0.0f;  // 1 / (2 r)
    float eta = 0.0f;              // pi r^2 pixelCount
    float normalisation = 0.0f;    // 1 / eta
    float mergingFactor = 0.0f;    // eta^2
    float connectionFactor = 0.0f; // (1 / eta)^2
};
MergeFactors mergeFactors(float radius, std::int32_t pixelCount);

}  // namespace vcm
