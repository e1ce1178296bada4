// The per-frame pass: the camera of the frame (free or track-driven) with its state 5 ms
// earlier, the actors posed twice, skinning, emitters and video materials.

#include "pxl/pxl_actor.h"
#include "pxl/pxl_camera2.h"
#include "pxl/pxl_emitter.h"
#include "pxl/pxl_material.h"
#include "pxl/pxl_mesh.h"
#include "pxl/pxl_mesh3.h"
#include "pxl/pxl_scene_handler.h"

namespace PXL {

namespace {

constexpr float kMotionBlurMs = 5.0f;  // the previous pose for motion blur
// Degrees, used when a scene gives no view angle of its own; version 1 replaces even the track's
// value with kVersion1Fov.
constexpr float kDefaultFov = 45.0f;
constexpr float kVersion1Fov = 47.333f;

// A camera looking along the track-driven frame M.
void PoseCamera(Camera2& camera, const Matrix4x4& M, float fov, const SceneHandler& scene)
{
    // M holds its axes in elements 0 to 11 and its translation in 12 to 14. The view direction is
    // the negated third axis, so an identity M looks from the origin along -Z with +Y up.
    const Vector3D eye(M[12], M[13], M[14]);
    camera.Perspective(fov, scene.m_viewport_width, scene.m_viewport_height, scene.m_near, scene.m_far);
    camera.LookAt(eye, eye + Vector3D(-M[8], -M[9], -M[10]), Vector3D(M[4], M[5], M[6]));
}

}  // namespace

// Samples the camera tracks at time, in milliseconds. Besides its three results it overwrites
// m_camera_orientation and the free-camera translation, pitch and yaw, so that a switch to the
// free camera starts from the pose sampled last.
void SceneHandler::UpdateCamera(std::uint32_t time, Matrix4x4& M, float& fov, Vector3D& focus)
{
    const float s = static_cast<float>(time) / 1000.0f;
    int k = 0;
    if (m_camera_index_track) {
        Vector4D index;
        GetTrackValue(index, m_camera_index_track.get(), s);
        k = Math::TruncateToInt(index.x);
        // An index out of range or without a position track falls back to camera 0: 2.9 truncates
        // to 2, and becomes 0 if camera 2 has no position track.
        if (k < 0 || k >= kCameraTracks || !m_camera_position_tracks[k]) k = 0;
    }
    Vector4D position(0, 0, 0, 1), orientation(0, 0, 0, 1), view(kDefaultFov, 0, 0, 1), target(0, 0, 0, 1);
    GetTrackValue(position, m_camera_position_tracks[k].get(), s);
    GetTrackValue(orientation, m_camera_orientation_tracks[k].get(), s);
    GetTrackValue(view, m_camera_fov_tracks[k].get(), s);
    fov = m_scene_version == 1 ? kVersion1Fov : view.x;
    // The focus track is chosen apart from the others, since a camera may have a position but no
    // focus track; camera 0's then serves.
    GetTrackValue(target, m_camera_focus_tracks[m_camera_focus_tracks[k] ? k : 0].get(), s);
    focus = Vector3D(target.x, target.y, target.z);

    M.Translate(Vector3D(position.x, position.y, position.z));
    const Quaternion q(orientation.w, orientation.x, orientation.y, orientation.z);
    m_camera_orientation.Identity();
    q.ToMatrix(m_camera_orientation);
    m_free_camera_translation = M;
    m_free_camera_pitch.Identity();
    m_free_camera_yaw.Identity();
    if (m_scene_version == 6 || m_scene_version == 7) {
        M = m_camera_orientation * M;
    } else {
        float angle = 0;
        Vector3D axis;
        q.ToAngleAxis(angle, axis);
        M.Rotate(-angle, axis, false);
    }
}

// The camera is settled before the actors, because AnimateActor sorts emitters by their distance
// from m_active_camera.
void SceneHandler::Animate()
{
    const float scaled = static_cast<float>(m_animation_time) * m_animation_multiplier;
    const int t = Math::TruncateToInt(scaled);
    // Can be negative at the start: scaled 2 gives t = 2 and t5 = -3. The actors receive -3 as it
    // is, the camera a clamped 0.
    const int t5 = Math::TruncateToInt(scaled - kMotionBlurMs);
    AnimParams now(Matrix4x4(), t), before(Matrix4x4(), t5);
    ++m_frame_counter;

    if (m_free_camera_enabled) {
        m_free_camera->LookAt(m_camera_position, m_camera_target, Vector3D(0, 1, 0));
        m_active_camera = m_free_camera;
        m_focus_distance = 5.0f;
        m_prev_view_projection = m_free_camera->GetViewProjection();
    } else {
        // the host's track-driven camera; without one the free camera takes the tracks
        Camera2* camera = m_animated_camera ? m_animated_camera : m_free_camera;
        Matrix4x4 M;
        float fov = 0;
        Vector3D focus;
        UpdateCamera(static_cast<std::uint32_t>(t), M, fov, focus);
        PoseCamera(*camera, M, fov, *this);
        m_active_camera = camera;
        // The camera looks along -Z, so the sign is turned: a focus point three units ahead has
        // view z -3 and distance 3.
        m_focus_distance = -camera->GetView().TransformPoint(focus).z;
        Matrix4x4 P;
        // This call overwrites fov and focus, so the current camera must be posed and the focus
        // distance taken first. Without the clamp, -3 would wrap to a huge unsigned time.
        UpdateCamera(static_cast<std::uint32_t>(t5 < 0 ? 0 : t5), P, fov, focus);
        Camera2 previous;
        PoseCamera(previous, P, fov, *this);
        previous.Update(false, nullptr);
        m_prev_view_projection = previous.GetViewProjection();
    }

    for (Actor* actor : m_actors) AnimateActor(*actor, now, before);
    const float seconds = scaled / 1000.0f;
    for (Material* material : m_video_materials) material->OnVideoTime(seconds);
    // The free-camera branch sets no clip planes itself, so both cameras get them here, before the
    // Update that ends the frame.
    m_active_camera->SetNearFar(m_near, m_far);
    m_active_camera->Update(false, nullptr);
}

void SceneHandler::AnimateActor(Actor& actor, AnimParams& now, AnimParams& before)
{
    if (!actor.m_root) return;
    if (actor.m_shader_track) {
        Vector4D v;
        GetTrackValue(v, actor.m_shader_track.get(), static_cast<float>(now.time) / 1000.0f);
        // Turns the track value round: 1 selects set 0, 0 selects set 1, and 0.25 gives 0.75,
        // which truncates to set 0.
        actor.m_material_set = Math::TruncateToInt(1.0 - v.x);
        for (Mesh* mesh : actor.m_meshes) mesh->SelectMaterial(actor.m_material_set);
    }
    actor.m_root->Animate(false, now);
    actor.m_root->Animate(true, before);
    actor.CalculateBoundingBox();
    for (Mesh* mesh : actor.m_meshes) {
        if (!mesh->m_mesh || mesh->m_mesh->m_vertex_matrix_indices.empty()) continue;
        mesh->m_mesh->UpdateBoneMatrices();
        // A skinned mesh takes the root's world matrix in place of its own; meshes without vertex
        // matrix indices keep what Animate gave them.
        mesh->m_world = actor.m_root->m_world;
    }
    for (Node* node : actor.m_emitters) {
        if (node->m_type != OBJECT_EMITTER_6 && node->m_type != OBJECT_EMITTER_7) continue;
        if (Emitter* emitter = dynamic_cast<Emitter*>(node)) {
            emitter->Update(static_cast<std::uint32_t>(now.time < 0 ? 0 : now.time));
            emitter->SortByDistance(*m_active_camera);
        }
    }
}

}  // namespace PXL
