/*
 * Checks the adapter that plugs this project's materials, meshes and textures into the PXL
 * framework. The handler hands out factories that it keeps, while the objects they create belong
 * to the caller, and a texture in turn owns the image it was given. An image that counts its
 * destructions makes that last ownership visible.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "pxl/pxl_factory.h"
#include "pxl/pxl_image.h"
#include "pxl/pxl_mesh.h"
#include "qb/scene/pxl_adapter.h"

namespace {

// An image that counts its destructions.
class CountedImage : public PXL::Image {
public:
    // The counter is held by reference so that it can be read after the image is gone; it must
    // therefore outlive the image.
    explicit CountedImage(int& deletions) : deletions_(deletions) {}
    ~CountedImage() override { ++deletions_; }

private:
    int& deletions_;
};

TEST(PxlAdapter, StatusNames)
{
    // Codes 6, 9 and 11 lie between named codes yet give the same text as -1 and 27, which lie
    // outside them. Codes 0 and 24 give an empty string, not a null pointer.
    struct Case {
        int status;
        const char* text;
    } cases[] = {{0, ""}, {24, ""}, {3, "FILE_NOT_FOUND"}, {6, "UNDEFINED_ERROR"}, {9, "UNDEFINED_ERROR"},
                 {11, "UNDEFINED_ERROR"}, {27, "UNDEFINED_ERROR"}, {-1, "UNDEFINED_ERROR"},
                 {25, "Invalid scene version"}, {26, "Unable to initalize GPU context"}};
    for (const Case& c : cases) EXPECT_STREQ(qb::pxlStatusName(c.status), c.text) << c.status;
}

TEST(PxlAdapter, FactoryMapHoldsTheDefaultMeshNodesAndAMaterialFactoryOfItsOwn)
{
    qb::CLPXLSceneHandler handler;
    PXL::FactoryMap& map = handler.GetFactories();
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(PXL::OBJECT_MESH), handler.GetMeshNodeFactory());
    EXPECT_NE(dynamic_cast<PXL::DefaultMeshNodeFactory*>(map.at(PXL::OBJECT_MESH)), nullptr);
    PXL::FactoryBase* materials = map.at(PXL::OBJECT_MATERIAL);
    ASSERT_NE(dynamic_cast<qb::CLPXLSceneHandler::CLMaterialFactory*>(materials), nullptr);
    EXPECT_NE(materials, handler.GetMaterialFactory()) << "the member factory is a second one";

    // Create returns a raw pointer that the caller has to delete, hence the wrapper.
    std::unique_ptr<PXL::Object> brick(materials->Create("brick", nullptr, nullptr));
    auto* material = dynamic_cast<qb::CLPXLSceneHandler::CLMaterial*>(brick.get());
    ASSERT_NE(material, nullptr);
    // Only the part after the last '|' shows up in the file name.
    material->SetFullName("room|wall|brick");
    EXPECT_EQ(material->GetParameterFilename(), "materials/brick.json");

    // a second registration replaces the entry and deletes nothing
    qb::CLPXLSceneHandler::CLMaterialFactory other;
    PXL::RegisterFactory(map, &other, PXL::OBJECT_MATERIAL);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map.at(PXL::OBJECT_MATERIAL), &other);
    // Creating through the old pointer shows that the replaced factory is still alive and usable.
    std::unique_ptr<PXL::Object> still(materials->Create("still", nullptr, nullptr));
    EXPECT_NE(still, nullptr);
}

TEST(PxlAdapter, MeshFactoryMakesEmptyNamedGeometry)
{
    qb::CLPXLSceneHandler handler;
    const std::unique_ptr<PXL::Mesh3> mesh = handler.GetMesh3Factory()->Create("meshes/rock");
    EXPECT_EQ(mesh->m_name, "meshes/rock");
    EXPECT_EQ(mesh->GetVertexCount(), 0u);
}

TEST(PxlAdapter, TextureOwnsItsImageAndFreesItOnce)
{
    int deletions = 0;
    qb::CLPXLSceneHandler handler;
    {
        // The inner scope destroys the texture before the count is read. Bind, Commit and Update
        // answer -1 even while the image is present.
        std::unique_ptr<PXL::Texture> texture = handler.GetTextureFactory()->CreateTexture(new CountedImage(deletions), true);
        ASSERT_NE(dynamic_cast<qb::CLPXLTexture*>(texture.get()), nullptr);
        EXPECT_EQ(texture->Bind(0), -1);
        EXPECT_EQ(texture->Commit(), -1);
        EXPECT_EQ(texture->Update(1.5f), -1);
        EXPECT_EQ(texture->GetStatus(), 0);
    }
    EXPECT_EQ(deletions, 1) << "destroying the texture frees its image";

    // The count goes on from 1, so 2 means that Release itself freed this image. Release also
    // clears the pointer, which keeps a second call from freeing the image again.
    qb::CLPXLTexture released(new CountedImage(deletions), true);
    EXPECT_EQ(released.Release(), 0);
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(released.m_image, nullptr);
    EXPECT_EQ(released.Release(), 0);
    EXPECT_EQ(released.Bind(3), -1);
    EXPECT_EQ(released.GetStatus(), 0);
    EXPECT_EQ(deletions, 2) << "a second release frees nothing";
}

}  // namespace
