/*
 * Renders an image progressively with CUDA kernels: light paths are traced and stored, a hash grid
 * is built over their vertices, and camera paths then connect to and merge with them. Arguments
 * are bound once from a table of names, many of them as addresses of members, so later launches
 * depend on those members staying in place and holding current values. The set-up comes first,
 * then setCamera(), which starts or continues the accumulation and sets the pixel count, then
 * iterate(). The kernels pass their work along through shared per-pixel buffers of rays, hits and
 * path states, so the order of launches is part of the algorithm.
 */
#include "cu_lumen_calculator.h"

#include <cmath>
#include <cstring>

#include "lx/log.h"
#include "qb/cm_cu/cm_raytrace.h"
#include "qb/cm_cu/cm_reduction_aabb.h"
#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/environment.h"
#include "qb/cu/image.h"
#include "qb/cu/memory.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"
#include "qb/raytrace_cu/primitives.h"

namespace {

using qb::WorkSize;
using qb::cu::Buffer;
using qb::cu::Kernel;

// The light pass shades this many segments: one before its loop and six in it (2 to 7). The camera
// pass makes this many turns, each shading the next hit at its end, so with the primary hit it
// shades eight times.
constexpr int kSegments = 7;
constexpr float kFloatMax = 3.4028235e38f;

const std::string kFailure = "[CU_LUMENCalculator] ";

// The block size of the kernels launched directly with a fixed shape; the others use localSize or
// the size stored in the kernel.
const WorkSize kTile(8, 8);

}  // namespace

const std::vector<std::string>& CU_LUMENCalculator::kernelNames()
{
    static const std::vector<std::string> names = {
        "resetImage", "generateLightSamplesVCM", "generateHitDataVCM", "connectToCamera", "finishConnection",
        "generatePrimaryRayVCM", "le", "uniformSampleLight", "connectVertices", "sampleScattering", "filterImage",
        "updateImage", "buildWorldBox", "resetCellEnds", "setupCellEnds", "finishCellEnds", "debugCellEnds",
        "processHashGrid"};
    return names;
}

CU_LUMENCalculator::CU_LUMENCalculator() = default;

// Defined here, where the types of scan_, raytrace_ and reduction_ are complete, as their deletion
// requires.
CU_LUMENCalculator::~CU_LUMENCalculator() = default;

// Returns null for an unknown name. The launch code uses the result unchecked, so a kernel used
// there must also be listed in kernelNames().
Kernel* CU_LUMENCalculator::kernel(const std::string& name) const
{
    for (const auto& k : kernels_)
        if (k.first == name) return k.second;
    return nullptr;
}

// Returns null for an unknown name, which bindKernelArgs() turns into a failure. Of two buffers
// with the same name the first registered is found.
Buffer* CU_LUMENCalculator::buffer(const std::string& name) const
{
    for (const auto& b : buffers_)
        if (b.first == name) return b.second;
    return nullptr;
}

// One work item per pixel; both sides are widened to 64 bits.
WorkSize CU_LUMENCalculator::image() const { return WorkSize(std::uint64_t(width), std::uint64_t(height)); }

// Runs once the caller has set the size, the seeds and the output texture. The helpers are created
// before the buffers, because the buffer set-up hands its buffers to them and the argument binding
// asks the ray caster for its scene arrays.
void CU_LUMENCalculator::initCompute(bool interop)
{
    interop_ = interop;
    localSize = WorkSize(64, 1);
    if (width <= 0 || height <= 0 || !seeds || !outputTexture)
        QB_CU_FAIL(kFailure + "size, seeds and output texture must be set first");
    qb::cu::Environment* environment = qb::cu::Environment::instance();
    context_ = environment->currentContext();
    list_ = environment->memoryObjects();
    stream_ = context_->createStream(0);
    qb::cu::Program* program = context_->getProgram(kModule, std::vector<std::string>{kHashGridFile, kKernelFile});
    // Keeps the list's order and pairs each kernel with its name for kernel().
    for (const std::string& name : kernelNames()) kernels_.emplace_back(name, QB_CU_KERNEL(program, kModule, name));
    scan_ = std::make_unique<CURTM_Scan_INTSUM>();
    scan_->init(0, context_, stream_, "");

    raytrace_ = std::make_unique<qb::cm_cu::CM_Raytrace>();
    raytrace_->setParameters(sceneLoader(), width, height, false, false, false, 0.0f, false, false, false);
    raytrace_->loadPrograms(context_, stream_, list_);
    // The addresses point into the ray caster's own packed arrays, so raytrace_ has to exist
    // first, and the call comes ahead of loadResources().
    setCornerGeometry(&raytrace_->packed().positions, &raytrace_->packed().normals);

    reduction_ = std::make_unique<qb::cm_cu::CM_Reduction_AABB>();
    reduction_->loadPrograms(context_, stream_, list_);
    std::int64_t bytes = 0;
    // One box per 64 pixels, rounded up: 100 x 100 pixels give (10000 + 63) / 64 = 157 boxes. The
    // product is taken in 64 bits so that it cannot overflow an int. The count must agree with the
    // size of boxPartials.
    reduction_->setup(std::int32_t((std::int64_t(width) * height + 63) / 64), 64, bytes);
    deviceBytes += std::uint64_t(bytes);

    loadResources();
    allocateResourceBuffers();
    allocateComputeBuffers();
}

Buffer* CU_LUMENCalculator::upload(const std::string& name, std::uint64_t bytes, const void* data)
{
    // neither API has a buffer of size 0: an empty array gets one element of zeros
    static const std::uint8_t kZeros[16] = {};
    // The pointer is replaced along with the size, because an empty vector may hand over null.
    // Callers that count memory add the size they asked for, so these 16 bytes do not appear in
    // deviceBytes.
    if (bytes == 0) {
        bytes = sizeof kZeros;
        data = kZeros;
    }
    Buffer* b = qb::cu::createBuffer(list_, bytes, 0, const_cast<void*>(data), stream_, false, 0);
    buffers_.emplace_back(name, b);
    return b;
}

// Registers a buffer without initial data; a kernel or helper has to fill it before its contents
// mean anything.
Buffer* CU_LUMENCalculator::deviceOnly(const std::string& name, std::uint64_t bytes)
{
    Buffer* b = qb::cu::createDeviceOnlyBuffer(list_, bytes);
    buffers_.emplace_back(name, b);
    return b;
}

void CU_LUMENCalculator::allocateResourceBuffers()
{
    lx::log::Logger::log(lx::log::kInfo, "Allocating CUDA resource buffers!");
    const auto counted = [this](const std::string& name, std::uint64_t bytes, const void* data) {
        upload(name, bytes, data);
        deviceBytes += bytes;
    };
    counted("envTexels", envTexels.size() * 4, envTexels.data());
    counted("envDistribution", envDistribution.size() * 4, envDistribution.data());
    counted("maxAngles", maxAngles.size() * 4, maxAngles.data());
    counted("textureSet0", textureSets[0].size() * 4, textureSets[0].data());
    counted("normalMaps", textureSets[1].size() * 4, textureSets[1].data());
    counted("textureSet2", textureSets[2].size() * 4, textureSets[2].data());
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    // One record per pixel: 32 bytes of ray, 4 of ray info and 16 of hit. Every tracing step
    // shares these three, so a hit must be consumed before the next trace() replaces it.
    deviceOnly("rays", pixels * 32);
    deviceOnly("rayInfo", pixels * 4);
    deviceOnly("hits", pixels * 16);
    counted("materialIds", materialIds.size() * 4, materialIds.data());
    counted("materials", materials.size() * sizeof(vcm::MaterialRecord), materials.data());
    counted("lights", lights.size() * sizeof(vcm::LightRecord), lights.data());
    // One 8-byte entry more than there are lights: three lights read 32 bytes, and no lights still
    // read 8. lightDistribution must hold that many.
    counted("lightDistribution", 8 * lights.size() + 8, lightDistribution.data());
}

void CU_LUMENCalculator::allocateComputeBuffers()
{
    // Zero makes the next setCamera() start the accumulation whether or not the camera has moved.
    iteration = 0.0f;
    alpha = 0.75f;
    initialRadiusFactor = 0.0015f;
    camera_.lensRadius = camera_.focalDistance = 0.0f;
    lx::log::Logger::log(lx::log::kInfo, "Allocating CUDA compute buffers!");
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    const auto counted = [this](const std::string& name, std::uint64_t bytes) {
        deviceOnly(name, bytes);
        deviceBytes += bytes;
    };
    upload("paramBlock", sizeof block_, &block_);
    // An inverted box, with the lower corner at the largest float and the upper at its negative,
    // so the first point joined to it sets both corners.
    const float emptyBox[8] = {kFloatMax, kFloatMax, kFloatMax, 1, -kFloatMax, -kFloatMax, -kFloatMax, 1};
    upload("worldBox", sizeof emptyBox, emptyBox);
    deviceBytes += sizeof block_ + sizeof emptyBox;
    // 32 bytes per box, the size of the eight floats of the empty box, with the same rounding as
    // the reduction's set-up: 157 boxes take 5024 bytes.
    counted("boxPartials", (pixels + 63) / 64 * 32);
    counted("accumImage", pixels * 16);
    counted("filteredImage", pixels * 16);
    counted("pixelAux", pixels * 8);
    counted("connections", pixels * 32);
    counted("vertexCounter", 4);
    counted("cellCounter", 4);
    counted("pathStates", pixels * 112);
    counted("lightVertices", pixels * 112);
    // The grid has as many cells as the image has pixels. The three arrays hold a 4-byte value per
    // pixel, and the scan below covers width * height of them.
    counted("cellCounts", pixels * 4);
    counted("cellEnds", pixels * 4);
    counted("cellEntries", pixels * 4);
    scan_->setup(width * height, 128);
    scan_->setBuffers(buffer("cellCounts"), buffer("cellEnds"), nullptr);
    // Eight bytes of seed per pixel. The buffer is created from this copy, but setCamera() reads
    // seeds again at every restart, so the caller's array has to stay alive and unchanged.
    seedCopy_.assign(seeds, seeds + pixels * 2);
    upload("seedBuffer", pixels * 8, seedCopy_.data());
    deviceBytes += pixels * 8;
    outputImage_ = qb::cu::createImage2D(list_, std::int32_t(outputTexture->format), std::uint64_t(outputTexture->width),
                                         std::uint64_t(outputTexture->height), outputTexture->handle, stream_, interop_, 0);

    deviceBytes += std::uint64_t(raytrace_->deviceBytes());
    raytrace_->setInputs(buffer("rays"), buffer("rayInfo"), buffer("hits"), image(), nullptr, nullptr);
    reduction_->setBuffers(buffer("boxPartials"), buffer("worldBox"));
    // Comes after all buffers, the scene arrays and the output image exist, since the binding
    // looks each of them up and fails on a missing one.
    bindKernelArgs();
    // Follows the uploads, which take their data from the host arrays.
    releaseHostResources();
    lx::log::logf(lx::log::kInfo, "OCL buffer size: %sMB", std::to_string(deviceBytes / 1048576));
}

// Each kernel's arguments in order: buffers by name, "scene:" the ray-casting module's arrays,
// "=" the calculator's own values (bound by address), "image" the output image.
const std::vector<CU_LUMENCalculator::KernelBinding>& CU_LUMENCalculator::kernelBindings()
{
    // A name's place in its list is the argument index. Other methods rebind by number, for
    // example 13 for the iteration of generateLightSamplesVCM or 23 for the light flag of
    // generateHitDataVCM, so inserting or moving an entry means changing those numbers too.
    static const std::vector<KernelBinding> bindings = {
        {"resetImage", {"filteredImage", "image", "accumImage"}},
        {"generateLightSamplesVCM",
         {"seedBuffer", "lights", "lightDistribution", "envTexels", "envDistribution", "scene:triangles",
          "scene:positions", "rays", "rayInfo", "pathStates", "paramBlock", "=lightCount", "=connectionFactor",
          "=iteration", "accumImage"}},
        {"generateHitDataVCM",
         {"seedBuffer", "hits", "scene:triangles", "scene:positions", "scene:normals", "maxAngles", "scene:tangents",
          "scene:texCoords", "materials", "materialIds", "textureSet0", "textureSet2", "normalMaps", "rayInfo", "rays",
          "=envLightIndex", "envTexels", "envDistribution", "lights", "lightVertices", "pathStates", "vertexCounter",
          "accumImage", "=lightPass"}},
        {"connectToCamera",
         {"seedBuffer", "rays", "rayInfo", "pathStates", "connections", "paramBlock", "materials", "textureSet0",
          "textureSet2", "=pixelCount", "=mergingFactor", "=iteration", "accumImage"}},
        {"finishConnection", {"hits", "connections", "accumImage"}},
        {"generatePrimaryRayVCM", {"paramBlock", "seedBuffer", "rays", "rayInfo", "pixelAux", "=iteration", "pathStates"}},
        {"le", {"lights", "pathStates", "materials", "accumImage"}},
        {"uniformSampleLight",
         {"seedBuffer", "lights", "envTexels", "envDistribution", "=lightCount", "scene:triangles", "scene:positions",
          "rays", "rayInfo", "pathStates", "materials", "textureSet0", "textureSet2", "accumImage", "connections",
          "=mergingFactor", "=iteration"}},
        {"connectVertices",
         {"seedBuffer", "rays", "rayInfo", "lightVertices", "pathStates", "connections", "materials", "textureSet0",
          "textureSet2", "=mergingFactor", "vertexCounter", "accumImage"}},
        {"sampleScattering",
         {"seedBuffer", "rays", "rayInfo", "pathStates", "materials", "textureSet0", "textureSet2", "=connectionFactor",
          "=mergingFactor", "=lightPass", "=iteration", "accumImage"}},
        {"filterImage", {"accumImage", "pixelAux", "filteredImage"}},
        {"updateImage", {"accumImage", "filteredImage", "image"}},
        {"buildWorldBox", {"lightVertices", "boxPartials", "=pixelCount"}},
        {"resetCellEnds", {"cellCounts", "cellEnds", "lightVertices", "vertexCounter", "cellCounter"}},
        {"setupCellEnds", {"cellCounts", "lightVertices", "worldBox", "=inverseCellSize", "vertexCounter"}},
        {"finishCellEnds", {"cellEnds", "cellEntries", "lightVertices", "worldBox", "=inverseCellSize", "vertexCounter"}},
        {"processHashGrid",
         {"lightVertices", "pathStates", "cellEnds", "cellEntries", "worldBox", "materials", "textureSet0",
          "textureSet2", "accumImage", "=normalisation", "=connectionFactor", "=radius2", "=inverseCellSize",
          "vertexCounter"}},
    };
    return bindings;
}

// Gives the address of the member, not its value. iterate() rewrites factors_ and radius2_ without
// binding every kernel again, so the members must keep their addresses while the kernels are in
// use.
const void* CU_LUMENCalculator::valueAddress(const std::string& name) const
{
    const std::pair<const char*, const void*> values[] = {
        {"lightCount", &lightCount},
        {"connectionFactor", &factors_.connectionFactor},
        {"mergingFactor", &factors_.mergingFactor},
        {"normalisation", &factors_.normalisation},
        {"inverseCellSize", &factors_.inverseCellSize},
        {"iteration", &iterationArg_},
        {"envLightIndex", &envLightIndex},
        {"lightPass", &lightPassOn_},
        {"pixelCount", &pixelCount_},
        {"radius2", &radius2_},
    };
    for (const auto& v : values)
        if (name == v.first) return v.second;
    QB_CU_FAIL(kFailure + "no value " + name);
}

// Reads the ray caster's current buffers, so raytrace_ must be loaded before the lookup.
Buffer* CU_LUMENCalculator::sceneBuffer(const std::string& name) const
{
    const qb::cm::SceneBuffers<Buffer>& scene = raytrace_->sceneBuffers();
    const std::pair<const char*, Buffer*> arrays[] = {{"triangles", scene.triangles}, {"positions", scene.positions},
                                                      {"normals", scene.normals},     {"tangents", scene.tangents},
                                                      {"texCoords", scene.texCoords}};
    for (const auto& a : arrays)
        if (name == a.first) return a.second;
    QB_CU_FAIL(kFailure + "no scene array " + name);
}

void CU_LUMENCalculator::bindKernelArgs()
{
    for (const KernelBinding& binding : kernelBindings()) {
        Kernel* k = kernel(binding.kernel);
        for (std::size_t i = 0; i < binding.arguments.size(); ++i) {
            const std::string& a = binding.arguments[i];
            // The exact name is tested before the prefixes and the buffer lookup, so a buffer
            // registered as "image" could not be reached from the table.
            if (a == "image")
                k->setArgPointer(i, outputImage_->writeHandle());
            else if (a[0] == '=')
                k->setArgPointer(i, valueAddress(a.substr(1)));
            else if (a.rfind("scene:", 0) == 0)
                k->setArg(i, sceneBuffer(a.substr(6)));
            else if (Buffer* b = buffer(a))
                k->setArg(i, b);
            else
                QB_CU_FAIL(kFailure + "no buffer " + a + " for " + binding.kernel);
        }
    }
    // tuning saves and restores what these kernels write
    kernel("generateLightSamplesVCM")->setArg(0, buffer("seedBuffer"), true);
    // The number repeats the table's position for seedBuffer, which is second here but first in
    // the other seeded kernels.
    kernel("generatePrimaryRayVCM")->setArg(1, buffer("seedBuffer"), true);
    Kernel* hitData = kernel("generateHitDataVCM");
    hitData->setArg(0, buffer("seedBuffer"), true);
    hitData->setArg(20, buffer("pathStates"), true);
    hitData->setArg(21, buffer("vertexCounter"), true);
    kernel("filterImage")->setArg(2, buffer("filteredImage"), true);
    // These are the kernels that go through enqueueTuned(). Each gets its own starting size, and
    // cameraPass() later launches generateHitDataVCM with whatever size that kernel then holds.
    for (const char* name : {"generateLightSamplesVCM", "generateHitDataVCM", "generatePrimaryRayVCM", "filterImage"})
        kernel(name)->localSize() = localSize;
}

// Must run before iterate() and warmUp(), which rely on pixelCount_. With an unchanged camera it
// leaves the image and the iteration alone, so the accumulation goes on.
void CU_LUMENCalculator::setCamera(const qb::FreeCamera& camera)
{
    const vcm::CameraState now = vcm::cameraState(camera);
    if (iteration == 0.0f || vcm::cameraChanged(camera_, now)) {
        camera_ = now;
        block_ = vcm::cameraBlock(camera, width, height);
        iteration = 1.0f;
        // resetImage also writes the output image, so the image is mapped around the launch.
        mapOutput();
        launch(kernel("resetImage"), image(), kTile);
        unmapOutput();
        Buffer* params = buffer("paramBlock");
        std::memcpy(params->hostData, &block_, sizeof block_);
        QB_CU_CHECK(stream_->writeBuffer(params, false));
        Buffer* seedBuffer = buffer("seedBuffer");
        // Restores the starting seeds that the kernels have since advanced, so every restart
        // begins from the same random state.
        std::memcpy(seedBuffer->hostData, seeds, std::size_t(width) * height * 8);
        QB_CU_CHECK(stream_->writeBuffer(seedBuffer, false));
    }
    pixelCount_ = width * height;
}

void CU_LUMENCalculator::launch(Kernel* k, const WorkSize& global, const WorkSize& local)
{
    QB_CU_CHECK(stream_->launch(k, global, local));
}

// Passes the tune flag on with the kernel and names no block size, unlike launch().
void CU_LUMENCalculator::enqueueTuned(Kernel* k, const WorkSize& global) { QB_CU_CHECK(stream_->enqueue(k, global, tune)); }

void CU_LUMENCalculator::setIteration(Kernel* k, std::size_t index)
{
    // Iteration 3 is passed as 3.1, which still truncates to 3. All kernels bound to the iteration
    // share this one member.
    iterationArg_ = iteration + 0.1f;
    k->setArgPointer(index, &iterationArg_);
}

void CU_LUMENCalculator::setLightPass(Kernel* k, std::size_t index, bool lightPass)
{
    // Switches between the addresses of two fixed flags. The choice stays bound for later launches
    // until it is switched again, so the light pass sets generateHitDataVCM once for all its
    // segments.
    k->setArgPointer(index, lightPass ? &lightPassOn_ : &lightPassOff_);
}

// Casts what the rays and rayInfo buffers hold and leaves the result in hits, the buffers given to
// setInputs().
void CU_LUMENCalculator::trace() { raytrace_->run(); }

// One full pass over the image. When not tuning, the caller has to map the output first, because
// updateImage writes to it and nothing here maps it.
void CU_LUMENCalculator::iterate()
{
    // The radius comes first, as both the factors and the grid lookup are derived from it, and the
    // kernels of all three stages read them.
    radius_ = vcm::mergeRadius(initialRadiusFactor, sceneRadius, iteration, alpha);
    radius2_ = radius_ * radius_;
    factors_ = vcm::mergeFactors(radius_, pixelCount_);
    lightPass();
    buildHashGrid();
    cameraPass();
    enqueueTuned(kernel("filterImage"), image());
    // Left out while tuning, so warmUp() can run without mapping the output.
    if (!tune) launch(kernel("updateImage"), image(), kTile);
    QB_CU_CHECK(stream_->synchronize());
    // Advances after the kernels have finished, so the next call computes its merge radius with
    // the next number.
    iteration += 1.0f;
}

void CU_LUMENCalculator::lightPass()
{
    Kernel* hitData = kernel("generateHitDataVCM");
    Kernel* scatter = kernel("sampleScattering");
    Kernel* toCamera = kernel("connectToCamera");
    Kernel* finish = kernel("finishConnection");
    // Clears the grid and the counters before generateHitDataVCM stores new light vertices through
    // the same vertexCounter.
    launch(kernel("resetCellEnds"), image(), localSize);
    Kernel* samples = kernel("generateLightSamplesVCM");
    setIteration(samples, 13);
    enqueueTuned(samples, image());
    trace();
    setLightPass(hitData, 23, true);
    enqueueTuned(hitData, image());
    setIteration(toCamera, 11);
    launch(toCamera, image(), localSize);
    // A connection takes three steps: connectToCamera sets up rays and pending contributions, the
    // trace finds what the rays hit, and finishConnection combines the hits with the contributions
    // into accumImage.
    trace();
    launch(finish, image(), kTile);
    // Starts at 2 because the first segment was shaded above.
    for (int segment = 2; segment <= kSegments; ++segment) {
        setLightPass(scatter, 9, true);
        setIteration(scatter, 10);
        // Scattering has to wait for finishConnection, since it puts the path's next rays into the
        // buffer the connection rays were using.
        launch(scatter, image(), localSize);
        // While tuning, one scattering is enough: the tuned kernels of this pass have run by now.
        if (tune) break;
        trace();
        enqueueTuned(hitData, image());
        launch(toCamera, image(), localSize);
        trace();
        launch(finish, image(), kTile);
    }
}

// Sorts the light vertices into cells in dependent steps: partial boxes, one world box, a count
// per cell, running sums of the counts, and last the entries placed by those sums. Each step reads
// what the one before wrote, so none can be moved.
void CU_LUMENCalculator::buildHashGrid()
{
    kernel("buildWorldBox")->setArgPointer(2, &pixelCount_);
    launch(kernel("buildWorldBox"), WorkSize(std::uint64_t(pixelCount_), 1, 1), WorkSize(128, 1, 1));
    reduction_->run();
    launch(kernel("setupCellEnds"), image(), kTile);
    // Reads cellCounts and writes cellEnds, the buffers bound when the scan was set up.
    scan_->run();
    launch(kernel("finishCellEnds"), image(), kTile);
}

// Needs the light vertices and the grid of the same iteration, so it runs after buildHashGrid().
void CU_LUMENCalculator::cameraPass()
{
    Kernel* hitData = kernel("generateHitDataVCM");
    Kernel* scatter = kernel("sampleScattering");
    Kernel* finish = kernel("finishConnection");
    Kernel* lightSample = kernel("uniformSampleLight");
    Kernel* connect = kernel("connectVertices");
    Kernel* grid = kernel("processHashGrid");
    Kernel* emission = kernel("le");
    Kernel* primary = kernel("generatePrimaryRayVCM");
    setIteration(primary, 5);
    enqueueTuned(primary, image());
    trace();
    setLightPass(hitData, 23, false);
    // Launched plainly with the kernel's stored size, so the tuning done in the light pass is used
    // here and not repeated.
    launch(hitData, image(), hitData->localSize());
    launch(emission, image(), kTile);
    for (int segment = 0; segment < kSegments; ++segment) {
        setIteration(lightSample, 16);
        launch(lightSample, image(), localSize);
        // The light sample and the vertex connection go through the same rays, hits and
        // connections buffers. The first must be traced and finished before connectVertices
        // refills them.
        trace();
        launch(finish, image(), kTile);
        launch(connect, image(), localSize);
        trace();
        launch(finish, image(), kTile);
        grid->setArgPointer(11, &radius2_);
        // Merging gathers nearby light vertices from the grid at the current path state, so it
        // comes before sampleScattering moves the path on.
        launch(grid, image(), localSize);
        setLightPass(scatter, 9, false);
        setIteration(scatter, 10);
        launch(scatter, image(), localSize);
        if (tune) break;
        trace();
        launch(hitData, image(), hitData->localSize());
        launch(emission, image(), kTile);
    }
}

// Call after setCamera(), which supplies the camera block and the pixel count. It runs a shortened
// iteration with tuning switched on.
void CU_LUMENCalculator::warmUp()
{
    tune = true;
    Kernel* primary = kernel("generatePrimaryRayVCM");
    setIteration(primary, 5);
    // Fills the ray buffer with real camera rays, finished by the synchronisation, so that the ray
    // caster has something to tune on.
    launch(primary, image(), WorkSize(64, 1));
    QB_CU_CHECK(stream_->synchronize());
    raytrace_->tuneWorkGroups();
    iterate();
    // The tuning passes have changed the seeds and the accumulated image. Zero makes the next
    // setCamera() reset both.
    iteration = 0.0f;
    tune = false;
}

void CU_LUMENCalculator::mapOutput() { QB_CU_CHECK(stream_->mapImage(outputImage_)); }

void CU_LUMENCalculator::unmapOutput() { QB_CU_CHECK(stream_->unmap(outputImage_)); }

void CU_LUMENCalculator::readOutput()
{
    // With interop the texture itself receives the image, so no copy to the host is needed.
    if (interop_) return;
    QB_CU_CHECK(stream_->downloadImage(outputImage_, false));
    QB_CU_CHECK(stream_->synchronize());
}

// Releases each helper before destroying it. The null checks allow a call before the set-up or a
// second call; afterwards the passes cannot run until initCompute() has created the helpers again.
void CU_LUMENCalculator::release()
{
    if (scan_) scan_->release();
    scan_.reset();
    if (raytrace_) raytrace_->release();
    raytrace_.reset();
    if (reduction_) reduction_->release();
    reduction_.reset();
}
