/*
 * Checks how textures are made from image files and who owns the image afterwards.
 * TextureFactory::CreateAndSetup loads the image first, then asks the factory's CreateTexture for
 * an object, sets its sampler fields from the flags and commits it. The HostTexture and
 * HostTextureFactory classes count these calls, so the tests can tell that a commit happened once
 * or that no texture was made at all. Further tests construct textures directly to check image
 * replacement and video updates.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "pxl/pxl_image.h"
#include "pxl/pxl_texture.h"
#include "pxl/pxl_video.h"
#include "pxl/testing/image_files.h"

using PXL::Image;
using PXL::Texture;

namespace {

// The host side of a texture, as the test plug-ins make it: Release frees the image.
class HostTexture : public Texture {
public:
    using Texture::Texture;
    // Release has to be called from this destructor: once the base destructor runs, a virtual call
    // no longer reaches this class and the image would leak.
    ~HostTexture() override { Release(); }
    int Bind(int) override { return -1; }
    // Counts the call and then returns -1. CreateAndSetup still hands out the texture, so it does
    // not take this result as a failure.
    int Commit() override { return ++commits, -1; }
    // The texture owns its image. Clearing the pointer makes a second call harmless, which happens
    // when SetImage has released an image and the destructor follows later.
    int Release() override
    {
        ++releases;
        delete m_image;
        m_image = nullptr;
        return 0;
    }
    int Update(float) override { return -1; }
    int GetStatus() override { return 0; }

    int commits = 0;
    int releases = 0;
};

class HostTextureFactory : public PXL::TextureFactory {
public:
    std::unique_ptr<Texture> CreateTexture(Image* image, bool imageFlag) override
    {
        // Counted so that a test can tell a texture that was never made from one that was made and
        // thrown away.
        ++created;
        return std::make_unique<HostTexture>(image, imageFlag);
    }
    int created = 0;
};

// Fixture that writes small PNG files into its folder, for the factory to load by name.
class Textures : public pxltest::ImageFolder {
protected:
    void png(const std::string& name, std::uint32_t w = 2, std::uint32_t h = 2)
    {
        const std::vector<unsigned char> pixels((w * 4) * h, 0x40);
        // A failed ASSERT leaves only this helper; the calling test goes on and then fails where
        // it loads the file.
        ASSERT_TRUE(Image::SavePng(path(name).c_str(), w, h, pixels.data(), PXL::IMAGE_FORMAT_RGBA8888, false));
    }
    HostTextureFactory factory;
};

// The downcast is valid because the factory of this fixture makes nothing but HostTexture objects.
HostTexture& host(const std::unique_ptr<Texture>& t) { return static_cast<HostTexture&>(*t); }

}  // namespace

TEST_F(Textures, CreateAndSetupSetsTheSamplerFromTheFlags)
{
    // Width and height differ, so a swap of the two would be noticed.
    png("wall.png", 4, 2);
    // The filter value is expected for both minification and magnification, and the wrap value for
    // all three axes.
    struct Case {
        std::uint32_t flags;
        int filter, mip, wrap;
        bool srgb, anisotropic;
    };
    // With no flag the fields are 2, 2, 2. Nearest turns the filters to 1, no-mips turns the mip
    // filter to 3 and clamp turns the wrap modes to 1. The last row sets six bits together to show
    // that the effects combine; the load hint changes none of the checked fields.
    const Case cases[] = {
        {0, 2, 2, 2, false, false},
        {PXL::TEXTURE_FLAG_CLAMP | PXL::TEXTURE_FLAG_NO_MIPS, 2, 3, 1, false, false},
        {PXL::TEXTURE_FLAG_NEAREST, 1, 2, 2, false, false},
        {PXL::TEXTURE_FLAG_SRGB, 2, 2, 2, true, false},
        {PXL::TEXTURE_FLAG_ANISOTROPIC | PXL::TEXTURE_FLAG_LOAD_HINT, 2, 2, 2, false, true},
        {0x7E, 1, 3, 1, true, true},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Texture> t = factory.CreateAndSetup(PXL::TEXTURE_KIND_2D, "wall.png", c.flags);
        ASSERT_NE(t, nullptr) << std::hex << c.flags;
        EXPECT_EQ(t->m_min_filter, c.filter) << std::hex << c.flags;
        EXPECT_EQ(t->m_mag_filter, c.filter) << std::hex << c.flags;
        EXPECT_EQ(t->m_mip_filter, c.mip) << std::hex << c.flags;
        EXPECT_EQ(t->m_wrap_u, c.wrap) << std::hex << c.flags;
        EXPECT_EQ(t->m_wrap_v, c.wrap) << std::hex << c.flags;
        EXPECT_EQ(t->m_wrap_w, c.wrap) << std::hex << c.flags;
        EXPECT_EQ(t->m_srgb, c.srgb) << std::hex << c.flags;
        EXPECT_EQ(t->m_anisotropic, c.anisotropic) << std::hex << c.flags;
        EXPECT_EQ(host(t).commits, 1);
        EXPECT_TRUE(t->m_image_flag);
        EXPECT_EQ(t->m_kind, PXL::TEXTURE_KIND_2D);
        EXPECT_EQ(t->m_name, "wall.png");
        EXPECT_EQ(t->m_width, 4);
        EXPECT_EQ(t->m_height, 2);
        ASSERT_NE(t->m_image, nullptr);
        EXPECT_NE(t->m_image->GetData(), nullptr);
    }
}

TEST_F(Textures, CreateAndSetupLoadsEachKindOrReturnsNull)
{
    // Two numbered files make two slices, hence the depth of 2 for the volume and the 2D array
    // below.
    png("anim_0001.png");
    png("anim_0002.png");
    // A cube needs six faces, told apart by the suffix. The array variant also has a layer number
    // in its name; the one layer 000 gives a depth of 6, as faces are counted rather than cubes.
    for (const char* face : {"8515", "8516", "8517", "8518", "8519", "851a"}) {
        png(std::string("sky_") + face + ".png");
        png(std::string("env000_") + face + ".png");
    }
    struct Case {
        std::int32_t kind;
        const char* name;
        std::int32_t imageType;  // 0: no texture
        std::uint32_t depth;
    };
    const Case cases[] = {
        {PXL::TEXTURE_KIND_VOLUME, "anim", PXL::IMAGE_TYPE_VOLUME, 2},
        {PXL::TEXTURE_KIND_2D_ARRAY, "anim", PXL::IMAGE_TYPE_2D_ARRAY, 2},
        {PXL::TEXTURE_KIND_CUBE, "sky", PXL::IMAGE_TYPE_CUBE, 6},
        {PXL::TEXTURE_KIND_CUBE_ARRAY, "env", PXL::IMAGE_TYPE_CUBE_ARRAY, 6},
        {PXL::TEXTURE_KIND_VIDEO, "anim", 0, 0},
        {PXL::TEXTURE_KIND_NONE, "anim", 0, 0},
        {PXL::TEXTURE_KIND_2D, "missing.png", 0, 0},
        {PXL::TEXTURE_KIND_VOLUME, "none", 0, 0},
        {PXL::TEXTURE_KIND_2D, "broken.png", 0, 0},
    };
    // A correct PNG signature followed by junk: the file passes as a PNG by its first bytes and
    // fails only when it is decoded.
    data.write("broken.png", "\x89PNG\r\n\x1a\n" + std::string(30, 'x'));
    for (const Case& c : cases) {
        // The counter runs on through the loop, so each row compares against its own starting
        // value.
        const int before = factory.created;
        std::unique_ptr<Texture> t = factory.CreateAndSetup(c.kind, c.name, 0);
        if (c.imageType == 0) {
            EXPECT_EQ(t, nullptr) << c.kind << " " << c.name;
            EXPECT_EQ(factory.created, before) << "no texture is made for an image that does not load";
            continue;
        }
        ASSERT_NE(t, nullptr) << c.kind << " " << c.name;
        EXPECT_EQ(t->m_kind, c.kind);
        EXPECT_EQ(t->m_image->GetType(), c.imageType);
        EXPECT_EQ(t->m_image->depth, c.depth);
    }
}

TEST(PxlTexture, KindFromImageType)
{
    // Image types 0 to 5 map to the same number, but type 6 maps to kind 7, so a plain cast would
    // be wrong. Values outside the range, 7 and -1, give kind 0.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 7}, {7, 0}, {-1, 0}};
    for (const auto& [type, kind] : cases) EXPECT_EQ(PXL::TextureKindFromImageType(type), kind) << type;
}

TEST(PxlTexture, ConstructorsAndSetImage)
{
    HostTexture empty;
    EXPECT_EQ(empty.m_kind, PXL::TEXTURE_KIND_NONE);
    EXPECT_EQ(empty.m_image, nullptr);
    EXPECT_EQ(empty.m_width, 0);
    EXPECT_FALSE(empty.m_image_flag);
    // NaN compares unequal to every number, so even time 0 counts as new for the first video
    // update.
    EXPECT_TRUE(std::isnan(empty.m_last_video_time));
    EXPECT_FLOAT_EQ(empty.m_scale.y, 1.0f);

    // Allocated with new because the texture takes ownership and its Release deletes the image.
    auto* first = new Image(4, 2, PXL::IMAGE_FORMAT_RGB888);
    first->name = "first";
    HostTexture t(first, PXL::TEXTURE_KIND_2D_ARRAY, false);
    EXPECT_EQ(t.m_name, "first");
    EXPECT_EQ(t.m_kind, PXL::TEXTURE_KIND_2D_ARRAY);
    EXPECT_EQ(t.m_wrap_w, 2);

    auto* second = new Image(8, 16, PXL::IMAGE_FORMAT_RGB888);
    second->name = "second";
    // The order inside SetImage matters: releasing after the new pointer is stored would delete
    // the new image. Name and size come from the new image, while the kind given to the
    // constructor stays.
    t.SetImage(second);
    EXPECT_EQ(t.releases, 1) << "the old image is released first";
    EXPECT_EQ(t.m_image, second);
    EXPECT_EQ(t.m_name, "second");
    EXPECT_EQ(t.m_width, 8);
    EXPECT_EQ(t.m_height, 16);
    EXPECT_EQ(t.m_kind, PXL::TEXTURE_KIND_2D_ARRAY);
}

TEST(PxlTexture, UpdateVideoAdvancesOncePerTime)
{
    pxltest::CleanPaths paths;
    PXL::File::SetDataPath(PXL_TEST_CLIPS);
    // Declared before the texture, so it is destroyed after it; the texture only points to the
    // player.
    PXL::VideoPlayer player("pinwheels_420.ogg");
    HostTexture t(&player, false);
    EXPECT_EQ(t.m_kind, PXL::TEXTURE_KIND_VIDEO);
    EXPECT_EQ(t.m_name, "pinwheels_420.ogg");
    EXPECT_EQ(t.m_width, player.width);
    EXPECT_GT(t.m_width, 0);
    // a fresh texture has no last time: time 0 decodes the first frame
    EXPECT_EQ(t.UpdateVideo(0.0f), 1);
    // Asking again for the same time returns 0, so several users of one texture in a frame do not
    // advance the clip twice.
    EXPECT_EQ(t.UpdateVideo(0.0f), 0);
    EXPECT_EQ(t.UpdateVideo(2.0f), 1);
    HostTexture still;
    // Without a video there is nothing to update, and the answer is 0 rather than an error.
    EXPECT_EQ(still.UpdateVideo(1.0f), 0);
}
