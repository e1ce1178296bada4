#pragma once

// The CUDA environment of a plug-in: the process-wide Environment, which loads the driver
// and owns one Context per CUDA device and the list of live memory objects. Runs on the
// thread that initialises, runs and terminates the test (contexts are made current on it);
// nothing here is locked.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qb {
namespace cu {

class Context;
class MemoryObjectList;

class Environment {
public:
    // Constructs it on the first call: loads the driver when it is not loaded yet (then
    // cuInit), and describes one context per device, in ordinal order. A driver that does
    // not load throws qb::Exception "[cu::Environment] Cannot initialize cudaw."; a failing
    // call throws CUException; nothing is kept then. Deleted at static destruction when
    // still alive.
    static Environment* instance();
    // Deletes the environment (release its contexts first); the next instance builds anew.
    static void release();
    // Whether an environment exists now.
    static bool exists();

    // Creates every driver context once; later calls do nothing.
    void createContexts();
    // Deletes the memory objects, then each context (made current first); empties the list.
    void releaseContexts();
    // Created empty on the first call.
    MemoryObjectList* memoryObjects();
    // A new context for the ordinal, appended.
    Context* addContext(std::uint32_t ordinal, std::int32_t flags);
    // Null when the current index is not a context's; a context never made current is
    // made current first.
    Context* currentContext();
    // Makes the context current (every time); an index outside the list changes nothing.
    void setCurrentDevice(std::int32_t index);

    std::size_t contextCount() const { return contexts_.size(); }
    Context* context(std::size_t index) const { return contexts_.at(index).get(); }
    std::int32_t currentDevice() const { return currentIndex_; }
    // The paths of qb::Resources.
    static const std::string& readPath();
    static const std::string& writePath();

private:
    Environment();
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    friend struct std::default_delete<Environment>;

    std::vector<std::unique_ptr<Context>> contexts_;
    std::int32_t currentIndex_ = -1;
    std::unique_ptr<MemoryObjectList> memoryObjects_;
    bool contextsCreated_ = false;
};

}  // namespace cu
}  // namespace qb
