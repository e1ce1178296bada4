#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tfw/result.h"

namespace database_test {

// A fresh folder below the system's temporary folder, removed with the fixture.
class TempFolder {
public:
    explicit TempFolder(const std::string& name = "calcuvia db");
    ~TempFolder();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A group of results of one test: (result id, score) pairs.
tfw::ResultGroup makeGroup(const std::string& testId, const std::vector<std::pair<std::string, double>>& results);

// The first bytes of a file.
std::string fileStart(const std::string& path, std::size_t count);

bool fileExists(const std::string& path);

}  // namespace database_test
