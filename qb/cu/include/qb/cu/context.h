#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cudaw/cudaw.h"
#include "qb/api_version.h"

namespace qb {
namespace cu {

class Program;
class Stream;

// One CUDA device: its facts (read at construction), its driver context (from create), its
// streams and its programs, cached by name for the context's life. Destruction deletes the
// streams, then the programs, then synchronises and destroys the driver context; failed
// release calls are logged, never thrown.
class Context {
public:
    // Reads the device facts (each call checked); creates no driver context.
    Context(std::uint32_t ordinal, std::int32_t flags);
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // cuCtxCreate (flags 0) on the device, then cuCtxGetApiVersion; both checked.
    void create();
    // cuCtxSetCurrent when a driver context exists (checked); nothing otherwise.
    void makeCurrent();

    // A new stream, appended; the first one becomes current.
    Stream* createStream(std::int32_t flags);
    // Null when the current index is not a stream's.
    Stream* currentStream() const;
    // An index outside the list changes nothing.
    void setCurrentStream(std::uint32_t index);
    std::size_t streamCount() const { return streams_.size(); }

    // The program cached under the name, built on the first request from the module files
    // (each read under its device-specific name, logged as "ptx read path: <path>" on every
    // request). A later request with other files returns the first program. A module that
    // does not load throws and nothing is cached.
    Program* getProgram(const std::string& name, const std::vector<std::string>& files);
    Program* getProgram(const std::string& name, const std::string& file);
    // The program under the name; an unknown name throws std::out_of_range.
    Program* findProgram(const std::string& name) const;

    const std::uint32_t ordinal;
    const std::int32_t flags;
    ApiVersion capability;
    ApiVersion driverVersion;
    std::string deviceName;
    std::int32_t multiprocessorCount = 0;
    std::int32_t clockRateKHz = 0;
    std::int32_t memoryClockRateKHz = 0;
    bool madeCurrent = false;
    CUcontext driverContext = nullptr;
    CUdevice device = 0;

private:
    std::vector<std::unique_ptr<Stream>> streams_;
    std::uint32_t currentStream_ = 0;
    std::map<std::string, std::unique_ptr<Program>> programs_;
};

}  // namespace cu
}  // namespace qb
