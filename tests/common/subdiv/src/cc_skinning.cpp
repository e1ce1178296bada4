/*
 * Gives each control vertex four bone weights and four bone indices. One function copies them from
 * a skinned mesh by matching positions, the other binds the whole mesh to one static bone. Both
 * append in position order, so the positions must be filled and the bone arrays empty beforehand.
 */
#include "subdiv/cc_skinning.h"

#include <stdexcept>
#include <string>

#include "pxl/pxl_mesh3.h"

namespace subdiv {

void appendSkinning(CCIndexTable& snake, const PXL::Mesh3& skinned)
{
    const auto& points = skinned.m_vertex_attribs3[PXL::Mesh3::POSITION];
    const auto& weights = skinned.m_vertex_attribs4;
    const auto& bones = skinned.m_vertex_matrix_indices;
    if (weights.size() < points.size() || bones.size() < 4 * points.size())
        throw std::runtime_error("skinned mesh " + skinned.m_name + " has fewer weights than vertices");
    for (std::size_t j = 0; j < snake.position.size(); ++j) {
        const qb::math::Vector4 p(snake.position[j].x, snake.position[j].y, snake.position[j].z, 0.0f);
        // The first vertex at the same place wins. Setting w to zero on both sides keeps any value
        // stored there out of the comparison.
        std::size_t k = 0;
        while (k < points.size() && !samePoint(qb::math::Vector4(points[k].x, points[k].y, points[k].z, 0.0f), p)) ++k;
        if (k == points.size())
            throw std::runtime_error("control vertex " + std::to_string(j) + " has no vertex in skinned mesh " + skinned.m_name);
        snake.boneWeight.push_back(weights[k]);
        for (int b = 0; b < 4; ++b) snake.boneIndex.push_back(bones[4 * k + b]);
    }
}

void appendStaticSkinning(CCIndexTable& mesh)
{
    for (std::size_t j = 0; j < mesh.position.size(); ++j) {
        mesh.boneWeight.emplace_back(1.0f, 0.0f, 0.0f, 0.0f);
        mesh.boneIndex.insert(mesh.boneIndex.end(), {kStaticBone, kStaticBone, kStaticBone, kStaticBone});
    }
}

}  // namespace subdiv
