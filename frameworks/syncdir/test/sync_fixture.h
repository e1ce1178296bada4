/*
 * Gives the sync tests a complete round trip in one process: a source folder, a server that
 * publishes it, and a target to sync into. A test writes files into `source`, calls publish(),
 * takes a client from makeSync() and drives it with runSync() or step by step. To change what the
 * server offers, it edits the manifest held in `publication` and calls republish().
 */
#pragma once

#include <gtest/gtest.h>

#include <Poco/MD5Engine.h>

#include <memory>
#include <random>
#include <string>

#include "datahost/testing/test_host.h"
#include "syncdir/syncdir_http.h"
#include "syncdir/testing/publish_folder.h"
#include "temp_dir.h"

namespace syncdir {
namespace testing {

// The same seed gives the same bytes on each run, so expected contents and digests can be
// reproduced.
inline std::string randomContent(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

inline std::string md5Of(const std::string& content)
{
    Poco::MD5Engine engine;
    engine.update(content.data(), static_cast<unsigned>(content.size()));
    return Poco::DigestEngine::digestToHex(engine.digest());
}

using datahost::testing::RecordedRequest;
using datahost::testing::ResponseFault;

// A source folder published by an in-process data host and an empty target folder whose path
// has a space and a "#".
class SyncFixture : public ::testing::Test {
protected:
    void publish(const ManifestOptions& options = ManifestOptions())
    {
        publication = publishFolder(server, "/data/", source.path().string(), scratch.path().string(), options);
    }
    // An empty URL stands for the published manifest, so publish() has to come first in that case.
    // A failing init() is recorded as a test failure, but the object is still returned.
    std::unique_ptr<SyncDirHttp> makeSync(const std::string& manifestUrl = std::string())
    {
        auto sync = std::make_unique<SyncDirHttp>();
        EXPECT_TRUE(sync->init(manifestUrl.empty() ? publication.manifestUrl : manifestUrl,
                               fileUriFromPath(target.path().string())));
        return sync;
    }
    // connect, plan and sync; stops at the first status other than 0.
    SyncResult runSync(SyncDir& sync)
    {
        SyncInfo info = sync.connect();
        if (info.status != 0) return info;
        info = sync.plan();
        if (info.status != 0) return info;
        return sync.sync();
    }
    // Edits one manifest item (by path) and serves the manifest again.
    lx::JsonValue& manifestItem(const std::string& path)
    {
        lx::JsonValue& required = publication.manifest["files"]["required"];
        for (std::size_t i = 0; i < required.size(); ++i)
            if (required[i]["path"].str() == path) return required[i];
        ADD_FAILURE() << "no manifest item " << path;
        return required[0];
    }
    void republish() { republishManifest(server, publication); }
    std::vector<RecordedRequest> requestsFor(const std::string& urlPath) const
    {
        std::vector<RecordedRequest> out;
        for (const auto& r : server.requests())
            if (r.path == urlPath) out.push_back(r);
        return out;
    }

    datahost::testing::TestHost server;
    TempDir source{"syncdir source"};
    TempDir scratch{"syncdir scratch"};
    TempDir target{"sync target #1"};
    Publication publication;
};

}  // namespace testing
}  // namespace syncdir
