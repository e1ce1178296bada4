/*
 * Routes log text to registered sinks through one process-wide logger. Logger::log looks up the
 * global pointer and hands the text to write, which stamps it once as a Message and offers it to
 * the sinks whose minimum severity it meets. With no global logger, warnings and above go to
 * stderr and the rest is dropped. Sinks are held as raw pointers and not deleted here, so a sink
 * must be removed before it is destroyed.
 */
#include "lx/log.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>

namespace lx {
namespace log {

namespace {

std::atomic<Logger*> g_global{nullptr};

std::string timestamp(std::chrono::system_clock::time_point time)
{
    using namespace std::chrono;
    std::time_t seconds = system_clock::to_time_t(time);
    int millis = static_cast<int>(duration_cast<milliseconds>(time.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis);
    return buffer;
}

}  // namespace

const char* severityName(int severity)
{
    switch (severity) {
    case kTrace: return "TRACE";
    case kDebug: return "DEBUG";
    case kInfo: return "INFO";
    case kWarning: return "WARN";
    case kError: return "ERROR";
    case kFatal: return "FATAL";
    default: return severity < kTrace ? "TRACE" : "FATAL";
    }
}

Message::Message(int severity, std::string text)
    : severity_(severity), text_(std::move(text)), time_(std::chrono::system_clock::now())
{
    full_ = timestamp(time_) + " " + severityName(severity_) + " " + text_;
}

Sink::~Sink() = default;

Logger::Logger() = default;

Logger::~Logger()
{
    Logger* self = this;
    // The exchange clears the global only if it still points here, so destroying one logger leaves
    // another installed one in place.
    g_global.compare_exchange_strong(self, nullptr);
}

void Logger::addSink(Sink* sink)
{
    if (!sink) return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
}

void Logger::removeSink(Sink* sink)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sinks_.erase(std::remove(sinks_.begin(), sinks_.end(), sink), sinks_.end());
}

void Logger::write(int severity, const std::string& text)
{
    Message message(severity, text);
    // The lock is held while the sinks run, so a sink must not log through this same logger: the
    // mutex is not recursive.
    std::lock_guard<std::mutex> lock(mutex_);
    for (Sink* sink : sinks_)
        if (severity >= sink->minSeverity()) sink->write(message);
}

void Logger::log(int severity, const char* text)
{
    Logger* logger = g_global.load();
    if (logger) {
        logger->write(severity, text ? text : "");
    } else if (severity >= kWarning) {
        Message message(severity, text ? text : "");
        std::fprintf(stderr, "%s\n", message.full());
    }
}

void Logger::setTheGlobal(Logger* logger) { g_global.store(logger); }

Logger* Logger::theGlobal() { return g_global.load(); }

}  // namespace log

void LogSinkPrintf::write(const log::Message& message)
{
    std::fprintf(stdout, "%s\n", message.full());
    std::fflush(stdout);
}

namespace {

bool tracerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The prefix is 10 characters long, so atoi starts after the colon and skips the tab; a
        // pid of 0 means no tracer.
        if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
    }
    return false;
}

}  // namespace

// Checked once here, so a debugger attached later gets no output.
LogSinkWindowsDebug::LogSinkWindowsDebug() : attached_(tracerAttached()) {}

void LogSinkWindowsDebug::write(const log::Message& message)
{
    if (!attached_) return;
    std::fprintf(stderr, "%s\n", message.full());
}

}  // namespace lx
