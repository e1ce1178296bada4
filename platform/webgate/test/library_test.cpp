// libwebgate is a client only: no data host, no sync code, no compression or crypto libraries
// of its own (libcurl, its HTTP client, brings what https needs).
#include <gtest/gtest.h>

#include <string>

#include "lx/testing/command_output.h"
#include "lx/testing/dynamic_symbols.h"

namespace {

std::string output(const std::string& command)
{
    const lx::testing::CommandOutput run = lx::testing::runCommand(command + " 2>&1");
    return run.ok ? run.text : "failed: " + command + "\n" + run.text;
}

}  // namespace

TEST(WebgateLibrary, ExportsNoServerOrSyncCode)
{
    const lx::testing::DynamicSymbols table = lx::testing::readDynamicSymbols(WEBGATE_LIBRARY, true);
    ASSERT_TRUE(table.ok) << table.output;
    const std::string& symbols = table.output;
    EXPECT_NE(symbols.find("webgate::Services::initialize"), std::string::npos) << symbols;
    for (const char* part : {"datahost", "DataHost", "syncdir", "Poco", "AccountStore", "PasswordHash", "gzip",
                             "inflate", "PKCS5", "EVP_"})
        EXPECT_EQ(symbols.find(part), std::string::npos) << part << " in\n" << symbols;
}

TEST(WebgateLibrary, NeedsNoCompressionCryptoOrPoco)
{
    // The libraries it names itself; libcurl's own needs are libcurl's.
    const std::string libraries = output(std::string("readelf -d '") + WEBGATE_LIBRARY + "' | grep NEEDED");
    ASSERT_EQ(libraries.rfind("failed:", 0), std::string::npos) << libraries;
    EXPECT_NE(libraries.find("liblxrtl_core"), std::string::npos) << libraries;
    EXPECT_NE(libraries.find("libcurl"), std::string::npos) << libraries;
    for (const char* library : {"libz.", "libcrypto", "libssl", "libPoco"})
        EXPECT_EQ(libraries.find(library), std::string::npos) << library << " in\n" << libraries;
}
