#include "pxl/pxl_camera2.h"

#include <cassert>
#include <cmath>
#include <initializer_list>

namespace PXL {

bool g_portraitEnabled = true;

namespace {

constexpr float kFarPlaneFraction = 0.999f;
constexpr float kInvTiles = 0.06666667f;  // 1 / 15 as the tile far-plane matrix takes it

Vector3D Mirror(const Vector3D& p, const Vector4D& plane, float w)
{
    const Vector3D n(plane.x, plane.y, plane.z);
    return p - n * (2 * (Vector3D::dot(n, p) + plane.w * w));
}

Vector4D Row(const Matrix4x4& m, int r) { return Vector4D(m[r], m[4 + r], m[8 + r], m[12 + r]); }

Vector4D UnitPlane(const Vector4D& p) { return p / Vector3D(p.x, p.y, p.z).length(); }

}  // namespace

Camera2::Camera2()
{
    depthParameters.set(0, 0, 0, 1);
    LookAt(Vector3D(0, 0, 0), Vector3D(0, 0, 1), Vector3D(0, 1, 0));
    Perspective(60, 512, 512, 0.001f, 100);
    Update(false, nullptr);
}

void Camera2::LookAt(const Vector3D& eye_, const Vector3D& center_, const Vector3D& up_)
{
    eye = eye_;
    center = center_;
    up = up_;
    view.LookAt(eye, center, up);
}

void Camera2::SetViewMatrix(const Matrix4x4& M)
{
    view = M;
    Matrix4x4 rotation;
    Matrix4x4::TransposedRotation(M, rotation);
    const Vector4D e = rotation * Vector4D(M[12], M[13], M[14], 1);
    eye.set(-e.x / e.w, -e.y / e.w, -e.z / e.w);
    up.set(M[1], M[5], M[9]);
    center = eye - Vector3D(M[2], M[6], M[10]);
}

void Camera2::LookAtCubeFace(const Vector3D& eye_, int face)
{
    struct Face {
        Vector3D direction, up;
    };
    static const Face faces[6] = {
        {{1, 0, 0}, {0, -1, 0}}, {{-1, 0, 0}, {0, -1, 0}}, {{0, 1, 0}, {0, 0, 1}},
        {{0, -1, 0}, {0, 0, -1}}, {{0, 0, 1}, {0, -1, 0}}, {{0, 0, -1}, {0, -1, 0}},
    };
    const Face& f = faces[face >= 0 && face < 5 ? face : 5];
    LookAt(eye_, eye_ + f.direction, f.up);
}

void Camera2::SetPortraitAspect(unsigned w, unsigned h)
{
    portrait = g_portraitEnabled && w < h;
    aspect = portrait ? static_cast<float>(h) / static_cast<float>(w) : static_cast<float>(w) / static_cast<float>(h);
}

void Camera2::Perspective(float fovDeg, unsigned w, unsigned h, float near_, float far_)
{
    SetPortraitAspect(w, h);
    fov = fovDeg;
    width = static_cast<float>(w);
    height = static_cast<float>(h);
    orthoLeft = orthoRight = orthoBottom = orthoTop = 0;
    SetNearFar(near_, far_);
}

void Camera2::RefreshDepthParameters()
{
    depthParameters.set(far / (far - near), far * near / (near - far), near, far);
}

void Camera2::SetNearFar(float near_, float far_)
{
    near = near_;
    far = far_;
    RefreshDepthParameters();
    projection.Perspective(fov, aspect, near, far);
}

void Camera2::Ortho(float l, float r, float b, float t, float near_, float far_)
{
    portrait = false;
    fov = 0;
    width = r - l;
    height = t - b;
    aspect = width / height;
    orthoLeft = l, orthoRight = r, orthoBottom = b, orthoTop = t;
    near = near_;
    far = far_;
    projection.Ortho(l, r, b, t, near, far);
}

void Camera2::Ortho(float l, float r, float b, float t, float near_, float far_, const Matrix4x4& M)
{
    Ortho(l, r, b, t, near_, far_);
    projection = projection * M;
}

void Camera2::FitBox(const AABB& box, const Vector3D& eye_, const Vector3D& center_, const Vector3D& up_)
{
    LookAt(eye_, center_, up_);
    Vector4D corners[8];
    box.CalculateVertices(corners);
    AABB b;
    for (const Vector4D& c : corners) {
        const Vector4D v = view * c;
        b.Merge(Vector3D(v.x, v.y, v.z));
    }
    orthoLeft = b.min.x, orthoRight = b.max.x, orthoBottom = b.min.y, orthoTop = b.max.y;
    near = b.min.z;
    far = b.max.z;
    portrait = false;
    fov = 0;
    aspect = (orthoRight - orthoLeft) / (orthoTop - orthoBottom);
    projection.OrthoBox(b.min, b.max);
}

void Camera2::FitBox(const AABB& box, const Vector3D& eye_, const Vector3D& direction)
{
    FitBox(box, eye_, eye_ - direction, Vector3D(0, 1, 0));
}

void Camera2::TileWindow(int i, int j, float h, float window[4]) const
{
    const float left = -h * aspect, right = h * aspect, bottom = -h, top = h;
    const auto at = [](float lo, float hi, float k) { return lo * (1 - k / kTiles) + hi * (k / kTiles); };
    window[0] = at(left, right, static_cast<float>(i));
    window[1] = at(left, right, static_cast<float>(i + 1));
    window[2] = at(bottom, top, static_cast<float>(j));
    window[3] = at(bottom, top, static_cast<float>(j + 1));
}

void Camera2::TilePerspective(int i, int j, float fovDeg, unsigned w, unsigned h, float near_, float far_)
{
    SetPortraitAspect(w, h);
    fov = fovDeg;
    near = near_;
    far = far_;
    orthoLeft = orthoRight = orthoBottom = orthoTop = 0;
    float window[4];
    TileWindow(i, j, near * std::tan(Math::Rad(fovDeg / 2)), window);
    projection.Frustum(window[0], window[1], window[2], window[3], near, far);
}

void Camera2::Update(bool mirror, const Vector4D* plane)
{
    if (mirror && plane) {
        const Vector4D& P = *plane;
        eye = Mirror(eye, P, 1);
        center = Mirror(center, P, 1);
        up = Mirror(up, P, 0);
        LookAt(eye, center, up);
        for (int i : {0, 4, 8, 12}) view[i] = -view[i];
        Matrix4x4 N = Matrix4x4::AffineInverse(view);
        N.Transpose();
        const float s = P.x * eye.x + P.y * eye.y + P.z * eye.z + P.w;
        const Vector4D C = s < 0 ? P : -P;
        projection.ObliqueNearPlane(N * C);
    }
    viewProjection = view * projection;
    Matrix4x4 origin = view;
    origin[12] = origin[13] = origin[14] = 0;
    viewProjectionOrigin = origin * projection;

    const Vector4D r0 = Row(viewProjection, 0), r1 = Row(viewProjection, 1), r2 = Row(viewProjection, 2),
                   r3 = Row(viewProjection, 3);
    cullPlanes[0] = r3 + r0;
    cullPlanes[1] = r3 + -r0;
    cullPlanes[2] = r3 + r1;
    cullPlanes[3] = r3 + -r1;
    cullPlanes[4] = r3 + -r2;
    cullPlanes[5] = g_zeroToOneDepth ? r2 : r3 + r2;
    for (Vector4D& p : cullPlanes) p = UnitPlane(p);

    if (portrait) {
        Matrix4x4 Q;
        Q.Rotate(90, Vector3D(0, 0, 1), false);
        viewProjection = viewProjection * Q;
        viewProjectionOrigin = viewProjectionOrigin * Q;
    }
}

bool Camera2::IsVisible(const AABB& box) const
{
    for (const Vector4D& n : cullPlanes) {
        const Vector3D p(n.x >= 0 ? box.max.x : box.min.x, n.y >= 0 ? box.max.y : box.min.y,
                         n.z >= 0 ? box.max.z : box.min.z);
        if (n.x * p.x + n.y * p.y + n.z * p.z + n.w < 0) return false;
    }
    return true;
}

Camera2::Basis Camera2::ViewBasis() const
{
    return {-Vector3D(view[2], view[6], view[10]), Vector3D(view[0], view[4], view[8]), Vector3D(view[1], view[5], view[9])};
}

void Camera2::GetNearPlaneCorners(Vector3D out[4])
{
    RefreshDepthParameters();
    const float H = near * std::tan(Math::Rad(fov / 2)), W = H * aspect;
    const Basis b = ViewBasis();
    const Vector3D c = eye + b.forward * near;
    out[0] = c - b.right * W - b.up * H;
    out[1] = c + b.right * W - b.up * H;
    out[2] = c - b.right * W + b.up * H;
    out[3] = c + b.right * W + b.up * H;
}

void Camera2::GetTileNearPlaneCorners(int i, int j, Vector3D out[4])
{
    RefreshDepthParameters();
    float w[4];
    TileWindow(i, j, near * std::tan(Math::Rad(fov / 2)), w);
    const Basis b = ViewBasis();
    const Vector3D c = eye + b.forward * near;
    out[0] = c + b.right * w[0] + b.up * w[2];
    out[1] = c + b.right * w[1] + b.up * w[2];
    out[2] = c + b.right * w[0] + b.up * w[3];
    out[3] = c + b.right * w[1] + b.up * w[3];
}

void Camera2::GetCornerRays(Vector3D out[4], bool viewSpace)
{
    RefreshDepthParameters();
    const float H = near * std::tan(Math::Rad(fov / 2)), W = H * aspect;
    const Basis b = viewSpace ? Basis{{0, 0, -1}, {0, 1, 0}, {-1, 0, 0}} : ViewBasis();
    const Vector3D f = b.forward * near;
    out[0] = f - b.right * W - b.up * H;
    out[1] = f + b.right * W - b.up * H;
    out[2] = f - b.right * W + b.up * H;
    out[3] = f + b.right * W + b.up * H;
    for (int k = 0; k < 4; ++k)
        out[k] *= viewSpace ? std::fabs(1 / out[k].z) : 1 / Vector3D::dot(b.forward, out[k]);
}

void Camera2::GetNearPlaneViewCorners(Vector4D out[4]) const
{
    Matrix4x4 P;
    Matrix4x4::Invert(projection, P);
    const Vector4D clip[4] = {{-1, -1, -1, 1}, {1, -1, -1, 1}, {-1, 1, -1, 1}, {1, 1, -1, 1}};
    for (int k = 0; k < 4; ++k) {
        Vector4D q = P * clip[k];
        q = q / q.w;
        out[k] = q / -q.z;
    }
}

void Camera2::FarPlaneQuad(float scale, float offsetX, float offsetY, Matrix4x4& out) const
{
    const float D = near + (far - near) * kFarPlaneFraction;
    const float H = D * std::tan(Math::Rad(fov / 2)), W = H * aspect;
    const Basis b = ViewBasis();
    const Vector3D origin = eye + b.forward * D + b.right * (offsetX * W) + b.up * (offsetY * H);
    const Vector3D x = b.right * (W * scale), y = b.up * (H * scale);
    out.Zero();
    out[0] = x.x, out[1] = x.y, out[2] = x.z;
    out[4] = y.x, out[5] = y.y, out[6] = y.z;
    out[12] = origin.x, out[13] = origin.y, out[14] = origin.z;
    out[15] = 1;
}

void Camera2::GetFarPlaneMatrix(Matrix4x4& out) const { FarPlaneQuad(1, 0, 0, out); }

void Camera2::GetTileFarPlaneMatrix(int i, int j, Matrix4x4& out) const
{
    // the centre of tile (i, j) in units of the half window
    FarPlaneQuad(kInvTiles, -1 + (2 * i + 1) * kInvTiles, -1 + (2 * j + 1) * kInvTiles, out);
}

const Vector4D& Camera2::GetCullPlane(int idx) const
{
    assert(idx < 6);
    return cullPlanes[idx];
}

}  // namespace PXL
