#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pxl/pxl_aabb.h"
#include "pxl/pxl_factory.h"
#include "pxl/pxl_math.h"
#include "pxl/pxl_node.h"

namespace PXL {

class Material;
class Mesh3;
class MeshInstanceOwner2;
class XRoom;

// A scene node that places a geometry with a material: up to three geometries (full
// detail, two reduced levels) and a material pair, one of each current. Owns neither
// (the scene handler does). Registers itself in its owning actor's mesh list.
class Mesh : public Node {
public:
    Mesh();
    Mesh(const std::string& name, Node* parent, Actor* owner);
    ~Mesh() override;

    // Appends "|" + name to the full name.
    void SetFullName(const std::string& name) override;
    void SetMaterials(Material* primary, Material* secondary);
    void SelectMaterial(int index);  // 0 primary, 1 secondary
    // World box of the current geometry, at least 0.02 thick on every axis, and the mean
    // world position; needs m_mesh. A geometry without positions leaves the box empty and
    // the centre as it was.
    void CalculateWorldBounds();
    // Drops UV set 1 without a lightmap texture, normals and tangents without a normal map.
    void DropUnusedAttribs();
    // The current geometry's streams through m_world (normals and tangents not
    // normalised); out is resized to the stream.
    void GetWorldPositions(std::vector<Vector3D>& out) const;
    void GetWorldNormals(std::vector<Vector3D>& out) const;
    void GetWorldTangents(std::vector<Vector3D>& out) const;
    void AppendWorldMatrix(std::vector<float>& out) const;

    AABB m_world_aabb;
    std::uint32_t m_flags = 0;
    Vector3D m_world_center;
    Mesh3* m_mesh = nullptr;
    Mesh3* m_meshes[3] = {nullptr, nullptr, nullptr};
    Material* m_material = nullptr;
    std::string m_file_name;
    Vector3D m_color;
    std::uint32_t m_instance_first_index[2] = {0, 0};
    std::uint32_t m_instance_number = 0;
    std::int32_t m_envmap_index = 0;
    Material* m_material_pair[2] = {nullptr, nullptr};
    XRoom* m_room = nullptr;
    std::int32_t m_visit_stamp = 0;
    MeshInstanceOwner2* m_instance_owner = nullptr;
};

// Abstract maker of mesh nodes (object type 0 of a factory map).
class MeshFactory : public FactoryBase {};

// Makes plain Mesh nodes.
class DefaultMeshNodeFactory : public MeshFactory {
public:
    Object* Create(const std::string& name, Node* parent, Actor* owner) override;
};

// Room meshes that share one geometry and one material; owns no mesh.
class MeshInstanceOwner2 {
public:
    MeshInstanceOwner2(Mesh3* geometry, Material* material) : m_geometry(geometry), m_material(material) {}

    Mesh3* m_geometry;
    Material* m_material;
    std::vector<Mesh*> m_visible_meshes;
    std::vector<Mesh*> m_group_meshes;
    std::int32_t m_visit_stamp = 0;
    std::int32_t m_reserved = -1;
};

// Many instances of one mesh merged into one geometry (the prototype's, rewritten) with
// per-instance index ranges and a shared lightmap atlas. The caller fills m_instances and
// m_prototype, calls Build once, then per frame marks m_visible_flags / fills
// m_visible_instances and calls UpdateVisibleIndices. Instances times vertices must stay
// within 65536.
class InstancedMeshBatch {
public:
    InstancedMeshBatch() = default;
    ~InstancedMeshBatch();
    InstancedMeshBatch(const InstancedMeshBatch&) = delete;
    InstancedMeshBatch& operator=(const InstancedMeshBatch&) = delete;

    // False, nothing changed, without a prototype geometry or instances, or when the merge
    // would pass 65536 vertices.
    bool Build();
    // Side of the square atlas: 2 to the number of bits of floor(sqrt(instances)).
    void GetAtlasGrid(std::uint32_t& width, std::uint32_t& height) const;
    void GetAtlasCell(std::uint32_t instance, float cellWidth, float cellHeight, float& u, float& v) const;
    void UpdateVisibleIndices();
    bool HasChanged() const { return m_changed; }

    std::vector<std::uint16_t> m_indices[2];
    std::vector<std::uint16_t> m_visible_indices[2];
    std::int32_t m_instance_index_count[2] = {0, 0};
    std::vector<Mesh*> m_visible_instances;
    std::vector<Mesh*> m_instances;  // not owned
    std::unique_ptr<Mesh> m_prototype;
    std::vector<std::uint8_t> m_prev_visible_flags;
    std::vector<std::uint8_t> m_visible_flags;
    bool m_changed = false;
};

}  // namespace PXL
