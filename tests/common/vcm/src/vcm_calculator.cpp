/*
 * Prepares the host-side arrays of a renderer: sky, corner angles, textures, lights and materials.
 * Each group goes through guardGroup, which tries the cache files under the read path, then those
 * under the write path, and rebuilds and writes the group when neither fits. Geometry comes from
 * the scene loader, packed on first use and shared by the groups until released. loadResources
 * fixes the order: the scene box precedes the lights, whose defaults use its centre and radius,
 * and the textures precede the materials, whose references are checked against them.
 */
#include "vcm/vcm_calculator.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "lx/log.h"
#include "pxl/pxl_actor.h"
#include "pxl/pxl_material.h"
#include "pxl/pxl_mesh.h"
#include "pxl/pxl_room.h"
#include "qb/resources.h"
#include "qb/scene/scene_loader.h"
#include "vcm/rgbe_image.h"

namespace vcm {

namespace {

constexpr float kPi = 3.14159265358979f;
// Set 0 holds diffuse texels, set 1 normals and set 2 masks; the file lists below and the checks
// in loadMaterials rely on the same order.
constexpr int kPackedKind[kTextureSets] = {qb::cm::kPackedDiffuse, qb::cm::kPackedNormal, qb::cm::kPackedMask};
const char* const kSetFiles[kTextureSets] = {"clTextureSet1.dat", "clNormalmaps.dat", "clTextureSet2.dat"};
const char* const kOffsetFiles[kTextureSets] = {"clTexOffsetVec0.dat", "clTexOffsetVec1.dat", "clTexOffsetVec2.dat"};

[[noreturn]] void stale(const std::string& what) { throw std::runtime_error(what); }

// The whole file as elements; a size that is not a whole number of elements is refused.
template <class T>
void readCache(const std::string& folder, const char* name, std::vector<T>& array)
{
    const std::string path = folder + name;
    std::uint64_t size = 0;
    qb::InputStream stream = qb::loadFile(path, size);
    if (size % sizeof(T) != 0)
        stale(path + ": " + std::to_string(size) + " bytes are not a whole number of " + std::to_string(sizeof(T)) +
              "-byte elements");
    qb::readArray(std::move(stream), array, size);
}

// "" when the 1-D record at `at` holds n values, else what is wrong.
bool distribution1DHolds(const std::vector<float>& d, std::size_t at, std::int32_t n)
{
    // A record is the count, n values and n + 1 cumulative values, so 2n + 2 floats; n = 4 takes
    // 10. The size test comes first so that d[at] is read only when it exists.
    return at + 2 * std::size_t(n) + 2 <= d.size() && intOf(d[at]) == n;
}

// Raises the byte, scaled to 0..1, to the power 2.2 and cuts off the fraction: 128 gives 0.2195,
// then 55.98, stored as 55. 0 and 255 keep their values.
std::uint8_t gammaDecoded(std::uint32_t byte)
{
    const float v = std::pow(float(byte) / 255.0f, 2.2f) * 255.0f;
    return std::uint8_t(std::clamp(v, 0.0f, 255.0f));
}

TextureRef refOf(const qb::cm::TextureSlot& slot)
{
    if (!slot.present) return {};
    return {slot.texelOffset, slot.width, slot.height};
}

// The product is taken in 64 bits so that large sizes cannot wrap round. The end may equal
// setSize: offset 16 with 4 x 4 texels fits a set of 32.
bool refInside(std::int32_t offset, std::int32_t width, std::int32_t height, std::size_t setSize)
{
    if (offset < 0 || width < 0 || height < 0) return false;
    return std::uint64_t(offset) + std::uint64_t(width) * std::uint64_t(height) <= setSize;
}

// The material name of every mesh of the loader's description, in its order; the framework
// scene is loaded whole first when it was loaded without its rooms.
std::vector<std::string> meshMaterialNames(qb::SceneLoader& loader)
{
    if (!loader.scene() || loader.scene()->m_rooms.empty()) loader.loadPxlScene(0);
    // Meshes are matched by name. emplace keeps the first entry, so of several meshes with one
    // name the first that has a material wins, rooms before actors.
    std::map<std::string, std::string> byMesh;
    const auto note = [&](const PXL::Mesh* mesh) {
        if (mesh && mesh->m_material) byMesh.emplace(mesh->m_name, mesh->m_material->GetName());
    };
    for (const PXL::XRoom* room : loader.scene()->m_rooms)
        for (const PXL::Mesh* mesh : room->m_meshes) note(mesh);
    for (const PXL::Actor* actor : loader.scene()->m_actors)
        for (const PXL::Mesh* mesh : actor->m_meshes) note(mesh);
    std::vector<std::string> names;
    for (const qb::MeshDesc& mesh : loader.meshInfo().meshes) {
        const auto found = byMesh.find(mesh.name);
        // A mesh without a match gets an empty name rather than being left out, so indices stay in
        // step with the mesh list.
        names.push_back(found == byMesh.end() ? std::string() : found->second);
    }
    return names;
}

}  // namespace

QB_VCMCalculator::~QB_VCMCalculator() = default;

void QB_VCMCalculator::setPaths(const std::string& readPath, const std::string& writePath, qb::SceneLoader* loader)
{
    readPath_ = readPath;
    writePath_ = writePath;
    loader_ = loader;
    packedReady_ = false;
}

// Keeps the pointers, not copies, so both vectors must still exist when loadAngles runs. A null
// pointer makes the angle code use the packed scene for that array.
void QB_VCMCalculator::setCornerGeometry(const std::vector<qb::cm::Float4>* positions,
                                         const std::vector<qb::cm::Float4>* normals)
{
    positions_ = positions;
    normals_ = normals;
}

template <class T>
void QB_VCMCalculator::dumpArray(const std::vector<T>& array, const std::string& path)
{
    qb::writeArray(array, path);
}

// Order matters, as guardGroup takes the first folder that fits. With equal paths the folder is
// listed once and not tried twice.
std::vector<std::string> QB_VCMCalculator::cacheFolders() const
{
    std::vector<std::string> folders{readPath_ + kCacheFolder};
    if (writePath_ != readPath_) folders.push_back(writeFolder());
    return folders;
}

std::string QB_VCMCalculator::writeFolder() const { return writePath_ + kCacheFolder; }

// Packs on the first call, when the loader must still hold its geometry, and returns the same
// object afterwards. The ready flag is set only after packScene returns, so a throw leaves the
// next call to try again.
const qb::cm::PackedScene& QB_VCMCalculator::packedScene()
{
    if (!packedReady_) {
        if (!loader_) throw std::runtime_error("[QB_VCMCalculator] No scene loader");
        qb::cm::packScene(loader_->meshInfo(), loader_->geometry(), true, packed_);
        packedReady_ = true;
    }
    return packed_;
}

std::size_t QB_VCMCalculator::triangleCount() { return packedScene().triangleMeshIds.size(); }

// Takes the centre and half the diagonal of the box round all vertices: (0, 0, 0) to (2, 4, 4)
// gives centre (1, 2, 2), diagonal 6 and radius 3. Needs loader_, which loadResources checks
// beforehand.
void QB_VCMCalculator::sceneBox()
{
    const auto& points = loader_->geometry().vertexPoints;
    if (points.empty()) throw std::runtime_error("[QB_VCMCalculator] The scene has no vertices");
    float lo[3] = {points[0].x, points[0].y, points[0].z}, hi[3] = {lo[0], lo[1], lo[2]};
    for (const auto& p : points) {
        const float v[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], v[k]);
            hi[k] = std::max(hi[k], v[k]);
        }
    }
    float d2 = 0.0f;
    for (int k = 0; k < 3; ++k) {
        sceneCentre[k] = (lo[k] + hi[k]) * 0.5f;
        d2 += (hi[k] - lo[k]) * (hi[k] - lo[k]);
    }
    sceneCentre[3] = 1.0f;
    sceneRadius = 0.5f * std::sqrt(d2);
}

// Returns an empty string when a folder's files were accepted, otherwise the joined reasons for
// refusal once the rebuild is done. A failed read may leave the group's arrays half filled, so
// rebuild has to overwrite all of them. Errors from rebuild go on to the caller.
template <class Read, class Rebuild>
std::string QB_VCMCalculator::guardGroup(const char* message, Read read, Rebuild rebuild)
{
    std::string why;
    for (const std::string& folder : cacheFolders()) {
        try {
            read(folder);
            return "";
        } catch (const std::exception& e) {
            why += (why.empty() ? "" : "; ") + std::string(e.what());
        }
    }
    lx::log::logf(lx::log::kError, "%s", why);
    lx::log::Logger::log(lx::log::kInfo, message);
    std::error_code error;
    std::filesystem::create_directories(writeFolder(), error);
    if (error) throw std::runtime_error("Could not create " + writeFolder() + ": " + error.message());
    rebuild();
    return why;
}

void QB_VCMCalculator::loadResources()
{
    lx::log::Logger::log(lx::log::kInfo, "Loading resources!");
    if (!loader_) throw std::runtime_error("[QB_VCMCalculator] No scene loader");
    sceneBox();
    loadEnvironment();
    loadAngles();
    loadTextures();
    loadLights();
    loadMaterials();
    // With several environment lights the last one wins; -1 means there is none.
    envLightIndex = -1;
    for (std::size_t i = 0; i < lights.size(); ++i)
        if (lights[i].type == kEnvironmentLight) envLightIndex = std::int32_t(i);
    lightCount = float(lights.size());
    // buildDistribution1D appends, so old contents must go first.
    lightDistribution.clear();
    buildDistribution1D(lightImportance.data(), std::int32_t(lightImportance.size()), lightDistribution);
}

std::string QB_VCMCalculator::loadEnvironment()
{
    return guardGroup(
        "Reloading env image!",
        [this](const std::string& folder) {
            readCache(folder, "clEnvTex.dat", envTexels);
            readCache(folder, "clEnvDistribution.dat", envDistribution);
            // Four floats make a texel. Width and height sit as integer bits in the fourth float
            // of texels 0 and 1, so at least two texels are needed before indices 3 and 7 may be
            // read.
            const std::size_t texels = envTexels.size() / 4;
            if (texels < 2 || envTexels.size() % 4 != 0) stale(folder + "clEnvTex.dat holds no picture");
            const std::int32_t w = intOf(envTexels[3]), h = intOf(envTexels[7]);
            if (w <= 0 || h <= 0 || std::uint64_t(w) * std::uint64_t(h) != texels)
                stale(folder + "clEnvTex.dat: " + std::to_string(texels) + " texels for a picture of " +
                      std::to_string(w) + " x " + std::to_string(h));
            // Layout: width, height, the record over the rows, then one record per row. For 4 x 2
            // that is 2 + 6 + 2 * 10 = 28 floats, with rows at 8 and 18. The total is compared
            // first, which keeps the later lookups inside the array.
            bool holds = envDistribution.size() == distribution2DSize(w, h) && intOf(envDistribution[0]) == w &&
                         intOf(envDistribution[1]) == h && distribution1DHolds(envDistribution, 2, h);
            for (std::int32_t y = 0; holds && y < h; ++y)
                holds = distribution1DHolds(envDistribution, 2 + 2 * std::size_t(h) + 2 + y * (2 * std::size_t(w) + 2), w);
            if (!holds) stale(folder + "clEnvDistribution.dat does not fit a " + std::to_string(w) + " x " +
                              std::to_string(h) + " picture");
        },
        [this] { rebuildEnvironment(); });
}

void QB_VCMCalculator::rebuildEnvironment()
{
    const HdrImage sky = readRgbe(readPath_ + kSkyFile);
    const std::size_t texels = std::size_t(sky.width) * sky.height;
    envTexels.assign(texels * 4, 0.0f);
    std::vector<float> luminance(texels);
    for (std::size_t i = 0; i < texels; ++i) {
        float* t = &envTexels[i * 4];
        // A source value of 0.2 becomes 1. The luminance below uses the Rec. 709 weights on these
        // changed values, so the distribution follows the stored picture, not the file.
        for (int c = 0; c < 3; ++c) t[c] = std::pow(5.0f * sky.pixels[i * 4 + c], 1.6f);
        luminance[i] = 0.2126f * t[0] + 0.7152f * t[1] + 0.0722f * t[2];
    }
    envTexels[3] = rawInt(sky.width);
    if (texels > 1) envTexels[7] = rawInt(sky.height);
    envDistribution.clear();
    buildDistribution2D(luminance.data(), sky.width, sky.height, envDistribution);
    dumpArray(envTexels, writeFolder() + "clEnvTex.dat");
    dumpArray(envDistribution, writeFolder() + "clEnvDistribution.dat");
}

std::string QB_VCMCalculator::loadAngles()
{
    return guardGroup(
        "Reloading scene data!",
        [this](const std::string& folder) {
            readCache(folder, "clMaxAngles.dat", maxAngles);
            const std::size_t corners = positions_ ? positions_->size() : packedScene().positions.size();
            if (maxAngles.size() != corners)
                stale(folder + "clMaxAngles.dat holds " + std::to_string(maxAngles.size()) + " angles for " +
                      std::to_string(corners) + " triangle corners");
        },
        [this] { rebuildAngles(); });
}

// Finds for each corner the angle between its normal and its triangle's plane normal, widened a
// little as it grows. The cosine is right only for corner normals of unit length.
void QB_VCMCalculator::rebuildAngles()
{
    const std::vector<qb::cm::Float4>& p = positions_ ? *positions_ : packedScene().positions;
    const std::vector<qb::cm::Float4>& n = normals_ ? *normals_ : packedScene().normals;
    if (n.size() != p.size()) throw std::runtime_error("[QB_VCMCalculator] Corner normals do not match the positions");
    // 1 is the cosine of angle 0, so corners that the loop skips end up with angle 0.
    maxAngles.assign(p.size(), 1.0f);
    for (std::size_t t = 0; t + 2 < p.size(); t += 3) {
        const float e1[3] = {p[t + 2].x - p[t].x, p[t + 2].y - p[t].y, p[t + 2].z - p[t].z};
        const float e2[3] = {p[t + 1].x - p[t].x, p[t + 1].y - p[t].y, p[t + 1].z - p[t].z};
        // The cross product of two edges. Its length is divided out below, and fabs there makes
        // the winding order irrelevant.
        const float f[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        const float len = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        // Triangles without area have no normal; the negated test also catches NaN.
        if (!(len > 0.0f)) continue;
        for (std::size_t k = t; k < t + 3; ++k) {
            const float c = std::fabs(n[k].x * f[0] + n[k].y * f[1] + n[k].z * f[2]) / len;
            if (c < maxAngles[k]) maxAngles[k] = c;
        }
    }
    for (float& a : maxAngles) {
        const float c = std::min(a, 1.0f);
        // For c = 0.5 the angle 1.0472 is multiplied by 1.00908 to give 1.0567. At c = 0 the
        // factor would push it past a right angle, hence the cap at pi / 2.
        a = std::min(std::acos(c) * (1.0f + 0.03632f * (1.0f - c) * (1.0f - c)), kPi / 2);
    }
    dumpArray(maxAngles, writeFolder() + "clMaxAngles.dat");
}

std::string QB_VCMCalculator::loadTextures()
{
    return guardGroup(
        "Reloading textures!",
        [this](const std::string& folder) {
            const qb::cm::PackedScene& scene = packedScene();
            for (int s = 0; s < kTextureSets; ++s) {
                readCache(folder, kSetFiles[s], textureSets[std::size_t(s)]);
                readCache(folder, kOffsetFiles[s], textureOffsets[std::size_t(s)]);
                const int kind = kPackedKind[s];
                // Offsets must match exactly, but texels are compared by number only: the cached
                // diffuse and mask texels are gamma decoded, those of the packed scene are not.
                if (textureSets[std::size_t(s)].size() != scene.texels[std::size_t(kind)].size() ||
                    textureOffsets[std::size_t(s)] != scene.texelOffsets[std::size_t(kind)])
                    stale(folder + kSetFiles[s] + " does not hold the scene's textures");
            }
        },
        [this] { rebuildTextures(); });
}

void QB_VCMCalculator::rebuildTextures()
{
    const qb::cm::PackedScene& scene = packedScene();
    for (int s = 0; s < kTextureSets; ++s) {
        const int kind = kPackedKind[s];
        textureOffsets[std::size_t(s)] = scene.texelOffsets[std::size_t(kind)];
        std::vector<std::uint32_t>& set = textureSets[std::size_t(s)];
        set = scene.texels[std::size_t(kind)];
        // Normals are directions, not colours, and stay as packed. For the other sets just the
        // three low bytes go into packTexel.
        if (s != normalSet)
            for (std::uint32_t& t : set)
                t = qb::cm::packTexel(gammaDecoded(t & 0xff), gammaDecoded((t >> 8) & 0xff), gammaDecoded((t >> 16) & 0xff));
        dumpArray(set, writeFolder() + kSetFiles[s]);
        dumpArray(textureOffsets[std::size_t(s)], writeFolder() + kOffsetFiles[s]);
    }
}

std::string QB_VCMCalculator::loadLights()
{
    return guardGroup(
        "Reloading lights!",
        [this](const std::string& folder) {
            readCache(folder, "clLights.dat", lights);
            readCache(folder, "clLightImportance.dat", lightImportance);
            // Weights belong to lights by index, so the counts must match.
            if (lights.empty() || lightImportance.size() != lights.size())
                stale(folder + "clLightImportance.dat: " + std::to_string(lightImportance.size()) + " weights for " +
                      std::to_string(lights.size()) + " lights");
            for (const LightRecord& l : lights)
                if (l.type != kEnvironmentLight && l.type != kPointLight)
                    stale(folder + "clLights.dat: light type " + std::to_string(l.type));
        },
        [this] {
            DefaultLights d = defaultLights(sceneCentre, sceneRadius);
            lights = std::move(d.lights);
            lightImportance = std::move(d.importance);
            dumpArray(lights, writeFolder() + "clLights.dat");
            dumpArray(lightImportance, writeFolder() + "clLightImportance.dat");
        });
}

std::string QB_VCMCalculator::loadMaterials()
{
    return guardGroup(
        "Reloading materials!",
        [this](const std::string& folder) {
            readCache(folder, "clMaterials.dat", materials);
            readCache(folder, "clMatIDs.dat", materialIds);
            if (materialIds.size() != triangleCount())
                stale(folder + "clMatIDs.dat: " + std::to_string(materialIds.size()) + " ids for " +
                      std::to_string(triangleCount()) + " triangles");
            for (std::int32_t id : materialIds)
                if (id < 0 || std::size_t(id) >= materials.size())
                    stale(folder + "clMatIDs.dat: material " + std::to_string(id) + " of " +
                          std::to_string(materials.size()));
            for (const MaterialRecord& m : materials) {
                // materialRecord sets no colour or second texture for metal, so there only the
                // normal reference is checked.
                const bool colourInside = m.type == kMetal ||
                                          (refInside(m.colourOffset, m.colourWidth, m.colourHeight, textureSets[0].size()) &&
                                           refInside(m.secondOffset, m.secondWidth, m.secondHeight, textureSets[2].size()));
                if (!colourInside || !refInside(m.normalOffset, m.normalWidth, m.normalHeight, textureSets[1].size()))
                    stale(folder + "clMaterials.dat: a texture lies outside its set");
            }
        },
        [this] { rebuildMaterials(); });
}

void QB_VCMCalculator::rebuildMaterials()
{
    const qb::cm::PackedScene& scene = packedScene();
    const std::vector<std::string> names = meshMaterialNames(*loader_);
    materials.clear();
    for (std::size_t m = 0; m < names.size(); ++m) {
        const qb::cm::MeshTextureRecord& t = scene.meshTextures.at(m);
        // One material is made per mesh, in mesh order. The mask goes in as the second texture,
        // which loadMaterials checks against set 2.
        materials.push_back(materialRecord(names[m], {refOf(t.diffuse), refOf(t.mask), refOf(t.normal)}));
    }
    // Since material m belongs to mesh m, a triangle's mesh id serves as its material id.
    materialIds = scene.triangleMeshIds;
    dumpArray(materials, writeFolder() + "clMaterials.dat");
    dumpArray(materialIds, writeFolder() + "clMatIDs.dat");
}

// Empties the large arrays; the lights, their weights and distribution, and the materials stay.
void QB_VCMCalculator::releaseHostResources()
{
    envTexels = {};
    envDistribution = {};
    maxAngles = {};
    for (auto& s : textureSets) s = {};
    for (auto& o : textureOffsets) o = {};
    materialIds = {};
    packed_ = {};
    // Without this, packedScene would go on returning the emptied scene.
    packedReady_ = false;
}

// The template body stands in this file, so code elsewhere can link only against the element types
// listed here.
template void QB_VCMCalculator::dumpArray(const std::vector<float>&, const std::string&);
template void QB_VCMCalculator::dumpArray(const std::vector<std::int32_t>&, const std::string&);
template void QB_VCMCalculator::dumpArray(const std::vector<std::uint32_t>&, const std::string&);
template void QB_VCMCalculator::dumpArray(const std::vector<LightRecord>&, const std::string&);
template void QB_VCMCalculator::dumpArray(const std::vector<MaterialRecord>&, const std::string&);

}  // namespace vcm
