// Actor parts of the scene handler: geometry, lights and emitters of the lists, and the
// completion of an actor once its lines are read.

#include <memory>
#include <set>

#include "pxl/pxl_actor.h"
#include "pxl/pxl_actor_parts.h"
#include "pxl/pxl_mesh.h"
#include "pxl/pxl_mesh3.h"
#include "pxl/pxl_mesh_file.h"
#include "pxl/pxl_os.h"
#include "pxl/pxl_scene_handler.h"

namespace PXL {

namespace {

void LogError(const char* what, const std::string& name)
{
    if (g_os) g_os->Log("!!!error: %s: %s", what, name.c_str());
}

// The state a part node of a split skinned mesh takes over from the node it replaces:
// transforms, materials, flags and file name (tracks stay with the replaced node).
void CopyMeshState(const Mesh& from, Mesh& to)
{
    to.m_local = from.m_local;
    to.m_world = from.m_world;
    to.m_prev_world = from.m_prev_world;
    to.m_inverse_bind_pose = from.m_inverse_bind_pose;
    to.m_scale = from.m_scale;
    to.m_visible = from.m_visible;
    to.m_flags = from.m_flags;
    to.m_color = from.m_color;
    to.m_file_name = from.m_file_name;
    to.m_envmap_index = from.m_envmap_index;
    to.SetMaterials(from.m_material_pair[0], from.m_material_pair[1]);
}

}  // namespace

Mesh3* SceneHandler::FindOrLoadMesh3(const std::string& name, Node* /*parent*/, Actor* actor, bool bezier, bool report)
{
    Mesh3Factory* factory = GetMesh3Factory();
    if (!factory) {
        LogError("no geometry factory for mesh", name);
        return nullptr;
    }
    return PXL::FindOrLoadMesh3(m_mesh3s, *factory, name, actor, bezier, report, m_scene_version);
}

Light* SceneHandler::ReadLight(const std::string& lightName, Node* parent, Actor* actor)
{
    return PXL::ReadLight(m_factories, lightName, parent, actor);
}

Light* SceneHandler::ReadShapedLight(const std::string& nodeName, const std::string& lightName, Node* parent, Actor* actor)
{
    return PXL::ReadShapedLight(m_factories, m_light_shapes, nodeName, lightName, parent, actor);
}

Node* SceneHandler::ReadEmitter(const std::string& name, Node* parent, Actor* actor)
{
    return PXL::ReadEmitter(m_factories, m_scene_version, name, parent, actor);
}

Mesh* SceneHandler::SplitSkinnedMesh(Actor* actor, const MeshToActorRef& entry)
{
    Mesh* node = entry.mesh;
    std::vector<std::unique_ptr<Mesh3>> parts;
    if (Mesh3Factory* factory = GetMesh3Factory())
        node->m_mesh->CreateSkinnedPartitions(*factory, parts, static_cast<std::uint32_t>(m_bone_limit));
    FactoryBase* nodes = GetMeshNodeFactory();
    if (node == actor->m_root.get()) parts.clear();  // the root stays whole
    if (parts.empty() || !nodes) {
        LogError("skinned mesh not split", node->m_file_name);
        return node;
    }
    // parts of a parentless node hang below the root, which owns them
    Node* parent = entry.parent ? entry.parent : actor->m_root.get();
    Mesh* first = nullptr;
    for (std::unique_ptr<Mesh3>& part : parts) {
        m_mesh3s.push_back(part.release());
        Object* made = nodes->Create(m_mesh3s.back()->m_name + "_node", parent, actor);
        Mesh* partNode = dynamic_cast<Mesh*>(made);
        if (!partNode) {
            DiscardActorObject(made);
            continue;
        }
        CopyMeshState(*node, *partNode);
        partNode->m_mesh = partNode->m_meshes[0] = m_mesh3s.back();
        if (!first) first = partNode;
    }
    // children of the replaced node go to the first part, so that later lines keep them
    while (!node->m_children.empty()) {
        Node* child = node->m_children.front();
        node->RemoveChild(child);
        if (first) {
            first->m_children.push_back(child);
            child->m_parent = first;
        } else {
            DiscardActorObject(child);
        }
    }
    DiscardActorObject(node);
    return first;
}

void SceneHandler::FinishActor(Actor* actor, std::vector<MeshToActorRef>& entries)
{
    std::unique_ptr<Actor> owned(actor);  // deleted here unless filed, also when a load step throws
    // mesh nodes that found no place in the tree (no parent, not the root) are dropped
    const auto dropLooseMeshes = [&] {
        for (MeshToActorRef& entry : entries) {
            Mesh* node = entry.mesh;
            if (node && !node->m_parent && actor->m_root.get() != node) {
                LogError("mesh without parent joint dropped", node->m_name);
                DiscardActorObject(node);
            }
        }
        entries.clear();
    };
    IncrementLoadingProgress(nullptr);
    try {
        for (std::size_t done = 0; done < entries.size() && CancelStatus() == 0; ++done) {
            MeshToActorRef& entry = entries[done];
            Mesh* node = entry.mesh;
            node->m_meshes[0] = FindOrLoadMesh3(entry.file_name, entry.parent, actor, entry.bezier, true);
            node->m_meshes[1] = FindOrLoadMesh3("lod/" + entry.file_name, entry.parent, actor, entry.bezier, false);
            node->m_meshes[2] = FindOrLoadMesh3("lod2/" + entry.file_name, entry.parent, actor, entry.bezier, false);
            node->m_mesh = node->m_meshes[0];
            node->m_file_name = entry.file_name;
            Material* primary = FindOrLoadMaterial(entry.material_name);
            Material* secondary = FindOrLoadMaterial(entry.material_name + (actor->m_shader_track ? "2" : ""));
            node->SetMaterials(primary, secondary);
            if (!node->m_mesh || node->m_mesh->m_vertex_matrix_indices.empty()) continue;
            if (m_bone_limit == 32) {
                if (!node->m_parent && actor->m_root && actor->m_root.get() != node) {
                    node->SetName("added skinned mesh");
                    node->m_parent = actor->m_root.get();
                    actor->m_root->m_children.push_back(node);
                }
            } else if (Mesh* replacement = SplitSkinnedMesh(actor, entry); replacement != node) {
                for (std::size_t k = done + 1; k < entries.size(); ++k)
                    if (entries[k].parent == node) entries[k].parent = replacement;
                entry.mesh = nullptr;  // deleted; its parts are in the tree
            }
        }
    } catch (...) {
        dropLooseMeshes();
        throw;
    }
    dropLooseMeshes();
    if (!actor->m_root) return;
    m_actors.push_back(owned.release());
    actor->InitEmitters(FindFactory(m_factories, OBJECT_EMITTER_7));
}

}  // namespace PXL
