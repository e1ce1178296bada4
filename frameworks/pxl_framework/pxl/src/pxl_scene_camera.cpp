/*
 * Steers the free camera through four separate matrices: pitch, the orientation taken from the
 * tracks, yaw and translation. Each move changes one of them and then calls UpdateFreeCameraFrame,
 * which rebuilds m_camera_position and m_camera_target from the product. SceneHandler::Animate
 * aims the free camera with those two points, and the next move derives its direction from them,
 * so a change to a matrix must be followed by that call.
 */
#include <cmath>

#include "pxl/pxl_os.h"
#include "pxl/pxl_scene_handler.h"

namespace PXL {

namespace {

constexpr float kPitchLimit = 84.0f;  // degrees either side of the horizon

}  // namespace

void SceneHandler::UpdateFreeCameraFrame()
{
    const Matrix4x4 F = m_free_camera_pitch * m_camera_orientation * m_free_camera_yaw * m_free_camera_translation;
    m_camera_position = Vector3D(F[12], F[13], F[14]);
    m_camera_target = m_camera_position + Vector3D(-F[8], -F[9], -F[10]);
}

void SceneHandler::MoveFreeCamera(float d)
{
    // Points backwards, from target to eye, hence the -d below: a positive d moves forward.
    Vector3D direction = m_camera_position - m_camera_target;
    direction.normalize();
    m_free_camera_translation.Translate(direction * -d);
    UpdateFreeCameraFrame();
}

void SceneHandler::StrafeFreeCamera(float d)
{
    Vector3D direction = Vector3D::cross(m_camera_position - m_camera_target, Vector3D(0, 1, 0));
    direction.normalize();
    m_free_camera_translation.Translate(direction * -d);
    UpdateFreeCameraFrame();
}

void SceneHandler::MoveFreeCameraAlongUp(float d)
{
    const Matrix4x4 F = m_free_camera_pitch * m_camera_orientation * m_free_camera_yaw * m_free_camera_translation;
    m_free_camera_translation.Translate(Vector3D(F[4], F[5], F[6]) * -d);
    UpdateFreeCameraFrame();
}

void SceneHandler::LiftFreeCamera(float d)
{
    m_free_camera_translation.Translate(Vector3D(0, d, 0));
    UpdateFreeCameraFrame();
}

void SceneHandler::YawFreeCamera(float degrees)
{
    m_free_camera_yaw.Rotate(degrees, Vector3D(0, -1, 0), false);
    UpdateFreeCameraFrame();
}

void SceneHandler::PitchFreeCamera(float degrees)
{
    // The angle is read back from the matrix, so no separate value can drift from it. A step past
    // the limit is refused whole, not clamped: at 80 degrees, +5 leaves 80.
    const float current = Math::Deg(std::atan2(m_free_camera_pitch[9], m_free_camera_pitch[10]));
    const float next = current + degrees;
    if (next > -kPitchLimit && next < kPitchLimit) m_free_camera_pitch.Rotate(degrees, Vector3D(-1, 0, 0), false);
    UpdateFreeCameraFrame();
}

void SceneHandler::ToggleFreeCamera(bool* state)
{
    // Without a position track for camera 0 the free camera cannot be left; *state is then not
    // written.
    if (m_free_camera_enabled && !m_camera_position_tracks[0]) return;
    m_free_camera_enabled = !m_free_camera_enabled;
    if (state) *state = m_free_camera_enabled;
    if (g_os) g_os->Log(m_free_camera_enabled ? "freecamera" : "animation camera");
    UpdateFreeCameraFrame();
}

}  // namespace PXL
