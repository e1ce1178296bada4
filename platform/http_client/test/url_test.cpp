// How the HTTP client reads addresses.
#include <gtest/gtest.h>

#include "http_client/url.h"

using http_client::Url;

TEST(Url, ParsesHttpAndHttpsAddresses)
{
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        unsigned short port;
        const char* target;
        const char* written;  // toString()
    };
    // The rows with port 443 under http and port 80 under https show that a port is left out only
    // when it is the default of its own scheme. The host keeps its capitals while the scheme loses
    // them, and the fragment is dropped.
    const Case cases[] = {
        {"http://example.org", "http", "example.org", 80, "/", "http://example.org/"},
        {"HTTPS://Example.org/a/b.json", "https", "Example.org", 443, "/a/b.json", "https://Example.org/a/b.json"},
        {"https://h:8443/m?x=1&y#top", "https", "h", 8443, "/m?x=1&y", "https://h:8443/m?x=1&y"},
        {"http://h:443/", "http", "h", 443, "/", "http://h:443/"},
        {"https://h:80/", "https", "h", 80, "/", "https://h:80/"},
        {"http://[::1]:81/d%20e", "http", "::1", 81, "/d%20e", "http://[::1]:81/d%20e"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Url url;
        std::string error;
        // A failed ASSERT leaves the whole test, as the fields of a refused address would say
        // nothing.
        ASSERT_TRUE(http_client::parseUrl(c.text, url, error)) << error;
        EXPECT_EQ(url.scheme, c.scheme);
        EXPECT_EQ(url.host, c.host);
        EXPECT_EQ(url.port, c.port);
        EXPECT_EQ(url.target(), c.target);
        EXPECT_EQ(url.toString(), c.written);
    }
}

TEST(Url, RefusesWhatNamesNoHttpHost)
{
    for (const char* text : {"", "ftp://h/", "h:80/", "file:///tmp/x", "https://", "http://:80/", "http://[::1/",
                             "https://h:0/", "https://h:65536/", "http://h:8o/", "http://a b/", "http://u@h/",
                             "http://h/\x01", "http://h/?a b"}) {
        Url url;
        std::string error;
        EXPECT_FALSE(http_client::parseUrl(text, url, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(Url, OriginsDifferInSchemeHostOrPort)
{
    // The lambda returns a Url, so it uses EXPECT_TRUE: the ASSERT macros need a function that
    // returns void.
    const auto parsed = [](const char* text) {
        Url url;
        std::string error;
        EXPECT_TRUE(http_client::parseUrl(text, url, error)) << text;
        return url;
    };
    // sameOrigin needs no namespace here because its Url arguments lead the compiler to
    // http_client.
    EXPECT_TRUE(sameOrigin(parsed("http://H:80/a"), parsed("http://h/b")));
    EXPECT_TRUE(sameOrigin(parsed("https://h/a"), parsed("https://h:443/b")));
    // Both ports are 443, so only the scheme tells these two apart.
    EXPECT_FALSE(sameOrigin(parsed("http://h:443/"), parsed("https://h/")));
    EXPECT_FALSE(sameOrigin(parsed("http://h/"), parsed("http://h:81/")));
    EXPECT_FALSE(sameOrigin(parsed("http://h/"), parsed("http://g/")));
}
