#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "syncdir_manifest/manifest_writer.h"

namespace datahost {

// A data folder as the sync client reads it: a per-file manifest of its regular files,
// built on first use and kept for the host's lifetime, and the files it lists.
class PublishedFolder {
public:
    explicit PublishedFolder(std::string root);

    bool exists() const;
    // The manifest text; throws when the folder cannot be scanned.
    std::string manifestText();
    // The file behind a manifest path, or empty when the manifest does not list it.
    std::string fileFor(const std::string& relativePath);

    const std::string& root() const { return root_; }

private:
    void scanLocked();

    std::string root_;
    std::mutex mutex_;
    bool scanned_ = false;
    std::string manifest_;
    std::map<std::string, syncdir::ManifestEntry> entries_;
};

}  // namespace datahost
