#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "item_path.h"
#include "syncdir/syncdir_http.h"

namespace fs = std::filesystem;

namespace syncdir {

void SyncDirHttp::removeStaleFiles()
{
    if (detail::isProtectedFolder(targetDir))
        throw std::runtime_error("refusing to clean up " + targetDir.string());
    std::vector<std::string> keep;
    for (const SyncItem& item : items)
        if (isSelected(item.properties, item.localPath, true)) keep.push_back(item.localPath.string());

    std::vector<std::string> present;
    if (!fs::exists(targetDir)) return;
    // Symbolic links are neither descended into nor deleted: only regular files count.
    for (fs::recursive_directory_iterator it(targetDir), end; it != end; ++it)
        if (it->symlink_status().type() == fs::file_type::regular) present.push_back(it->path().string());

    std::sort(keep.begin(), keep.end());
    std::sort(present.begin(), present.end());
    for (const std::string& file : present)
        if (!std::binary_search(keep.begin(), keep.end(), file)) fs::remove(file);
}

}  // namespace syncdir
