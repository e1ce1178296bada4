// An image-format plug-in for tests of the staged program. Qt asks it first about every PNG
// image the program reads (it claims the "png" key, then declines, so Qt's own reader goes
// on). At the first question it writes the paths of every built-in resource the process
// has, one a line (folders end in "/"), to the file named by CALCUVIA_RESOURCE_PROBE_OUTPUT
// and ends the process with status 0.

#include <QDirIterator>
#include <QFile>
#include <QImageIOPlugin>
#include <QSaveFile>

#include <cstdio>
#include <cstdlib>

class ResourceProbe : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "resource_probe.json")

public:
    Capabilities capabilities(QIODevice*, const QByteArray&) const override
    {
        const bool written = writeListing();
        std::fflush(nullptr);
        std::_Exit(written ? EXIT_SUCCESS : EXIT_FAILURE);
    }
    QImageIOHandler* create(QIODevice*, const QByteArray&) const override { return nullptr; }

private:
    static bool writeListing()
    {
        QSaveFile file(QFile::decodeName(qgetenv("CALCUVIA_RESOURCE_PROBE_OUTPUT")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
        for (QDirIterator it(":/", QDir::AllEntries | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            const QString path = it.next();
            file.write((path + (it.fileInfo().isDir() ? "/\n" : "\n")).toUtf8());
        }
        return file.commit();
    }
};

#include "resource_probe.moc"
