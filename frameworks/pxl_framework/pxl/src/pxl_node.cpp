/*
 * Builds and searches the scene's node tree. A node links itself into its parent and registers
 * with its actor when constructed, and it deletes its children when destroyed, so ownership runs
 * from parent to child. Searches and collections visit a node before its children, in the order
 * the children were added. That order is what decides which of several equal names is found, and
 * it also sets the joint numbering of skinned meshes.
 */
#include "pxl/pxl_node.h"

#include <algorithm>

#include "pxl/pxl_actor.h"
#include "pxl/pxl_animation_track.h"

namespace PXL {

// Hashes from the last character to the first, so a name gives the same wobble on every run: "ab"
// gives 98 * 31 + 97 = 3135. The modulo in each round keeps the product far below the int limit.
int WobbleSeed(const std::string& name)
{
    int seed = 0;
    for (auto it = name.rbegin(); it != name.rend(); ++it) seed = (seed * 31 + static_cast<unsigned char>(*it)) % 1000000;
    return seed;
}

Node::Node(const std::string& name, ObjectType type, Node* parent, Actor* owner) : Object(name, type), m_owner(owner)
{
    int seed = WobbleSeed(name);
    m_wobble_amplitude = 1 + 1 * Math::randomf(seed);
    m_wobble_max = 1 + 3 * Math::randomf(seed);
    m_wobble_speed = 2 + 2 * Math::randomf(seed);
    // Three statements, because C++ leaves the evaluation order of call arguments open and the
    // axis could then differ between compilers.
    const float ax = 2 * Math::randomf(seed) - 1;
    const float ay = 2 * Math::randomf(seed) - 1;
    const float az = 2 * Math::randomf(seed) - 1;
    m_wobble_axis.set(ax, ay, az);
    m_wobble_axis.normalize();
    if (parent) {
        parent->m_children.push_back(this);
        m_parent = parent;
        SetFullName(parent->GetFullName() + "|" + GetFullName());
    }
    // Comes last, so the actor receives a node whose parent and full name are already set.
    if (Actor* actor = GetActor()) actor->AddNode(this);
}

// Doesn't unlink the node from its own parent; whoever deletes a child must call RemoveChild
// first, as the loop below does.
Node::~Node()
{
    m_position_track.reset();
    m_orientation_track.reset();
    m_scale_track.reset();
    m_visibility_track.reset();
    m_alpha_track.reset();
    m_secondary_anim_control_track.reset();
    if (Actor* actor = GetActor()) actor->RemoveNode(this);
    while (!m_children.empty()) {
        Node* child = m_children.front();
        RemoveChild(child);
        delete child;
    }
}

// The type is tested before the cast because an owner need not be an actor. Null means there is
// none to register with.
Actor* Node::GetActor() const
{
    return m_owner && m_owner->m_type == OBJECT_ACTOR ? static_cast<Actor*>(m_owner) : nullptr;
}

std::string Node::GetParameterFilename() { return ParameterFolder(m_type) + m_name; }

// Only detaches: the child stays alive and now belongs to the caller. A node that isn't a child
// here is left untouched.
void Node::RemoveChild(Node* child)
{
    const auto end = std::remove(m_children.begin(), m_children.end(), child);
    if (end == m_children.end()) return;
    m_children.erase(end, m_children.end());
    child->m_parent = nullptr;
}

namespace {

// Depth first, so a match deep under the first child wins over one directly under the second. The
// start node itself is tested too.
template <class Match>
Node* FindFirst(Node* node, const Match& match)
{
    if (match(*node)) return node;
    for (Node* child : node->m_children)
        if (Node* found = FindFirst(child, match)) return found;
    return nullptr;
}

template <class Match>
void CollectIf(std::vector<Node*>& out, Node* node, const Match& match)
{
    if (!node) return;
    if (match(*node)) out.push_back(node);
    for (Node* child : node->m_children) CollectIf(out, child, match);
}

Vector4D Translation(const Matrix4x4& m) { return Vector4D(m[12], m[13], m[14], m[15]); }

}  // namespace

Node* Node::FindNode(const std::string& name)
{
    return FindFirst(this, [&](const Node& n) { return n.m_name == name; });
}

Node* Node::FindNodeByFullName(const std::string& fullName)
{
    return FindFirst(this, [&](const Node& n) { return n.m_full_name == fullName; });
}

Node* Node::FindNodeByNamePart(const std::string& text)
{
    return FindFirst(this, [&](const Node& n) { return n.m_name.find(text) != std::string::npos; });
}

void Node::CollectNodesOfType(std::vector<Node*>& out, Node* root, int type)
{
    CollectIf(out, root, [type](const Node& n) { return n.m_type == type; });
}

void Node::CollectNodes(std::vector<Node*>& out, Node* root)
{
    CollectIf(out, root, [](const Node&) { return true; });
}

// Adds a parent-to-node line as two points for the node and its descendants. A node without a
// parent ends the walk at once, so start at a child of the root. The world matrices must be up to
// date.
void Node::CollectBoneSegments(std::vector<Vector4D>& out, Node* node)
{
    if (!node || !node->m_parent) return;
    out.push_back(Translation(node->m_parent->m_world));
    out.push_back(Translation(node->m_world));
    for (Node* child : node->m_children) CollectBoneSegments(out, child);
}

// Multiplies in the same order as Animate, child on the left, but uses the stored local matrices,
// so tracks and wobble are not included.
void Node::ComposeLocalChain(Matrix4x4& out) const
{
    out = m_local;
    for (const Node* n = m_parent; n; n = n->m_parent) out = out * n->m_local;
}

}  // namespace PXL
