/*
 * Checks skinning of Mesh3 in three stages: joint transforms become packed bone matrices, vertices
 * are blended by weight, and a mesh is split into parts that keep to a bone limit. The meshes are
 * built by hand from parallel streams, with four matrix indices and one weight vector per vertex.
 * InitBoneMatrixBuffers has to come before UpdateBoneMatrices, because the update writes into
 * buffers that must already have their size. The split is tested on SkinPartition alone and
 * through CreateSkinnedPartitions, which also puts an LOD file in the write path.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pxl/pxl_mesh3.h"
#include "pxl/pxl_node.h"
#include "pxl/pxl_skin.h"
#include "pxl/testing/factory_doubles.h"
#include "pxl/testing/file_layer.h"

using PXL::Mesh3;
using PXL::Node;
using PXL::Vector3D;

namespace {

// The caller must keep the returned vector alive as long as a mesh uses it: m_joints takes raw
// pointers to these nodes and owns none of them. Holding the nodes by unique_ptr keeps their
// addresses fixed when the vector grows or is moved.
std::vector<std::unique_ptr<Node>> Joints(int count)
{
    std::vector<std::unique_ptr<Node>> joints;
    for (int i = 0; i < count; ++i)
        joints.push_back(std::make_unique<Node>("joint" + std::to_string(i), PXL::OBJECT_NODE, nullptr, nullptr));
    return joints;
}

// A geometry of one separate triangle per bone: triangle k weighted wholly to bone k,
// its second slot naming bone 200 with weight 0.
Mesh3 TrianglePerBone(int triangles, std::vector<std::unique_ptr<Node>>& joints)
{
    Mesh3 mesh("snake");
    for (int k = 0; k < triangles; ++k) {
        for (int c = 0; c < 3; ++c) {
            // x carries the triangle number, so a vertex found in a part can be traced back to its
            // source triangle.
            mesh.m_vertex_attribs3[Mesh3::POSITION].emplace_back(float(k), float(c), 0);
            mesh.m_vertex_attribs2[Mesh3::UV0].emplace_back(float(c), 0);
            mesh.m_vertex_attribs4.emplace_back(1, 0, 0, 0);
            // Four indices per vertex, parallel to the weight vector above. Bone 200 has no joint
            // behind it, so code that looks at a slot without checking its weight shows up in the
            // tests.
            mesh.m_vertex_matrix_indices.insert(mesh.m_vertex_matrix_indices.end(), {std::uint8_t(k), 200, 0, 0});
            // No vertex is shared between triangles: triangle k owns vertices 3k to 3k + 2.
            mesh.m_vertex_indices[0].push_back(static_cast<std::uint16_t>(3 * k + c));
        }
        mesh.m_joints.push_back(joints[static_cast<std::size_t>(k)].get());
    }
    return mesh;
}

}  // namespace

TEST(PxlSkin, BoneMatricesAndPackedLayout)
{
    auto joints = Joints(3);
    joints[0]->m_world.Translate({1, 2, 3});
    joints[1]->m_inverse_bind_pose.Scale({2, 2, 2});  // acts first, then the world translation
    joints[1]->m_world.Translate({1, 2, 3});
    // The previous frame uses the same inverse bind pose with its own world matrix, so prev1 below
    // has the scale 2 of the bind pose but only the translation z = 7.
    joints[1]->m_prev_world.Translate({0, 0, 7});
    Mesh3 mesh("m");
    for (auto& j : joints) mesh.m_joints.push_back(j.get());
    mesh.InitBoneMatrixBuffers();
    // The buffer has room for 32 bones whatever the joint count, at 12 floats each: three rows of
    // four, with the translation last in each row.
    ASSERT_EQ(mesh.m_bone_matrices_packed.size(), 12u * 32);
    EXPECT_TRUE(mesh.UpdateBoneMatrices());

    const std::vector<float> packed0(mesh.m_bone_matrices_packed.begin(), mesh.m_bone_matrices_packed.begin() + 12);
    EXPECT_EQ(packed0, (std::vector<float>{1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3}));
    const std::vector<float> packed1(mesh.m_bone_matrices_packed.begin() + 12, mesh.m_bone_matrices_packed.begin() + 24);
    EXPECT_EQ(packed1, (std::vector<float>{2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3}));
    const std::vector<float> prev1(mesh.m_prev_bone_matrices_packed.begin() + 12, mesh.m_prev_bone_matrices_packed.begin() + 24);
    EXPECT_EQ(prev1, (std::vector<float>{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 7}));
    // The unpacked matrix keeps its translation in elements 12 to 14, whereas the packed rows hold
    // it in elements 3, 7 and 11.
    EXPECT_EQ(mesh.m_bone_matrices[0][12], 1);
    EXPECT_EQ(mesh.m_bone_matrices[0][14], 3);

    std::vector<float> all;
    mesh.AppendBoneMatrices(all);
    // 32 slots of 16 floats. The slots behind the three joints must be identity, so a stray bone
    // index there leaves a vertex where it is.
    ASSERT_EQ(all.size(), 512u);
    for (int slot = 3; slot < 32; ++slot)
        for (int e = 0; e < 16; ++e) EXPECT_EQ(all[16 * slot + e], PXL::Math::IDENTITY[e]) << slot;
}

// With 40 joints for 32 slots the update reports failure, yet still fills the slots it has with
// the first 32 joints. The x translation equals the joint number, which shows which joint ended up
// in a slot.
TEST(PxlSkin, MoreJointsThanBoneSlotsNeverWritePastTheBuffers)
{
    auto joints = Joints(40);
    Mesh3 mesh("m");
    for (int i = 0; i < 40; ++i) {
        joints[static_cast<std::size_t>(i)]->m_world.Translate({float(i), 0, 0});
        mesh.m_joints.push_back(joints[static_cast<std::size_t>(i)].get());
    }
    mesh.InitBoneMatrixBuffers();
    EXPECT_FALSE(mesh.UpdateBoneMatrices());
    EXPECT_EQ(mesh.m_bone_matrices_packed.size(), 12u * 32);
    EXPECT_EQ(mesh.m_bone_matrices.size(), 32u);
    // Element 3 of a packed bone is its x translation, here at 12 * 31 + 3 = 375.
    EXPECT_EQ(mesh.m_bone_matrices_packed[12 * 31 + 3], 31);  // the last slot holds joint 31

    Mesh3 unsized("u");  // buffers never sized: nothing written, nothing read past them
    unsized.m_joints.push_back(joints[0].get());
    EXPECT_FALSE(unsized.UpdateBoneMatrices());
    std::vector<float> all;
    unsized.AppendBoneMatrices(all);
    // Even without buffers the append delivers the full 32 matrices, so data placed behind them in
    // the same array keeps its offset.
    EXPECT_EQ(all.size(), 512u);
}

TEST(PxlSkin, SkinnedPositionsUseOnlyWeightedSlots)
{
    Mesh3 mesh("m");
    // The mesh has no joints: the matrices are set directly below, and UpdateBoneMatrices is not
    // called.
    mesh.InitBoneMatrixBuffers();
    mesh.m_bone_matrices[2].Translate({0, 5, 0});
    mesh.m_bone_matrices[7].Translate({100, 0, 0});
    mesh.m_bone_matrices[3].Scale({2, 2, 2});
    mesh.m_vertex_attribs3[Mesh3::POSITION] = {{1, 0, 0}, {1, 1, 1}, {1, 0, 0}};
    mesh.m_vertex_attribs3[Mesh3::NORMAL] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    // Vertex 0 names bone 7 with weight 0, so that bone's shift by 100 must not show. Vertex 1 is
    // half bone 2 and half bone 3: (1, 6, 1) and (2, 2, 2) blend to x = 1.5 and y = 4.
    mesh.m_vertex_attribs4 = {{1, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {1, 0.5f, 0, 0}};
    // vertex 2 names bone 250 with a weight: no matrix exists for it, it adds nothing
    mesh.m_vertex_matrix_indices = {2, 7, 0, 0, 2, 3, 0, 0, 2, 250, 0, 0};
    std::vector<Vector3D> positions, normals;
    mesh.GetSkinnedPositions(positions);
    mesh.GetSkinnedNormals(normals);
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[0].x, 1);
    EXPECT_EQ(positions[0].y, 5);
    EXPECT_FLOAT_EQ(positions[1].x, 0.5f * 1 + 0.5f * 2);
    EXPECT_FLOAT_EQ(positions[1].y, 0.5f * 6 + 0.5f * 2);
    EXPECT_EQ(positions[2].y, 5);
    // Normals ignore the translation of bone 2: 0.5 * 1 + 0.5 * 2 = 1.5.
    EXPECT_FLOAT_EQ(normals[1].y, 1.5f);  // not normalised

    std::vector<float> weights;
    std::vector<std::int32_t> bones;
    mesh.AppendSkinAttributes(32, weights, bones);
    ASSERT_EQ(bones.size(), 12u);
    // The first argument is a base added to the bone index: 7 + 32 = 39. That lets several meshes
    // share one matrix array.
    EXPECT_EQ(bones[1], 39);
    EXPECT_EQ(weights[5], 0.5f);
}

// Triangles are taken in order until the next one would need a 17th bone. Triangles 0 to 15 fill
// the first part, and 16 to 19 open a second one whose bones are numbered from 0 again.
TEST(PxlSkin, TwentyTrianglesSplitByBoneLimitSixteen)
{
    pxltest::CleanPaths paths;
    pxltest::TempFolder folder;
    pxltest::RecordingOS os;
    // The split writes a .lod file for a part, so the write path must point to the temporary
    // folder before CreateSkinnedPartitions runs.
    PXL::File::SetWritePath(folder.path());
    auto joints = Joints(20);
    Mesh3 mesh = TrianglePerBone(20, joints);
    pxltest::QBMeshFactory factory;
    std::vector<std::unique_ptr<Mesh3>> parts;
    mesh.CreateSkinnedPartitions(factory, parts, 16);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]->m_name, "snake_0_joints_16");
    EXPECT_EQ(parts[1]->m_name, "snake_1_joints_16");
    EXPECT_EQ(parts[0]->m_vertex_indices[0].size(), 16u * 3);
    EXPECT_EQ(parts[1]->m_vertex_indices[0].size(), 4u * 3);
    ASSERT_EQ(parts[1]->m_joints.size(), 4u);
    // The parts point to the same nodes as the source mesh; bone b of part 1 is joint 16 + b.
    for (int b = 0; b < 4; ++b) EXPECT_EQ(parts[1]->m_joints[static_cast<std::size_t>(b)], joints[16 + static_cast<std::size_t>(b)].get());
    EXPECT_EQ(parts[0]->m_joints.size(), 16u);
    // triangle 18 is the third of part 1: first slot renumbered, weight-0 slot kept
    EXPECT_EQ(parts[1]->m_vertex_matrix_indices[4 * 6 + 0], 2);
    EXPECT_EQ(parts[1]->m_vertex_matrix_indices[4 * 6 + 1], 200);
    EXPECT_EQ(parts[1]->m_vertex_attribs3[Mesh3::POSITION][6].x, 18);
    // A part arrives with its bone buffers already sized.
    EXPECT_EQ(parts[1]->m_bone_matrices.size(), 32u);
    EXPECT_EQ(parts[0]->m_vertex_indices[1].size(), parts[0]->m_vertex_indices[0].size());  // LOD of separate triangles
    EXPECT_TRUE(std::filesystem::exists(folder.path() + "/snake_1_joints_16.lod"));
    EXPECT_TRUE(mesh.m_vertex_indices[0].size() == 60u && mesh.m_joints.size() == 20u);  // source unchanged
}

TEST(PxlSkin, PartitionSharesVerticesAndRefusesTooManyBones)
{
    PXL::SkinVertex v[3];
    for (int c = 0; c < 3; ++c) {
        v[c].weights[0] = 0.5f, v[c].weights[1] = 0.5f;
        // The three vertices use bones 10, 11 and 12 and share bone 20, so the triangle needs four
        // bones.
        v[c].bones[0] = static_cast<std::uint16_t>(10 + c), v[c].bones[1] = 20;
    }
    const std::uint16_t sources[3] = {7, 8, 9};
    PXL::SkinPartition tight;
    // A primitive is taken whole or not at all: on refusal neither bones nor indices may be left
    // behind, so the caller can offer the same primitive to another partition.
    EXPECT_FALSE(tight.AddPrimitive(3, v, sources, 3));  // four distinct bones
    EXPECT_TRUE(tight.m_bones.empty() && tight.m_indices.empty());

    PXL::SkinPartition p;
    ASSERT_TRUE(p.AddPrimitive(3, v, sources, 4));
    // Local bone numbers follow first use, vertex by vertex and slot by slot: 10 becomes 0, 20
    // becomes 1, 11 becomes 2 and 12 becomes 3.
    EXPECT_EQ(p.m_bones, (std::vector<std::uint16_t>{10, 20, 11, 12}));
    EXPECT_EQ(p.m_vertices[2].bones[0], 3);
    EXPECT_EQ(p.m_vertices[2].bones[1], 1);
    ASSERT_TRUE(p.AddPrimitive(3, v, sources, 4));  // the same three vertices again
    EXPECT_EQ(p.m_vertices.size(), 3u);
    EXPECT_EQ(p.m_indices, (std::vector<std::uint16_t>{0, 1, 2, 0, 1, 2}));
}

TEST(PxlSkin, SplitSkipsTrianglesPastTheVertices)
{
    pxltest::CleanPaths paths;
    pxltest::RecordingOS os;
    auto joints = Joints(2);
    Mesh3 mesh = TrianglePerBone(2, joints);
    // Index 4 belongs to triangle 1, and the mesh has only six vertices. That triangle is dropped
    // while triangle 0 still yields a part with three indices.
    mesh.m_vertex_indices[0][4] = 60000;
    pxltest::QBMeshFactory factory;
    std::vector<std::unique_ptr<Mesh3>> parts;
    mesh.CreateSkinnedPartitions(factory, parts, 16);
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0]->m_vertex_indices[0].size(), 3u);
}
