/*
 * Loads the two control meshes, their textures and the sky dome, and moves the mesh tables to and
 * from cache files. Load comes first, since it sets the paths and sizes the per-mesh arrays. The
 * tables are then filled either from the cache or by unpacking the mesh files. A cache is accepted
 * only if the arrays it shares with its control mesh still match.
 */
#include "subdiv/cc_subdiv_scene.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "qb/image_files.h"
#include "qb/resources.h"

const char* const CCSubdivScene::kFolder = "media/20/subdiv/";

namespace {

const char* const kMeshNames[CCSubdivScene::kMeshCount] = {"snake", "trunk"};
const char* const kMeshFiles[CCSubdivScene::kMeshCount] = {"meshes/snake_meshShape.sub", "meshes/trunkShape.sub"};

std::string joined(const std::string& base, const std::string& rest)
{
    if (base.empty() || base.back() == '/') return base + rest;
    return base + "/" + rest;
}

template <class T>
void checkBelow(const SubDivMesh& m, const std::vector<T>& values, std::size_t step, std::size_t at, std::int32_t limit,
                const std::string& what, subdiv::ByteReader& in)
{
    (void)m;
    // Step and start pick one field out of interleaved data: step 4 from 1 tests entries 1, 5, 9
    // and so on.
    for (std::size_t i = at; i < values.size(); i += step)
        if (static_cast<std::int64_t>(values[i]) >= limit)
            in.fail(what + " " + std::to_string(values[i]) + " at " + std::to_string(i) + " is not below " +
                    std::to_string(limit));
}

// A texture slot with the file suffix to load and, for single-channel slots, the suffix of the
// picture its grey version can be made from.
struct Slot {
    int slot;
    const char* suffix;
    const char* graySource;  // null: required as it is
};
const Slot kSlots[] = {{SubDivMesh::Albedo, "_albedo_rgb888.png", nullptr},
                       {SubDivMesh::NormalMap, "_normal_rgb888.png", nullptr},
                       {SubDivMesh::Displacement, "_disp_gray.png", "_disp"},
                       {SubDivMesh::Specular, "_specular_gray.png", "_specular"},
                       {SubDivMesh::AmbientOcclusion, "_ao_gray.png", "_ao"},
                       {SubDivMesh::Gloss, "_gloss_gray.png", "_gloss"}};

}  // namespace

// Reads the arrays in file order and then checks them; unpack does no range tests of its own and
// relies on these.
void SubDivMesh::readSub(const std::string& path)
{
    const std::vector<std::uint8_t> bytes = subdiv::loadWholeFile(path);
    subdiv::ByteReader in(bytes.data(), bytes.size(), path);
    std::int32_t c[10];
    // The counts are for positions, corner index entries, normals, tangents and unpacked vertices,
    // in that order.
    for (int i = 0; i < 5; ++i) c[i] = in.count();
    in.array(cornerIndices, c[1]);
    // These counts are multiplied by up to 3 below, and the limit keeps the product within 32
    // bits. The corner count is used as it is.
    for (int i : {0, 2, 3, 4})
        if (c[i] > 0x7fffffff / 3) in.fail("count " + std::to_string(c[i]) + " beyond any file");
    in.array(positions, c[0] * 3);
    in.array(normals, c[2] * 3);
    in.array(tangents, c[3] * 3);
    in.array(texCoords, c[4] * 2);
    for (int i = 5; i < 10; ++i) c[i] = in.count();
    in.array(faceValences, c[6]);
    in.array(faceOffsets, c[5]);
    in.array(faceVertexIndices, c[7]);
    std::copy(c, c + 10, counts);

    // A corner is four numbers: position, normal, tangent and the unpacked vertex that joins them.
    if (c[1] % 4 != 0) in.fail("corner indices do not come in fours");
    checkBelow(*this, cornerIndices, 4, 0, c[0], "position index", in);
    checkBelow(*this, cornerIndices, 4, 1, c[2], "normal index", in);
    checkBelow(*this, cornerIndices, 4, 2, c[3], "tangent index", in);
    checkBelow(*this, cornerIndices, 4, 3, c[4], "vertex index", in);
    checkBelow(*this, faceVertexIndices, 1, 0, c[4], "face vertex index", in);
    if (c[5] != c[6]) in.fail("face offsets and valences differ in number");
    for (std::int32_t f = 0; f < c[5]; ++f)
        if (faceOffsets[f] < 0 || faceValences[f] < 3 ||
            static_cast<std::int64_t>(faceOffsets[f]) + faceValences[f] > c[7])
            in.fail("face " + std::to_string(f) + " lies outside the face vertex indices");
    // Unpack falls back on index 0 for a vertex that no corner names, so entry 0 must exist in
    // each array.
    if (c[4] > 0 && (c[0] == 0 || c[2] == 0 || c[3] == 0)) in.fail("vertices without positions, normals or tangents");
}

void SubDivMesh::loadTextures(const std::string& readBase, const std::string& folder, const std::string& name)
{
    for (const Slot& s : kSlots) {
        const std::string file = folder + name + s.suffix;
        if (!s.graySource) {
            textures_[s.slot] = qb::loadPNG(file, false);
            continue;
        }
        // The grey file is made on demand: if it can't be loaded, it is written from the source
        // picture and loaded again. A second failure goes to the caller.
        try {
            textures_[s.slot] = qb::loadPNG(file, false);
        } catch (const std::exception&) {
            makeGrayTexture(readBase, folder, name + s.graySource);
            textures_[s.slot] = qb::loadPNG(file, false);
        }
    }
}

// Corners name positions, normals and tangents separately; this gathers them into one row per
// vertex, which the face lists index. The offsets are copied unshifted, so the table must be empty
// on entry.
void SubDivMesh::unpack(CCIndexTable& t) const
{
    const std::size_t U = static_cast<std::size_t>(counts[4]);
    std::vector<std::int32_t> positionOf(U, 0), normalOf(U, 0), tangentOf(U, 0);
    for (std::size_t g = 0; g < cornerIndices.size() / 4; ++g) {
        const std::uint16_t u = cornerIndices[4 * g + 3];
        // 0 stands for not set yet. The first index other than 0 is kept, and a vertex whose
        // corners all say 0 ends up right as well.
        if (positionOf[u] == 0) positionOf[u] = cornerIndices[4 * g];
        if (normalOf[u] == 0) normalOf[u] = cornerIndices[4 * g + 1];
        if (tangentOf[u] == 0) tangentOf[u] = cornerIndices[4 * g + 2];
    }
    const auto at = [](const std::vector<float>& a, std::int32_t i) {
        // w starts at 0, and the table builder reads it as the crease value, so freshly unpacked
        // edges are smooth.
        return qb::math::Vector4(a[3 * i], a[3 * i + 1], a[3 * i + 2], 0.0f);
    };
    for (std::size_t u = 0; u < U; ++u) {
        t.position.push_back(at(positions, positionOf[u]));
        t.normal.push_back(at(normals, normalOf[u]));
        t.tangent.push_back(at(tangents, tangentOf[u]));
        t.texCoord.emplace_back(texCoords[2 * u], texCoords[2 * u + 1]);
    }
    t.faceOffset.insert(t.faceOffset.end(), faceOffsets.begin(), faceOffsets.end());
    t.faceValence.insert(t.faceValence.end(), faceValences.begin(), faceValences.end());
    t.faceVertex.insert(t.faceVertex.end(), faceVertexIndices.begin(), faceVertexIndices.end());
    for (std::size_t f = 0; f < t.faceValence.size(); ++f) {
        const std::int32_t s = t.faceOffset[f];
        // A quad a, b, c, d is cut along a-c into a, b, c and c, d, a.
        if (t.faceValence[f] == 4)
            for (int k : {0, 1, 2, 2, 3, 0}) t.triangleIndex.push_back(t.faceVertex[s + k]);
        else
            for (int k : {0, 1, 2}) t.triangleIndex.push_back(t.faceVertex[s + k]);
    }
}

void SubDivMesh::releaseTextures()
{
    for (qb::Image& image : textures_) image = qb::Image();
}

void makeGrayTexture(const std::string& readBase, const std::string& folder, const std::string& name)
{
    const qb::Image source = qb::loadPNG(folder + name + ".png", false);
    qb::Image gray(source.width(), source.height(), qb::Image::GREY8);
    const std::size_t pixels = static_cast<std::size_t>(source.width()) * static_cast<std::size_t>(source.height());
    // The first channel serves as grey: with 3 bytes per pixel, pixel 5 takes byte 15. The size
    // test before the loop keeps these reads within the source.
    const int step = qb::Image::bytesPerPixel(source.format());
    if (source.byteCount() < pixels * static_cast<std::size_t>(step) || step < 1)
        throw std::runtime_error("cannot make a grey texture of " + folder + name + ".png");
    for (std::size_t i = 0; i < pixels; ++i) gray.data()[i] = source.data()[static_cast<std::size_t>(step) * i];
    qb::savePNG(gray, joined(readBase, folder + name + "_gray.png"), false);
}

std::string CCSubdivScene::cachePath(int i) const
{
    return joined(writeBase_, std::string(kFolder) + "subdivMesh" + std::to_string(i) + ".dat");
}

std::string CCSubdivScene::meshPath(int i) const { return joined(readBase_, std::string(kFolder) + kMeshFiles[i]); }

void CCSubdivScene::load(const std::string& readPath, const std::string& writePath, int snakeLevel, int trunkLevel)
{
    readBase_ = readPath;
    writeBase_ = writePath;
    // New empty tables matter here, because unpacking appends. The control meshes get only
    // textures in this method; their geometry comes from loadControlMeshes.
    params_.assign(kMeshCount, CCSubdivParams{});
    controlMeshes_.assign(kMeshCount, SubDivMesh{});
    tables_.assign(kMeshCount, CCIndexTable{});
    const int levels[kMeshCount] = {snakeLevel, trunkLevel};
    for (int i = 0; i < kMeshCount; ++i) {
        controlMeshes_[i].loadTextures(readBase_, kFolder, kMeshNames[i]);
        params_[i].level = levels[i];
    }
    skydome_.readSub(joined(readBase_, std::string(kFolder) + "meshes/skydomeShape.sub"));
    skydomeTables_ = CCIndexTable{};
    skydome_.unpack(skydomeTables_);
    skydome_.setTexture(0, qb::loadPNG(std::string(kFolder) + "snake_env.png", false));
    skydome_.setTexture(1, qb::loadPNG(std::string(kFolder) + "iridescene.png", false));
}

// Works on the empty tables left by load or by a failed readTableCache, so it can serve as the
// fallback when the cache is no use.
void CCSubdivScene::loadControlMeshes()
{
    for (int i = 0; i < kMeshCount; ++i) {
        controlMeshes_[i].readSub(meshPath(i));
        controlMeshes_[i].unpack(tables_[i]);
    }
}

namespace {

// The arrays a cache file repeats from its control mesh, compared exactly.
bool matchesControlMesh(const CCIndexTable& cached, const CCIndexTable& unpacked)
{
    const auto samePoints = [](const std::vector<qb::math::Vector4>& a, const std::vector<qb::math::Vector4>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (!subdiv::samePoint(a[i], b[i])) return false;
        return true;
    };
    bool sameUv = cached.texCoord.size() == unpacked.texCoord.size();
    for (std::size_t i = 0; sameUv && i < cached.texCoord.size(); ++i)
        sameUv = cached.texCoord[i].x == unpacked.texCoord[i].x && cached.texCoord[i].y == unpacked.texCoord[i].y;
    return sameUv && cached.faceOffset == unpacked.faceOffset && cached.faceValence == unpacked.faceValence &&
           cached.faceVertex == unpacked.faceVertex && cached.triangleIndex == unpacked.triangleIndex &&
           samePoints(cached.position, unpacked.position) && samePoints(cached.normal, unpacked.normal) &&
           samePoints(cached.tangent, unpacked.tangent);
}

}  // namespace

// Either the tables of both meshes are accepted or they are all emptied and the error passed on,
// so a caller never sees a half-read set.
void CCSubdivScene::readTableCache()
{
    try {
        for (int i = 0; i < kMeshCount; ++i) {
            const std::string path = cachePath(i);
            const std::vector<std::uint8_t> bytes = subdiv::loadWholeFile(path);
            subdiv::ByteReader in(bytes.data(), bytes.size(), path);
            tables_[i].read(in);
            // The mesh file is unpacked again into temporaries, so a changed file shows up as a
            // stale cache.
            SubDivMesh control;
            control.readSub(meshPath(i));
            CCIndexTable unpacked;
            control.unpack(unpacked);
            if (!matchesControlMesh(tables_[i], unpacked))
                throw std::runtime_error("Stale table cache " + path + ": built from another control mesh");
            CCIndexTable& t = tables_[i];
            CCSubdivParams& p = params_[i];
            p.faceCount = std::int32_t(t.faceOffset.size());
            // Takes the last face to end the corner list: offset 20 and valence 4 give 24. The
            // empty case comes first because back() needs an element.
            p.cornerCount = t.faceOffset.empty() ? 0 : t.faceValence.back() + t.faceOffset.back();
            p.edgeCount = std::int32_t(t.edgeVertices.size());
            p.vertexCount = std::int32_t(t.position.size());
        }
    } catch (...) {
        for (CCIndexTable& t : tables_) t = CCIndexTable{};
        throw;
    }
}

void CCSubdivScene::writeTableCache() const
{
    for (int i = 0; i < kMeshCount; ++i) {
        const std::string path = cachePath(i);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The bytes are gathered in memory first, so an exception while writing the table leaves
        // the old file as it was.
        std::ostringstream bytes;
        tables_[i].write(bytes);
        const std::string data = bytes.str();
        qb::saveFile(data.data(), data.size(), path);
    }
}

void CCSubdivScene::releaseTextures()
{
    for (SubDivMesh& m : controlMeshes_) m.releaseTextures();
}
