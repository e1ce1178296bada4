#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Binary geometry files of the "meshes/" and "bezier_meshes/" folders: little-endian, no
// header. Mesh file: u32 vertices, u32 indices, the u16 triangle indices, per vertex
// positions, normals and tangents (3 floats each) and UV set 0 (2 floats), a u32 skin flag,
// then per vertex the bone influences (u32 count, count x {u32 name length, name, f32
// weight}) or UV set 1, then optional colours (3 floats per vertex). Bezier file: the two
// counts, the u16 control-point indices and the control-point positions.

namespace PXL {

class Actor;
class File;
class Mesh3;
class Mesh3Factory;

constexpr std::uint32_t kMaxMeshVertices = 65536;  // indices are 16 bits
constexpr std::uint32_t kMaxBoneInfluences = 4;
constexpr std::uint32_t kMaxBoneNameLength = 511;
// Joints a geometry can name: the bone-index stream holds one byte per influence.
constexpr std::uint32_t kMaxMeshJoints = 256;
constexpr int kBezierVerticesPerPrimitive = 16;

// Fills an empty geometry from an open mesh file. Every count is checked against the bytes
// present; a short or inconsistent file (an index past the vertices, more than 4
// influences, a bone name of 512 bytes or more, a skinned file without an actor to bind
// to) gives false with one "!!!error:" line, the geometry then being unusable. Bone names
// bind to the nodes of the actor's tree with that exact name (the root for a missing one,
// logged once per name); joints are listed in the tree's pre-order. Versions below 8 read
// the "<name>_color" companion; 3 and 4 reorder for the vertex cache; 6 to 9 copy list 0
// to list 1, the others load or build the level of detail.
bool ReadMesh(Mesh3& geometry, Actor* actor, File& file, int sceneVersion);
// Positions and list 0 (copied to list 1), 16 vertices per primitive; false as above.
bool ReadBezierMesh(Mesh3& geometry, File& file);

// Writers of the same layouts. A skinned geometry (bone-index bytes present) writes, per
// vertex, the influences up to its last non-zero weight, named by its joints' names;
// otherwise UV set 1 (zeros when absent). Colours follow when the colour stream is full.
// False when the geometry does not fit the format.
bool WriteMesh(const Mesh3& geometry, File& file);
bool WriteBezierMesh(const Mesh3& geometry, File& file);

// The geometry of "bezier_meshes/" or "meshes/" + name from the shared list: an entry of
// that name gains an instance, else the file is read into a new geometry made by the
// factory and appended (the list owns it). Null when the name would leave the data folder,
// the file is missing (logged when report is set) or unreadable (logged).
Mesh3* FindOrLoadMesh3(std::vector<Mesh3*>& geometries, Mesh3Factory& factory, const std::string& name, Actor* actor,
                       bool bezier, bool report, int sceneVersion);

}  // namespace PXL
