/*
 * Binds textures to their source, an image or a video player, and builds ready textures from image
 * files. A texture copies the name and size of its source when it takes it. CreateAndSetup loads
 * the image by kind, lets CreateTexture wrap it, applies the sampler flags and commits.
 */
#include "pxl/pxl_texture.h"

#include "pxl/pxl_image.h"
#include "pxl/pxl_video.h"

namespace PXL {

namespace {

// The loader of each kind; false when nothing loaded.
bool loadKind(Image& image, std::int32_t kind, const std::string& fileName, std::uint32_t flags)
{
    // The sequence and array loaders return a count, so a count of 0 is a failure here. Kinds
    // without a file loader, such as video, fail too.
    switch (kind) {
    case TEXTURE_KIND_2D: return image.Load(fileName, (flags & TEXTURE_FLAG_LOAD_HINT) != 0);
    case TEXTURE_KIND_VOLUME: return image.LoadSequence(fileName) > 0;
    case TEXTURE_KIND_2D_ARRAY: return image.LoadSequenceArray(fileName) > 0;
    case TEXTURE_KIND_CUBE: return image.LoadCube(fileName);
    case TEXTURE_KIND_CUBE_ARRAY: return image.LoadCubeArray(fileName) > 0;
    default: return false;
    }
}

}  // namespace

TextureKind TextureKindFromImageType(std::int32_t imageType)
{
    if (imageType >= 1 && imageType <= 5) return static_cast<TextureKind>(imageType);
    return imageType == IMAGE_TYPE_CUBE_ARRAY ? TEXTURE_KIND_CUBE_ARRAY : TEXTURE_KIND_NONE;
}

Texture::Texture() = default;

// A null image is read as type 0 instead of being dereferenced.
Texture::Texture(Image* image, bool imageFlag) : Texture(image, TextureKindFromImageType(image ? image->GetType() : 0), imageFlag) {}

Texture::Texture(Image* image, std::int32_t kind, bool imageFlag) : m_kind(kind), m_image_flag(imageFlag) { TakeImage(image); }

Texture::Texture(VideoPlayer* player, bool imageFlag)
    : m_video(player), m_kind(TEXTURE_KIND_VIDEO), m_image_flag(imageFlag)
{
    if (player) {
        m_name = player->GetClipName();
        m_width = player->width;
        m_height = player->height;
    }
}

Texture::~Texture() = default;

// Overwrites m_image without freeing the previous one, so a caller replacing an image must call
// Release first, as SetImage does. A null image leaves the name and size alone.
void Texture::TakeImage(Image* image)
{
    m_image = image;
    if (!image) return;
    m_name = image->GetName();
    m_width = static_cast<std::int32_t>(image->GetWidth());
    m_height = static_cast<std::int32_t>(image->GetHeight());
}

void Texture::SetImage(Image* image, std::int32_t kind)
{
    Release();
    m_kind = kind;
    TakeImage(image);
}

void Texture::SetImage(Image* image) { SetImage(image, m_kind); }

// Returns 1 only when the player reports a positive result; its 0 and -1 both become 0. Asking
// again for the same time returns 0 without decoding.
int Texture::UpdateVideo(float seconds)
{
    if (!m_video || seconds == m_last_video_time) return 0;
    m_last_video_time = seconds;
    return m_video->Update(seconds) > 0 ? 1 : 0;
}

void ReleaseAndDelete::operator()(Texture* texture) const
{
    if (!texture) return;
    // The destructor is defaulted and does not call Release, so it has to happen here before the
    // delete.
    texture->Release();
    delete texture;
}

TextureFactory::~TextureFactory() = default;

std::unique_ptr<Texture> TextureFactory::CreateAndSetup(std::int32_t kind, const std::string& fileName,
                                                        std::uint32_t flags)
{
    // Held here until a texture exists, so both early returns free the image.
    auto image = std::make_unique<Image>();
    if (!loadKind(*image, kind, fileName, flags)) return nullptr;
    std::unique_ptr<Texture> texture = CreateTexture(image.get(), true);
    if (!texture) return nullptr;
    image.release();  // the texture's Release frees it from now on
    // Without flags the texture is linear, mipmapped and repeating; one filter serves both
    // minifying and magnifying.
    const std::int32_t filter = (flags & TEXTURE_FLAG_NEAREST) ? SAMPLER_NEAREST : SAMPLER_LINEAR;
    const std::int32_t wrap = (flags & TEXTURE_FLAG_CLAMP) ? SAMPLER_CLAMP : SAMPLER_REPEAT;
    texture->SetMinFilter(filter);
    texture->SetMagFilter(filter);
    texture->SetMipFilter((flags & TEXTURE_FLAG_NO_MIPS) ? SAMPLER_NO_MIPS : SAMPLER_MIPMAPS);
    texture->SetWrapU(wrap);
    texture->SetWrapV(wrap);
    texture->SetWrapW(wrap);
    texture->SetSRGB((flags & TEXTURE_FLAG_SRGB) != 0);
    texture->SetAnisotropic((flags & TEXTURE_FLAG_ANISOTROPIC) != 0);
    texture->Commit();
    return texture;
}

}  // namespace PXL
