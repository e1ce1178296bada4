#pragma once

#include <string>
#include <utility>

#include "webgate/export.h"

namespace webgate {

// A user name and a password, handed over for one call and not kept.
struct WEBGATE_API Credentials {
    Credentials() = default;
    Credentials(std::string userName, std::string password)
        : userName(std::move(userName)), password(std::move(password)) {}

    std::string userName;
    std::string password;
};

// An HTTP proxy for the connection to the data host; an empty host means none.
struct WEBGATE_API Proxy {
    std::string host;
    unsigned short port = 0;
};

// Which certificates an https data host is checked against; verification is always on.
struct WEBGATE_API Tls {
    std::string caFile;  // a PEM file of trusted certificates; empty: the system's store
};

}  // namespace webgate
