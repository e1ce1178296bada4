#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>

namespace qb {
namespace testing {

// Every file below a folder with its content and time of last write: two snapshots are equal
// when nothing below the folder was written in between.
using FolderSnapshot = std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>>;

inline FolderSnapshot snapshotFolder(const std::string& folder)
{
    FolderSnapshot files;
    for (const std::filesystem::directory_entry& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            files[e.path().string()] = {text.str(), e.last_write_time()};
        }
    return files;
}

}  // namespace testing
}  // namespace qb
