#pragma once

#include <string>

namespace http_client {

// An http or https address.
struct Url {
    std::string scheme = "http";  // "http" or "https", in lower case
    std::string host;             // an IPv6 address without its brackets
    unsigned short port = 80;
    std::string path = "/";       // percent-encoded
    std::string query;            // without its "?"; empty when there is none

    // The port a scheme has when the address names none.
    static unsigned short defaultPort(const std::string& scheme);

    // "host" or "host:port" (brackets around an IPv6 address; the scheme's own port left out).
    std::string authority() const;
    // The path with its query: what a request line names.
    std::string target() const;
    // "scheme://authority" followed by the target.
    std::string toString() const;
};

// Parses "http[s]://host[:port][/path][?query][#fragment]" (scheme without case; the fragment
// is dropped). False, with the reason in `error`, for anything else.
bool parseUrl(const std::string& text, Url& url, std::string& error);

// The same scheme, host (without case) and port.
bool sameOrigin(const Url& a, const Url& b);

// "localhost" or a loopback address.
bool isLoopbackHost(const std::string& host);

}  // namespace http_client
