/*
 * Records log messages so that a test can look for them afterwards. The constructor puts its own
 * logger in place of the global one, write() stores what arrives, and the destructor puts the
 * earlier logger back.
 */
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lx/log.h"

namespace syncdir {
namespace testing {

// Makes a logger global for its lifetime and keeps every message it receives.
class LogCapture : public lx::log::Sink {
public:
    LogCapture()
    {
        previous_ = lx::log::Logger::theGlobal();
        logger_.addSink(this);
        lx::log::Logger::setTheGlobal(&logger_);
    }
    ~LogCapture() override
    {
        lx::log::Logger::setTheGlobal(previous_);
        logger_.removeSink(this);
    }
    void write(const lx::log::Message& message) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.emplace_back(message.severity(), message.text());
    }
    std::vector<std::pair<int, std::string>> messages() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    bool contains(int severity, const std::string& text) const
    {
        // Searches the copy from messages(), which takes the lock itself; holding the
        // non-recursive mutex here as well would deadlock.
        for (const auto& m : messages())
            if (m.first == severity && m.second == text) return true;
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<int, std::string>> messages_;
    lx::log::Logger logger_;
    lx::log::Logger* previous_ = nullptr;
};

}  // namespace testing
}  // namespace syncdir
