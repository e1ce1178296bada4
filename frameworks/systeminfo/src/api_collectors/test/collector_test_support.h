#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lx/log.h"

// Makes a logger of its own the global one for its lifetime and keeps every message.
class LogCapture : public lx::log::Sink {
public:
    LogCapture();
    ~LogCapture() override;

    void write(const lx::log::Message& message) override;

    std::vector<std::pair<int, std::string>> messages() const;
    // "<severity> <text>" for each message, in order.
    std::vector<std::string> lines() const;
    // The messages whose text contains the part.
    std::vector<std::string> linesContaining(const std::string& part) const;

private:
    lx::log::Logger* previous_;
    lx::log::Logger logger_;
    mutable std::mutex mutex_;
    std::vector<std::pair<int, std::string>> messages_;
};

// The lines of a child's output without the loaders' own reports ("[clew] ...", "[cudaw] ...").
std::vector<std::string> withoutLoaderLines(const std::vector<std::string>& lines);

// Writes lines to standard output, for a child process to hand back to the test.
void printLines(const std::vector<std::string>& lines);
