#include "datahost/published_folder.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace datahost {

PublishedFolder::PublishedFolder(std::string root) : root_(std::move(root)) {}

bool PublishedFolder::exists() const
{
    std::error_code error;
    return fs::is_directory(root_, error);
}

void PublishedFolder::scanLocked()
{
    if (scanned_) return;
    const syncdir::ManifestOptions options;
    const std::vector<syncdir::ManifestEntry> entries = syncdir::scanFolder(root_, options);
    manifest_ = syncdir::manifestJson(entries, options).toString(true);
    for (const syncdir::ManifestEntry& entry : entries) entries_[entry.path] = entry;
    scanned_ = true;
}

std::string PublishedFolder::manifestText()
{
    std::lock_guard<std::mutex> lock(mutex_);
    scanLocked();
    return manifest_;
}

std::string PublishedFolder::fileFor(const std::string& relativePath)
{
    std::lock_guard<std::mutex> lock(mutex_);
    scanLocked();
    if (entries_.count(relativePath) == 0) return std::string();
    return (fs::path(root_) / fs::path(relativePath)).string();
}

}  // namespace datahost
