#pragma once

#include "pxl/pxl_aabb.h"
#include "pxl/pxl_math.h"

namespace PXL {

// Allows portrait mode (output rotated by 90 degrees when the viewport is taller than
// wide); true and never changed.
extern bool g_portraitEnabled;

// The scene camera: view, perspective or orthographic projection, view-projection and six
// unit frustum planes (normals inward; order left, right, bottom, top, far, near). The
// setters change view or projection at once; the products and planes change only in
// Update. One thread at a time.
class Camera2 {
public:
    static constexpr int kTiles = 15;  // the tile grid is kTiles x kTiles

    Camera2();

    void LookAt(const Vector3D& eye, const Vector3D& center, const Vector3D& up);
    // Adopts M and derives eye, center (one unit ahead) and up from it.
    void SetViewMatrix(const Matrix4x4& M);
    // Faces 0 to 5: +x, -x, +y, -y, +z, -z; any other value is face 5.
    void LookAtCubeFace(const Vector3D& eye, int face);
    void Perspective(float fovDeg, unsigned width, unsigned height, float near, float far);
    void SetNearFar(float near, float far);
    void Ortho(float l, float r, float b, float t, float near, float far);
    // The same, then projection = projection * M.
    void Ortho(float l, float r, float b, float t, float near, float far, const Matrix4x4& M);
    // Orthographic camera from eye towards center that encloses the box; near and far
    // are the box's signed view-space z range.
    void FitBox(const AABB& box, const Vector3D& eye, const Vector3D& center, const Vector3D& up);
    void FitBox(const AABB& box, const Vector3D& eye, const Vector3D& direction);
    void TilePerspective(int tileX, int tileY, float fovDeg, unsigned width, unsigned height, float near, float far);
    // With mirror, first reflects the camera about plane (unit normal) and clips at it
    // with an oblique near plane; plane is read only then.
    void Update(bool mirror, const Vector4D* plane);
    // False when the box lies wholly outside one plane.
    bool IsVisible(const AABB& box) const;

    // Corner order: (-x, -y), (+x, -y), (-x, +y), (+x, +y).
    void GetNearPlaneCorners(Vector3D out[4]);
    void GetTileNearPlaneCorners(int tileX, int tileY, Vector3D out[4]);
    void GetCornerRays(Vector3D out[4], bool viewSpace);
    void GetNearPlaneViewCorners(Vector4D out[4]) const;
    // A unit quad placed just short of the far plane, over the view or over one tile.
    void GetFarPlaneMatrix(Matrix4x4& out) const;
    void GetTileFarPlaneMatrix(int tileX, int tileY, Matrix4x4& out) const;

    const Vector3D& GetEye() const { return eye; }
    const Vector3D& GetCenter() const { return center; }
    const Matrix4x4& GetView() const { return view; }
    const Matrix4x4& GetProjection() const { return projection; }
    const Matrix4x4& GetViewProjection() const { return viewProjection; }
    const Vector4D& GetCullPlane(int index) const;

    Vector4D depthParameters;  // (f / (f - n), f n / (n - f), n, f)
    Vector3D eye;
    Vector3D center;
    Vector3D up;
    Matrix4x4 view;
    Matrix4x4 projection;
    Matrix4x4 viewProjection;
    Matrix4x4 viewProjectionOrigin;  // without the view's translation
    float fov = 0;                   // degrees; 0 when orthographic
    float width = 0, height = 0;
    float aspect = 0;
    float near = 0, far = 0;
    float orthoLeft = 0, orthoRight = 0, orthoBottom = 0, orthoTop = 0;
    Vector4D cullPlanes[6];
    bool portrait = false;

private:
    struct Basis {
        Vector3D forward, right, up;
    };
    Basis ViewBasis() const;
    void SetPortraitAspect(unsigned width, unsigned height);
    void RefreshDepthParameters();
    // The tile's window on a plane of half height h: x0, x1, y0, y1.
    void TileWindow(int tileX, int tileY, float h, float window[4]) const;
    // A quad of scale times the far window, its centre offset by (x, y) half windows.
    void FarPlaneQuad(float scale, float offsetX, float offsetY, Matrix4x4& out) const;
};

}  // namespace PXL
