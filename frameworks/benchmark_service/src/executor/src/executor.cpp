#include "executor/executor.h"

#include <deque>
#include <exception>
#include <utility>

#include <Poco/Condition.h>
#include <Poco/Mutex.h>
#include <Poco/RunnableAdapter.h>
#include <Poco/Thread.h>

#include "lx/log.h"

namespace bsvc {

struct Executor::Impl {
    explicit Impl(Executor& owner) : runnable(owner, &Executor::run) {}

    std::deque<Task> tasks;
    bool running = false;
    bool started = false;
    Poco::Thread thread;
    Poco::RunnableAdapter<Executor> runnable;
    Poco::Condition condition;
    Poco::Mutex mutex;
};

Executor::Executor() : impl_(std::make_unique<Impl>(*this)) {}

Executor::~Executor()
{
    // A serving thread left running would go on with a freed queue: drop the waiting
    // tasks (outside the lock: their captures may post), then end and join it.
    if (!impl_->started) return;
    std::deque<Task> dropped;
    {
        Poco::Mutex::ScopedLock lock(impl_->mutex);
        dropped.swap(impl_->tasks);
    }
    dropped.clear();
    stop();
}

void Executor::post(Task task)
{
    Poco::Mutex::ScopedLock lock(impl_->mutex);
    impl_->tasks.push_back(std::move(task));
    impl_->condition.broadcast();
}

void Executor::runPending()
{
    for (;;) {
        Task task;
        {
            Poco::Mutex::ScopedLock lock(impl_->mutex);
            if (impl_->tasks.empty()) return;
            task = std::move(impl_->tasks.front());
            impl_->tasks.pop_front();
        }
        task();
    }
}

void Executor::start()
{
    impl_->running = true;
    impl_->started = true;
    impl_->thread.start(impl_->runnable);
}

void Executor::stop()
{
    if (!impl_->started) return;
    post([this] { impl_->running = false; });
    impl_->thread.join();
    impl_->started = false;
}

void Executor::run()
{
    while (impl_->running) {
        Task task;
        {
            Poco::Mutex::ScopedLock lock(impl_->mutex);
            while (impl_->tasks.empty()) impl_->condition.wait(impl_->mutex);
            task = std::move(impl_->tasks.front());
            impl_->tasks.pop_front();
        }
        // The owner wraps its tasks; one that still throws must not end the serving thread
        // and strand the rest of the queue.
        try {
            task();
        } catch (const std::exception& e) {
            lx::log::logf(lx::log::kError, "Executor: task failed: %s", e.what());
        } catch (...) {
            lx::log::Logger::log(lx::log::kError, "Executor: task failed with a non-standard exception");
        }
    }
}

}  // namespace bsvc
