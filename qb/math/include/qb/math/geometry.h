#pragma once

#include "qb/math/vector4.h"

namespace qb {
namespace math {

// An origin (a point) and a direction.
struct Ray {
    Ray() : origin(0, 0, 0, 1), direction(0, 1, 0, 0) {}
    Ray(const Vector4& origin, const Vector4& direction) : origin(origin), direction(direction) {}

    Vector4 origin;
    Vector4 direction;
};

// An axis-aligned box between two points.
struct AABB {
    Vector4 min;
    Vector4 max;
};

// Planes are (nx, ny, nz, d) with a unit normal: dot(plane, point) is the signed distance of
// a point (w = 1), positive in front. Classifications: 2 in front, 0 behind, 1 on the plane.
enum Side : int { kBehind = 0, kOnPlane = 1, kInFront = 2 };

inline Vector4 planeFromNormal(Vector4 normal, const Vector4& point)
{
    normalize(normal);
    return {normal.x, normal.y, normal.z, -dot(normal, point)};
}

inline Vector4 planeFromPoints(const Vector4& a, const Vector4& b, const Vector4& c)
{
    const Vector4 n = normalized(cross(b - a, c - a));
    return {n.x, n.y, n.z, -dot(n, a)};
}

// Only rays running against the normal hit; t (when asked for) is the distance along the
// direction in units of its length, negative when the origin lies behind the plane.
inline bool intersectRayPlane(const Vector4& plane, const Ray& ray, float* t = nullptr)
{
    const float s = dot(plane, ray.direction);
    if (s >= 0.0f) return false;
    if (t) *t = -dot(plane, ray.origin) / s;
    return true;
}

inline int classifyPoint(const Vector4& plane, const Vector4& point)
{
    const float s = dot(plane, point);
    return s > 0.0f ? kInFront : s < 0.0f ? kBehind : kOnPlane;
}

inline bool pointNotInFront(const Vector4& plane, const Vector4& point) { return !(dot(plane, point) > 0.0f); }

inline int classifySphere(const Vector4& plane, const Vector4& center, float radius)
{
    const float s = dot(plane, center);
    return s > radius ? kInFront : s < radius ? kBehind : kOnPlane;
}

inline bool sphereNotInFront(const Vector4& plane, const Vector4& center, float radius)
{
    return !(dot(plane, center) > radius);
}

// The corners of the box nearest to and farthest from the plane along its normal.
inline void boxCorners(const Vector4& plane, const AABB& box, Vector4& nearest, Vector4& farthest)
{
    nearest = Vector4(0, 0, 0, 1);
    farthest = Vector4(0, 0, 0, 1);
    for (int i = 0; i < 3; ++i) {
        const bool positive = plane[i] >= 0.0f;
        nearest[i] = positive ? box.min[i] : box.max[i];
        farthest[i] = positive ? box.max[i] : box.min[i];
    }
}

// 2: the whole box strictly in front; 0: some of it behind; 1: touching from the front.
inline int classifyBox(const Vector4& plane, const AABB& box)
{
    Vector4 nearest, farthest;
    boxCorners(plane, box, nearest, farthest);
    if (classifyPoint(plane, nearest) == kBehind) return kBehind;
    if (classifyPoint(plane, farthest) == kInFront) return kInFront;
    return kOnPlane;
}

inline bool boxNotInFront(const Vector4& plane, const AABB& box)
{
    Vector4 nearest, farthest;
    boxCorners(plane, box, nearest, farthest);
    return pointNotInFront(plane, nearest);
}

}  // namespace math
}  // namespace qb
