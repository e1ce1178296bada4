#pragma once

#include <functional>
#include <memory>

namespace bsvc {

// A first-in-first-out queue of tasks, served either by a thread of its own (start/stop) or
// by whichever thread calls runPending. Each task runs once, outside the queue's lock.
class Executor {
public:
    using Task = std::function<void()>;

    Executor();
    // Queued tasks are dropped; a started thread finishes its running task and is joined.
    // Never destroy it from the serving thread.
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // Any thread; returns at once.
    void post(Task task);

    // Runs pending tasks on the calling thread until the queue is empty, including tasks
    // posted meanwhile. An exception from a task reaches the caller; the tasks behind it
    // stay queued.
    void runPending();

    // Starts the serving thread.
    void start();

    // Queues a stop task and joins the serving thread: every task posted before runs first.
    // Never call it from the serving thread. Does nothing when the thread was never started.
    void stop();

private:
    void run();

    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace bsvc
