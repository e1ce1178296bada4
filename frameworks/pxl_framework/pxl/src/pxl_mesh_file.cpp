/*
 * Reads and writes binary mesh files and keeps a list of loaded meshes so that a path is loaded
 * once. FindOrLoadMesh3 checks the name, searches the list, opens the file, and hands it to
 * ReadMesh or ReadBezierMesh. Reads go through a BoundedReader, and counts are checked against the
 * bytes left before vectors are sized by them. Skinned meshes also need the actor's node tree,
 * because the file names bones by string. The writers emit the same field order the readers
 * expect, so a change to one needs the same change in the other.
 */
#include "pxl/pxl_mesh_file.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "pxl/pxl_actor.h"
#include "pxl/pxl_io.h"
#include "pxl/pxl_mesh3.h"
#include "pxl/pxl_node.h"
#include "pxl/pxl_os.h"

namespace PXL {

namespace {

// Without g_os the message is dropped, so callers must rely on the return value, not on the log.
void LogError(const char* what, const std::string& name)
{
    if (g_os) g_os->Log("!!!error: %s: %s", what, name.c_str());
}

// Bulk reads that never pass the bytes the file holds.
class BoundedReader {
public:
    // The length is taken once, so bytes added to the file later are not seen. A negative length
    // counts as empty.
    explicit BoundedReader(File& file) : m_file(file), m_length(std::max(file.GetLength(), 0)) {}

    // Derived from the file's current position, so it stays right after each read. A negative
    // position counts as 0, and one past the end gives 0.
    std::size_t Remaining() { return static_cast<std::size_t>(std::max(m_length - std::max(m_file.Tell(), 0), 0)); }
    template <class T>
    bool Read(T* out, std::size_t count)
    {
        // An empty vector may have a null data pointer, so nothing is passed on to the file in
        // that case.
        if (count == 0) return true;
        // Dividing instead of multiplying keeps a huge count from overflowing. With 10 bytes left
        // and 4-byte elements, 2 fit and 3 are refused before any byte is read.
        if (count > Remaining() / sizeof(T)) return false;
        return m_file.Read(out, sizeof(T), count) == count;
    }
    bool ReadU32(std::uint32_t& out) { return Read(&out, 1); }

private:
    File& m_file;
    int m_length;
};

bool IndicesBelow(const std::vector<std::uint16_t>& list, std::size_t vertices)
{
    return std::all_of(list.begin(), list.end(), [vertices](std::uint16_t i) { return i < vertices; });
}

// Counts of a geometry file; false (logged) when they cannot describe a valid file of the
// bytes that follow.
bool ReadCounts(BoundedReader& in, const std::string& name, std::uint32_t& vertices, std::uint32_t& indices,
                std::size_t bytesPerVertex, std::size_t extraBytes)
{
    if (!in.ReadU32(vertices) || !in.ReadU32(indices)) {
        LogError("mesh file too short for its counts", name);
        return false;
    }
    if (vertices > kMaxMeshVertices) {
        LogError("mesh file has more vertices than 16-bit indices can name", name);
        return false;
    }
    // Both counts are widened before multiplying, so 32-bit values can't wrap on a 64-bit build.
    // For ReadMesh, 3 vertices and 3 indices need 6 + 3 * 44 + 4 = 142 bytes. Passing this test is
    // what allows the caller to resize its vectors to the counts.
    if (std::size_t{indices} * 2 + std::size_t{vertices} * bytesPerVertex + extraBytes > in.Remaining()) {
        LogError("mesh file shorter than its counts", name);
        return false;
    }
    return true;
}

// Takes vertex colours from a separate file named after the mesh with "_color" added. Colours are
// optional: if that file is missing or short, the mesh simply stays without them and loading goes
// on.
void ReadColorCompanion(Mesh3& geometry)
{
    const std::string name = geometry.m_name + "_color";
    AssetFile file(name, true);
    if (!file.Opened()) return;
    BoundedReader in(file);
    std::vector<Vector3D>& colors = geometry.m_vertex_attribs3[Mesh3::COLOR];
    colors.resize(geometry.GetVertexCount());
    if (!in.Read(colors.data(), colors.size())) {
        LogError("colour file shorter than the mesh", name);
        colors.clear();
    }
}

// Per vertex the bone nodes of its 4 slots (null where it has no influence).
using BoneSlots = std::vector<Node*>;

// Reads for each vertex a count, then that many records of name length, name and weight. Nodes are
// kept as pointers here because joint numbers can't be given out until the set of used bones is
// known; BindJoints does that. False leaves the streams partly filled.
bool ReadInfluences(Mesh3& geometry, Actor& actor, BoundedReader& in, BoneSlots& slots, std::set<std::string>& missing)
{
    const std::size_t vertices = geometry.GetVertexCount();
    slots.assign(4 * vertices, nullptr);
    geometry.m_vertex_attribs4.assign(vertices, Vector4D(0, 0, 0, 0));
    char name[kMaxBoneNameLength + 1];
    for (std::size_t i = 0; i < vertices; ++i) {
        std::uint32_t count = 0;
        if (!in.ReadU32(count)) return false;
        // Each vertex has 4 slots in the flat slots array, so a larger count would write into the
        // next vertex's slots.
        if (count > kMaxBoneInfluences) {
            LogError("mesh file vertex has more than 4 bone influences", geometry.m_name);
            return false;
        }
        for (std::uint32_t j = 0; j < count; ++j) {
            std::uint32_t length = 0;
            if (!in.ReadU32(length)) return false;
            if (length > kMaxBoneNameLength) {
                LogError("mesh file bone name longer than 511 bytes", geometry.m_name);
                return false;
            }
            // Clearing the whole buffer for each name leaves a zero after its last byte, since the
            // buffer is one longer than the longest name. Without it, a short name would keep the
            // tail of the longer one before it.
            std::memset(name, 0, sizeof name);
            float weight = 0;
            if (!in.Read(name, length) || !in.Read(&weight, 1)) return false;
            const std::string bone(name);
            Node* node = actor.m_root->FindNode(bone);
            if (!node) {
                // An unknown bone doesn't fail the load: its weight goes to the actor's root, and
                // the set makes the name appear once in the log however many vertices use it.
                missing.insert(bone);
                node = actor.m_root.get();
            }
            // Slot j of vertex i is at 4 * i + j, so vertex 5, slot 2 is entry 22. BindJoints and
            // WriteInfluences use the same layout.
            slots[4 * i + j] = node;
            geometry.m_vertex_attribs4[i].data()[j] = weight;
        }
    }
    return true;
}

// m_joints (the used bones in the tree's pre-order) and the bone-index bytes.
bool BindJoints(Mesh3& geometry, Actor& actor, const BoneSlots& slots, const std::set<std::string>& missing)
{
    std::vector<Node*> tree;
    Node::CollectNodes(tree, actor.m_root.get());
    const std::set<Node*> used(slots.begin(), slots.end());
    geometry.m_joints.clear();
    for (Node* node : tree)
        if (used.count(node)) geometry.m_joints.push_back(node);
    // Only a message: the mesh is still bound with more joints than g_max_bones.
    if (g_os && geometry.m_joints.size() > g_max_bones)
        g_os->Log("Error! To many bones (%d) in %s", static_cast<int>(geometry.m_joints.size()), geometry.m_name.c_str());
    for (const std::string& bone : missing)
        if (g_os)
            g_os->Log("Error! Can not find bone: %s for actor: %s mesh: %s", bone.c_str(), actor.m_name.c_str(),
                      geometry.m_name.c_str());
    // Must come before the numbering below, which stores joint numbers in a single byte.
    if (geometry.m_joints.size() > kMaxMeshJoints) {
        LogError("mesh file binds more joints than bone indices can name", geometry.m_name);
        return false;
    }
    std::map<Node*, std::uint8_t> position;
    for (std::size_t k = 0; k < geometry.m_joints.size(); ++k)
        position[geometry.m_joints[k]] = static_cast<std::uint8_t>(k);
    geometry.m_vertex_matrix_indices.resize(slots.size());
    // Empty slots get joint 0, which does no harm because their weight was set to 0. Every other
    // slot has an entry in position, as its node was found in the same tree.
    for (std::size_t k = 0; k < slots.size(); ++k)
        geometry.m_vertex_matrix_indices[k] = slots[k] ? position[slots[k]] : 0;
    // Called last, once the joints and index bytes are complete.
    geometry.InitBoneMatrixBuffers();
    return true;
}

// A root is required because bones are looked up from it and unknown ones fall back to it.
bool ReadSkin(Mesh3& geometry, Actor* actor, BoundedReader& in)
{
    if (!actor || !actor->m_root) {
        LogError("skinned mesh file outside an actor with a root", geometry.m_name);
        return false;
    }
    BoneSlots slots;
    std::set<std::string> missing;
    if (!ReadInfluences(geometry, *actor, in, slots, missing)) {
        LogError("mesh file bone influences cut short or invalid", geometry.m_name);
        return false;
    }
    return BindJoints(geometry, *actor, slots, missing);
}

// Fills index list 1 after list 0 is final. For versions 3 and 4 the triangles are optimized
// first, so that LoadLOD works from the optimized order. Versions 6 to 9 use a plain copy of list
// 0.
void FinishLists(Mesh3& geometry, int sceneVersion)
{
    if (sceneVersion == 3 || sceneVersion == 4) geometry.OptimizeVertexCache();
    if (sceneVersion >= 6 && sceneVersion <= 9)
        geometry.m_vertex_indices[1] = geometry.m_vertex_indices[0];
    else
        geometry.LoadLOD(100.0f);
}

template <class T>
bool WriteAll(File& file, const std::vector<T>& data)
{
    return data.empty() || file.Write(data.data(), sizeof(T), data.size()) == data.size();
}

bool WriteU32(File& file, std::uint32_t value) { return file.Write(&value, sizeof value, 1) == 1; }

// Reverses ReadInfluences, looking up each joint's name again. The sizes of both skin streams are
// checked before the loop indexes them. An invalid joint or an overlong name returns false after
// earlier vertices were already written.
bool WriteInfluences(const Mesh3& geometry, File& file)
{
    const std::size_t vertices = geometry.GetVertexCount();
    if (geometry.m_vertex_attribs4.size() != vertices || geometry.m_vertex_matrix_indices.size() != 4 * vertices)
        return false;
    for (std::size_t i = 0; i < vertices; ++i) {
        const float* weights = geometry.m_vertex_attribs4[i].data();
        // Only zeros at the end are dropped, so the remaining weights keep their slots: (0.7, 0.3,
        // 0, 0) writes 2 influences, and (0.5, 0, 0.5, 0) writes 3.
        std::uint32_t count = kMaxBoneInfluences;
        while (count > 0 && weights[count - 1] == 0) --count;
        if (!WriteU32(file, count)) return false;
        for (std::uint32_t j = 0; j < count; ++j) {
            const std::size_t joint = geometry.m_vertex_matrix_indices[4 * i + j];
            if (joint >= geometry.m_joints.size() || !geometry.m_joints[joint]) return false;
            const std::string& name = geometry.m_joints[joint]->m_name;
            if (name.size() > kMaxBoneNameLength) return false;
            if (!WriteU32(file, static_cast<std::uint32_t>(name.size())) ||
                file.Write(name.data(), 1, name.size()) != name.size() || file.Write(&weights[j], 4, 1) != 1)
                return false;
        }
    }
    return true;
}

}  // namespace

// The file holds the counts, indices, positions, normals, tangents, UV0 and a skin flag, then
// either bone influences or UV1, then optional colours. On false the geometry is left half filled
// and should be discarded, as FindOrLoadMesh3 does.
bool ReadMesh(Mesh3& geometry, Actor* actor, File& file, int sceneVersion)
{
    BoundedReader in(file);
    std::uint32_t vertices = 0, indices = 0;
    // 44 bytes per vertex: three 12-byte vectors and one 8-byte UV pair. The extra 4 are the skin
    // flag. UV1, influences and colours aren't counted, because which of them follow is known only
    // after the flag.
    if (!ReadCounts(in, geometry.m_name, vertices, indices, 3 * 12 + 8, 4)) return false;
    std::vector<std::uint16_t>& list = geometry.m_vertex_indices[0];
    list.resize(indices);
    for (int s : {Mesh3::POSITION, Mesh3::NORMAL, Mesh3::TANGENT}) geometry.m_vertex_attribs3[s].resize(vertices);
    geometry.m_vertex_attribs2[Mesh3::UV0].resize(vertices);
    geometry.m_vertex_attribs2[Mesh3::UV1].resize(vertices);
    bool read = in.Read(list.data(), indices);
    for (int s : {Mesh3::POSITION, Mesh3::NORMAL, Mesh3::TANGENT})
        read = read && in.Read(geometry.m_vertex_attribs3[s].data(), vertices);
    read = read && in.Read(geometry.m_vertex_attribs2[Mesh3::UV0].data(), vertices);
    std::uint32_t skinned = 0;
    read = read && in.ReadU32(skinned);
    if (!read) {
        LogError("mesh file cut short", geometry.m_name);
        return false;
    }
    // Checked here once, so later users of list 0 can index the streams directly.
    if (!IndicesBelow(list, vertices)) {
        LogError("mesh file index past its vertices", geometry.m_name);
        return false;
    }
    if (sceneVersion < 8) ReadColorCompanion(geometry);
    if (skinned != 0) {
        // Bone influences take the place of the second UV set in the file, so a skinned mesh ends
        // up without one.
        geometry.m_vertex_attribs2[Mesh3::UV1].clear();
        if (!ReadSkin(geometry, actor, in)) return false;
    } else if (!in.Read(geometry.m_vertex_attribs2[Mesh3::UV1].data(), vertices)) {
        LogError("mesh file too short for its second UV set", geometry.m_name);
        return false;
    }
    // There is no flag for colours: any bytes left over are taken as a full colour stream,
    // replacing colours from the companion file. Fewer than 12 bytes per vertex fail the load.
    if (in.Remaining() > 0) {
        std::vector<Vector3D>& colors = geometry.m_vertex_attribs3[Mesh3::COLOR];
        colors.resize(vertices);
        if (!in.Read(colors.data(), vertices)) {
            LogError("mesh file colours cut short", geometry.m_name);
            return false;
        }
    }
    FinishLists(geometry, sceneVersion);
    return true;
}

// Needs only control points and indices, so the minimum is 12 bytes per vertex and nothing extra.
// Both index lists get the same content, as patches have no reduced version here.
bool ReadBezierMesh(Mesh3& geometry, File& file)
{
    BoundedReader in(file);
    std::uint32_t vertices = 0, indices = 0;
    if (!ReadCounts(in, geometry.m_name, vertices, indices, 12, 0)) return false;
    std::vector<std::uint16_t>& list = geometry.m_vertex_indices[0];
    std::vector<Vector3D>& positions = geometry.m_vertex_attribs3[Mesh3::POSITION];
    list.resize(indices);
    positions.resize(vertices);
    if (!in.Read(list.data(), indices) || !in.Read(positions.data(), vertices)) return false;
    if (!IndicesBelow(list, vertices)) {
        LogError("bezier mesh file index past its control points", geometry.m_name);
        return false;
    }
    geometry.m_vertex_indices[1] = list;
    geometry.m_vertices_per_primitive = kBezierVerticesPerPrimitive;
    return true;
}

// The sizes are checked before the first write, so a mesh with missing streams returns false
// without output. Later failures can leave a partly written file.
bool WriteMesh(const Mesh3& geometry, File& file)
{
    const std::size_t vertices = geometry.GetVertexCount();
    const std::vector<std::uint16_t>& list = geometry.m_vertex_indices[0];
    if (vertices > kMaxMeshVertices || !IndicesBelow(list, vertices)) return false;
    for (int s : {Mesh3::NORMAL, Mesh3::TANGENT})
        if (geometry.m_vertex_attribs3[s].size() != vertices) return false;
    if (geometry.m_vertex_attribs2[Mesh3::UV0].size() != vertices) return false;
    // The index bytes, not the joints, decide whether the mesh is written as skinned.
    const bool skinned = !geometry.m_vertex_matrix_indices.empty();
    bool written = WriteU32(file, static_cast<std::uint32_t>(vertices)) &&
                   WriteU32(file, static_cast<std::uint32_t>(list.size())) && WriteAll(file, list);
    for (int s : {Mesh3::POSITION, Mesh3::NORMAL, Mesh3::TANGENT})
        written = written && WriteAll(file, geometry.m_vertex_attribs3[s]);
    written = written && WriteAll(file, geometry.m_vertex_attribs2[Mesh3::UV0]) && WriteU32(file, skinned ? 1 : 0);
    if (skinned) {
        written = written && WriteInfluences(geometry, file);
    } else {
        std::vector<Vector2D> uv1 = geometry.m_vertex_attribs2[Mesh3::UV1];
        // ReadMesh demands UV1 for every vertex of an unskinned mesh, so a missing or short set is
        // brought to full length in a copy; the mesh itself stays unchanged.
        uv1.resize(vertices);
        written = written && WriteAll(file, uv1);
    }
    const std::vector<Vector3D>& colors = geometry.m_vertex_attribs3[Mesh3::COLOR];
    // Colours go last because the reader recognizes them only by the bytes remaining. A stream of
    // the wrong length is left out.
    if (colors.size() == vertices) written = written && WriteAll(file, colors);
    return written;
}

bool WriteBezierMesh(const Mesh3& geometry, File& file)
{
    const std::vector<Vector3D>& positions = geometry.m_vertex_attribs3[Mesh3::POSITION];
    const std::vector<std::uint16_t>& list = geometry.m_vertex_indices[0];
    if (positions.size() > kMaxMeshVertices || !IndicesBelow(list, positions.size())) return false;
    return WriteU32(file, static_cast<std::uint32_t>(positions.size())) &&
           WriteU32(file, static_cast<std::uint32_t>(list.size())) && WriteAll(file, list) && WriteAll(file, positions);
}

// Returns null on failure and leaves the list as it was. A hit raises the instance count, so the
// caller holds one more use of a shared mesh. With report false, a bad name or a missing file
// stays silent, but a file that exists and can't be read is still logged.
Mesh3* FindOrLoadMesh3(std::vector<Mesh3*>& geometries, Mesh3Factory& factory, const std::string& name, Actor* actor,
                       bool bezier, bool report, int sceneVersion)
{
    // The folder is part of the stored name, so a bezier mesh and a normal mesh of the same name
    // remain separate entries.
    const std::string path = (bezier ? "bezier_meshes/" : "meshes/") + name;
    if (name.empty() || name.back() == '/' || !IsContainedRelativePath(path)) {
        if (report) LogError("mesh name empty or leaving the data folder", path);
        return nullptr;
    }
    for (Mesh3* geometry : geometries) {
        if (geometry && geometry->m_name == path) {
            ++geometry->m_instance_count;
            return geometry;
        }
    }
    std::unique_ptr<AssetFile> opened;
    try {
        opened = std::make_unique<AssetFile>(path, true);
    } catch (const IOException& e) {
        LogError(e.what(), path);  // a folder or a file too large to hold
        return nullptr;
    }
    AssetFile& file = *opened;
    if (!file.Opened()) {
        if (report && g_os) g_os->Log("!!!error: mesh not found for %s\n", path.c_str());
        return nullptr;
    }
    std::unique_ptr<Mesh3> geometry = factory.Create(path.c_str());
    if (!geometry) {
        LogError("geometry factory made no geometry", path);
        return nullptr;
    }
    // The unique_ptr still owns the geometry here, so a failed read destroys it and nothing half
    // loaded reaches the list.
    const bool read = bezier ? ReadBezierMesh(*geometry, file) : ReadMesh(*geometry, actor, file, sceneVersion);
    if (!read) {
        LogError("mesh file unreadable", path);
        return nullptr;
    }
    geometries.push_back(geometry.release());
    return geometries.back();
}

}  // namespace PXL
