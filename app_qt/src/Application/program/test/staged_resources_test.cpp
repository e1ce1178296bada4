// The staged program, as it starts, carries every built-in resource of the GUI. It runs with
// the resource probe (resource_probe/, an image-format plug-in found through QT_PLUGIN_PATH),
// which lists the resources of the running process at the program's first PNG image and ends
// it. The listing must hold every file of the GUI's .qrc files and every resource path the
// GUI's sources and forms write.

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <string>
#include <vector>

namespace {

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
    return QString::fromUtf8(file.readAll());
}

// ":/<prefix>/<alias or file>" of every file of a .qrc file.
QStringList qrcEntries(const QString& qrcPath)
{
    QFile file(qrcPath);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << qrcPath.toStdString();
        return {};
    }
    QStringList entries;
    QString prefix;
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement) continue;
        if (xml.name() == QLatin1String("qresource")) {
            prefix = xml.attributes().value("prefix").toString();
        } else if (xml.name() == QLatin1String("file")) {
            const QString alias = xml.attributes().value("alias").toString();
            const QString name = xml.readElementText();
            entries << QDir::cleanPath(":/" + prefix + "/" + (alias.isEmpty() ? name : alias));
        }
    }
    EXPECT_FALSE(xml.hasError()) << qrcPath.toStdString() << ": " << xml.errorString().toStdString();
    return entries;
}

struct SourceName {
    QString file;
    QString path;  // as written; "<word>" stands for any part of one name
};

// The resource paths written in the GUI's sources and forms, but its tests'.
std::vector<SourceName> sourceNames(const QString& root)
{
    static const QRegularExpression literal(R"([("](:/[^"()\s]+))");
    std::vector<SourceName> names;
    QDirIterator it(root, {"*.cpp", "*.h", "*.ui"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file.contains("/test/")) continue;
        for (auto match = literal.globalMatch(readText(file)); match.hasNext();)
            names.push_back({file.mid(root.size() + 1), match.next().captured(1)});
    }
    return names;
}

bool listed(const QSet<QString>& listing, const QString& written)
{
    QString pattern = QRegularExpression::escape(written);
    pattern.replace(QRegularExpression(R"(\\<\w+\\>)"), "[^/]+");
    const QRegularExpression path(QRegularExpression::anchoredPattern(pattern));
    for (const QString& entry : listing)
        if (path.match(entry).hasMatch()) return true;
    return false;
}

}  // namespace

TEST(StagedProgram, CarriesEveryResourceTheGuiNames)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString listingPath = home.filePath("resources.txt");

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_PLUGIN_PATH", CALCUVIA_PROBE_PLUGINS);
    environment.insert("CALCUVIA_RESOURCE_PROBE_OUTPUT", listingPath);
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_DATA_HOME", home.filePath("data"));
    environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
    environment.remove("CALCUVIA_SERVER");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(CALCUVIA_EXECUTABLE, QStringList());
    ASSERT_TRUE(program.waitForStarted()) << program.errorString().toStdString();
    const bool finished = program.waitForFinished(120000);
    if (!finished) {
        program.kill();
        program.waitForFinished();
    }
    const std::string output = program.readAll().toStdString();
    ASSERT_TRUE(finished) << "the program read no PNG image\n" << output;
    ASSERT_EQ(program.exitStatus(), QProcess::NormalExit) << output;
    ASSERT_EQ(program.exitCode(), 0) << output;

    const QStringList lines = readText(listingPath).split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty()) << output;
    QSet<QString> listing;
    for (const QString& line : lines) listing.insert(line.endsWith('/') ? line.chopped(1) : line);

    const QStringList qrcFiles = readText(CALCUVIA_GUI_RESOURCE_LIST).split('\n', Qt::SkipEmptyParts);
    EXPECT_GE(qrcFiles.size(), 4);
    for (const QString& qrc : qrcFiles) {
        const QStringList entries = qrcEntries(qrc);
        EXPECT_FALSE(entries.isEmpty()) << qrc.toStdString();
        for (const QString& entry : entries)
            EXPECT_TRUE(listing.contains(entry)) << entry.toStdString() << " of " << qrc.toStdString();
    }

    const std::vector<SourceName> names = sourceNames(CALCUVIA_GUI_SOURCES);
    EXPECT_GE(names.size(), 10u);
    for (const SourceName& name : names)
        EXPECT_TRUE(listed(listing, name.path)) << name.path.toStdString() << " in " << name.file.toStdString();
}
