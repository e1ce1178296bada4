// libwebgate is a client only: no data host, no sync code, no compression or crypto libraries.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

std::string output(const std::string& command)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return "cannot run " + command;
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    const int status = pclose(pipe);
    return status == 0 ? text : "failed: " + command + "\n" + text;
}

}  // namespace

TEST(WebgateLibrary, ExportsNoServerOrSyncCode)
{
    const std::string symbols = output(std::string("nm -D --defined-only -C '") + WEBGATE_LIBRARY + "'");
    ASSERT_EQ(symbols.rfind("failed:", 0), std::string::npos) << symbols;
    EXPECT_NE(symbols.find("webgate::Services::initialize"), std::string::npos) << symbols;
    for (const char* part : {"datahost", "DataHost", "syncdir", "Poco", "AccountStore", "PasswordHash", "gzip",
                             "inflate", "PKCS5", "EVP_"})
        EXPECT_EQ(symbols.find(part), std::string::npos) << part << " in\n" << symbols;
}

TEST(WebgateLibrary, NeedsNoCompressionCryptoOrPoco)
{
    const std::string libraries = output(std::string("ldd '") + WEBGATE_LIBRARY + "'");
    ASSERT_EQ(libraries.rfind("failed:", 0), std::string::npos) << libraries;
    EXPECT_NE(libraries.find("liblxrtl_core"), std::string::npos) << libraries;
    for (const char* library : {"libz.", "libcrypto", "libssl", "libPoco"})
        EXPECT_EQ(libraries.find(library), std::string::npos) << library << " in\n" << libraries;
}
