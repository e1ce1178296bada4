#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pxl/pxl_math.h"

namespace PXL {

class Node;
class Mesh3Factory;

// Bone slots of every skinned geometry's matrix buffers; set to 32 by the scene handler
// at the start of every load.
extern std::uint32_t g_max_bones;

// Shared geometry: vertex streams indexed by one vertex number, two 16-bit triangle lists
// (0 full detail, 1 reduced) and the skinning state. Owns its vectors, not its joints.
// Filled once (reader or builder), then given normals, tangents, the reduced list, a
// cache order and bone buffers; afterwards only the bone matrices change. One thread at
// a time.
class Mesh3 {
public:
    enum Attrib2 { UV0 = 0, UV1 = 1 };
    enum Attrib3 { POSITION = 0, NORMAL = 1, TANGENT = 2, COLOR = 3 };

    explicit Mesh3(const std::string& name);
    virtual ~Mesh3();
    virtual void Hook(int) {}

    // m_index_count_override[list] when set, else the list's length.
    std::size_t GetIndexCount(int list) const;
    std::size_t GetVertexCount() const { return m_vertex_attribs3[POSITION].size(); }
    // Whether the three indices from `first` of the list name existing vertices; every
    // operation that follows an index list skips (or refuses) triangles that do not.
    bool TriangleInRange(int list, std::size_t first) const;
    // Whether every index of the list names an existing vertex.
    bool IndicesInRange(int list) const;

    // Stream 1 from the positions and list 0: one unit face normal per corner, summed.
    void CalculateNormals();
    // Stream 2 from positions, normals and UV set 0; only when normals exist and tangents
    // do not.
    void CalculateTangents();
    // Empties UV sets 0 and 1, the four 3D streams and the weights.
    void ClearVertexAttribs();

    // Builders; they append to an empty geometry.
    void ConstructQuad(float xMin, float xMax, float yMin, float yMax, float z);
    void ConstructParticleQuads(std::uint32_t count);
    void ConstructSparkGeometry();
    void ConstructLensFlare();

    static void CreateSphere(std::vector<Vector3D>& positions, std::vector<Vector2D>& uvs,
                             std::vector<std::uint16_t>& indices, unsigned slices, unsigned stacks);
    static void CreateCone(std::vector<Vector3D>& positions, std::vector<Vector2D>& uvs,
                           std::vector<std::uint16_t>& indices, unsigned slices, unsigned rings);
    // The edge list gets the cap and base edges of every slice and the vertical edges of
    // every slice between the first and last ring.
    static void CreateCylinder(std::vector<Vector3D>& positions, std::vector<Vector2D>& uvs,
                               std::vector<std::uint16_t>& indices, unsigned slices, unsigned rings,
                               std::vector<std::uint16_t>* edges);
    static void CreateBox(std::vector<Vector3D>& positions, std::vector<Vector2D>& uvs,
                          std::vector<std::uint16_t>& indices, std::vector<std::uint16_t>* edges);

    // Skinning (pxl_skin.cpp). Buffers of g_max_bones slots.
    void InitBoneMatrixBuffers();
    // B = inverse bind pose * world (prev_world for the previous buffer) per joint. Joints
    // beyond the buffers' slots are not written and give false (the mesh reader reports
    // such a geometry); a null joint leaves its slot.
    bool UpdateBoneMatrices();
    // 16 floats per slot for g_max_bones slots, joints or not (slots not sized yet count
    // as identity).
    void AppendBoneMatrices(std::vector<float>& out) const;
    // Weighted sums of the bone matrices; a slot of weight 0, or one naming no bone
    // matrix, adds nothing.
    void GetSkinnedPositions(std::vector<Vector3D>& out) const;
    void GetSkinnedNormals(std::vector<Vector3D>& out) const;
    void AppendSkinAttributes(std::int32_t boneOffset, std::vector<float>& weights,
                              std::vector<std::int32_t>& boneIndices) const;
    // Greedy split of list 0 into geometries of at most maxBones bones, named
    // name + "_<k>_joints_<maxBones>", each with its LOD computed; appended to out.
    void CreateSkinnedPartitions(Mesh3Factory& factory, std::vector<std::unique_ptr<Mesh3>>& out,
                                 std::uint32_t maxBones) const;

    // Level of detail (pxl_lod.cpp): list 1 from "<name>.lod" through the read paths, or
    // simplified from list 0 and written as that file below the write path. False (logged)
    // when the file cannot be read or written, or the name would leave the write path;
    // list 1 holds the computed indices all the same.
    bool LoadLOD(float threshold);

    // Vertex cache order (pxl_vertex_cache.cpp).
    void OptimizeVertexCache();
    // Reorders the list and renumbers its vertices by first use; appends the old number of
    // each new vertex. False with nothing changed for an empty list, a length that is not
    // a multiple of 3, an index past the streams or a vertex of 255 or more uses.
    bool ReorderIndices(std::vector<std::uint16_t>& remapping, int list);
    void RemapVertices(const std::vector<std::uint16_t>& remapping);

    std::int32_t m_instance_count = 1;
    std::string m_name;
    std::vector<Vector2D> m_vertex_attribs2[4];
    std::vector<Vector3D> m_vertex_attribs3[4];
    std::vector<Vector4D> m_vertex_attribs4;  // bone weights
    std::vector<std::uint8_t> m_vertex_matrix_indices;  // four per vertex
    std::vector<std::uint16_t> m_vertex_indices[2];
    std::vector<Node*> m_joints;  // not owned
    std::vector<float> m_bone_matrices_packed;
    std::vector<float> m_prev_bone_matrices_packed;
    std::vector<Matrix4x4> m_bone_matrices;
    Vector3D m_uv_scale{1, 1, 1};
    std::int32_t m_vertices_per_primitive = 3;
    std::uint32_t m_index_count_override[2] = {0, 0};

private:
    void AppendQuadUVs();
    template <class Transform>
    void Skin(const std::vector<Vector3D>& in, std::vector<Vector3D>& out, Transform transform) const;
};

// The host's maker of geometry.
class Mesh3Factory {
public:
    virtual ~Mesh3Factory() = default;
    virtual std::unique_ptr<Mesh3> Create(const char* name) = 0;
};

}  // namespace PXL
