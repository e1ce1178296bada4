#include "pxl/pxl_aabb.h"

#include <cfloat>

namespace PXL {
namespace {

void mergeAxis(float& lo, float& hi, float newLo, float newHi)
{
    if (lo >= newLo) lo = newLo;
    if (newHi >= hi) hi = newHi;
}

}  // namespace

void AABB::Reset()
{
    min.set(FLT_MAX, FLT_MAX, FLT_MAX);
    max.set(-FLT_MAX, -FLT_MAX, -FLT_MAX);
}

void AABB::Merge(const Vector3D& p)
{
    mergeAxis(min.x, max.x, p.x, p.x);
    mergeAxis(min.y, max.y, p.y, p.y);
    mergeAxis(min.z, max.z, p.z, p.z);
}

void AABB::Merge(const AABB& b)
{
    mergeAxis(min.x, max.x, b.min.x, b.max.x);
    mergeAxis(min.y, max.y, b.min.y, b.max.y);
    mergeAxis(min.z, max.z, b.min.z, b.max.z);
}

bool AABB::Contains(const Vector3D& p) const
{
    return p.x > min.x && max.x > p.x && p.y > min.y && max.y > p.y && p.z > min.z && max.z > p.z;
}

void AABB::CalculateHalfExtentCenter(Vector3D& halfExtent, Vector3D& center) const
{
    halfExtent = (max - min) * 0.5f;
    center = min + halfExtent;
}

void AABB::SetHalfExtentCenter(const Vector3D& halfExtent, const Vector3D& center)
{
    min = center - halfExtent;
    max = center + halfExtent;
}

void AABB::Inflate(const Vector3D& margin, const Vector3D& scale)
{
    Vector3D half, center;
    CalculateHalfExtentCenter(half, center);
    half = half + margin;
    half.set(half.x * scale.x, half.y * scale.y, half.z * scale.z);
    SetHalfExtentCenter(half, center);
}

void AABB::CalculateVertices(Vector4D corners[8]) const
{
    for (int k = 0; k < 8; ++k)
        corners[k].set((k & 1) ? max.x : min.x, (k & 4) ? max.y : min.y, (k & 2) ? max.z : min.z, 1);
}

}  // namespace PXL
