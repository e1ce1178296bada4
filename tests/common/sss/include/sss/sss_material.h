#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qb/math/vector4.h"

// The translucent materials of the scattering workload: measured coefficients by name,
// completed with the derived coefficients of the dipole diffusion model, and the device
// record both calculators upload. Plain values.
struct SSSMaterial {
    // Where the material's mesh lies: its triangles in the packed triangle order and its
    // sample points in the sample-point buffers.
    std::int32_t firstTriangle = 0;
    std::int32_t triangleCount = 0;
    std::int32_t firstSample = 0;
    std::int32_t sampleCount = 0;

    float scale = 10.0f;  // applied to the table's coefficients
    qb::math::Vector4 sigma_s{0, 0, 0, 0};
    qb::math::Vector4 sigma_a{0, 0, 0, 0};
    qb::math::Vector4 g{0, 0, 0, 0};  // mean scattering cosine; always 0
    float eta = 0.0f;

    // Set by derive().
    qb::math::Vector4 sigma_t{0, 0, 0, 0};
    qb::math::Vector4 sigma_s_reduced{0, 0, 0, 0};
    qb::math::Vector4 sigma_t_reduced{0, 0, 0, 0};
    qb::math::Vector4 alpha_reduced{0, 0, 0, 0};
    qb::math::Vector4 D{0, 0, 0, 0};
    qb::math::Vector4 sigma_tr{0, 0, 0, 0};
    qb::math::Vector4 de{0, 0, 0, 0};
    qb::math::Vector4 sigma_tm{0, 0, 0, 0};
    float Cp_norm = 0.0f;
    float Cp = 0.0f;
    float Ce = 0.0f;
    float A = 0.0f;
    float min_sigma_tr = 0.0f;

    // The derived members from sigma_s, sigma_a, g and eta, in declaration order (single
    // precision). Every derived vector has w = 0.
    void derive();
};

// The device form of a material: 112 bytes, little-endian, no gaps.
struct SSSMaterialRecord {
    float sigma_t[4];
    float D[4];
    float sigma_tr[4];
    float de[4];
    float sigma_tm[4];
    float Cp_norm;
    float Cp;
    float Ce;
    float A;
    std::int32_t firstSample;
    std::int32_t sampleCount;
    std::int32_t firstTriangle;
    std::int32_t triangleCount;
};
static_assert(sizeof(SSSMaterialRecord) == 112, "material records are 112 bytes");

// x, y, z, w into a field of a device record.
inline void storeVector(const qb::math::Vector4& v, float (&out)[4])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
    out[3] = v.w;
}

// One row of the measured table: coefficients per colour channel before scaling.
struct SSSMaterialRow {
    const char* name;
    float sigma_s[3];
    float sigma_a[3];
    float eta;
};

// The refractive index of a row that sets none ("custom"): the value of the measured rows
// but marble.
constexpr float kDefaultEta = 1.3f;

// The 13 rows in table order, "custom" last with kDefaultEta.
const std::vector<SSSMaterialRow>& sssMaterialRows();

// The row named exactly name (case-sensitive), its coefficients scaled, g = 0, the given
// sample-point count, not yet derived; the ranges are left to the caller. A name without a
// row throws qb::Exception "Unknown scattering material \"<name>\"".
SSSMaterial sssMaterialTable(const std::string& name, std::int32_t samplePoints);

// The Fresnel moments C1 and C2 of the better-dipole model's polynomial fits.
float fresnelMoment1(float x);
float fresnelMoment2(float x);

SSSMaterialRecord packMaterial(const SSSMaterial& material);

// The material's constants as OpenCL C source (a development aid): the five device vectors,
// then Cp_norm, Cp, Ce, A, min_sigma_tr and eta, fixed notation with 8 decimals.
std::string materialConstantsText(const SSSMaterial& material);
// Writes materialConstantsText to writePath + "sss.cl" (writePath ends in "/"); false when
// the file cannot be written.
bool writeMaterialConstants(const SSSMaterial& material, const std::string& writePath);

// The next value of the plug-in's process-wide seed generator (qb::CmwcRandom::shared()),
// which is never reseeded. Not thread-safe.
std::uint32_t cmwcRandom();
