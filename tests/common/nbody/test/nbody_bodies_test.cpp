// The initial galaxy (as generated and as staged) and the checks of body counts and files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "nbody/bodies.h"

namespace {

// Reads the whole file as raw floats in the machine's byte order. A missing file makes file_size
// throw, which fails the test.
std::vector<float> readStaged(const std::string& name)
{
    const std::string path = std::string(QB_STAGE_DATA) + "/qb/" + nbody::kBodyFolder + name;
    std::ifstream in(path, std::ios::binary);
    // Integer division drops trailing bytes that do not fill a float.
    std::vector<float> values(std::filesystem::file_size(path) / sizeof(float));
    in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
    return values;
}

// Circular orbits: each velocity is perpendicular to the radius in the disk plane, with the
// speed that the mass inside the radius gives (gravitational constant 1), to the spread a
// thin disk allows; one central heavy body, marked in its velocity's w; total mass 1.
void expectDiskGalaxy(const std::vector<float>& p, const std::vector<float>& v)
{
    const std::size_t n = p.size() / 4;
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(v.size(), p.size());
    // At least two bodies are needed, since p[7], the second body's mass, is read below.
    ASSERT_GT(n, 1u);
    double mass = 0.0;
    std::vector<std::pair<double, std::size_t>> byRadius;
    for (std::size_t i = 0; i < n; ++i) {
        mass += p[4 * i + 3];
        byRadius.push_back({std::hypot(p[4 * i], p[4 * i + 1]), i});
    }
    EXPECT_NEAR(mass, 1.0, 1e-3);
    EXPECT_EQ(v[3], 1.0f) << "the central body is marked";
    std::size_t marked = 0;
    for (std::size_t i = 0; i < n; ++i) marked += v[4 * i + 3] != 0.0f;
    EXPECT_EQ(marked, 1u);
    // With 4096 bodies each disk body weighs 0.75 / 4095, so the ratio is about 1365, well above
    // the limit.
    EXPECT_GT(p[3], 100.0f * p[7]) << "the central body outweighs the others";
    // The central body has radius 0 and sorts first, so its mass is already in inside when the
    // first orbit is checked.
    std::sort(byRadius.begin(), byRadius.end());
    double inside = 0.0;
    // Counting gives one failure for each kind of error instead of one for each of up to a million
    // bodies.
    std::size_t badSpeed = 0, badDirection = 0;
    for (const auto& [radius, i] : byRadius) {
        // The central body has no orbit, and its zero radius would be a divisor.
        if (i != 0) {
            const double speed = std::hypot(v[4 * i], v[4 * i + 1]);
            const double circular = std::sqrt(inside / radius);
            if (std::fabs(speed - circular) > 0.01 * circular) ++badSpeed;
            // The cosine of the angle between radius and velocity, 0 for a circular orbit. The
            // limit of 1e-3 allows a deviation of about 0.06 degrees.
            const double radial = (p[4 * i] * v[4 * i] + p[4 * i + 1] * v[4 * i + 1]) / (radius * speed);
            if (std::fabs(radial) > 1e-3) ++badDirection;
            EXPECT_EQ(v[4 * i + 2], 0.0f);
        }
        // Added after the check, so a body's own mass does not count toward its speed, just as the
        // generator counts only the bodies ranked before it.
        inside += p[4 * i + 3];
    }
    EXPECT_EQ(badSpeed, 0u);
    EXPECT_EQ(badDirection, 0u);
}

TEST(NBodyGalaxy, StagedFilesHoldADiskGalaxyOfTheirCount)
{
    struct Case {
        const char* positions;
        const char* velocities;
        std::size_t bodies;
    } cases[] = {{"bodyPos_128k.dat", "bodyVel_128k.dat", 131072}, {"bodyPos_1024k.dat", "bodyVel_1024k.dat", 1048576}};
    for (const Case& c : cases) {
        // Names the file pair in failures reported from inside the helper.
        SCOPED_TRACE(c.positions);
        const std::vector<float> p = readStaged(c.positions);
        const std::vector<float> v = readStaged(c.velocities);
        // A wrong size does not stop the test, so the galaxy's shape is still checked.
        EXPECT_EQ(p.size(), c.bodies * 4);
        expectDiskGalaxy(p, v);
    }
}

TEST(NBodyGalaxy, TheSameSeedGivesTheSameBodiesAndAnotherSeedOthers)
{
    const nbody::Galaxy a = nbody::makeDiskGalaxy(4096, 7);
    const nbody::Galaxy b = nbody::makeDiskGalaxy(4096, 7);
    const nbody::Galaxy c = nbody::makeDiskGalaxy(4096, 8);
    // Exact comparison of floats is intended: the same seed has to repeat every bit.
    EXPECT_EQ(a.positions, b.positions);
    EXPECT_EQ(a.velocities, b.velocities);
    EXPECT_NE(a.positions, c.positions);
    expectDiskGalaxy(c.positions, c.velocities);
}

TEST(NBodyChecks, BodyCountsTheKernelsServe)
{
    // 3072 and 768 are multiples of 256 without being powers of two, so they separate the
    // power-of-two rule from a mere divisibility rule; 256 is a power of two but too small.
    struct Case {
        const char* name;
        std::int64_t count;
        bool accepted;
    } cases[] = {
        {"default", 131072, true},     {"smallest", 512, true},         {"largest file", 1048576, true},
        {"below the sort's", 256, false}, {"not a power of two", 3072, false}, {"a fraction's 1024", 1024, true},
        {"zero", 0, false},            {"negative", -1024, false},      {"multiple of 256 only", 768, false},
    };
    for (const Case& c : cases) EXPECT_EQ(nbody::checkBodyCount(c.count).empty(), c.accepted) << c.name;
    EXPECT_NE(nbody::checkBodyCount(3072).find("3072"), std::string::npos) << "the message names the count";
}

TEST(NBodyChecks, BodyFileNamesArePlainNames)
{
    // Names with either separator are refused wherever the test runs, while a space inside a name
    // is accepted.
    struct Case {
        const char* name;
        bool accepted;
    } cases[] = {
        {"bodyPos_128k.dat", true}, {"my bodies.dat", true}, {"", false},       {".", false},
        {"..", false},              {"../bodyPos_128k.dat", false}, {"/etc/passwd", false}, {"sub/bodies.dat", false},
        {"..\\bodies.dat", false},
    };
    for (const Case& c : cases) EXPECT_EQ(nbody::checkBodyFileName(c.name).empty(), c.accepted) << c.name;
}

TEST(NBodyChecks, BodyFilesHoldSixteenBytesPerBody)
{
    // 131,072 bodies need 2,097,152 bytes. One byte less is refused; a longer file is accepted, so
    // a small run can use a large file.
    struct Case {
        const char* name;
        std::uint64_t bytes;
        std::int64_t count;
        bool accepted;
    } cases[] = {
        {"exact", 131072 * 16, 131072, true},
        {"longer than needed", 1048576 * 16, 131072, true},
        {"one byte short", 131072 * 16 - 1, 131072, false},
        {"the small file for the large count", 131072 * 16, 1048576, false},
        {"empty", 0, 512, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nbody::checkBodyFileSize("f.dat", c.bytes, c.count).empty(), c.accepted) << c.name;
}

// A value that is not a number or infinite in any of the bodies read is refused, naming the
// file and the body; the values after the count are not read.
TEST(NBodyChecks, BodyFilesWithValuesThatAreNotFiniteAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        // Four values per body: index 4 * 3 + 1 = 13 is the y of body 3, and 2045 the y of body
        // 511, the last one counted.
        std::size_t at;  // the value replaced in a file of 512 bodies
        float value;
        std::int64_t count;
        const char* refusal;  // "" when accepted
    } cases[] = {
        {"finite", 0, 1e30f, 512, ""},
        {"largest float", 2045, std::numeric_limits<float>::max(), 512, ""},
        {"nan position", 4 * 3 + 1, nan, 512, "body file f.dat: body 3 is not finite (nan)"},
        {"infinite x", 4 * 511, inf, 512, "body file f.dat: body 511 is not finite (inf)"},
        {"minus infinite mass", 3, -inf, 512, "body file f.dat: body 0 is not finite (-inf)"},
        {"signalling nan", 4 * 100 + 2, std::numeric_limits<float>::signaling_NaN(), 512,
         "body file f.dat: body 100 is not finite (nan)"},
        {"after the count", 4 * 512, nan, 512, ""},
    };
    for (const Case& c : cases) {
        // Holds 1024 bodies, twice the count of 512, so index 2048 exists but lies just past the
        // checked range. A fresh vector for each case keeps one bad value from reaching the next.
        std::vector<float> values = nbody::makeDiskGalaxy(1024, 5).positions;
        values[c.at] = c.value;
        // Compares the whole message, so a change to its wording in checkBodyValues has to be
        // repeated in the table.
        EXPECT_EQ(nbody::checkBodyValues("f.dat", values, c.count), c.refusal) << c.name;
    }
}

}  // namespace
