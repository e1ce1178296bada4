#pragma once
// The records the path tracer's host shares with its device code: lights, materials and the
// sampling distributions, all little-endian 32-bit fields.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vcm {

// Light types of LightRecord::type.
enum LightType : std::int32_t { kEnvironmentLight = 0, kPointLight = 3 };

// 192 bytes: a rotation (row-major 4 x 4) and its inverse, the colour (the fourth value the
// scene radius for the environment light, 1 for a point light), the position (w = 1), the type.
struct LightRecord {
    float rotation[16] = {};
    float inverse[16] = {};
    float colour[4] = {};
    float position[4] = {};
    float reserved0[4] = {};
    std::int32_t type = 0;
    std::int32_t reserved1[3] = {};
};
static_assert(sizeof(LightRecord) == 192 && offsetof(LightRecord, type) == 176, "light records are 192 bytes");

// Material types of MaterialRecord::type.
enum MaterialType : std::int32_t {
    kGlass = 0, kMatte = 1, kMirror = 2, kRoughGlass = 4, kGlossy = 5, kMetal = 6,
};

// 64 bytes. For metals the two colour texture references hold float triples instead (bytes 0
// to 11 and 16 to 27): see setMetalConstants.
struct MaterialRecord {
    std::int32_t colourOffset = 0;
    std::int32_t colourWidth = 0;
    std::int32_t colourHeight = 0;
    std::int32_t secondOffset = 0;
    std::int32_t secondWidth = 0;
    std::int32_t secondHeight = 0;
    float dielectric = 0.0f;  // 1 for a surface that refracts or has a dielectric coat
    float ior = 0.0f;
    float roughness2 = 0.0f;
    std::int32_t type = 0;
    std::int32_t normalOffset = 0;
    std::int32_t normalFlag = 0;  // 1 when the normal map has more than 4096 texels
    std::int32_t normalWidth = 0;
    std::int32_t normalHeight = 0;
    std::int32_t reserved[2] = {};
};
static_assert(sizeof(MaterialRecord) == 64 && offsetof(MaterialRecord, normalOffset) == 40,
              "material records are 64 bytes");

// Where a texture lies in its set, in texels; a missing texture is all zero.
struct TextureRef {
    std::int32_t offset = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// The texture references of one material, by role.
struct MaterialTextures {
    TextureRef colour;  // set 0
    TextureRef second;  // set 2
    TextureRef normal;  // set 1
};

// The record of a material named `name`: the first keyword of the table found in the name
// decides its type and constants; a name without one gets only its normal-map fields (the
// rest zero).
MaterialRecord materialRecord(const std::string& name, const MaterialTextures& textures);

// The n-element distribution record: n (raw), the values over their integral, the cdf over
// the integral (values undivided when the integral is not above 0). 2n + 2 floats appended to
// out; returns the integral.
float buildDistribution1D(const float* values, std::int32_t n, std::vector<float>& out);
// Width and height (raw), the marginal record over the rows' integrals, then one conditional
// record per row: 2 x height x (width + 2) + 4 floats appended to out.
void buildDistribution2D(const float* luminance, std::int32_t width, std::int32_t height, std::vector<float>& out);
// Floats a 2-D record of width x height takes.
std::size_t distribution2DSize(std::int32_t width, std::int32_t height);

// A 32-bit integer stored bit for bit in a float slot, and back.
inline float rawInt(std::int32_t v)
{
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}
inline std::int32_t intOf(float f)
{
    std::int32_t v;
    std::memcpy(&v, &f, sizeof v);
    return v;
}

// The rotation by `degrees` about the unit axis (x, y, z), row-major, fourth row and column
// (0, 0, 0, 1).
void makeRotation(float degrees, float x, float y, float z, float out[16]);

// The two lights of a scene without a light cache: the environment light (type 0, centred on
// the scene, the scene radius as its colour's fourth value) with weight 0.1 and a point light
// with weight 1.
struct DefaultLights {
    std::vector<LightRecord> lights;
    std::vector<float> importance;
};
DefaultLights defaultLights(const float sceneCentre[4], float sceneRadius);

}  // namespace vcm
