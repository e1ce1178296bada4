#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cl_contour_fixture.h"
#include "phantom.h"
#include "qb/resources.h"
#include "qb_lsseg_reference/lsseg_reference.h"
#include "qb_lsseg/lsseg_volume.h"

namespace {

using contour_test::at;
using contour_test::ContourCalculator;
using contour_test::count;
using contour_test::Size;

// The phantom, padded and halved as the host does with "useHalf".
const LSSegVolume& halvedPhantom()
{
    static LSSegVolume* volume = [] {
        auto* v = new LSSegVolume;
        v->fromBytes(lsseg_phantom::makeVolume(), "brain.rawb");
        v->halve();
        return v;
    }();
    return *volume;
}

// The driver's clSetKernelArg, except that argument 8 answers CL_INVALID_VALUE and argument
// 9 CL_INVALID_MEM_OBJECT (only create_ls has them: the grid width and height).
clew::PFN_clSetKernelArg driverSetKernelArg = nullptr;
cl_int failGridWidthAndHeight(cl_kernel kernel, cl_uint index, std::size_t size, const void* value)
{
    if (index == 8) return CL_INVALID_VALUE;
    if (index == 9) return CL_INVALID_MEM_OBJECT;
    return driverSetKernelArg(kernel, index, size, value);
}

// Puts failGridWidthAndHeight in the entry table while it lives.
class FailingGridArguments {
public:
    FailingGridArguments()
    {
        driverSetKernelArg = clew::clSetKernelArg;
        clew::clSetKernelArg = failGridWidthAndHeight;
    }
    ~FailingGridArguments() { clew::clSetKernelArg = driverSetKernelArg; }
};

// The small grid of the agreement tests: a bright blob with a little structured noise.
const Size kBlobSize{40, 48, 36};
std::vector<float> blobVolume(const Size& size)
{
    std::vector<float> volume(count(size));
    for (int z = 0; z < size[2]; ++z)
        for (int y = 0; y < size[1]; ++y)
            for (int x = 0; x < size[0]; ++x)
                volume[at(size, x, y, z)] = 60.0f + 170.0f * std::exp(-((x - 20) * (x - 20) + (y - 22) * (y - 22) +
                                                                        (z - 18) * (z - 18)) / 150.0f) +
                                            static_cast<float>((x * 37 + y * 17 + z * 101) % 23);
    return volume;
}

// The host reference's level set over a volume: smoothed and seeded as initLevelSet does, then
// advanced by update.
struct HostLevelSet {
    HostLevelSet(const std::vector<float>& volume, const Size& s, int scale)
        : size(s), smoothed(count(s)), a(count(s)), b(count(s))
    {
        lsseg_reference::gauss3x3x3(volume.data(), smoothed.data(), size);
        lsseg_reference::initLevelSet(a.data(), size);
        for (const LSSegSeed& seed : kLSSegSeeds) {
            lsseg_reference::addSeed(a.data(), b.data(), seed.scaled(scale), size);
            std::swap(a, b);
        }
    }
    void update(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            lsseg_reference::update(a.data(), b.data(), smoothed.data(), size, 0, size[2]);
            std::swap(a, b);
        }
    }
    float maxDifference(const std::vector<float>& device) const
    {
        float worst = 0.0f;
        for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(device[i] - a[i]));
        return worst;
    }

    Size size;
    std::vector<float> smoothed, a, b;
};

}  // namespace

// Two failing arguments: the error is the first one's, not a blend of both codes
// (CL_INVALID_VALUE | CL_INVALID_MEM_OBJECT would read CL_OUT_OF_HOST_MEMORY).
TEST_F(ContourCalculator, TwoFailingArgumentsReportTheFirstOnesError)
{
    const Size size{16, 16, 16};
    const std::vector<float> volume(count(size), 100.0f);
    std::string thrown;
    {
        FailingGridArguments failing;
        thrown = qbcl_test::thrownText([&] { start(volume.data(), size, 1); });
    }
    EXPECT_EQ(qbcl_test::firstLine(thrown), "OpenCL error: [CL_INVALID_VALUE]") << thrown;
}

// The device runs the reference's math: seeding and update steps over a small noisy
// volume agree voxel for voxel (within the device's fast-math rounding).
TEST_F(ContourCalculator, KernelsAgreeWithTheHostReference)
{
    const Size size = kBlobSize;
    const std::vector<float> volume = blobVolume(size);
    calc.iterations = 6;
    start(volume.data(), size, 4);  // scale 4 puts the seeds inside this small grid

    HostLevelSet host(volume, size, 4);
    EXPECT_LT(host.maxDifference(read()), 1e-4f) << "after seeding";

    calc.compute();
    host.update(6);
    EXPECT_LT(host.maxDifference(read()), 1e-3f) << "after 6 updates";
    const auto inside = std::count_if(host.a.begin(), host.a.end(), [](float v) { return v < 0.0f; });
    EXPECT_GT(inside, 0);
}

// The update at every kind of local size it may be launched with agrees with the host's: the
// tuner's candidates, the runtime's choice, groups whose one-voxel ring crosses the grid's
// edges, thin groups, and a group too large for the kernel's work-group arrays.
TEST_F(ContourCalculator, UpdatesAgreeWithTheHostReferenceAtEveryLocalSize)
{
    struct Case {
        const char* name;
        qb::WorkSize local;
    };
    const Case cases[] = {
        {"the runtime's choice", qb::WorkSize()},
        {"4 x 4 x 4", qb::WorkSize(4, 4, 4)},
        {"8 x 8 x 1", qb::WorkSize(8, 8, 1)},
        {"8 x 8 x 4", qb::WorkSize(8, 8, 4)},
        {"a group as wide as the grid", qb::WorkSize(40, 4, 3)},
        {"thin groups", qb::WorkSize(20, 2, 2)},
        {"a group as large as a slice", qb::WorkSize(40, 48, 1)},
    };
    const Size size = kBlobSize;
    const std::vector<float> volume = blobVolume(size);
    calc.iterations = 5;
    start(volume.data(), size, 4);
    HostLevelSet host(volume, size, 4);
    host.update(5);

    for (const Case& c : cases) {
        calc.candidates = {c.local};
        calc.selected = 0;
        calc.initLevelSet();
        calc.compute();
        EXPECT_LT(host.maxDifference(read()), 1e-4f) << c.name;
    }
}

TEST_F(ContourCalculator, SeedsAreInsideAndEverythingFarFromThemOutside)
{
    const LSSegVolume& v = halvedPhantom();
    start(v.paddedFloats.data(), v.paddedSize, 2);
    const std::vector<float>& phi = read();
    const Size& size = v.paddedSize;

    for (std::size_t n = 0; n < kLSSegSeeds.size(); ++n) {
        const LSSegSeed s = kLSSegSeeds[n].scaled(2);
        float worst = -1e9f;
        for (int z = s.z; z < s.z + s.c; ++z)
            for (int y = s.y; y < s.y + s.b; ++y)
                for (int x = s.x; x < s.x + s.a; ++x) worst = std::max(worst, phi[at(size, x, y, z)]);
        EXPECT_LT(worst, 0.0f) << "seed " << n + 1 << " has a voxel that is not inside";
    }
    // Voxels more than the band away from every box hold the outside value.
    int checked = 0;
    for (int z = 0; z < size[2]; z += 5)
        for (int y = 0; y < size[1]; y += 5)
            for (int x = 0; x < size[0]; x += 5) {
                bool far = true;
                for (const LSSegSeed& seed : kLSSegSeeds) {
                    const LSSegSeed s = seed.scaled(2);
                    const int m = static_cast<int>(lsseg_reference::kBand) + 1;
                    if (x > s.x - m && x < s.x + s.a + m && y > s.y - m && y < s.y + s.b + m && z > s.z - m &&
                        z < s.z + s.c + m)
                        far = false;
                }
                if (!far) continue;
                ++checked;
                ASSERT_EQ(phi[at(size, x, y, z)], lsseg_reference::kBand) << x << "," << y << "," << z;
            }
    EXPECT_GT(checked, 1000);
}

// The front grows from the seeds into the bright structures and stops at their edges.
TEST_F(ContourCalculator, UpdatesMoveTheZeroCrossingTowardThePhantomsEdges)
{
    const LSSegVolume& v = halvedPhantom();
    start(v.paddedFloats.data(), v.paddedSize, 2);
    const Size& size = v.paddedSize;

    // The bright structures at half resolution, and a shell of 2 voxels around them.
    std::vector<char> bright(count(size), 0), nearBright(count(size), 0);
    for (int z = 0; z < size[2]; ++z)
        for (int y = 0; y < size[1]; ++y)
            for (int x = 0; x < size[0]; ++x) {
                bright[at(size, x, y, z)] = lsseg_phantom::isBright(2 * x + 1, 2 * y + 1, 2 * z + 1);
                for (int d = -4; d <= 4 && !nearBright[at(size, x, y, z)]; d += 4)
                    for (int e = -4; e <= 4; e += 4)
                        if (lsseg_phantom::isBright(2 * x + 1 + d, 2 * y + 1 + e, 2 * z + 1 + (d + e) / 2))
                            nearBright[at(size, x, y, z)] = 1;
            }
    struct Tally {
        std::size_t brightInside = 0, strayInside = 0;
    };
    auto tally = [&](const std::vector<float>& phi) {
        Tally t;
        for (std::size_t i = 0; i < phi.size(); ++i) {
            if (phi[i] >= 0.0f) continue;
            if (bright[i]) ++t.brightInside;
            if (!nearBright[i]) ++t.strayInside;
        }
        return t;
    };
    const std::size_t brightTotal = static_cast<std::size_t>(std::count(bright.begin(), bright.end(), 1));

    const Tally seeded = tally(read());
    for (int call = 0; call < 4; ++call) calc.compute();  // 256 update steps
    const Tally evolved = tally(read());

    const double seededShare = static_cast<double>(seeded.brightInside) / brightTotal;
    const double evolvedShare = static_cast<double>(evolved.brightInside) / brightTotal;
    EXPECT_LT(seededShare, 0.15);
    EXPECT_GT(evolvedShare, 0.5) << "seeded " << seededShare;
    EXPECT_LT(evolved.strayInside, evolved.brightInside / 100) << "the front leaked out of the bright structures";
}

TEST_F(ContourCalculator, OnACPUDeviceTheRuntimeChoosesTheOnlyLocalSize)
{
    if (!qb::cl::isCPUDevice(device())) GTEST_SKIP() << "not a CPU device";
    const LSSegVolume& v = halvedPhantom();
    start(v.paddedFloats.data(), v.paddedSize, 2);
    ASSERT_EQ(calc.candidates.size(), 1u);
    EXPECT_EQ(calc.candidates[0].dims(), 0);
    EXPECT_FALSE(calc.interop);
}
