#pragma once

// Value types of the scene framework: float vectors, a column-major 4x4 matrix, a
// rotation quaternion, their double twins and the clip-space depth switch. Angles are in
// degrees. The types are plain floats without padding: the framework reads and writes
// them as raw float arrays.

namespace PXL {

struct Vector3D;
struct Vector3Dd;
struct Matrix4x4;
template <class T, class Vector3>
struct Vector4T;
using Vector4D = Vector4T<float, Vector3D>;
using Vector4Dd = Vector4T<double, Vector3Dd>;

// Clip-space depth convention of the projection builders: false -1..1, true 0..1.
// Written once while a test initialises, before any projection is built.
extern bool g_zeroToOneDepth;
void setZeroToOneDepth(bool zeroToOne);

namespace Math {

extern const float PI;
extern const float TWO_PI;
extern const float HALF_PI;
extern const float INV_TWO_PI;
extern const float INV_PI;
extern const float DEG2RAD;
extern const float RAD2DEG;
extern const float EPSILON;  // length threshold of normalize

float Rad(float degrees);
float Deg(float radians);

// Deterministic draws from a fixed table of 1000 values v / 65536: the caller's seed is
// advanced first, then read modulo 1000. A negative seed reads the table as its absolute
// value would.
float randomf(int& seed);
float randomSignedf(int& seed);  // in [-1, 1)
float randomf(int& seed, float a, float b);

float Abs(float x);
float Acos(float x);
float Sign(float x);  // 1, -1, else 0 (also for NaN)
bool IsNaN(float x);
bool IsNearlyEqual(const double& a, const double& b, const double& eps);  // strictly closer than eps
int MipLevelCount(int width, int height);
// Truncation toward zero that stays defined for every value: NaN gives 0, values beyond
// the int range the nearest end.
int TruncateToInt(double value);

}  // namespace Math

struct Vector2D {
    float x = 0, y = 0;

    Vector2D() = default;
    Vector2D(float x_, float y_) : x(x_), y(y_) {}
    void set(float x_, float y_) { x = x_, y = y_; }
};

struct Vector3D {
    float x = 0, y = 0, z = 0;

    Vector3D() = default;
    Vector3D(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    explicit Vector3D(const Vector4D& v);  // divides by w
    void set(float x_, float y_, float z_) { x = x_, y = y_, z = z_; }

    Vector3D operator+(const Vector3D& b) const { return {x + b.x, y + b.y, z + b.z}; }
    Vector3D operator-(const Vector3D& b) const { return {x - b.x, y - b.y, z - b.z}; }
    Vector3D operator-() const { return {-x, -y, -z}; }
    Vector3D operator*(float s) const { return {x * s, y * s, z * s}; }
    Vector3D& operator+=(const Vector3D& b) { x += b.x, y += b.y, z += b.z; return *this; }
    Vector3D& operator*=(float s) { x *= s, y *= s, z *= s; return *this; }
    Vector3D& operator/=(float s) { x /= s, y /= s, z /= s; return *this; }

    float length() const;
    float LengthSquared() const { return x * x + y * y + z * z; }
    // Scales to unit length when longer than Math::EPSILON, else leaves the vector as is.
    Vector3D& normalize();
    float* data() { return &x; }
    const float* data() const { return &x; }

    static float dot(const Vector3D& a, const Vector3D& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static Vector3D cross(const Vector3D& a, const Vector3D& b)
    {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static Vector3D interpolate(const Vector3D& a, const Vector3D& b, float t) { return a * (1 - t) + b * t; }
};
inline Vector3D operator*(float s, const Vector3D& a) { return a * s; }

// A 4-vector of floats (Vector4D) or doubles (Vector4Dd); default (0, 0, 0, 1).
template <class T, class Vector3>
struct Vector4T {
    T x = 0, y = 0, z = 0, w = 1;

    Vector4T() = default;
    explicit Vector4T(const Vector3& p) : x(p.x), y(p.y), z(p.z), w(1) {}
    Vector4T(const Vector3& p, T w_) : x(p.x), y(p.y), z(p.z), w(w_) {}
    Vector4T(T x_, T y_, T z_, T w_) : x(x_), y(y_), z(z_), w(w_) {}
    void set(T x_, T y_, T z_, T w_) { x = x_, y = y_, z = z_, w = w_; }
    void set(const Vector3& p, T w_) { x = p.x, y = p.y, z = p.z, w = w_; }

    bool operator==(const Vector4T& b) const { return x == b.x && y == b.y && z == b.z && w == b.w; }
    bool operator!=(const Vector4T& b) const { return !(*this == b); }
    Vector4T operator-() const { return {-x, -y, -z, -w}; }
    Vector4T operator+(const Vector4T& b) const { return {x + b.x, y + b.y, z + b.z, w + b.w}; }
    // Homogeneous difference of the two points, w = 1.
    Vector4T operator-(const Vector4T& b) const { return {x / w - b.x / b.w, y / w - b.y / b.w, z / w - b.z / b.w, 1}; }
    Vector4T operator*(T s) const { return {x * s, y * s, z * s, w * s}; }
    Vector4T operator/(T s) const { return {x / s, y / s, z / s, w / s}; }
    Vector4T& operator/=(T s) { x /= s, y /= s, z /= s, w /= s; return *this; }

    Vector4T& homogenize()
    {
        x /= w, y /= w, z /= w;
        w = 1;
        return *this;
    }
    T length3() const;
    T* data() { return &x; }
    const T* data() const { return &x; }

    static T dot(const Vector4T& a, const Vector4T& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
    static Vector4T interpolate(const Vector4T& a, const Vector4T& b, T t) { return a * (1 - t) + b * t; }
    // Quaternions stored (x, y, z, w), not normalised; start is negated in place when the
    // short arc needs it (Vector4D only).
    static void Slerp(Vector4T& start, const Vector4T& end, T t, Vector4T& out);
    friend Vector4T operator*(T s, const Vector4T& a) { return a * s; }
};

template <>
void Vector4D::Slerp(Vector4D& start, const Vector4D& end, float t, Vector4D& out);

// Element m[4c + r] is row r, column c. a * b lets a act first: (a * b) v = b (a v), so a
// world matrix is local * parent. The operations that change M by X give M X (the new
// transformation acts first, as on a fixed-function matrix stack).
struct Matrix4x4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    Matrix4x4() = default;
    // The values in storage order m0 ... m15.
    Matrix4x4(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8, float m9,
              float m10, float m11, float m12, float m13, float m14, float m15);

    void Identity();
    void Zero();
    float* data() { return m; }
    const float* data() const { return m; }
    float& operator[](int i) { return m[i]; }
    float operator[](int i) const { return m[i]; }

    Matrix4x4 operator+(const Matrix4x4& b) const;
    Matrix4x4& operator+=(const Matrix4x4& b);
    Matrix4x4 operator*(const Matrix4x4& b) const;
    Matrix4x4& operator*=(const Matrix4x4& b);
    bool operator==(const Matrix4x4& b) const;
    bool operator!=(const Matrix4x4& b) const { return !(*this == b); }
    bool HasNaN() const;

    Vector4D operator*(const Vector4D& v) const;
    void Transform(const Vector4D& v, Vector4D& out) const { out = *this * v; }
    Vector3D TransformPoint(const Vector3D& p) const;  // no division by w
    void TransformPoint(const Vector3D& p, Vector3D& out) const { out = TransformPoint(p); }
    Vector3D TransformVector(const Vector3D& p) const;
    void TransformVector(const Vector3D& p, Vector3D& out) const { out = TransformVector(p); }

    void Transpose();
    float Det3() const;
    // General inverse; false (out untouched) when the determinant is exactly 0.
    static bool Invert(const Matrix4x4& in, Matrix4x4& out);
    static Matrix4x4 AffineInverse(const Matrix4x4& M);
    static void NormalMatrix(const Matrix4x4& M, Matrix4x4& out);
    static void TransposedRotation(const Matrix4x4& M, Matrix4x4& out);

    // kind 1, 2, 3 keep column 0, 1, 2 as it is; any other kind updates all three.
    void Rotate(float angleDeg, const Vector3D& axis, bool normalizeAxis, int kind = 0);
    void Scale(const Vector3D& s);
    void Translate(const Vector3D& t);

    void LookAt(const Vector3D& eye, const Vector3D& center, const Vector3D& up);
    void LookAtMul(const Vector3D& eye, const Vector3D& center, const Vector3D& up);  // M by the view matrix

    // Replace M; depend on g_zeroToOneDepth.
    void Perspective(float fovDeg, float aspect, float near, float far);
    void PerspectiveMul(float fovDeg, float aspect, float near, float far);  // M by the projection
    void Frustum(float l, float r, float b, float t, float near, float far);
    void Ortho(float l, float r, float b, float t, float near, float far);
    void OrthoBox(const Vector3D& min, const Vector3D& max);
    void ObliqueNearPlane(const Vector4D& clipPlane);
    static Matrix4x4 InfinitePerspective(float fovDeg, float aspect, float near);

    static Matrix4x4 Reflection(const Vector4D& plane);
    static Matrix4x4 Orientation(Vector3D direction, const Vector3D& up);
};

// The perspective projection for -1..1 depth, whatever g_zeroToOneDepth says.
Matrix4x4 Perspective(float fovDeg, float aspect, float near, float far);

struct Quaternion {
    float w = 1, x = 0, y = 0, z = 0;

    Quaternion() = default;
    Quaternion(float w_, float x_, float y_, float z_) : w(w_), x(x_), y(y_), z(z_) {}
    explicit Quaternion(const Vector4D& v) : w(v.w), x(v.x), y(v.y), z(v.z) {}  // v holds (x, y, z, w)
    void set(float w_, float x_, float y_, float z_) { w = w_, x = x_, y = y_, z = z_; }

    Quaternion operator-() const { return {-w, -x, -y, -z}; }
    Quaternion operator+(const Quaternion& r) const { return {w + r.w, x + r.x, y + r.y, z + r.z}; }
    Quaternion operator-(const Quaternion& r) const { return {w - r.w, x - r.x, y - r.y, z - r.z}; }
    Quaternion operator*(float s) const { return {w * s, x * s, y * s, z * s}; }
    Quaternion& operator*=(float s) { w *= s, x *= s, y *= s, z *= s; return *this; }

    static float dot(const Quaternion& a, const Quaternion& b) { return a.w * b.w + a.x * b.x + a.y * b.y + a.z * b.z; }
    // The axis is used as given, not normalised.
    void FromAngleAxis(float angleDeg, const Vector3D& axis);
    void ToAngleAxis(float& angleDeg, Vector3D& axis) const;
    // Writes the nine rotation elements (the transposed rotation in the column reading).
    void ToMatrix(Matrix4x4& M) const;
    // Not normalised; takes the shorter way.
    static void Slerp(Quaternion a, Quaternion b, float t, Quaternion& out);
};
inline Quaternion operator*(float s, const Quaternion& q) { return q * s; }

struct Vector2Dd {
    double x = 0, y = 0;

    Vector2Dd() = default;
    Vector2Dd(double x_, double y_) : x(x_), y(y_) {}
    void set(double x_, double y_) { x = x_, y = y_; }
    Vector2Dd operator+(const Vector2Dd& b) const { return {x + b.x, y + b.y}; }
    Vector2Dd operator-(const Vector2Dd& b) const { return {x - b.x, y - b.y}; }
    Vector2Dd operator*(double s) const { return {x * s, y * s}; }
    Vector2Dd operator*(const Vector2Dd& b) const { return {x * b.x, y * b.y}; }  // componentwise
    static double dot(const Vector2Dd& a, const Vector2Dd& b) { return a.x * b.x + a.y * b.y; }
    static Vector2Dd interpolate(const Vector2Dd& a, const Vector2Dd& b, double t) { return a * (1 - t) + b * t; }
};
inline Vector2Dd operator*(double s, const Vector2Dd& a) { return a * s; }

struct Vector3Dd {
    double x = 0, y = 0, z = 0;

    Vector3Dd() = default;
    Vector3Dd(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    explicit Vector3Dd(const Vector4Dd& v);  // divides by w
    Vector3Dd operator*(double s) const { return {x * s, y * s, z * s}; }
    Vector3Dd operator+(const Vector3Dd& b) const { return {x + b.x, y + b.y, z + b.z}; }
    double length() const;
    static double dot(const Vector3Dd& a, const Vector3Dd& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static Vector3Dd interpolate(const Vector3Dd& a, const Vector3Dd& b, double t) { return a * (1 - t) + b * t; }
};
inline Vector3Dd operator*(double s, const Vector3Dd& a) { return a * s; }

// The column-vector product with the float matrix widened to double.
Vector4Dd operator*(const Matrix4x4& M, const Vector4Dd& v);

struct Matrix4x4d {
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    void Transpose();
};

// The framework reads and writes these as raw float arrays.
static_assert(sizeof(Vector2D) == 2 * sizeof(float) && sizeof(Vector3D) == 3 * sizeof(float) &&
                  sizeof(Vector4D) == 4 * sizeof(float) && sizeof(Quaternion) == 4 * sizeof(float) &&
                  sizeof(Matrix4x4) == 16 * sizeof(float) && sizeof(Matrix4x4d) == 16 * sizeof(double),
              "math types carry no padding");

namespace Math {
extern const Matrix4x4 IDENTITY;
extern const Vector3D ZERO3;
extern const Vector4D ORIGIN4;  // (0, 0, 0, 1)
}  // namespace Math

}  // namespace PXL
