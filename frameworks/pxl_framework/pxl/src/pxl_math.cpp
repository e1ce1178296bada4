/*
 * Implements the vector, 4x4 matrix and quaternion arithmetic, along with scalar helpers and a
 * table-driven random source. A matrix keeps its translation in m[12] to m[14] and transforms
 * column vectors. The product a * b applies a first and b second, so Rotate, Scale, Translate and
 * the Mul variants act before the transform already stored. Several projection builders read the
 * shared g_zeroToOneDepth when they run, so setZeroToOneDepth has to be called before them.
 */
#include "pxl/pxl_math.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace PXL {
namespace {

template <class T>
void transpose4x4(T* m)
{
    // Starting above the diagonal swaps each pair once; starting at column 0 would swap every pair
    // twice and undo the transpose.
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c) {
            const T t = m[4 * c + r];
            m[4 * c + r] = m[4 * r + c];
            m[4 * r + c] = t;
        }
}

}  // namespace

// Selects a clip depth range of 0 to 1 when true and -1 to 1 when false. Matrices already built
// keep their range, and the free Perspective function and InfinitePerspective ignore the flag.
bool g_zeroToOneDepth = false;

void setZeroToOneDepth(bool zeroToOne) { g_zeroToOneDepth = zeroToOne; }

namespace Math {

const float PI = 3.1415927f;
const float TWO_PI = 2.0f * PI;
const float HALF_PI = PI / 2.0f;
const float INV_TWO_PI = 1.0f / (2.0f * PI);
const float INV_PI = 1.0f / PI;
const float DEG2RAD = PI / 180.0f;
const float RAD2DEG = 180.0f / PI;
const float EPSILON = 1e-7f;

const Matrix4x4 IDENTITY;
const Vector3D ZERO3;
const Vector4D ORIGIN4;

float Rad(float degrees) { return degrees * DEG2RAD; }
float Deg(float radians) { return radians * RAD2DEG; }

extern const std::uint16_t kRandomTable[1000];

float randomf(int& seed)
{
    // wraps instead of overflowing at INT_MAX
    seed = static_cast<int>(static_cast<unsigned>(seed) + 1u);
    // The remainder takes the sign of seed, so a negative one is flipped to stay inside the table:
    // seed -1235 steps to -1234, gives -234 and reads entry 234.
    int index = seed % 1000;
    if (index < 0) index = -index;
    // A 16-bit entry is at most 65535, so the result stays below 1.
    return static_cast<float>(kRandomTable[index]) / 65536.0f;
}

float randomSignedf(int& seed) { return (randomf(seed) - 0.5f) * 2.0f; }

float randomf(int& seed, float a, float b) { return a + randomf(seed) * (b - a); }

float Abs(float x) { return std::fabs(x); }
float Acos(float x) { return std::acos(x); }
float Sign(float x) { return x > 0 ? 1.0f : (x < 0 ? -1.0f : 0.0f); }
bool IsNaN(float x) { return x != x; }

int TruncateToInt(double value)
{
    // NaN and out-of-range values are dealt with before the cast, because converting them to int
    // is undefined behaviour. So 3e9 gives INT_MAX, while -2.9 gives -2.
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    return static_cast<int>(value);
}

// The bounds are strict: with eps 0 even identical values compare as different, and a NaN on
// either side gives false.
bool IsNearlyEqual(const double& a, const double& b, const double& eps)
{
    const double d = a - b;
    return eps > d && d > -eps;
}

// Counts the levels of a mip chain down to 1x1. For 8x2 the sizes are 8x2, 4x1, 2x1 and 1x1, so
// the result is 4.
int MipLevelCount(int width, int height)
{
    if (width == 0 || height == 0) return 0;
    int count = 1;
    while (width != 1 || height != 1) {
        ++count;
        // A side that has reached 1 is held there; if it were halved to 0, the loop would not end.
        width = width < 2 ? 1 : width / 2;
        height = height < 2 ? 1 : height / 2;
    }
    return count;
}

}  // namespace Math

Vector3D::Vector3D(const Vector4D& v) : x(v.x / v.w), y(v.y / v.w), z(v.z / v.w) {}

float Vector3D::length() const { return std::sqrt(x * x + y * y + z * z); }

Vector3D& Vector3D::normalize()
{
    const float len = length();
    // A vector no longer than EPSILON is left as it is, which avoids a division by zero but means
    // the result is not unit length.
    if (len > Math::EPSILON) {
        const float inv = 1.0f / len;
        x *= inv, y *= inv, z *= inv;
    }
    return *this;
}

template <class T, class Vector3>
T Vector4T<T, Vector3>::length3() const
{
    return std::sqrt(x * x + y * y + z * z);
}
// The member template is defined in this source file, so other translation units can link only
// against the types instantiated here.
template struct Vector4T<float, Vector3D>;
template struct Vector4T<double, Vector3Dd>;

Matrix4x4::Matrix4x4(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
                     float m9, float m10, float m11, float m12, float m13, float m14, float m15)
    : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15}
{
}

void Matrix4x4::Identity() { *this = Matrix4x4(); }

void Matrix4x4::Zero()
{
    for (float& e : m) e = 0;
}

Matrix4x4 Matrix4x4::operator+(const Matrix4x4& b) const
{
    Matrix4x4 r = *this;
    return r += b;
}

Matrix4x4& Matrix4x4::operator+=(const Matrix4x4& b)
{
    for (int i = 0; i < 16; ++i) m[i] += b.m[i];
    return *this;
}

// Translating by 1 in x and multiplying that by a scale of 2 gives m[0] = 2 and m[12] = 2, so x =
// 3 ends at 2 * (3 + 1) = 8.
Matrix4x4 Matrix4x4::operator*(const Matrix4x4& b) const
{
    Matrix4x4 p;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            p.m[4 * i + j] = m[4 * i] * b.m[j] + m[4 * i + 1] * b.m[4 + j] + m[4 * i + 2] * b.m[8 + j] +
                             m[4 * i + 3] * b.m[12 + j];
    return p;
}

Matrix4x4& Matrix4x4::operator*=(const Matrix4x4& b)
{
    *this = *this * b;  // the product is complete before it is stored: a *= a works
    return *this;
}

bool Matrix4x4::operator==(const Matrix4x4& b) const
{
    for (int i = 0; i < 16; ++i)
        if (m[i] != b.m[i]) return false;
    return true;
}

bool Matrix4x4::HasNaN() const
{
    for (float e : m)
        if (Math::IsNaN(e)) return true;
    return false;
}

Vector4D Matrix4x4::operator*(const Vector4D& v) const
{
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

// Takes w as 1 and neither computes nor divides by the resulting w, so projecting a point needs
// the Vector4D product instead.
Vector3D Matrix4x4::TransformPoint(const Vector3D& p) const
{
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

Vector3D Matrix4x4::TransformVector(const Vector3D& p) const
{
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z, m[1] * p.x + m[5] * p.y + m[9] * p.z,
            m[2] * p.x + m[6] * p.y + m[10] * p.z};
}

void Matrix4x4::Transpose() { transpose4x4(m); }

float Matrix4x4::Det3() const
{
    return m[0] * (m[5] * m[10] - m[6] * m[9]) + m[1] * (m[6] * m[8] - m[4] * m[10]) + m[2] * (m[4] * m[9] - m[5] * m[8]);
}

// Builds the adjugate, with each cofactor already in its transposed place, and divides it by the
// determinant. The local array lets in and out be the same matrix. On a zero determinant it
// returns false and leaves out untouched.
bool Matrix4x4::Invert(const Matrix4x4& in, Matrix4x4& out)
{
    const float* a = in.m;
    float A[16];
    A[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    A[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    A[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    A[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    A[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    A[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    A[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    A[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    A[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    A[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    A[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    A[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    A[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    A[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    A[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    A[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    const float det = a[0] * A[0] + a[1] * A[4] + a[2] * A[8] + a[3] * A[12];
    if (det == 0) return false;
    const float inv = 1.0f / det;
    for (int i = 0; i < 16; ++i) out.m[i] = A[i] * inv;
    return true;
}

// Expects m[3], m[7] and m[11] to be 0 and m[15] to be 1. The upper 3x3 must be invertible, since
// its cofactors are divided by its determinant.
Matrix4x4 Matrix4x4::AffineInverse(const Matrix4x4& M)
{
    const float* a = M.m;
    const float D = M.Det3();
    Matrix4x4 o;
    o.m[0] = (a[5] * a[10] - a[6] * a[9]) / D;
    o.m[1] = (a[2] * a[9] - a[1] * a[10]) / D;
    o.m[2] = (a[1] * a[6] - a[2] * a[5]) / D;
    o.m[4] = (a[6] * a[8] - a[4] * a[10]) / D;
    o.m[5] = (a[0] * a[10] - a[2] * a[8]) / D;
    o.m[6] = (a[2] * a[4] - a[0] * a[6]) / D;
    o.m[8] = (a[4] * a[9] - a[5] * a[8]) / D;
    o.m[9] = (a[1] * a[8] - a[0] * a[9]) / D;
    o.m[10] = (a[0] * a[5] - a[1] * a[4]) / D;
    // The inverse translation is the old one negated and run through the inverse 3x3, so this has
    // to follow the nine assignments above.
    for (int r = 0; r < 3; ++r) o.m[12 + r] = -(a[12] * o.m[r] + a[13] * o.m[4 + r] + a[14] * o.m[8 + r]);
    o.m[3] = o.m[7] = o.m[11] = 0;
    o.m[15] = 1;
    return o;
}

// Computes the inverse transpose of the upper 3x3, which keeps normals perpendicular to their
// surface under non-uniform scale. The translation is cleared first, or the transpose would move
// its inverse into m[3], m[7] and m[11].
void Matrix4x4::NormalMatrix(const Matrix4x4& M, Matrix4x4& out)
{
    Matrix4x4 linear = M;
    linear.m[12] = linear.m[13] = linear.m[14] = 0;
    out = AffineInverse(linear);
    out.Transpose();
}

void Matrix4x4::TransposedRotation(const Matrix4x4& M, Matrix4x4& out)
{
    Matrix4x4 o;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) o.m[4 * c + r] = M.m[4 * r + c];
    o.m[12] = o.m[13] = o.m[14] = 0;
    o.m[3] = -M.m[3];
    o.m[7] = -M.m[7];
    o.m[11] = -M.m[11];
    o.m[15] = 1;
    out = o;
}

// Multiplies the upper 3x3 by the axis-angle rotation matrix. A kind of 1, 2 or 3 skips that
// column, which fits only an axis along x, y or z respectively, because such a rotation leaves its
// own column unchanged. Other values update all three. With normalizeAxis false the axis must
// already be unit length.
void Matrix4x4::Rotate(float angleDeg, const Vector3D& axis, bool normalizeAxis, int kind)
{
    if (Math::Abs(angleDeg) < 1e-7f) return;
    const float theta = Math::Rad(angleDeg);
    const float c = std::cos(theta), s = std::sin(theta), n = 1.0f - c;
    Vector3D a = axis;
    if (normalizeAxis) a.normalize();
    const float x = a.x, y = a.y, z = a.z;
    // R[row][column]
    const float R[3][3] = {{x * x * n + c, x * y * n - z * s, x * z * n + y * s},
                           {x * y * n + z * s, y * y * n + c, y * z * n - x * s},
                           {x * z * n - y * s, y * z * n + x * s, z * z * n + c}};
    // Each new column mixes all three old ones, so they are copied before any is overwritten.
    const float K[3][3] = {{m[0], m[1], m[2]}, {m[4], m[5], m[6]}, {m[8], m[9], m[10]}};  // old columns
    for (int j = 0; j < 3; ++j) {
        if (kind == j + 1) continue;
        for (int r = 0; r < 3; ++r) m[4 * j + r] = K[0][r] * R[0][j] + K[1][r] * R[1][j] + K[2][r] * R[2][j];
    }
}

void Matrix4x4::Scale(const Vector3D& s)
{
    for (int i = 0; i < 4; ++i) {
        m[i] *= s.x;
        m[4 + i] *= s.y;
        m[8 + i] *= s.z;
    }
}

void Matrix4x4::Translate(const Vector3D& t)
{
    // The offset goes through the stored 3x3, so after a Scale by 2 on an identity matrix, a
    // Translate by 3 in x adds 6 to m[12].
    for (int r = 0; r < 4; ++r) m[12 + r] += m[r] * t.x + m[4 + r] * t.y + m[8 + r] * t.z;
}

// Puts the side, up and backward axes in the rows, so eye lands at the origin and center on the
// negative z axis. eye and center must differ and up must not be parallel to the view direction,
// or a cross product collapses to zero and normalize cannot restore it.
void Matrix4x4::LookAt(const Vector3D& eye, const Vector3D& center, const Vector3D& up)
{
    Vector3D f = center - eye;
    f.normalize();
    Vector3D s = Vector3D::cross(f, up);
    s.normalize();
    Vector3D u = Vector3D::cross(s, f);
    u.normalize();
    Identity();
    m[0] = s.x, m[4] = s.y, m[8] = s.z;
    m[1] = u.x, m[5] = u.y, m[9] = u.z;
    m[2] = -f.x, m[6] = -f.y, m[10] = -f.z;
    Translate(-eye);
}

void Matrix4x4::LookAtMul(const Vector3D& eye, const Vector3D& center, const Vector3D& up)
{
    Matrix4x4 view;
    view.LookAt(eye, center, up);
    *this = view * *this;
}

namespace {

// The perspective projection for one depth convention.
Matrix4x4 perspective(float fovDeg, float aspect, float n, float f, bool zeroToOne)
{
    const float T = std::tan(Math::Rad(fovDeg / 2.0f));
    Matrix4x4 p;
    p.Zero();
    p.m[0] = 1.0f / T / aspect;
    p.m[5] = 1.0f / T;
    p.m[11] = -1;
    p.m[15] = 0;
    // Sends z = -n and z = -f to the two ends of the depth range after the division by w, which
    // m[11] makes -z. With n = 1 and f = 3 the first branch sets both cells to -1.5, so z = -1
    // yields 0 and z = -3 yields (4.5 - 1.5) / 3 = 1.
    if (zeroToOne) {
        p.m[10] = -f / (f - n);
        p.m[14] = -n * f / (f - n);
    } else {
        p.m[10] = -(n + f) / (f - n);
        p.m[14] = -2.0f * n * f / (f - n);
    }
    return p;
}

}  // namespace

void Matrix4x4::Perspective(float fovDeg, float aspect, float near, float far)
{
    *this = perspective(fovDeg, aspect, near, far, g_zeroToOneDepth);
}

void Matrix4x4::PerspectiveMul(float fovDeg, float aspect, float near, float far)
{
    *this = perspective(fovDeg, aspect, near, far, g_zeroToOneDepth) * *this;
}

Matrix4x4 Perspective(float fovDeg, float aspect, float near, float far)
{
    return perspective(fovDeg, aspect, near, far, false);
}

void Matrix4x4::Frustum(float l, float r, float b, float t, float n, float f)
{
    Zero();
    m[0] = 2 * n / (r - l);
    m[5] = 2 * n / (t - b);
    // These two cells shift an off-centre window and become zero when l = -r and b = -t.
    m[8] = (r + l) / (r - l);
    m[9] = (t + b) / (t - b);
    m[11] = -1;
    m[15] = 0;
    if (g_zeroToOneDepth) {
        m[10] = f / (n - f);
        m[14] = n * f / (n - f);
    } else {
        m[10] = -(f + n) / (f - n);
        m[14] = -2 * f * n / (f - n);
    }
}

void Matrix4x4::Ortho(float l, float r, float b, float t, float n, float f)
{
    Zero();
    m[0] = 2 / (r - l);
    m[5] = 2 / (t - b);
    m[12] = -(l + r) / (r - l);
    m[13] = -(t + b) / (t - b);
    m[15] = 1;
    if (g_zeroToOneDepth) {
        m[10] = 1 / (n - f);
        m[14] = n / (n - f);
    } else {
        m[10] = -2 / (f - n);
        m[14] = -(f + n) / (f - n);
    }
}

void Matrix4x4::OrthoBox(const Vector3D& min, const Vector3D& max)
{
    Zero();
    m[0] = 2 / (max.x - min.x);
    m[12] = -(max.x + min.x) / (max.x - min.x);
    m[5] = 2 / (max.y - min.y);
    m[13] = -(max.y + min.y) / (max.y - min.y);
    m[15] = 1;
    // Unlike in Ortho, z is not negated: min.z maps to the low end of the depth range and max.z to
    // 1.
    if (g_zeroToOneDepth) {
        m[10] = 1 / (max.z - min.z);
        m[14] = 0.5f - (max.z + min.z) / (2 * (max.z - min.z));
    } else {
        m[10] = 2 / (max.z - min.z);
        m[14] = -(max.z + min.z) / (max.z - min.z);
    }
}

// Replaces the near plane of a perspective matrix with the view-space plane C by rewriting the
// cells that produce clip z. The matrix must have been built under the current g_zeroToOneDepth.
void Matrix4x4::ObliqueNearPlane(const Vector4D& C)
{
    // q is a far corner of the frustum taken back to view space, so it has to be computed while
    // m[10] and m[14] still hold the old projection. Scaling C against it makes the new far plane
    // pass through that corner.
    const Vector4D q((Math::Sign(C.x) + m[8]) / m[0], (Math::Sign(C.y) + m[9]) / m[5], -1, (1 + m[10]) / m[14]);
    const float k = g_zeroToOneDepth ? 1.0f : 2.0f;
    const Vector4D c = C * (k / Vector4D::dot(C, q));
    m[2] = c.x;
    m[6] = c.y;
    m[14] = c.w;
    m[10] = g_zeroToOneDepth ? c.z : c.z + 1;
}

// This is the limit of the perspective matrix as the far distance grows, for depth -1 to 1. At z =
// -n clip z is n - 2n = -n and w is n, giving -1; distant points approach 1.
Matrix4x4 Matrix4x4::InfinitePerspective(float fovDeg, float aspect, float n)
{
    const float T = std::tan(fovDeg * 3.1415927f / 360.0f);
    Matrix4x4 p;
    p.m[0] = 1.0f / T / aspect;
    p.m[5] = 1.0f / T;
    p.m[10] = -1;
    p.m[11] = -1;
    p.m[14] = -2 * n;
    p.m[15] = 0;
    return p;
}

// Mirrors points across the plane ax + by + cz + d = 0, whose normal must be unit length. For y =
// 2, given as (0, 1, 0, -2), m[5] is -1 and m[13] is 4, so y = 5 goes to -1.
Matrix4x4 Matrix4x4::Reflection(const Vector4D& p)
{
    const float a = p.x, b = p.y, c = p.z, d = p.w;
    return {1 - 2 * a * a, -2 * a * b,    -2 * a * c,    0,  //
            -2 * a * b,    1 - 2 * b * b, -2 * b * c,    0,  //
            -2 * a * c,    -2 * b * c,    1 - 2 * c * c, 0,  //
            -2 * a * d,    -2 * b * d,    -2 * c * d,    1};
}

// Stores the axes as columns, so the rotation turns the negative z axis towards direction; LookAt
// stores them as rows and rotates the opposite way. up must not be parallel to direction.
Matrix4x4 Matrix4x4::Orientation(Vector3D direction, const Vector3D& up)
{
    Vector3D z = -direction.normalize();
    Vector3D x = Vector3D::cross(up, z);
    x.normalize();
    Vector3D y = Vector3D::cross(z, x);
    y.normalize();
    return {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, 0, 0, 0, 1};
}

// The axis must be unit length to give a unit quaternion. 90 degrees about z is halved to 45 and
// gives w = z = 0.7071.
void Quaternion::FromAngleAxis(float angleDeg, const Vector3D& axis)
{
    const float h = Math::Rad(angleDeg) * 0.5f;
    const float s = std::sin(h);
    w = std::cos(h);
    x = axis.x * s;
    y = axis.y * s;
    z = axis.z * s;
}

void Quaternion::ToAngleAxis(float& angleDeg, Vector3D& axis) const
{
    const float L = std::sqrt(x * x + y * y + z * z);
    // Without a vector part there is no axis to recover, and acos is undefined above 1, so both
    // cases report a zero angle about y.
    if (Math::Abs(L) < 1e-7f || w > 1) {
        angleDeg = 0;
        axis.set(0, 1, 0);
        return;
    }
    angleDeg = Math::Deg(2.0f * std::acos(w));
    axis.set(x / L, y / L, z / L);
}

// Writes only the upper 3x3; the other seven cells of M keep their values. The formula assumes a
// unit quaternion.
void Quaternion::ToMatrix(Matrix4x4& M) const
{
    M.m[0] = 1 - 2 * (y * y + z * z);
    M.m[1] = 2 * (x * y - z * w);
    M.m[2] = 2 * (x * z + y * w);
    M.m[4] = 2 * (x * y + z * w);
    M.m[5] = 1 - 2 * (x * x + z * z);
    M.m[6] = 2 * (y * z - x * w);
    M.m[8] = 2 * (x * z - y * w);
    M.m[9] = 2 * (y * z + x * w);
    M.m[10] = 1 - 2 * (x * x + y * y);
}

void Quaternion::Slerp(Quaternion a, Quaternion b, float t, Quaternion& out)
{
    float c = dot(a, b);
    // A quaternion and its negation describe the same rotation, so flipping a makes the blend
    // follow the shorter arc.
    if (c < 0) {
        a = -a;
        c = -c;
    }
    float s0, s1;
    // Close quaternions make sinTheta approach zero, so they are blended linearly instead. An
    // angle of 4 degrees has 1 - c = 0.0024 and uses the sines; 3 degrees has 0.0014 and does not.
    if (static_cast<double>(1 - c) > 0.0015) {
        const float theta = std::acos(c);
        const float sinTheta = std::sin(theta);
        s0 = std::sin((1 - t) * theta) / sinTheta;
        s1 = std::sin(t * theta) / sinTheta;
    } else {
        s0 = 1 - t;
        s1 = t;
    }
    out = a * s0 + b * s1;
}

Vector3Dd::Vector3Dd(const Vector4Dd& v) : x(v.x / v.w), y(v.y / v.w), z(v.z / v.w) {}

double Vector3Dd::length() const { return std::sqrt(x * x + y * y + z * z); }

Vector4Dd operator*(const Matrix4x4& M, const Vector4Dd& v)
{
    const float* m = M.m;
    // Widens each float before multiplying, so the products and sums are done in double.
    auto d = [m](int i) { return static_cast<double>(m[i]); };
    return {d(0) * v.x + d(4) * v.y + d(8) * v.z + d(12) * v.w, d(1) * v.x + d(5) * v.y + d(9) * v.z + d(13) * v.w,
            d(2) * v.x + d(6) * v.y + d(10) * v.z + d(14) * v.w, d(3) * v.x + d(7) * v.y + d(11) * v.z + d(15) * v.w};
}

void Matrix4x4d::Transpose() { transpose4x4(m); }

}  // namespace PXL
