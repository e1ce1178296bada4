#pragma once

#include <QTimer>

#include <deque>
#include <functional>

namespace app_test {

// Steps run in order on the GUI thread, each once its condition holds (polled by a timer).
class Steps : public QObject {
public:
    Steps()
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    void add(std::function<bool()> condition, std::function<void()> action)
    {
        steps_.push_back({std::move(condition), std::move(action)});
    }
    bool done() const { return steps_.empty(); }
    void stop() { timer_.stop(); }

private:
    struct Step {
        std::function<bool()> condition;
        std::function<void()> action;
    };
    void poll()
    {
        if (busy_ || steps_.empty() || !steps_.front().condition()) return;
        busy_ = true;  // an action may run a nested event loop
        Step step = steps_.front();
        steps_.pop_front();
        step.action();
        busy_ = false;
    }

    QTimer timer_;
    std::deque<Step> steps_;
    bool busy_ = false;
};

}  // namespace app_test
