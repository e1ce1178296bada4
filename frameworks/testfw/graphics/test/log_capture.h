/*
 * Redirects the global logger to a private one that has this object as its sink, so a test can
 * inspect what was logged during the object's life. Nested captures must be destroyed latest
 * first, or the wrong logger is restored.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "lx/log.h"

// Makes a logger of its own the global one for its lifetime and keeps every message.
class LogCapture : public lx::log::Sink {
public:
    LogCapture() : previous_(lx::log::Logger::theGlobal())
    {
        logger_.addSink(this);
        lx::log::Logger::setTheGlobal(&logger_);
    }
    ~LogCapture() override
    {
        // Must happen before the body ends: logger_ is a member and is destroyed right after it.
        lx::log::Logger::setTheGlobal(previous_);
        logger_.removeSink(this);
    }

    void write(const lx::log::Message& message) override { messages.emplace_back(message.severity(), message.text()); }

    bool contains(int severity, const std::string& text) const
    {
        for (const auto& m : messages) {
            if (m.first == severity && m.second == text) return true;
        }
        return false;
    }
    bool containsPrefix(int severity, const std::string& prefix) const
    {
        for (const auto& m : messages) {
            if (m.first == severity && m.second.compare(0, prefix.size(), prefix) == 0) return true;
        }
        return false;
    }

    std::vector<std::pair<int, std::string>> messages;

private:
    lx::log::Logger* previous_;
    lx::log::Logger logger_;
};
