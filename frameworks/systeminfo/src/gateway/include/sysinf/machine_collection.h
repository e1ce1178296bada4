#pragma once

// The collection sequence over this machine's collectors, for SystemInfoGateway.

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "sysinf/system_info.h"

namespace sysinf {

// In order: Direct3D adapters, the device collector, the platform step, OpenCL, CUDA,
// OpenGL. Catches nothing: an exception leaves the model with what earlier steps filled.
// While a MachineInfoAhead lives and its result has not been taken, takes that result instead
// of collecting again.
void collectMachineInfo(SystemInfo& info);

// A collection sequence run on a thread of its own from construction on. take() waits for it
// and hands over its model, rethrowing what the sequence threw (the model then holds what the
// sequence filled before). One take per collection; the destructor waits for a collection that
// is still running.
class CollectionAhead {
public:
    explicit CollectionAhead(std::function<void(SystemInfo&)> sequence);
    ~CollectionAhead();
    CollectionAhead(const CollectionAhead&) = delete;
    CollectionAhead& operator=(const CollectionAhead&) = delete;

    // False once take() has run.
    bool pending() const { return collected_.valid(); }
    void take(SystemInfo& info);

private:
    SystemInfo info_;
    std::exception_ptr error_;
    std::future<void> collected_;
};

// This machine's collection started ahead, for the program to run beside building its window;
// the first collectMachineInfo while it lives takes its result. At most one per process. Start
// it after the GUI's display connection is open: the OpenGL and OpenCL probes must not start
// their code generators beside another user of them in this process. With a probe program
// (sysinf/gl_probe.h) the OpenGL step runs in that child process, beside the other steps;
// without one, or when it cannot be started, in this process after them.
class MachineInfoAhead {
public:
    explicit MachineInfoAhead(const std::string& glProbeProgram = std::string());
    ~MachineInfoAhead();
    MachineInfoAhead(const MachineInfoAhead&) = delete;
    MachineInfoAhead& operator=(const MachineInfoAhead&) = delete;

    // False once a collectMachineInfo has taken the result.
    bool pending() const;

private:
    std::unique_ptr<CollectionAhead> collection_;
};

}  // namespace sysinf
