#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "lx/json.h"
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

// Serves `manifest` again at the publication's manifest path (after a test edited it).
// Server: one with url, serveContent, serveFile and serveDirectory (datahost::testing::TestHost).
template <class Server>
void republishManifest(Server& server, const Publication& publication)
{
    server.serveContent(publication.manifestPath, publication.manifest.toString(true));
}

// Publishes `entries` (files below `sourceDir`) in their order, as publishFolder does.
template <class Server>
Publication publishEntries(Server& server, const std::string& urlFolder, const std::string& sourceDir,
                           const std::string& scratchDir, const ManifestOptions& options,
                           std::vector<ManifestEntry> entries)
{
    namespace fs = std::filesystem;
    Publication publication;
    publication.entries = std::move(entries);
    publication.manifest = manifestJson(publication.entries, options);
    publication.manifestPath = urlFolder + "manifest.json";
    publication.manifestUrl = server.url(publication.manifestPath);
    server.serveDirectory(urlFolder + "content/", sourceDir);
    if (!options.stream.empty()) {
        fs::create_directories(scratchDir);
        const fs::path streamFile = fs::path(scratchDir) / options.stream;
        std::ofstream out(streamFile, std::ios::binary | std::ios::trunc);
        writeStream(sourceDir, publication.entries, out);
        out.close();
        if (!out) throw std::runtime_error("cannot write " + streamFile.string());
        server.serveFile(urlFolder + options.stream, streamFile.string());
    }
    republishManifest(server, publication);
    return publication;
}

template <class Server>
Publication publishFolder(Server& server, const std::string& urlFolder, const std::string& sourceDir,
                          const std::string& scratchDir, const ManifestOptions& options)
{
    return publishEntries(server, urlFolder, sourceDir, scratchDir, options, scanFolder(sourceDir, options));
}

}  // namespace syncdir
