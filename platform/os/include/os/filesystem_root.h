#pragma once

#include <optional>
#include <string>
#include <vector>

namespace os {

// Reads system files (/proc, /sys, /etc) below a root folder, "/" by default, so tests can
// point readers at fixture trees.
class FilesystemRoot {
public:
    explicit FilesystemRoot(std::string root = "/");

    const std::string& root() const { return root_; }
    // The root joined with an absolute system path ("/sys/class" -> "<root>/sys/class").
    std::string path(const std::string& systemPath) const;

    // Whole file content; nothing when it cannot be read.
    std::optional<std::string> readText(const std::string& systemPath) const;
    // First line without its line end and surrounding white space.
    std::optional<std::string> readLine(const std::string& systemPath) const;
    // A file holding one integer (such as sysfs counters).
    std::optional<long long> readInteger(const std::string& systemPath) const;
    // Names in a folder, sorted; empty when it does not exist.
    std::vector<std::string> list(const std::string& systemPath) const;
    bool exists(const std::string& systemPath) const;

private:
    std::string root_;
};

}  // namespace os
