// The path tracer on the executing test driver (its kernels run as CUDA) over
// the generated bar scene at a small image size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "cu_lumen_calculator.h"
#include "lumen_bar_scene.h"
#include "qb/cu/environment.h"
#include "scene_files.h"
#include "shapes.h"
#include "sss/sss_host.h"
#include "qb/cu/image.h"
#include "qb/cu/memory.h"
#include "qb/device_objects.h"
#include "qb/resources.h"
#include "qb/scene/scene_loader.h"
#include "qb/testing/pictures.h"
#include "qb/testing/temp_folder.h"

namespace {

const std::string kStage = LUMEN_STAGE_DATA;
constexpr std::int32_t kW = 128, kH = 64;

qb::FreeCamera hostCamera() { return lumen_exec::barCamera(kW, kH); }

// The mean of each pixel's samples so far (linear radiance, four floats per pixel). Device
// memory of the executing driver is shared with the host.
std::vector<float> meanImage(const CU_LUMENCalculator& c)
{
    const auto* f = reinterpret_cast<const float*>(static_cast<std::uintptr_t>(c.buffer("filteredImage")->devicePointer));
    return std::vector<float>(f, f + std::size_t(kW) * kH * 4);
}

// a camera straight down onto the origin from the given height
qb::FreeCamera downCamera(float height)
{
    qb::FreeCamera camera;
    camera.setup("", kW, kH, 49.0f, 0.01f, 100.0f, false);
    camera.setView(qb::math::Vector4(0, height, 0, 1), qb::math::Vector4(0, 0, 0, 1), qb::math::Vector4(0, 0, -1, 0));
    camera.updateCornerRays();
    return camera;
}

double rmsDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (i % 4 != 3) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return std::sqrt(sum / double(a.size() / 4 * 3));
}

void loadBar(qb::SceneLoader& loader) { lumen_exec::loadBar(loader, kStage); }

// The mean radiance image after some iterations of a calculator over a loaded scene, read from
// one data folder and writing its caches into another.
std::vector<float> renderMean(qb::SceneLoader& loader, const std::string& read, const std::string& write,
                              const qb::FreeCamera& camera, int iterations, std::uint32_t salt)
{
    qb::Resources::instance().setReadPath(kStage);  // the modules
    qb::cu::Environment* environment = qb::cu::Environment::instance();
    environment->createContexts();
    environment->setCurrentDevice(0);
    qb::BaseTexture2D texture{qb::ImageFormat::RGBA32F, kW, kH};
    std::vector<std::uint32_t> seeds(std::size_t(kW) * kH * 4);
    for (std::size_t i = 0; i < seeds.size(); ++i) seeds[i] = std::uint32_t(i * 2654435761u + salt);
    std::vector<float> mean;
    {
        CU_LUMENCalculator c;
        c.setWidth(kW);
        c.setHeight(kH);
        c.setSeeds(seeds.data());
        c.setOutputTexture(&texture);
        c.setPaths(read, write, &loader);
        c.initCompute(false);
        c.setCamera(camera);
        for (int it = 0; it < iterations; ++it) c.iterate();
        mean = meanImage(c);
        c.release();
    }
    environment->releaseContexts();
    qb::cu::Environment::release();
    qb::Resources::instance().setReadPath("");
    return mean;
}

// Two renders with independent seeds: both finite and lit, and the gap between them shrinks
// as samples accumulate (as 1 / sqrt(samples) for an unbiased estimate; asserted at half).
TEST(CuLumenExec, IndependentRendersConvergeTowardsEachOther)
{
    qb::Resources::instance().setReadPath(kStage);
    qb::SceneLoader loader;
    loadBar(loader);
    qb::testing::TempFolder write{"cu lumen exec"};
    // the default point light lies above the generated room's ceiling: one inside it instead
    const float centre[4] = {0, 2, 0, 1};
    vcm::DefaultLights lights = vcm::defaultLights(centre, 6.0f);
    lights.lights[1].position[1] = 3.5f;
    lights.lights[1].position[2] = 0.0f;
    const std::string cache = write.path() + "/" + vcm::kCacheFolder;
    std::filesystem::create_directories(cache);
    vcm::QB_VCMCalculator::dumpArray(lights.lights, cache + "clLights.dat");
    vcm::QB_VCMCalculator::dumpArray(lights.importance, cache + "clLightImportance.dat");
    qb::cu::Environment* environment = qb::cu::Environment::instance();
    environment->createContexts();
    environment->setCurrentDevice(0);
    qb::BaseTexture2D texture{qb::ImageFormat::RGBA32F, kW, kH};
    // one render at a time: a context holds one program, whose kernels each calculator binds
    struct Render {
        std::vector<float> afterOne, afterSixteen, shown;
    };
    const auto render = [&](std::uint32_t salt) {
        std::vector<std::uint32_t> seeds(std::size_t(kW) * kH * 4);
        for (std::size_t i = 0; i < seeds.size(); ++i) seeds[i] = std::uint32_t(i * 2654435761u + 977u * salt);
        CU_LUMENCalculator c;
        c.setWidth(kW);
        c.setHeight(kH);
        c.setSeeds(seeds.data());
        c.setOutputTexture(&texture);
        c.setPaths(kStage, write.path() + "/", &loader);
        c.initCompute(false);
        c.setCamera(hostCamera());
        Render r;
        for (int it = 1; it <= 16; ++it) {
            c.mapOutput();
            c.iterate();
            c.unmapOutput();
            c.readOutput();
            if (it == 1) r.afterOne = meanImage(c);
        }
        r.afterSixteen = meanImage(c);
        const auto* shown = static_cast<const float*>(c.outputImage()->hostData);
        r.shown.assign(shown, shown + std::size_t(kW) * kH * 4);
        c.release();
        return r;
    };
    const Render a = render(1), b = render(2);
    int lit = 0;
    for (std::size_t i = 0; i < a.afterSixteen.size(); ++i) {
        ASSERT_TRUE(std::isfinite(a.afterSixteen[i])) << i;
        lit += i % 4 != 3 && a.afterSixteen[i] > 0 ? 1 : 0;
    }
    EXPECT_GT(lit, kW * kH * 2) << "most pixels see light";
    for (std::size_t i = 0; i < 64; i += 4)
        EXPECT_NEAR(a.shown[i], std::pow(std::min(a.afterSixteen[i], 1.0f), 1 / 2.2f), 1e-3) << "the gamma-encoded mean";
    // the shown pictures after 1 and 16 samples, kept for a look
    for (const auto& picture : {std::make_pair(&a.shown, "cu_lumen_exec_16_samples.png")}) {
        std::vector<std::uint8_t> rgba(std::size_t(kW) * kH * 4);
        for (std::size_t i = 0; i < rgba.size(); ++i)
            rgba[i] = i % 4 == 3 ? 255 : std::uint8_t(std::clamp((*picture.first)[i], 0.0f, 1.0f) * 255.0f + 0.5f);
        qb::testing::savePicture(rgba, kW, kH, write.path(), picture.second, false);
    }
    const double first = rmsDifference(a.afterOne, b.afterOne), last = rmsDifference(a.afterSixteen, b.afterSixteen);
    ASSERT_GT(first, 0.0);
    EXPECT_LT(last, 0.5 * first) << "1 sample: " << first << ", 16 samples: " << last;
    environment->releaseContexts();
    qb::cu::Environment::release();
    qb::Resources::instance().setReadPath("");
}

// The generated bar scene with the lights the calculator makes when none are cached: the
// default lamp lies inside the closed room, so what the camera sees is lit by it.
TEST(CuLumenExec, TheDefaultLampLightsTheGeneratedBar)
{
    qb::Resources::instance().setReadPath(kStage);
    qb::SceneLoader loader;
    loadBar(loader);
    qb::testing::TempFolder write{"cu lumen bar"};
    const std::vector<float> mean = renderMean(loader, kStage, write.path() + "/", hostCamera(), 4, 31);
    int lit = 0;
    for (int p = 0; p < kW * kH; ++p) lit += mean[std::size_t(p) * 4] + mean[std::size_t(p) * 4 + 1] > 0 ? 1 : 0;
    EXPECT_GT(lit, kW * kH * 3 / 4) << "pixels lit of " << kW * kH;
}

// A room of boxes (each with its own material) under the given lights, written as the
// generated scene's files and rendered for some iterations by a camera looking straight
// down from above the origin; the mean radiance image.
struct Slab {
    std::string name, material, texture;
    unsigned char grey;
    PXL::Vector3D centre, halfSize;
};

// A grey sky picture, row-major; none keeps the one rebuilt from the staged image.
struct SkyPicture {
    std::int32_t width = 0, height = 0;
    std::vector<float> grey;
};

std::vector<float> renderRoom(const std::vector<Slab>& slabs, const vcm::DefaultLights& lights, float cameraHeight,
                              int iterations, const SkyPicture& sky = {})
{
    qb::testing::TempFolder data{"cu lumen room"};
    const std::string root = data.path() + "/";
    const std::string media = root + vcm::kMediaFolder;
    {
        pxlgen::SceneFolder scene(media);
        scene.Settings("scene_martini.xml", {{"camera_position", "0 2 0"}, {"light_dir", "0.3 1 0.2"},
                                             {"light_color", "1 1 1"}, {"background_color", "0 0 0"},
                                             {"animation_multiplier", "1"}, {"play_time", "1000"}});
        scene.Texture("missing.png", 4, 4, std::vector<unsigned char>(48, 255));
        scene.Material("missing_mat", "missing.png");
        std::string rooms;
        for (const Slab& s : slabs) {
            scene.Texture(s.texture, 8, 8, std::vector<unsigned char>(8 * 8 * 3, s.grey));
            scene.Material(s.material, s.texture);
            const pxlgen::Geometry g = pxlgen::Triangulate(pxlgen::Box(s.centre, s.halfSize), "meshes/" + s.name, {});
            scene.Mesh(s.name, *g.mesh);
            rooms += s.name + " xRoom_" + s.name + " " + s.name + " " + s.material + pxlgen::MatrixWords(PXL::Matrix4x4()) + "\n";
        }
        scene.Text("rooms.txt", rooms);
        scene.Text("actors.txt", "");
    }
    std::filesystem::create_directories(root + "media/20/vcm");
    std::filesystem::copy_file(kStage + vcm::kSkyFile, root + vcm::kSkyFile);
    qb::SceneLoader loader;
    loader.selectScene(qb::PXLMEDIA_MARTINI);
    loader.setPaths(root, root);
    loader.loadScene(qb::kFlatScene);
    sss::buildKdTreeFiles(loader, media + "kdtree/");
    loader.loadKdTree();
    const std::string cache = root + vcm::kCacheFolder;
    std::filesystem::create_directories(cache);
    vcm::QB_VCMCalculator::dumpArray(lights.lights, cache + "clLights.dat");
    vcm::QB_VCMCalculator::dumpArray(lights.importance, cache + "clLightImportance.dat");
    if (!sky.grey.empty()) {
        std::vector<float> texels(sky.grey.size() * 4, 0.0f), distribution;
        for (std::size_t i = 0; i < sky.grey.size(); ++i) std::fill_n(&texels[i * 4], 3, sky.grey[i]);
        texels[3] = vcm::rawInt(sky.width);
        texels[7] = vcm::rawInt(sky.height);
        vcm::buildDistribution2D(sky.grey.data(), sky.width, sky.height, distribution);
        vcm::QB_VCMCalculator::dumpArray(texels, cache + "clEnvTex.dat");
        vcm::QB_VCMCalculator::dumpArray(distribution, cache + "clEnvDistribution.dat");
    }

    return renderMean(loader, root, root, downCamera(cameraHeight), iterations, 7);
}

// the albedo of a texel of one grey, gamma-decoded as the material table stores it
float decodedGrey(unsigned char grey) { return std::floor(std::pow(grey / 255.0f, 2.2f) * 255.0f) / 255.0f; }

const Slab kFloor{"floorShape", "matte_floor", "grey.png", 128, PXL::Vector3D(0, -0.05f, 0), PXL::Vector3D(10, 0.05f, 10)};

// where the ray through a pixel's centre meets the floor's top (y = 0), as (x, z)
std::pair<float, float> floorPoint(const vcm::CameraBlock& camera, int x, int y)
{
    const float fx = (x + 0.5f) / kW, fy = 1.0f - (y + 0.5f) / kH;
    const float w[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    float d[3] = {0, 0, 0};
    for (int c = 0; c < 4; ++c)
        for (int j = 0; j < 3; ++j) d[j] += w[c] * camera.corners[c][j];
    const float t = -camera.position[1] / d[1];
    return {camera.position[0] + t * d[0], camera.position[2] + t * d[2]};
}

// A matte floor of one grey under the sky alone, seen from above: every pixel's mean is the
// floor's albedo / pi times the sky's irradiance, summed on the host over the picture's rows
// above the horizon (the picture's rows run from the zenith down, and the light's rotation
// about the vertical only turns the columns). The sky's light comes from directions drawn by
// the picture's distribution at the floor and from paths scattered into the sky; a wrong
// density or weight of either shows as a bias of the mean (double or half for a weight left
// out, more for a bright region sampled with the wrong density). With a lamp above the floor
// its direct light (albedo / pi times intensity times cosine over distance squared at each
// pixel's floor point) adds to the sky's, and the lamp and the sky share the light picks.
struct SkyCase {
    const char* name;
    SkyPicture picture;
    float lampHeight;  // 0: the sky alone
};

SkyPicture uniformSky(std::int32_t w, std::int32_t h, float grey) { return {w, h, std::vector<float>(std::size_t(w) * h, grey)}; }

// a dim sky with one bright region near the zenith over a quarter of the azimuths
SkyPicture brightPatchSky()
{
    SkyPicture sky = uniformSky(64, 32, 0.05f);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 16; ++column) sky.grey[std::size_t(row) * 64 + column] = 50.0f;
    return sky;
}

// the irradiance of an upward-facing surface over pi, for a picture of rows from the zenith down
double skyIrradianceOverPi(const SkyPicture& sky)
{
    double sum = 0;
    for (int row = 0; row < sky.height / 2; ++row) {
        const double t0 = M_PI * row / sky.height, t1 = M_PI * (row + 1) / sky.height;
        const double band = (std::sin(t1) * std::sin(t1) - std::sin(t0) * std::sin(t0)) / 2 * 2 * M_PI / sky.width;
        for (int column = 0; column < sky.width; ++column) sum += sky.grey[std::size_t(row) * sky.width + column] * band;
    }
    return sum / M_PI;
}

class CuLumenSky : public ::testing::TestWithParam<SkyCase> {};

TEST_P(CuLumenSky, AMatteFloorUnderTheSkyShowsAlbedoTimesItsIrradiance)
{
    const SkyCase& k = GetParam();
    // the sky as the only light
    const float centre[4] = {0, 0, 0, 1};
    vcm::DefaultLights lights = vcm::defaultLights(centre, 14.0f);
    const float lamp[3] = {0.3f, k.lampHeight, 0.2f};
    std::memcpy(lights.lights[1].position, lamp, sizeof lamp);
    if (k.lampHeight <= 0) {
        lights.lights.resize(1);
        lights.importance = {1.0f};
    }
    constexpr float kCameraHeight = 2.0f;
    const std::vector<float> mean = renderRoom({kFloor}, lights, kCameraHeight, 8, k.picture);
    const float albedo = decodedGrey(kFloor.grey);
    // the lamp's cosine over distance squared, averaged over the pixels' floor points
    double lampShare = 0;
    if (k.lampHeight > 0) {
        const vcm::CameraBlock camera = vcm::cameraBlock(downCamera(kCameraHeight), kW, kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const auto [px, pz] = floorPoint(camera, x, y);
                const double dx = lamp[0] - px, dz = lamp[2] - pz, d2 = dx * dx + k.lampHeight * k.lampHeight + dz * dz;
                lampShare += k.lampHeight / (d2 * std::sqrt(d2)) / (kW * kH);
            }
    }
    for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int p = 0; p < kW * kH; ++p) sum += mean[std::size_t(p) * 4 + c];
        const double sky = albedo * skyIrradianceOverPi(k.picture) * lights.lights[0].colour[c];
        const double direct = k.lampHeight > 0 ? albedo / M_PI * lights.lights[1].colour[c] * lampShare : 0.0;
        EXPECT_NEAR(sum / (kW * kH), sky + direct, 0.02 * (sky + direct))
            << "channel " << c << ": sky " << sky << ", lamp " << direct;
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, CuLumenSky,
                         ::testing::Values(SkyCase{"UniformSky", uniformSky(16, 8, 1.0f), 0.0f},
                                           SkyCase{"BrightPatchNearTheZenith", brightPatchSky(), 0.0f},
                                           SkyCase{"UniformSkyAndALamp", uniformSky(16, 8, 1.0f), 1.5f}),
                         [](const ::testing::TestParamInfo<SkyCase>& i) { return std::string(i.param.name); });

// A point light under a small mirror over a matte floor, the sky black. The floor's radiance
// is albedo / pi times the light's irradiance plus that of its mirror image, where the line
// from the image crosses the mirror. The direct part comes from the light sampled at camera
// hits, from light paths joined to the camera and from merging; the mirrored part only from
// the last two. Each technique's weight must make up what the others leave, so a missing
// technique or a wrong weight shows as a bias in the blocks' means.
struct MirrorCase {
    const char* name;
    float lightHeight, mirrorHalf, cameraHeight;
};

class CuLumenMirror : public ::testing::TestWithParam<MirrorCase> {};

TEST_P(CuLumenMirror, TheFloorShowsTheLightAndItsMirrorImage)
{
    const MirrorCase& k = GetParam();
    const float light[3] = {0.3f, k.lightHeight, 0.2f};
    const float mirrorY = 1.5f;  // the mirror's lower face
    const Slab mirror{"mirrorShape", "mirror_panel", "white.png", 255, PXL::Vector3D(light[0], mirrorY + 0.01f, light[2]),
                      PXL::Vector3D(k.mirrorHalf, 0.01f, k.mirrorHalf)};
    const float centre[4] = {0, 0, 0, 1};
    vcm::DefaultLights lights = vcm::defaultLights(centre, 14.0f);
    for (float& c : lights.lights[0].colour) c = 0.0f;
    lights.lights[0].colour[3] = 14.0f;
    std::memcpy(lights.lights[1].position, light, sizeof light);
    const std::vector<float> mean = renderRoom({kFloor, mirror}, lights, k.cameraHeight, 24);

    const float albedo = decodedGrey(kFloor.grey);
    const float intensity = lights.lights[1].colour[0];
    const vcm::CameraBlock camera = vcm::cameraBlock(downCamera(k.cameraHeight), kW, kH);
    const auto irradiance = [&](float x, float z, float sourceY) {
        const float dx = light[0] - x, dy = sourceY, dz = light[2] - z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        return intensity * dy / (d2 * std::sqrt(d2));
    };
    // the expected radiance at each pixel's centre (the floor's top lies at y = 0)
    std::vector<double> expected(std::size_t(kW) * kH), mirrored(expected.size());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const auto [px, pz] = floorPoint(camera, x, y);
            const float imageY = 2 * mirrorY - light[1];
            // where the line from the mirror image to the floor point crosses the mirror's plane
            const float s = (imageY - mirrorY) / imageY;
            const float cx = light[0] + s * (px - light[0]), cz = light[2] + s * (pz - light[2]);
            const bool viaMirror = std::fabs(cx - light[0]) < k.mirrorHalf && std::fabs(cz - light[2]) < k.mirrorHalf;
            const std::size_t i = std::size_t(y) * kW + x;
            mirrored[i] = viaMirror ? albedo / M_PI * irradiance(px, pz, imageY) : 0.0;
            expected[i] = albedo / M_PI * irradiance(px, pz, light[1]) + mirrored[i];
        }
    // blocks of 32 x 32 pixels, red channel
    constexpr int kBlock = 32;
    double mirroredShare = 0, total = 0;
    for (int by = 0; by < kH / kBlock; ++by)
        for (int bx = 0; bx < kW / kBlock; ++bx) {
            double got = 0, want = 0;
            for (int y = by * kBlock; y < by * kBlock + kBlock; ++y)
                for (int x = bx * kBlock; x < bx * kBlock + kBlock; ++x) {
                    const std::size_t i = std::size_t(y) * kW + x;
                    got += mean[4 * i];
                    want += expected[i];
                    mirroredShare += mirrored[i];
                }
            total += want;
            EXPECT_NEAR(got / want, 1.0, 0.04) << "block (" << bx << ", " << by << "): " << got / (kBlock * kBlock)
                                               << " for " << want / (kBlock * kBlock);
        }
    EXPECT_GT(mirroredShare / total, 0.1) << "the mirror image lights a good part of the view";
}

INSTANTIATE_TEST_SUITE_P(Lights, CuLumenMirror,
                         ::testing::Values(MirrorCase{"HighLightCloseMirror", 1.3f, 0.2f, 1.0f},
                                           MirrorCase{"LowLightWideMirror", 0.8f, 0.25f, 1.2f}),
                         [](const ::testing::TestParamInfo<MirrorCase>& i) { return std::string(i.param.name); });

}  // namespace
