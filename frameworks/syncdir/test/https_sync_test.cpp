// The sync from the data host behind a TLS endpoint: https with certificate verification.
#include <gtest/gtest.h>

#include "datahost/data_host.h"
#include "sync_fixture.h"
#include "syncdir/testing/tls_front.h"

namespace fs = std::filesystem;

namespace {

using namespace syncdir;
using namespace syncdir::testing;

TEST(HttpsSync, VerifiesTheHostAgainstTheTrustedCertificates)
{
    TempDir source("https source"), state("https state"), keys("https keys"), other("https other CA");
    const std::string big = randomContent(300000, 5);
    writeFile(source / "a.txt", "alpha");
    writeFile(source / "sub/big.bin", big);
    const TestCertificates certificates = makeTestCertificates(keys.path().string());
    const TestCertificates otherCa = makeTestCertificates(other.path().string());

    datahost::DataHostOptions options;
    options.dataRoot = source.path().string();
    options.stateDir = state.path().string();
    datahost::DataHost host(options);
    host.start();
    TlsFront front(host.port(), certificates);
    const std::string manifestUrl = "https://127.0.0.1:" + std::to_string(front.port()) + "/data/manifest.json";

    const struct {
        const char* name;
        std::string caFile;  // empty: the system's store
        bool trusted;
    } cases[] = {
        {"the system's store", "", false},
        {"another CA", otherCa.caFile, false},
        {"the host's CA", certificates.caFile, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir target("https target");
        std::unique_ptr<SyncDir> created = createSyncDir(manifestUrl, fileUriFromPath(target.path().string()));
        ASSERT_NE(created, nullptr);
        auto& sync = static_cast<SyncDirHttp&>(*created);
        sync.setCaFile(c.caFile);
        const int refusedBefore = front.failedHandshakes();
        SyncInfo info = sync.connect();
        if (!c.trusted) {
            EXPECT_EQ(info.status, -1);
            EXPECT_EQ(info.message.find("network error: the certificate of " + manifestUrl + " is not trusted ("), 0u)
                << info.message;
            EXPECT_TRUE(front.waitForFailedHandshakes(refusedBefore, std::chrono::seconds(20)));
            EXPECT_TRUE(fs::is_empty(target.path()));
            continue;
        }
        ASSERT_EQ(info.status, 0) << info.message;
        ASSERT_EQ(sync.plan().status, 0);
        const SyncResult result = sync.sync();
        ASSERT_EQ(result.status, 0) << result.message;
        EXPECT_EQ(readFile(target / "a.txt"), "alpha");
        EXPECT_EQ(readFile(target / "sub/big.bin"), big);
        EXPECT_EQ(front.failedHandshakes(), refusedBefore);
    }
    host.stop();
}

}  // namespace
