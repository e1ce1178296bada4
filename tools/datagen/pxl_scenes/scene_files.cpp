/*
 * Turns generated shapes, motions and pictures into the files of a scene folder. Triangulate makes
 * a PXL mesh from quads; Key, AxisRotation and CameraOrientation supply the values of animation
 * tracks; PatternTexture and NormalTexture fill RGB buffers. A SceneFolder then writes the
 * results. Its constructor must run first, because it creates the folder and sets the write path
 * that Text, Mesh and Track rely on, while Material and Settings compose text and go through Text.
 */
#include "scene_files.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "pxl/pxl_image.h"
#include "pxl/pxl_io.h"
#include "pxl/pxl_mesh_file.h"

namespace pxlgen {

namespace {

void Check(bool ok, const std::string& what)
{
    if (!ok) throw std::runtime_error("cannot write " + what);
}

}  // namespace

// The arrays of q run in parallel: one UV per position and, when there are weights, one weight
// vector and four joint indices per vertex. Indices are stored in 16 bits, so the mesh may have at
// most 65536 vertices; as a soup, with six per quad, that is 10922 quads.
Geometry Triangulate(const QuadMesh& q, const std::string& name, const std::vector<std::string>& jointNames, bool soup)
{
    Geometry g;
    g.mesh = std::make_unique<PXL::Mesh3>(name);
    PXL::Mesh3& m = *g.mesh;
    const bool skinned = !q.weights.empty();
    std::vector<std::uint32_t> corners;
    // Each quad a, b, c, d becomes a, b, c and a, c, d, which keeps its winding. Fewer than four
    // indices left at the end are ignored.
    for (std::size_t f = 0; f + 3 < q.quads.size(); f += 4)
        corners.insert(corners.end(), {q.quads[f], q.quads[f + 1], q.quads[f + 2], q.quads[f], q.quads[f + 2], q.quads[f + 3]});
    const auto addVertex = [&](std::uint32_t v) {
        m.m_vertex_attribs3[PXL::Mesh3::POSITION].push_back(q.positions[v]);
        m.m_vertex_attribs2[PXL::Mesh3::UV0].push_back(q.uvs[v]);
        if (skinned) {
            m.m_vertex_attribs4.push_back(q.weights[v]);
            m.m_vertex_matrix_indices.insert(m.m_vertex_matrix_indices.end(), q.joints.begin() + 4 * v, q.joints.begin() + 4 * v + 4);
        }
    };
    // A soup gives every triangle corner a vertex of its own, so triangles share none. The index
    // is taken before the vertex is added, so the count at that moment is the new vertex's number.
    if (soup) {
        for (std::uint32_t v : corners) {
            m.m_vertex_indices[0].push_back(static_cast<std::uint16_t>(m.GetVertexCount()));
            addVertex(v);
        }
    } else {
        for (std::uint32_t v = 0; v < q.positions.size(); ++v) addVertex(v);
        for (std::uint32_t v : corners) m.m_vertex_indices[0].push_back(static_cast<std::uint16_t>(v));
    }
    m.CalculateNormals();
    for (PXL::Vector3D& n : m.m_vertex_attribs3[PXL::Mesh3::NORMAL]) n.normalize();
    m.CalculateTangents();
    for (PXL::Vector3D& t : m.m_vertex_attribs3[PXL::Mesh3::TANGENT]) t.normalize();
    // The mesh gets plain pointers while the Geometry owns the nodes, so the joints must outlive
    // any use of the mesh. Returning g moves the owners but not the nodes, and the pointers stay
    // good.
    for (const std::string& joint : jointNames) {
        g.joints.push_back(std::make_unique<PXL::Node>(joint, PXL::OBJECT_NODE, nullptr, nullptr));
        m.m_joints.push_back(g.joints.back().get());
    }
    return g;
}

// Nine significant digits are enough to read a 32-bit float back exactly. Each number has a space
// before it, so the result can follow a word directly.
std::string MatrixWords(const PXL::Matrix4x4& m)
{
    std::string words;
    char number[32];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(number, sizeof number, " %.9g", m[i]);
        words += number;
    }
    return words;
}

SceneFolder::SceneFolder(const std::string& folder) : m_folder(folder)
{
    std::filesystem::create_directories(folder);
    // The path is set on the File class, not on this object, so the SceneFolder made last decides
    // where relative names go.
    PXL::File::SetWritePath(folder);
}

void SceneFolder::Text(const std::string& relative, const std::string& text) const
{
    PXL::File file(relative, PXL::File::OPEN_WRITE, PXL::File::PATH_WRITE, false);
    Check(file.Write(text.data(), 1, text.size()) == text.size(), relative);
    file.Close();
}

void SceneFolder::Mesh(const std::string& name, const PXL::Mesh3& geometry) const
{
    PXL::File file("meshes/" + name, PXL::File::OPEN_WRITE, PXL::File::PATH_WRITE, false);
    Check(PXL::WriteMesh(geometry, file), "meshes/" + name);
    file.Close();
}

// The keys are taken by value because they are finalized in place before the tree is built over
// the whole list. The root is then dereferenced, so the keys must yield one.
void SceneFolder::Track(const std::string& name, std::vector<PXL::_key_data> keys) const
{
    PXL::FinalizeTrackKeys(keys);
    PXL::TrackTree root;
    PXL::BuildTrackTree(root, keys, 0, static_cast<int>(keys.size()));
    PXL::File file("animations/" + name, PXL::File::OPEN_WRITE, PXL::File::PATH_WRITE, false);
    PXL::WriteTrackNode(*root, file);
    file.Close();
}

void SceneFolder::Texture(const std::string& name, unsigned width, unsigned height, const std::vector<unsigned char>& rgb) const
{
    // This path is built from m_folder, since SavePng gets a plain path and not a PXL file. rgb
    // must hold three bytes per pixel, row after row.
    const std::string path = m_folder + "/images_888/" + name;
    std::filesystem::create_directories(m_folder + "/images_888");
    Check(PXL::Image::SavePng(path.c_str(), width, height, rgb.data(), 5 /* RGB888 */, false), path);
}

void SceneFolder::Material(const std::string& name, const std::string& colorTexture, const std::string& normalTexture) const
{
    std::string lines = "color " + colorTexture + " 1 1 1 1\n";
    // An empty normalTexture means a material without a normal map, and its line is left out.
    if (!normalTexture.empty()) lines += "normal " + normalTexture + " 1 1 1 1\n";
    Text("materials/" + name, lines);
    Text("materials/" + name + ".cfg", "material_type default\n");
}

// Keys are written in the order given, and a repeated key appears twice. Names and values go in as
// they are, so they must already be valid XML text.
void SceneFolder::Settings(const std::string& fileName, const std::vector<std::pair<std::string, std::string>>& keys) const
{
    std::string xml = "<?xml version=\"1.0\"?>\n<VRN_SCENE_SETTINGS>\n";
    for (const auto& [key, value] : keys) xml += "  <" + key + ">" + value + "</" + key + ">\n";
    Text(fileName, xml + "</VRN_SCENE_SETTINGS>\n");
}

std::vector<unsigned char> PatternTexture(unsigned width, unsigned height, unsigned seed)
{
    std::vector<unsigned char> rgb(3u * width * height);
    // The multipliers spread neighbouring seeds over the range 60 to 219: seed 1 gives 133, 211,
    // 97 and seed 2 gives 206, 202, 134.
    const unsigned char base[3] = {static_cast<unsigned char>(60 + (seed * 73) % 160),
                                   static_cast<unsigned char>(60 + (seed * 151) % 160),
                                   static_cast<unsigned char>(60 + (seed * 37) % 160)};
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            // Squares of 8 x 8 pixels, the top left one dark at 0.6 of the base colour. A ramp
            // from 0 to almost 40 is added down the image, so top and bottom can be told apart.
            const bool checker = ((x / 8) + (y / 8)) % 2 != 0;
            for (int c = 0; c < 3; ++c)
                rgb[3 * (y * width + x) + c] = static_cast<unsigned char>(base[c] * (checker ? 1.0f : 0.6f) + 40.0f * y / height);
        }
    return rgb;
}

std::vector<unsigned char> NormalTexture(unsigned width, unsigned height)
{
    std::vector<unsigned char> rgb(3u * width * height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            // A gentle ripple around the flat normal (0, 0, 1). Each component is then mapped from
            // -1..1 to 0..255 and cut off, not rounded: pixel (0, 0) becomes 127, 152, 252.
            PXL::Vector3D n(0.2f * std::sin(0.4f * x), 0.2f * std::cos(0.4f * y), 1);
            n.normalize();
            unsigned char* p = &rgb[3 * (y * width + x)];
            p[0] = static_cast<unsigned char>(127.5f + 127.5f * n.x);
            p[1] = static_cast<unsigned char>(127.5f + 127.5f * n.y);
            p[2] = static_cast<unsigned char>(127.5f + 127.5f * n.z);
        }
    return rgb;
}

// Sets only the start time, kind and start value; Track passes the list through FinalizeTrackKeys
// before building the tree.
PXL::_key_data Key(float time, int kind, const PXL::Vector4D& value)
{
    PXL::_key_data key;
    key.start_time = time;
    key.kind = kind;
    key.start_value = value;
    return key;
}

// The quaternion comes in x, y, z, w order. The axis must have unit length, or the result is no
// pure rotation. 90 degrees about y gives (0, 0.707, 0, 0.707).
PXL::Vector4D AxisRotation(const PXL::Vector3D& axis, float degrees)
{
    const float half = 0.5f * degrees * 3.14159265358979f / 180.0f;
    const float s = std::sin(half);
    return PXL::Vector4D(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

PXL::Vector4D CameraOrientation(const PXL::Vector3D& eye, const PXL::Vector3D& target)
{
    // rows of the view rotation: right, up, backward; the camera track's quaternion is the
    // one whose matrix has these rows (its frame's column 2 is then minus the direction)
    PXL::Vector3D back = eye - target;
    back.normalize();
    // The view must not be straight up or down, where this cross product vanishes. up needs no
    // normalizing, as back and right are perpendicular unit vectors.
    PXL::Vector3D right = PXL::Vector3D::cross(PXL::Vector3D(0, 1, 0), back);
    right.normalize();
    const PXL::Vector3D up = PXL::Vector3D::cross(back, right);
    const float R[3][3] = {{right.x, right.y, right.z}, {up.x, up.y, up.z}, {back.x, back.y, back.z}};
    PXL::Quaternion q;
    // Each branch solves for a component that is well away from zero and divides by it. From (0,
    // 0, -5) towards the origin the diagonal is -1, 1, -1 and the trace -1, so w is 0 and the y
    // branch is taken: s = 4 and y = 1.
    const float trace = R[0][0] + R[1][1] + R[2][2];
    if (trace > 0) {
        const float s = 0.5f / std::sqrt(trace + 1);
        q.set(0.25f / s, (R[2][1] - R[1][2]) * s, (R[0][2] - R[2][0]) * s, (R[1][0] - R[0][1]) * s);
    } else if (R[0][0] > R[1][1] && R[0][0] > R[2][2]) {
        const float s = 2 * std::sqrt(1 + R[0][0] - R[1][1] - R[2][2]);
        q.set((R[2][1] - R[1][2]) / s, 0.25f * s, (R[0][1] + R[1][0]) / s, (R[0][2] + R[2][0]) / s);
    } else if (R[1][1] > R[2][2]) {
        const float s = 2 * std::sqrt(1 + R[1][1] - R[0][0] - R[2][2]);
        q.set((R[0][2] - R[2][0]) / s, (R[0][1] + R[1][0]) / s, 0.25f * s, (R[1][2] + R[2][1]) / s);
    } else {
        const float s = 2 * std::sqrt(1 + R[2][2] - R[0][0] - R[1][1]);
        q.set((R[1][0] - R[0][1]) / s, (R[0][2] + R[2][0]) / s, (R[1][2] + R[2][1]) / s, 0.25f * s);
    }
    // the framework's own reading of the quaternion must give the frame asked for: the
    // rotation or its inverse, whichever the reading takes
    for (const PXL::Quaternion& candidate : {q, PXL::Quaternion(q.w, -q.x, -q.y, -q.z)}) {
        PXL::Matrix4x4 M;
        candidate.ToMatrix(M);
        // Comparing back and up is enough, since they fix right. A NaN fails the test below as
        // well, so a degenerate view that yields one ends in the throw instead of in a track.
        const float error = std::fabs(M[8] - back.x) + std::fabs(M[9] - back.y) + std::fabs(M[10] - back.z) +
                            std::fabs(M[4] - up.x) + std::fabs(M[5] - up.y) + std::fabs(M[6] - up.z);
        if (error < 1e-4f) return PXL::Vector4D(candidate.x, candidate.y, candidate.z, candidate.w);
    }
    throw std::runtime_error("camera orientation does not give the asked frame");
}

}  // namespace pxlgen
