/*
 * Computes what each light gives to the static triangles and, per material, the running sums of
 * that light times area. staticTriangles first unpacks the indexed meshes into centroid, normal
 * and area, so a triangle's position in that list is its packed index. computeTriangleData then
 * checks the material ranges against the list and fills the three arrays view by view. The
 * geometry is worked out in double and rounded to float when stored.
 */
#include "sss_reference/triangle_data.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace sss_reference {

namespace {

struct Vec {
    double x, y, z;
};

Vec operator-(const Vec& a, const Vec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator+(const Vec& a, const Vec& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
double dot(const Vec& a, const Vec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(const Vec& a, const Vec& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(const Vec& a) { return std::sqrt(dot(a, a)); }
Vec of(const PXL::Vector3D& v) { return {v.x, v.y, v.z}; }

struct Triangle {
    Vec centroid;
    Vec normal;  // unit, or zero when the triangle has no direction
    double area;
};

// The cross product of two edges points along the face normal and is twice the area long, so it
// serves both as the area and as the fallback normal. If the corner normals cancel and the area is
// zero too, the normal stays zero and the triangle receives no light.
Triangle makeTriangle(const Vec (&p)[3], const Vec (&n)[3])
{
    const Vec face = cross(p[1] - p[0], p[2] - p[0]);
    const double faceLength = length(face);
    Vec normal = n[0] + n[1] + n[2];
    double normalLength = length(normal);
    if (normalLength == 0.0) {
        normal = face;
        normalLength = faceLength;
    }
    Triangle t;
    t.centroid = {(p[0].x + p[1].x + p[2].x) / 3, (p[0].y + p[1].y + p[2].y) / 3, (p[0].z + p[1].z + p[2].z) / 3};
    t.normal = normalLength == 0.0 ? Vec{0, 0, 0} : Vec{normal.x / normalLength, normal.y / normalLength, normal.z / normalLength};
    t.area = faceLength / 2;
    return t;
}

// The first V triangles of the meshes in description order, de-indexed as the ray-casting
// module packs them.
std::vector<Triangle> staticTriangles(const qb::SceneDesc& desc, const qb::SceneGeometry& geometry)
{
    // The field counts triangles here, not vertices; a negative count is taken as none.
    const std::size_t wanted = desc.vertexCountStatic > 0 ? static_cast<std::size_t>(desc.vertexCountStatic) : 0;
    std::vector<Triangle> triangles;
    triangles.reserve(wanted);
    for (const qb::MeshDesc& mesh : desc.meshes) {
        if (triangles.size() == wanted) break;
        const qb::VertexKey& key = mesh.vertexKey;
        // The signs are tested before the casts, since a negative offset would turn into a huge
        // unsigned number and could wrap the sum back into range.
        if (key.indicesOffset < 0 || key.indicesCount < 0 || key.offset < 0 ||
            static_cast<std::size_t>(key.indicesOffset) + static_cast<std::size_t>(key.indicesCount) >
                geometry.vertexIndices.size())
            throw std::runtime_error("Mesh \"" + mesh.name + "\" has indices outside the index array");
        // Leftover indices that do not fill a triple are dropped, so 7 indices give 2 triangles.
        for (std::int32_t j = 0; j + 3 <= key.indicesCount && triangles.size() < wanted; j += 3) {
            Vec p[3];
            Vec n[3];
            for (int c = 0; c < 3; ++c) {
                // Indices are local to the mesh; its vertex offset moves them into the shared
                // arrays.
                const std::size_t v = static_cast<std::size_t>(key.offset) + geometry.vertexIndices[key.indicesOffset + j + c];
                if (v >= geometry.vertexPoints.size() || v >= geometry.vertexNormals.size())
                    throw std::runtime_error("Mesh \"" + mesh.name + "\" has a vertex outside the vertex arrays");
                p[c] = of(geometry.vertexPoints[v]);
                n[c] = of(geometry.vertexNormals[v]);
            }
            triangles.push_back(makeTriangle(p, n));
        }
    }
    // Too few triangles would shift or cut the per-view blocks, whose length is this count, so a
    // mismatch stops the work.
    if (triangles.size() != wanted)
        throw std::runtime_error("The scene description counts " + std::to_string(wanted) +
                                 " static triangles, its meshes hold " + std::to_string(triangles.size()));
    return triangles;
}

// For a centroid at the origin with normal +z and a light at (3, 0, 4), the distance is 5 and the
// cosine 0.8, giving 0.8 / 25 = 0.032. A light behind the triangle, or exactly at its centroid,
// gives 0.
double irradianceFrom(const Triangle& t, const qb::math::Vector4& light)
{
    const Vec toLight = Vec{light.x, light.y, light.z} - t.centroid;
    const double distance = length(toLight);
    if (distance == 0.0) return 0.0;
    const double cosine = dot(t.normal, toLight) / distance;
    return cosine > 0.0 ? cosine / (distance * distance) : 0.0;
}

}  // namespace

TriangleData computeTriangleData(const qb::SceneDesc& desc, const qb::SceneGeometry& geometry,
                                 const std::vector<SSSMaterial>& materials,
                                 const std::vector<qb::math::Vector4>& lights)
{
    const std::vector<Triangle> triangles = staticTriangles(desc, geometry);
    const std::size_t v = triangles.size();
    // Checked before anything is written, because the loops below index the arrays by these ranges
    // without further tests.
    for (const SSSMaterial& m : materials)
        if (m.firstTriangle < 0 || m.triangleCount < 0 ||
            static_cast<std::size_t>(m.firstTriangle) + static_cast<std::size_t>(m.triangleCount) > v)
            throw std::runtime_error("A material's triangles " + std::to_string(m.firstTriangle) + " + " +
                                     std::to_string(m.triangleCount) + " are not among the " + std::to_string(v) +
                                     " static triangles");

    TriangleData data;
    data.irradiance.assign(lights.size() * v, 0.0f);
    data.weights.assign(lights.size() * v, 0.0f);
    data.sums.assign(lights.size() * materials.size(), 0.0f);
    for (std::size_t k = 0; k < lights.size(); ++k) {
        float* irradiance = data.irradiance.data() + k * v;
        for (std::size_t t = 0; t < v; ++t) irradiance[t] = static_cast<float>(irradianceFrom(triangles[t], lights[k]));
        for (std::size_t m = 0; m < materials.size(); ++m) {
            double running = 0.0;
            float last = 0.0f;
            const std::size_t first = static_cast<std::size_t>(materials[m].firstTriangle);
            for (std::size_t t = first; t < first + static_cast<std::size_t>(materials[m].triangleCount); ++t) {
                // The sum uses the irradiance as already rounded to float, so it can be recomputed
                // from the stored array, but it adds up in double so that small triangles are not
                // lost against a large total. Irradiances 0.25 and 0.5 on areas 2 and 4 give the
                // weights 0.5 and 2.5.
                running += static_cast<double>(irradiance[t]) * triangles[t].area;
                last = static_cast<float>(running);
                data.weights[k * v + t] = last;
            }
            // Taken from the same rounded value as the last weight, so the two match bit for bit;
            // a material without triangles gets 0.
            data.sums[k * materials.size() + m] = last;
        }
    }
    return data;
}

std::vector<std::uint32_t> floatWords(const std::vector<float>& values)
{
    std::vector<std::uint32_t> words(values.size());
    // The copy is skipped for an empty vector, whose data pointer may be null.
    if (!values.empty()) std::memcpy(words.data(), values.data(), values.size() * sizeof(float));
    return words;
}

}  // namespace sss_reference
