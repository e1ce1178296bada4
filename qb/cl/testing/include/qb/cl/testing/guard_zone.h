#pragma once

// Test-only: catches kernels that write outside the memory they are given. A kernel's
// output gets a GuardedBuffer instead of a plain buffer; after the launch every canary byte
// around it must be intact. Images need none of this: the runtime bounds-checks them.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clew/clew.h"

namespace qb {
namespace cl {

class Buffer;
class CommandQueue;
class Context;
class Kernel;
class Program;

namespace testing {

// The canary byte at an offset of a guarded object; it changes with the offset, so a write
// of any constant shows.
std::uint8_t canaryByte(std::uint64_t offset);

// A region of `size` bytes with guard zones of canary bytes before and after it: one device
// buffer of front + size + back bytes, whose middle kernels get as a sub-buffer. The front
// zone is a multiple of the device's base-address alignment (a sub-buffer's origin must be
// aligned) and at least `guard` bytes; the back zone is `guard` bytes. The region starts out
// filled with canary bytes as well. Every transfer is blocking; OpenCL failures throw
// CLException. One thread.
class GuardedBuffer {
public:
    static constexpr std::uint64_t kGuardBytes = 1024;

    GuardedBuffer(Context* context, CommandQueue* queue, std::uint64_t size, std::uint64_t guard = kGuardBytes);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer&) = delete;
    GuardedBuffer& operator=(const GuardedBuffer&) = delete;

    // The region, for kernel arguments and transfers; owned by this object.
    Buffer* buffer() const { return region_.get(); }
    std::uint64_t size() const { return size_; }
    std::uint64_t frontBytes() const { return front_; }
    std::uint64_t backBytes() const { return back_; }

    // Writes size() bytes into the region (the contents of an in/out buffer).
    void write(const void* data);
    // Reads the whole padded buffer back and checks both guard zones. On damage the message
    // names the first damaged byte by its offset from the region's start ("-8" lies before
    // it, "+size" is the first byte past its end) and counts the damaged bytes.
    ::testing::AssertionResult canariesIntact() const;

private:
    CommandQueue* queue_;
    std::uint64_t size_;
    std::uint64_t front_;
    std::uint64_t back_;
    std::unique_ptr<Buffer> whole_;
    std::unique_ptr<Buffer> region_;
};

// The memory of one kernel launch under test: guarded regions for what the kernel writes,
// plain device buffers for what it only reads; all of it lives as long as this object.
class GuardZones {
public:
    GuardZones(Context* context, CommandQueue* queue) : context_(context), queue_(queue) {}
    ~GuardZones();

    // A guarded region of `size` bytes named after the kernel argument it stands for; with
    // data the region starts with those `size` bytes (an in/out argument).
    Buffer* guarded(const std::string& name, std::uint64_t size, const void* data = nullptr);
    // A device buffer holding `size` bytes of data.
    Buffer* plain(std::uint64_t size, const void* data);
    template <typename T>
    Buffer* plain(const std::vector<T>& values)
    {
        return plain(values.size() * sizeof(T), values.data());
    }
    // Success when every guarded region's canaries are intact; otherwise one line per
    // damaged region: "<name>: <damage>".
    ::testing::AssertionResult intact() const;

private:
    Context* context_;
    CommandQueue* queue_;
    std::vector<std::pair<std::string, std::unique_ptr<GuardedBuffer>>> guarded_;
    std::vector<std::unique_ptr<Buffer>> plain_;
};

// The indices of a kernel's arguments that are writable buffers: global pointers not
// declared const (images excluded). Needs the kernel argument info: a program built with
// "-cl-kernel-arg-info"; otherwise CLException.
std::vector<cl_uint> writableBufferArguments(const Kernel& kernel);

// The names of a program's kernels that take a writable buffer, sorted; found on a twin of
// the program built again from its source with its options and "-cl-kernel-arg-info".
std::vector<std::string> kernelsWritingBuffers(const Program& program);

// The kernels of the programs that write a buffer but are not in `covered`, sorted.
std::vector<std::string> kernelsWritingBuffersOutside(const std::vector<const Program*>& programs,
                                                      const std::vector<std::string>& covered);

// One kernel launched on guarded memory as a workload launches it; launch takes the test
// fixture and the zones that hold the launch's memory.
template <typename Fixture>
struct GuardCase {
    const char* kernel;
    std::function<void(Fixture&, GuardZones&)> launch;
};

// Runs each case on zones of its own and expects every canary intact; a failure names the
// kernel, the argument and the first damaged byte.
// (fixture: the test, of Fixture or a class derived from it)
template <typename Fixture, typename Test>
void expectEveryCaseIntact(Test& fixture, Context* context, CommandQueue* queue,
                           const std::vector<GuardCase<Fixture>>& cases)
{
    for (const GuardCase<Fixture>& c : cases) {
        GuardZones zones(context, queue);
        c.launch(fixture, zones);
        EXPECT_TRUE(zones.intact()) << "kernel " << c.kernel;
    }
}

// Expects a case for every kernel of the programs that writes a buffer.
template <typename Fixture>
void expectEveryBufferWriterCovered(const std::vector<const Program*>& programs,
                                    const std::vector<GuardCase<Fixture>>& cases)
{
    std::vector<std::string> covered;
    for (const GuardCase<Fixture>& c : cases) covered.push_back(c.kernel);
    EXPECT_EQ(kernelsWritingBuffersOutside(programs, covered), std::vector<std::string>{})
        << "kernels that write a buffer but have no guard-zone case";
}

}  // namespace testing
}  // namespace cl
}  // namespace qb
