#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qb/math/geometry.h"
#include "qb/math/matrix44.h"
#include "tfw/message.h"

namespace qb {

// View and projection of a viewpoint for ray casting and preview drawing: the matrices,
// the frustum on the near plane, four corner rays and a per-pixel ray basis. A plain value,
// used by one thread at a time. Angles in degrees.
class Camera {
public:
    Camera() = default;

    // view = lookAt, cameraToWorld = its inverse; rays are not touched.
    void setView(const math::Vector4& eye, const math::Vector4& target, const math::Vector4& up);
    // The frustum extents and the projection; zeroToOneDepth: clip depth 0..1, else -1..1.
    void setPerspective(float fov, float aspect, float near, float far, bool zeroToOneDepth);
    // The per-pixel basis: fov applies horizontally, near and far are not used.
    void setupPixelRays(const math::Vector4& eye, const math::Vector4& target, const math::Vector4& up, float fov,
                        float near, float far, std::int32_t width, std::int32_t height);
    // cornerRays from the current view and projection.
    void updateCornerRays();

    // Columns 0 to 3 of cameraToWorld.
    math::Vector4 rightAxis() const { return column(0); }
    math::Vector4 upAxis() const { return column(1); }
    math::Vector4 backAxis() const { return column(2); }
    math::Vector4 position() const { return column(3); }

    // Along the camera's own axes; only the matrices change.
    void moveBack(float d) { move(backAxis(), d); }
    void moveRight(float d) { move(rightAxis(), d); }
    void moveUp(float d) { move(upAxis(), d); }
    // Yaw about the world's y axis, then pitch about the camera's right axis, both through
    // the camera's position; roll is ignored.
    void rotate(float yaw, float pitch, float roll);

    const math::Matrix44& viewMatrix() const { return view; }
    const math::Matrix44& projectionMatrix() const { return projection; }
    const math::Matrix44& cameraToWorldMatrix() const { return cameraToWorld; }

    enum Corner { TOP_LEFT = 0, TOP_RIGHT = 1, BOTTOM_LEFT = 2, BOTTOM_RIGHT = 3 };

    float left = 0, right = 0, bottom = 0, top = 0, near = 0, far = 0;
    math::Matrix44 cameraToWorld;
    math::Matrix44 view;
    math::Matrix44 projection;
    math::Ray cornerRays[4];
    math::Vector4 rayOrigin{0, 0, 0, 1};
    math::Vector4 rayTopLeft{0, 0, 0, 0};
    math::Vector4 rayStepX{0, 0, 0, 0};
    math::Vector4 rayStepY{0, 0, 0, 0};
    float lensRadius = 0.0f;
    float focalDistance = 1.0f;

private:
    math::Vector4 column(int c) const
    {
        return {cameraToWorld[4 * c], cameraToWorld[4 * c + 1], cameraToWorld[4 * c + 2], cameraToWorld[4 * c + 3]};
    }
    void move(const math::Vector4& axis, float d);
};

// A camera set up from a camera file (six lines: eye, target, up, focal distance, lens
// radius, counter), saved back to one with the P key and steered by key and mouse events.
class FreeCamera : public Camera {
public:
    // GLFW key codes the camera reads.
    enum Key : std::int32_t {
        KEY_A = 65, KEY_D = 68, KEY_E = 69, KEY_I = 73, KEY_K = 75, KEY_L = 76, KEY_O = 79, KEY_P = 80,
        KEY_Q = 81, KEY_S = 83, KEY_W = 87,
        KEY_KP_2 = 322, KEY_KP_8 = 328, KEY_KP_SUBTRACT = 333, KEY_KP_ADD = 334,
    };
    // The file read from a folder and written by the P key.
    static constexpr const char* kCameraFileName = "camera.txt";

    FreeCamera() = default;

    // path: a camera file, or a folder holding camera.txt; neither keeps the defaults
    // (eye (10, 0, 0), target (0, 0, 1), up (0, 1, 0), focal distance 3.2, lens radius 30).
    // Then the view, the projection (aspect width / height) and the per-pixel basis; the
    // corner rays are left for updateCornerRays.
    void setup(const std::string& path, std::int32_t width, std::int32_t height, float fov, float near, float far,
               bool zeroToOneDepth);
    using Camera::setPerspective;
    void setPerspective(float fov, float width, float height, float near, float far);

    // Keys act on any key event (press or release alike).
    void handleEvent(const tfw::Message& message);
    void handleEvents(const std::vector<tfw::Message>& messages);

    // The camera file text of the current state: the target one unit in front of the eye.
    std::string cameraFileText() const;
    // Writes cameraFileText to path + "/camera.txt"; a file that cannot be created is skipped.
    void save() const;

    std::int32_t lastCursorX = 0;
    std::int32_t lastCursorY = 0;
    std::int32_t dragging = 0;
    std::int32_t counter = 0;
    float speed = 0.1f;
    std::string path;

private:
    void handleKey(std::int32_t key);
};

}  // namespace qb
