#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "item_path.h"
#include "lx/log.h"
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
    // Temporary files count as stale: no item takes their names, and this sync renamed or removed
    // its own, so what is there was left by a sync that failed, was cancelled or crashed.
    // Symbolic links are neither descended into nor deleted: only regular files count. Folders
    // deeper than a manifest path may reach are left unread, and entries that cannot be examined
    // (a path past the system's limit) are passed over: what a hostile manifest left behind
    // cannot stop later syncs.
    std::error_code ec;
    fs::recursive_directory_iterator it(targetDir, fs::directory_options::skip_permission_denied, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        const fs::file_type type = it->symlink_status(entryError).type();
        if (entryError) {
            lx::log::logf(lx::log::kWarning, "cleanup passes over %s: %s",
                          detail::abbreviated(it->path().string(), detail::kShownPathBytes), entryError.message());
            it.disable_recursion_pending();
        } else if (type == fs::file_type::regular) {
            present.push_back(it->path().string());
        } else if (type == fs::file_type::directory &&
                   static_cast<std::size_t>(it.depth()) + 2 > detail::kMaxPathDepth) {
            it.disable_recursion_pending();  // holds nothing a manifest may list
        }
    }
    if (ec) lx::log::logf(lx::log::kWarning, "cleanup stopped in %s: %s", targetDir.string(), ec.message());

    std::sort(keep.begin(), keep.end());
    std::sort(present.begin(), present.end());
    for (const std::string& file : present)
        if (!std::binary_search(keep.begin(), keep.end(), file)) fs::remove(file);
}

}  // namespace syncdir
