// The material table, its derived coefficients, the device record and the seed generator.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <sstream>

#include "qb/cmwc_random.h"
#include "qb/exception.h"
#include "qb/testing/temp_folder.h"
#include "sss/sss_material.h"

namespace {

TEST(SSSMaterialTable, ThirteenRowsMarbleRefractsMoreCustomGetsTheDefault)
{
    const char* names[] = {"apple",  "chicken1", "chicken2", "cream",      "ketchup",   "marble", "potato",
                           "skimmilk", "skin1",  "skin2",    "spectralon", "wholemilk", "custom"};
    const auto& rows = sssMaterialRows();
    ASSERT_EQ(rows.size(), 13u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_STREQ(rows[i].name, names[i]);
        // The name is wrapped in std::string so that == compares the text, not two pointers. The
        // values are expected to be the very float literals, so exact equality is used.
        EXPECT_EQ(rows[i].eta, std::string(names[i]) == "marble" ? 1.5f : 1.3f) << names[i];
    }
    EXPECT_EQ(sssMaterialTable("custom", 8192).eta, kDefaultEta);
}

TEST(SSSMaterialTable, LookupScalesTheRowAndKeepsRangesForTheCaller)
{
    const SSSMaterial m = sssMaterialTable("marble", 8192);
    // The scaled coefficients add up to the sigma_t in kDerived: 21.9 + 0.021 = 21.921.
    EXPECT_FLOAT_EQ(m.sigma_s.x, 21.9f);
    EXPECT_FLOAT_EQ(m.sigma_s.y, 26.2f);
    EXPECT_FLOAT_EQ(m.sigma_s.z, 30.0f);
    EXPECT_FLOAT_EQ(m.sigma_a.x, 0.021f);
    EXPECT_FLOAT_EQ(m.sigma_a.z, 0.071f);
    EXPECT_EQ(m.sigma_s.w, 0.0f);
    EXPECT_EQ(m.sigma_a.w, 0.0f);
    EXPECT_EQ(m.g.x, 0.0f);
    EXPECT_EQ(m.eta, 1.5f);
    EXPECT_EQ(m.sampleCount, 8192);
    // The lookup knows no mesh; prepareScene fills these ranges for each scattering mesh.
    EXPECT_EQ(m.firstTriangle, 0);
    EXPECT_EQ(m.triangleCount, 0);
    EXPECT_EQ(m.firstSample, 0);
}

TEST(SSSMaterialTable, NamesWithoutARowAreRejectedNotLeftUndefined)
{
    // Matching is exact: a capital letter or a trailing blank is enough to miss. The message
    // quotes the name, which keeps the blank and the empty name visible.
    for (const char* name : {"Marble", "marble ", "", "velvet"})
        EXPECT_THAT([&] { sssMaterialTable(name, 8192); },
                    testing::ThrowsMessage<qb::Exception>(
                        testing::HasSubstr("Unknown scattering material \"" + std::string(name) + "\"")))
            << '"' << name << '"';
}

struct Expected {
    const char* name;
    // Three channels each; the fourth component is checked to be 0 separately. For marble's first
    // channel sigma_tr is sqrt(3 x 0.021 x 21.921) = 1.17517, and min_sigma_tr below repeats it as
    // the smallest of the three.
    float sigma_t[3], D[3], sigma_tr[3], de[3];
    float Cp_norm, Cp, Ce, A, min_sigma_tr;
};

// Worked out by hand in double precision from the dipole formulas and the Fresnel fits.
const Expected kDerived[] = {
    {"marble",
     {21.921f, 26.241f, 30.071f},
     {0.0152061189f, 0.0127027679f, 0.0110848769f},
     {1.17516935f, 1.79656422f, 2.53083445f},
     {0.032419772f, 0.0270907706f, 0.0236498087f},
     1.10104788f, 0.100864852f, 0.268695336f, 3.62517097f, 1.17516935f},
    {"skin1",
     {7.72f, 10.5f, 14.9f},
     {0.0431778929f, 0.0317460317f, 0.0223713647f},
     {2.72235192f, 7.31778655f, 14.6478667f},
     {0.0939804857f, 0.0738968982f, 0.0579039744f},
     1.06509411f, 0.138676333f, 0.351276078f, 2.33898571f, 2.72235192f},
    // no absorption: no transport attenuation, yet a finite diffusion constant
    {"spectralon",
     {116.0f, 204.0f, 149.0f},
     {0.00287356322f, 0.00163398693f, 0.00223713647f},
     {0.0f, 0.0f, 0.0f},
     {0.00612356322f, 0.00348202614f, 0.00476733781f},
     1.06509411f, 0.138676333f, 0.351276078f, 2.33898571f, 0.0f},
};

void expectRelative(float actual, float expected, float tolerance, const std::string& what)
{
    // A relative tolerance plus a small absolute one. Spectralon expects a sigma_tr of 0, where
    // the relative part vanishes and 1e-7 is all that is left.
    EXPECT_NEAR(actual, expected, tolerance * std::fabs(expected) + 1e-7f) << what;
}

TEST(SSSMaterial, DerivedCoefficientsMatchHandComputedValues)
{
    for (const Expected& e : kDerived) {
        SSSMaterial m = sssMaterialTable(e.name, 8192);
        m.derive();
        const std::string n = e.name;
        // Pointers into m and into the expected row, so that one loop covers all four vectors
        // channel by channel.
        const std::pair<const qb::math::Vector4*, const float*> vectors[] = {
            {&m.sigma_t, e.sigma_t}, {&m.D, e.D}, {&m.sigma_tr, e.sigma_tr}, {&m.de, e.de}};
        for (const auto& [v, want] : vectors) {
            for (int c = 0; c < 3; ++c) expectRelative((*v)[c], want[c], 1e-5f, n + " channel " + std::to_string(c));
            EXPECT_EQ(v->w, 0.0f) << n;
        }
        EXPECT_TRUE(std::isfinite(m.D.x) && std::isfinite(m.de.x)) << n;
        // single-precision fits: the second moment loses digits to cancellation
        expectRelative(m.Cp_norm, e.Cp_norm, 1e-5f, n + " Cp_norm");
        expectRelative(m.Cp, e.Cp, 1e-5f, n + " Cp");
        expectRelative(m.Ce, e.Ce, 5e-4f, n + " Ce");
        expectRelative(m.A, e.A, 5e-4f, n + " A");
        expectRelative(m.min_sigma_tr, e.min_sigma_tr, 1e-5f, n + " min_sigma_tr");
        expectRelative(m.sigma_tm.x, m.sigma_t.x, 1e-6f, n + " sigma_tm with g = 0");
    }
}

TEST(SSSMaterialRecord, FieldsAtTheirOffsets)
{
    // Five 16-byte vectors, four floats and four 32-bit integers: 80 + 16 + 16 = 112, with no
    // padding. The device reads the record by these offsets, so a field moved in the struct has to
    // move in the kernels too.
    EXPECT_EQ(sizeof(SSSMaterialRecord), 112u);
    const struct {
        const char* field;
        std::size_t offset, expected;
    } fields[] = {
        {"sigma_t", offsetof(SSSMaterialRecord, sigma_t), 0},
        {"D", offsetof(SSSMaterialRecord, D), 16},
        {"sigma_tr", offsetof(SSSMaterialRecord, sigma_tr), 32},
        {"de", offsetof(SSSMaterialRecord, de), 48},
        {"sigma_tm", offsetof(SSSMaterialRecord, sigma_tm), 64},
        {"Cp_norm", offsetof(SSSMaterialRecord, Cp_norm), 80},
        {"Cp", offsetof(SSSMaterialRecord, Cp), 84},
        {"Ce", offsetof(SSSMaterialRecord, Ce), 88},
        {"A", offsetof(SSSMaterialRecord, A), 92},
        {"firstSample", offsetof(SSSMaterialRecord, firstSample), 96},
        {"sampleCount", offsetof(SSSMaterialRecord, sampleCount), 100},
        {"firstTriangle", offsetof(SSSMaterialRecord, firstTriangle), 104},
        {"triangleCount", offsetof(SSSMaterialRecord, triangleCount), 108},
    };
    for (const auto& f : fields) EXPECT_EQ(f.offset, f.expected) << f.field;
}

template <class T>
T at(const unsigned char* bytes, std::size_t offset)
{
    T value;
    // Copies the bytes out, as the buffer is not aligned for T; T has to be trivially copyable.
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

TEST(SSSMaterialRecord, PackCarriesTheDeviceFieldsOnly)
{
    SSSMaterial m = sssMaterialTable("skin1", 8192);
    m.derive();
    m.firstTriangle = 12;
    m.triangleCount = 34;
    m.firstSample = 8192;
    // The fields checked in the offset test fill all 112 bytes, so sigma_s, sigma_a, g, eta and
    // min_sigma_tr have no place in the record.
    const SSSMaterialRecord record = packMaterial(m);
    unsigned char bytes[sizeof record];
    std::memcpy(bytes, &record, sizeof record);
    // Values are copied unchanged, hence the exact comparison. The component varies from vector to
    // vector, which also catches components packed in the wrong order.
    EXPECT_EQ(at<float>(bytes, 0), m.sigma_t.x);
    EXPECT_EQ(at<float>(bytes, 12), m.sigma_t.w);
    EXPECT_EQ(at<float>(bytes, 20), m.D.y);
    EXPECT_EQ(at<float>(bytes, 40), m.sigma_tr.z);
    EXPECT_EQ(at<float>(bytes, 48), m.de.x);
    EXPECT_EQ(at<float>(bytes, 68), m.sigma_tm.y);
    EXPECT_EQ(at<float>(bytes, 80), m.Cp_norm);
    EXPECT_EQ(at<float>(bytes, 84), m.Cp);
    EXPECT_EQ(at<float>(bytes, 88), m.Ce);
    EXPECT_EQ(at<float>(bytes, 92), m.A);
    EXPECT_EQ(at<std::int32_t>(bytes, 96), 8192);
    EXPECT_EQ(at<std::int32_t>(bytes, 100), 8192);
    EXPECT_EQ(at<std::int32_t>(bytes, 104), 12);
    EXPECT_EQ(at<std::int32_t>(bytes, 108), 34);
}

TEST(SSSMaterialConstants, SourceTextInOrderAndWrittenUnderTheWritePath)
{
    SSSMaterial m = sssMaterialTable("marble", 8192);
    m.derive();
    std::istringstream text(materialConstantsText(m));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 11u);
    // rfind with position 0 is a starts-with test. The digits stop at 21.92 because the float
    // nearest to 21.921 may print differently further on.
    EXPECT_EQ(lines[0].rfind("__constant float4 sigma_t = (float4)(21.92", 0), 0u) << lines[0];
    const std::string zeroW = ", 0.00000000f);";
    // Compares the end of the line: the fourth component is printed too, with eight decimals.
    EXPECT_EQ(lines[0].substr(lines[0].size() - zeroW.size()), zeroW) << lines[0];
    EXPECT_EQ(lines[4].rfind("__constant float4 sigma_tm = (float4)(", 0), 0u) << lines[4];
    EXPECT_EQ(lines[5].rfind("__constant float Cp_norm = 1.101", 0), 0u) << lines[5];
    // 1.5 is exact in binary, so here the full line can be compared.
    EXPECT_EQ(lines[10], "__constant float eta = 1.50000000f;");

    const qb::testing::TempFolder folder("sss constants");
    ASSERT_TRUE(writeMaterialConstants(m, folder.path() + "/"));
    EXPECT_EQ(qb::testing::readFile(folder.file("sss.cl")), materialConstantsText(m));
    // The missing folder is not created; the failure comes back as false, not as an exception.
    EXPECT_FALSE(writeMaterialConstants(m, folder.file("missing") + "/"));
}

// The only test that draws from the plug-in's generator: its state is process-wide.
TEST(SSSSeeds, FirstDrawsOfTheSharedGeneratorAndItsContinuation)
{
    // 0xFFFFFFFE - (18782 x 666 + 362436), the carry being 0 after the first multiply
    EXPECT_EQ(cmwcRandom(), 0xFF3B99AEu);
    // These literals hold just for the first draws in the process, so no earlier code may have
    // drawn from the shared generator.
    EXPECT_EQ(cmwcRandom(), 355238189u);
    EXPECT_EQ(cmwcRandom(), 722992366u);
    qb::CmwcRandom fresh;
    // Skips the three values already drawn, which puts fresh in step with the shared state.
    for (int i = 0; i < 3; ++i) fresh.next();
    EXPECT_EQ(cmwcRandom(), fresh.next());
    // Each comparison draws once from both sides, the fourth value above and the fifth here. That
    // cmwcRandom and shared() continue one sequence shows that they use the same state.
    EXPECT_EQ(qb::CmwcRandom::shared().next(), fresh.next());
}

}  // namespace
