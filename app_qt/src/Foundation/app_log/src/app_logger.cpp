/*
 * Sends log records to standard output, to a file once one is attached and, in debug builds, to
 * the debugger. The logger registers its member sinks by address, so it detaches them before they
 * are destroyed. Qt's own messages arrive through a handler that turns their type into a severity
 * for the global logger.
 */
#include "foundation/app_logger.h"

#include <QByteArray>

namespace {
#ifndef NDEBUG
constexpr int kMinSeverity = 0;
#else
constexpr int kMinSeverity = lx::log::kInfo;
#endif
}  // namespace

QFileSink::~QFileSink() = default;

void QFileSink::write(const lx::log::Message& message)
{
    if (!file_.isOpen()) return;
    QByteArray record(message.full());
    record.append('\n');
    file_.write(record);
    file_.flush();
}

AppLogger::AppLogger()
{
    stdoutSink_.setMinSeverity(kMinSeverity);
    fileSink_.setMinSeverity(kMinSeverity);
#ifndef NDEBUG
    addSink(&debugSink_);
#endif
    addSink(&stdoutSink_);
}

AppLogger::~AppLogger()
{
    // the sinks go before the base logger: detach them first
#ifndef NDEBUG
    removeSink(&debugSink_);
#endif
    removeSink(&stdoutSink_);
    removeSink(&fileSink_);
}

void AppLogger::attachLogFile(const QString& path)
{
    fileSink_.file().setFileName(path);
    // Truncate empties the file once, at opening; Append then makes each write go to the current
    // end, even after something else has shortened the file.
    fileSink_.file().open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Append);
    addSink(&fileSink_);
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (message.contains("cannot be stopped from another thread")) return;
    int severity = 0;
    switch (type) {
#ifndef NDEBUG
    case QtDebugMsg: severity = lx::log::kDebug; break;
#endif
    case QtWarningMsg: severity = lx::log::kWarning; break;
    case QtCriticalMsg:
    case QtFatalMsg: severity = lx::log::kError; break;
    default: return;
    }
    // The text is passed as an argument, so a percent sign in it is not read as a format.
    lx::log::logf(severity, "%s", message.toStdString());
}
