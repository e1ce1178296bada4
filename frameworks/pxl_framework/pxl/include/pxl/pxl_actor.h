#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pxl/pxl_aabb.h"
#include "pxl/pxl_math.h"
#include "pxl/pxl_object.h"
#include "pxl/pxl_track.h"

namespace PXL {

class FactoryBase;
class Light;
class Mesh;
class Node;

// A named group of scene nodes animated, bounded and culled as one. The actor owns its
// node tree and its shader track; mesh, light and emitter nodes created with the actor as
// owner register themselves in its lists (not owned).
class Actor : public Object {
public:
    Actor(const std::string& name, bool flag);
    ~Actor() override;
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    // Files emitter nodes (types 6 to 9); meshes and lights file themselves through
    // AddMesh and AddLight once they are fully constructed.
    void AddNode(Node* node);
    // Nothing to erase: emitters stay listed, meshes and lights leave by themselves.
    void RemoveNode(Node* node);
    void AddMesh(Mesh* mesh) { m_meshes.push_back(mesh); }
    // Erases the first entry of the mesh; called while the mesh is still whole.
    void RemoveMesh(Mesh* mesh);
    void AddLight(Light* light);
    // Erases the first entry of the light; called while the light is still whole.
    void RemoveLight(Light* light);
    // The box of the animated node positions (see the rules in the .cpp), inflated by
    // the margin and scale; when no position counts the box stays empty (not inflated).
    // Nothing without a root.
    void CalculateBoundingBox();
    // A "soot" ring emitter (soot preset) under every fire emitter (type 7) of the tree,
    // made by factory (the scene's factory of type 7), with the fire emitter's rate track
    // read afresh when it has one. Without a factory, or when it makes no ring emitter,
    // nothing is added (logged).
    void InitEmitters(FactoryBase* factory);

    Vector3D m_box_margin{0.1f, 0.1f, 0.1f};
    Vector3D m_box_scale{1.2f, 1.2f, 1.2f};
    AABB m_box;
    std::unique_ptr<Node> m_root;
    bool m_flag;
    TrackTree m_shader_track;
    std::uint32_t m_value = 0;
    std::vector<Mesh*> m_meshes;  // mesh nodes (object type 0)
    std::vector<Light*> m_lights;
    std::vector<Node*> m_emitters;
    int m_material_set = 0;
};

// One mesh line of the actor being read, kept until the actor is complete.
struct MeshToActorRef {
    Node* parent = nullptr;
    Mesh* mesh = nullptr;  // already in the tree (or parentless, waiting for the root)
    std::string file_name;
    std::string material_name;
    bool bezier = false;
};

}  // namespace PXL
