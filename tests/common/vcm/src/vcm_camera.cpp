/*
 * Turns a camera into the values a renderer uses, tells whether it has changed enough to matter,
 * and works out the merge radius and weights of an iteration. The functions keep no state:
 * cameraState takes the snapshot that cameraChanged compares, and mergeFactors expects a radius
 * above zero, which mergeRadius guarantees by its floor.
 */
#include "vcm/vcm_camera.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vcm {

namespace {

constexpr float kPi = 3.14159265358979f;

void store(float out[4], const qb::math::Vector4& v)
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = v.w;
}

float dot4(const qb::math::Vector4& a, const qb::math::Vector4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

}  // namespace

CameraBlock cameraBlock(const qb::Camera& camera, std::int32_t width, std::int32_t height)
{
    const float w = float(width), h = float(height);
    // Maps x and y from -1..1 to pixels with y pointing down: at 1280 x 720, (-1, 1) goes to (0,
    // 0) and (0, 0) to (640, 360).
    const qb::math::Matrix44 raster(w / 2, 0, 0, 0, 0, -h / 2, 0, 0, 0, 0, 1, 0, w / 2, h / 2, 0, 1);
    const qb::math::Matrix44 m = camera.viewMatrix() * camera.projectionMatrix() * raster;
    CameraBlock b;
    std::memcpy(b.worldToRaster, m.data(), sizeof b.worldToRaster);
    store(b.position, camera.position());
    const qb::math::Vector4 back = camera.backAxis();
    store(b.direction, qb::math::Vector4(-back.x, -back.y, -back.z, -back.w));
    const int order[4] = {qb::Camera::BOTTOM_LEFT, qb::Camera::BOTTOM_RIGHT, qb::Camera::TOP_LEFT, qb::Camera::TOP_RIGHT};
    for (int k = 0; k < 4; ++k) store(b.corners[k], camera.cornerRays[order[k]].direction);
    b.imagePlane = w / (2.0f * (camera.top / camera.near));
    b.lensRadius = camera.lensRadius;
    b.focalDistance = camera.focalDistance;
    return b;
}

CameraState cameraState(const qb::Camera& camera)
{
    return {camera.position(), camera.backAxis(), camera.lensRadius, camera.focalDistance};
}

bool cameraChanged(const CameraState& stored, const CameraState& now)
{
    if (std::fabs(dot4(now.position, stored.position) - dot4(now.position, now.position)) > 1e-8f) return true;
    // Rounding can push the product of unit axes past 1, where acos gives NaN.
    const float c = std::clamp(dot4(stored.zAxis, now.zAxis), -1.0f, 1.0f);
    if (std::acos(c) * 180.0f / kPi > 1.0f) return true;
    return std::fabs(now.lensRadius - stored.lensRadius) > 1e-4f ||
           std::fabs(now.focalDistance - stored.focalDistance) > 1e-4f;
}

float mergeRadius(float initialFactor, float sceneRadius, float iteration, float alpha)
{
    // With alpha 0.5 the radius has halved by iteration 16, as 16 to the power 0.25 is 2.
    // Iterations must count from 1, because 0 would divide by zero for alpha below 1.
    const float r = initialFactor * sceneRadius / std::pow(iteration, (1.0f - alpha) * 0.5f);
    return r < 1e-7f ? 1e-7f : r;
}

MergeFactors mergeFactors(float radius, std::int32_t pixelCount)
{
    MergeFactors f;
    f.inverseCellSize = 1.0f / (2.0f * radius);
    // Radius 0.1 and 100 pixels give eta 3.14, merging factor 9.87 and connection factor 0.101;
    // the two factors are inverses of each other.
    f.eta = kPi * radius * radius * float(pixelCount);
    f.normalisation = 1.0f / f.eta;
    f.mergingFactor = f.eta * f.eta;
    f.connectionFactor = f.normalisation * f.normalisation;
    return f;
}

}  // namespace vcm
