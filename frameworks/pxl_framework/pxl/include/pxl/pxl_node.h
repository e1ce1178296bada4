#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pxl/pxl_math.h"
#include "pxl/pxl_object.h"
#include "pxl/pxl_track.h"

namespace PXL {

class Actor;
class AnimationTrack;

// Context handed down an animation walk: the parent's world transform, the time in
// milliseconds and the parent's visibility.
struct AnimParams {
    AnimParams(const Matrix4x4& parentMatrix, int time_) : parent_matrix(parentMatrix), time(time_) {}

    Matrix4x4 parent_matrix;
    int time;
    bool visible = true;
};

// Random state of light flicker, shared by every scene of the process and never reset.
extern int g_flicker_seed;

// The wobble seed of a name: bytes from the last to the first, seed = (seed * 31 + byte)
// mod 1000000. Bytes count as unsigned, so the seed is never negative.
int WobbleSeed(const std::string& name);

// An element of the scene graph. A node owns its children (deleted with it), its track
// trees and its scale track; not its parent or owner. A node created with a parent is
// appended to the parent's children, and so owned by it; one created with an actor as
// owner registers itself there and unregisters when destroyed. One thread at a time.
class Node : public Object {
public:
    Node(const std::string& name, ObjectType type, Node* parent, Actor* owner);
    ~Node() override;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    void Serialize(ParameterSerializer& s) override { Object::Serialize(s); }
    // Folder of the type (ParameterFolder) + name, no extension.
    std::string GetParameterFilename() override;

    // Removes every entry of child (not deleted) and clears its parent.
    void RemoveChild(Node* child);
    // Pre-order searches of the subtree, this node first.
    Node* FindNode(const std::string& name);
    Node* FindNodeByFullName(const std::string& fullName);
    Node* FindNodeByNamePart(const std::string& text);
    static void CollectNodesOfType(std::vector<Node*>& out, Node* root, int type);
    static void CollectNodes(std::vector<Node*>& out, Node* root);
    // Two points a node, from the parent's world position to the node's, for the node and
    // its subtree; node must have a parent.
    static void CollectBoneSegments(std::vector<Vector4D>& out, Node* node);
    // m_local times every ancestor's m_local: the rest-pose world transform.
    void ComposeLocalChain(Matrix4x4& out) const;

    // Evaluates the tracks at ap.time and writes m_world (m_prev_world when prev) of the
    // subtree; ap is the same on return.
    void Animate(bool prev, AnimParams& ap);

    // Load "<name>_position_track" and so on from the animations folder; false (root
    // null) when the file is missing or unreadable.
    bool LoadPositionTrack();
    bool LoadOrientationTrack();
    bool LoadVisibilityTrack();
    bool LoadAlphaTrack();
    // Also finds the secondary start: the first multiple of 0.04 s at which the control
    // turns positive, a step key, or the last key (the search always ends).
    bool LoadSecondaryAnimControlTrack();
    // A kind 270 scale track of count keys interval ms apart, value (f, 1, f) with f in
    // [1 - amount, 1); nothing when a scale track exists.
    void CreateRandomScaleTrack(std::uint32_t count, int interval, float amount);

    // The owner when it is an actor (the room reader may store a room there).
    Actor* GetActor() const;
    Object* GetOwner() const { return m_owner; }
    // Replaces the owner without registering (the room reader files room meshes so).
    void SetOwner(Object* owner) { m_owner = owner; }

    Node* m_parent = nullptr;
    std::vector<Node*> m_children;  // owned
    Matrix4x4 m_inverse_bind_pose;
    Matrix4x4 m_local;
    Matrix4x4 m_world;
    Matrix4x4 m_prev_world;
    Vector3D m_scale{1, 1, 1};
    bool m_visible = true;
    float m_alpha = 0;
    float m_secondary_anim_value = 0;
    std::unique_ptr<AnimationTrack> m_scale_track;
    TrackTree m_position_track;
    TrackTree m_orientation_track;
    TrackTree m_visibility_track;
    TrackTree m_alpha_track;
    TrackTree m_secondary_anim_control_track;
    bool m_wobble_enabled = false;
    float m_wobble_amplitude = 0;
    float m_wobble_max = 0;
    float m_wobble_speed = 0;
    Vector3D m_wobble_axis;
    float m_secondary_anim_start = 0;

private:
    void FindSecondaryAnimStart();

    Object* m_owner = nullptr;  // an Actor when its type is OBJECT_ACTOR
};

}  // namespace PXL
