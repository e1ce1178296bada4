// Every path-tracer kernel that writes device memory, launched as the calculator launches it
// (its bound arguments, grids and blocks) after one iteration over the generated bar, with
// each per-pixel buffer and counter replaced by a copy of exactly the records it holds: a
// write past them reaches the test driver's guard zone and fails the launch. The copies
// start from the calculator's own, so every kernel sees a real iteration's state.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "cu_lumen_calculator.h"
#include "cudaw/cudaw.h"
#include "lumen_bar_scene.h"
#include "qb/cu/context.h"
#include "qb/cu/memory.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"
#include "qb/cu/testing/exec_fixture.h"
#include "qb/cu/testing/guard_cases.h"
#include "qb/device_objects.h"
#include "qb/resources.h"
#include "qb/scene/scene_loader.h"
#include "qb/testing/temp_folder.h"

namespace {

using qb::WorkSize;
using qb::cu::Buffer;
using qb::cu::Kernel;

// The calculator's blocks of 64 pixels span a row.
constexpr std::int32_t kW = 64, kH = 16;
constexpr std::uint64_t kPixels = std::uint64_t(kW) * kH;
const WorkSize kImage(kW, kH);
const WorkSize kTile(8, 8);  // the calculator's tile

// The bytes of each buffer the kernels write, from the records of vcm_common.h and
// rt_types.cl: per pixel a ray (32), its info and hit (4, 16), a radiance (16), a path or
// light vertex (112), a connection (32), a seed pair (8); cells as many as pixels; two boxes
// of 32 bytes per 128 pixels.
const std::map<std::string, std::uint64_t>& exactBytes()
{
    static const std::map<std::string, std::uint64_t> bytes = {
        {"rays", 32 * kPixels},          {"rayInfo", 4 * kPixels},      {"hits", 16 * kPixels},
        {"accumImage", 16 * kPixels},    {"filteredImage", 16 * kPixels}, {"pixelAux", 8 * kPixels},
        {"connections", 32 * kPixels},   {"pathStates", 112 * kPixels}, {"lightVertices", 112 * kPixels},
        {"cellCounts", 4 * kPixels},     {"cellEnds", 4 * kPixels},     {"cellEntries", 4 * kPixels},
        {"seedBuffer", 8 * kPixels},     {"vertexCounter", 4},          {"cellCounter", 4},
        {"boxPartials", 32 * ((kPixels + 63) / 64)}, {"worldBox", 32},
    };
    return bytes;
}

// Public for the case table.
class LumenGuardCases : public exec_fixture::ExecDriverTest {
public:
    LumenGuardCases() : ExecDriverTest(LUMEN_STAGE_DATA) {}
    using ExecDriverTest::stream;
    using ExecDriverTest::upload;

    void SetUp() override
    {
        ExecDriverTest::SetUp();
        if (HasFatalFailure()) return;
        lumen_exec::loadBar(loader, LUMEN_STAGE_DATA);
        seeds.resize(kPixels * 4);
        for (std::size_t i = 0; i < seeds.size(); ++i) seeds[i] = std::uint32_t(i * 2654435761u + 5u);
        calculator = std::make_unique<CU_LUMENCalculator>();
        calculator->setWidth(kW);
        calculator->setHeight(kH);
        calculator->setSeeds(seeds.data());
        calculator->setOutputTexture(&texture);
        calculator->setPaths(LUMEN_STAGE_DATA, write.path() + "/", &loader);
        calculator->initCompute(false);
        calculator->setCamera(lumen_exec::barCamera(kW, kH));
        calculator->iterate();
    }
    void TearDown() override
    {
        if (calculator) calculator->release();
        calculator.reset();
        ExecDriverTest::TearDown();
    }

    // The calculator's kernel with its bound arguments, each buffer of the table replaced by
    // a copy of exactly its bytes (or by the given buffer) for the launch.
    void launch(const char* name, const WorkSize& global, const WorkSize& local,
                const std::map<std::string, Buffer*>& given = {})
    {
        Kernel* k = calculator->kernel(name);
        const std::vector<std::string>& arguments = bindingOf(name);
        std::vector<std::pair<std::size_t, Buffer*>> replaced;
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            const auto exact = exactBytes().find(arguments[i]);
            if (exact == exactBytes().end()) continue;
            Buffer* own = calculator->buffer(arguments[i]);
            const auto other = given.find(arguments[i]);
            k->setArg(i, other != given.end() ? other->second : prefix(own, exact->second));
            replaced.emplace_back(i, own);
        }
        EXPECT_EQ(stream->launch(k, global, local), CUDA_SUCCESS) << name;
        for (const auto& [i, own] : replaced) k->setArg(i, own);
    }
    // Blocks of the calculator's local size, or of the kernel's own (the tuned kernels).
    WorkSize local() const { return calculator->localSize; }
    WorkSize localOf(const char* name) const { return calculator->kernel(name)->localSize(); }

    // The kernel's value argument of the binding's name ("=lightPass") set to the value.
    void setValue(const char* kernel, const std::string& name, const std::int32_t* value)
    {
        const std::vector<std::string>& arguments = bindingOf(kernel);
        for (std::size_t i = 0; i < arguments.size(); ++i)
            if (arguments[i] == name) calculator->kernel(kernel)->setArgPointer(i, value);
    }

    // A buffer of `bytes` holding the first bytes of the source.
    Buffer* prefix(Buffer* source, std::uint64_t bytes)
    {
        Buffer* b = qb::cu::createDeviceOnlyBuffer(list, bytes);
        EXPECT_EQ(cudaw::cuMemcpyDtoD(b->devicePointer, source->devicePointer, bytes), CUDA_SUCCESS);
        return b;
    }

    // The cells' ends as the scan hands them to finishCellEnds: the inclusive sums of the
    // counts the iteration made.
    Buffer* scannedCellEnds()
    {
        std::vector<std::int32_t> counts = download<std::int32_t>(calculator->buffer("cellCounts"), kPixels);
        std::partial_sum(counts.begin(), counts.end(), counts.begin());
        return upload(counts);
    }

    // The staged files of the calculator's module, as the driver reads them.
    std::vector<std::string> modules() const
    {
        std::vector<std::string> files;
        for (const char* file : {CU_LUMENCalculator::kHashGridFile, CU_LUMENCalculator::kKernelFile})
            files.push_back(qb::cu::ptxFilePath(file, qb::Resources::instance().readPath(), context->capability));
        return files;
    }

    qb::SceneLoader loader;
    qb::testing::TempFolder write{"cu lumen guard"};
    std::vector<std::uint32_t> seeds;
    qb::BaseTexture2D texture{qb::ImageFormat::RGBA32F, kW, kH};
    std::unique_ptr<CU_LUMENCalculator> calculator;
    const std::int32_t lightPass = 1;

private:
    static const std::vector<std::string>& bindingOf(const char* kernel)
    {
        for (const CU_LUMENCalculator::KernelBinding& b : CU_LUMENCalculator::kernelBindings())
            if (b.kernel == std::string(kernel)) return b.arguments;
        static const std::vector<std::string> none;
        ADD_FAILURE() << "the calculator binds no arguments of " << kernel;
        return none;
    }
};

using GuardCase = qb_cu_testing::CuGuardCase<LumenGuardCases>;

// The launches of cu_lumen_calculator.cpp, one case per kernel; the light pass's store of
// light vertices included. debugCellEnds, which no iteration launches, as the grid kernels
// around it.
const std::vector<GuardCase>& guardCases()
{
    using T = LumenGuardCases;
    static const std::vector<GuardCase> cases = {
        {"resetImage", [](T& t) { t.launch("resetImage", kImage, kTile); }},
        {"generateLightSamplesVCM",
         [](T& t) { t.launch("generateLightSamplesVCM", kImage, t.localOf("generateLightSamplesVCM")); }},
        {"generateHitDataVCM",
         [](T& t) {
             t.setValue("generateHitDataVCM", "=lightPass", &t.lightPass);
             t.launch("generateHitDataVCM", kImage, t.localOf("generateHitDataVCM"));
         }},
        {"connectToCamera", [](T& t) { t.launch("connectToCamera", kImage, t.local()); }},
        {"finishConnection", [](T& t) { t.launch("finishConnection", kImage, kTile); }},
        {"generatePrimaryRayVCM",
         [](T& t) { t.launch("generatePrimaryRayVCM", kImage, t.localOf("generatePrimaryRayVCM")); }},
        {"le", [](T& t) { t.launch("le", kImage, kTile); }},
        {"uniformSampleLight", [](T& t) { t.launch("uniformSampleLight", kImage, t.local()); }},
        {"connectVertices", [](T& t) { t.launch("connectVertices", kImage, t.local()); }},
        {"sampleScattering",
         [](T& t) {
             t.setValue("sampleScattering", "=lightPass", &t.lightPass);
             t.launch("sampleScattering", kImage, t.local());
         }},
        {"filterImage", [](T& t) { t.launch("filterImage", kImage, t.localOf("filterImage")); }},
        {"resetCellEnds", [](T& t) { t.launch("resetCellEnds", kImage, t.local()); }},
        {"buildWorldBox", [](T& t) { t.launch("buildWorldBox", WorkSize(kPixels, 1, 1), WorkSize(128, 1, 1)); }},
        {"setupCellEnds", [](T& t) { t.launch("setupCellEnds", kImage, kTile); }},
        {"finishCellEnds",
         [](T& t) { t.launch("finishCellEnds", kImage, kTile, {{"cellEnds", t.scannedCellEnds()}}); }},
        {"processHashGrid", [](T& t) { t.launch("processHashGrid", kImage, t.local()); }},
        {"debugCellEnds",
         [](T& t) {
             Kernel* k = t.calculator->kernel("debugCellEnds");
             qb::cu::KernelArgs(k)
                 .arg(t.calculator->buffer("cellEnds"))
                 .arg(t.prefix(t.calculator->buffer("cellCounts"), exactBytes().at("cellCounts")))
                 .arg(t.calculator->buffer("vertexCounter"));
             EXPECT_EQ(t.stream->launch(k, kImage, kTile), CUDA_SUCCESS);
         }},
    };
    return cases;
}

TEST_F(LumenGuardCases, NoKernelWritesOutsideItsMemory)
{
    qb_cu_testing::expectEveryCaseWithinBounds(*this, guardCases());
}

TEST_F(LumenGuardCases, EveryKernelThatWritesMemoryHasACase)
{
    qb_cu_testing::expectEveryMemoryWriterCovered(modules(), guardCases());
}

}  // namespace
