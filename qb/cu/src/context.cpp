/*
 * Wraps one CUDA device: the constructor reads its properties, and create later makes the driver
 * context that streams and modules live in. The object owns its streams and programs and hands out
 * plain pointers to them, which are valid until it is destroyed. Streams and programs need a
 * current driver context, so create or makeCurrent has to come before createStream and getProgram.
 */
#include "qb/cu/context.h"

#include "lx/log.h"
#include "qb/cu/base.h"
#include "qb/cu/environment.h"
#include "qb/cu/program.h"
#include "qb/cu/stream.h"

namespace qb {
namespace cu {

namespace {

constexpr int kDeviceNameBytes = 256;

}  // namespace

Context::Context(std::uint32_t ordinal, std::int32_t flags) : ordinal(ordinal), flags(flags)
{
    QB_CU_CHECK(cudaw::cuInit(0));
    int version = 0;
    QB_CU_CHECK(cudaw::cuDriverGetVersion(&version));
    // The driver packs its version as 1000 * major + 10 * minor: 11020 gives 11 and 20 / 10 = 2.
    driverVersion = {version / 1000, (version % 100) / 10};
    QB_CU_CHECK(cudaw::cuDeviceGet(&device, static_cast<int>(ordinal)));
    char name[kDeviceNameBytes] = {};
    QB_CU_CHECK(cudaw::cuDeviceGetName(name, kDeviceNameBytes, device));
    deviceName = name;
    QB_CU_CHECK(cudaw::cuDeviceComputeCapability(&capability.major, &capability.minor, device));
    QB_CU_CHECK(cudaw::cuDeviceGetAttribute(&multiprocessorCount, CU_DEVICE_ATTRIBUTE_MULTIPROCESSOR_COUNT, device));
    QB_CU_CHECK(cudaw::cuDeviceGetAttribute(&clockRateKHz, CU_DEVICE_ATTRIBUTE_CLOCK_RATE, device));
    QB_CU_CHECK(cudaw::cuDeviceGetAttribute(&memoryClockRateKHz, CU_DEVICE_ATTRIBUTE_MEMORY_CLOCK_RATE, device));
}

Context::~Context()
{
    // Streams and modules belong to the driver context, so they go while it still exists.
    streams_.clear();
    programs_.clear();
    if (!driverContext) return;
    // Synchronizes whichever context is current, so the caller must make this one current before
    // destroying the object.
    QB_CU_RELEASE(cudaw::cuCtxSynchronize());
    QB_CU_RELEASE(cudaw::cuCtxSetCurrent(nullptr));
    QB_CU_RELEASE(cudaw::cuCtxDestroy(driverContext));
}

void Context::create()
{
    QB_CU_CHECK(cudaw::cuCtxCreate(&driverContext, 0, device));
    unsigned int apiVersion = 0;
    QB_CU_CHECK(cudaw::cuCtxGetApiVersion(driverContext, &apiVersion));
}

void Context::makeCurrent()
{
    // Before create this does nothing and leaves madeCurrent alone, so a later call tries again.
    if (!driverContext) return;
    QB_CU_CHECK(cudaw::cuCtxSetCurrent(driverContext));
    madeCurrent = true;
}

Stream* Context::createStream(std::int32_t streamFlags)
{
    streams_.push_back(std::make_unique<Stream>(streamFlags));
    // The first stream becomes the current one; later ones have to be chosen with
    // setCurrentStream.
    if (streams_.size() == 1) currentStream_ = 0;
    return streams_.back().get();
}

Stream* Context::currentStream() const
{
    return currentStream_ < streams_.size() ? streams_[currentStream_].get() : nullptr;
}

void Context::setCurrentStream(std::uint32_t index)
{
    // An index without a stream is ignored and the earlier choice stays.
    if (index < streams_.size()) currentStream_ = index;
}

Program* Context::getProgram(const std::string& name, const std::vector<std::string>& files)
{
    std::vector<std::string> paths;
    for (const std::string& file : files) {
        paths.push_back(ptxFilePath(file, Environment::readPath(), capability));
        lx::log::logf(lx::log::kInfo, "ptx read path: %s", paths.back());
    }
    // The name alone is the key: for a known name the files are not loaded again, whatever they
    // are. A program whose loading throws is not stored, so the next call tries anew.
    auto found = programs_.find(name);
    if (found != programs_.end()) return found->second.get();
    auto program = std::make_unique<Program>(paths);
    return programs_.emplace(name, std::move(program)).first->second.get();
}

Program* Context::getProgram(const std::string& name, const std::string& file)
{
    return getProgram(name, std::vector<std::string>{file});
}

// Throws std::out_of_range for a name that getProgram has not loaded.
Program* Context::findProgram(const std::string& name) const { return programs_.at(name).get(); }

}  // namespace cu
}  // namespace qb
