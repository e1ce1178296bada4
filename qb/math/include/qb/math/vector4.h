#pragma once

#include <cassert>
#include <cmath>

namespace qb {
namespace math {

// Four 32-bit floats. Points carry w = 1, directions w = 0. A plain value.
class Vector4 {
public:
    // The components are not set.
    Vector4() = default;
    Vector4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}

    // Component i: 0 x, 1 y, 2 z, 3 w.
    float& operator[](int i)
    {
        assert(i >= 0 && i <= 3);
        return i == 0 ? x : i == 1 ? y : i == 2 ? z : w;
    }
    float operator[](int i) const
    {
        assert(i >= 0 && i <= 3);
        return i == 0 ? x : i == 1 ? y : i == 2 ? z : w;
    }

    Vector4& operator+=(const Vector4& b)
    {
        x += b.x;
        y += b.y;
        z += b.z;
        w += b.w;
        return *this;
    }
    Vector4& operator/=(float s)
    {
        x /= s;
        y /= s;
        z /= s;
        w /= s;
        return *this;
    }

    float x, y, z, w;
};

inline Vector4 operator+(const Vector4& a, const Vector4& b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Vector4 operator-(const Vector4& a, const Vector4& b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
inline Vector4 operator*(const Vector4& a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline Vector4 operator*(float s, const Vector4& a) { return a * s; }
inline Vector4 operator/(const Vector4& a, float s) { return {a.x / s, a.y / s, a.z / s, a.w / s}; }
// Negates x, y and z; w stays.
inline Vector4 operator-(const Vector4& a) { return {-a.x, -a.y, -a.z, a.w}; }

// All four components.
inline float dot(const Vector4& a, const Vector4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
// Of x, y, z; w = 0.
inline Vector4 cross(const Vector4& a, const Vector4& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
// Of all four components.
inline float length(const Vector4& a) { return std::sqrt(dot(a, a)); }
// In place, all four components; a zero vector becomes NaNs (not guarded).
inline void normalize(Vector4& a)
{
    const float inv = 1.0f / length(a);
    a.x *= inv;
    a.y *= inv;
    a.z *= inv;
    a.w *= inv;
}
// A normalised copy.
inline Vector4 normalized(Vector4 a)
{
    normalize(a);
    return a;
}

// Degrees to radians in single precision.
inline float radians(float degrees) { return degrees * 0.017453292f; }

}  // namespace math
}  // namespace qb
