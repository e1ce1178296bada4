#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "qb/image.h"
#include "subdiv/cc_index_table.h"

// One control mesh as its ".sub" file holds it, with its six textures.
class SubDivMesh {
public:
    enum TextureSlot { Albedo = 0, NormalMap = 1, Displacement = 2, Specular = 3, Gloss = 4, AmbientOcclusion = 5 };

    // Reads the ".sub" layout (five counts, corners, positions, normals, tangents, texture
    // coordinates, five counts, valences, offsets, face vertices). Every count is checked
    // against the file size and every index against the array it names: a short file or an
    // index out of range throws std::runtime_error "<path>: ..."; a missing file "Could not
    // load <path>".
    void readSub(const std::string& path);
    // The six textures, folder + name + suffix below the resources' read path; a missing
    // grey texture is made from its colour source (makeGrayTexture).
    void loadTextures(const std::string& readBase, const std::string& folder, const std::string& name);
    // One vertex per texture coordinate, with the first non-zero position, normal and tangent
    // index its corners carry; faces and the control triangle list. Appends to the table.
    void unpack(CCIndexTable& target) const;
    void releaseTextures();

    const qb::Image& texture(int slot) const { return textures_[slot]; }
    void setTexture(int slot, qb::Image image) { textures_[slot] = std::move(image); }

    std::int32_t counts[10] = {};  // positions, corners, normals, tangents, texture coordinates,
                                   // face offsets, face valences, face vertices, two more
    std::vector<std::uint16_t> cornerIndices;  // position, normal, tangent, unpacked vertex per corner
    std::vector<float> positions;              // 3 per position
    std::vector<float> normals;                // 3 per normal
    std::vector<float> tangents;               // 3 per tangent
    std::vector<float> texCoords;              // 2 per texture coordinate
    std::vector<std::uint16_t> faceVertexIndices;
    std::vector<std::int32_t> faceValences;
    std::vector<std::int32_t> faceOffsets;

private:
    std::array<qb::Image, 6> textures_;
};

// The grey image of the first channel of folder + name + ".png" (RGB), written as
// readBase + folder + name + "_gray.png" next to its source.
void makeGrayTexture(const std::string& readBase, const std::string& folder, const std::string& name);

// The mesh set of the subdivision test: the snake (mesh 0) and the trunk (mesh 1) with their
// textures, tables and counts, and the skydome. Table cache files live below the write path.
class CCSubdivScene {
public:
    static constexpr int kMeshCount = 2;

    // Textures of both meshes, their levels, the skydome and its two textures.
    void load(const std::string& readPath, const std::string& writePath, int snakeLevel, int trunkLevel);
    // The two folders alone (load sets them too).
    void setPaths(const std::string& readPath, const std::string& writePath)
    {
        readBase_ = readPath;
        writeBase_ = writePath;
    }
    // Both control meshes read and unpacked into their tables.
    void loadControlMeshes();
    // "subdivMesh<i>.dat" of every mesh from writeBase + folder, with the level-0 counts.
    // Throws std::runtime_error when a file is missing, malformed, or no longer matches its
    // control mesh (stale); every table is then emptied again, so the rebuild starts clean.
    void readTableCache();
    // Writes the cache file of every mesh (folders created); a file that cannot be written
    // throws std::runtime_error.
    void writeTableCache() const;
    void releaseTextures();

    int meshCount() const { return kMeshCount; }
    std::vector<CCSubdivParams>& params() { return params_; }
    CCIndexTable& meshTables(int i) { return tables_[i]; }
    std::vector<CCIndexTable>& meshTablesList() { return tables_; }
    SubDivMesh& controlMesh(int i) { return controlMeshes_[i]; }
    SubDivMesh& skydome() { return skydome_; }
    CCIndexTable& skydomeTables() { return skydomeTables_; }

    static const char* const kFolder;     // "media/20/subdiv/"
    std::string cachePath(int i) const;   // writeBase + folder + "subdivMesh" + i + ".dat"
    std::string meshPath(int i) const;    // readBase + folder + "meshes/<name>.sub"

private:
    std::vector<CCSubdivParams> params_ = std::vector<CCSubdivParams>(kMeshCount);
    std::string readBase_;
    std::string writeBase_;
    std::vector<SubDivMesh> controlMeshes_ = std::vector<SubDivMesh>(kMeshCount);
    std::vector<CCIndexTable> tables_ = std::vector<CCIndexTable>(kMeshCount);
    SubDivMesh skydome_;
    CCIndexTable skydomeTables_;
};
