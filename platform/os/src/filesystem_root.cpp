/*
 * Maps system paths such as /sys/class below a chosen root and reads small text files there. The
 * calls build on one another: readInteger parses what readLine trimmed, readLine cuts what
 * readText loaded, and path() places each lookup below the root. File errors come back as an empty
 * optional, a shortened or empty list, or false.
 */
#include "os/filesystem_root.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace os {

FilesystemRoot::FilesystemRoot(std::string root) : root_(std::move(root))
{
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    if (root_.empty()) root_ = "/";
}

std::string FilesystemRoot::path(const std::string& systemPath) const
{
    if (root_ == "/") return systemPath;
    if (!systemPath.empty() && systemPath.front() == '/') return root_ + systemPath;
    return root_ + "/" + systemPath;
}

std::optional<std::string> FilesystemRoot::readText(const std::string& systemPath) const
{
    std::ifstream in(path(systemPath), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return text.str();
}

std::optional<std::string> FilesystemRoot::readLine(const std::string& systemPath) const
{
    auto text = readText(systemPath);
    if (!text) return std::nullopt;
    std::string line = text->substr(0, text->find('\n'));
    const char* blanks = " \t\r";
    // A line of blanks only is erased whole; find_last_not_of then gives npos, and npos + 1 is 0,
    // so the next erase has nothing to remove.
    line.erase(0, line.find_first_not_of(blanks) == std::string::npos ? line.size() : line.find_first_not_of(blanks));
    line.erase(line.find_last_not_of(blanks) + 1);
    return line;
}

std::optional<long long> FilesystemRoot::readInteger(const std::string& systemPath) const
{
    auto line = readLine(systemPath);
    if (!line || line->empty()) return std::nullopt;
    errno = 0;
    char* end = nullptr;
    long long value = std::strtoll(line->c_str(), &end, 10);
    // The whole line must be a number in range: for 12abc, end stops at the a and nothing is
    // returned.
    if (errno != 0 || end == line->c_str() || *end != '\0') return std::nullopt;
    return value;
}

std::vector<std::string> FilesystemRoot::list(const std::string& systemPath) const
{
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(path(systemPath), ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // Directory order is unspecified; sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

bool FilesystemRoot::exists(const std::string& systemPath) const
{
    std::error_code ec;
    return std::filesystem::exists(path(systemPath), ec);
}

}  // namespace os
