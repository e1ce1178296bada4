/*
 * Collects a kernel's arguments as pointers, in the form cuLaunchKernel reads them at launch.
 */
#include "qb/cu/kernel.h"

#include "qb/cu/memory.h"

namespace qb {
namespace cu {

Kernel::Kernel(CUfunction function, const std::string& name)
    : function_(function), name_(name), arguments_(kArgumentBlock, nullptr)
{
}

// Stores the address, not the value, so the value must live until the launch. One null slot stays
// free at the end: of 16 slots, index 14 fits and 15 grows the block.
void Kernel::setArgPointer(std::size_t index, const void* value)
{
    while (index + 1 >= arguments_.size()) arguments_.resize(arguments_.size() + kArgumentBlock, nullptr);
    arguments_[index] = const_cast<void*>(value);
}

void Kernel::setArg(std::size_t index, Buffer* buffer, bool track)
{
    // Points at the member itself, so an address renewed by Stream::mapBuffer reaches the next
    // launch.
    setArgPointer(index, &buffer->devicePointer);
    if (track) tracked_.push_back(buffer);
}

KernelArgs& KernelArgs::arg(Buffer* buffer)
{
    kernel_->setArg(next_, buffer, track);
    return advance();
}

KernelArgs& KernelArgs::advance()
{
    ++next_;
    // Tracking holds for one argument only and must be asked for again.
    track = false;
    return *this;
}

}  // namespace cu
}  // namespace qb
