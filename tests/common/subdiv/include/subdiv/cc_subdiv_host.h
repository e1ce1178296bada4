/*
 * Connects scene, tables, calculator and renderer and hands itself to runMeasuredFrames as the set
 * of per-frame hooks. Initialisation fills the members in dependency order: tables give the
 * totals, the totals size the renderer's buffers, and the calculator receives those buffers.
 * During the run, beforeFrame leaves the animation time and bone matrices in animTimeMs_ and
 * bones_, and drawFrame draws with the same values. The subdivided mesh reaches the renderer
 * through shared buffers with interop, or through the host vectors without it. The calculator must
 * go before the renderer, whose buffers it was given.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lx/log.h"
#include "pxl/pxl_actor.h"
#include "pxl/pxl_mesh3.h"
#include "pxl/pxl_node.h"
#include "graphics/graphics_context.h"
#include "qb/camera.h"
#include "qb/measured_frames.h"
#include "qb/resources.h"
#include "qb/scene/scene_loader.h"
#include "qb/timer.h"
#include "subdiv/cc_skinning.h"
#include "subdiv/cc_subdiv_scene.h"
#include "subdiv/cc_table_builder.h"

// The host of the subdivision test over a test base (TestBaseCU), a calculator (a
// QB_CCSubdivCalculator) and a renderer (CCSubdivRenderer's operations). It loads the snake
// scene and the mesh set (tables from the cache under the write path, or built and cached),
// skins the snake from the scene, sets up renderer and calculator, tunes and calibrates, then
// animates, subdivides and draws for 25 s of total time (the scene is posed outside the
// timers) and scores subdivided triangles per compute second. Every frame is drawn whatever
// "noviz" says; a cancel ends the run after its frame without a score.
// Runs on the test's thread with its OpenGL context current.
template <typename Base, typename Calc, typename Renderer>
class QB_CCSubdivHost : public Base, private qb::MeasuredFrame {
public:
    static constexpr int kRenderWidth = 1280, kRenderHeight = 720;
    static constexpr int kDefaultSnakeLevel = 4, kDefaultTrunkLevel = 2;
    static constexpr std::uint32_t kRunMs = 25000;
    // 32 matrices of 16 floats, 512 floats per upload; the renderer's kBoneCount has to agree,
    // because drawFrame passes the same array to it.
    static constexpr int kBones = 32;
    static constexpr const char* kUnit = "Mtriangles/sec";

    QB_CCSubdivHost() = default;

    // The order matters throughout: tables before buffer sizes, programs before vertex arrays,
    // graphics buffers before the calculator that is given them. An exception from a step is not
    // caught here, so appTerminate can meet members that are still null.
    bool appInitialize() override
    {
        lx::log::Logger::log(lx::log::kInfo, "QB_SubdivHost::appInitialize");
        qb::Timer init;
        init.reset();
        init.start();
        const int snake = levelOf("snake", kDefaultSnakeLevel), trunk = levelOf("trunk", kDefaultTrunkLevel);
        lx::log::logf(lx::log::kInfo, "Snake subdiv level is: %s", snake);
        lx::log::logf(lx::log::kInfo, "Trunk subdiv level is: %s", trunk);
        // Metal clips depth to 0..1 and OpenGL by default to -1..1. The same flag goes to PXL and
        // to the camera so that their projections agree; without a graphics context it is false.
        const bool zeroToOne = this->graphicsContext() && this->graphicsContext()->contextType() == GraphicsContext::METAL;
        PXL::setZeroToOneDepth(zeroToOne);
        const std::string readPath = qb::Resources::instance().readPath();
        const std::string writePath = qb::Resources::instance().writePath();
        sceneLoader_.selectScene(qb::PXLMEDIA_SNAKE);
        sceneLoader_.setPaths(readPath, readPath);
        sceneLoader_.loadScene(qb::kFullScene);
        camera_.setup(writePath, kRenderWidth, kRenderHeight, 49, 1, 300, zeroToOne);

        // Sets the levels and texture images that computeLevelSizes and the uploads below depend
        // on.
        scene_.load(readPath, writePath, snake, trunk);
        tableBuilder_.setScene(&scene_);
        loadTables();
        countTotals();
        // Skinning is appended after loadTables, so a cache file written there holds the tables as
        // they were before this step. Mesh 0 takes its weights from the scene's skinned mesh, mesh
        // 1 gets static ones.
        subdiv::appendSkinning(scene_.meshTables(0), skinnedMesh());
        subdiv::appendStaticSkinning(scene_.meshTables(1));

        renderer_ = std::make_unique<Renderer>();
        renderer_->setApiVersions(this->glVersion, this->esVersion);
        renderer_->setScene(&scene_);
        const auto& env = this->descriptor.environment();
        // The fallback also keeps a zero height out of the aspect division in letterBoxOf.
        renderer_->initPrograms(kRenderWidth, kRenderHeight, env.width() > 0 ? env.width() : kRenderWidth,
                                env.height() > 0 ? env.height() : kRenderHeight);
        renderer_->uploadSceneMeshes(scene_.meshTablesList());
        renderer_->uploadSkydome(scene_.skydomeTables());
        // Has to precede setGraphicsBuffers below, which reads the five buffer pointers; until
        // this call they are null.
        renderer_->createSubdivBuffers(vertexTotal_, faceTotal_);

        calculator_ = std::make_unique<Calc>();
        calculator_->setMeshInfos(&scene_.params());
        calculator_->setMeshTables(&scene_.meshTablesList());
        calculator_->setDisplacementMap(&scene_.controlMesh(0).texture(SubDivMesh::Displacement));
        calculator_->setGraphicsBuffers(this->interop, renderer_->positionBuffer(), renderer_->indexBuffer(),
                                        renderer_->normalBuffer(), renderer_->tangentBuffer(),
                                        renderer_->texCoordBuffer());
        calculator_->init();
        calculator_->createResourceBuffers();
        calculator_->createComputeBuffers();

        // The images can go now: the renderer has uploaded its textures and the calculator has
        // been through its setup with the displacement map.
        scene_.releaseTextures();
        // Drops the loader's geometry copy; the frames use the scene handler from
        // sceneLoader_.scene() instead.
        sceneLoader_.geometry() = qb::SceneGeometry{};

        // Tuning and calibration run the calculator on the shared buffers, so they sit between map
        // and unmap just as a frame's compute steps do.
        calculator_->mapResources();
        calculator_->tuneWorkSizes();
        stepsPerIteration_ = calculator_->calibrateBatchCount();
        calculator_->unmapResources();
        init.stop();
        lx::log::logf(lx::log::kInfo, "%s sec - init time", float(init.elapsedMs()) / 1000.0f);
        lx::log::logf(lx::log::kInfo, "batch count: %s", stepsPerIteration_);
        return true;
    }

    bool appRun() override
    {
        lx::log::Logger::log(lx::log::kDebug, "QB_SubdivHost::appRun");
        qb::FrameLimits limits;
        limits.timeMs = runMs_;
        // Millions of triangles per subdivision. hostIndices_ holds 6 indices per final quad, so
        // 100,000 quads give 600,000 indices, 200,000 triangles and the value 0.2; with 5 steps
        // per frame the work passed on is 1.0.
        const float triangles = float(hostIndices_.size() / 3) / 1e6f;
        this->runMeasuredFrames(*this, limits, double(triangles) * double(stepsPerIteration_),
                                qb::NoVizRule::kIgnored);
        return true;
    }

    // The calculator is released first because it was given pointers to buffers the renderer owns.
    // It is null when initialisation stopped before creating it, hence the test.
    bool appTerminate() override
    {
        lx::log::Logger::log(lx::log::kDebug, "QB_SubdivHost::appTerminate");
        if (calculator_) {
            calculator_->releaseResourceBuffers();
            calculator_->releaseComputeBuffers();
            calculator_.reset();
        }
        renderer_.reset();
        return true;
    }

    std::string resultUnit() override { return kUnit; }

    Calc* calculator() const { return calculator_.get(); }
    Renderer* renderer() const { return renderer_.get(); }
    CCSubdivScene& scene() { return scene_; }
    unsigned stepsPerIteration() const { return stepsPerIteration_; }

protected:
    // The run's length in total time; tests make it shorter.
    std::uint32_t runMs_ = kRunMs;

private:
    // A numeric entry is cut towards zero, so 3.9 gives level 3; an entry of another kind gives
    // the fallback.
    int levelOf(const char* key, int fallback) const
    {
        const lx::JsonValue& v = this->descriptor.rawConfig()[key];
        return v.isNumber() ? static_cast<int>(v.number()) : fallback;
    }

    // Both paths end in computeLevelSizes, because the cache carries level-0 counts while the
    // buffers need the counts at each mesh's level.
    void loadTables()
    {
        try {
            scene_.readTableCache();
        } catch (const std::exception& e) {
            lx::log::logf(lx::log::kWarning, "%s", e.what());
            lx::log::Logger::log(lx::log::kInfo, "Generate Catmull-Clark index table structure");
            // The rebuild goes from control meshes to counts to tables, each step reading what the
            // one before filled. A failing cache write throws out of this handler and so ends
            // initialisation.
            scene_.loadControlMeshes();
            tableBuilder_.countElements();
            tableBuilder_.buildTables();
            scene_.writeTableCache();
        }
        tableBuilder_.computeLevelSizes();
    }

    // Sums the level sizes over the meshes and sizes the host copies to match the renderer's
    // buffers, since uploadSubdivMesh rejects a shorter copy. They are allocated with interop too:
    // appRun takes its triangle count from hostIndices_.
    void countTotals()
    {
        vertexTotal_ = faceTotal_ = 0;
        for (const CCSubdivParams& p : scene_.params()) {
            vertexTotal_ += p.levelVertexCount;
            faceTotal_ += p.levelFaceCount;
        }
        hostPositions_.assign(std::size_t(vertexTotal_), qb::math::Vector4(0, 0, 0, 0));
        hostNormals_ = hostTangents_ = hostPositions_;
        hostTexCoords_.assign(std::size_t(vertexTotal_), PXL::Vector2D());
        hostIndices_.assign(6 * std::size_t(faceTotal_), 0);
    }

    // First called during initialisation, so a scene without a handler or skinned mesh fails there
    // and beforeFrame can use the handler without testing it.
    PXL::Mesh3& skinnedMesh()
    {
        PXL::SceneHandler* handler = sceneLoader_.scene();
        if (!handler || handler->m_mesh3s.empty()) throw std::runtime_error("scene_snake.xml holds no skinned mesh");
        return *handler->m_mesh3s.front();
    }

    void poseCamera(PXL::SceneHandler& handler, int t)
    {
        PXL::Matrix4x4 M;
        float fov = 0;
        PXL::Vector3D focus;
        handler.UpdateCamera(std::uint32_t(t), M, fov, focus);
        // The camera matrix holds its axes in consecutive elements: up at 4..6, backward at 8..10
        // (negated to look forward) and the position at 12..14. The view target is one forward
        // step from the eye.
        const qb::math::Vector4 eye(M[12], M[13], M[14], 0), forward(-M[8], -M[9], -M[10], 0), up(M[4], M[5], M[6], 0);
        camera_.setView(eye, eye + forward, up);
    }

    // 32 matrices: the skinned mesh's bones first, identity for the rest (the trunk's bone).
    static std::vector<float> boneMatrices(const PXL::Mesh3& skinned)
    {
        // Identity goes in first and the joints overwrite the front. With 20 joints, 320 floats
        // are copied and matrices 20 to 31 stay identity; joints beyond the 32nd are cut off by
        // the min.
        std::vector<float> bones(16 * kBones, 0.0f);
        for (int b = 0; b < kBones; ++b)
            for (int k : {0, 5, 10, 15}) bones[16 * b + k] = 1.0f;
        std::vector<float> joints;
        skinned.AppendBoneMatrices(joints);
        std::copy_n(joints.begin(), std::min(joints.size(), bones.size()), bones.begin());
        return bones;
    }

    // The scene at the total time of the frames so far: camera, scene graph, bone matrices.
    void beforeFrame() override
    {
        animTimeMs_ = this->totalTimer.elapsedMs();
        PXL::SceneHandler& handler = *sceneLoader_.scene();
        const int t = static_cast<int>(float(animTimeMs_) * handler.m_animation_multiplier);
        poseCamera(handler, t);
        // The graph is animated before the bone matrices are updated and copied, so that the
        // upload below carries this frame's pose.
        for (PXL::Actor* actor : handler.m_actors) {
            PXL::AnimParams params(PXL::Matrix4x4(), t);
            if (actor && actor->m_root) actor->m_root->Animate(false, params);
        }
        PXL::Mesh3& skinned = skinnedMesh();
        skinned.UpdateBoneMatrices();
        // Kept in a member because drawFrame skins the control cages with the matrices the
        // calculator gets here.
        bones_ = boneMatrices(skinned);
        calculator_->uploadBoneMatrices(bones_.data(), 0);
    }
    void acquireFrame() override { calculator_->mapResources(); }
    void computeFrame() override
    {
        // Each call repeats the subdivision from the same bone matrices; the repeat count is the
        // factor appRun puts into the work per frame.
        for (unsigned s = 0; s < stepsPerIteration_; ++s) calculator_->subdivide();
        calculator_->synchronize();
    }
    void releaseFrame() override { calculator_->unmapResources(); }
    // Without interop the results travel through the host copies.
    void syncForDisplay() override
    {
        if (this->interop) return;
        // This mapping is a pair of its own, apart from the one in acquireFrame and releaseFrame,
        // and is closed before the renderer writes the same buffers.
        calculator_->mapResources();
        calculator_->readResults(hostPositions_.data(), hostNormals_.data(), hostTangents_.data(), hostTexCoords_.data(),
                                 hostIndices_.data());
        calculator_->unmapResources();
        renderer_->uploadSubdivMesh(hostPositions_, hostNormals_, hostTangents_, hostTexCoords_, hostIndices_);
    }
    void drawFrame() override
    {
        // Clears the window before draw, whose last pass covers just the letter box; the bars
        // around it show this clear.
        renderer_->update();
        renderer_->draw(camera_, int(animTimeMs_), bones_.data());
        this->swapBuffers();
    }

    // Declared first and therefore destroyed last, since the table builder, calculator and
    // renderer hold pointers into it.
    CCSubdivScene scene_;
    std::unique_ptr<Calc> calculator_;
    qb::FreeCamera camera_;
    CCSubdivTableBuilder tableBuilder_;
    std::unique_ptr<Renderer> renderer_;
    qb::SceneLoader sceneLoader_;
    std::vector<qb::math::Vector4> hostPositions_, hostNormals_, hostTangents_;
    std::vector<std::int32_t> hostIndices_;
    std::vector<PXL::Vector2D> hostTexCoords_;
    int vertexTotal_ = 0, faceTotal_ = 0;
    std::int64_t animTimeMs_ = 0;
    unsigned stepsPerIteration_ = 0;
    std::vector<float> bones_;  // the frame's bone matrices
};
