#include "cu_swarm_calculator.h"

#include <string>

#include "qb/cu/base.h"
#include "qb/cu/context.h"
#include "qb/cu/environment.h"
#include "qb/cu/memory.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"
#include "qb/raytrace_cu/primitives.h"
#include "qb/work_size.h"

namespace {

using qb::cu::Buffer;

constexpr std::int32_t kForceLocalSizes[] = {256, 128, 64, 32};

qb::cu::MemoryObjectList* memoryList() { return qb::cu::Environment::instance()->memoryObjects(); }

Buffer* deviceOnly(std::uint64_t bytes) { return qb::cu::createDeviceOnlyBuffer(memoryList(), bytes); }

}  // namespace

CU_SWARMCalculator::CU_SWARMCalculator() = default;

CU_SWARMCalculator::~CU_SWARMCalculator() { release(); }

void CU_SWARMCalculator::initCompute(int, bool interop, const std::string& readPath, const std::string&)
{
    interop_ = interop;
    qb::cu::Context* context = qb::cu::Environment::instance()->currentContext();
    if (!context) QB_CU_FAIL("[CU_SWARMCalculator] no current CUDA context");
    stream_ = context->createStream(0);
    loadKernels(*context);
    for (std::int32_t size : kForceLocalSizes) calculateForces_->workSizes().push_back(qb::WorkSize(static_cast<std::uint64_t>(size)));

    sort_ = std::make_unique<CURTM_BitonicMerge_INT>();
    sort_->init(0, context, stream_);
    sort_->setup(bodyCount_, kBlock);
    scan_ = std::make_unique<CURTM_Scan_INTSUM>();
    scan_->init(0, context, stream_, readPath);
    scan_->setup(bodyCount_, kBlock);
    bounds_ = std::make_unique<CURTM_Reduction_F4MINMAX>();
    bounds_->init(0, context, stream_);
    bounds_->setup(bodyCount_, kBlock);
}

void CU_SWARMCalculator::loadKernels(qb::cu::Context& context)
{
    qb::cu::Program* program = context.getProgram(kModule, kModuleFile);
    const auto kernel = [program](const char* name) { return QB_CU_KERNEL(program, kModule, name); };
    setZero_ = kernel("setZero");
    encodeMortons_ = kernel("EncodeMortons");
    copySortedBodies_ = kernel("CopySortedBodies");
    calcRanges_ = kernel("CalcRanges");
    buildValidList_ = kernel("BuildValidList");
    buildNodes_ = kernel("BuildNodes");
    linkTree_ = kernel("LinkTree");
    computeCenterOfMasses_ = kernel("ComputeCenterOfMasses");
    calculateForces_ = kernel("CalculateForces");
    updateBodies_ = kernel("UpdateBodies");
}

void CU_SWARMCalculator::allocateBuffers()
{
    zero_ = 0;
    const auto bodies = static_cast<std::uint64_t>(bodyCount_);
    const auto nodeCount = static_cast<std::uint64_t>(nodeCapacity_);
    qb::cu::MemoryObjectList* list = memoryList();
    boundsA_ = deviceOnly(16);
    boundsB_ = deviceOnly(16);
    focusBuffer_ = qb::cu::createBuffer(list, 16, &focus_);
    mortonKeys_ = deviceOnly(bodies * 8);
    levelPairs_ = deviceOnly(bodies * 8);
    levelFlags_ = deviceOnly(bodies * 4);
    levelRanges_ = deviceOnly(bodies * 8);
    levelTable_ = deviceOnly(static_cast<std::uint64_t>(levels_ + 1) * 8);
    levelCount_ = deviceOnly(4);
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

    sort_->setBuffers(mortonKeys_);
    scan_->setBuffers(levelFlags_, nullptr, levelCount_);
    bounds_->setBuffers(boundsB_, boundsA_, positionBuffer_);
    bindArguments();
}

void CU_SWARMCalculator::bindArguments()
{
    using qb::cu::KernelArgs;
    KernelArgs(setZero_).arg(counterB_).arg(counterA_);
    KernelArgs(encodeMortons_).arg(positionBuffer_).arg(mortonKeys_).arg(boundsA_).arg(boundsB_).arg(&levels_);
    KernelArgs(copySortedBodies_)
        .arg(mortonKeys_)
        .arg(positionBuffer_)
        .arg(velocityBuffer_)
        .arg(sortedPositions_)
        .arg(sortedVelocities_);
    KernelArgs(buildValidList_).arg(mortonKeys_).arg(levelPairs_).arg(levelFlags_).arg(levelCount_).arg(&level_);
    KernelArgs(calcRanges_).arg(levelPairs_).arg(levelFlags_).arg(levelRanges_);
    KernelArgs(buildNodes_)
        .arg(nodes_)
        .arg(nodeLinks_)
        .arg(levelRanges_)
        .arg(mortonKeys_)
        .arg(levelCount_)
        .arg(counterB_)
        .arg(buildScratch_)
        .arg(levelTable_)
        .arg(&level_)
        .arg(counterA_);
    KernelArgs(linkTree_).arg(nodes_).arg(nodeLinks_).arg(counterB_).arg(levelTable_);
    KernelArgs(computeCenterOfMasses_)
        .arg(nodes_)
        .arg(nodeLinks_)
        .arg(positionBuffer_)
        .arg(boundsA_)
        .arg(boundsB_)
        .arg(counterB_)
        .arg(&level_);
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
    const auto nodeCount = static_cast<std::uint64_t>(nodeCapacity_);
    launch(setZero_, 1, 1, 1);
    bounds_->run();
    launch(encodeMortons_, bodies, 1, kBlock);
    sort_->run();
    launch(copySortedBodies_, bodies, 1, kBlock);
    QB_CU_CHECK(stream_->copyBuffer(sortedPositions_, positionBuffer_));
    QB_CU_CHECK(stream_->copyBuffer(sortedVelocities_, velocityBuffer_));
    for (level_ = 0; level_ <= levels_; ++level_) {
        launch(buildValidList_, bodies, 1, kBlock);
        scan_->run();
        launch(calcRanges_, bodies, 1, kRangesBlock);
        launch(buildNodes_, kBuildNodesX, kBuildNodesY, kBlock);
    }
    launch(linkTree_, nodeCount, 1, kBlock);
    for (level_ = levels_; level_ >= 0; --level_) launch(computeCenterOfMasses_, nodeCount, 1, kBlock);
}

void CU_SWARMCalculator::calculateForces()
{
    QB_CU_CHECK(stream_->enqueue(calculateForces_, qb::WorkSize(static_cast<std::uint64_t>(bodyCount_)), tune_));
}

void CU_SWARMCalculator::step(float dt)
{
    buildTree();
    calculateForces();
    dt_ = dt;
    launch(updateBodies_, static_cast<std::uint64_t>(bodyCount_), 1, kBlock);
    QB_CU_CHECK(stream_->synchronize());
}

void CU_SWARMCalculator::warmUp()
{
    tune_ = true;
    step(0.3f);
    tune_ = false;
    QB_CU_CHECK(stream_->writeBuffer(positionBuffer_, false));
    QB_CU_CHECK(stream_->writeBuffer(velocityBuffer_, false));
    QB_CU_CHECK(stream_->synchronize());
}

qb::math::Vector4 CU_SWARMCalculator::readResults()
{
    if (!interop_) {
        QB_CU_CHECK(stream_->downloadBuffer(positionBuffer_, false));
        QB_CU_CHECK(stream_->downloadBuffer(velocityBuffer_, false));
    }
    QB_CU_CHECK(stream_->readBuffer(focusBuffer_, false));
    QB_CU_CHECK(stream_->synchronize());
    return focus_;
}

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

void CU_SWARMCalculator::release()
{
    if (sort_) {
        sort_->release();
        sort_->unloadModule();
        sort_.reset();
    }
    if (scan_) {
        scan_->release();
        scan_->unloadModule();
        scan_.reset();
    }
    if (bounds_) {
        bounds_->release();
        bounds_->unloadModule();
        bounds_.reset();
    }
}
