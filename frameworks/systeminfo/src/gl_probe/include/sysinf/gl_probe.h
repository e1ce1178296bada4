#pragma once

// The OpenGL step of the collection in a child process (the probe program), so that it runs
// beside the OpenCL step: both load the same code generator, which must not run twice at
// once in one process.

#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "os/child_process.h"
#include "sysinf/system_info.h"

namespace sysinf {

// The most a probe may write, and how long after its start it may take.
constexpr std::size_t kGlProbeMaxBytes = 1u << 20;
constexpr std::chrono::milliseconds kGlProbeTimeout{30000};

// The probe program in the folder of the running program's executable.
std::string glProbeBesideThisProgram();

// The record a probe writes: the "gl" section, whether it was found, and the probe's log
// messages (severity and text) for the program's log.
struct GlProbeRecord {
    GlInfo gl;
    bool hasGl = false;
    std::vector<std::pair<int, std::string>> log;
};

// The record as one JSON object.
std::string glProbeText(const GlProbeRecord& record);
// Reads a record strictly: one JSON object with every member of the right type and nothing
// else. False with the fault in `error`; the record is then unchanged.
bool readGlProbeText(const std::string& text, GlProbeRecord& record, std::string& error);

// The probe program started at construction (program: its path). take() waits for it and
// fills the model's "gl" section and hasGl from its record, and passes its log messages on
// to the log. A probe that fails, crashes, runs past the timeout or writes something else
// than a record leaves both as a failed OpenGL step does (hasGl false) and logs why.
class GlProbeChild {
public:
    explicit GlProbeChild(const std::string& program, std::chrono::milliseconds timeout = kGlProbeTimeout);

    // False when the program could not be started at all.
    bool started() const { return child_.started(); }
    void take(SystemInfo& info);

private:
    os::ChildProcess child_;
    std::chrono::milliseconds timeout_;
};

}  // namespace sysinf
