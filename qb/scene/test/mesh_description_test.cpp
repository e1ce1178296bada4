/*
 * Builds one small valid scene description with matching arrays, then runs the JSON writer and
 * reader, the array check and the size summary on them. Many cases start from that valid pair and
 * spoil one thing, either by editing the written text or by changing the records, so the reported
 * error can be tied to that change. The two builders must stay in step: a count, offset or size
 * changed in one needs the matching change in the other and in the expected messages.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lx/testing/log_capture.h"
#include "qb/scene/mesh_description.h"

namespace {

// A description of two meshes: a static quad (4 vertices, 6 indices) with a 2x2 diffuse image
// and a skinned triangle sharing that image.
qb::SceneDesc twoMeshes()
{
    qb::SceneDesc d;
    // The vertexCount fields hold triangles, not vertices: the quad's 6 indices make 2 and the
    // arm's 3 indices make 1.
    d.vertexCountStatic = 2;
    d.vertexCountSkinned = 1;
    // Each offset is the position in the mesh list where its kind starts, in the order static,
    // rigid, skinned. With one static and no rigid mesh, both later kinds start at 1.
    d.staticOffset = 0;
    d.rigidOffset = 1;
    d.skinnedOffset = 1;
    d.meshCountStatic = 1;
    d.meshCountSkinned = 1;
    d.textureCountDiffuse = 1;
    // The second number is the image's number counted from 1, not a size. The 2x2 RGB888 image at
    // byte 0 takes 2 * 2 * 3 = 12 bytes.
    const qb::TextureKey image{0, 1, 2, 2, qb::kTextureRGB888, qb::kTextureDiffuse};
    // A slot without an image keeps its place in the list, with number 0 and -1 for offset and
    // size, so the position of a key still tells its kind.
    const qb::TextureKey none{-1, 0, -1, -1, qb::kTextureRGB888, qb::kTextureNormal};
    const qb::TextureKey noMask{-1, 0, -1, -1, qb::kTextureRGB888, qb::kTextureMask};
    d.meshes.push_back({"floor", 0, qb::kStaticMesh, 0, 0, 0, {0, 6, 0, 4}, {image, none, noMask}, {}});
    // The vertex key {6, 3, 4, 3} places the arm right behind the quad: 3 indices from 6 on and 3
    // vertices from 4 on.
    d.meshes.push_back({"arm", 1, qb::kSkinnedMesh, 1, 0, 0, {6, 3, 4, 3}, {image, none, noMask}, {0, 3, 0, 0}});
    d.sceneFingerprint = "0123456789abcdef";
    return d;
}

qb::SceneGeometry twoMeshArrays()
{
    qb::SceneGeometry g;
    // Indices count from the start of their own mesh, so the arm uses 0, 1, 2 again although its
    // vertices are 4 to 6 in the shared arrays.
    g.vertexIndices = {0, 1, 2, 2, 1, 3, 0, 1, 2};
    g.vertexPoints.resize(7);
    g.vertexNormals.resize(7);
    g.textureCoordinates.resize(7);
    g.tangentCoordinates.resize(7);
    g.textureDiffuse.resize(12);
    return g;
}

std::string readError(const std::string& text)
{
    qb::SceneDesc d;
    std::string error;
    EXPECT_FALSE(qb::readMeshJsonString(text, d, &error)) << text;
    return error;
}

// The description's text with one replacement made.
std::string edited(const std::string& from, const std::string& to)
{
    std::string text = qb::writeMeshJson(twoMeshes());
    // Only the first occurrence is changed, so the search text must be specific enough to hit the
    // intended field. If it is absent, the test is marked failed and the text goes back unedited.
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(MeshDescription, WrittenTextReadsBackAsTheSameRecord)
{
    const std::string text = qb::writeMeshJson(twoMeshes());
    qb::SceneDesc read;
    std::string error;
    ASSERT_TRUE(qb::readMeshJsonString(text, read, &error)) << error;
    EXPECT_EQ(qb::writeMeshJson(read), text);
    EXPECT_EQ(read.meshes.at(1).skinnedKey.count, 3);
    EXPECT_EQ(read.meshes.at(1).textureKeys.at(2).textureType, qb::kTextureMask);
    EXPECT_EQ(read.sceneFingerprint, "0123456789abcdef");
}

TEST(MeshDescription, FieldErrorsNameTheField)
{
    // The edits keep the JSON well formed, so it is the field checks that refuse it. 4294967298 is
    // 2^32 + 2 and would pass as the correct 2 if it were narrowed to 32 bits unchecked. A renamed
    // vertexKey is reported through offset, a field inside it.
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"number below -1", edited("\"meshCountRigid\": 0", "\"meshCountRigid\": -2"),
         "Type of required field is incorrect meshCountRigid"},
        {"missing top-level key", edited("\"textureCountMask\": 0,", ""), "Type of required field is null textureCountMask"},
        {"string for a number", edited("\"ID\": 1", "\"ID\": \"1\""), "Type of required field is incorrect ID"},
        {"capital mesh type", edited("\"staticMesh\"", "\"StaticMesh\""), "Value of required field is incorrect: 'meshType'"},
        {"unknown texture format", edited("\"RGB888\"", "\"RGB565\""), "Value of required field is incorrect: 'textureFormat'"},
        {"unknown texture type", edited("\"diffuse\"", "\"albedo\""), "Value of required field is incorrect: 'textureType'"},
        {"mesh without vertex key", edited("\"vertexKey\"", "\"vertexKeys\""), "Type of required field is null offset"},
        {"number past 32 bits", edited("\"vertexCountStatic\": 2", "\"vertexCountStatic\": 4294967298"),
         "Type of required field is incorrect vertexCountStatic"},
        {"null root", "null", "Object is null."},
    };
    for (const Case& c : cases) EXPECT_EQ(readError(c.text), c.error) << c.name;
    EXPECT_FALSE(readError("{\"vertexCountStatic\": ").empty()) << "a syntax error gives the parser's text";
}

TEST(MeshDescription, NumbersAreTruncatedTowardZeroFromMinusOne)
{
    qb::SceneDesc d;
    std::string error;
    ASSERT_TRUE(qb::readMeshJsonString(edited("\"meshCountRigid\": 0", "\"meshCountRigid\": -1"), d, &error)) << error;
    EXPECT_EQ(d.meshCountRigid, -1);
    // The fraction is dropped, not rounded: 2.9 gives 2 here, and -0.5 gives 0 below.
    ASSERT_TRUE(qb::readMeshJsonString(edited("\"vertexCountStatic\": 2", "\"vertexCountStatic\": 2.9"), d, &error)) << error;
    EXPECT_EQ(d.vertexCountStatic, 2);
    ASSERT_TRUE(qb::readMeshJsonString(edited("\"vertexCountStatic\": 2", "\"vertexCountStatic\": -0.5"), d, &error)) << error;
    EXPECT_EQ(d.vertexCountStatic, 0);
}

TEST(MeshDescription, MeshesThatAreNoArrayLeaveTheListAsItWas)
{
    std::string text = qb::writeMeshJson(twoMeshes());
    // The cut drops the mesh list and whatever follows it, and the added tail closes the object
    // again, so the text stays valid JSON but has no fingerprint.
    text = text.substr(0, text.find(",\n    \"meshes\"")) + ", \"meshes\": 5}";
    qb::SceneDesc d = twoMeshes();
    // One mesh is fewer than the description had, so a size of 1 afterwards shows that the reader
    // neither cleared nor refilled the list.
    d.meshes.resize(1);
    std::string error;
    ASSERT_TRUE(qb::readMeshJsonString(text, d, &error)) << error;
    EXPECT_EQ(d.meshes.size(), 1u);
    EXPECT_TRUE(d.sceneFingerprint.empty()) << "a description without a fingerprint matches no scene";
}

TEST(MeshDescription, ArraysAreCheckedAgainstTheDescription)
{
    // The unspoiled pair has to pass first, or the faults below would prove nothing. It passes
    // with empty bone arrays, so this check does not require them for a skinned mesh.
    ASSERT_EQ(qb::checkSceneArrays(twoMeshes(), twoMeshArrays()), "");
    // The spoil member is a plain function pointer, so its lambdas cannot capture anything. The
    // fault text only has to occur somewhere in the message.
    struct Case {
        const char* name;
        void (*spoil)(qb::SceneDesc&, qb::SceneGeometry&);
        const char* fault;
    } cases[] = {
        {"indices cut short", [](qb::SceneDesc&, qb::SceneGeometry& g) { g.vertexIndices.pop_back(); }, "indices 6+3 outside"},
        {"index past its mesh", [](qb::SceneDesc&, qb::SceneGeometry& g) { g.vertexIndices[5] = 4; }, "index 4 past its 4 vertices"},
        {"points cut short",
         [](qb::SceneDesc&, qb::SceneGeometry& g) {
             // The per-vertex arrays shrink together, because shortening one alone gives the
             // "per-vertex arrays differ" fault instead. Texture coordinates are handled apart
             // since their element type differs and the list needs a single pointer type.
             for (auto* a : {&g.vertexPoints, &g.vertexNormals, &g.tangentCoordinates}) a->pop_back();
             g.textureCoordinates.pop_back();
         },
         "vertices 4+3 outside"},
        {"normals cut short", [](qb::SceneDesc&, qb::SceneGeometry& g) { g.vertexNormals.pop_back(); }, "per-vertex arrays differ"},
        {"extra points", 
         [](qb::SceneDesc&, qb::SceneGeometry& g) {
             // With 8 vertices in each array both mesh ranges still fit, so the surplus shows only
             // when the totals are compared, 7 against 8.
             for (auto* a : {&g.vertexPoints, &g.vertexNormals, &g.tangentCoordinates}) a->emplace_back();
             g.textureCoordinates.emplace_back();
         },
         "meshes hold 9 indices and 7 vertices"},
        {"texels cut short", [](qb::SceneDesc&, qb::SceneGeometry& g) { g.textureDiffuse.resize(11); }, "diffuse image 1 (2x2 at 0) outside"},
        {"texels to spare", [](qb::SceneDesc&, qb::SceneGeometry& g) { g.textureDiffuse.resize(15); }, "diffuse textures: 1 images of 12 bytes"},
        {"one image in two places", [](qb::SceneDesc& d, qb::SceneGeometry& g) {
             // Growing the texels to 24 bytes keeps the second place, bytes 12 to 24, in range, so
             // what is left to find is image 1 having two offsets.
             g.textureDiffuse.resize(24);
             d.meshes[1].textureKeys[0].offset = 12;
         }, "placed differently"},
        {"mesh count", [](qb::SceneDesc& d, qb::SceneGeometry&) { d.meshCountRigid = 1; }, "2 meshes listed, 3 counted"},
        {"triangle count", [](qb::SceneDesc& d, qb::SceneGeometry&) { d.vertexCountStatic = 3; }, "triangle or mesh counts"},
        {"static after moving", [](qb::SceneDesc& d, qb::SceneGeometry&) { std::swap(d.meshes[0], d.meshes[1]); }, "out of its place"},
        {"negative offset", [](qb::SceneDesc& d, qb::SceneGeometry&) { d.meshes[0].vertexKey.indicesOffset = -1; }, "indices -1+6 outside"},
    };
    for (const Case& c : cases) {
        qb::SceneDesc d = twoMeshes();
        qb::SceneGeometry g = twoMeshArrays();
        c.spoil(d, g);
        const std::string fault = qb::checkSceneArrays(d, g);
        EXPECT_NE(fault.find(c.fault), std::string::npos) << c.name << ": " << fault;
    }
}

TEST(MeshDescription, SummaryLinesCountTrianglesMeshesAndMegabytes)
{
    qb::SceneGeometry g = twoMeshArrays();
    g.textureDiffuse.resize(3145728);
    g.boneWeights.resize(3);
    g.boneIndices.resize(12);
    qb::SceneSizes sizes;
    qb::computeSceneSizes(sizes, g);
    // The sum is 18 + 84 + 84 + 56 + 84 + 48 + 12 = 386 bytes. Texels are not part of it, and bone
    // indices take one byte each, four to a vertex.
    EXPECT_EQ(sizes.meshData, 2 * 9 + 12 * 7 + 12 * 7 + 8 * 7 + 12 * 7 + 16 * 3 + 12);

    lx::testing::LogCapture log;
    qb::printSceneInfo(sizes, twoMeshes());
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 22u);
    // Captured lines begin with their log level, so an empty summary line appears as "3 " with
    // nothing after it.
    EXPECT_EQ(lines[0], "3 ______________ Scene Information ______________");
    EXPECT_EQ(lines[2], "3 Static  triangle count : 2");
    EXPECT_EQ(lines[5], "3 Dynamic triangle count : 1");
    EXPECT_EQ(lines[6], "3 Triangles count        : 3");
    EXPECT_EQ(lines[7], "3 ");
    // A Mbyte is 1024 * 1024 bytes here: 3145728 / 1048576 = 3.
    EXPECT_EQ(lines[11], "3 Diffuse texture size   : 3 Mbyte");
    EXPECT_EQ(lines[12], "3 Normal  texture size   : 0 Mbyte");
    EXPECT_EQ(lines[14], "3 Textures size          : 3 Mbyte");
    EXPECT_EQ(lines[20], "3 Mesh count             : 2");
    // The 386 bytes from above divided by 1048576 give 0.000368118.
    EXPECT_EQ(lines[21], "3 Static mesh data size  : 0.000368118 Mbyte");

    qb::SceneSizes none;
    EXPECT_EQ(qb::sceneInfoLines(none, qb::SceneDesc())[14], "Textures size          : 0 Mbyte");
}

}  // namespace
