#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cursors/cursor.h"

namespace cursor_test {

// Records the notifications a cursor sends, as "about 0 2", "changed 0 2", "begin", "end".
class RecordingCallback : public bsvc::CursorCallback {
public:
    void rowsAboutToChange(int first, int last) override { add("about", first, last); }
    void rowsChanged(int first, int last) override { add("changed", first, last); }
    void beginReset() override { events.push_back("begin"); }
    void endReset() override { events.push_back("end"); }

    std::vector<std::string> events;

private:
    void add(const char* what, int first, int last)
    {
        events.push_back(std::string(what) + " " + std::to_string(first) + " " + std::to_string(last));
    }
};

// Keeps posted installs until the test runs them, as the GUI thread would.
class QueuedUpdates : public bsvc::CursorUpdateCallback {
public:
    void postUpdate(std::function<void()> task) override { tasks.push_back(std::move(task)); }
    void runAll()
    {
        std::vector<std::function<void()>> pending;
        pending.swap(tasks);
        for (auto& task : pending) task();
    }

    std::vector<std::function<void()>> tasks;
};

}  // namespace cursor_test
