/*
 * Provides scratch directories that clean up after themselves and helpers that write and read
 * whole files as raw bytes.
 */
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

namespace syncdir {
namespace testing {

// A fresh directory below the system temporary folder, removed with everything in it.
class TempDir {
public:
    explicit TempDir(const std::string& name = "syncdir test #dir")
    {
        // The process id keeps parallel test programs apart, and the counter keeps directories
        // within one program apart.
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                (name + " " + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // Process ids are reused, so a run that ended early may have left a directory of this
        // name.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir()
    {
        // With an error code a failed removal is ignored; an exception leaving a destructor would
        // end the program.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& file, const std::string& content)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

// A file that is missing or cannot be opened reads as an empty string.
inline std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testing
}  // namespace syncdir
