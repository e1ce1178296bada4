#pragma once

#include <cassert>
#include <cmath>

#include "qb/math/vector4.h"

namespace qb {
namespace math {

// A 4 x 4 matrix of 32-bit floats in the column-vector convention: element 4c + r is row r
// of column c, the translation lies in elements 12, 13, 14, and M * v transforms v.
// A * B transforms by A first, then by B (so view * projection takes world to clip space).
class Matrix44 {
public:
    // The identity.
    Matrix44() : m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
    // The sixteen elements in element order.
    Matrix44(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
             float m10, float m11, float m12, float m13, float m14, float m15)
        : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15}
    {
    }

    float& operator[](int i)
    {
        assert(i >= 0 && i <= 15);
        return m[i];
    }
    float operator[](int i) const
    {
        assert(i >= 0 && i <= 15);
        return m[i];
    }
    const float* data() const { return m; }

    static Matrix44 zero() { return Matrix44(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0); }

    static Matrix44 translation(float x, float y, float z)
    {
        Matrix44 r;
        r.m[12] = x;
        r.m[13] = y;
        r.m[14] = z;
        return r;
    }

    // angle degrees about (x, y, z), which callers pass normalised; a positive angle about
    // (0, 0, 1) turns the x axis towards the y axis.
    static Matrix44 rotation(float angle, float x, float y, float z)
    {
        const float c = std::cos(radians(angle));
        const float s = std::sin(radians(angle));
        const float t = 1.0f - c;
        return Matrix44(c * (1 - x * x) + x * x, x * y * t + s * z, x * z * t - s * y, 0,  //
                        x * y * t - s * z, c * (1 - y * y) + y * y, y * z * t + s * x, 0,  //
                        x * z * t + s * y, y * z * t - s * x, c * (1 - z * z) + z * z, 0,  //
                        0, 0, 0, 1);
    }

    // fov: vertical, degrees; aspect = width / height. zeroToOne: clip depth 0..1, else -1..1.
    static Matrix44 perspective(float fov, float aspect, float near, float far, bool zeroToOne)
    {
        const float t = std::tan(radians(fov * 0.5f));
        Matrix44 r = zero();
        r.m[0] = (1.0f / t) / aspect;
        r.m[5] = 1.0f / t;
        if (zeroToOne) {
            r.m[10] = far / (near - far);
            r.m[14] = near * far / (near - far);
        } else {
            r.m[10] = (near + far) / (near - far);
            r.m[14] = 2.0f * near * far / (near - far);
        }
        r.m[11] = -1.0f;
        return r;
    }

    // Right-handed view matrix; the camera looks down its -z axis. eye and target are
    // points, up a direction.
    static Matrix44 lookAt(const Vector4& eye, const Vector4& target, const Vector4& up)
    {
        const Vector4 f = normalized(target - eye);
        const Vector4 s = normalized(cross(f, up));
        const Vector4 u = cross(s, f);
        return Matrix44(s.x, u.x, -f.x, 0,  //
                        s.y, u.y, -f.y, 0,  //
                        s.z, u.z, -f.z, 0,  //
                        -dot(s, eye), -dot(u, eye), dot(f, eye), 1);
    }

    static Matrix44 transpose(const Matrix44& a)
    {
        Matrix44 r;
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) r.m[4 * c + row] = a.m[4 * row + c];
        return r;
    }

    static float determinant(const Matrix44& a)
    {
        const Matrix44 adj = adjugate(a);
        return a.m[0] * adj.m[0] + a.m[1] * adj.m[4] + a.m[2] * adj.m[8] + a.m[3] * adj.m[12];
    }

    // The inverse; an unchanged copy when the determinant is exactly 0.
    static Matrix44 inverse(const Matrix44& a)
    {
        const Matrix44 adj = adjugate(a);
        const float d = a.m[0] * adj.m[0] + a.m[1] * adj.m[4] + a.m[2] * adj.m[8] + a.m[3] * adj.m[12];
        if (d == 0.0f) return a;
        const float inv = 1.0f / d;
        Matrix44 r;
        for (int i = 0; i < 16; ++i) r.m[i] = adj.m[i] * inv;
        return r;
    }

private:
    // The cofactor matrix of the transpose (cofactor expansion).
    static Matrix44 adjugate(const Matrix44& a)
    {
        const float* m = a.m;
        Matrix44 r;
        r.m[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
                 m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
        r.m[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
                 m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
        r.m[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
                 m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
        r.m[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
                  m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
        r.m[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
                 m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
        r.m[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
                 m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
        r.m[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
                 m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
        r.m[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
                  m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
        r.m[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
                 m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
        r.m[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
                 m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
        r.m[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
                  m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
        r.m[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
                  m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
        r.m[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
                 m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
        r.m[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
                 m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
        r.m[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
                  m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
        r.m[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
                  m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
        return r;
    }

    float m[16];
};

// Element 4i + j = sum over k of A[4i + k] * B[4k + j]: transforms by A first, then by B.
inline Matrix44 operator*(const Matrix44& a, const Matrix44& b)
{
    Matrix44 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] + a[4 * i + 3] * b[12 + j];
    return r;
}

inline Vector4 operator*(const Matrix44& m, const Vector4& v)
{
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

}  // namespace math
}  // namespace qb
