#pragma once

// The GUI's files below a source root, for the checks that read them.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace gui_sources {

// The regular files below root whose extension is one of `extensions`, in path order.
inline std::vector<std::filesystem::path> filesBelow(const std::filesystem::path& root,
                                                     std::initializer_list<const char*> extensions)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() &&
            std::any_of(extensions.begin(), extensions.end(), [&](const char* e) { return extension == e; }))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace gui_sources
