/*
 * Makes repeatable random test input from a seed. randomSoup gives loose triangles, soupScene lays
 * them out as static meshes in the flat arrays that the tree builder and the triangle data read,
 * and randomRays gives rays that mostly start outside the cube and aim into it.
 */
#include "kdtree_reference/soup.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

namespace kdtree_reference {

std::vector<Triangle3> randomSoup(std::size_t triangles, float size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<Triangle3> soup(triangles);
    for (Triangle3& t : soup) {
        float centre[3];
        // The centre keeps a distance of size from the cube's faces and corners stray by at most
        // half of size: with 0.2, centres stay within 0.8 and corners within 0.9.
        for (float& c : centre) c = unit(random) * (1.0f - size);
        for (auto& corner : t.p)
            for (int a = 0; a < 3; ++a) corner[a] = centre[a] + unit(random) * size * 0.5f;
    }
    return soup;
}

void soupScene(const std::vector<Triangle3>& soup, std::size_t perMesh, qb::SceneDesc& desc,
               qb::SceneGeometry& geometry)
{
    desc.reset();
    geometry = qb::SceneGeometry();
    // perMesh must be at least 1 for the loop to advance, and at most 21845, as the largest local
    // index 3 * 21845 - 1 = 65534 still fits 16 bits.
    for (std::size_t first = 0; first < soup.size(); first += perMesh) {
        const std::size_t count = std::min(perMesh, soup.size() - first);
        qb::MeshDesc mesh;
        mesh.name = "soup" + std::to_string(desc.meshes.size());
        mesh.ID = std::int32_t(desc.meshes.size());
        mesh.staticCounter = mesh.ID;
        mesh.vertexKey = {std::int32_t(geometry.vertexIndices.size()), std::int32_t(3 * count),
                          std::int32_t(geometry.vertexPoints.size()), std::int32_t(3 * count)};
        mesh.textureKeys.resize(3);
        for (std::size_t i = 0; i < count; ++i) {
            for (int c = 0; c < 3; ++c) {
                const float* p = soup[first + i].p[c];
                geometry.vertexIndices.push_back(std::uint16_t(3 * i + std::size_t(c)));
                geometry.vertexPoints.emplace_back(p[0], p[1], p[2]);
                geometry.vertexNormals.emplace_back(0.0f, 0.0f, 1.0f);
                geometry.tangentCoordinates.emplace_back(1.0f, 0.0f, 0.0f);
                geometry.textureCoordinates.emplace_back(float(c) * 0.5f, float(i % 7) * 0.125f);
            }
        }
        desc.meshes.push_back(mesh);
        ++desc.meshCountStatic;
        // Despite its name this total counts triangles, which is how staticTriangles reads it.
        desc.vertexCountStatic += std::int32_t(count);
    }
    desc.staticOffset = 0;
}

std::vector<qb::cm::RayRecord> randomRays(std::size_t count, std::uint32_t seed, std::size_t inner)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<qb::cm::RayRecord> rays(count);
    for (std::size_t i = 0; i < count; ++i) {
        float from[3], to[3];
        if (inner != 0 && i % inner == 0) {
            for (float& c : from) c = unit(random) * 0.9f;
        } else {
            float len = 0.0f;
            // Drawing again until the point falls in the unit ball keeps directions even, where
            // cube corners would be favoured; the lower bound avoids scaling up a tiny vector.
            do {
                for (float& c : from) c = unit(random);
                len = std::sqrt(from[0] * from[0] + from[1] * from[1] + from[2] * from[2]);
            } while (len < 0.1f || len > 1.0f);
            for (float& c : from) c *= 3.0f / len;
        }
        for (float& c : to) c = unit(random);
        qb::cm::RayRecord& r = rays[i];
        for (int a = 0; a < 3; ++a) {
            r.origin[a] = from[a];
            // The unnormalised difference puts the target point at t = 1.
            r.direction[a] = to[a] - from[a];
        }
        r.origin[3] = 0.0f;
        r.direction[3] = qb::cm::kNoHitT;
    }
    return rays;
}

}  // namespace kdtree_reference
