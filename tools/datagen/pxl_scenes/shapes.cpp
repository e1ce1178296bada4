/*
 * Builds the quad surfaces that the scenes are made of. Every builder fills positions and UVs on a
 * grid or per face, then adds quads by vertex number, ordering the corners so that the winding
 * gives the facing direction. The snake additionally gets joint weights once its positions are
 * complete. The functions keep no state, so equal arguments give equal meshes, which lets several
 * users rebuild the same surface.
 */
#include "shapes.h"

#include <cmath>

namespace pxlgen {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kTubeSides = 8;
constexpr int kTubeRings = 31;
constexpr float kTubeRadius = 0.25f;

void SkinToNearestJoints(QuadMesh& mesh)
{
    for (const PXL::Vector3D& p : mesh.positions) {
        const float at = std::fmin(std::fmax(p.x / kSnakeJointSpacing, 0.0f), float(kSnakeJoints - 1));
        const int j0 = std::min(static_cast<int>(at), kSnakeJoints - 2);
        const float t = at - float(j0);
        mesh.weights.emplace_back(1 - t, t, 0, 0);
        mesh.joints.insert(mesh.joints.end(), {std::uint8_t(j0), std::uint8_t(j0 + 1), 0, 0});
    }
}

}  // namespace

void QuadMesh::Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    quads.insert(quads.end(), {a, b, c, d});
}

QuadMesh SnakeControlMesh()
{
    QuadMesh mesh;
    for (int r = 0; r < kTubeRings; ++r) {
        // Rings are 0.25 apart, half the joint spacing, so every second ring lies on a joint and
        // the others midway between two.
        const float x = kSnakeLength * float(r) / float(kTubeRings - 1);
        // thinner towards the tail
        const float radius = kTubeRadius * (1.0f - 0.5f * float(r) / float(kTubeRings - 1));
        for (int s = 0; s < kTubeSides; ++s) {
            const float a = 2 * kPi * float(s) / kTubeSides;
            mesh.positions.emplace_back(x, radius * std::cos(a), radius * std::sin(a));
            mesh.uvs.emplace_back(float(r) / float(kTubeRings - 1), float(s) / kTubeSides);
        }
    }
    // The modulo joins side 7 back to side 0, so a ring has 8 shared vertices and no duplicated
    // seam.
    const auto v = [](int r, int s) { return std::uint32_t(r * kTubeSides + (s % kTubeSides)); };
    for (int r = 0; r + 1 < kTubeRings; ++r)
        for (int s = 0; s < kTubeSides; ++s) mesh.Quad(v(r, s), v(r, s + 1), v(r + 1, s + 1), v(r + 1, s));
    // caps: an octagon as three quads, wound outwards (-x at the head, +x at the tail)
    const int last = kTubeRings - 1;
    // The caps reuse the end rings' vertices. The corner numbers fall at the head and rise at the
    // tail because the two ends face opposite ways.
    mesh.Quad(v(0, 3), v(0, 2), v(0, 1), v(0, 0));
    mesh.Quad(v(0, 7), v(0, 4), v(0, 3), v(0, 0));
    mesh.Quad(v(0, 7), v(0, 6), v(0, 5), v(0, 4));
    mesh.Quad(v(last, 0), v(last, 1), v(last, 2), v(last, 3));
    mesh.Quad(v(last, 0), v(last, 3), v(last, 4), v(last, 7));
    mesh.Quad(v(last, 4), v(last, 5), v(last, 6), v(last, 7));
    SkinToNearestJoints(mesh);
    return mesh;
}

QuadMesh SnakeTrunkMesh() { return Box(PXL::Vector3D(3.75f, -0.75f, 0), PXL::Vector3D(4.5f, 0.5f, 1)); }

QuadMesh SnakeSkydomeMesh() { return Sphere(PXL::Vector3D(3.75f, 0, 0), 40, 24, 12, true); }

QuadMesh Box(const PXL::Vector3D& c, const PXL::Vector3D& h)
{
    QuadMesh mesh;
    // each face: its normal axis n and two tangent axes u, v with u x v = n
    const int faces[6][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
    for (int f = 0; f < 3; ++f)
        for (float sign : {1.0f, -1.0f}) {
            // For the negative side the tangent axes change places, which reverses the winding so
            // that this face also points outwards.
            const int n = faces[f][0], u = faces[f][sign > 0 ? 1 : 2], w = faces[f][sign > 0 ? 2 : 1];
            // Each face gets its own four vertices, 24 in all, so normals and UVs aren't shared
            // across the edges.
            const std::uint32_t first = static_cast<std::uint32_t>(mesh.positions.size());
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& k : corners) {
                float p[3];
                p[n] = sign;
                p[u] = k[0];
                p[w] = k[1];
                mesh.positions.emplace_back(c.x + h.x * p[0], c.y + h.y * p[1], c.z + h.z * p[2]);
                mesh.uvs.emplace_back(0.5f * (k[0] + 1), 0.5f * (k[1] + 1));
            }
            mesh.Quad(first, first + 1, first + 2, first + 3);
        }
    return mesh;
}

QuadMesh Sphere(const PXL::Vector3D& c, float radius, unsigned slices, unsigned stacks, bool inward)
{
    QuadMesh mesh;
    for (unsigned i = 0; i <= stacks; ++i) {
        // the poles are rings of a tiny radius, so that every face stays a quad
        const float t = (0.001f + 0.998f * float(i) / float(stacks)) * kPi;
        // Each ring has slices + 1 vertices. The last one repeats the first position with u = 1
        // instead of 0, so the texture doesn't run backwards across the seam.
        for (unsigned j = 0; j <= slices; ++j) {
            const float a = 2 * kPi * float(j) / float(slices);
            mesh.positions.emplace_back(c.x + radius * std::sin(t) * std::cos(a), c.y + radius * std::cos(t),
                                        c.z - radius * std::sin(t) * std::sin(a));
            mesh.uvs.emplace_back(float(j) / float(slices), float(i) / float(stacks));
        }
    }
    const auto v = [slices](unsigned i, unsigned j) { return i * (slices + 1) + j; };
    for (unsigned i = 0; i < stacks; ++i)
        for (unsigned j = 0; j < slices; ++j) {
            if (inward)
                mesh.Quad(v(i, j), v(i, j + 1), v(i + 1, j + 1), v(i + 1, j));
            else
                mesh.Quad(v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j + 1));
        }
    return mesh;
}

QuadMesh Torus(const PXL::Vector3D& c, float major, float minor, unsigned slices, unsigned rings)
{
    QuadMesh mesh;
    for (unsigned i = 0; i <= slices; ++i) {
        const float a = 2 * kPi * float(i) / float(slices);
        for (unsigned j = 0; j <= rings; ++j) {
            const float b = 2 * kPi * float(j) / float(rings);
            // The distance from the axis runs from major - minor to major + minor, so minor must
            // stay below major for the hole to remain open.
            const float r = major + minor * std::cos(b);
            mesh.positions.emplace_back(c.x + r * std::cos(a), c.y + minor * std::sin(b), c.z - r * std::sin(a));
            mesh.uvs.emplace_back(float(i) / float(slices), float(j) / float(rings));
        }
    }
    const auto v = [rings](unsigned i, unsigned j) { return i * (rings + 1) + j; };
    for (unsigned i = 0; i < slices; ++i)
        for (unsigned j = 0; j < rings; ++j) mesh.Quad(v(i, j), v(i + 1, j), v(i + 1, j + 1), v(i, j + 1));
    return mesh;
}

}  // namespace pxlgen
