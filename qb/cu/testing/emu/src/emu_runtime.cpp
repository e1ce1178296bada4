// Runs a launch of an emulated module: its blocks spread over host threads, each block's
// threads in turn on one of them, as fibers that switch at every block barrier when the
// kernel has barriers, else one after another.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/context/fiber.hpp>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "emu_launch.h"
#include "qb/cu/emu/emu_module.h"
#include "qb/cu/emu/emu_runtime.h"

namespace qb_emu {

namespace ctx = boost::context;

// Each host thread has its own pointer, set before a kernel thread starts or resumes, so blocks
// running on different cores read their own indices.
__thread ThreadState* currentThread = nullptr;

namespace {


// A thread of a block run as a fiber: its indices and the scheduler it returns to.
struct FiberThread {
    ThreadState state;
    // Holds the suspended scheduler while this thread runs; syncThreads resumes it and keeps the
    // one that comes back.
    ctx::fiber scheduler;
};
// Null while a block runs without fibers, which is how syncThreads knows it has nothing to switch
// to.
thread_local FiberThread* tFiber = nullptr;

// Fiber stacks of one host thread, kept for the next block: each with a guard page below.
class StackPool {
public:
    static constexpr std::size_t kBytes = 256 * 1024;

    ~StackPool()
    {
        for (void* base : free_) munmap(base, kBytes + page());
    }

    ctx::stack_context take()
    {
        void* base = nullptr;
        if (!free_.empty()) {
            base = free_.back();
            free_.pop_back();
        } else {
            base = mmap(nullptr, kBytes + page(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                        -1, 0);
            if (base == MAP_FAILED) throw std::bad_alloc();
            // Stacks grow down towards base, so an overflow hits this page and faults instead of
            // writing over other memory.
            mprotect(base, page(), PROT_NONE);
        }
        ctx::stack_context stack;
        stack.size = kBytes;
        // Boost.Context takes the high end of the stack as sp; give() subtracts the same two sizes
        // to find base again.
        stack.sp = static_cast<char*>(base) + page() + kBytes;
        return stack;
    }

    void give(ctx::stack_context& stack) { free_.push_back(static_cast<char*>(stack.sp) - kBytes - page()); }

private:
    static std::size_t page() { return static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }
    std::vector<void*> free_;
};

struct PooledStack {
    StackPool* pool;
    ctx::stack_context allocate() { return pool->take(); }
    void deallocate(ctx::stack_context& stack) noexcept { pool->give(stack); }
};

StackPool& stackPool()
{
    // A block's fibers are made, run and finished on one host thread, so the pool needs no lock.
    thread_local StackPool pool;
    return pool;
}

// The launch running now: one at a time per module.
struct Running {
    std::uint64_t number = 0;
    const QbEmuEntry* entry = nullptr;
    QbEmuLaunch* launch = nullptr;
    // Read and raised in one step, so a block number goes to one host thread only.
    std::atomic<std::size_t> nextBlock{0};
    std::size_t blocks = 0;
    std::atomic<bool> failed{false};
    std::mutex failure;
};
// Points at a local of launch(): set before the workers wake, cleared after the last of them is
// done.
Running* gRunning = nullptr;

// x runs fastest. With size 4x3x2, 17 gives x = 17 % 4 = 1, leaves 4, and so y = 4 % 3 = 1 and z =
// 4 / 3 = 1.
uint3 indexOf(std::size_t linear, const unsigned int size[3])
{
    uint3 index;
    index.x = static_cast<unsigned int>(linear % size[0]);
    linear /= size[0];
    index.y = static_cast<unsigned int>(linear % size[1]);
    index.z = static_cast<unsigned int>(linear / size[1]);
    return index;
}

void runBlockInTurn(Running& r, const ThreadState& block)
{
    ThreadState state = block;
    // The loops below count in state itself, so the kernel sees each new index through this
    // pointer without a copy.
    currentThread = &state;
    tFiber = nullptr;
    const unsigned int* size = r.launch->block;
    for (state.thread.z = 0; state.thread.z < size[2]; ++state.thread.z)
        for (state.thread.y = 0; state.thread.y < size[1]; ++state.thread.y)
            for (state.thread.x = 0; state.thread.x < size[0]; ++state.thread.x)
                r.entry->invoke(r.entry->function, r.launch->params);
}

void runBlockAsFibers(Running& r, const ThreadState& block)
{
    const unsigned int* size = r.launch->block;
    const std::size_t count = std::size_t(size[0]) * size[1] * size[2];
    thread_local std::vector<FiberThread> threads;
    thread_local std::vector<ctx::fiber> fibers;
    threads.clear();
    // Takes its full size before any fiber keeps the address of its element; growing later would
    // move the elements.
    threads.resize(count);
    fibers.clear();
    for (std::size_t i = 0; i < count; ++i) {
        FiberThread* t = &threads[i];
        t->state = block;
        t->state.thread = indexOf(i, size);
        // The body starts at the first resume, which hands in the scheduler. Returning the
        // scheduler ends the fiber and goes on there.
        fibers.emplace_back(std::allocator_arg, PooledStack{&stackPool()}, [t, &r](ctx::fiber&& scheduler) {
            t->scheduler = std::move(scheduler);
            r.entry->invoke(r.entry->function, r.launch->params);
            return std::move(t->scheduler);
        });
    }
    // each round takes every thread to its next barrier or its end
    for (bool waiting = true; waiting;) {
        waiting = false;
        for (std::size_t i = 0; i < count; ++i) {
            // A fiber whose kernel has returned is empty and cannot be resumed; threads that end
            // early do not hold up the rest.
            if (!fibers[i]) continue;
            tFiber = &threads[i];
            currentThread = &threads[i].state;
            // Gives back the fiber at its next barrier, or an empty one at its end. As every live
            // fiber is resumed once per round, no thread passes a barrier before the others have
            // reached it or ended.
            fibers[i] = std::move(fibers[i]).resume();
            waiting = waiting || bool(fibers[i]);
        }
    }
    tFiber = nullptr;
    currentThread = nullptr;
}

void runBlocks(Running& r)
{
    ThreadState block;
    block.blockSize = dim3(r.launch->block[0], r.launch->block[1], r.launch->block[2]);
    block.gridSize = dim3(r.launch->grid[0], r.launch->grid[1], r.launch->grid[2]);
    // After a failure no further block starts, but blocks already running go to their end.
    for (std::size_t b = r.nextBlock++; b < r.blocks && !r.failed; b = r.nextBlock++) {
        block.block = indexOf(b, r.launch->grid);
        if (r.launch->barriers)
            runBlockAsFibers(r, block);
        else
            runBlockInTurn(r, block);
    }
    currentThread = nullptr;
}

// Host threads that take blocks while a launch runs; the launching thread takes blocks too.
class Workers {
public:
    Workers()
    {
        // One fewer than the cores, as the launching thread works too. An unknown core count reads
        // as 0 and gives no workers.
        const unsigned int count = std::max(1u, std::thread::hardware_concurrency()) - 1;
        for (unsigned int i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
    }

    ~Workers()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    void run(Running& r)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            running_ = &r;
            // Every worker has to report back, even one that finds no block left, because r is
            // gone once launch() returns.
            busy_ = threads_.size();
            ++generation_;
        }
        wake_.notify_all();
        runBlocks(r);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [this] { return busy_ == 0; });
        running_ = nullptr;
    }

private:
    void work()
    {
        std::uint64_t seen = 0;
        for (;;) {
            Running* r = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // The generation tells new work from a spurious wake-up and keeps a worker from
                // taking the same launch twice. A worker that starts late still sees a number
                // other than its 0 and joins in.
                wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
                if (stopping_) return;
                seen = generation_;
                r = running_;
            }
            runBlocks(*r);
            std::lock_guard<std::mutex> lock(mutex_);
            if (--busy_ == 0) done_.notify_all();
        }
    }

    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    Running* running_ = nullptr;
    std::size_t busy_ = 0;
    std::uint64_t generation_ = 0;
    bool stopping_ = false;
};

}  // namespace

void syncThreads()
{
    FiberThread* t = tFiber;
    if (!t) {
        fail("__syncthreads in a kernel whose PTX has no barrier");
        return;
    }
    // Control goes to the loop in runBlockAsFibers and comes back here in its next round. The
    // scheduler returned by resume is a new object and must be kept for the next barrier.
    t->scheduler = std::move(t->scheduler).resume();
}

const QbEmuLaunch& runningLaunch() { return *gRunning->launch; }

std::uint64_t runningLaunchNumber() { return gRunning->number; }

// Only records the failure: it returns to the kernel thread, which runs on. The flag is set last,
// once the message is whole, and is tested under the lock so that two threads failing together
// leave one message.
void fail(const char* format, ...)
{
    Running& r = *gRunning;
    std::lock_guard<std::mutex> lock(r.failure);
    if (r.failed) return;
    const ThreadState* s = currentThread;
    // Shorter than the message to leave room for the indices added below; snprintf cuts what still
    // does not fit.
    char text[sizeof r.launch->message - 64];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (s)
        std::snprintf(r.launch->message, sizeof r.launch->message, "%s (block %u,%u,%u thread %u,%u,%u)", text,
                      s->block.x, s->block.y, s->block.z, s->thread.x, s->thread.y, s->thread.z);
    else
        std::snprintf(r.launch->message, sizeof r.launch->message, "%s", text);
    r.failed = true;
}

int launch(QbEmuLaunch* launch)
{
    static std::mutex oneAtATime;
    std::lock_guard<std::mutex> lock(oneAtATime);
    const QbEmuModule* module = qbEmuModule();
    if (launch->entry >= module->entryCount) {
        std::snprintf(launch->message, sizeof launch->message, "no entry %u in the module", launch->entry);
        return 1;
    }
    static std::uint64_t launches = 0;
    Running r;
    // Counts from 1, so no launch has the 0 of a fresh lookup memory in imageOf.
    r.number = ++launches;
    r.entry = &module->entries[launch->entry];
    r.launch = launch;
    r.blocks = std::size_t(launch->grid[0]) * launch->grid[1] * launch->grid[2];
    // Set before run() takes its mutex, so the workers it wakes see this pointer.
    gRunning = &r;
    // Made at the first launch that gets this far and kept, so later launches start no threads.
    static Workers workers;
    workers.run(r);
    gRunning = nullptr;
    return r.failed ? 1 : 0;
}

}  // namespace qb_emu
