#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "pxl/pxl_math.h"

namespace PXL {

class Image;
class VideoPlayer;

// What a texture is made of.
enum TextureKind : std::int32_t {
    TEXTURE_KIND_NONE = 0,
    TEXTURE_KIND_1 = 1,  // image type 1, made by no loader
    TEXTURE_KIND_2D = 2,
    TEXTURE_KIND_VOLUME = 3,
    TEXTURE_KIND_CUBE = 4,
    TEXTURE_KIND_2D_ARRAY = 5,
    TEXTURE_KIND_VIDEO = 6,
    TEXTURE_KIND_CUBE_ARRAY = 7,
};

// Image types 1 to 5 keep their number, 6 (cube array) gives 7, anything else 0.
TextureKind TextureKindFromImageType(std::int32_t imageType);

// Flags of TextureFactory::CreateAndSetup (any combination).
enum TextureFlags : std::uint32_t {
    TEXTURE_FLAG_NEAREST = 0x02,
    TEXTURE_FLAG_NO_MIPS = 0x04,
    TEXTURE_FLAG_CLAMP = 0x08,
    TEXTURE_FLAG_LOAD_HINT = 0x10,
    TEXTURE_FLAG_SRGB = 0x20,
    TEXTURE_FLAG_ANISOTROPIC = 0x40,
};

// Sampler numbers the framework stores for the renderer.
enum TextureSampler : std::int32_t {
    SAMPLER_CLAMP = 1,     // wrap modes
    SAMPLER_REPEAT = 2,
    SAMPLER_NEAREST = 1,   // filters
    SAMPLER_LINEAR = 2,
    SAMPLER_MIPMAPS = 2,   // mipmap mode
    SAMPLER_NO_MIPS = 3,
};

// A CPU image or a video clip with its sampler settings. The GPU side is the host's: its
// class implements the pure operations, and its Release frees the image. A texture never
// deletes its image or video player itself. One thread at a time.
class Texture {
public:
    // The last video time before any UpdateVideo: no time equals it.
    static constexpr float kNoVideoTime = std::numeric_limits<float>::quiet_NaN();

    Texture();
    // Name, size and kind from the image; the image is not owned.
    Texture(Image* image, bool imageFlag);
    Texture(Image* image, std::int32_t kind, bool imageFlag);
    // Kind 6; name and size from the player, which is not owned.
    Texture(VideoPlayer* player, bool imageFlag);
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    virtual int Bind(int unit) = 0;
    virtual int Commit() = 0;
    virtual int Release() = 0;
    virtual int Update(float seconds) = 0;
    virtual int GetStatus() = 0;

    // Release, then takes name, size (and kind) from the new image.
    void SetImage(Image* image, std::int32_t kind);
    void SetImage(Image* image);
    // 1 when the player advanced to `seconds` and has a new frame; 0 without a player, for
    // the time of the previous call, or without a new frame.
    int UpdateVideo(float seconds);

    void SetMinFilter(std::int32_t v) { m_min_filter = v; }
    void SetMagFilter(std::int32_t v) { m_mag_filter = v; }
    void SetMipFilter(std::int32_t v) { m_mip_filter = v; }
    void SetWrapU(std::int32_t v) { m_wrap_u = v; }
    void SetWrapV(std::int32_t v) { m_wrap_v = v; }
    void SetWrapW(std::int32_t v) { m_wrap_w = v; }
    void SetSRGB(bool v) { m_srgb = v; }
    void SetAnisotropic(bool v) { m_anisotropic = v; }
    bool SkipsCommit() const { return m_commit_skip; }

    std::string m_name;
    float m_last_video_time = kNoVideoTime;
    VideoPlayer* m_video = nullptr;
    Image* m_image = nullptr;
    std::int32_t m_kind = TEXTURE_KIND_NONE;
    std::int32_t m_render_state = 0;
    bool m_anisotropic = false;
    std::int32_t m_min_filter = SAMPLER_LINEAR;
    std::int32_t m_mag_filter = SAMPLER_LINEAR;
    std::int32_t m_mip_filter = SAMPLER_MIPMAPS;
    std::int32_t m_wrap_u = SAMPLER_REPEAT;
    std::int32_t m_wrap_v = SAMPLER_REPEAT;
    std::int32_t m_wrap_w = SAMPLER_REPEAT;
    Vector3D m_scale{1, 1, 1};
    bool m_image_flag = false;
    bool m_commit_skip = false;
    bool m_srgb = false;
    bool m_render_flag = false;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;

private:
    void TakeImage(Image* image);
};

// Ends a texture that its holder owns: Release (the host frees the image it holds), then
// the object through its virtual destructor.
struct ReleaseAndDelete {
    void operator()(Texture* texture) const;
};
using OwnedTexture = std::unique_ptr<Texture, ReleaseAndDelete>;

// The host's maker of textures.
class TextureFactory {
public:
    virtual ~TextureFactory();
    // A new texture built with the Texture (image, flag) constructor; never null.
    virtual std::unique_ptr<Texture> CreateTexture(Image* image, bool imageFlag) = 0;

    // Loads the image of `kind` (2, 3, 4, 5 or 7) from fileName, makes its texture, sets
    // the sampler from `flags` and commits it. Null, with nothing left allocated, for
    // another kind or an image that does not load.
    std::unique_ptr<Texture> CreateAndSetup(std::int32_t kind, const std::string& fileName, std::uint32_t flags);
};

}  // namespace PXL
