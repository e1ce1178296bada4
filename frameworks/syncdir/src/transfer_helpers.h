#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <istream>
#include <string>

namespace syncdir {
namespace detail {

// The file a download writes before its checksum is known: "<local path>.<md5>".
inline std::filesystem::path temporaryPathOf(const std::filesystem::path& localPath, const std::string& md5)
{
    return std::filesystem::path(localPath.native() + "." + md5);
}

// Opens a file for writing; later write errors raise exceptions.
std::ofstream openForWriting(const std::filesystem::path& path, bool append);

// Closes a written file; a failure raises an exception.
void closeWritten(std::ofstream& out, const std::filesystem::path& path);

// Reads and discards what is left of a response body, so the connection can serve the next request.
void drain(std::istream& body);

// A path percent-encoded for a request line or URI text ("%" included, which Poco's URI
// text leaves alone).
std::string encodeRequestPath(const std::string& decodedPath);

}  // namespace detail
}  // namespace syncdir
