/*
 * Derives a viewpoint's matrices, frustum and rays, and steers it from a text file and input
 * events. view and cameraToWorld are kept as each other's inverse: setView derives the second from
 * the first, while move and rotate edit cameraToWorld and invert it back. The corner rays and the
 * per-pixel basis are snapshots, so after a move they keep the old pose until updateCornerRays or
 * setupPixelRays runs again. FreeCamera loads its start values in setup, turns messages into moves
 * and writes the pose out in save.
 */
#include "qb/camera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lx/log.h"

namespace qb {

using math::Matrix44;
using math::Ray;
using math::Vector4;

void Camera::setView(const Vector4& eye, const Vector4& target, const Vector4& up)
{
    // lookAt normalises target - eye and its cross product with up, so eye and target must differ
    // and up must not run parallel to the line between them.
    view = Matrix44::lookAt(eye, target, up);
    cameraToWorld = Matrix44::inverse(view);
}

void Camera::setPerspective(float fov, float aspect, float nearPlane, float farPlane, bool zeroToOneDepth)
{
    const float t = std::tan(math::radians(fov / 2.0f));
    top = nearPlane * t;
    right = top * aspect;
    left = -right;
    bottom = -top;
    near = nearPlane;
    far = farPlane;
    projection = Matrix44::perspective(fov, aspect, nearPlane, farPlane, zeroToOneDepth);
}

void Camera::setupPixelRays(const Vector4& eye, const Vector4& target, const Vector4& up, float fov, float, float,
                            std::int32_t width, std::int32_t height)
{
    const Vector4 f = math::normalized(target - eye);
    const Vector4 r = math::normalized(math::cross(f, up));
    const Vector4 u = math::normalized(math::cross(r, f));
    const float tanH = std::tan(math::radians(fov) * 0.5f);
    // The angle, not its tangent, is scaled by height / width: fov 90 on 4 x 2 pixels gives
    // tan(22.5) = 0.414, where scaling the tangent would give 0.5.
    const float tanV = std::tan(0.5f * (static_cast<float>(height) / static_cast<float>(width)) * math::radians(fov));
    rayOrigin = eye;
    rayStepX = r * ((2.0f / static_cast<float>(width)) * tanH);
    rayStepY = u * ((-2.0f / static_cast<float>(height)) * tanV);
    // Pixel (x, y) looks along rayTopLeft + x * rayStepX + y * rayStepY, which is not normalised.
    // rayStepY points down, so rows count from the top.
    rayTopLeft = f - r * tanH + u * tanV;
}

void Camera::updateCornerRays()
{
    // In the order of Corner. With clip depth 0..1, z = -1 unprojects to a point between the eye
    // and the near plane but on the same line, so the directions hold for both depth ranges.
    static const Vector4 kClipCorners[4] = {{-1, 1, -1, 1}, {1, 1, -1, 1}, {-1, -1, -1, 1}, {1, -1, -1, 1}};
    const Vector4 eye = position();
    const Matrix44 clipToWorld = Matrix44::inverse(view * projection);
    for (int i = 0; i < 4; ++i) {
        Vector4 p = clipToWorld * kClipCorners[i];
        p = p / p.w;
        Vector4 direction = p - eye;
        // Rounding in the inverses can leave a small w, which normalize would count in the length.
        direction.w = 0.0f;
        math::normalize(direction);
        cornerRays[i] = Ray(eye, direction);
    }
}

void Camera::move(const Vector4& axis, float d)
{
    for (int k = 0; k < 4; ++k) cameraToWorld[12 + k] += d * axis[k];
    view = Matrix44::inverse(cameraToWorld);
}

void Camera::rotate(float yaw, float pitch, float)
{
    const Vector4 p = position();
    const Matrix44 toOrigin = Matrix44::translation(-p.x, -p.y, -p.z);
    const Matrix44 back = Matrix44::translation(p.x, p.y, p.z);
    // Factors apply from left to right: camera to world, eye to the origin, turn, and back. The
    // turn leaves the position fixed, so both translations serve the pitch too, whose axis must be
    // read after the yaw.
    cameraToWorld = cameraToWorld * toOrigin * Matrix44::rotation(yaw, 0, 1, 0) * back;
    const Vector4 r = rightAxis();
    cameraToWorld = cameraToWorld * toOrigin * Matrix44::rotation(pitch, r.x, r.y, r.z) * back;
    view = Matrix44::inverse(cameraToWorld);
}

namespace {

// The values of a camera file; false (and nothing usable) unless all of them read.
struct CameraFile {
    Vector4 eye{10, 0, 0, 1};
    Vector4 target{0, 0, 1, 1};
    Vector4 up{0, 1, 0, 0};
    float focalDistance = 3.2f;
    float lensRadius = 30.0f;
    std::int32_t counter = 0;

    bool read(std::istream& in)
    {
        // Reading into a temporary keeps the defaults whole when a file breaks off halfway.
        CameraFile f;
        in >> f.eye.x >> f.eye.y >> f.eye.z >> f.target.x >> f.target.y >> f.target.z >> f.up.x >> f.up.y >> f.up.z >>
            f.focalDistance >> f.lensRadius >> f.counter;
        if (!in) return false;
        *this = f;
        return true;
    }
};

bool readCameraFile(const std::filesystem::path& file, CameraFile& values)
{
    std::error_code error;
    // The error code overload returns false instead of throwing. A folder fails the test too,
    // which sends setup on to the camera.txt inside it.
    if (!std::filesystem::is_regular_file(file, error)) return false;
    std::ifstream in(file);
    return in && values.read(in);
}

std::string formatG(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

void writeVector(std::ostream& out, const Vector4& v)
{
    out << formatG(v.x) << ' ' << formatG(v.y) << ' ' << formatG(v.z) << '\n';
}

}  // namespace

void FreeCamera::setup(const std::string& cameraPath, std::int32_t width, std::int32_t height, float fov,
                       float nearPlane, float farPlane, bool zeroToOneDepth)
{
    path = cameraPath;
    CameraFile values;
    if (!readCameraFile(cameraPath, values)) readCameraFile(std::filesystem::path(cameraPath) / kCameraFileName, values);
    focalDistance = values.focalDistance;
    lensRadius = values.lensRadius;
    counter = values.counter;
    setView(values.eye, values.target, values.up);
    Camera::setPerspective(fov, static_cast<float>(width) / static_cast<float>(height), nearPlane, farPlane,
                           zeroToOneDepth);
    setupPixelRays(values.eye, values.target, values.up, fov, nearPlane, farPlane, width, height);
}

void FreeCamera::setPerspective(float fov, float width, float height, float nearPlane, float farPlane)
{
    Camera::setPerspective(fov, width / height, nearPlane, farPlane, false);
}

std::string FreeCamera::cameraFileText() const
{
    std::ostringstream out;
    writeVector(out, position());
    // The back axis points away from the view, so subtracting it gives a point one unit ahead.
    writeVector(out, position() - backAxis());
    writeVector(out, upAxis());
    out << formatG(focalDistance) << '\n' << formatG(lensRadius) << '\n' << counter << '\n';
    return out.str();
}

void FreeCamera::save() const
{
    std::ofstream out(std::filesystem::path(path) / kCameraFileName, std::ios::trunc);
    if (out) out << cameraFileText();
}

void FreeCamera::handleEvents(const std::vector<tfw::Message>& messages)
{
    for (const tfw::Message& message : messages) handleEvent(message);
}

void FreeCamera::handleEvent(const tfw::Message& message)
{
    switch (message.type) {
    case tfw::Message::KEY:
        handleKey(message.a);
        break;
    case tfw::Message::MOUSE_BUTTON:
        // Only a press of button 0 starts a drag; any other button event ends it.
        dragging = message.a == 0 && message.b == 1 ? 1 : 0;
        break;
    case tfw::Message::CURSOR_POSITION:
        if (dragging == 1) {
            const auto dx = static_cast<float>(message.a - lastCursorX);
            const auto dy = static_cast<float>(message.b - lastCursorY);
            // 0.15 degrees per unit of travel: a move of (20, -10) yaws by -3 and pitches by 1.5.
            rotate(-0.15f * dx, -0.15f * dy, 0.0f);
        }
        // Updated without a drag too, so the first motion after a press turns by its own travel
        // only.
        lastCursorX = message.a;
        lastCursorY = message.b;
        break;
    default:
        break;
    }
}

void FreeCamera::handleKey(std::int32_t key)
{
    switch (key) {
    case KEY_KP_8: speed *= 2.0f; break;
    case KEY_KP_2: speed = std::max(speed * 0.5f, 0.0f); break;
    case KEY_W: moveBack(-speed); break;
    case KEY_S: moveBack(speed); break;
    case KEY_A: moveRight(-speed); break;
    case KEY_D: moveRight(speed); break;
    case KEY_Q: moveUp(-speed); break;
    case KEY_E: moveUp(speed); break;
    case KEY_O:
        lensRadius += 1.0f;
        lx::log::logf(lx::log::kDebug, "Lens radius: %s", lensRadius);
        break;
    case KEY_L:
        lensRadius = std::max(0.0f, lensRadius - 1.0f);
        lx::log::logf(lx::log::kDebug, "Lens radius: %s", lensRadius);
        break;
    case KEY_I:
        focalDistance += 0.1f;
        lx::log::logf(lx::log::kDebug, "Focal distance: %s", focalDistance);
        break;
    case KEY_K:
        focalDistance = std::max(0.0001f, focalDistance - 0.1f);
        lx::log::logf(lx::log::kDebug, "Focal distance: %s", focalDistance);
        break;
    case KEY_P: save(); break;
    case KEY_KP_ADD: counter += 100; break;
    case KEY_KP_SUBTRACT:
        // 150 drops to 50 but 100 stays, so this key cannot take a positive counter to 0 or below.
        if (counter > 100) counter -= 100;
        break;
    default: break;
    }
}

}  // namespace qb
