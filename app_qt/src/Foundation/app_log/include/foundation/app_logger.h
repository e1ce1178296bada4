#pragma once

#include <QFile>
#include <QString>
#include <QtGlobal>

#include "lx/log.h"

// A sink writing each record and a line feed to a file, flushed at once. Writes nothing while
// the file is not open (so it never makes Qt warn from inside a log call).
class QFileSink : public lx::log::Sink {
public:
    ~QFileSink() override;
    void write(const lx::log::Message& message) override;

    QFile& file() { return file_; }

private:
    QFile file_;
};

// The program's logger, owning its sinks: standard output from construction, the debugger
// output before it in debug builds, and the log file once attached. The debug build passes
// every severity, the release build severity 3 and up.
class AppLogger : public lx::log::Logger {
public:
    AppLogger();
    ~AppLogger() override;

    // Opens the file, truncated, and attaches its sink; a file that cannot be opened leaves
    // the program logging to the other sinks. Every record goes to the file's end as it is
    // then, so a file that something else cut short gets no hole of zero bytes.
    void attachLogFile(const QString& path);

private:
    lx::LogSinkPrintf stdoutSink_;
    QFileSink fileSink_;
#ifndef NDEBUG
    lx::LogSinkWindowsDebug debugSink_;
#endif
};

// Routes Qt's debug (debug builds only), warning, critical and fatal messages into the global
// logger; information messages and the "cannot be stopped from another thread" noise are
// dropped.
void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
