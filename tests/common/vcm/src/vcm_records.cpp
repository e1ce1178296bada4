/*
 * Builds the records and sampling tables that the calculator caches: a material from its name,
 * distributions in one and two dimensions, and the default pair of lights. The tables are flat
 * float arrays with their integer sizes stored as raw bits. Both distribution builders append to
 * their output, which lets one record follow another.
 */
#include "vcm/vcm_records.h"

#include <cmath>

namespace vcm {

namespace {

constexpr float kDegree = 0.017453292f;

// Writes three floats at a byte offset; the caller must keep offset + 12 within the record.
void setTriple(MaterialRecord& r, std::size_t byteOffset, float a, float b, float c)
{
    const float v[3] = {a, b, c};
    std::memcpy(reinterpret_cast<char*>(&r) + byteOffset, v, sizeof v);
}

void setColour(MaterialRecord& r, const TextureRef& t)
{
    r.colourOffset = t.offset;
    r.colourWidth = t.width;
    r.colourHeight = t.height;
}

void setSecond(MaterialRecord& r, const TextureRef& t)
{
    r.secondOffset = t.offset;
    r.secondWidth = t.width;
    r.secondHeight = t.height;
}

bool has(const std::string& name, const char* word) { return name.find(word) != std::string::npos; }

}  // namespace

MaterialRecord materialRecord(const std::string& name, const MaterialTextures& t)
{
    MaterialRecord r;
    const auto dielectric = [&](MaterialType type, float ior, float roughness2) {
        r.type = type;
        setColour(r, t.colour);
        setSecond(r, t.second);
        r.dielectric = 1.0f;
        r.ior = ior;
        r.roughness2 = roughness2;
    };
    // The first matching word decides, so a name with both "glass" and "metal" becomes glass with
    // ior 1.6. A name that matches nothing, such as an empty one, keeps the default type and gets
    // only its normal texture.
    if (has(name, "matte") || has(name, "mirror")) {
        r.type = has(name, "matte") ? kMatte : kMirror;
        setColour(r, t.colour);
    } else if (has(name, "glass")) {
        dielectric(kGlass, 1.6f, 0.0f);
        if (has(name, "liquid") || has(name, "ice")) r.ior = 1.33f;
        // The later test overrides the earlier one: a glass named both liquid and lensShape ends
        // with 1.3.
        if (has(name, "lensShape")) r.ior = 1.3f;
    } else if (has(name, "roughg")) {
        dielectric(kRoughGlass, 1.6f, 0.01f);
    } else if (has(name, "cherry")) {
        dielectric(kGlossy, 1.44f, 0.0025f);
    } else if (has(name, "plastic")) {
        dielectric(kGlossy, 1.5f, 0.01f);
    } else if (has(name, "metal")) {
        r.type = kMetal;
        setTriple(r, 0, 4.03165f, 2.39416f, 1.6196f);
        setTriple(r, 16, 0.118f, 0.354f, 1.43897f);
        r.roughness2 = 0.0004f;
    } else if (has(name, "marble")) {
        dielectric(kGlossy, 1.5f, 0.01f);
    } else if (has(name, "shinygl")) {
        dielectric(kGlass, 1.33f, 0.0f);
    }
    r.normalOffset = t.normal.offset;
    r.normalWidth = t.normal.width;
    r.normalHeight = t.normal.height;
    // 64 x 64 is exactly 4096 and gives 0; 128 x 64 gives 1. The 64-bit product cannot overflow.
    r.normalFlag = std::int64_t(t.normal.width) * t.normal.height > 4096 ? 1 : 0;
    return r;
}

// Writes n, the values divided by their mean, then n + 1 cumulative values, and returns the mean.
// Weights 0.1 and 1.0 have mean 0.55 and give 2, 0.182, 1.818, 0, 0.091, 1. The input must not
// point into out, since the resize may move it.
float buildDistribution1D(const float* values, std::int32_t n, std::vector<float>& out)
{
    const std::size_t base = out.size();
    out.resize(base + 2 * std::size_t(n) + 2);
    float* f = out.data() + base + 1;
    float* cdf = f + n;
    out[base] = rawInt(n);
    cdf[0] = 0.0f;
    for (std::int32_t i = 0; i < n; ++i) {
        f[i] = values[i];
        cdf[i + 1] = cdf[i] + values[i] / float(n);
    }
    const float integral = cdf[n];
    // Values that sum to zero are left undivided, which avoids NaN.
    if (integral > 0.0f) {
        for (std::int32_t i = 0; i < n; ++i) f[i] /= integral;
        for (std::int32_t i = 0; i <= n; ++i) cdf[i] /= integral;
    }
    return integral;
}

std::size_t distribution2DSize(std::int32_t width, std::int32_t height)
{
    return 2 * std::size_t(height) * (std::size_t(width) + 2) + 4;
}

void buildDistribution2D(const float* luminance, std::int32_t width, std::int32_t height, std::vector<float>& out)
{
    // The record over the rows needs their integrals yet comes before them in out, so the rows are
    // built aside first.
    std::vector<float> rows;
    std::vector<float> integrals(std::size_t(height), 0.0f);
    for (std::int32_t y = 0; y < height; ++y)
        integrals[std::size_t(y)] = buildDistribution1D(luminance + std::size_t(y) * width, width, rows);
    out.push_back(rawInt(width));
    out.push_back(rawInt(height));
    buildDistribution1D(integrals.data(), height, out);
    out.insert(out.end(), rows.begin(), rows.end());
}

// The axis must have unit length. The matrix suits row vectors: -90 degrees about y gives the rows
// (0, 0, 1), (0, 1, 0) and (-1, 0, 0).
void makeRotation(float degrees, float x, float y, float z, float m[16])
{
    const float s = std::sin(degrees * kDegree);
    const float c = std::cos(degrees * kDegree);
    const float rows[16] = {x * x + (1 - x * x) * c, x * y * (1 - c) + z * s, x * z * (1 - c) - y * s, 0,
                            x * y * (1 - c) - z * s, y * y + (1 - y * y) * c, y * z * (1 - c) + x * s, 0,
                            x * z * (1 - c) + y * s, y * z * (1 - c) - x * s, z * z + (1 - z * z) * c, 0,
                            0, 0, 0, 1};
    std::memcpy(m, rows, sizeof rows);
}

DefaultLights defaultLights(const float sceneCentre[4], float sceneRadius)
{
    LightRecord sky;
    makeRotation(-90.0f, 0, 1, 0, sky.rotation);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) sky.inverse[4 * r + c] = sky.rotation[4 * c + r];  // a rotation's inverse
    // Copied before colour, position and type are set, so the lamp takes over the sky's rotation
    // and inverse but none of those.
    LightRecord lamp = sky;
    const float skyColour[4] = {0.435f, 0.34f, 0.31f, sceneRadius};
    std::memcpy(sky.colour, skyColour, sizeof skyColour);
    std::memcpy(sky.position, sceneCentre, sizeof sky.position);
    sky.position[3] = 1.0f;
    sky.type = kEnvironmentLight;
    const float lampColour[4] = {16.195f, 15.375f, 13.94f, 1.0f};
    const float lampPosition[4] = {0.0f, 5.0f, -2.0f, 1.0f};
    std::memcpy(lamp.colour, lampColour, sizeof lampColour);
    std::memcpy(lamp.position, lampPosition, sizeof lampPosition);
    lamp.type = kPointLight;
    // The weights follow the order of the lights: 0.1 for the sky, 1 for the lamp.
    return {{sky, lamp}, {0.1f, 1.0f}};
}

}  // namespace vcm
