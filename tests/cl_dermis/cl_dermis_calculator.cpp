/*
 * Renders subsurface scattering with OpenCL kernels that add up light over successive frames.
 * Setup builds two programs from the same sources, fills the buffers and binds the kernel
 * arguments; runFrame then takes each view through primary rays, ray tracing, hit data, mesh
 * samples, a second trace, scattering and display. The passes hand data on through the buffers in
 * objects_ and rely on one in-order queue for their order. A warm-up frame also picks work-group
 * sizes and leaves frameIndex_ as it was.
 */
#include "cl_dermis_calculator.h"

#include <string>

#include "qb/cl/base.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/context.h"
#include "qb/cl/kernel.h"
#include "qb/cl/program.h"
#include "qb/cm_cl/cm_raytrace.h"
#include "qb/device_objects.h"
#include "qb/exception.h"
#include "qb/resources.h"
#include "qb/scene/scene_loader.h"
#include "sss/sss_host.h"

namespace {

using qb::cl::Buffer;
using qb::cl::KernelArgs;
using qb::cl::keepFirstError;
using qb::WorkSize;

}  // namespace

std::vector<std::string> CL_DERMISCalculator::programSources()
{
    return qb::cl::withKernelDialect({"src_cl/raytrace_common/rt_types.cl", "src_cl/sss/sss.cl"});
}

// These values become compile-time macros, so a change of sample, triangle, material or pixel
// count needs a new program and not just new arguments.
qb::cl::BuildOptions CL_DERMISCalculator::programOptions(std::int32_t samples, std::int32_t triangles,
                                                         std::int32_t materials, std::int32_t pixels)
{
    qb::cl::BuildOptions options;
    options.define("SAMPLE_COUNT", samples);
    options.define("SSS_TRIANGLES", triangles);
    options.define("SSS_MATERIALS", materials);
    options.define("SSS_PIXELS", pixels);
    return options;
}

CL_DERMISCalculator::CL_DERMISCalculator() = default;

CL_DERMISCalculator::~CL_DERMISCalculator() = default;  // the memory list releases what is left

void CL_DERMISCalculator::init(qb::cl::Context& context)
{
    // Stored before initialize() because buildKernels and the buffer helpers below read context_.
    context_ = &context;
    initialize();
}

void CL_DERMISCalculator::buildKernels()
{
    // The output texture must be set by now: its size is compiled into both programs and later
    // sets the image ranges.
    imageWidth_ = static_cast<std::int32_t>(outputTexture_->width);
    imageHeight_ = static_cast<std::int32_t>(outputTexture_->height);
    // runFrame passes no events between kernels, so each pass finds the previous one's results
    // only because this queue runs in order.
    queue_ = context_->createCommandQueue(qb::cl::CommandQueue::kInOrder, 0, 0);
    if (!queue_) throw qb::Exception("[CL_DERMISCalculator] no command queue on device 0", __FILE__, __LINE__);

    // The two programs differ only in name and SAMPLE_COUNT, which lets the warm-up kernel take
    // the same arguments as the full one.
    const auto build = [this](const char* name, std::int32_t samples) {
        return context_->createProgram(name, programSources(),
                                       programOptions(samples, sceneLoader_->meshInfo().vertexCountStatic,
                                                      static_cast<std::int32_t>(materials_.size()),
                                                      imageWidth_ * imageHeight_));
    };
    program_ = build("sss", sampleCount_);
    warmUpProgram_ = build("sss_warmup", kWarmUpSamples);
    // A missing kernel throws here with its name, so the code below can use the pointers in k_
    // without null checks.
    const auto kernel = [](qb::cl::Program* program, const char* name) {
        qb::cl::Kernel* k = program->kernel(name);
        if (!k) throw qb::Exception(std::string("[CL_DERMISCalculator] no kernel ") + name, __FILE__, __LINE__);
        return k;
    };
    k_.find([this, &kernel](const char* name) { return kernel(program_, name); });
    k_.warmUpScattering = kernel(warmUpProgram_, "subsurfaceScattering");

    // The ray tracer shares this queue, which keeps its traces in order with the launches around
    // them.
    raytrace_ = std::make_unique<cm::CM_Raytrace>();
    raytrace_->setParameters(sceneLoader_, imageWidth_, imageHeight_, true, false, false, 0.0f, false, false, false);
    raytrace_->loadPrograms(context_, queue_, &memory_);
}

Buffer* CL_DERMISCalculator::deviceOnly(std::uint64_t bytes)
{
    return qb::cl::createDeviceOnlyBuffer(memory_, context_, bytes, CL_MEM_READ_WRITE);
}

// The const_cast only fits createBuffer's void* parameter.
Buffer* CL_DERMISCalculator::uploaded(std::uint64_t bytes, const void* data)
{
    return qb::cl::createBuffer(memory_, context_, bytes, const_cast<void*>(data), queue_, CL_MEM_READ_WRITE);
}

void CL_DERMISCalculator::createSceneBuffers()
{
    objects_.outputImage = memory_.add(qb::cl::makeImage2D(context_, outputTexture_, interop_, CL_MEM_READ_WRITE));
    makeSceneBuffers(
        objects_, [this](std::uint64_t bytes) { return deviceOnly(bytes); },
        [this](std::uint64_t bytes, const void* data) { return uploaded(bytes, data); });
    // The seed array must hold 16 bytes for each image pixel, so 1,000 pixels take 16,000 bytes; a
    // null pointer is refused before the upload.
    if (!seeds_) throw qb::Exception("[CL_DERMISCalculator] no seeds", __FILE__, __LINE__);
    objects_.seeds = uploaded(imagePixels() * 16, seeds_);
}

void CL_DERMISCalculator::createWorkBuffers()
{
    makeWorkBuffers(objects_, [this](std::uint64_t bytes) { return deviceOnly(bytes); });
}

// Binds the arguments of the per-frame kernels once. OpenCL keeps a kernel's arguments between
// launches, so viewPass replaces just those that vary by view, material or frame. The first
// material, view 0, frame 1 and the zero origin serve as starting values. materials_ must not be
// empty, since front() is read at once.
void CL_DERMISCalculator::setKernelArgs()
{
    const SSSMaterial& first = materials_.front();
    const auto materialCount = static_cast<std::int32_t>(materials_.size());
    const std::int32_t view0 = 0, frame1 = 1, origin = 0;
    Buffer* positions = raytrace_->positionBuffer();
    Buffer* normals = raytrace_->normalBuffer();
    // Later failures do not replace an earlier one in status, so the check at the end reports the
    // first error.
    cl_int status = objects_.primaryRayArgs(KernelArgs(k_.generatePrimaryRaysAA)).status();
    keepFirstError(status, objects_.hitDataArgs(KernelArgs(k_.generateHitDataSSS), normals)
                               .arg(materialCount)
                               .arg(objects_.counter1)
                               .status());
    // Arguments are numbered in the order they are added: 0 to 2 here, 3 to 10 from
    // meshSampleArgs, then the view at 11. viewPass sets 0, 1, 2, 10 and 11 by number, so a change
    // of order here must be made there too.
    KernelArgs sampling(k_.sampleTriangleMesh);
    sampling.arg(first.firstTriangle).arg(first.firstSample).arg(first.triangleCount);
    keepFirstError(status, objects_.meshSampleArgs(sampling, positions, normals).arg(view0).status());
    keepFirstError(status, KernelArgs(k_.weightsInit).arg(objects_.sampleRayWords).status());
    // scatteringArgs fills 0 to 8, which puts the view at 9 and counter2 at 10; viewPass relies on
    // 7, 8 and 9.
    for (qb::cl::Kernel* scattering : {k_.subsurfaceScattering, k_.warmUpScattering})
        keepFirstError(status,
                       objects_.scatteringArgs(KernelArgs(scattering)).arg(view0).arg(objects_.counter2).status());
    keepFirstError(status, KernelArgs(k_.display)
                               .arg(origin)
                               .arg(origin)
                               .arg(frame1)
                               .arg(objects_.accum[0])
                               .arg(objects_.outputImage)
                               .status());
    QB_CL_CHECK(status);
}

void CL_DERMISCalculator::launch(qb::cl::Kernel* kernel, const WorkSize& global, bool tune)
{
    QB_CL_CHECK(queue_->enqueueKernel(kernel, global, tune));
}

void CL_DERMISCalculator::runFrame()
{
    // A warm-up frame tunes, and does not advance frameIndex_, so a warm-up at frame 1 is followed
    // by a measured frame 1 that clears its accumulated light again.
    const bool tune = warmUp_;
    const WorkSize image(static_cast<std::uint64_t>(imageWidth_), static_cast<std::uint64_t>(imageHeight_));
    if (frameIndex_ == 1) {
        if (threeCamera_) {
            QB_CL_CHECK(KernelArgs(k_.clearAccumThree).arg(objects_.accum[0]).arg(objects_.accum[1]).arg(objects_.accum[2]).status());
            launch(k_.clearAccumThree, image, tune);
        } else {
            QB_CL_CHECK(KernelArgs(k_.clearAccum).arg(objects_.accum[0]).status());
            launch(k_.clearAccum, image, tune);
        }
    }
    // The counters are reset once per frame, not per view, so with three cameras they cover all
    // the views together. The writes do not block, so zero has to stay alive until finish() below.
    const std::int32_t zero = 0;
    QB_CL_CHECK(queue_->enqueueWriteBuffer(objects_.counter1, false, 0, 4, &zero));
    QB_CL_CHECK(queue_->enqueueWriteBuffer(objects_.counter2, false, 0, 4, &zero));
    // Tuning is limited to view 0; the later views of a warm-up frame already launch with the
    // sizes it found.
    for (const SSSView& view : sssViews(imageWidth_, imageHeight_, threeCamera_)) viewPass(view, tune && view.index == 0);
    if (!warmUp_) ++frameIndex_;
    QB_CL_CHECK(queue_->finish());
}

// Takes one view from camera rays to its rectangle of the output image. The ray and hit buffers
// are shared by the views, so a view must be fully enqueued before the next one starts.
void CL_DERMISCalculator::viewPass(const SSSView& view, bool tune)
{
    const WorkSize pixels(static_cast<std::uint64_t>(view.width), static_cast<std::uint64_t>(view.height));
    const WorkSize samples(static_cast<std::uint64_t>(totalSamplePoints_));
    Buffer* camera = objects_.cameras[view.index];
    Buffer* parameter = objects_.cameraParams[view.index];
    Buffer* accum = objects_.accum[view.index];

    QB_CL_CHECK(k_.generatePrimaryRaysAA->setArg(0, camera, false));
    launch(k_.generatePrimaryRaysAA, pixels, tune);

    // One ray tracer serves both traces, so setInputs must precede each run. Work groups are tuned
    // on the primary rays only.
    raytrace_->setInputs(objects_.primaryRays, objects_.primaryRayWords, objects_.primaryHits, pixels, nullptr, nullptr);
    if (tune) raytrace_->tuneWorkGroups();
    raytrace_->run();

    launch(k_.generateHitDataSSS, pixels, tune);

    // Each launch counts its work-items from 0, so the kernel needs firstSample to place them:
    // materials with 1,000 and 500 samples run as 0 to 999 and 0 to 499. Setting an argument
    // copies its value, which makes pointers into the loop variable valid.
    for (const SSSMaterial& m : materials_) {
        cl_int status = k_.sampleTriangleMesh->setArg(0, &m.firstTriangle);
        keepFirstError(status, k_.sampleTriangleMesh->setArg(1, &m.firstSample));
        keepFirstError(status, k_.sampleTriangleMesh->setArg(2, &m.triangleCount));
        keepFirstError(status, k_.sampleTriangleMesh->setArg(10, parameter, false));
        keepFirstError(status, k_.sampleTriangleMesh->setArg(11, &view.index));
        QB_CL_CHECK(status);
        launch(k_.sampleTriangleMesh, WorkSize(static_cast<std::uint64_t>(m.sampleCount)), tune);
    }
    // Runs over the samples of all materials at once, and before the second trace, which reads the
    // same sampleRayWords buffer.
    launch(k_.weightsInit, samples, tune);

    raytrace_->setInputs(objects_.sampleRays, objects_.sampleRayWords, objects_.sampleHits, samples, nullptr, nullptr);
    raytrace_->run();

    // Both variants are rebound whichever one is launched, so neither keeps the buffers of another
    // view.
    for (qb::cl::Kernel* scattering : {k_.subsurfaceScattering, k_.warmUpScattering}) {
        cl_int status = scattering->setArg(7, accum, false);
        keepFirstError(status, scattering->setArg(8, parameter, false));
        keepFirstError(status, scattering->setArg(9, &view.index));
        QB_CL_CHECK(status);
    }
    if (tune) {
        // the cheap variant finds the work size the full one then uses
        launch(k_.warmUpScattering, pixels, true);
        k_.subsurfaceScattering->setLocalSize(k_.warmUpScattering->localSize());
    } else {
        launch(k_.subsurfaceScattering, pixels, false);
    }

    // The launch range also starts at 0 for each view, so the view's corner is passed along:
    // column 0 of a view at x = 640 belongs in image column 640.
    cl_int status = k_.display->setArg(0, &view.x);
    keepFirstError(status, k_.display->setArg(1, &view.y));
    keepFirstError(status, k_.display->setArg(2, &frameIndex_));
    keepFirstError(status, k_.display->setArg(3, accum, false));
    QB_CL_CHECK(status);
    launch(k_.display, pixels, tune);
}

// With a shared texture, OpenCL may touch the image only between this call and releaseGLObjects,
// so the two must enclose runFrame, whose display kernel is given it.
void CL_DERMISCalculator::acquireGLObjects()
{
    QB_CL_CHECK(queue_->acquireGLObject(objects_.outputImage));
    QB_CL_CHECK(queue_->finish());
}

void CL_DERMISCalculator::releaseGLObjects()
{
    QB_CL_CHECK(queue_->releaseGLObject(objects_.outputImage));
    // OpenGL may use the texture only once the OpenCL commands on it are complete, hence the wait.
    QB_CL_CHECK(queue_->finish());
}

void CL_DERMISCalculator::readCounters(float& pixelRatio, float& sampleRatio)
{
    QB_CL_CHECK(queue_->synchronize(objects_.outputImage, true));
    // These reads do not block, so counters_ is valid only after finish(). The ratios are taken
    // against the whole image, matching counters that span all views.
    QB_CL_CHECK(queue_->enqueueReadBuffer(objects_.counter1, false, 0, 4, &counters_[0]));
    QB_CL_CHECK(queue_->enqueueReadBuffer(objects_.counter2, false, 0, 4, &counters_[1]));
    QB_CL_CHECK(queue_->finish());
    counterRatios(imageWidth_ * imageHeight_, counters_[0], counters_[1], sampleCount_, pixelRatio, sampleRatio);
}

// Stops at the shorter of cameraCount_ and the list, leaving further device records unchanged. The
// write blocks, which is why one record can be reused for the next camera.
void CL_DERMISCalculator::uploadCameras(std::vector<qb::Camera*> cameras)
{
    SSSCameraRecord record;
    for (std::int32_t k = 0; k < cameraCount_ && k < static_cast<std::int32_t>(cameras.size()); ++k) {
        packCamera(*cameras[k], record);
        QB_CL_CHECK(queue_->enqueueWriteBuffer(objects_.cameras[k], true, 0, sizeof record, &record));
    }
}

void CL_DERMISCalculator::uploadCameraParams(const std::vector<qb::math::Vector4>& parameters)
{
    for (std::int32_t k = 0; k < cameraCount_ && k < static_cast<std::int32_t>(parameters.size()); ++k) {
        // Elements past the first four are zero-initialized, so any padding in the device record
        // is written as zeros.
        float record[kSSSCameraParamBytes / 4] = {parameters[k].x, parameters[k].y, parameters[k].z, parameters[k].w};
        QB_CL_CHECK(queue_->enqueueWriteBuffer(objects_.cameraParams[k], true, 0, sizeof record, record));
    }
}

// Computes per-triangle data for each camera, using the first material's triangles only, then
// reads it back and saves it. The raytracer's position and normal buffers must be filled
// beforehand.
void CL_DERMISCalculator::precomputeTriangleData()
{
    const std::int32_t n = materials_.front().triangleCount;
    const std::int32_t one = 1;
    for (std::int32_t k = 0; k < cameraCount_; ++k) {
        KernelArgs precompute(k_.trianglePreCompute);
        precompute.arg(k).arg(n);
        objects_.precomputeArgs(precompute, k, raytrace_->positionBuffer(), raytrace_->normalBuffer());
        QB_CL_CHECK(precompute.status());
        QB_CL_CHECK(queue_->enqueueNDRange(k_.trianglePreCompute, WorkSize(static_cast<std::uint64_t>(n)), WorkSize(1)));
        QB_CL_CHECK(KernelArgs(k_.triangleWeightScan).arg(k).arg(n).arg(objects_.triangleWeights).arg(objects_.triangleSums).status());
        // A global size of 1 gives the scan a single work-item that receives the full count n; the
        // in-order queue has the weights ready for it.
        QB_CL_CHECK(queue_->enqueueNDRange(k_.triangleWeightScan, WorkSize(static_cast<std::uint64_t>(one)), WorkSize(1)));
    }
    // Sizes are counted in 4-byte words, so 1,000 words read 4,000 bytes; the host vectors must
    // already be that long. The arrays are written to disk only after these blocking reads.
    QB_CL_CHECK(queue_->enqueueReadBuffer(objects_.triangleSums, true, 0, triangleSumWords() * 4, triangleSums_.data()));
    QB_CL_CHECK(queue_->enqueueReadBuffer(objects_.triangleWeights, true, 0, triangleWordsPerArray() * 4, triangleWeights_.data()));
    QB_CL_CHECK(queue_->enqueueReadBuffer(objects_.irradiance, true, 0, triangleWordsPerArray() * 4, irradiance_.data()));
    QB_CL_CHECK(queue_->finish());
    const std::string folder = qb::Resources::instance().writePath() + sss::kMediaFolder;
    qb::writeArray(triangleSums_, folder + "triangleSum.dat");
    qb::writeArray(triangleWeights_, folder + "triangleWeights.dat");
    qb::writeArray(irradiance_, folder + "irradiance.dat");
}

// The lambda is generic because the list holds both buffers and an image. Pointers obtained from
// objects_ must not be used afterwards; the program, kernel and queue pointers are left as they
// are.
void CL_DERMISCalculator::releaseResources()
{
    objects_.release([this](auto* object) { memory_.destroy(object); });
    raytrace_.reset();
}
