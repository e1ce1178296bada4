#pragma once

#include <memory>
#include <string>

#include <QString>

namespace datahost {
class DataHost;
}

// The data host of the program's network services: the one CALCUVIA_SERVER names
// ("http://host:port/" or "https://host[:port]/"), else one started here on 127.0.0.1 (an
// ephemeral port) that serves <installation folder>/data (CALCUVIA_DATAHOST_ROOT overrides the
// folder) and keeps its accounts and test notices in <data folder>/datahost. The constructor
// points webgate::Services at it, an https host checked against the certificates in the PEM
// file CALCUVIA_CA_FILE names (unset: the system's store), which the sync then uses too; the
// destructor lets the services go and stops the embedded host, so the object must outlive the
// benchmark service.
class ProgramDataHost {
public:
    ProgramDataHost(const QString& installationFolder, const QString& dataFolder);
    ~ProgramDataHost();
    ProgramDataHost(const ProgramDataHost&) = delete;
    ProgramDataHost& operator=(const ProgramDataHost&) = delete;

    // The data host's address; empty when the embedded host could not start (logged; the
    // service's start then reports the network error).
    const std::string& url() const { return url_; }
    // True when this object runs the data host.
    bool embedded() const { return embedded_ != nullptr; }

private:
    std::unique_ptr<datahost::DataHost> embedded_;
    std::string url_;
};
