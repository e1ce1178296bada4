#pragma once

#include <cstdint>

namespace qb {
namespace cu {
class Context;
class MemoryObjectList;
class Stream;
}  // namespace cu

namespace cm_cu {

// A reusable GPU building block on CUDA: loaded once on a context, then run pass by pass on
// a stream. The caller owns it; the device objects it creates go into the memory-object list
// it is given, whose owner deletes them. One thread, the context current on it.
class ComputeModule {
public:
    virtual ~ComputeModule() = default;
    // Loads the modules and creates (and fills) the module's buffers in the list.
    virtual void loadPrograms(qb::cu::Context* context, qb::cu::Stream* stream, qb::cu::MemoryObjectList* list) = 0;
    // Queues one pass; does not wait for it.
    virtual void run() = 0;
    virtual void tuneWorkGroups() = 0;
    virtual void release() = 0;
    virtual bool verify() = 0;
    virtual std::int32_t deviceBytes() = 0;

    void setup(qb::cu::Context* context, qb::cu::Stream* stream, void* extra)
    {
        this->context = context;
        this->stream = stream;
        this->extra = extra;
    }

    qb::cu::Context* context = nullptr;  // not owned
    qb::cu::Stream* stream = nullptr;    // not owned
    void* extra = nullptr;               // not owned
};

}  // namespace cm_cu
}  // namespace qb
