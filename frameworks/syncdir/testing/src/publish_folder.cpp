/*
 * Publishes a folder on the test server: scans it, builds its manifest, and serves the files under
 * content/, the optional stream file and the manifest. The manifest is registered last, so what
 * belongs to it is already being served.
 */
#include "syncdir/testing/publish_folder.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace syncdir {

// urlFolder must end with a slash, since names are simply appended: "/a/" gives
// "/a/manifest.json".
Publication publishFolder(TestHttpServer& server, const std::string& urlFolder, const std::string& sourceDir,
                          const std::string& scratchDir, const ManifestOptions& options)
{
    Publication publication;
    publication.entries = scanFolder(sourceDir, options);
    publication.manifest = manifestJson(publication.entries, options);
    publication.manifestPath = urlFolder + "manifest.json";
    publication.manifestUrl = server.url(publication.manifestPath);
    server.serveDirectory(urlFolder + "content/", sourceDir);
    if (!options.stream.empty()) {
        fs::create_directories(scratchDir);
        const fs::path streamFile = fs::path(scratchDir) / options.stream;
        std::ofstream out(streamFile, std::ios::binary | std::ios::trunc);
        writeStream(sourceDir, publication.entries, out);
        // Closing flushes the stream, so the check below also catches a late write error.
        out.close();
        if (!out) throw std::runtime_error("cannot write " + streamFile.string());
        server.serveFile(urlFolder + options.stream, streamFile.string());
    }
    republishManifest(server, publication);
    return publication;
}

void republishManifest(TestHttpServer& server, const Publication& publication)
{
    // Serves the manifest as it now stands in the publication, replacing the one before.
    server.serveContent(publication.manifestPath, publication.manifest.toString(true));
}

}  // namespace syncdir
