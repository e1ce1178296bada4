/*
 * Advances an n-body system on the GPU by rebuilding a tree over the bodies every step and
 * evaluating forces from its nodes. initCompute() must come first, since it supplies the stream
 * and kernels that allocateBuffers() uses to create the buffers and bind most arguments. step()
 * then launches everything on that one stream: bounds, keys, a multi-pass key sort, reordering of
 * the bodies, tree nodes, forces and finally the body update. Positions and velocities live in
 * buffers that may be shared with OpenGL, which is what mapBuffers() and unmapBuffers() serve,
 * while readResults() brings results back to the host.
 */
#include "cu_swarm_calculator.h"

#include <string>

#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/environment.h"
#include "qb/cu/memory.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"
#include "qb/work_size.h"

namespace {

using qb::cu::Buffer;

// Candidate block sizes for the force kernel, the one launch here that goes through enqueue() with
// the tuning flag instead of a fixed local size.
constexpr std::int32_t kForceLocalSizes[] = {256, 128, 64, 32};

qb::cu::MemoryObjectList* memoryList() { return qb::cu::Environment::instance()->memoryObjects(); }

Buffer* deviceOnly(std::uint64_t bytes) { return qb::cu::createDeviceOnlyBuffer(memoryList(), bytes); }

}  // namespace

CU_SWARMCalculator::CU_SWARMCalculator() = default;

void CU_SWARMCalculator::initCompute(int, bool interop, const std::string&, const std::string&)
{
    interop_ = interop;
    qb::cu::Context* context = qb::cu::Environment::instance()->currentContext();
    if (!context) QB_CU_FAIL("[CU_SWARMCalculator] no current CUDA context");
    stream_ = context->createStream(0);
    loadKernels(*context);
    for (std::int32_t size : kForceLocalSizes) calculateForces_->workSizes().push_back(qb::WorkSize(static_cast<std::uint64_t>(size)));
}

void CU_SWARMCalculator::loadKernels(qb::cu::Context& context)
{
    qb::cu::Program* program = context.getProgram(kModule, kModuleFile);
    const auto kernel = [program](const char* name) { return QB_CU_KERNEL(program, kModule, name); };
    findChunkBounds_ = kernel("FindChunkBounds");
    findBounds_ = kernel("FindBounds");
    encodeMortons_ = kernel("EncodeMortons");
    countDigits_ = kernel("CountDigits");
    scanDigits_ = kernel("ScanDigits");
    scatterDigits_ = kernel("ScatterDigits");
    copySortedBodies_ = kernel("CopySortedBodies");
    countNodes_ = kernel("CountNodes");
    scanNodes_ = kernel("ScanNodes");
    writeNodes_ = kernel("WriteNodes");
    computeCenterOfMasses_ = kernel("ComputeCenterOfMasses");
    calculateForces_ = kernel("CalculateForces");
    updateBodies_ = kernel("UpdateBodies");
}

// The body count, node capacity and level count must be final by now, because they size the
// buffers. The kernels must be loaded too, as the last step binds the new buffers to them.
void CU_SWARMCalculator::allocateBuffers()
{
    zero_ = 0;
    const auto bodies = static_cast<std::uint64_t>(bodyCount_);
    const auto nodeCount = static_cast<std::uint64_t>(nodeCapacity_);
    qb::cu::MemoryObjectList* list = memoryList();
    boundsA_ = deviceOnly(16);
    boundsB_ = deviceOnly(16);
    // The buffer is tied to focus_, so reading it back in readResults() fills that member
    // directly.
    focusBuffer_ = qb::cu::createBuffer(list, 16, &focus_);
    mortonKeys_ = deviceOnly(bodies * 8);
    sortedKeys_ = deviceOnly(bodies * 8);
    // Room for kDigits four-byte values per sort chunk plus one extra set: 3 sort chunks need 4 *
    // kDigits * 4 bytes.
    digitChunks_ = deviceOnly(static_cast<std::uint64_t>(kDigits) * (sortChunks() + 1) * 4);
    chunkBounds_ = deviceOnly(sortChunks() * 32);
    chunkNodes_ = deviceOnly(static_cast<std::uint64_t>(levels_ + 1) * chunks() * 4);
    levelTable_ = deviceOnly(static_cast<std::uint64_t>(levels_ + 1) * 8);
    buildScratch_ = deviceOnly(4);
    counterA_ = qb::cu::createBuffer(list, 4, &zero_);
    counterB_ = qb::cu::createBuffer(list, 4, &zero_);
    nodeLinks_ = deviceOnly(nodeCount * 12);
    nodes_ = deviceOnly(nodeCount * 32);
    positionBuffer_ = qb::cu::createBuffer(list, bodies * 16, glPositionBuffer_, positions_.data(), stream_, interop_, 0);
    velocityBuffer_ = qb::cu::createBuffer(list, bodies * 16, glVelocityBuffer_, velocities_.data(), stream_, interop_, 0);
    forces_ = deviceOnly(bodies * 16);
    sortedPositions_ = deviceOnly(bodies * 16);
    sortedVelocities_ = deviceOnly(bodies * 16);

    bindArguments();
}

// Sets the arguments that stay the same from step to step. countDigits_ and scatterDigits_ are
// absent because their key buffers swap with each sorting pass, so buildTree() binds them. Scalars
// are bound by the address of a member, which lets step() change dt_ without binding again.
void CU_SWARMCalculator::bindArguments()
{
    using qb::cu::KernelArgs;
    KernelArgs(findChunkBounds_).arg(positionBuffer_).arg(chunkBounds_).arg(&bodyCount_);
    KernelArgs(findBounds_).arg(chunkBounds_).arg(boundsA_).arg(boundsB_).arg(&bodyCount_);
    KernelArgs(encodeMortons_).arg(positionBuffer_).arg(mortonKeys_).arg(boundsA_).arg(boundsB_).arg(&levels_);
    KernelArgs(scanDigits_).arg(digitChunks_).arg(&bodyCount_);
    KernelArgs(copySortedBodies_)
        .arg(mortonKeys_)
        .arg(positionBuffer_)
        .arg(velocityBuffer_)
        .arg(sortedPositions_)
        .arg(sortedVelocities_);
    KernelArgs(countNodes_).arg(mortonKeys_).arg(chunkNodes_).arg(&bodyCount_);
    KernelArgs(scanNodes_)
        .arg(chunkNodes_)
        .arg(levelTable_)
        .arg(counterB_)
        .arg(buildScratch_)
        .arg(&bodyCount_)
        .arg(counterA_);
    KernelArgs(writeNodes_)
        .arg(nodes_)
        .arg(nodeLinks_)
        .arg(mortonKeys_)
        .arg(chunkNodes_)
        .arg(positionBuffer_)
        .arg(&bodyCount_)
        .arg(counterA_);
    KernelArgs(computeCenterOfMasses_).arg(nodes_).arg(levelTable_).arg(boundsA_).arg(boundsB_);
    KernelArgs(calculateForces_).arg(forces_).arg(positionBuffer_).arg(nodes_);
    KernelArgs(updateBodies_).arg(positionBuffer_).arg(forces_).arg(velocityBuffer_).arg(&dt_).arg(focusBuffer_);
}

void CU_SWARMCalculator::launch(qb::cu::Kernel* kernel, std::uint64_t globalX, std::uint64_t globalY,
                                std::uint64_t localX)
{
    QB_CU_CHECK(stream_->launch(kernel, qb::WorkSize(globalX, globalY), qb::WorkSize(localX, 1)));
}

void CU_SWARMCalculator::buildTree()
{
    const auto bodies = static_cast<std::uint64_t>(bodyCount_);
    launch(findChunkBounds_, chunkThreads(sortChunks()), 1, kChunkBlock);
    // Global and local size are equal, so this runs as a single block that sees the results of all
    // sort chunks.
    launch(findBounds_, kScanThreads, 1, kScanThreads);
    launch(encodeMortons_, bodies, 1, kBlock);
    // the passes move the pairs from one key buffer to the other, an even number of times
    for (pass_ = 0; pass_ < kKeyPasses; ++pass_) {
        // Even passes read mortonKeys_ and write sortedKeys_, odd passes go back. With two passes,
        // pass 0 fills sortedKeys_ and pass 1 returns the pairs to mortonKeys_. The later kernels
        // are bound to mortonKeys_, so an odd kKeyPasses would leave them reading the order before
        // the last pass.
        Buffer* from = pass_ % 2 == 0 ? mortonKeys_ : sortedKeys_;
        Buffer* to = pass_ % 2 == 0 ? sortedKeys_ : mortonKeys_;
        qb::cu::KernelArgs(countDigits_).arg(from).arg(digitChunks_).arg(&bodyCount_).arg(&pass_);
        qb::cu::KernelArgs(scatterDigits_).arg(from).arg(to).arg(digitChunks_).arg(&bodyCount_).arg(&pass_);
        launch(countDigits_, chunkThreads(sortChunks()), 1, kChunkBlock);
        launch(scanDigits_, kDigits, 1, kChunkBlock);
        launch(scatterDigits_, chunkThreads(sortChunks()), 1, kChunkBlock);
    }
    // Bodies are gathered into separate buffers and then copied back, since reordering in place
    // would overwrite bodies still to be read. The copies must precede writeNodes_ and the force
    // kernel, which read positionBuffer_.
    launch(copySortedBodies_, bodies, 1, kBlock);
    QB_CU_CHECK(stream_->copyBuffer(sortedPositions_, positionBuffer_));
    QB_CU_CHECK(stream_->copyBuffer(sortedVelocities_, velocityBuffer_));
    launch(countNodes_, chunkThreads(chunks()), 1, kChunkBlock);
    // Needs the per-chunk values from countNodes_, and must finish before writeNodes_ uses
    // chunkNodes_ and the counter.
    launch(scanNodes_, kScanThreads, 1, kScanThreads);
    launch(writeNodes_, chunkThreads(chunks()), 1, kChunkBlock);
    launch(computeCenterOfMasses_, kScanThreads, 1, kScanThreads);
}

void CU_SWARMCalculator::calculateForces()
{
    QB_CU_CHECK(stream_->enqueue(calculateForces_, qb::WorkSize(static_cast<std::uint64_t>(bodyCount_)), tune_));
}

// Forces are computed from the positions before the update, so the tree and forces must both
// precede updateBodies_. The closing synchronize() means the step is complete on return.
void CU_SWARMCalculator::step(float dt)
{
    buildTree();
    calculateForces();
    // Must be set before the launch below, which takes the time step through the address bound
    // earlier.
    dt_ = dt;
    launch(updateBodies_, static_cast<std::uint64_t>(bodyCount_), 1, kBlock);
    QB_CU_CHECK(stream_->synchronize());
}

// Runs one real step with tuning on, so that the force kernel's block size is tried under a true
// load. That step moves the bodies, so positions and velocities are then written again from the
// host arrays, which the step leaves untouched.
void CU_SWARMCalculator::warmUp()
{
    tune_ = true;
    step(0.3f);
    tune_ = false;
    QB_CU_CHECK(stream_->writeBuffer(positionBuffer_, false));
    QB_CU_CHECK(stream_->writeBuffer(velocityBuffer_, false));
    QB_CU_CHECK(stream_->synchronize());
}

// With interop the bodies stay in the OpenGL buffers and only the focus is read.
qb::math::Vector4 CU_SWARMCalculator::readResults()
{
    if (!interop_) {
        QB_CU_CHECK(stream_->downloadBuffer(positionBuffer_, false));
        QB_CU_CHECK(stream_->downloadBuffer(velocityBuffer_, false));
    }
    QB_CU_CHECK(stream_->readBuffer(focusBuffer_, false));
    // focus_ is valid only once the queued read has finished, so this wait has to come before the
    // return.
    QB_CU_CHECK(stream_->synchronize());
    return focus_;
}

// Buffers shared with OpenGL must be mapped before CUDA work touches them and unmapped before
// OpenGL uses them again.
void CU_SWARMCalculator::mapBuffers()
{
    QB_CU_CHECK(stream_->mapBuffer(positionBuffer_));
    QB_CU_CHECK(stream_->mapBuffer(velocityBuffer_));
    QB_CU_CHECK(stream_->synchronize());
}

void CU_SWARMCalculator::unmapBuffers()
{
    QB_CU_CHECK(stream_->unmap(positionBuffer_));
    QB_CU_CHECK(stream_->unmap(velocityBuffer_));
    QB_CU_CHECK(stream_->synchronize());
}
