#pragma once

#include <cstdint>

namespace qb {
namespace cm {

// The device records of ray casting, as the kernels of both compute APIs read and write
// them (little-endian, packed).

// 32 bytes: the origin with the smallest t in w, the direction with the largest t in w. A
// hit is searched for at tmin < t < tmax, t in units of the direction's length.
struct RayRecord {
    float origin[4] = {0, 0, 0, 0};
    float direction[4] = {0, 0, 0, 0};
};
static_assert(sizeof(RayRecord) == 32, "rays are 32 bytes");

// A ray whose value is negative is skipped: its hit record stays as cleared.
using RayValue = std::int32_t;

// 16 bytes: the nearest hit's t, its barycentric weights of the second and third corner,
// and the triangle's id; cleared to t = kNoHitT and triangle = -1.
struct HitRecord {
    float t = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    std::int32_t triangle = -1;
};
static_assert(sizeof(HitRecord) == 16, "hit records are 16 bytes");

constexpr float kNoHitT = 3.4028235e38f;

// 80 bytes: the eye (w = 1), then the directions through the image corners bottom-left,
// bottom-right, top-left, top-right (w = 0). Pixel (x, y) of a W x H grid looks along the
// corners' bilinear blend at ((x + 0.5) / W, (y + 0.5) / H), y counting up from the bottom.
struct CameraRecord {
    float eye[4] = {0, 0, 0, 1};
    float corners[4][4] = {};
};
static_assert(sizeof(CameraRecord) == 80, "camera blocks are 80 bytes");

}  // namespace cm
}  // namespace qb
