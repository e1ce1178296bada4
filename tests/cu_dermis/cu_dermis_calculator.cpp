/*
 * Runs the frames of the scattering test on one CUDA stream. buildKernels comes first, since the
 * buffer and argument steps need the stream, memory list and kernels it finds; setKernelArgs
 * follows once the buffers exist. It binds complete argument lists with placeholders, and viewPass
 * then overwrites the arguments that change per view or material. Integers are bound by address,
 * which is why they live in members or in the view and material lists. runFrame clears when
 * needed, zeroes the counters, queues one viewPass per view and waits for the stream.
 */
#include "cu_dermis_calculator.h"

#include <cstring>
#include <string>

#include "qb/cm_cu/cm_raytrace.h"
#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/environment.h"
#include "qb/cu/image.h"
#include "qb/cu/memory.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"
#include "qb/device_objects.h"
#include "qb/resources.h"
#include "qb/scene/scene_loader.h"

namespace {

using qb::cu::Buffer;
using qb::cu::KernelArgs;
using qb::WorkSize;

}  // namespace

CU_DERMISCalculator::CU_DERMISCalculator() = default;

CU_DERMISCalculator::~CU_DERMISCalculator() = default;  // the environment's list releases what is left

void CU_DERMISCalculator::init(qb::cu::Context& context)
{
    // Stored before initialize, because buildKernels falls back on the environment's current
    // context while context_ is null.
    context_ = &context;
    initialize();
}

void CU_DERMISCalculator::buildKernels()
{
    imageWidth_ = static_cast<std::int32_t>(outputTexture_->width);
    imageHeight_ = static_cast<std::int32_t>(outputTexture_->height);
    qb::cu::Environment* environment = qb::cu::Environment::instance();
    environment->createContexts();
    if (!context_) context_ = environment->currentContext();
    if (!context_) QB_CU_FAIL("Cannot create context");
    context_->makeCurrent();
    stream_ = context_->createStream(0);
    if (!stream_) QB_CU_FAIL("Cannot create stream");
    memory_ = environment->memoryObjects();

    program_ = context_->getProgram(kProgram, qb::Resources::instance().readPath() + kFile);
    // The lookup sits here rather than in the shared kernel table, so the exception for a missing
    // kernel names this source file.
    const auto kernel = [this](const char* name) { return QB_CU_KERNEL(program_, kProgram, name); };
    k_.find(kernel);
    k_.warmUpScattering = kernel("subsurfaceScatteringWarmUp");

    // The ray caster gets the same context and stream, so its launches stay in order with the
    // calculator's own and need no extra waiting.
    raytrace_ = std::make_unique<qb::cm_cu::CM_Raytrace>();
    raytrace_->setParameters(sceneLoader_, imageWidth_, imageHeight_, true, false, false, 0.0f, false, false, false);
    raytrace_->loadPrograms(context_, stream_, memory_);
}

Buffer* CU_DERMISCalculator::deviceOnly(std::uint64_t bytes)
{
    return qb::cu::createDeviceOnlyBuffer(memory_, bytes);
}

Buffer* CU_DERMISCalculator::uploaded(std::uint64_t bytes, const void* data)
{
    // The cast is there because createBuffer takes a non-const pointer.
    return qb::cu::createBuffer(memory_, bytes, const_cast<void*>(data), stream_);
}

void CU_DERMISCalculator::createSceneBuffers()
{
    objects_.outputImage = qb::cu::createImage2D(memory_, *outputTexture_, stream_, interop_, 0);
    makeSceneBuffers(
        objects_, [this](std::uint64_t bytes) { return deviceOnly(bytes); },
        [this](std::uint64_t bytes, const void* data) { return uploaded(bytes, data); });
    if (!seeds_) QB_CU_FAIL("[CU_DERMISCalculator] Error: no seeds");
    // Sixteen bytes per pixel: a 64 by 32 image reads 2048 * 16 = 32768 bytes from seeds_, which
    // must hold that much.
    objects_.seeds = uploaded(imagePixels() * 16, seeds_);
}

void CU_DERMISCalculator::createWorkBuffers()
{
    makeWorkBuffers(objects_, [this](std::uint64_t bytes) { return deviceOnly(bytes); });
}

void CU_DERMISCalculator::setKernelArgs()
{
    views_ = sssViews(imageWidth_, imageHeight_, threeCamera_);
    // front() needs at least one material.
    const SSSMaterial& first = materials_.front();
    materialCount_ = static_cast<std::int32_t>(materials_.size());
    Buffer* positions = raytrace_->positionBuffer();
    Buffer* normals = raytrace_->normalBuffer();
    objects_.primaryRayArgs(KernelArgs(k_.generatePrimaryRaysAA));
    objects_.hitDataArgs(KernelArgs(k_.generateHitDataSSS), normals).arg(&materialCount_).arg(objects_.counter1);
    KernelArgs sampling(k_.sampleTriangleMesh);
    // These three are placeholders for arguments 0 to 2, and the zero_ after the shared arguments
    // is number 11, the view index. viewPass sets them again before each launch.
    sampling.arg(&first.firstTriangle).arg(&first.firstSample).arg(&first.triangleCount);
    objects_.meshSampleArgs(sampling, positions, normals).arg(&zero_);
    KernelArgs(k_.weightsInit).arg(objects_.sampleRayWords);
    // Both variants get the same list, with the view index at 9 and counter2 at 10, so viewPass
    // can launch either one without caring which.
    for (qb::cu::Kernel* scattering : {k_.subsurfaceScattering, k_.warmUpScattering})
        objects_.scatteringArgs(KernelArgs(scattering)).arg(&zero_).arg(objects_.counter2);
    // Arguments 0 to 2 are the view's x and y and the frame number, overwritten per view. The
    // surface handle at 4 is bound here alone, as the views share one output image.
    KernelArgs(k_.display).arg(&zero_).arg(&zero_).arg(&one_).arg(objects_.accum[0]).arg(objects_.outputImage->writeHandle()).arg(objects_.hitData);
}

void CU_DERMISCalculator::launch(qb::cu::Kernel* kernel, const WorkSize& global, bool tune)
{
    QB_CU_CHECK(stream_->enqueue(kernel, global, tune));
}

void CU_DERMISCalculator::runFrame()
{
    const bool tune = warmUp_;
    const WorkSize image(static_cast<std::uint64_t>(imageWidth_), static_cast<std::uint64_t>(imageHeight_));
    // The warm-up leaves frameIndex_ at 1, so the first measured frame clears again and drops what
    // the warm-up accumulated.
    if (frameIndex_ == 1) {
        if (threeCamera_) {
            KernelArgs(k_.clearAccumThree).arg(objects_.accum[0]).arg(objects_.accum[1]).arg(objects_.accum[2]);
            launch(k_.clearAccumThree, image, tune);
        } else {
            KernelArgs(k_.clearAccum).arg(objects_.accum[0]);
            launch(k_.clearAccum, image, tune);
        }
    }
    // Zeroed once per frame and not per view, so the counts of three cameras add up over the whole
    // frame.
    QB_CU_CHECK(stream_->writeBuffer(objects_.counter1, &zero_, false));
    QB_CU_CHECK(stream_->writeBuffer(objects_.counter2, &zero_, false));
    // Only view 0 is tuned. In a three-camera warm-up, views 1 and 2 run afterwards with the sizes
    // found for it, and with the full scattering kernel.
    for (const SSSView& view : views_) viewPass(view, tune && view.index == 0);
    // Raised after the passes because the display reads it by address: the first measured frame
    // shows 1 and leaves 2.
    if (!warmUp_) ++frameIndex_;
    QB_CU_CHECK(stream_->synchronize());
}

void CU_DERMISCalculator::viewPass(const SSSView& view, bool tune)
{
    const WorkSize pixels(static_cast<std::uint64_t>(view.width), static_cast<std::uint64_t>(view.height));
    const WorkSize samples(static_cast<std::uint64_t>(totalSamplePoints_));
    Buffer* parameter = objects_.cameraParams[view.index];
    Buffer* accum = objects_.accum[view.index];

    k_.generatePrimaryRaysAA->setArg(0, objects_.cameras[view.index]);
    launch(k_.generatePrimaryRaysAA, pixels, tune);

    // One ray caster serves both ray sets, so its inputs are set again before each run. Tuning
    // happens on the primary rays; the later run over the sample rays does not repeat it.
    raytrace_->setInputs(objects_.primaryRays, objects_.primaryRayWords, objects_.primaryHits, pixels, nullptr, nullptr);
    if (tune) raytrace_->tuneWorkGroups();
    raytrace_->run();

    launch(k_.generateHitDataSSS, pixels, tune);

    // m must stay a reference: the kernel keeps the addresses of its fields, and those of a loop
    // copy would dangle after the iteration.
    for (const SSSMaterial& m : materials_) {
        k_.sampleTriangleMesh->setArg(0, &m.firstTriangle);
        k_.sampleTriangleMesh->setArg(1, &m.firstSample);
        k_.sampleTriangleMesh->setArg(2, &m.triangleCount);
        k_.sampleTriangleMesh->setArg(10, parameter);
        k_.sampleTriangleMesh->setArg(11, &view.index);
        launch(k_.sampleTriangleMesh, WorkSize(static_cast<std::uint64_t>(m.sampleCount)), tune);
    }
    // Goes before the second ray cast, which takes the sampleRayWords this kernel is bound to as
    // input.
    launch(k_.weightsInit, samples, tune);

    raytrace_->setInputs(objects_.sampleRays, objects_.sampleRayWords, objects_.sampleHits, samples, nullptr, nullptr);
    raytrace_->run();

    for (qb::cu::Kernel* scattering : {k_.subsurfaceScattering, k_.warmUpScattering}) {
        scattering->setArg(7, accum);
        scattering->setArg(8, parameter);
        scattering->setArg(9, &view.index);
    }
    if (tune) {
        // the cheap variant finds the work size the full one then uses
        launch(k_.warmUpScattering, pixels, true);
        k_.subsurfaceScattering->localSize() = k_.warmUpScattering->localSize();
    } else {
        launch(k_.subsurfaceScattering, pixels, false);
    }

    // hitData is one buffer for all views, so a view has to be displayed before the next pass
    // fills it again.
    k_.display->setArg(0, &view.x);
    k_.display->setArg(1, &view.y);
    k_.display->setArg(2, &frameIndex_);
    k_.display->setArg(3, accum);
    k_.display->setArg(5, objects_.hitData);
    launch(k_.display, pixels, tune);
}

void CU_DERMISCalculator::acquireGLObjects()
{
    // CUDA may use a texture shared with OpenGL only while it is mapped, so frames that draw into
    // one run between this call and releaseGLObjects.
    QB_CU_CHECK(stream_->mapImage(objects_.outputImage));
    QB_CU_CHECK(stream_->synchronize());
}

void CU_DERMISCalculator::releaseGLObjects()
{
    QB_CU_CHECK(stream_->unmap(objects_.outputImage));
    QB_CU_CHECK(stream_->synchronize());
}

void CU_DERMISCalculator::readCounters(float& pixelRatio, float& sampleRatio)
{
    QB_CU_CHECK(stream_->downloadImage(objects_.outputImage, true));
    QB_CU_CHECK(stream_->readBuffer(objects_.counter1, &counters_[0], false));
    QB_CU_CHECK(stream_->readBuffer(objects_.counter2, &counters_[1], false));
    // counters_ may be used only after this wait, as the two reads above are merely queued.
    QB_CU_CHECK(stream_->synchronize());
    counterRatios(imageWidth_ * imageHeight_, counters_[0], counters_[1], sampleCount_, pixelRatio, sampleRatio);
}

void CU_DERMISCalculator::uploadCameras(std::vector<qb::Camera*> cameras)
{
    SSSCameraRecord record;
    // Stops at the shorter of the two counts: surplus cameras are ignored, and a view without one
    // keeps its old record.
    for (std::int32_t k = 0; k < cameraCount_ && k < static_cast<std::int32_t>(cameras.size()); ++k) {
        packCamera(*cameras[k], record);
        QB_CU_CHECK(stream_->writeBuffer(objects_.cameras[k], &record, false));
    }
}

void CU_DERMISCalculator::uploadCameraParams(const std::vector<qb::math::Vector4>& parameters)
{
    // the light, then the strides the module reads: static vertices, materials, pixels
    const std::int32_t layout[3] = {sceneLoader_->meshInfo().vertexCountStatic, static_cast<std::int32_t>(materials_.size()),
                                    imageWidth_ * imageHeight_};
    for (std::int32_t k = 0; k < cameraCount_ && k < static_cast<std::int32_t>(parameters.size()); ++k) {
        // Bytes 0 to 15 take the light and 16 to 27 the three strides; the rest stays zero.
        std::uint8_t record[kCameraParamBytes] = {};
        const float light[4] = {parameters[k].x, parameters[k].y, parameters[k].z, parameters[k].w};
        std::memcpy(record, light, sizeof light);
        std::memcpy(record + sizeof light, layout, sizeof layout);
        QB_CU_CHECK(stream_->writeBuffer(objects_.cameraParams[k], record, false));
    }
}

void CU_DERMISCalculator::precomputeTriangleData()
{
    precomputeTriangles_ = materials_.front().triangleCount;
    // The loop counts in a member because both kernels take the view index by address.
    for (precomputeView_ = 0; precomputeView_ < cameraCount_; ++precomputeView_) {
        KernelArgs precompute(k_.trianglePreCompute);
        precompute.arg(&precomputeView_).arg(&precomputeTriangles_);
        objects_.precomputeArgs(precompute, precomputeView_, raytrace_->positionBuffer(), raytrace_->normalBuffer());
        QB_CU_CHECK(stream_->launch(k_.trianglePreCompute, WorkSize(static_cast<std::uint64_t>(precomputeTriangles_)),
                                    WorkSize(1)));
        KernelArgs(k_.triangleWeightScan)
            .arg(&precomputeView_)
            .arg(&precomputeTriangles_)
            .arg(objects_.triangleWeights)
            .arg(objects_.triangleSums)
            .arg(objects_.cameraParams[precomputeView_]);
        // A single work item, queued behind the weights launch on the same stream, so it reads
        // finished weights.
        QB_CU_CHECK(stream_->launch(k_.triangleWeightScan, WorkSize(1), WorkSize(1)));
    }
    QB_CU_CHECK(stream_->synchronize());
}

void CU_DERMISCalculator::releaseResources()
{
    // A generic lambda, since the list holds both buffers and an image. This and the ray caster's
    // reset must come before the contexts are released.
    objects_.release([this](auto* object) { qb::cu::destroyMemoryObject(memory_, object); });
    raytrace_.reset();
}
