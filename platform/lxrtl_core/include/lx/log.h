#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "lx/export.h"
#include "lx/format.h"

namespace lx {
namespace log {

// Numeric severities; higher is more severe. A sink minimum of 0 passes everything.
enum Severity : int {
    kTrace = 1,
    kDebug = 2,
    kInfo = 3,
    kWarning = 4,
    kError = 5,
    kFatal = 6,
};

LX_API const char* severityName(int severity);

class LX_API Message {
public:
    Message(int severity, std::string text);

    int severity() const { return severity_; }
    const std::string& text() const { return text_; }
    std::chrono::system_clock::time_point time() const { return time_; }
    // "YYYY-MM-DD hh:mm:ss.mmm LEVEL text", NUL-terminated.
    const char* full() const { return full_.c_str(); }

private:
    int severity_;
    std::string text_;
    std::chrono::system_clock::time_point time_;
    std::string full_;
};

class LX_API Sink {
public:
    virtual ~Sink();
    virtual void write(const Message& message) = 0;

    void setMinSeverity(int severity) { minSeverity_ = severity; }
    int minSeverity() const { return minSeverity_; }

private:
    int minSeverity_ = 0;
};

// A logger hands each message to every sink whose minimum it reaches. Thread-safe.
// One logger is the process-wide one; the program and the plug-ins log through it.
class LX_API Logger {
public:
    Logger();
    virtual ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    void addSink(Sink* sink);  // not owned
    void removeSink(Sink* sink);
    void write(int severity, const std::string& text);

    // Logs through the global logger. Without one, warnings and worse go to stderr.
    static void log(int severity, const char* text);
    static void log(int severity, const std::string& text) { log(severity, text.c_str()); }
    static void setTheGlobal(Logger* logger);
    static Logger* theGlobal();

private:
    std::mutex mutex_;
    std::vector<Sink*> sinks_;
};

// Formats with FormatStrHelper and logs through the global logger.
template <typename... Args>
void logf(int severity, const char* format, const Args&... args)
{
    Logger::log(severity, lx::format::str(format, args...));
}

}  // namespace log

// Writes each message's full text and a line feed to standard output.
class LX_API LogSinkPrintf : public log::Sink {
public:
    void write(const log::Message& message) override;
};

// The debugger output: on Linux, standard error while a tracer is attached to the process.
class LX_API LogSinkWindowsDebug : public log::Sink {
public:
    LogSinkWindowsDebug();
    void write(const log::Message& message) override;
    bool attached() const { return attached_; }

private:
    bool attached_;
};

}  // namespace lx
