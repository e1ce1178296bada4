#pragma once

#include <string>
#include <vector>

#include "lx/json.h"
#include "syncdir/testing/test_http_server.h"
#include "syncdir_manifest/manifest_writer.h"

namespace syncdir {

// A folder as the server publishes it below `urlFolder` ("/data/"): "<urlFolder>manifest.json",
// the files under "<urlFolder>content/", and, when options.stream is set, the stream file
// "<urlFolder><options.stream>" (written into `scratchDir`).
struct Publication {
    std::vector<ManifestEntry> entries;
    lx::JsonValue manifest;
    std::string manifestPath;  // URL path of the manifest
    std::string manifestUrl;
};

Publication publishFolder(TestHttpServer& server, const std::string& urlFolder, const std::string& sourceDir,
                          const std::string& scratchDir, const ManifestOptions& options);

// Serves `manifest` again at the publication's manifest path (after a test edited it).
void republishManifest(TestHttpServer& server, const Publication& publication);

}  // namespace syncdir
