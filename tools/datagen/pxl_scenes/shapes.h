#pragma once

#include <cstdint>
#include <vector>

#include "pxl/pxl_math.h"

// Closed, consistently wound surfaces of quads for the generated scenes: positions, UVs
// and quads (4 corners counter-clockwise seen from outside). Triangulated into a
// PXL::Mesh3 with normals and tangents by scene_files.h.

namespace pxlgen {

struct QuadMesh {
    std::vector<PXL::Vector3D> positions;
    std::vector<PXL::Vector2D> uvs;
    std::vector<std::uint32_t> quads;  // 4 vertex numbers each
    // Bone weights (up to 4) and the joint numbers they name; empty for static meshes.
    std::vector<PXL::Vector4D> weights;
    std::vector<std::uint8_t> joints;  // 4 per vertex

    void Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);
};

// The snake: a closed octagonal tube of quads along +x from 0 to kSnakeLength, capped at
// both ends (three quads per cap), skinned to kSnakeJoints joints spaced evenly along the
// tube (joint k at x = k * kSnakeJointSpacing), each vertex blending its two nearest
// joints. The subdivision workload's control mesh is this mesh: its positions are the
// positions of the scene's snake geometry, bit for bit.
constexpr int kSnakeJoints = 16;
constexpr float kSnakeLength = 7.5f;
constexpr float kSnakeJointSpacing = kSnakeLength / (kSnakeJoints - 1);
QuadMesh SnakeControlMesh();

// The subdivision scene's static meshes, shared by its scene file and its control meshes:
// the trunk the snake lies on (a box) and the sky dome around both (an inward sphere).
QuadMesh SnakeTrunkMesh();
QuadMesh SnakeSkydomeMesh();

// A closed box of half size h around c, one quad per face.
QuadMesh Box(const PXL::Vector3D& c, const PXL::Vector3D& h);
// A closed UV sphere (poles made of thin quads so every face is a quad), outward or, for
// a sky dome seen from inside, inward.
QuadMesh Sphere(const PXL::Vector3D& c, float radius, unsigned slices, unsigned stacks, bool inward);
// A closed torus about the y axis.
QuadMesh Torus(const PXL::Vector3D& c, float major, float minor, unsigned slices, unsigned rings);

}  // namespace pxlgen
