/*
 * Splits http and https addresses into scheme, host, port, path and query, writes them back as
 * text, and compares them. parseUrl assigns the caller's Url only after its last check, so a
 * refused address leaves that object as it was. It stores the scheme in lower case, the host
 * without IPv6 brackets and the port as a number even when the text had none; the writing and
 * comparing functions rely on that form.
 */
#include "http_client/url.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>

#include "ascii_text.h"

namespace http_client {

namespace {

bool allDigits(const std::string& text)
{
    // all_of is true for an empty range, hence the separate test. The unsigned char parameter
    // keeps bytes above 127 from reaching isdigit as negative values, which would be undefined.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool hasControlOrSpace(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](unsigned char c) { return c <= ' ' || c == 127; });
}

}  // namespace

unsigned short Url::defaultPort(const std::string& scheme)
{
    return scheme == "https" ? 443 : 80;
}

std::string Url::authority() const
{
    // Only a bracketed host can hold a colon after parseUrl, so a colon means an IPv6 address:
    // "::1" with port 81 is written "[::1]:81".
    std::string text = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (port != defaultPort(scheme)) text += ":" + std::to_string(port);
    return text;
}

std::string Url::target() const
{
    return query.empty() ? path : path + "?" + query;
}

std::string Url::toString() const
{
    return scheme + "://" + authority() + target();
}

bool parseUrl(const std::string& text, Url& url, std::string& error)
{
    const std::size_t mark = text.find("://");
    // Without "://" the scheme stays empty and is refused just below, so mark + 3 is a valid
    // position afterwards.
    const std::string scheme = mark == std::string::npos ? std::string() : lower(text.substr(0, mark));
    if (scheme != "http" && scheme != "https") {
        error = "not an http or https address";
        return false;
    }
    std::string rest = text.substr(mark + 3);
    rest = rest.substr(0, rest.find('#'));
    const std::size_t question = rest.find('?');
    const std::string query = question == std::string::npos ? std::string() : rest.substr(question + 1);
    rest = rest.substr(0, question);
    const std::size_t slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    const std::string path = slash == std::string::npos ? "/" : rest.substr(slash);
    std::string host = authority, port;
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        const std::string after = close == std::string::npos ? std::string() : authority.substr(close + 1);
        if (close == std::string::npos || (!after.empty() && after.front() != ':')) {
            error = "bad IPv6 address";
            return false;
        }
        host = authority.substr(1, close - 1);
        if (!after.empty()) port = after.substr(1);
    } else if (const std::size_t colon = authority.find(':'); colon != std::string::npos) {
        // The first colon ends the host, so "h:80:1" leaves "80:1" as the port, which the digit
        // check refuses.
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    // Refusing "@" keeps user information from being taken for part of a host name.
    const auto unusable = [](unsigned char c) { return c <= ' ' || c == 127 || c == '@' || c == '\\'; };
    if (host.empty() || std::any_of(host.begin(), host.end(), unusable)) {
        error = "no usable host name";
        return false;
    }
    if (!port.empty() && (!allDigits(port) || port.size() > 5 || std::stoul(port) == 0 || std::stoul(port) > 65535)) {
        error = "bad port " + port;
        return false;
    }
    if (hasControlOrSpace(path) || hasControlOrSpace(query)) {
        error = "the path is not percent-encoded";
        return false;
    }
    url.scheme = scheme;
    url.host = host;
    url.port = port.empty() ? Url::defaultPort(scheme) : static_cast<unsigned short>(std::stoul(port));
    url.path = path;
    url.query = query;
    return true;
}

bool sameOrigin(const Url& a, const Url& b)
{
    return a.scheme == b.scheme && lower(a.host) == lower(b.host) && a.port == b.port;
}

bool isLoopbackHost(const std::string& host)
{
    if (lower(host) == "localhost") return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    return false;
}

}  // namespace http_client
