#pragma once

#include "pxl/pxl_math.h"

namespace PXL {

// Axis-aligned bounding box. Empty (reset) when min = +FLT_MAX and max = -FLT_MAX on every
// axis; merging a point into an empty box gives the degenerate box of that point.
struct AABB {
    Vector3D min;
    Vector3D max;

    AABB() { Reset(); }
    AABB(const Vector3D& min_, const Vector3D& max_) : min(min_), max(max_) {}

    void Reset();
    // A NaN coordinate leaves its axis unchanged.
    void Merge(const Vector3D& point);
    void Merge(const AABB& box);
    // Strictly inside: a point on a face is outside.
    bool Contains(const Vector3D& point) const;

    Vector3D& GetMinVertex() { return min; }
    Vector3D& GetMaxVertex() { return max; }
    const Vector3D& GetMinVertex() const { return min; }
    const Vector3D& GetMaxVertex() const { return max; }

    void CalculateHalfExtentCenter(Vector3D& halfExtent, Vector3D& center) const;
    void SetHalfExtentCenter(const Vector3D& halfExtent, const Vector3D& center);
    // Half extents grown by margin, then multiplied by scale, about the same centre.
    void Inflate(const Vector3D& margin, const Vector3D& scale);
    // Corner k takes x from max when bit 0 of k is set, z when bit 1, y when bit 2; w = 1.
    void CalculateVertices(Vector4D corners[8]) const;
};

}  // namespace PXL
