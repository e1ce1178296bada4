// The subdivision host over a fake calculator and renderer on the plain test base, with the
// staged snake scene and mesh set: set-up order and sizes, the measured loop (total-time
// limit, the scene posed outside the timers, batches, host copies, score, cancel) and the
// clean-up.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lx/json.h"
#include "lx/testing/log_capture.h"
#include "qb/device_objects.h"
#include "qb/testing/fake_compute_base.h"
#include "qb/testing/temp_folder.h"
#include "qb/timer.h"
#include "subdiv/cc_subdiv_calculator.h"
#include "subdiv/cc_subdiv_host.h"
#include "tfw/descriptor.h"
#include "tfw/result.h"

namespace {

// What the fakes saw. Steps and synchronisations are counted, not listed (the calibration
// makes millions of them).
struct Log {
    std::vector<std::string> calls;
    std::vector<std::vector<float>> uploadedBones;
    std::vector<std::int64_t> drawTimes;  // the animation time given to each draw
    std::vector<std::int64_t> totalMsAtDraw;  // the total timer as each draw read it
    std::function<void()> onDraw;
    std::uint32_t syncMs = 0;        // how long a synchronisation takes
    std::uint32_t boneUploadMs = 0;  // how long an upload of bone matrices takes
    qb::Timer boneUploadTime;
};

Log* g_log = nullptr;  // the running test's log (the host creates the fakes)

class FakeRenderer {
public:
    ~FakeRenderer() { g_log->calls.push_back("~renderer"); }
    void setApiVersions(const qb::ApiVersion&, const qb::ApiVersion&) {}
    void setScene(CCSubdivScene* s)
    {
        scene = s;
        g_log->calls.push_back("setScene");
    }
    void initPrograms(int renderWidth, int renderHeight, int windowWidth, int windowHeight)
    {
        render = {renderWidth, renderHeight};
        window = {windowWidth, windowHeight};
        g_log->calls.push_back("initPrograms");
    }
    void uploadSceneMeshes(const std::vector<CCIndexTable>& meshes)
    {
        meshCount = meshes.size();
        g_log->calls.push_back("uploadSceneMeshes");
    }
    void uploadSkydome(const CCIndexTable&) { g_log->calls.push_back("uploadSkydome"); }
    void createSubdivBuffers(int vertexCount, int faceCount)
    {
        vertices = vertexCount;
        faces = faceCount;
        for (auto& b : buffers) b = std::make_unique<qb::BaseBuffer>(0, nullptr);
        g_log->calls.push_back("createSubdivBuffers");
    }
    qb::BaseBuffer* positionBuffer() const { return buffers[0].get(); }
    qb::BaseBuffer* indexBuffer() const { return buffers[1].get(); }
    qb::BaseBuffer* normalBuffer() const { return buffers[2].get(); }
    qb::BaseBuffer* tangentBuffer() const { return buffers[3].get(); }
    qb::BaseBuffer* texCoordBuffer() const { return buffers[4].get(); }

    void uploadSubdivMesh(const std::vector<qb::math::Vector4>& positions, const std::vector<qb::math::Vector4>& normals,
                          const std::vector<qb::math::Vector4>& tangents, const std::vector<PXL::Vector2D>& texCoords,
                          const std::vector<std::int32_t>& indices)
    {
        g_log->calls.push_back("uploadSubdivMesh");
        uploadSizes = {positions.size(), normals.size(), tangents.size(), texCoords.size(), indices.size()};
        uploadedIndex = indices.empty() ? -1 : indices.front();
    }
    void update() { g_log->calls.push_back("update"); }
    void draw(const qb::FreeCamera&, int animationTimeMs, const float* bones);

    CCSubdivScene* scene = nullptr;
    std::vector<int> render, window;
    std::size_t meshCount = 0;
    int vertices = 0, faces = 0;
    std::unique_ptr<qb::BaseBuffer> buffers[5];
    std::vector<std::size_t> uploadSizes;
    std::int32_t uploadedIndex = -1;
    std::vector<float> drawnBones;
};

// The largest group 64: two candidates, 16 and 32. Every step is free and so is the
// calibration's synchronisation, which gives the longest batch.
class FakeCalculator : public QB_CCSubdivCalculator {
public:
    using QB_CCSubdivCalculator::indexBuffer;
    using QB_CCSubdivCalculator::interop;
    using QB_CCSubdivCalculator::meshInfos;
    using QB_CCSubdivCalculator::meshTables;
    using QB_CCSubdivCalculator::positionBuffer;
    using QB_CCSubdivCalculator::tangentBuffer;
    using QB_CCSubdivCalculator::texCoordBuffer;

    static constexpr std::int32_t kReadIndex = 7;  // what readResults writes into the index list

    ~FakeCalculator() { g_log->calls.push_back("~calculator"); }

    void subdivide() override
    {
        ++steps;
        stepsUnmapped += !mapped;
        syncedSinceStep = false;
    }
    void init() override
    {
        g_log->calls.push_back("init");
        buildWorkSizeCandidates();
    }
    void measureKernels(int, std::uint32_t&, std::uint32_t&, std::uint32_t& subdivUs, std::uint32_t&) override
    {
        g_log->calls.push_back(mapped ? "measure" : "measure unmapped");
        subdivUs += 1000000;  // past any candidate's budget: one measurement each
    }
    int maxWorkGroupSize() override { return 64; }
    void uploadBoneMatrices(const float* host, int mesh) override
    {
        g_log->calls.push_back(mesh == 0 ? "bones" : "bones of mesh " + std::to_string(mesh));
        g_log->uploadedBones.emplace_back(host, host + 16 * 32);
        g_log->boneUploadTime.start();
        if (g_log->boneUploadMs) qb::sleepMs(g_log->boneUploadMs);
        g_log->boneUploadTime.stop();
    }
    void reserved(void*) override {}
    void readResults(qb::math::Vector4*, qb::math::Vector4*, qb::math::Vector4*, PXL::Vector2D*,
                     std::int32_t* indices) override
    {
        g_log->calls.push_back(mapped ? "read" : "read unmapped");
        indices[0] = kReadIndex;
    }
    void synchronize() override
    {
        syncedSinceStep = true;
        if (g_log->syncMs) qb::sleepMs(g_log->syncMs);
    }
    void mapResources() override
    {
        g_log->calls.push_back("map");
        mapped = true;
        stepsAtMap = steps;
    }
    void unmapResources() override
    {
        g_log->calls.push_back(syncedSinceStep ? "unmap" : "unmap before the steps ended");
        mapped = false;
        batches.push_back(steps - stepsAtMap);
    }
    void createResourceBuffers() override { g_log->calls.push_back("createResourceBuffers"); }
    void createComputeBuffers() override
    {
        g_log->calls.push_back("createComputeBuffers");
        computeBufferSizes();
    }
    void releaseResourceBuffers() override { g_log->calls.push_back("releaseResourceBuffers"); }
    void releaseComputeBuffers() override { g_log->calls.push_back("releaseComputeBuffers"); }

    std::uint64_t steps = 0, stepsAtMap = 0, stepsUnmapped = 0;
    std::vector<std::uint64_t> batches;  // steps between each map and unmap
    bool mapped = false, syncedSinceStep = true;
};

class Host : public QB_CCSubdivHost<qb::testing::FakeComputeBase, FakeCalculator, FakeRenderer> {
public:
    using QB_CCSubdivHost::computeTimer;
    using QB_CCSubdivHost::deltaTimeChart;
    using QB_CCSubdivHost::iterations;
    using QB_CCSubdivHost::noviz;
    using QB_CCSubdivHost::runMs_;
    using QB_CCSubdivHost::score;
    using QB_CCSubdivHost::totalTimer;
};

Host* g_host = nullptr;

void FakeRenderer::draw(const qb::FreeCamera&, int animationTimeMs, const float* bones)
{
    g_log->calls.push_back("draw");
    g_log->drawTimes.push_back(animationTimeMs);
    // a running timer leaves out the interval in progress: this is the total of the frames before
    g_log->totalMsAtDraw.push_back(g_host->totalTimer.elapsedMs());
    drawnBones.assign(bones, bones + 16 * 32);
    if (g_log->onDraw) g_log->onDraw();
}

class SubdivHostTest : public ::testing::Test {
protected:
    SubdivHostTest() { g_log = &log; }
    ~SubdivHostTest() override
    {
        host.reset();
        g_host = nullptr;
        g_log = nullptr;
    }

    void initHost(const lx::JsonValue& raw)
    {
        tfw::Descriptor d;
        d.setTestId("cu_facet");
        d.setFactoryMethod("cu_facet");
        d.environment().setWidth(320);
        d.environment().setHeight(180);
        d.environment().setReadPath(SUBDIV_STAGE_DATA);
        d.environment().setWritePath(write.path() + "/");
        d.rawConfig() = raw;
        host = std::make_unique<Host>();
        g_host = host.get();
        host->setConfig(d.toJsonString(false));
        ASSERT_TRUE(host->init());
    }

    tfw::Result result() const
    {
        tfw::ResultGroup group;
        std::string error;
        EXPECT_TRUE(group.fromJsonString(host->resultJson(), &error)) << error;
        return group.results().at(0);
    }

    static lx::JsonValue raw(bool interop)
    {
        lx::JsonValue r = lx::JsonValue::object();
        r["interop"] = lx::JsonValue(interop);
        return r;
    }

    Log log;
    qb::testing::TempFolder write{"subdiv host"};
    std::unique_ptr<Host> host;
};

TEST_F(SubdivHostTest, SetsUpRendererAndCalculatorOverTheMeshSetThenTunesWhileMapped)
{
    lx::JsonValue r = raw(false);
    r["snake"] = lx::JsonValue(3.9);
    r["trunk"] = lx::JsonValue("five");
    initHost(r);
    EXPECT_EQ(log.calls,
              (std::vector<std::string>{"setScene", "initPrograms", "uploadSceneMeshes", "uploadSkydome",
                                        "createSubdivBuffers", "init", "createResourceBuffers", "createComputeBuffers",
                                        "map", "measure", "measure", "unmap"}));
    CCSubdivScene& scene = host->scene();
    EXPECT_EQ(scene.params()[0].level, 3) << "a level is truncated";
    EXPECT_EQ(scene.params()[1].level, 2) << "a level that is no number is the default";

    const FakeRenderer& renderer = *host->renderer();
    EXPECT_EQ(renderer.scene, &scene);
    EXPECT_EQ(renderer.render, (std::vector<int>{1280, 720}));
    EXPECT_EQ(renderer.window, (std::vector<int>{320, 180}));
    EXPECT_EQ(renderer.meshCount, 2u);
    const CCSubdivParams &snake = scene.params()[0], &trunk = scene.params()[1];
    EXPECT_EQ(renderer.vertices, snake.levelVertexCount + trunk.levelVertexCount);
    EXPECT_EQ(renderer.faces, snake.levelFaceCount + trunk.levelFaceCount);
    EXPECT_GT(renderer.faces, 0);

    FakeCalculator& calc = *host->calculator();
    EXPECT_EQ(calc.meshInfos, &scene.params());
    EXPECT_EQ(calc.meshTables, &scene.meshTablesList());
    EXPECT_FALSE(calc.interop);
    EXPECT_EQ(calc.positionBuffer, renderer.positionBuffer());
    EXPECT_EQ(calc.indexBuffer, renderer.indexBuffer());
    EXPECT_EQ(calc.tangentBuffer, renderer.tangentBuffer());
    EXPECT_EQ(calc.texCoordBuffer, renderer.texCoordBuffer());
    EXPECT_FALSE(calc.displacementValues().empty()) << "the snake's displacement map";
    EXPECT_EQ(scene.controlMesh(0).texture(SubDivMesh::Displacement).byteCount(), 0u) << "textures released";
    // the calibration's steps, all while mapped; free steps give the longest batch
    EXPECT_GT(calc.steps, 0u);
    EXPECT_EQ(calc.stepsUnmapped, 0u);
    EXPECT_EQ(host->stepsPerIteration(), 33333u);
    for (int m = 0; m < 2; ++m)
        EXPECT_EQ(scene.meshTables(m).boneWeight.size(), scene.meshTables(m).position.size()) << "mesh " << m;
}

// Frames run until the total timer holds the run's length; each poses the scene at the total
// time so far outside the timers, runs one batch of the calibrated steps while mapped, copies
// through the host only without interop, and draws whatever "noviz" says. The score is the
// subdivided triangles of every step per compute second.
TEST_F(SubdivHostTest, FramesRunForTheTotalTimeAndScoreTrianglesPerComputeSecond)
{
    // long beside a frame of a few milliseconds, so that several frames run even on a loaded machine
    constexpr std::uint32_t kRunMs = 200;
    for (const bool interop : {true, false}) {
        SCOPED_TRACE(interop ? "interop" : "host copies");
        log = Log();
        initHost(raw(interop));
        host->runMs_ = kRunMs;
        host->noviz = true;  // after init: the no-visualisation picture is not part of this test
        log.syncMs = 1;
        log.boneUploadMs = 1;
        log.calls.clear();
        FakeCalculator& calc = *host->calculator();
        calc.batches.clear();
        qb::Timer wall;
        wall.reset();
        wall.start();
        host->run();
        wall.stop();

        const tfw::Result r = result();
        ASSERT_EQ(r.status(), tfw::Result::OK) << r.errorString();
        EXPECT_EQ(r.unit(), "Mtriangles/sec");
        const std::uint32_t frames = host->iterations;
        ASSERT_GE(frames, 2u);
        EXPECT_EQ(r.computeResult().iterationCount(), std::int32_t(frames));

        std::vector<std::string> frame = {"bones", "map", "unmap"};
        if (!interop) frame.insert(frame.end(), {"map", "read", "unmap", "uploadSubdivMesh"});
        frame.insert(frame.end(), {"update", "draw"});
        std::vector<std::string> expected;
        for (std::uint32_t f = 0; f < frames; ++f) expected.insert(expected.end(), frame.begin(), frame.end());
        EXPECT_EQ(log.calls, expected);
        std::vector<std::uint64_t> batches;
        for (std::uint32_t f = 0; f < frames; ++f) {
            batches.push_back(host->stepsPerIteration());
            if (!interop) batches.push_back(0);
        }
        EXPECT_EQ(calc.batches, batches);

        const FakeRenderer& renderer = *host->renderer();
        if (!interop) {
            const std::size_t V = std::size_t(renderer.vertices), I = 6 * std::size_t(renderer.faces);
            EXPECT_EQ(renderer.uploadSizes, (std::vector<std::size_t>{V, V, V, V, I}));
            EXPECT_EQ(renderer.uploadedIndex, FakeCalculator::kReadIndex) << "the host copies read back";
        }

        // the total time stops the run at the first frame past it, and each frame is posed
        // and drawn at the total time of the frames before
        EXPECT_GE(host->totalTimer.elapsedMs(), kRunMs);
        ASSERT_EQ(log.drawTimes.size(), frames);
        EXPECT_EQ(log.drawTimes, log.totalMsAtDraw);
        EXPECT_EQ(log.drawTimes.front(), 0);
        for (const std::int64_t t : log.drawTimes) EXPECT_LT(t, kRunMs);
        EXPECT_NE(log.uploadedBones.front(), log.uploadedBones.back()) << "the snake moves with the time";
        EXPECT_EQ(renderer.drawnBones, log.uploadedBones.back());
        // posing the scene is in no timer
        EXPECT_GE(log.boneUploadTime.elapsedMs(), std::int64_t(frames));
        EXPECT_LE(host->totalTimer.elapsedUs() + log.boneUploadTime.elapsedUs(), wall.elapsedUs());

        // one compute-time sample per batch, together the compute time
        const std::vector<double>& dts = host->deltaTimeChart.values().front().values();
        ASSERT_EQ(dts.size(), frames);
        double sumMs = 0;
        for (const double dt : dts) sumMs += dt;
        EXPECT_NEAR(sumMs, double(host->computeTimer.elapsedUs()) / 1000.0, 0.001 * frames);

        const double triangles = double(float(6 * renderer.faces / 3) / 1e6f);
        const double score = triangles * frames * host->stepsPerIteration() * 1e6 /
                             double(host->computeTimer.elapsedUs());
        EXPECT_NEAR(r.score(), score, score * 1e-9);
        host->terminate();
    }
}

// A cancel ends the run after the frame it arrives in, without a score or summary.
TEST_F(SubdivHostTest, ACancelEndsTheRunAfterItsFrameWithoutAScore)
{
    initHost(raw(true));
    log.onDraw = [this] {
        if (log.drawTimes.size() == 2) host->cancel();
    };
    lx::testing::LogCapture capture;
    host->run();
    EXPECT_EQ(result().status(), tfw::Result::CANCELLED);
    EXPECT_EQ(host->iterations, 2u);
    EXPECT_EQ(host->score, 0.0);
    EXPECT_TRUE(capture.linesContaining("iterCount:").empty()) << "no summary";

    log.calls.clear();
    host->terminate();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"releaseResourceBuffers", "releaseComputeBuffers", "~calculator",
                                                   "~renderer"}));
    EXPECT_EQ(host->calculator(), nullptr);
    EXPECT_EQ(host->renderer(), nullptr);
}

}  // namespace
