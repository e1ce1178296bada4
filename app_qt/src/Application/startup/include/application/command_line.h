#pragma once

#include <QString>
#include <QStringList>

namespace bsvc {
class BenchmarkService;
}  // namespace bsvc

// The arguments without those beginning (case-sensitively) with "-NS", "YES" or "NO".
QStringList filterArguments(const QStringList& arguments);

// The installation folder: the program's folder, its parent when it ends in "/bin", its
// "../Resources" when it ends in "MacOS"; replaced by the cleaned basepath option when that
// is given (non-null).
QString baseFolder(const QString& programFolder, const QString& basepathOption);

// The installation folder of this run: baseFolder of the program's folder and the command
// line's basepath option. Needs the QCoreApplication.
QString installationFolder(int argc, char** argv);

// The writable data folder and the cache folder of the user, with "/" separators.
QString writableDataFolder();
QString cacheFolder();

// Parses the command line ("b"/"basepath" <Base path>, "w"/"window"; errors are ignored)
// and pushes the configuration values into the service in their fixed order.
void configureFromCommandLine(int argc, char** argv, bsvc::BenchmarkService* service);
