// The sync from the data host behind a TLS endpoint: https with certificate verification.
#include <gtest/gtest.h>

#include "datahost/data_host.h"
#include "sync_fixture.h"
#include "http_client/testing/tls_front.h"

namespace fs = std::filesystem;

namespace {

using namespace syncdir;
using namespace syncdir::testing;
using namespace http_client::testing;

// The same host is tried behind four combinations of served certificate and trusted CA, and only
// the matching one may sync. Refusal must come from connect(), before anything is written to the
// target.
TEST(HttpsSync, VerifiesTheHostAgainstTheTrustedCertificates)
{
    TempDir source("https source"), state("https state");
    const std::string big = randomContent(300000, 5);
    writeFile(source / "a.txt", "alpha");
    writeFile(source / "sub/big.bin", big);
    // `otherName` is issued for a host name that the client does not ask for. Its own CA is passed
    // as trusted in that case, so only the name can be the reason for refusal.
    const TemporaryCertificates certificates, otherCa, otherName("DNS:elsewhere.example");

    datahost::DataHostOptions options;
    options.dataRoot = source.path().string();
    options.stateDir = state.path().string();
    datahost::DataHost host(options);
    host.start();

    const struct {
        const char* name;
        // A reference, so the certificates declared above have to outlive the table.
        const TemporaryCertificates& served;
        std::string caFile;  // empty: the system's store
        Verdict verdict;
    } cases[] = {
        {"the system's store", certificates, "", Verdict::kUnknownCa},
        {"another CA", certificates, otherCa.files().caFile, Verdict::kUnknownCa},
        {"a certificate for another name", otherName, otherName.files().caFile, Verdict::kOtherName},
        {"the host's CA", certificates, certificates.files().caFile, Verdict::kTrusted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a front of its own, since the certificate is given at construction. The
        // port may change with it, so the URL is built anew as well.
        TlsFront front(host.port(), c.served.files());
        const std::string manifestUrl = "https://127.0.0.1:" + std::to_string(front.port()) + "/data/manifest.json";
        TempDir target("https target");
        std::unique_ptr<SyncDir> sync = createSyncDir(manifestUrl, fileUriFromPath(target.path().string()), nullptr,
                                                      c.caFile);
        ASSERT_NE(sync, nullptr);
        SyncInfo info = sync->connect();
        if (c.verdict != Verdict::kTrusted) {
            EXPECT_EQ(info.status, -1);
            EXPECT_EQ(info.message.find("network error: the certificate of " + manifestUrl + " is not trusted ("), 0u)
                << info.message;
            // The front notices the failed handshake on its own side of the connection, possibly
            // after connect() has returned, hence a wait and not a plain look at the counter.
            if (c.verdict == Verdict::kUnknownCa) EXPECT_TRUE(front.waitForAFailedHandshake(std::chrono::seconds(20)));
            EXPECT_TRUE(fs::is_empty(target.path()));
            continue;
        }
        ASSERT_EQ(info.status, 0) << info.message;
        ASSERT_EQ(sync->plan().status, 0);
        const SyncResult result = sync->sync();
        ASSERT_EQ(result.status, 0) << result.message;
        EXPECT_EQ(readFile(target / "a.txt"), "alpha");
        EXPECT_EQ(readFile(target / "sub/big.bin"), big);
        EXPECT_EQ(front.failedHandshakes(), 0);
    }
    host.stop();
}

}  // namespace
