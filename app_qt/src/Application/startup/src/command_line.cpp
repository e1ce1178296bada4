/*
 * Works out the program's folders and pushes them, with the identity constants, into the service.
 * The arguments pass through filterArguments and then the parser, and only the basepath option
 * changes the outcome: it replaces the folder derived from the program's location. The data and
 * cache folders come from QStandardPaths, so the identity must be set first.
 */
#include "application/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QStandardPaths>

#include "application/application_identity.h"
#include "service_interface/benchmark_service.h"

namespace {

void push(bsvc::BenchmarkService* service, bsvc::ConfigIndex index, const QString& value)
{
    service->setConfig(index, value.toUtf8().constData());
}

// The value of the basepath option; null when it is not given. Errors are ignored.
QString basepathOption(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    const QCommandLineOption basepath(QStringList{"b", "basepath"}, "Installation folder", "Base path");
    const QCommandLineOption window(QStringList{"w", "window"}, "Accepted; tests always run full screen");
    parser.addOption(basepath);
    parser.addOption(window);
    // parse() reports a bad option by its return value, where process() would end the program.
    parser.parse(filterArguments(arguments));
    return parser.isSet(basepath) ? parser.value(basepath) : QString();
}

}  // namespace

QStringList filterArguments(const QStringList& arguments)
{
    QStringList kept;
    for (const QString& argument : arguments) {
        // Only the beginning is compared: "-NSQuit YES -b /opt/x" keeps "-b /opt/x".
        if (argument.startsWith("-NS") || argument.startsWith("YES") || argument.startsWith("NO")) continue;
        kept << argument;
    }
    return kept;
}

QString baseFolder(const QString& programFolder, const QString& basepathOption)
{
    if (!basepathOption.isNull()) return QDir::cleanPath(basepathOption);
    QString base = programFolder;
    // The ".." stays in the text, as only the option's value is cleaned: "/opt/app/bin" gives
    // "/opt/app/bin/..", and the configuration path becomes "/opt/app/bin/../config".
    if (base.endsWith("/bin"))
        base += "/..";
    else if (base.endsWith("MacOS"))
        base += "/../Resources";
    return base;
}

QString writableDataFolder()
{
    return QDir::fromNativeSeparators(QStandardPaths::writableLocation(QStandardPaths::DataLocation));
}

QString cacheFolder() { return QStandardPaths::writableLocation(QStandardPaths::CacheLocation); }

QString installationFolder(int argc, char** argv)
{
    return baseFolder(QCoreApplication::applicationDirPath(), basepathOption(argc, argv));
}

void configureFromCommandLine(int argc, char** argv, bsvc::BenchmarkService* service)
{
    push(service, bsvc::ConfigIndex::AppId, identity::kProductId);
    push(service, bsvc::ConfigIndex::Version, identity::kApplicationVersion);
    push(service, bsvc::ConfigIndex::BundleId, identity::kBundleId);
    push(service, bsvc::ConfigIndex::Locale, QLocale::system().name());
    push(service, bsvc::ConfigIndex::Platform, identity::kPlatform);
    push(service, bsvc::ConfigIndex::StoreId, identity::kStoreId);

    const QString base = installationFolder(argc, argv);
    const QString cache = cacheFolder();
    // runProgram reads this value back from the service to place the log file, so it must be set
    // before the log is attached.
    push(service, bsvc::ConfigIndex::AppDataPath, writableDataFolder());
    // runProgram loads dictionaries from "synchronized/localization" under the same cache folder;
    // a new folder name has to change in both places.
    push(service, bsvc::ConfigIndex::SyncPath, QDir::fromNativeSeparators(cache + "/synchronized"));
    push(service, bsvc::ConfigIndex::DataPath, QDir::fromNativeSeparators(cache + "/synchronized/data"));
    push(service, bsvc::ConfigIndex::Windowed, "false");
    push(service, bsvc::ConfigIndex::ConfigPath, base + "/config");
    push(service, bsvc::ConfigIndex::PluginPath, base + "/plugins");
    // ":" is the root of Qt's built-in resources, so these images do not depend on the
    // installation folder.
    push(service, bsvc::ConfigIndex::AssetImagePath, ":");
    push(service, bsvc::ConfigIndex::TestImagePath, base + "/images");
}
