/*
 * Turns a material name into the constants of a diffusion model for scattering. sssMaterialTable()
 * fetches the scaled scattering and absorption coefficients, and derive() computes everything else
 * from them, from g and from eta. Only after that do the two outputs make sense: packMaterial()
 * copies the results into a record, and materialConstantsText() prints them as OpenCL constants,
 * which writeMaterialConstants() saves.
 */
#include "sss/sss_material.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "qb/cmwc_random.h"
#include "qb/exception.h"

using qb::math::Vector4;

namespace {

Vector4 times(const Vector4& a, const Vector4& b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }

// op on x, y and z; w = 0.
template <class Op>
Vector4 perChannel(const Vector4& a, const Vector4& b, Op op)
{
    // The fourth component is set rather than computed, because the coefficients carry w = 0 and a
    // division there would give 0 / 0 or 1 / 0.
    return {op(a.x, b.x), op(a.y, b.y), op(a.z, b.z), 0.0f};
}

// x, y, z from the row; w = 0.
Vector4 channels(const float (&c)[3], float scale) { return {c[0] * scale, c[1] * scale, c[2] * scale, 0.0f}; }

}  // namespace

// Works per colour channel, and each line uses results of the lines above, so the order matters.
// For a channel with reduced scattering 2 and absorption 1, sigma_t_reduced is 3, D is 1 / 9,
// sigma_tr is sqrt(1 / (1 / 9)) = 3, and de is 2.131 / 9 / sqrt(2 / 3), about 0.29.
void SSSMaterial::derive()
{
    const Vector4 one(1.0f, 1.0f, 1.0f, 1.0f);
    const auto quotient = [](float p, float q) { return p / q; };
    sigma_t = sigma_s + sigma_a;
    sigma_s_reduced = times(sigma_s, one + (-g));
    sigma_t_reduced = sigma_s_reduced + sigma_a;
    alpha_reduced = perChannel(sigma_s_reduced, sigma_t_reduced, quotient);
    D = perChannel(one, sigma_t_reduced * 3.0f, quotient);
    // Zero absorption, as in the "spectralon" row, gives 0 here and so a min_sigma_tr of 0.
    sigma_tr = perChannel(sigma_a, D, [](float a, float d) { return std::sqrt(a / d); });
    de = perChannel(D, alpha_reduced, [](float d, float alpha) { return 2.131f * d / std::sqrt(alpha); });
    sigma_tm = times(sigma_s, one + (-times(g, g))) + sigma_a;
    // Takes the moment for the inverse ratio, while the next lines use eta itself. With eta = 1.3
    // the argument is about 0.77, so this call uses the other polynomial in fresnelMoment1().
    Cp_norm = 1.0f / (1.0f - 2.0f * fresnelMoment1(1.0f / eta));
    Cp = (1.0f - 2.0f * fresnelMoment1(eta)) / 4.0f;
    Ce = (1.0f - 3.0f * fresnelMoment2(eta)) / 2.0f;
    A = (1.0f - Ce) / (2.0f * Cp);
    // w stays out of the minimum; it is 0 and would win over any positive channel.
    min_sigma_tr = std::min({sigma_tr.x, sigma_tr.y, sigma_tr.z});
}

float fresnelMoment1(float x)
{
    float twice;
    // Two polynomial fits, one on each side of 1, evaluated in nested form. Both give twice the
    // moment, hence the halving at the end.
    if (x > 1.0f)
        twice = -9.23372f + x * (22.2272f + x * (-20.9292f + x * (10.2291f + x * (-2.54396f + 0.254913f * x))));
    else
        twice = 0.919317f + x * (-3.4793f + x * (6.75335f + x * (-7.80989f + x * (4.98554f - 1.36881f * x))));
    return twice / 2.0f;
}

float fresnelMoment2(float x)
{
    // the fit for x above 1 serves every x
    const float thrice = (x * (1213.67f + x * (-568.556f + x * (164.798f + x * (-27.0181f + 1.91826f * x)))) - 1641.1f) +
                         (((135.926f / x - 656.175f) / x + 1376.53f) / x);
    // The fit gives three times the moment. Its terms in 1 / x mean that x must not be 0.
    return thrice / 3.0f;
}

const std::vector<SSSMaterialRow>& sssMaterialRows()
{
    static const std::vector<SSSMaterialRow> rows = {
        {"apple", {2.29f, 2.39f, 1.97f}, {0.003f, 0.0034f, 0.046f}, 1.3f},
        {"chicken1", {0.15f, 0.21f, 0.38f}, {0.015f, 0.077f, 0.19f}, 1.3f},
        {"chicken2", {0.19f, 0.25f, 0.32f}, {0.018f, 0.088f, 0.2f}, 1.3f},
        {"cream", {7.38f, 5.47f, 3.15f}, {0.002f, 0.0028f, 0.0163f}, 1.3f},
        {"ketchup", {0.18f, 0.07f, 0.03f}, {0.061f, 0.97f, 1.45f}, 1.3f},
        {"marble", {2.19f, 2.62f, 3.0f}, {0.0021f, 0.0041f, 0.0071f}, 1.5f},
        {"potato", {0.68f, 0.7f, 0.55f}, {0.0024f, 0.009f, 0.12f}, 1.3f},
        {"skimmilk", {0.7f, 1.22f, 1.9f}, {0.0014f, 0.0025f, 0.0142f}, 1.3f},
        {"skin1", {0.74f, 0.88f, 1.01f}, {0.032f, 0.17f, 0.48f}, 1.3f},
        {"skin2", {1.09f, 1.59f, 1.76f}, {0.0013f, 0.07f, 0.145f}, 1.3f},
        {"spectralon", {11.6f, 20.4f, 14.9f}, {0.0f, 0.0f, 0.0f}, 1.3f},
        {"wholemilk", {2.55f, 3.21f, 3.77f}, {0.0011f, 0.0024f, 0.014f}, 1.3f},
        {"custom", {0.15f, 0.5f, 0.5f}, {0.00004f, 0.2f, 0.2f}, kDefaultEta},
    };
    return rows;
}

SSSMaterial sssMaterialTable(const std::string& name, std::int32_t samplePoints)
{
    const auto& rows = sssMaterialRows();
    // The match is exact and case-sensitive, and the first row wins, so a second row with the same
    // name would never be found.
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const SSSMaterialRow& r) { return name == r.name; });
    if (row == rows.end()) throw qb::Exception("Unknown scattering material \"" + name + "\"", __FILE__, __LINE__);
    SSSMaterial material;
    material.sampleCount = samplePoints;
    // Both coefficients get the same scale, which leaves their ratio unchanged. The caller still
    // has to run derive() and set the triangle and sample ranges.
    material.sigma_s = channels(row->sigma_s, material.scale);
    material.sigma_a = channels(row->sigma_a, material.scale);
    material.eta = row->eta;
    return material;
}

SSSMaterialRecord packMaterial(const SSSMaterial& material)
{
    // Copies what derive() left in the material, so that must have run. min_sigma_tr and eta are
    // not copied; the text form below does include them.
    SSSMaterialRecord record;
    storeVector(material.sigma_t, record.sigma_t);
    storeVector(material.D, record.D);
    storeVector(material.sigma_tr, record.sigma_tr);
    storeVector(material.de, record.de);
    storeVector(material.sigma_tm, record.sigma_tm);
    record.Cp_norm = material.Cp_norm;
    record.Cp = material.Cp;
    record.Ce = material.Ce;
    record.A = material.A;
    record.firstSample = material.firstSample;
    record.sampleCount = material.sampleCount;
    record.firstTriangle = material.firstTriangle;
    record.triangleCount = material.triangleCount;
    return record;
}

std::string materialConstantsText(const SSSMaterial& m)
{
    std::ostringstream out;
    // Fixed notation guarantees a decimal point, so that 2 becomes "2.00000000f", a valid float
    // literal. Magnitudes below about 5e-9 print as zero.
    out << std::fixed << std::setprecision(8);
    const std::pair<const char*, const Vector4*> vectors[] = {
        {"sigma_t", &m.sigma_t}, {"D", &m.D}, {"sigma_tr", &m.sigma_tr}, {"de", &m.de}, {"sigma_tm", &m.sigma_tm}};
    for (const auto& [name, v] : vectors)
        out << "__constant float4 " << name << " = (float4)(" << v->x << "f, " << v->y << "f, " << v->z << "f, " << v->w
            << "f);\n";
    const std::pair<const char*, float> scalars[] = {{"Cp_norm", m.Cp_norm}, {"Cp", m.Cp},
                                                     {"Ce", m.Ce},           {"A", m.A},
                                                     {"min_sigma_tr", m.min_sigma_tr}, {"eta", m.eta}};
    for (const auto& [name, value] : scalars) out << "__constant float " << name << " = " << value << "f;\n";
    return out.str();
}

bool writeMaterialConstants(const SSSMaterial& material, const std::string& writePath)
{
    // The file name is appended directly, so writePath must end in a separator. An existing file
    // is replaced.
    std::ofstream file(writePath + "sss.cl", std::ios::trunc);
    if (!file) return false;
    file << materialConstantsText(material);
    // Flushing here brings out errors of the buffered write while they can still be returned; the
    // destructor would swallow them.
    return static_cast<bool>(file.flush());
}

// Draws from a shared generator, so each call also moves the sequence on for its other users.
std::uint32_t cmwcRandom() { return qb::CmwcRandom::shared().next(); }
