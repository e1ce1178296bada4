/*
 * Opens files for binary reading, measures them and writes whole buffers back. The Resources
 * members open and openWithSize put the read path in front of a name and throw when the file is
 * missing, whereas openStream and openStreamWithSize take a full path and return null. The
 * functions that measure a file hand the stream back positioned at its start.
 */
#include "qb/resources.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "lx/log.h"

namespace qb {

namespace {

const char* const kFileOpenFailed = "FILE_OPEN_FAILED";

InputStream openBinary(const std::string& path)
{
    auto stream = std::make_unique<std::ifstream>(path, std::ios::in | std::ios::binary);
    if (!stream->is_open()) return nullptr;
    return stream;
}

std::uint64_t sizeOf(std::ifstream& stream)
{
    // The size is the offset of the end. Rewinding matters because callers read from the returned
    // stream straight away; a failed tellg gives -1 and so size 0.
    stream.seekg(0, std::ios::end);
    const std::streamoff end = stream.tellg();
    stream.seekg(0, std::ios::beg);
    return end > 0 ? static_cast<std::uint64_t>(end) : 0;
}

}  // namespace

Resources& Resources::instance()
{
    // Constructed on the first call and shared by the whole process, including its read path.
    static Resources resources;
    return resources;
}

InputStream Resources::open(const std::string& name) const
{
    const std::string path = readPath_ + "/" + name;
    InputStream stream = openBinary(path);
    if (!stream) {
        lx::log::logf(lx::log::kInfo, "File not found: %s", path);
        throw std::runtime_error(kFileOpenFailed);
    }
    return stream;
}

InputStream Resources::openWithSize(const std::string& name, std::uint64_t& size) const
{
    InputStream stream = open(name);
    size = sizeOf(*stream);
    return stream;
}

InputStream Resources::openStream(const std::string& path, bool reportMissing)
{
    lx::log::logf(lx::log::kInfo, "OpenResource: %s", path);
    InputStream stream = openBinary(path);
    if (!stream && reportMissing) lx::log::logf(lx::log::kError, "File not found: %s", path);
    return stream;
}

InputStream Resources::openStreamWithSize(const std::string& path, std::uint64_t& size, bool reportMissing)
{
    InputStream stream = openStream(path, reportMissing);
    // Size 0 can mean a missing or an empty file; only the null stream tells them apart.
    size = stream ? sizeOf(*stream) : 0;
    return stream;
}

InputStream loadFile(const std::string& path, std::uint64_t& size)
{
    InputStream stream = openBinary(path);
    if (!stream) throw std::runtime_error("Could not load " + path);
    size = sizeOf(*stream);
    return stream;
}

// Meaningful only if the caller set errno to 0 before its file operations.
std::string lastFileError() { return errno ? std::strerror(errno) : "write error"; }

void saveFile(const void* data, std::uint64_t byteCount, const std::string& path)
{
    errno = 0;
    std::ofstream out(path, std::ios::out | std::ios::binary | std::ios::trunc);
    if (out.is_open() && byteCount > 0) out.write(static_cast<const char*>(data), static_cast<std::streamsize>(byteCount));
    if (out.is_open()) out.close();
    // One check covers a failed open, write or final flush, since each leaves the stream in a
    // failed state.
    if (out.fail()) throw std::runtime_error("Could not save " + path + ": " + lastFileError());
}

}  // namespace qb
