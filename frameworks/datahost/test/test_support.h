#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace datahost {
namespace testing {

// A fresh directory below the system's temporary folder, removed with its content.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "datahost test XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        path_ = ::mkdtemp(buffer.data());
    }
    ~TempDir()
    {
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str(const std::string& sub = std::string()) const { return (path_ / sub).string(); }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& file, const std::string& content)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

inline std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True when `needle` occurs in any file below `root`.
inline bool anyFileContains(const std::filesystem::path& root, const std::string& needle)
{
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file() && readFile(entry.path()).find(needle) != std::string::npos) return true;
    return false;
}

// A small data folder: text, binary with every byte value, a nested file and a name with a blank.
inline std::vector<std::pair<std::string, std::string>> sampleDataFiles()
{
    std::string binary;
    for (int i = 0; i < 3000; ++i) binary += static_cast<char>(i % 256);
    return {{"config/settings.json", "{\"a\": 1}\n"},
            {"media/volume.bin", binary},
            {"src_cl/deep/kernel one.cl", "__kernel void k() {}\n"}};
}

inline void writeSampleData(const std::filesystem::path& root)
{
    for (const auto& file : sampleDataFiles()) writeFile(root / file.first, file.second);
}

}  // namespace testing
}  // namespace datahost
