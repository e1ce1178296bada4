/*
 * Captures log messages by making a private logger the global one from construction to
 * destruction, storing severity and text under a mutex. The text views work on copies of that
 * list, and two helpers filter and print a child's output.
 */
#include "collector_test_support.h"

#include <cstdio>

LogCapture::LogCapture() : previous_(lx::log::Logger::theGlobal())
{
    logger_.addSink(this);
    lx::log::Logger::setTheGlobal(&logger_);
}

LogCapture::~LogCapture()
{
    // The global logger is restored before the sink is detached, the reverse of construction, so
    // nested captures must end in reverse order.
    lx::log::Logger::setTheGlobal(previous_);
    logger_.removeSink(this);
}

void LogCapture::write(const lx::log::Message& message)
{
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.emplace_back(message.severity(), message.text());
}

std::vector<std::pair<int, std::string>> LogCapture::messages() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

std::vector<std::string> LogCapture::lines() const
{
    std::vector<std::string> lines;
    // messages() takes the lock itself; holding the non-recursive mutex here would deadlock.
    for (const auto& m : messages()) lines.push_back(std::to_string(m.first) + " " + m.second);
    return lines;
}

std::vector<std::string> LogCapture::linesContaining(const std::string& part) const
{
    std::vector<std::string> lines;
    for (const std::string& line : this->lines())
        if (line.find(part) != std::string::npos) lines.push_back(line);
    return lines;
}

std::vector<std::string> withoutLoaderLines(const std::vector<std::string>& lines)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (line.rfind("[clew]", 0) != 0 && line.rfind("[cudaw]", 0) != 0) kept.push_back(line);
    return kept;
}

void printLines(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}
