/*
 * Checks the logger by the bytes of a real log file in a temporary folder, and the Qt message
 * handler by captured records. Records are read back while the logger still has the file open,
 * which works because the file sink flushes after each one. The leading fields of a line are cut
 * off before comparing, so the tests depend on the text and the order alone. Two tests install the
 * handler process-wide and must take it out again before they end.
 */
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "lx/testing/log_capture.h"
#include "foundation/app_logger.h"

namespace {

// A file that cannot be opened gives an empty array, so to the caller a missing log looks like an
// empty one.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The message texts of the records (after the time stamp and the severity).
QList<QByteArray> recordTexts(const QByteArray& bytes)
{
    QList<QByteArray> texts;
    for (const QByteArray& line : bytes.split('\n')) {
        // The split leaves an empty piece after the final line feed: "a\n" gives "a" and "".
        if (line.isEmpty()) continue;
        // The nested searches find the third space, and the text starts right after it. In "D T S
        // my text" the spaces are at 1, 3 and 5, so the text is taken from 6 and keeps its own
        // spaces.
        texts << line.mid(line.indexOf(' ', line.indexOf(' ', line.indexOf(' ') + 1) + 1) + 1);
    }
    return texts;
}

// The process-wide logger for the length of a test.
struct GlobalLogger {
    // The initialiser saves the old logger before the body replaces it; the destructor relies on
    // that to put it back.
    explicit GlobalLogger(lx::log::Logger* logger) : previous(lx::log::Logger::theGlobal())
    {
        lx::log::Logger::setTheGlobal(logger);
    }
    ~GlobalLogger() { lx::log::Logger::setTheGlobal(previous); }
    lx::log::Logger* previous;
};

// The folder is a fixture member while the loggers are locals of the test bodies, so a log file is
// closed before its folder is removed.
class AppLoggerTest : public testing::Test {
protected:
    QString logPath() const { return dir.filePath("calcuvia.log"); }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(AppLoggerTest, TheFileHoldsOnlyWhatWasLoggedAfterItWasAttached)
{
    AppLogger logger;
    // Written before the file is attached, so it reaches the other sinks only and must be absent
    // below.
    logger.write(3, "Dictionary loaded");
    logger.attachLogFile(logPath());
    logger.write(3, "Application started");
    logger.write(5, "something failed");
    EXPECT_EQ(recordTexts(contents(logPath())), (QList<QByteArray>{"Application started", "something failed"}));
}

TEST_F(AppLoggerTest, EveryRecordEndsWithOneLineFeed)
{
    AppLogger logger;
    logger.attachLogFile(logPath());
    logger.write(3, "one");
    logger.write(4, "two");
    const QByteArray bytes = contents(logPath());
    // A carriage return would show up if the sink's file were opened in text mode on Windows.
    EXPECT_FALSE(bytes.contains('\r'));
    EXPECT_TRUE(bytes.endsWith("two\n"));
    EXPECT_EQ(bytes.count('\n'), 2);
}

TEST_F(AppLoggerTest, ANewStartRewritesTheFile)
{
    {
        // The inner scope ends the first logger, and so closes its file, before the second one
        // opens the same path.
        AppLogger first;
        first.attachLogFile(logPath());
        first.write(3, "first run");
    }
    AppLogger second;
    second.attachLogFile(logPath());
    second.write(3, "second run");
    EXPECT_EQ(recordTexts(contents(logPath())), (QList<QByteArray>{"second run"}));
}

TEST_F(AppLoggerTest, AFileCutShortBySomeoneElseGoesOnWithoutAHole)
{
    AppLogger logger;
    logger.attachLogFile(logPath());
    logger.write(3, "before the cut");
    QFile other(logPath());
    // This cuts the file to zero bytes behind the logger's open handle. Without append mode the
    // next record would land at the old offset, with zero bytes in front of it.
    ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
    other.close();
    logger.write(3, "after the cut");
    const QByteArray bytes = contents(logPath());
    EXPECT_FALSE(bytes.contains('\0')) << bytes.count('\0') << " zero bytes";
    EXPECT_EQ(recordTexts(bytes), (QList<QByteArray>{"after the cut"}));
}

TEST_F(AppLoggerTest, DetailReachesTheFileOnlyInTheDebugBuild)
{
    AppLogger logger;
    logger.attachLogFile(logPath());
    logger.write(2, "detail");
    logger.write(3, "information");
#ifndef NDEBUG
    const QList<QByteArray> expected{"detail", "information"};
#else
    const QList<QByteArray> expected{"information"};
#endif
    EXPECT_EQ(recordTexts(contents(logPath())), expected);
}

TEST_F(AppLoggerTest, AFileThatCannotBeOpenedLeavesTheOtherSinks)
{
    // Qt warns about writes to a closed file; routed back into the logger from inside the
    // file sink's own write, that warning would lock up the program.
    AppLogger logger;
    // Declared after the logger so that it is destroyed first: the global pointer is put back
    // before the logger it points to goes away.
    GlobalLogger global(&logger);
    qInstallMessageHandler(qtMessageHandler);
    // Opening a file does not create its parent folders, so this open fails.
    logger.attachLogFile(dir.filePath("missing/folder/calcuvia.log"));
    lx::log::Logger::log(4, "still logging");
    qWarning("a Qt warning");
    // A null handler brings back Qt's default one, so later tests do not log through this one.
    qInstallMessageHandler(nullptr);
    EXPECT_FALSE(QFile::exists(dir.filePath("missing/folder/calcuvia.log")));
}

TEST(QtMessageHandler, LogsQtDiagnosticsBySeverity)
{
    struct Case {
        QtMsgType type;
        const char* text;
        int severity;  // 0: not logged
    };
    // The handler is called directly, so the fatal case only logs and does not abort. The last row
    // differs from the dropped message in letter case alone, which shows that the filter is
    // case-sensitive.
    const Case cases[] = {
#ifndef NDEBUG
        {QtDebugMsg, "debug message", 2},
#else
        {QtDebugMsg, "debug message", 0},
#endif
        {QtInfoMsg, "information message", 0},
        {QtWarningMsg, "warning message", 4},
        {QtCriticalMsg, "critical message", 5},
        {QtFatalMsg, "fatal message", 5},
        {QtWarningMsg, "QObject::killTimer: Timers cannot be stopped from another thread", 0},
        {QtCriticalMsg, "Timers cannot be stopped from another thread", 0},
        {QtWarningMsg, "Timers Cannot Be Stopped From Another Thread", 4},
    };
    for (const Case& c : cases) {
        // A fresh capture for each row, so the count below covers that row's call only.
        lx::testing::LogCapture log;
        qtMessageHandler(c.type, QMessageLogContext(), c.text);
        const auto messages = log.messages();
        if (c.severity == 0) {
            EXPECT_TRUE(messages.empty()) << c.text;
        } else {
            ASSERT_EQ(messages.size(), 1u) << c.text;
            EXPECT_EQ(messages[0].first, c.severity) << c.text;
            EXPECT_EQ(messages[0].second, c.text);
        }
    }
}

TEST(QtMessageHandler, ReceivesQtWarningsOnceInstalled)
{
    lx::testing::LogCapture log;
    qInstallMessageHandler(qtMessageHandler);
    qWarning("disk %s is full", "C:");
    qInstallMessageHandler(nullptr);
    ASSERT_EQ(log.messages().size(), 1u);
    // Qt fills in the format before it calls the handler, so the record holds the finished text.
    EXPECT_EQ(log.messages()[0], std::make_pair(4, std::string("disk C: is full")));
}
