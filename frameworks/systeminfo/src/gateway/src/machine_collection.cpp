#include "sysinf/machine_collection.h"

#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "lx/log.h"
#include "sysinf/cl_info_collector.h"
#include "sysinf/cuda_info_collector.h"
#include "sysinf/directx_info_collector.h"
#include "sysinf/gl_info_collector.h"
#include "sysinf/gl_probe.h"
#include "sysinf/linux_device_info_collector.h"

namespace sysinf {

namespace {

// The sequence; the OpenGL step is the probe's when one runs, in this process otherwise.
void collectSequence(SystemInfo& info, GlProbeChild* glProbe)
{
    LinuxDeviceInfoCollector collector;
    collectDirectxInfo(info);
    collector.collect(info);
    collectPlatformInfo(info);
    collectClInfo(info);
    collectCudaInfo(info);
    if (glProbe)
        glProbe->take(info);
    else
        collectGlInfo(info);
}

void collectNow(SystemInfo& info) { collectSequence(info, nullptr); }

// The sequence with the OpenGL step in the probe program, started first so that it runs
// beside the other steps; in this process when the program cannot be started.
void collectWithGlProbe(SystemInfo& info, const std::string& glProbeProgram)
{
    GlProbeChild probe(glProbeProgram);
    if (probe.started()) return collectSequence(info, &probe);
    lx::log::logf(lx::log::kWarning, "%s could not be started; OpenGL is probed in this process", glProbeProgram);
    collectNow(info);
}

std::mutex aheadMutex;
bool aheadClaimed = false;                // guarded by aheadMutex
CollectionAhead* machineAhead = nullptr;  // guarded by aheadMutex

}  // namespace

CollectionAhead::CollectionAhead(std::function<void(SystemInfo&)> sequence)
    : collected_(std::async(std::launch::async, [this, sequence = std::move(sequence)] {
          try {
              sequence(info_);
          } catch (...) {
              error_ = std::current_exception();
          }
      }))
{
}

CollectionAhead::~CollectionAhead()
{
    if (collected_.valid()) collected_.wait();
}

void CollectionAhead::take(SystemInfo& info)
{
    if (!collected_.valid()) throw std::logic_error("the collection ahead was taken already");
    collected_.get();
    info = std::move(info_);
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

MachineInfoAhead::MachineInfoAhead(const std::string& glProbeProgram)
{
    // claimed before the probes start and released after they ended: never two beside each other
    std::lock_guard<std::mutex> lock(aheadMutex);
    if (aheadClaimed) throw std::logic_error("a machine collection runs ahead already");
    if (glProbeProgram.empty())
        collection_ = std::make_unique<CollectionAhead>(collectNow);
    else
        collection_ = std::make_unique<CollectionAhead>(
            [glProbeProgram](SystemInfo& info) { collectWithGlProbe(info, glProbeProgram); });
    aheadClaimed = true;
    machineAhead = collection_.get();
}

MachineInfoAhead::~MachineInfoAhead()
{
    {
        std::lock_guard<std::mutex> lock(aheadMutex);
        machineAhead = nullptr;
    }
    collection_.reset();
    std::lock_guard<std::mutex> lock(aheadMutex);
    aheadClaimed = false;
}

bool MachineInfoAhead::pending() const
{
    std::lock_guard<std::mutex> lock(aheadMutex);
    return collection_->pending();
}

void collectMachineInfo(SystemInfo& info)
{
    {
        // held while waiting: the collection ahead outlives its take
        std::lock_guard<std::mutex> lock(aheadMutex);
        if (machineAhead && machineAhead->pending()) return machineAhead->take(info);
    }
    collectNow(info);
}

}  // namespace sysinf
