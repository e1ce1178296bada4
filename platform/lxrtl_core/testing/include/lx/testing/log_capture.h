#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lx/log.h"

namespace lx {
namespace testing {

// Makes a logger of its own the global one for its lifetime and keeps every message it
// receives (from any thread). For tests.
class LogCapture : public lx::log::Sink {
public:
    using Entry = std::pair<int, std::string>;  // severity, text

    LogCapture() : previous_(lx::log::Logger::theGlobal())
    {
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

    std::vector<Entry> messages() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.clear();
    }
    bool contains(int severity, const std::string& text) const
    {
        for (const Entry& m : messages())
            if (m.first == severity && m.second == text) return true;
        return false;
    }
    // "<severity> <text>" for each message, in order.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        for (const Entry& m : messages()) out.push_back(std::to_string(m.first) + " " + m.second);
        return out;
    }
    // The lines whose text contains the part.
    std::vector<std::string> linesContaining(const std::string& part) const
    {
        std::vector<std::string> out;
        for (const std::string& line : lines())
            if (line.find(part) != std::string::npos) out.push_back(line);
        return out;
    }
    // How many messages have exactly this text.
    int count(const std::string& text) const
    {
        int n = 0;
        for (const Entry& m : messages()) n += m.second == text ? 1 : 0;
        return n;
    }
    bool containsPrefix(int severity, const std::string& prefix) const
    {
        for (const Entry& m : messages())
            if (m.first == severity && m.second.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Entry> messages_;
    lx::log::Logger* previous_;
    lx::log::Logger logger_;
};

}  // namespace testing
}  // namespace lx
