/*
 * Creates the sync implementation for a source address and returns it set up, or null when the
 * scheme is not http or https or init refuses an address; a helper builds file URIs from folder
 * paths.
 */
#include "syncdir/sync_dir.h"

#include <Poco/URI.h>

#include "syncdir/syncdir_http.h"

namespace syncdir {

SyncDir::~SyncDir() = default;

std::unique_ptr<SyncDir> createSyncDir(const std::string& source, const std::string& target,
                                       std::shared_ptr<const LocalChecksums> checksumsAhead,
                                       const std::string& caFile)
{
    Poco::URI uri(source);
    if (uri.getScheme() != "http" && uri.getScheme() != "https") return nullptr;
    auto dir = std::make_unique<SyncDirHttp>();
    if (!dir->init(source, target)) return nullptr;
    dir->useChecksumsAhead(std::move(checksumsAhead));
    dir->setCaFile(caFile);
    return dir;
}

std::string fileUriFromPath(const std::string& directory)
{
    std::string path = directory;
    if (path.empty() || path.back() != '/') path += '/';
    std::string encoded;
    // "%" is encoded as well, so "a%20b" becomes "a%2520b" and decodes back to itself.
    Poco::URI::encode(path, "?#%;", encoded);
    return "file://" + encoded;
}

}  // namespace syncdir
