// How the network client reads data host addresses.
#include <gtest/gtest.h>

#include <stdexcept>

#include "webgate/host_client.h"

using webgate::HostClient;

// Checks what a client derives from its address alone; no request is made.
TEST(HostClientAddress, BaseUrlLoopbackAndOrigin)
{
    // sameOrigin must be accepted by the client built from address, and otherOrigin must be
    // rejected.
    struct Case {
        const char* name;
        const char* address;
        const char* baseUrl;
        bool loopback;
        const char* sameOrigin;
        const char* otherOrigin;
    };
    const Case cases[] = {
        {"address and port", "http://127.0.0.1:8080", "http://127.0.0.1:8080/", true,
         "http://127.0.0.1:8080/data/manifest.json", "http://127.0.0.1:8081/data/manifest.json"},
        {"default port", "http://localhost/", "http://localhost/", true, "http://LOCALHOST:80/x", "https://localhost/x"},
        {"path, query and fragment", "HTTP://Example.org/base?x=1#top", "http://Example.org/base/", false,
         "http://example.org/other", "http://example.org:8080/base/"},
        {"IPv6 loopback", "http://[::1]:81/", "http://[::1]:81/", true, "http://[::1]:81/data", "http://127.0.0.1:81/"},
        {"another loopback address", "http://127.8.9.10:5/", "http://127.8.9.10:5/", true, "http://127.8.9.10:5",
         "http://127.8.9.11:5"},
        {"remote address", "http://192.0.2.10:8080/", "http://192.0.2.10:8080/", false, "http://192.0.2.10:8080/m",
         "ftp://192.0.2.10:8080/m"},
        {"a name like loopback", "http://localhost.example.org/", "http://localhost.example.org/", false,
         "http://localhost.example.org/m", "http://localhost/m"},
        {"https, default port", "https://127.0.0.1/", "https://127.0.0.1/", true, "HTTPS://127.0.0.1:443/m",
         "http://127.0.0.1:443/m"},
        {"https, port and path", "HTTPS://Example.org:8443/base", "https://Example.org:8443/base/", false,
         "https://example.org:8443/m", "http://example.org:8443/m"},
        {"https on port 80", "https://192.0.2.10:80/", "https://192.0.2.10:80/", false, "https://192.0.2.10:80/m",
         "http://192.0.2.10/m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostClient client(c.address, webgate::Proxy());
        EXPECT_EQ(client.baseUrl(), c.baseUrl);
        EXPECT_EQ(client.isLoopback(), c.loopback);
        EXPECT_TRUE(client.sameOrigin(c.sameOrigin));
        EXPECT_FALSE(client.sameOrigin(c.otherOrigin));
        // Text that cannot be parsed counts as a foreign origin and does not throw.
        EXPECT_FALSE(client.sameOrigin("not an address"));
    }
}

TEST(HostClientAddress, UnusableAddressesThrow)
{
    // Covers a missing or foreign scheme, a missing host, an unclosed bracket, port 0, a letter in
    // the port, and a space or control character. The constructor itself must throw, so no client
    // with such an address can exist.
    for (const char* address : {"", "127.0.0.1:8080", "ftp://127.0.0.1/", "https://", "http://", "http://:80/",
                                "http://[::1/", "http://host:0/", "https://host:8o/", "http://a b/", "http://host/\x01"})
        EXPECT_THROW(HostClient(address, webgate::Proxy()), std::invalid_argument) << address;
}
