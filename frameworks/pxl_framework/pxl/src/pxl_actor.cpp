#include "pxl/pxl_actor.h"

#include <algorithm>
#include <deque>

#include "pxl/pxl_actor_parts.h"
#include "pxl/pxl_animation_track.h"
#include "pxl/pxl_emitter_ring.h"
#include "pxl/pxl_factory.h"
#include "pxl/pxl_io.h"
#include "pxl/pxl_light.h"
#include "pxl/pxl_mesh.h"
#include "pxl/pxl_node.h"
#include "pxl/pxl_os.h"

namespace PXL {

namespace {

template <class T, class U>
void EraseFirst(std::vector<T*>& list, U* item)
{
    const auto it = std::find(list.begin(), list.end(), item);
    if (it != list.end()) list.erase(it);
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

Actor::Actor(const std::string& name, bool flag) : Object(name, OBJECT_ACTOR), m_flag(flag) {}

Actor::~Actor()
{
    m_shader_track.reset();
    m_root.reset();
}

void Actor::AddNode(Node* node)
{
    switch (node->m_type) {
    case OBJECT_EMITTER_6:
    case OBJECT_EMITTER_7:
    case OBJECT_EMITTER_8:
    case OBJECT_EMITTER_9: m_emitters.push_back(node); break;
    default: break;
    }
}

void Actor::RemoveNode(Node* /*node*/) {}

void Actor::RemoveMesh(Mesh* mesh) { EraseFirst(m_meshes, mesh); }

void Actor::AddLight(Light* light) { m_lights.push_back(light); }

void Actor::RemoveLight(Light* light) { EraseFirst(m_lights, light); }

void Actor::CalculateBoundingBox()
{
    if (!m_root) return;
    m_box.Reset();
    const bool allNodes = Contains(m_name, "cave") || Contains(m_name, "decal");
    const bool track = Contains(m_name, "track");
    bool merged = false;
    const auto merge = [&](const Vector3D& p) {
        m_box.Merge(p);
        merged = true;
    };
    std::deque<Node*> level{m_root.get()};
    while (!level.empty()) {
        Node* node = level.front();
        level.pop_front();
        const Vector3D p(node->m_world[12], node->m_world[13], node->m_world[14]);
        if (p.LengthSquared() > 1) {
            if (node->m_type != OBJECT_MESH) merge(p);
            if (node->m_position_track || node->m_scale_track || Contains(node->m_name, "BB")) merge(p);
            if (allNodes) merge(p);
        }
        if (track) merge(p);
        level.insert(level.end(), node->m_children.begin(), node->m_children.end());
    }
    if (merged) m_box.Inflate(m_box_margin, m_box_scale);
}

void Actor::InitEmitters(FactoryBase* factory)
{
    std::vector<Node*> fires;
    Node::CollectNodesOfType(fires, m_root.get(), OBJECT_EMITTER_7);
    for (Node* fire : fires) {
        if (!factory) {
            if (g_os) g_os->Log("!!!error: no emitter factory for the soot of %s", fire->m_name.c_str());
            return;
        }
        Object* made = factory->Create("soot", fire, this);
        _emitter* soot = dynamic_cast<_emitter*>(made);
        if (!soot) {
            DiscardActorObject(made);
            if (g_os) g_os->Log("!!!error: emitter factory made no ring emitter for the soot of %s", fire->m_name.c_str());
            continue;
        }
        soot->SetupSoot();
        const AnimatedEmitter* animated = dynamic_cast<AnimatedEmitter*>(fire);
        if (!animated || !animated->HasRateTrack()) continue;
        const std::string path = "animations/" + animated->m_rate_track_name;
        if (!IsContainedRelativePath(path)) continue;
        AssetFile file(path, true);
        if (!file.Opened()) continue;
        TrackTree tree;
        if (ReadTrackNode(tree, file)) soot->SetRateTrack(std::move(tree));
        file.Close();
    }
}

}  // namespace PXL
