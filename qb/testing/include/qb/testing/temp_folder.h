/*
 * Gives a test a private folder on disk for as long as a TempFolder object lives. The two helpers
 * below work on any path and move whole files as raw bytes.
 */
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace qb {
namespace testing {

// A fresh folder below the system's temporary folder (its name has a blank, as the
// program's folders have), removed with everything in it.
class TempFolder {
public:
    explicit TempFolder(const std::string& name = "qb test")
    {
        // mkdtemp replaces the six X in place, so it needs a writable, zero-terminated copy, and
        // the path comes from that copy and not from the pattern.
        std::string pattern = (std::filesystem::temp_directory_path() / (name + " XXXXXX")).string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!::mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed for " + pattern);
        path_ = buffer.data();
    }
    ~TempFolder()
    {
        // With the error code a failed removal is dropped; an exception leaving a destructor would
        // end the process.
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are in the file on
    // return.
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace testing
}  // namespace qb
