/*
 * Finds kernels that write outside their buffers. GuardedBuffer allocates one larger buffer, fills
 * it with a known pattern and hands out its middle as a sub-buffer; a later read of the whole
 * shows whether the bytes around the middle changed. GuardZones owns such buffers by name and
 * joins their findings into one assertion. The free functions at the end list the kernels that can
 * write to global buffers and those a given list of covered names leaves out.
 */
#include "qb/cl/testing/guard_zone.h"

#include <algorithm>
#include <sstream>

#include "qb/cl/base.h"
#include "qb/cl/buffer.h"
#include "qb/cl/command_queue.h"
#include "qb/cl/context.h"
#include "qb/cl/kernel.h"
#include "qb/cl/program.h"

namespace qb {
namespace cl {
namespace testing {

namespace {

// The middle of a device buffer as a buffer of its own.
class SubBuffer : public Buffer {
public:
    // The origin must be a multiple of the device's base address alignment, or clCreateSubBuffer
    // fails; GuardedBuffer rounds its front guard up for that reason. The parent must outlive this
    // object.
    SubBuffer(const Buffer& parent, std::uint64_t origin, std::uint64_t size)
        : Buffer(parent.context, parent.flags, size, nullptr, 0)
    {
        const cl_buffer_region region{origin, size};
        cl_int status = CL_SUCCESS;
        handle = clew::clCreateSubBuffer(parent.handle, parent.flags, CL_BUFFER_CREATE_TYPE_REGION, &region, &status);
        QB_CL_CHECK(status);
    }
};

// Rounds up to a multiple of step, which must not be 0: 100 with step 128 gives 227 / 128 * 128 =
// 128, while 128 stays 128.
std::uint64_t roundUp(std::uint64_t value, std::uint64_t step) { return (value + step - 1) / step * step; }

}  // namespace

// The byte depends on the offset so that a stray constant fill cannot pass for the pattern. As 31
// is odd, 256 neighbouring offsets give 256 different bytes: offset 0 gives 0xA5, offset 1 gives
// 0xBA.
std::uint8_t canaryByte(std::uint64_t offset) { return static_cast<std::uint8_t>(0xA5u ^ (offset * 31u)); }

GuardedBuffer::GuardedBuffer(Context* context, CommandQueue* queue, std::uint64_t size, std::uint64_t guard)
    : queue_(queue), size_(size), back_(guard)
{
    // CL_DEVICE_MEM_BASE_ADDR_ALIGN counts bits.
    const std::uint64_t alignment =
        std::max<std::uint64_t>(1, getDeviceInfoUInt(context->device(0), CL_DEVICE_MEM_BASE_ADDR_ALIGN) / 8);
    // At least one byte goes in front even for a guard of 0, and rounding can enlarge it: a guard
    // of 100 with an alignment of 1024 bits, or 128 bytes, gives 128. The back guard needs no
    // alignment and keeps the requested size.
    front_ = roundUp(std::max<std::uint64_t>(guard, 1), alignment);
    const std::uint64_t total = front_ + size_ + back_;
    whole_ = std::make_unique<Buffer>(context, CL_MEM_READ_WRITE, total, nullptr, 0, nullptr, false, true);
    region_ = std::make_unique<SubBuffer>(*whole_, front_, size_);
    // The pattern also covers the region itself, which therefore has known contents until write()
    // or a kernel replaces them.
    std::vector<std::uint8_t> canaries(total);
    for (std::uint64_t i = 0; i < total; ++i) canaries[i] = canaryByte(i);
    QB_CL_CHECK(queue_->enqueueWriteBuffer(whole_.get(), true, 0, total, canaries.data()));
}

// The region first: a sub-buffer is released before its parent.
GuardedBuffer::~GuardedBuffer() { region_.reset(); }

void GuardedBuffer::write(const void* data)
{
    // Offset 0 is the start of the sub-buffer, so the guards are not touched.
    QB_CL_CHECK(queue_->enqueueWriteBuffer(region_.get(), true, 0, size_, data));
}

::testing::AssertionResult GuardedBuffer::canariesIntact() const
{
    // Kernels still in the queue could write after the read, so they are finished first.
    QB_CL_CHECK(queue_->finish());
    const std::uint64_t total = front_ + size_ + back_;
    std::vector<std::uint8_t> bytes(total);
    QB_CL_CHECK(queue_->enqueueReadBuffer(whole_.get(), true, 0, total, bytes.data()));
    std::uint64_t damaged = 0;
    std::uint64_t first = 0;
    for (std::uint64_t i = 0; i < total; ++i) {
        // Jumps over the region, whose bytes kernels may change. With front 128, size 64 and back
        // 16, i goes from 128 to 192 and the check goes on to 207. Without a back guard the jump
        // lands on total, hence the bound test on the next line.
        if (i == front_) i += size_;
        if (i >= total || bytes[i] == canaryByte(i)) continue;
        if (damaged++ == 0) first = i;
    }
    if (damaged == 0) return ::testing::AssertionSuccess();
    std::ostringstream text;
    // Offsets are given relative to the region. With front 128 and size 64, damage at 127 reads
    // "-1" and damage at 192 reads "+64", byte 0 after the end.
    text << damaged << " canary byte(s) damaged; the first at offset ";
    if (first < front_)
        text << "-" << front_ - first << " (before the start";
    else
        text << "+" << first - front_ << " (byte " << first - front_ - size_ << " after the end";
    text << " of the " << size_ << "-byte region)";
    return ::testing::AssertionFailure() << text.str();
}

GuardZones::~GuardZones() = default;

Buffer* GuardZones::guarded(const std::string& name, std::uint64_t size, const void* data)
{
    auto region = std::make_unique<GuardedBuffer>(context_, queue_, size);
    // Without data the region keeps the canary pattern, so a kernel that reads it gets repeatable
    // values.
    if (data) region->write(data);
    guarded_.emplace_back(name, std::move(region));
    // The buffer stays owned by this object. Growth of guarded_ moves the owning pointers, not the
    // buffers, so earlier results remain valid.
    return guarded_.back().second->buffer();
}

Buffer* GuardZones::plain(std::uint64_t size, const void* data)
{
    plain_.push_back(std::make_unique<Buffer>(context_, CL_MEM_READ_WRITE, size, nullptr, 0, nullptr, false, true));
    // data must point to size bytes; unlike in guarded(), the write is unconditional.
    QB_CL_CHECK(queue_->enqueueWriteBuffer(plain_.back().get(), true, 0, size, data));
    return plain_.back().get();
}

::testing::AssertionResult GuardZones::intact() const
{
    std::string damage;
    // Goes on after the first damaged region, so one failure names all of them, a line for each.
    for (const auto& [name, region] : guarded_) {
        const ::testing::AssertionResult result = region->canariesIntact();
        if (!result) damage += (damage.empty() ? "" : "\n") + name + ": " + result.message();
    }
    if (damage.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << damage;
}

// Returns argument indices. The kernel's program needs its argument info, as kept by
// -cl-kernel-arg-info; otherwise the checked query throws. A "global float*" argument is listed; a
// "global const float*" or a "local float*" is not.
std::vector<cl_uint> writableBufferArguments(const Kernel& kernel)
{
    cl_uint count = 0;
    QB_CL_CHECK(clew::clGetKernelInfo(kernel.handle(), CL_KERNEL_NUM_ARGS, sizeof count, &count, nullptr));
    std::vector<cl_uint> writable;
    for (cl_uint i = 0; i < count; ++i) {
        cl_kernel_arg_address_qualifier address = 0;
        cl_kernel_arg_access_qualifier access = 0;
        cl_kernel_arg_type_qualifier type = 0;
        const auto info = [&](cl_kernel_arg_info what, std::size_t size, void* value) {
            QB_CL_CHECK(clew::clGetKernelArgInfo(kernel.handle(), i, what, size, value, nullptr));
        };
        info(CL_KERNEL_ARG_ADDRESS_QUALIFIER, sizeof address, &address);
        info(CL_KERNEL_ARG_ACCESS_QUALIFIER, sizeof access, &access);
        info(CL_KERNEL_ARG_TYPE_QUALIFIER, sizeof type, &type);
        // images are global objects too, but with an access qualifier
        if (address == CL_KERNEL_ARG_ADDRESS_GLOBAL && access == CL_KERNEL_ARG_ACCESS_NONE &&
            !(type & CL_KERNEL_ARG_TYPE_CONST))
            writable.push_back(i);
    }
    return writable;
}

std::vector<std::string> kernelsWritingBuffers(const Program& program)
{
    std::size_t size = 0;
    QB_CL_CHECK(clew::clGetProgramInfo(program.handle(), CL_PROGRAM_SOURCE, 0, nullptr, &size));
    std::string source(size, '\0');
    QB_CL_CHECK(clew::clGetProgramInfo(program.handle(), CL_PROGRAM_SOURCE, size, source.data(), nullptr));
    // The reported size includes the terminating zero, which must not end up in the source that is
    // compiled again.
    source.resize(source.find('\0'));
    // Builds the same source a second time because the given program may lack argument info. The
    // original options are kept so that conditional code gives the same kernels.
    const Program twin(program.context(), {source}, program.options() + " -cl-kernel-arg-info");
    if (twin.kernels().size() != program.kernels().size())
        throw qb::Exception("[kernelsWritingBuffers] the program's source does not give its kernels", __FILE__,
                            __LINE__);
    std::vector<std::string> names;
    for (const auto& [name, kernel] : twin.kernels())
        if (!writableBufferArguments(*kernel).empty()) names.push_back(name);
    return names;
}

std::vector<std::string> kernelsWritingBuffersOutside(const std::vector<const Program*>& programs,
                                                      const std::vector<std::string>& covered)
{
    std::vector<std::string> outside;
    // Kernels are matched by name alone, and a name found in two programs is listed twice if it is
    // not covered.
    for (const Program* program : programs)
        for (const std::string& name : kernelsWritingBuffers(*program))
            if (std::find(covered.begin(), covered.end(), name) == covered.end()) outside.push_back(name);
    std::sort(outside.begin(), outside.end());
    return outside;
}

}  // namespace testing
}  // namespace cl
}  // namespace qb
