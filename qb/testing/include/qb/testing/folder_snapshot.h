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

// Every file below a folder by its path relative to the folder, with its content: the same
// for two folders that hold the same files.
using FolderContents = std::map<std::string, std::string>;

namespace detail {

inline std::string fileContent(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace detail

inline FolderSnapshot snapshotFolder(const std::string& folder)
{
    FolderSnapshot files;
    for (const std::filesystem::directory_entry& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file()) files[e.path().string()] = {detail::fileContent(e.path()), e.last_write_time()};
    return files;
}

inline FolderContents folderContents(const std::string& folder)
{
    FolderContents files;
    for (const std::filesystem::directory_entry& e : std::filesystem::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[std::filesystem::relative(e.path(), folder).generic_string()] = detail::fileContent(e.path());
    return files;
}

}  // namespace testing
}  // namespace qb
