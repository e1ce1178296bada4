/*
 * Evaluates a node's tracks at a given time and passes the resulting world matrix and visibility
 * down the tree. Animate is recursive and uses the AnimParams it receives as the running state,
 * restoring it before it returns. The Load functions fetch tracks by names built from the node's
 * name; a node without a given track uses its stored values. A parent's secondary value drives the
 * wobble of its children, so parents are evaluated first.
 */
#include <algorithm>

#include "pxl/pxl_animation_track.h"
#include "pxl/pxl_light.h"
#include "pxl/pxl_node.h"

namespace PXL {

// One random state for all flickering lights, so what a light draws depends on the order in which
// nodes are animated.
int g_flicker_seed = 0;

namespace {

// Step of the secondary start search, in seconds, and a bound on its steps for tracks
// whose last key lies so far out that the step no longer changes the time.
constexpr float kSecondarySearchStep = 0.04f;
constexpr int kMaxSecondarySearchSteps = 1 << 20;

bool IsFlickeringLight(Node& node)
{
    if (node.m_type != OBJECT_LIGHT) return false;
    const Light* light = dynamic_cast<const Light*>(&node);
    return light && light->m_flicker;
}

// Keys are taken from leaves: as long as a node has a left branch, the later half is on its right.
// An empty tree gives null.
const _key_data* LastKey(const _key_node* root)
{
    while (root && root->left) root = root->right.get();
    return root ? root->key.get() : nullptr;
}

// x of the tree's value at t.
float TrackX(const TrackTree& track, float t)
{
    Vector4D value;
    GetTrackValue(value, track.get(), t);
    return value.x;
}

}  // namespace

// With prev set the matrix goes to m_prev_world, but visibility, alpha and the secondary value are
// overwritten in both modes, so the last call decides them. ap.time is in milliseconds. The scale
// track is read in that unit and the other tracks in seconds.
void Node::Animate(bool prev, AnimParams& ap)
{
    const float t = ap.time / 1000.0f;
    Matrix4x4 local = m_local;
    // Outside the range of the scale track the node's fixed scale applies.
    const bool scaleTrack = m_scale_track && m_scale_track->CheckRange(ap.time) != -1;
    local.Scale(scaleTrack ? m_scale_track->GetScale(ap.time) : m_scale);

    if (m_visibility_track) {
        // A threshold turns the interpolated track value into a yes or no: 0.95 shows the node,
        // 0.5 hides it.
        m_visible = TrackX(m_visibility_track, t) > 0.9f;
    } else {
        m_visible = ap.visible;
        if (IsFlickeringLight(*this)) m_visible = Math::randomf(g_flicker_seed) >= 0.25f;
    }
    if (m_alpha_track) m_alpha = TrackX(m_alpha_track, t);
    // Grows with the time since the track first became positive: a track value of 1 with a start
    // of 0.4 s gives 1.0 at t = 1.4 s. Must be set before the children are visited, since they
    // read it.
    if (m_secondary_anim_control_track)
        m_secondary_anim_value = TrackX(m_secondary_anim_control_track, t) * (t - m_secondary_anim_start);

    // Position and rotation are chosen separately, so a node may have one track and take the other
    // part from local. The scale is part of local's 3x3 block and is therefore carried over only
    // when there is no orientation track.
    Matrix4x4 m;
    if (m_position_track) {
        Vector4D p;
        GetTrackValue(p, m_position_track.get(), t);
        m.Translate(Vector3D(p.x, p.y, p.z));
    } else {
        for (int i = 12; i < 15; ++i) m[i] = local[i];
    }
    if (m_orientation_track) {
        Vector4D q;
        GetTrackValue(q, m_orientation_track.get(), t);
        float angle;
        Vector3D axis;
        Quaternion(q).ToAngleAxis(angle, axis);
        m.Rotate(-angle, axis, false);
    } else {
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) m[4 * c + r] = local[4 * c + r];
    }
    local = m;

    if (m_wobble_enabled && m_parent && m_parent->m_secondary_anim_value > 0) {
        const float s = m_parent->m_secondary_anim_value;
        // The offset grows with s up to the node's limit: amplitude 1.5 and s = 2 give 3, which a
        // limit of 2.5 cuts to 2.5.
        const float a = std::min(m_wobble_amplitude * s, m_wobble_max);
        Matrix4x4 ss;
        ss.Rotate(m_wobble_speed * s * 60, m_wobble_axis, false);
        ss.Translate(Vector3D(a, a, a));
        local = ss * local;
    }

    // The children overwrite ap, so the incoming values are kept for the next sibling, which must
    // start from the same parent.
    const Matrix4x4 parentMatrix = ap.parent_matrix;
    const bool parentVisible = ap.visible;
    // A hidden parent hides the whole subtree, even nodes whose own track says visible.
    if (!ap.visible) m_visible = false;
    Matrix4x4& world = prev ? m_prev_world : m_world;
    world = local * ap.parent_matrix;
    ap.parent_matrix = world;
    ap.visible = m_visible;
    for (Node* child : m_children) child->Animate(prev, ap);
    ap.parent_matrix = parentMatrix;
    ap.visible = parentVisible;
}

bool Node::LoadPositionTrack() { return LoadTrack(m_position_track, m_name + "_position_track"); }
bool Node::LoadOrientationTrack() { return LoadTrack(m_orientation_track, m_name + "_orientation_track"); }
bool Node::LoadVisibilityTrack() { return LoadTrack(m_visibility_track, m_name + "_visibility_track"); }
bool Node::LoadAlphaTrack() { return LoadTrack(m_alpha_track, m_name + "_alpha_track"); }

// The start time is searched once at loading, so that Animate only has to subtract it.
bool Node::LoadSecondaryAnimControlTrack()
{
    if (!LoadTrack(m_secondary_anim_control_track, m_name + "_secondary_anim_control_track")) return false;
    FindSecondaryAnimStart();
    return true;
}

// Moves m_secondary_anim_start forward from its current value until the track is positive. From 0,
// a track that turns positive just after 0.1 s stops at 0.12 s. It also ends when the track gives
// no value (-1) or the time is past the last key.
void Node::FindSecondaryAnimStart()
{
    // beyond the last key the value no longer changes
    const _key_data* last = LastKey(m_secondary_anim_control_track.get());
    for (int step = 0; step < kMaxSecondarySearchSteps; ++step) {
        Vector4D v;
        const float fraction = GetTrackValue(v, m_secondary_anim_control_track.get(), m_secondary_anim_start);
        if (v.x > 0 || fraction == -1) return;
        // Written as a negated comparison so that a NaN time ends the search too.
        if (!last || !(m_secondary_anim_start <= last->start_time)) return;
        m_secondary_anim_start += kSecondarySearchStep;
    }
}

// Keeps an existing track. The seed starts at 0 on each call, so nodes given the same arguments
// get the same track. Key times are i * interval in milliseconds: 4 keys at 100 lie at 0, 100, 200
// and 300.
void Node::CreateRandomScaleTrack(std::uint32_t count, int interval, float amount)
{
    if (m_scale_track) return;
    int seed = 0;
    m_scale_track = std::make_unique<AnimationTrack>();
    m_scale_track->m_kind = TRACK_SCALE;
    m_scale_track->m_sequence = std::make_unique<KeyframeSequence>();
    KeyframeSequence& sequence = *m_scale_track->m_sequence;
    sequence.Allocate(count, 3);
    for (std::uint32_t i = 0; i < count; ++i) {
        // Mixes the random value with 1 by amount: a draw of 0.5 with amount 0.2 gives 0.1 + 0.8 =
        // 0.9. X and Z share the factor and Y stays 1, so the width changes but not the height.
        const float f = Math::randomf(seed) * amount + (1 - amount);
        const float value[3] = {f, 1, f};
        sequence.SetKey(i, static_cast<int>(i) * interval, value);
    }
}

}  // namespace PXL
