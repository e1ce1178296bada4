#pragma once

// Counts the heap a program takes through operator new. This header defines the program's
// replacement of operator new and delete: include it in one source file of a test or
// benchmark program only.

#include <malloc.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace lx {
namespace testing {

// Heap in use and its highest mark since the last reset, as the allocator's blocks
// (usable size plus the block's size field).
class HeapCount {
public:
    static void add(void* p)
    {
        const std::size_t now = inUse_.fetch_add(blockSize(p)) + blockSize(p);
        std::size_t peak = peak_.load();
        while (now > peak && !peak_.compare_exchange_weak(peak, now)) {}
    }
    static void remove(void* p) { inUse_.fetch_sub(blockSize(p)); }

    struct Use {
        std::size_t peak;  // most taken at once while it ran
        std::size_t kept;  // still taken when it returned
    };

    // Heap that work takes beyond what was in use before.
    template <typename Work>
    static Use of(Work&& work)
    {
        const std::size_t before = inUse_.load();
        peak_.store(before);
        work();
        return {peak_.load() - before, inUse_.load() - before};
    }

private:
    static std::size_t blockSize(void* p) { return malloc_usable_size(p) + sizeof(std::size_t); }

    static inline std::atomic<std::size_t> inUse_{0};
    static inline std::atomic<std::size_t> peak_{0};
};

}  // namespace testing
}  // namespace lx

void* operator new(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    lx::testing::HeapCount::add(p);
    return p;
}

// Not inlined: the compiler would take free() after new for a mismatch.
__attribute__((noinline)) void operator delete(void* p) noexcept
{
    if (!p) return;
    lx::testing::HeapCount::remove(p);
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
