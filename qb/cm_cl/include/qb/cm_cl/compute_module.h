#pragma once

#include <cstdint>

namespace qb {
namespace cl {
class CommandQueue;
class Context;
class MemoryObjectList;
}  // namespace cl
}  // namespace qb

namespace cm {

// A reusable GPU building block: built once on a context, then run pass by pass on a
// queue. The caller owns it; its device objects live in the memory-object list it is given.
// One thread.
class ComputeModule {
public:
    virtual ~ComputeModule() = default;
    // Builds the programs and creates and fills the module's buffers in the list.
    virtual void loadPrograms(qb::cl::Context* context, qb::cl::CommandQueue* queue, qb::cl::MemoryObjectList* list) = 0;
    // Enqueues one pass; does not wait for it.
    virtual void run() = 0;
    virtual void tuneWorkGroups() = 0;
    virtual void release() = 0;
    virtual bool verify() = 0;
    virtual std::int32_t deviceBytes() = 0;

    void setup(qb::cl::Context* context, qb::cl::CommandQueue* queue, void* extra)
    {
        this->context = context;
        this->queue = queue;
        this->extra = extra;
    }
    std::int32_t getDeviceBytes() { return deviceBytes(); }

    qb::cl::Context* context = nullptr;     // not owned
    qb::cl::CommandQueue* queue = nullptr;  // not owned
    void* extra = nullptr;                  // not owned
};

}  // namespace cm
