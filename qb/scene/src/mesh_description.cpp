/*
 * Turns a scene description into JSON text and back, and produces the counts and sizes of the
 * scene summary. Numeric fields are listed in key-to-member tables that drive both directions,
 * while enum values travel as names through value-to-text tables. Writing builds a JSON tree mesh
 * by mesh; reading walks a parsed tree and throws at the first number or name it cannot accept.
 * The file and text readers catch that exception and turn it into false plus a message. For the
 * summary, computeSceneSizes has to fill the sizes before sceneInfoLines formats them or
 * printSceneInfo logs them.
 */
#include "qb/scene/mesh_description.h"

#include <cstdint>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>

#include "lx/log.h"
#include "lx/result.h"

namespace qb {

namespace {

// One numeric field of a record and its key: the writer and the reader share these tables.
template <class Record>
struct NumberField {
    const char* key;
    // Pointer to member, applied to a record as record.*member, so one loop can serve every record
    // type.
    std::int32_t Record::*member;
};

// A row added here is written and also demanded on reading: a null value under its key makes the
// whole read fail.
const NumberField<SceneDesc> kSceneNumbers[] = {
    {"vertexCountStatic", &SceneDesc::vertexCountStatic},
    {"vertexCountSkinned", &SceneDesc::vertexCountSkinned},
    {"vertexCountRigid", &SceneDesc::vertexCountRigid},
    {"staticOffset", &SceneDesc::staticOffset},
    {"rigidOffset", &SceneDesc::rigidOffset},
    {"skinnedOffset", &SceneDesc::skinnedOffset},
    {"meshCountStatic", &SceneDesc::meshCountStatic},
    {"meshCountRigid", &SceneDesc::meshCountRigid},
    {"meshCountSkinned", &SceneDesc::meshCountSkinned},
    {"textureCountDiffuse", &SceneDesc::textureCountDiffuse},
    {"textureCountNormal", &SceneDesc::textureCountNormal},
    {"textureCountMask", &SceneDesc::textureCountMask},
};
const NumberField<MeshDesc> kMeshCounters[] = {
    {"staticCounter", &MeshDesc::staticCounter},
    {"rigidCounter", &MeshDesc::rigidCounter},
    {"skinnedCounter", &MeshDesc::skinnedCounter},
};
const NumberField<VertexKey> kVertexKeyNumbers[] = {
    {"offset", &VertexKey::offset},
    {"count", &VertexKey::count},
    {"indicesOffset", &VertexKey::indicesOffset},
    {"indicesCount", &VertexKey::indicesCount},
};
const NumberField<SkinnedKey> kSkinnedKeyNumbers[] = {
    {"offset", &SkinnedKey::offset},
    {"count", &SkinnedKey::count},
    {"actorIndex", &SkinnedKey::actorIndex},
    {"meshIndex", &SkinnedKey::meshIndex},
};
// The format and type of a texture key are absent here because they are stored as names, not
// numbers.
const NumberField<TextureKey> kTextureKeyNumbers[] = {
    {"offset", &TextureKey::offset},
    {"count", &TextureKey::count},
    {"width", &TextureKey::width},
    {"height", &TextureKey::height},
};

// A name table: value and its text.
struct Name {
    std::int32_t value;
    const char* text;
};
const Name kMeshTypes[] = {{kStaticMesh, "staticMesh"}, {kRigidMesh, "rigidMesh"}, {kSkinnedMesh, "skinnedMesh"}};
const Name kTextureFormats[] = {{kTextureRGB888, "RGB888"}, {kTextureRGBA8888, "RGBA8888"}};
// Lookups compare the value and never use it as a position, so rows may stand in any order and the
// values may have gaps, as here between 0 and 2.
const Name kTextureTypes[] = {{kTextureDiffuse, "diffuse"}, {kTextureNormal, "normal"}, {kTextureMask, "mask"}};

const char* kFingerprintKey = "sceneFingerprint";

template <std::size_t N>
const char* nameOf(const Name (&table)[N], std::int32_t value)
{
    for (const Name& n : table)
        if (n.value == value) return n.text;
    // No table holds an empty text, so a value written as "" is refused by valueOf when the
    // description is read back.
    return "";
}

// The inverse of nameOf, by exact, case-sensitive match. Unlike nameOf it has no fallback: an
// unknown name throws, so a mesh never silently gets a default type.
template <std::size_t N>
std::int32_t valueOf(const Name (&table)[N], const lx::JsonValue& value, const char* key)
{
    const std::string text = checkStringField(value, key);
    for (const Name& n : table)
        if (text == n.text) return n.value;
    throw std::runtime_error(std::string("Value of required field is incorrect: '") + key + "'");
}

template <class Record, std::size_t N>
void writeNumbers(lx::JsonValue& object, const Record& record, const NumberField<Record> (&fields)[N])
{
    for (const NumberField<Record>& f : fields) object[f.key] = record.*f.member;
}

template <class Record, std::size_t N>
void readNumbers(const lx::JsonValue& object, Record& record, const NumberField<Record> (&fields)[N])
{
    // Fields are assigned one by one in table order, so when one throws, those before it already
    // hold their new values.
    for (const NumberField<Record>& f : fields) record.*f.member = checkNumberField(object[f.key], f.key);
}

lx::JsonValue meshJson(const MeshDesc& m)
{
    lx::JsonValue o = lx::JsonValue::object();
    o["name"] = m.name;
    o["ID"] = m.ID;
    o["meshType"] = meshTypeName(m.meshType);
    writeNumbers(o, m, kMeshCounters);
    // The nested element is passed by reference, so the numbers land directly inside the mesh
    // object under "vertexKey".
    writeNumbers(o["vertexKey"], m.vertexKey, kVertexKeyNumbers);
    writeNumbers(o["skinnedKey"], m.skinnedKey, kSkinnedKeyNumbers);
    lx::JsonValue keys = lx::JsonValue::array();
    for (const TextureKey& k : m.textureKeys) {
        lx::JsonValue key = lx::JsonValue::object();
        writeNumbers(key, k, kTextureKeyNumbers);
        key["textureFormat"] = textureFormatName(k.textureFormat);
        key["textureType"] = textureTypeName(k.textureType);
        keys.push_back(key);
    }
    o["textureKeys"] = keys;
    return o;
}

// Fills a fresh record and returns it complete or throws, so a half-read mesh never reaches the
// caller's list.
MeshDesc readMesh(const lx::JsonValue& o)
{
    MeshDesc m;
    m.name = checkStringField(o["name"], "name");
    m.ID = checkNumberField(o["ID"], "ID");
    m.meshType = valueOf(kMeshTypes, o["meshType"], "meshType");
    readNumbers(o, m, kMeshCounters);
    readNumbers(o["vertexKey"], m.vertexKey, kVertexKeyNumbers);
    const lx::JsonValue& keys = o["textureKeys"];
    for (std::size_t i = 0; i < keys.size(); ++i) {
        TextureKey k;
        readNumbers(keys[i], k, kTextureKeyNumbers);
        k.textureFormat = valueOf(kTextureFormats, keys[i]["textureFormat"], "textureFormat");
        k.textureType = valueOf(kTextureTypes, keys[i]["textureType"], "textureType");
        m.textureKeys.push_back(k);
    }
    readNumbers(o["skinnedKey"], m.skinnedKey, kSkinnedKeyNumbers);
    return m;
}

// Runs the read and reports failure through exceptions alone; whatever the callable returns is
// ignored. The error text is written only on failure, so after a success it keeps what the caller
// had in it.
template <class Read>
bool readCatching(Read read, std::string* error)
{
    try {
        read();
        return true;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
}

std::string megabytes(std::int32_t bytes)
{
    // Default stream formatting gives up to six significant digits and drops trailing zeros:
    // 1572864 bytes become "1.5", 3145728 become "3".
    std::ostringstream out;
    out << static_cast<float>(bytes) / 1048576.0f;
    return out.str();
}

}  // namespace

const char* meshTypeName(std::int32_t meshType) { return nameOf(kMeshTypes, meshType); }
const char* textureFormatName(std::int32_t format) { return nameOf(kTextureFormats, format); }
const char* textureTypeName(std::int32_t type) { return nameOf(kTextureTypes, type); }

// The lower bound is -1 because that is the default of offsets and keys not in use, such as the
// skinned key of a static mesh. The range is tested before truncation: -0.5 passes and becomes 0,
// -1.5 is refused, and 2147483647.9 still passes as 2147483647. Writing the test as !(x >= -1.0)
// also refuses NaN, for which every ordered comparison is false.
std::int32_t checkNumberField(const lx::JsonValue& value, const std::string& key)
{
    if (value.isNull()) throw std::runtime_error("Type of required field is null " + key);
    // Values past the 32-bit range would not survive the conversion: refused like negatives.
    if (!value.isNumber() || !(value.number() >= -1.0) ||
        value.number() >= static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 1.0)
        throw std::runtime_error("Type of required field is incorrect " + key);
    return static_cast<std::int32_t>(value.number());
}

std::string checkStringField(const lx::JsonValue& value, const std::string& key)
{
    if (value.isNull()) throw std::runtime_error("Type of required field is null " + key);
    if (!value.isString()) throw std::runtime_error("Type of required field is incorrect " + key);
    return value.str();
}

std::string writeMeshJson(const SceneDesc& desc)
{
    lx::JsonValue root = lx::JsonValue::object();
    writeNumbers(root, desc, kSceneNumbers);
    lx::JsonValue meshes = lx::JsonValue::array();
    for (const MeshDesc& m : desc.meshes) meshes.push_back(meshJson(m));
    root["meshes"] = meshes;
    // An unknown fingerprint is left out instead of being stored as ""; readMeshJson turns the
    // absence back into an empty string, so the round trip holds.
    if (!desc.sceneFingerprint.empty()) root[kFingerprintKey] = desc.sceneFingerprint;
    return root.toString(true);
}

void readMeshJson(const lx::JsonValue& root, SceneDesc& desc)
{
    if (root.isNull()) throw std::runtime_error("Object is null.");
    // These go straight into the caller's record, so a mesh that fails further down leaves new
    // totals beside the old mesh list.
    readNumbers(root, desc, kSceneNumbers);
    const lx::JsonValue& meshes = root["meshes"];
    if (meshes.isArray()) {
        // Collected apart and moved in only after the last mesh was read, so the record's list is
        // replaced as a whole or not at all. Without an array under "meshes" the list stays as it
        // was.
        std::vector<MeshDesc> list;
        for (std::size_t i = 0; i < meshes.size(); ++i) list.push_back(readMesh(meshes[i]));
        desc.meshes = std::move(list);
    }
    const lx::JsonValue& fingerprint = root[kFingerprintKey];
    // The fingerprint is optional: anything but a string counts as not known and does not fail the
    // read, but it does clear an earlier value.
    desc.sceneFingerprint = fingerprint.isString() ? fingerprint.str() : std::string();
}

bool readMeshJsonFile(const std::string& path, SceneDesc& desc, std::string* error)
{
    return readCatching(
        [&] {
            lx::JsonValue root;
            // File and syntax errors have to arrive as exceptions, since readCatching notices
            // nothing else; hence the throwing result object.
            root.fromFile(path, lx::Result::s_throwingResult);
            readMeshJson(root, desc);
        },
        error);
}

bool readMeshJsonString(const std::string& text, SceneDesc& desc, std::string* error)
{
    return readCatching(
        [&] {
            lx::JsonValue root;
            root.fromString(text, lx::Result::s_throwingResult);
            readMeshJson(root, desc);
        },
        error);
}

void computeSceneSizes(SceneSizes& sizes, const SceneGeometry& g)
{
    const auto n = [](const auto& array) { return static_cast<std::int32_t>(array.size()); };
    // The factors are the bytes per element: 2 for a 16-bit index, 12, 8 and 16 for vectors of
    // three, two and four floats, 1 for a bone index. An unskinned mesh of 4 vertices and 6
    // indices takes 12 + 48 + 48 + 32 + 48 = 188 bytes; skinning adds 4 x 16 weight bytes and 16
    // index bytes, giving 268.
    sizes.meshData = 2 * n(g.vertexIndices) + 12 * n(g.vertexPoints) + 12 * n(g.vertexNormals) +
                     8 * n(g.textureCoordinates) + 12 * n(g.tangentCoordinates) + 16 * n(g.boneWeights) +
                     n(g.boneIndices);
    // Texel arrays hold single bytes, so their element count is already the size.
    sizes.diffuse = n(g.textureDiffuse);
    sizes.normal = n(g.textureNormal);
    sizes.mask = n(g.textureMask);
}

// Dynamic means rigid plus skinned, for triangles and meshes alike. The totals are summed here
// from the description's stored counts; the mesh list itself is not consulted, so the lines are
// only as right as those counts.
std::vector<std::string> sceneInfoLines(const SceneSizes& s, const SceneDesc& d)
{
    const auto count = [](const char* label, std::int32_t value) { return label + std::to_string(value); };
    const auto mbytes = [](const char* label, std::int32_t bytes) { return label + megabytes(bytes) + " Mbyte"; };
    return {
        "______________ Scene Information ______________",
        "***********************************************",
        count("Static  triangle count : ", d.vertexCountStatic),
        count("Rigid   triangle count : ", d.vertexCountRigid),
        count("Skinned triangle count : ", d.vertexCountSkinned),
        count("Dynamic triangle count : ", d.vertexCountRigid + d.vertexCountSkinned),
        count("Triangles count        : ", d.vertexCountStatic + d.vertexCountRigid + d.vertexCountSkinned),
        "",
        count("Diffuse texture count  : ", d.textureCountDiffuse),
        count("Normal  texture count  : ", d.textureCountNormal),
        count("Mask    texture count  : ", d.textureCountMask),
        mbytes("Diffuse texture size   : ", s.diffuse),
        mbytes("Normal  texture size   : ", s.normal),
        mbytes("Mask    texture size   : ", s.mask),
        mbytes("Textures size          : ", s.diffuse + s.normal + s.mask),
        "",
        count("Static  mesh count     : ", d.meshCountStatic),
        count("Rigid   mesh count     : ", d.meshCountRigid),
        count("Skinned mesh count     : ", d.meshCountSkinned),
        count("Dynamic mesh count     : ", d.meshCountRigid + d.meshCountSkinned),
        count("Mesh count             : ", d.meshCountStatic + d.meshCountRigid + d.meshCountSkinned),
        mbytes("Static mesh data size  : ", s.meshData),
    };
}

void printSceneInfo(const SceneSizes& sizes, const SceneDesc& desc)
{
    for (const std::string& line : sceneInfoLines(sizes, desc)) lx::log::Logger::log(lx::log::kInfo, line);
}

}  // namespace qb
