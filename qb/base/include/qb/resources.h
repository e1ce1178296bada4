#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace qb {

using InputStream = std::unique_ptr<std::ifstream>;

// The two folders of a test: the read path, under which its data lies, and the write path,
// where it may put what it produces. One instance per plug-in, set by the test base's init
// (on the thread that initialises the test) and only read afterwards; no lock.
// Streams are binary and positioned at their first byte.
class Resources {
public:
    // Created on the first call with both paths empty.
    static Resources& instance();

    const std::string& readPath() const { return readPath_; }
    const std::string& writePath() const { return writePath_; }
    void setReadPath(const std::string& path) { readPath_ = path; }
    void setWritePath(const std::string& path) { writePath_ = path; }

    // readPath + "/" + name, whatever the name looks like. A missing file logs
    // "File not found: <path>" and throws std::runtime_error "FILE_OPEN_FAILED".
    InputStream open(const std::string& name) const;
    InputStream openWithSize(const std::string& name, std::uint64_t& size) const;

    // The path as given; logs "OpenResource: <path>" first. A missing file gives null (and
    // logs "File not found: <path>" as an error when reportMissing is set).
    static InputStream openStream(const std::string& path, bool reportMissing);
    // As openStream; size 0 with a null stream.
    static InputStream openStreamWithSize(const std::string& path, std::uint64_t& size, bool reportMissing);

    Resources(const Resources&) = delete;
    Resources& operator=(const Resources&) = delete;

private:
    Resources() = default;

    std::string readPath_;
    std::string writePath_;
};

// The path as given; a missing file throws std::runtime_error "Could not load <path>".
InputStream loadFile(const std::string& path, std::uint64_t& size);

// Creates or truncates the file and writes the bytes. A file that cannot be created or
// written throws std::runtime_error "Could not save <path>: <reason>".
void saveFile(const void* data, std::uint64_t byteCount, const std::string& path);

// The system's reason for the last failed file operation ("No such file or directory").
std::string lastFileError();

}  // namespace qb
