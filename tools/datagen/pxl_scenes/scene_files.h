#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pxl/pxl_mesh3.h"
#include "pxl/pxl_node.h"
#include "pxl/pxl_track.h"
#include "shapes.h"

// Writers of a scene folder in the layouts the framework's readers take: the settings
// file, the text lists, binary meshes (PXL::WriteMesh), tracks (PXL::WriteTrackNode),
// material files and 8-bit RGB textures (PXL::Image::SavePng) in "images_888/".

namespace pxlgen {

// A triangulated geometry with normals and tangents; skinned when the quads carry
// weights (its joints are named nodes owned by the geometry's holder).
struct Geometry {
    std::unique_ptr<PXL::Mesh3> mesh;
    std::vector<std::unique_ptr<PXL::Node>> joints;
};
// soup: every triangle gets its own three vertices (vertex count = index count).
Geometry Triangulate(const QuadMesh& quads, const std::string& name, const std::vector<std::string>& jointNames,
                     bool soup = false);

// One line of rooms.txt or a node line of actors.txt: 16 floats of each matrix.
std::string MatrixWords(const PXL::Matrix4x4& m);

class SceneFolder {
public:
    // Writes below folder (created); every write failure throws std::runtime_error.
    explicit SceneFolder(const std::string& folder);

    void Text(const std::string& relative, const std::string& text) const;
    void Mesh(const std::string& name, const PXL::Mesh3& geometry) const;  // "meshes/" + name
    // Keys in time order (seconds); finalized (the last a step key) and written as a tree.
    void Track(const std::string& name, std::vector<PXL::_key_data> keys) const;  // "animations/" + name
    // width x height RGB888 as "images_888/" + name.
    void Texture(const std::string& name, unsigned width, unsigned height, const std::vector<unsigned char>& rgb) const;
    // "materials/<name>" with a colour (and optionally normal) texture line and its .cfg of
    // type "default".
    void Material(const std::string& name, const std::string& colorTexture, const std::string& normalTexture = "") const;
    // The settings file: VRN_SCENE_SETTINGS with one element per key.
    void Settings(const std::string& fileName, const std::vector<std::pair<std::string, std::string>>& keys) const;

    const std::string& Path() const { return m_folder; }

private:
    std::string m_folder;
};

// A deterministic RGB pattern (checker and gradient of the seed's colours).
std::vector<unsigned char> PatternTexture(unsigned width, unsigned height, unsigned seed);
// A flat normal map pointing along +z with a gentle bump pattern.
std::vector<unsigned char> NormalTexture(unsigned width, unsigned height);

PXL::_key_data Key(float time, int kind, const PXL::Vector4D& value);
// The quaternion (x, y, z, w) of a camera at eye looking at target with up +y, in the
// convention the scene's camera tracks use.
PXL::Vector4D CameraOrientation(const PXL::Vector3D& eye, const PXL::Vector3D& target);
// The quaternion of a rotation by angle degrees about a unit axis.
PXL::Vector4D AxisRotation(const PXL::Vector3D& axis, float degrees);

}  // namespace pxlgen
