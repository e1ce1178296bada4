/*
 * Decides which server webgate::Services talks to: the one named by CALCUVIA_SERVER, or else a
 * data host run inside this process. The constructor settles the url before it initializes the
 * services, and the destructor shuts the services down before it stops the host they use.
 */
#include "application/program_data_host.h"

#include <QDir>

#include <exception>

#include "datahost/data_host.h"
#include "lx/log.h"
#include "webgate/services.h"

ProgramDataHost::ProgramDataHost(const QString& installationFolder, const QString& dataFolder)
{
    url_ = qEnvironmentVariable("CALCUVIA_SERVER").toStdString();
    if (url_.empty()) {
        datahost::DataHostOptions options;
        const QString root = qEnvironmentVariable("CALCUVIA_DATAHOST_ROOT");
        options.dataRoot = QDir::cleanPath(root.isEmpty() ? installationFolder + "/data" : root).toStdString();
        options.stateDir = (dataFolder + "/datahost").toStdString();
        try {
            auto host = std::make_unique<datahost::DataHost>(options);
            host->start();
            url_ = host->url();
            // Reached only after start() has returned. If creating or starting the host throws,
            // embedded_ stays empty and the services get an empty url_.
            embedded_ = std::move(host);
        } catch (const std::exception& e) {
            lx::log::logf(lx::log::kError, "The embedded data host cannot start: %s", e.what());
        }
    }
    const std::string folder = dataFolder.toStdString();
    const webgate::Tls tls{qEnvironmentVariable("CALCUVIA_CA_FILE").toStdString()};
    webgate::Services::instance().initialize(url_, folder, folder, webgate::Proxy(), tls);
}

ProgramDataHost::~ProgramDataHost()
{
    webgate::Services::instance().shutdown();
    if (embedded_) embedded_->stop();
}
