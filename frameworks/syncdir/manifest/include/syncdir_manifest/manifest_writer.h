#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "lx/json.h"

namespace syncdir {

// One file of a published folder, as the sync manifest lists it.
struct ManifestEntry {
    std::string path;        // relative, "/" separators
    std::string md5;         // 32 lower-case hexadecimal digits of the content
    std::int64_t size = 0;   // content size in bytes
    std::int64_t zsize = -1; // size of its gzip member in the stream file; -1: stored raw
    std::string properties;  // the one flag that selects it; empty: every machine

    std::int64_t transferSize() const { return zsize > 0 ? zsize : size; }
};

struct ManifestOptions {
    int version = 5;
    std::string lastUpdate;  // "last_update"; left out when empty
    std::string stream;      // "stream": stream file name beside the manifest; empty: per-file mode
    std::string base;        // "base"; left out when empty (the client then uses "content/")
    // Entries stored as gzip members in the stream file; none when unset.
    std::function<bool(const std::string& path, std::int64_t size)> compress;
    // The "properties" flag of an entry; none when unset.
    std::function<std::string(const std::string& path)> properties;
};

// The regular files below `root` (symbolic links and other entries are skipped, never
// followed), in bytewise order of their relative paths, with sizes, checksums and, for
// entries chosen for compression, the size of their gzip member.
std::vector<ManifestEntry> scanFolder(const std::string& root, const ManifestOptions& options);

// The manifest document: {"version", "last_update", "stream", "base", "files": {"required"}}.
lx::JsonValue manifestJson(const std::vector<ManifestEntry>& entries, const ManifestOptions& options);

// Writes the stream file: every entry's bytes in order, compressed entries as one gzip member
// each. Returns the bytes written. Throws when a file changed size since the scan.
std::int64_t writeStream(const std::string& root, const std::vector<ManifestEntry>& entries,
                         std::ostream& out);

class Md5;

// MD5 of a stream's remaining content as 32 lower-case hexadecimal digits; with `digest`, taken
// with that (reset first), e.g. one per thread.
std::string md5Hex(std::istream& in);
std::string md5Hex(std::istream& in, Md5& digest);

}  // namespace syncdir
